#include "storage/Storage.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/Paths.h"
#include "core/SharedObjects.h"
#include "core/TextCodec.h"

namespace storage {

using namespace core;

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

namespace {

bool FolderTakesFiles(const std::wstring& folder) {
  const std::string native = text::FileNameFromWide(folder);
  return ::access(native.c_str(), W_OK | X_OK) == 0;
}

// A first creation that failed leaves an empty file, perhaps with a
// journal: nothing of the user's is in them, and the next start must find
// no file rather than an empty one.
void RemoveEmptyCreation(const std::wstring& path) {
  const std::string native = text::FileNameFromWide(path);
  struct stat st;
  if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return;
  ::unlink(native.c_str());
  ::unlink((native + "-journal").c_str());
}

struct DamageObserverSlot {
  std::mutex mutex;
  std::function<void()> observer;
};

DamageObserverSlot& Observer() {
  static DamageObserverSlot slot;
  return slot;
}

bool IsBusy(int code) { return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED; }

}  // namespace

void SetDamageObserver(std::function<void()> observer) {
  std::lock_guard<std::mutex> lock(Observer().mutex);
  Observer().observer = std::move(observer);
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
  damage_ = FileDamage::None;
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
  const bool folderOk = folderCheck_ ? folderCheck_(dir) : FolderTakesFiles(dir);
  if (!folderOk) {
    RecordError(SQLITE_READONLY, "the data folder " + text::WideToUtf8(dir) +
                                     " is read-only: no journal can be created there");
    return false;
  }
  path_ = dir + name_ + L".db";
  damage_ = DiagnoseDatabaseFile(path_);
  if (damage_ != FileDamage::None) {
    RecordError(damage_ == FileDamage::NotADatabase ? SQLITE_NOTADB : SQLITE_CORRUPT,
                "file is " + text::WideToUtf8(DamageText(damage_)));
    return false;
  }
  const bool existed = PathExists(path_);
  if (!sqlite::Database::Open(path_)) {
    NoteDamage(GetLastErrorCode());
    if (!existed) RemoveEmptyCreation(path_);
    return false;
  }
  reportPending_ = false;
  opening_ = true;  // damage found from here on is this open's failure
  const bool ok = (!existed || CheckWholeFile()) && MakeSchema();
  opening_ = false;
  if (!ok) CloseFailedOpen(existed);
  return ok;
}

bool SQLiteStorage::CheckWholeFile() {
  const bool marked = HasDamageMark(path_);
  if (!marked && openCheck_ == OpenCheck::kHeader) return true;
  std::wstring problem;
  if (!CheckIntegrity(marked ? Check::kFull : Check::kQuick, problem)) return false;
  if (problem.empty()) {
    if (marked) RemoveDamageMark(path_);
    return true;
  }
  damage_ = FileDamage::Damaged;
  RecordError(SQLITE_CORRUPT, "file is damaged (" + text::WideToUtf8(problem) + ")");
  return false;
}

bool SQLiteStorage::MakeSchema() {
  SetPageSize(4096);
  // SQLite refuses at once, without waiting, a write that would have to
  // wait inside a read transaction: two starts that make the same new file
  // meet that way. The loser tries again after its rollback.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(GetBusyTimeout());
  for (;;) {
    try {
      if (RunCreateSchema()) return true;
    } catch (const sqlite::SchemaError& e) {
      RecordError(GetLastErrorCode(), e.what());
    }
    if (!IsBusy(GetLastErrorCode()) || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void SQLiteStorage::CloseFailedOpen(bool existed) {
  const int code = GetLastErrorCode();
  std::wstring message = GetLastError();
  FinalizeStatements();
  sqlite::Database::Close();
  // A new file another start is making is that start's, however empty.
  if (!existed && !IsBusy(code)) RemoveEmptyCreation(path_);
  if (damage_ == FileDamage::None && NoteDamage(code))
    message = DamageText(damage_) + L" (" + message + L")";
  RecordError(code, text::WideToUtf8(message));
}

void SQLiteStorage::OnDamageFound() {
  sqlite::CheckHeld(Mutex(), "SQLiteStorage::OnDamageFound");
  if (opening_) return;
  WriteDamageMark(path_, DamageFoundText());
  reportPending_ = true;
  std::function<void()> observer;
  {
    std::lock_guard<std::mutex> lock(Observer().mutex);
    observer = Observer().observer;
  }
  if (observer) observer();
}

bool SQLiteStorage::TakeDamageReport(std::wstring& what) {
  Lock lock(Mutex());
  if (!reportPending_) return false;
  reportPending_ = false;
  what = name_ + L".db: " + DamageFoundText();
  return true;
}

bool SQLiteStorage::NoteDamage(int code) {
  const int primary = code & 0xff;
  if (primary == SQLITE_NOTADB)
    damage_ = FileDamage::NotADatabase;
  else if (primary == SQLITE_CORRUPT)
    damage_ = FileDamage::Damaged;
  return damage_ != FileDamage::None;
}

bool SQLiteStorage::Close() {
  Lock lock(Mutex());
  if (!IsOpen()) return true;
  FinalizeStatements();
  const bool unfinished = InTransaction() || GetTransactionDepth() != 0;
  // Closing would roll it back silently and, with a TRUNCATE journal, keep
  // the journal file; the rollback is done here and reported.
  if (InTransaction()) ExecSql(L"ROLLBACK;");
  SetJournalMode(0);
  if (!sqlite::Database::Close()) return false;
  if (!unfinished) return true;
  RecordError(SQLITE_ERROR, "a transaction was still open at close; it was rolled back");
  return false;
}

bool SQLiteStorage::RunCreateSchema() {
  Lock lock(Mutex());
  // A refused COMMIT is retried and then rolled back: nothing of a schema
  // that did not commit may stay in an open transaction.
  sqlite::AutoTransaction transaction(*this);
  bool ok = false;
  try {
    ok = CreateSchema();
  } catch (...) {
    transaction.Finish();  // rolls back
    throw;
  }
  transaction.SetCommit(ok);
  return transaction.Finish() && ok;
}

bool SQLiteStorage::Vacuum() {
  Lock lock(Mutex());
  return ExecSql(L"VACUUM;");
}

bool SQLiteStorage::DropTable(const std::wstring& table) {
  Lock lock(Mutex());
  bool exists = false;
  if (!TableExists(table, exists)) return false;
  if (!exists) return true;
  return ExecSql(L"DROP TABLE [" + table + L"]");
}

void SQLiteStorage::CreateTable(const std::wstring& table, std::wstring_view sql) {
  bool exists = false;
  if (!TableExists(table, exists)) throw sqlite::SchemaError(text::WideToUtf8(GetLastError()));
  if (exists) return;
  if (!ExecSql(sql)) throw sqlite::SchemaError(text::WideToUtf8(GetLastError()));
}

void SQLiteStorage::CreateIndex(std::wstring_view sql) {
  if (!ExecSql(sql)) throw sqlite::SchemaError(text::WideToUtf8(GetLastError()));
}

bool OpenInOrder(const std::wstring& folder, std::initializer_list<SQLiteStorage*> storages,
                 SQLiteStorage** failed, const std::function<bool(SQLiteStorage&)>& recover) {
  if (failed != nullptr) *failed = nullptr;
  for (SQLiteStorage* storage : storages) {
    if (storage->IsOpen()) continue;
    if (!storage->Open(folder) && !(recover && recover(*storage))) {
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

}  // namespace storage
