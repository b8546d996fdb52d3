// A thin object layer over the SQLite C API: a connection, a prepared
// statement, a copied cell value, result rows, and two scope guards.
//
// Text crosses into SQLite as UTF-8 and only here. File names may hold bytes
// that are not UTF-8 (carried as U+DC80..U+DCFF); they are bound as those
// very bytes and read back the same way, so a path stored in a database
// comes back as the path the file system knows.
//
// The connection carries one re-entrant mutex. Every operation of
// sqlite::Database takes it for its own duration; the storages built on it
// take the same mutex around whole operations that use their prepared
// statements (bind, step, read the columns, reset), because a statement
// shared by two threads at once is undefined behaviour in SQLite terms.
// Nothing here holds the mutex across a caller's transaction scope.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace storage {

namespace sqlite {

// A CREATE TABLE or CREATE INDEX failed while a schema was being made; what()
// is SQLite's own message. Thrown only by schema creation, caught by the
// storage's open (and by the peak cache's clear), never let out further.
class SchemaError : public std::runtime_error {
 public:
  explicit SchemaError(const std::string& message) : std::runtime_error(message) {}
};

class Database;

// The connection's mutex: re-entrant, and it knows its holder, so that code
// whose comment says "the caller holds the lock" can check that it does.
class ConnectionMutex {
 public:
  void lock() {
    m_.lock();
    if (depth_++ == 0) owner_.store(std::this_thread::get_id());
  }
  bool try_lock() {
    if (!m_.try_lock()) return false;
    if (depth_++ == 0) owner_.store(std::this_thread::get_id());
    return true;
  }
  void unlock() {
    if (--depth_ == 0) owner_.store(std::thread::id{});
    m_.unlock();
  }
  bool HeldByMe() const { return owner_.load() == std::this_thread::get_id(); }

 private:
  std::recursive_mutex m_;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;  // touched by the holder only
};

// Stops the debug and sanitizer builds at a broken "lock held" precondition;
// compiles to nothing elsewhere (QV_CHECK).
void CheckHeld(const ConnectionMutex& mutex, const char* where);

// A copied cell value.
class Data {
 public:
  enum Kind : std::uint8_t { kNumber = 0, kText = 1, kBlob = 2, kNull = 3 };
  enum NumberKind : std::uint8_t { kInteger = 0, kReal = 1, kNone = 2 };

  Data() = default;  // null
  explicit Data(std::int64_t value);
  // The integer field holds the real truncated toward zero; NaN gives 0 and
  // values beyond the int64 range are clamped to it.
  explicit Data(double value);
  explicit Data(std::wstring text);
  // With copy the bytes are copied (nothing for a null pointer or size 0).
  Data(const void* bytes, std::size_t size, bool copy);
  explicit Data(std::vector<unsigned char>&& blob);  // takes the bytes over

  Kind GetKind() const { return kind_; }
  NumberKind GetNumberKind() const { return numberKind_; }
  bool IsNull() const { return kind_ == kNull; }

  // Number: its integer field; text: its leading decimal number (0 when
  // none); blob and null: 0.
  std::int64_t AsInt64() const;
  int AsInt() const { return static_cast<int>(AsInt64()); }
  double AsDouble() const;

  // Blob: its bytes; text: its UTF-16 code units; number: the integer or
  // real field. Size in bytes: blob size, 2 per UTF-16 unit, 8, 0 for null.
  const void* Bytes() const;
  std::size_t Size() const;
  const std::vector<unsigned char>& Blob() const { return blob_; }
  const std::wstring& Text() const { return text_; }

  // Text as it is, the decimal integer, a real with six significant digits
  // in the C locale; empty for blob and null.
  std::wstring ToString() const;

