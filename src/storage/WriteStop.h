// Scanner writes that cannot succeed again in this session: the data
// folder is full or no longer takes writes. Every later file would fail the
// same way after its own attempt (a journal made and removed, a transaction
// rolled back), so the first such failure stops the scanners' writes until
// the next start and is reported once. Reads go on; what the scanners find
// stays in the shared list.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace storage {

namespace Database {

class SQLiteStorage;

// SQLite results that mean the file or its folder takes no more writes:
// full, read-only, an I/O error, or a journal that cannot be made. Busy and
// locked files are passing states and are not among them.
bool IsLastingWriteFailure(int sqliteCode);

class WriteStop {
 public:
  // When the storage's last error is a lasting write failure: writes stop.
  // True only for the first stop (its caller reports it).
  bool StopOnFailure(const SQLiteStorage& storage);
  bool Stopped() const { return stopped_.load(std::memory_order_acquire); }
  // The file and SQLite's text of the failure that stopped the writes:
  // "library-1.db: database or disk is full".
  std::wstring Cause() const;
  // Tests: writes go on again, as after a start.
  void ResetForTesting();

 private:
  std::atomic<bool> stopped_{false};
  mutable std::mutex mutex_;
  std::wstring cause_;
};

// The program's one, shared by the tag and peak scanners.
WriteStop& ScanWriteStop();

}  // namespace Database

}  // namespace storage
