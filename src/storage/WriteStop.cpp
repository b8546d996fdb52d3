/*
 * Sorts SQLite results into lasting write failures, masking extended codes to their primary code,
 * and keeps one shared stop flag with the text of the first failure that set it. StopOnFailure
 * sets flag and cause under the mutex, while Stopped reads the flag alone through acquire
 * ordering.
 */
#include "storage/WriteStop.h"

#include <sqlite3.h>

#include "storage/Storage.h"

namespace storage {

namespace Database {

bool IsLastingWriteFailure(int sqliteCode) {
  switch (sqliteCode & 0xFF) {
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
      return true;
    default:
      return false;
  }
}

bool WriteStop::StopOnFailure(const SQLiteStorage& storage) {
  if (!IsLastingWriteFailure(storage.GetLastErrorCode())) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // Checked under the mutex, so of two threads failing at once only one writes cause_ and gets
  // true.
  if (stopped_.load(std::memory_order_relaxed)) return false;
  cause_ = storage.GetName() + L".db: " + storage.GetLastError();
  stopped_.store(true, std::memory_order_release);
  return true;
}

std::wstring WriteStop::Cause() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cause_;
}

void WriteStop::ResetForTesting() {
  std::lock_guard<std::mutex> lock(mutex_);
  cause_.clear();
  stopped_.store(false, std::memory_order_release);
}

WriteStop& ScanWriteStop() {
  static WriteStop stop;
  return stop;
}

}  // namespace Database

}  // namespace storage