 private:
  Kind kind_ = kNull;
  NumberKind numberKind_ = kNone;
  std::int64_t integer_ = 0;
  double real_ = 0.0;
  std::vector<unsigned char> blob_;
  std::wstring text_;
  std::u16string text16_;
};

// One row: column name (UTF-8, as SQLite names it) to value. A later column
// of the same name does not replace the first.
using Result = std::map<std::string, Data>;
using ResultList = std::vector<Result>;

// An absent column gives the default.
std::wstring GetString(const Result& row, const std::string& column, const std::wstring& def);
int GetInt(const Result& row, const std::string& column, int def);
std::int64_t GetInt64(const Result& row, const std::string& column, std::int64_t def);

class Statement {
 public:
  Statement() = default;  // no handle, result 0: binds do nothing, steps fail
  Statement(Database& db, std::wstring_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Finalizes a previous handle first. True when a handle resulted.
  bool Prepare(Database& db, std::wstring_view sql);
  bool Finalize();

  bool IsValid() const { return result_ == 0; }
  bool HasHandle() const { return stmt_ != nullptr; }
  sqlite3_stmt* GetHandle() const { return stmt_; }
  int GetResult() const { return result_; }

  // Parameter numbers start at 1. False without a handle or when SQLite
  // refuses the bind.
  bool BindInt(int index, int value);
  bool BindInt64(int index, std::int64_t value);
  bool BindDouble(int index, double value);
  bool BindNull(int index);
  // An empty text binds NULL. The converted bytes are a temporary, so SQLite
  // always takes its own copy.
  bool BindText(int index, std::wstring_view text);
  // A null pointer or size 0 binds NULL. Without copy the bytes must stay
  // valid until the statement is reset.
  bool BindBlob(int index, const void* bytes, std::size_t size, bool copy);

  // One step each. The raw code of the last step is kept for LastStepCode.
  // On a connection that found its file damaged, a statement that would
  // write is not run: its step gives SQLITE_CORRUPT.
  bool StepRow();          // SQLITE_ROW
  bool StepDone();         // SQLITE_DONE, then Reset
  bool StepDoneNoReset();  // SQLITE_DONE
  void Step();             // then Reset; the code is not looked at
  // SQLITE_DONE with exactly one row changed, then the new rowid, which must
  // be non-zero. No reset. (An INSERT OR IGNORE that ignored its row leaves
  // last_insert_rowid at whatever an earlier insert set.)
  bool StepInsert(std::int64_t& rowid);
  int LastStepCode() const { return lastStep_; }

  void Reset();  // clears the bindings, then resets

  int ColumnCount() const;
  int ColumnType(int index) const;
  int ColumnInt(int index) const;
  std::int64_t ColumnInt64(int index) const;
  double ColumnDouble(int index) const;
  int ColumnBytes(int index) const;
  const void* ColumnBlob(int index) const;
  std::wstring ColumnText(int index) const;  // NULL gives ""

 private:
  friend class Database;
  // One sqlite3_step through the owner's damage rules; the code is kept.
  int StepCode();

  Database* owner_ = nullptr;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  int result_ = 0;
  int lastStep_ = 0;
};

// Resets a statement when the scope ends.
class AutoReset {
 public:
  explicit AutoReset(Statement& stmt) : stmt_(stmt) {}
  ~AutoReset() { stmt_.Reset(); }
  AutoReset(const AutoReset&) = delete;
  AutoReset& operator=(const AutoReset&) = delete;

 private:
  Statement& stmt_;
};

class Database {
 public:
  Database() = default;
  // Closes when still open (statements must be finalized by then).
  virtual ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // False at once when already open. Opens (creating) the file at path. A
  // file that can only be read counts as a failure: every later write would
  // fail where nobody looks.
  bool Open(const std::wstring& path);
  // True when not open. False (still open, refusal recorded) when SQLite
  // refuses, for example because statements are still prepared.
  bool Close();
  bool IsOpen() const;

  bool Exec(Statement& stmt);
  bool Query(Statement& stmt, ResultList& rows, std::int64_t* rowid = nullptr);
  bool ExecSql(std::wstring_view sql);
  int Changes();
  std::int64_t LastInsertRowId();
  std::wstring GetLastError() const;
  int GetLastErrorCode() const;

  // Nested: only the outermost Begin sends "BEGIN;", only the matching last
  // Commit or Rollback sends "COMMIT;" or "ROLLBACK;". A refused BEGIN
  // leaves the depth at 0. A refused COMMIT (another connection still reads
  // the file) keeps the depth and the open transaction, so the caller can
  // try again or roll back; when SQLite has already rolled back by itself
  // (a full disk, an I/O error) the depth drops to 0. Rollback sends
  // nothing when SQLite has no transaction open, so its first error stays
  // the one GetLastError() reports.
  bool Begin();
  bool Commit();
  bool Rollback();
  int GetTransactionDepth() const;
  // SQLite's own view: a transaction is open on the connection.
  bool InTransaction() const;

  // False when the question could not be answered (the file is locked or
  // damaged), with the error recorded: a failed read is never "absent".
  bool TableExists(const std::wstring& name, bool& exists);
  bool ColumnExists(const std::wstring& table, const std::wstring& column, bool& exists);

