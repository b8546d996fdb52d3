#include "storage/Storage.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "core/Paths.h"
#include "core/SharedObjects.h"
#include "core/TextCodec.h"

namespace Database {

bool FileStat::Read(const std::wstring& path) {
  size = 0;
  mtime = 0;
  const std::string native = text::FileNameFromWide(path);
  if (native.empty()) return false;
  struct stat st;
  if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<std::int64_t>(st.st_size);
  mtime = static_cast<std::int32_t>(st.st_mtime);
  return true;
}

bool FileStat::Differs(const FileStat& other) const {
  if (size != other.size) return true;
  const std::int64_t delta = static_cast<std::int64_t>(mtime) - other.mtime;
  return delta >= 2 || delta <= -2;
}

SQLiteStorage::~SQLiteStorage() {
  // The derived part, and with it every statement, is gone by now.
  Lock lock(Mutex());
  if (IsOpen()) {
    SetJournalMode(0);
    sqlite::Database::Close();
  }
}

std::wstring SQLiteStorage::GetPath() const {
  Lock lock(Mutex());
  return path_;
}

bool SQLiteStorage::Open(const std::wstring& folder) {
  Lock lock(Mutex());
  if (IsOpen()) return false;
  if (folder.empty()) {
    RecordError(SQLITE_CANTOPEN, "no data folder");
    return false;
  }
  std::wstring dir = folder;
  EnsureTrailingSeparator(dir);
  if (!IsDirectory(dir) && !CreateFolderPath(dir)) {
    RecordError(SQLITE_CANTOPEN, "unable to create the data folder");
    return false;
  }
  path_ = dir + name_ + L".db";
  if (!sqlite::Database::Open(path_)) return false;
  SetPageSize(4096);
  bool ok = false;
  try {
    ok = RunCreateSchema();
  } catch (const sqlite::SchemaError& e) {
    RecordError(GetLastErrorCode(), e.what());
    ok = false;
  }
  if (!ok) {
    const int code = GetLastErrorCode();
    const std::wstring message = GetLastError();
    FinalizeStatements();
    sqlite::Database::Close();
    RecordError(code, text::WideToUtf8(message));
  }
  return ok;
}

bool SQLiteStorage::Close() {
  Lock lock(Mutex());
  if (!IsOpen()) return true;
  FinalizeStatements();
  SetJournalMode(0);
  return sqlite::Database::Close();
}

bool SQLiteStorage::RunCreateSchema() {
  Lock lock(Mutex());
  const bool outermost = GetTransactionDepth() == 0;
  Begin();
  bool ok = false;
  try {
    ok = CreateSchema();
  } catch (...) {
    Rollback();
    throw;
  }
  if (!ok) {
    Rollback();
    return false;
  }
  if (!Commit() && outermost) {
    // A refused COMMIT leaves the transaction open; nothing of it may stay.
    ExecSql(L"ROLLBACK;");
    return false;
  }
  return true;
}

bool SQLiteStorage::Vacuum() {
  Lock lock(Mutex());
  return ExecSql(L"VACUUM;");
}

bool SQLiteStorage::DropTable(const std::wstring& table) {
  Lock lock(Mutex());
  if (!TableExists(table)) return true;
  return ExecSql(L"DROP TABLE [" + table + L"]");
}

void SQLiteStorage::CreateTable(const std::wstring& table, std::wstring_view sql) {
  if (TableExists(table)) return;
  if (!ExecSql(sql)) throw sqlite::SchemaError(text::WideToUtf8(GetLastError()));
}

void SQLiteStorage::CreateIndex(std::wstring_view sql) {
  if (!ExecSql(sql)) throw sqlite::SchemaError(text::WideToUtf8(GetLastError()));
}

bool OpenInOrder(const std::wstring& folder, std::initializer_list<SQLiteStorage*> storages,
                 SQLiteStorage** failed) {
  if (failed != nullptr) *failed = nullptr;
  for (SQLiteStorage* storage : storages) {
    if (storage->IsOpen()) continue;
    if (!storage->Open(folder)) {
      if (failed != nullptr) *failed = storage;
      GetGlobalEvent(kEventQuit).Set();
      return false;
    }
  }
  return true;
}

void CloseInOrder(std::initializer_list<SQLiteStorage*> storages) {
  for (SQLiteStorage* storage : storages) storage->Close();
}

}  // namespace Database