  // 0 DELETE, 1 TRUNCATE, 2 WAL, 3 PERSIST, 4 MEMORY, 5 OFF; other: false,
  // no SQL. True when SQLite reports the mode that was asked for.
  bool SetJournalMode(int mode);
  bool SetTempStore(int mode);  // 0, 1, 2; other: false, no SQL
  // Odd sizes are raised by one, then clamped to 512..65536.
  bool SetPageSize(int size);
  bool SetCacheSize(int pages);
  bool SetUserVersion(std::int64_t version);
  // False, with the error recorded, when it could not be read.
  bool GetUserVersion(std::int64_t& version);
  // SQLite's own check of the whole file: kQuick checks every page and
  // record, kFull also that the indexes match their tables. True when it
  // ran: problem is then empty for a sound file, else SQLite's first
  // finding. False (error recorded) when it could not run, as when another
  // connection holds the file past the busy timeout.
  enum class Check { kQuick, kFull };
  bool CheckIntegrity(Check depth, std::wstring& problem);
  int GetPageSize();
  std::int64_t GetPageCount();

  // How long a statement waits for another connection's lock before it
  // gives up with "database is locked". Applies to later opens and, when
  // open, at once.
  void SetBusyTimeout(int milliseconds);
  int GetBusyTimeout() const;
  // Tests only: open read-only, as a read-only file on a read-only medium
  // would, whoever runs the test.
  void SetForceReadOnlyForTesting(bool on) { forceReadOnly_ = on; }
  // Tests only: the raw handle, to attach a tracer or a progress handler.
  sqlite3* HandleForTesting() const { return db_; }
  // Tests only: called with the new connection at the end of each Open, to
  // attach a tracer or a busy handler before anything runs on it.
  void SetOpenHookForTesting(std::function<void(sqlite3*)> hook) { openHook_ = std::move(hook); }
  // Tests only: the name of a registered VFS to open files through.
  void SetVfsForTesting(std::string name) { vfs_ = std::move(name); }

  // The connection's mutex; storages hold it around their statement use.
  ConnectionMutex& Mutex() const { return mutex_; }

  // Damage found in the file while it was open: a statement, a prepare or
  // a commit got SQLITE_CORRUPT or SQLITE_NOTADB. From then until the
  // connection is closed nothing more is written: statements that would
  // write are refused and a COMMIT rolls back. Reads go on. The text is
  // SQLite's message of the first finding.
  bool DamageFound() const { return damageFound_.load(std::memory_order_acquire); }
  std::wstring DamageFoundText() const;

 protected:
  // Called once per connection, with the lock held, when damage is first
  // found; it must not wait for another thread that uses this connection.
  virtual void OnDamageFound() {}

  // SQLite's message for the connection's last result when that result is
  // code, else the general text of code.
  void RecordError(int code);
  void RecordError(int code, const std::string& message);
  // Runs a pragma and gives column 0 of its first row; false without a row.
  bool PragmaValue(std::wstring_view sql, std::int64_t& value);
  bool PragmaText(std::wstring_view sql, std::wstring& value);

 private:
  friend class Statement;
  // A statement's step (or prepare) gave code: the first damage code
  // counts as damage found.
  void NoteResult(int code);
  // True when the statement may not run because the file is damaged.
  bool RefusesToRun(sqlite3_stmt* stmt) const;

  mutable ConnectionMutex mutex_;
  sqlite3* db_ = nullptr;
  bool open_ = false;
  std::atomic<bool> damageFound_{false};
  std::wstring damageText_;  // guarded by mutex_
  // The journal-mode pragma of a damaged file's close still runs: it only
  // removes the journal file.
  bool journalModeChange_ = false;
  int lastCode_ = 0;
  std::wstring lastError_;
  int depth_ = 0;
  int busyTimeoutMs_ = 3000;
  bool forceReadOnly_ = false;
  std::function<void(sqlite3*)> openHook_;
  std::string vfs_;
};

// Begins when constructed; Finish (or the end of the scope) commits when
// SetCommit was called with true, else rolls back. Only the outermost scope
// on a connection decides.
class AutoTransaction {
 public:
  explicit AutoTransaction(Database& db);
  ~AutoTransaction() { Finish(); }
  AutoTransaction(const AutoTransaction&) = delete;
  AutoTransaction& operator=(const AutoTransaction&) = delete;

  void SetCommit(bool commit) { commit_ = commit; }

  // Ends the scope now; later calls and the destructor do nothing more. A
  // COMMIT refused because another connection holds the file is tried
  // again until the busy timeout has passed; if it is still refused,
  // everything is rolled back. True when the outermost scope committed (an
  // inner scope: when it asked to commit); false when its work was rolled
  // back, asked or not, or the transaction never began.
  bool Finish();

 private:
  Database& db_;
  bool commit_ = false;
  bool began_ = false;
  bool outermost_ = false;
  bool finished_ = false;
  bool result_ = false;
};

}  // namespace sqlite

}  // namespace storage
