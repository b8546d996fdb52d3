/*
 * Wraps the SQLite C API. Data holds one column value in Query's name-to-value rows. Statement
 * owns one prepared statement and reports every step result to the Database it was prepared on.
 * Database owns the connection, its lock, the last error and a transaction depth. Damage follows
 * one path: a prepare or step that returns a corruption or not-a-database code reaches NoteResult,
 * which keeps the first such message and calls OnDamageFound. From then on, writing statements are
 * refused and Commit rolls back. AutoTransaction pairs a Begin with Finish and retries a busy
 * outermost COMMIT until the busy timeout passes.
 */
#include "storage/SQLite.h"

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/Precondition.h"
#include "core/StrUtils.h"
#include "core/TextCodec.h"

namespace storage {

using namespace core;

namespace sqlite {

namespace {

using Guard = std::lock_guard<ConnectionMutex>;

// Lossless in both directions for every text the program holds: ordinary
// characters as UTF-8, file-name bytes that are not UTF-8 as those bytes.
std::string ToSql(std::wstring_view text) { return text::FileNameFromWide(text); }

// A NULL column and empty text both give an empty string, matching BindText, which stores empty
// text as NULL.
std::wstring FromSql(const unsigned char* bytes, int size) {
  if (bytes == nullptr || size <= 0) return std::wstring();
  return text::FileNameToWide(
      std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)));
}

// The low byte of a result code is its primary code, so extended corruption codes also match.
bool IsDamageCode(int code) {
  return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
}

// Supplies the integer half of a Data built from a double. NaN becomes 0, values beyond int64
// clamp, and others truncate toward zero: -2.7 gives -2, and 1e19 gives INT64_MAX.
std::int64_t TruncateReal(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  constexpr double kLimit = 9223372036854775808.0;
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  // -2^63 itself fits exactly, so only values below it clamp.
  if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

}  // namespace

// Passes HeldByMe() to QV_CHECK, with the caller's name for the message.
void CheckHeld(const ConnectionMutex& mutex, const char* where) {
  QV_CHECK(mutex.HeldByMe(), "%s: called without the storage lock", where);
}

// ---- Data -------------------------------------------------------------------

Data::Data(std::int64_t value)
    : kind_(kNumber), numberKind_(kInteger), integer_(value), real_(static_cast<double>(value)) {}

// Keeps both forms, integer_ truncated by TruncateReal and real_ exact, so AsInt64 and AsDouble
// need no conversion later.
Data::Data(double value)
    : kind_(kNumber), numberKind_(kReal), integer_(TruncateReal(value)), real_(value) {}

// text16_ is built from the member text_, not from the moved-from parameter, which relies on text_
// being declared before text16_.
Data::Data(std::wstring text)
    : kind_(kText), numberKind_(kNone), text_(std::move(text)), text16_(text::WideToUtf16(text_)) {}

// Only a copy is kept. With copy false, a null pointer or size 0, the blob stays empty.
Data::Data(const void* bytes, std::size_t size, bool copy) : kind_(kBlob), numberKind_(kNone) {
  if (copy && bytes != nullptr && size != 0) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    blob_.assign(p, p + size);
  }
}

Data::Data(std::vector<unsigned char>&& blob)
    : kind_(kBlob), numberKind_(kNone), blob_(std::move(blob)) {}

// Text is parsed with str::ParseInt64; blobs and values without a kind give 0.
std::int64_t Data::AsInt64() const {
  switch (kind_) {
    case kNumber:
      return integer_;
    case kText:
      return str::ParseInt64(text_);
    default:
      return 0;
  }
}

double Data::AsDouble() const {
  switch (kind_) {
    case kNumber:
      return real_;
    case kText:
      return str::ParseDouble(text_);
    default:
      return 0.0;
  }
}

// Describes the value's raw memory: a number's 8 bytes, text as UTF-16 code units, a blob's bytes,
// or null for an empty blob and for a value without a kind.
const void* Data::Bytes() const {
  switch (kind_) {
    case kNumber:
      return numberKind_ == kInteger ? static_cast<const void*>(&integer_)
                                     : static_cast<const void*>(&real_);
    case kText:
      return text16_.data();
    case kBlob:
      return blob_.empty() ? nullptr : blob_.data();
    default:
      return nullptr;
  }
}

std::size_t Data::Size() const {
  switch (kind_) {
    case kNumber:
      return 8;
    case kText:
      // Two bytes per UTF-16 code unit, so L"ab" gives 4.
      return text16_.size() * 2;
    case kBlob:
      return blob_.size();
    default:
      return 0;
  }
}

std::wstring Data::ToString() const {
  switch (kind_) {
    case kText:
      return text_;
    case kNumber:
      return numberKind_ == kInteger ? str::FormatInt64(integer_) : str::FormatDouble(real_);
    default:
      return std::wstring();
  }
}

// Only a missing column gives def; a column that is present converts whatever it holds.
std::wstring GetString(const Result& row, const std::string& column, const std::wstring& def) {
  const auto it = row.find(column);
  return it == row.end() ? def : it->second.ToString();
}

int GetInt(const Result& row, const std::string& column, int def) {
  const auto it = row.find(column);
  return it == row.end() ? def : it->second.AsInt();
}

std::int64_t GetInt64(const Result& row, const std::string& column, std::int64_t def) {
  const auto it = row.find(column);
  return it == row.end() ? def : it->second.AsInt64();
}

// ---- Statement ----------------------------------------------------------------

Statement::Statement(Database& db, std::wstring_view sql) { Prepare(db, sql); }

Statement::~Statement() { Finalize(); }

// Any earlier statement is finalized first, so a Statement can be prepared again. owner_ is set
// even when preparing fails, so later steps still report to the connection.
bool Statement::Prepare(Database& db, std::wstring_view sql) {
  Finalize();
  owner_ = &db;
  db_ = db.db_;
  if (db_ == nullptr) {
    result_ = SQLITE_MISUSE;  // closed: nothing to prepare on
    return false;
  }
  const std::string utf8 = ToSql(sql);
  // The byte length is passed, so SQLite reads exactly utf8.size() bytes instead of scanning for a
  // NUL.
  result_ = sqlite3_prepare_v2(db_, utf8.data(), static_cast<int>(utf8.size()), &stmt_, nullptr);
  if (result_ != SQLITE_OK) {
    // SQLite hands back no statement on failure; keep the handle null.
    if (stmt_ != nullptr) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    // RecordError keeps the message, and NoteResult lets a prepare that meets a corrupt or
    // non-database file mark the damage.
    db.RecordError(result_);
    db.NoteResult(result_);
  }
  return stmt_ != nullptr && result_ == SQLITE_OK;
}

bool Statement::Finalize() {
  // Returns false both when there was nothing to finalize and when finalizing failed.
  if (stmt_ == nullptr) return false;
  const int rc = sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  result_ = 0;
  return rc == SQLITE_OK;
}

bool Statement::BindInt(int index, int value) {
  return stmt_ != nullptr && sqlite3_bind_int(stmt_, index, value) == SQLITE_OK;
}

bool Statement::BindInt64(int index, std::int64_t value) {
  return stmt_ != nullptr && sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
}

bool Statement::BindDouble(int index, double value) {
  return stmt_ != nullptr && sqlite3_bind_double(stmt_, index, value) == SQLITE_OK;
}

bool Statement::BindNull(int index) {
  return stmt_ != nullptr && sqlite3_bind_null(stmt_, index) == SQLITE_OK;
}

bool Statement::BindText(int index, std::wstring_view text) {
  if (stmt_ == nullptr) return false;
  // Empty text binds NULL, so an empty title or name is stored as NULL and reads back as empty.
  if (text.empty()) return sqlite3_bind_null(stmt_, index) == SQLITE_OK;
  const std::string utf8 = ToSql(text);
  // SQLITE_TRANSIENT makes SQLite copy utf8, which is destroyed when this function returns.
  return sqlite3_bind_text(stmt_, index, utf8.data(), static_cast<int>(utf8.size()),
                           SQLITE_TRANSIENT) == SQLITE_OK;
}

bool Statement::BindBlob(int index, const void* bytes, std::size_t size, bool copy) {
  if (stmt_ == nullptr) return false;
  // Sizes above INT_MAX cannot be passed to sqlite3_bind_blob, so they fail without binding
  // anything.
  if (bytes == nullptr || size == 0) return sqlite3_bind_null(stmt_, index) == SQLITE_OK;
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  return sqlite3_bind_blob(stmt_, index, bytes, static_cast<int>(size),
                           copy ? SQLITE_TRANSIENT : SQLITE_STATIC) == SQLITE_OK;
}

int Statement::StepCode() {
  if (stmt_ == nullptr) return lastStep_ = SQLITE_MISUSE;
  // Once damage is found, a statement that may write is refused without running, and its caller
  // sees a corruption code.
  if (owner_ != nullptr && owner_->RefusesToRun(stmt_)) return lastStep_ = SQLITE_CORRUPT;
  lastStep_ = sqlite3_step(stmt_);
  // Every step result reaches NoteResult, which is how damage met in the middle of a query is
  // noticed.
  if (owner_ != nullptr) owner_->NoteResult(lastStep_);
  return lastStep_;
}

bool Statement::StepRow() { return StepCode() == SQLITE_ROW; }

// StepDone and Step reset and clear bindings afterwards, so a caller that reads columns uses
// StepRow or StepDoneNoReset.
bool Statement::StepDone() {
  StepCode();
  Reset();
  return lastStep_ == SQLITE_DONE;
}

bool Statement::StepDoneNoReset() { return StepCode() == SQLITE_DONE; }

void Statement::Step() {
  StepCode();
  Reset();
}

// Exactly one change is required. An INSERT OR IGNORE that skipped a duplicate ends in DONE with
// zero changes, and the connection's older last rowid must not be returned for it.
bool Statement::StepInsert(std::int64_t& rowid) {
  rowid = 0;
  if (!StepDoneNoReset()) return false;
  if (sqlite3_changes(db_) != 1) return false;
  rowid = sqlite3_last_insert_rowid(db_);
  return rowid != 0;
}

void Statement::Reset() {
  if (stmt_ == nullptr) return;
  // Bindings are cleared as well as the cursor, so every parameter must be bound again before the
  // next step; unbound parameters are NULL.
  sqlite3_clear_bindings(stmt_);
  sqlite3_reset(stmt_);
}

int Statement::ColumnCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }
int Statement::ColumnType(int index) const {
  return stmt_ ? sqlite3_column_type(stmt_, index) : SQLITE_NULL;
}
int Statement::ColumnInt(int index) const { return stmt_ ? sqlite3_column_int(stmt_, index) : 0; }
std::int64_t Statement::ColumnInt64(int index) const {
  return stmt_ ? sqlite3_column_int64(stmt_, index) : 0;
}
double Statement::ColumnDouble(int index) const {
  return stmt_ ? sqlite3_column_double(stmt_, index) : 0.0;
}
int Statement::ColumnBytes(int index) const {
  return stmt_ ? sqlite3_column_bytes(stmt_, index) : 0;
}
const void* Statement::ColumnBlob(int index) const {
  return stmt_ ? sqlite3_column_blob(stmt_, index) : nullptr;
}
std::wstring Statement::ColumnText(int index) const {
  if (stmt_ == nullptr) return std::wstring();
  // Text first, then its byte count: the order SQLite documents as safe.
  const unsigned char* p = sqlite3_column_text(stmt_, index);
  return FromSql(p, sqlite3_column_bytes(stmt_, index));
}

// ---- Database -----------------------------------------------------------------

Database::~Database() {
  // The connection lock is held while the handle is closed and cleared.
  Guard lock(mutex_);
  // close_v2: a statement that outlives its connection (it should not)
  // keeps the connection alive until it is finalized instead of leaking it.
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
  open_ = false;
}

bool Database::IsOpen() const {
  Guard lock(mutex_);
  return open_;
}

void Database::RecordError(int code) {
  // The connection's own message is used only when its current error has the same primary code.
  // Otherwise the generic text for code is used, because the connection may hold an unrelated
  // error.
  const bool own = db_ != nullptr && (sqlite3_errcode(db_) & 0xff) == (code & 0xff);
  RecordError(code, own ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
}

void Database::NoteResult(int code) {
  // The first check runs without the lock for the common case. The second, under the lock, lets
  // only the first damage code set the text and call OnDamageFound.
  if (!IsDamageCode(code) || DamageFound()) return;
  Guard lock(mutex_);
  if (DamageFound()) return;
  const bool own = db_ != nullptr && (sqlite3_errcode(db_) & 0xff) == (code & 0xff);
  damageText_ = text::Utf8ToWideLenient(own ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
  damageFound_.store(true, std::memory_order_release);
  OnDamageFound();
}

bool Database::RefusesToRun(sqlite3_stmt* stmt) const {
  if (!DamageFound()) return false;
  Guard lock(mutex_);
  return !journalModeChange_ && sqlite3_stmt_readonly(stmt) == 0;
}

std::wstring Database::DamageFoundText() const {
  Guard lock(mutex_);
  return damageText_;
}

void Database::RecordError(int code, const std::string& message) {
  Guard lock(mutex_);
  lastCode_ = code;
  lastError_ = text::Utf8ToWideLenient(message);
}

bool Database::Open(const std::wstring& path) {
  Guard lock(mutex_);
  if (open_) return false;
  const std::string native = text::FileNameFromWide(path);
  // SQLITE_OPEN_FULLMUTEX also serializes use of the connection inside SQLite.
  const int flags =
      (forceReadOnly_ ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) |
      SQLITE_OPEN_FULLMUTEX;
  sqlite3* handle = nullptr;
  const int rc =
      sqlite3_open_v2(native.c_str(), &handle, flags, vfs_.empty() ? nullptr : vfs_.c_str());
  if (rc != SQLITE_OK) {
    // SQLite may return a handle even when opening fails, and its message is more specific than
    // the generic text.
    RecordError(rc, handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
    sqlite3_close(handle);
    return false;
  }
  // A file the process cannot write can open read-only without an error. That connection is
  // refused here instead of failing at its first write.
  if (sqlite3_db_readonly(handle, "main") == 1) {
    RecordError(SQLITE_READONLY, sqlite3_errstr(SQLITE_READONLY));
    sqlite3_close(handle);
    return false;
  }
  sqlite3_busy_timeout(handle, busyTimeoutMs_);
  // With extended codes off, results are primary codes, which the equality tests against
  // SQLITE_DONE, SQLITE_BUSY and the rest rely on.
  sqlite3_extended_result_codes(handle, 0);
  db_ = handle;
  open_ = true;
  depth_ = 0;
  // Damage state belongs to one open file, so each new open clears it.
  damageFound_.store(false, std::memory_order_release);
  damageText_.clear();
  journalModeChange_ = false;
  // openHook_ runs under the lock, after the handle is stored.
  if (openHook_) openHook_(handle);
  return true;
}

bool Database::Close() {
  Guard lock(mutex_);
  if (!open_) return true;
  // sqlite3_close fails while statements are unfinalized. The connection then stays open and
  // usable.
  const int rc = sqlite3_close(db_);
  if (rc != SQLITE_OK) {
    RecordError(rc);
    return false;
  }
  db_ = nullptr;
  open_ = false;
  depth_ = 0;
  return true;
}

void Database::SetBusyTimeout(int milliseconds) {
  Guard lock(mutex_);
  busyTimeoutMs_ = milliseconds;
  if (db_ != nullptr) sqlite3_busy_timeout(db_, milliseconds);
}

int Database::GetBusyTimeout() const {
  Guard lock(mutex_);
  return busyTimeoutMs_;
}

bool Database::Exec(Statement& stmt) {
  Guard lock(mutex_);
  if (!stmt.IsValid() || !stmt.HasHandle()) return false;
  // Only SQLITE_DONE counts as success, and the statement is left unreset.
  if (stmt.StepDoneNoReset()) return true;
  RecordError(stmt.LastStepCode());
  return false;
}

bool Database::Query(Statement& stmt, ResultList& rows, std::int64_t* rowid) {
  Guard lock(mutex_);
  if (rowid != nullptr) *rowid = 0;
  rows.clear();
  if (!stmt.IsValid() || !stmt.HasHandle()) return false;
  sqlite3_stmt* h = stmt.GetHandle();
  int rc;
  while ((rc = stmt.StepCode()) == SQLITE_ROW) {
    Result row;
    const int count = sqlite3_column_count(h);
    for (int i = 0; i < count; ++i) {
      const char* name = sqlite3_column_name(h, i);
      std::string key = name != nullptr ? name : std::string();
      // When two columns share a name, the first one wins: in SELECT x, y AS x, the value of x is
      // kept.
      if (row.count(key) != 0) continue;
      switch (sqlite3_column_type(h, i)) {
        case SQLITE_INTEGER:
          row.emplace(std::move(key), Data(static_cast<std::int64_t>(sqlite3_column_int64(h, i))));
          break;
        case SQLITE_FLOAT:
          row.emplace(std::move(key), Data(sqlite3_column_double(h, i)));
          break;
        case SQLITE_TEXT: {
          const unsigned char* p = sqlite3_column_text(h, i);
          // A null text pointer gives an empty Data.
          if (p == nullptr)
            row.emplace(std::move(key), Data());
          else
            row.emplace(std::move(key), Data(FromSql(p, sqlite3_column_bytes(h, i))));
          break;
        }
        case SQLITE_BLOB: {
          const void* p = sqlite3_column_blob(h, i);
          const int n = sqlite3_column_bytes(h, i);
          // The blob is copied into the row, because SQLite's pointer is valid only until the next
          // step.
          row.emplace(std::move(key), Data(p, static_cast<std::size_t>(n > 0 ? n : 0), true));
          break;
        }
        default:
          row.emplace(std::move(key), Data());
          break;
      }
    }
    rows.push_back(std::move(row));
  }
  if (rc == SQLITE_DONE) {
    // The rowid is read after the last step, so it is the connection's latest insert, which may
    // predate this statement.
    if (rowid != nullptr) *rowid = sqlite3_last_insert_rowid(db_);
    return true;
  }
  RecordError(rc);
  return false;
}

bool Database::ExecSql(std::wstring_view sql) {
  Guard lock(mutex_);
  if (!open_) return false;
  // The statement is local and is finalized on return, so ExecSql suits one-off SQL.
  Statement stmt;
  if (!stmt.Prepare(*this, sql)) return false;
  return Exec(stmt);
}

int Database::Changes() {
  Guard lock(mutex_);
  return db_ != nullptr ? sqlite3_changes(db_) : 0;
}

std::int64_t Database::LastInsertRowId() {
  Guard lock(mutex_);
  return db_ != nullptr ? sqlite3_last_insert_rowid(db_) : 0;
}

std::wstring Database::GetLastError() const {
  Guard lock(mutex_);
  return lastError_;
}

int Database::GetLastErrorCode() const {
  Guard lock(mutex_);
  return lastCode_;
}

bool Database::Begin() {
  Guard lock(mutex_);
  // Only the outermost Begin issues BEGIN; nested calls raise the depth and return false. For
  // example: Begin (0 to 1, BEGIN), Begin (1 to 2, false), Commit (2 to 1, false), Commit (at 1,
  // COMMIT). ExecSql takes the lock again, so ConnectionMutex must let its holder lock it again.
  if (depth_++ != 0) return false;
  if (ExecSql(L"BEGIN;")) return true;
  depth_ = 0;
  return false;
}

bool Database::Commit() {
  Guard lock(mutex_);
  // Inner levels only lower the depth; the commit happens at depth 1.
  if (depth_ != 1) {
    --depth_;
    return false;
  }
  if (DamageFound()) {
    // What this transaction wrote before the damage showed is not put into
    // a damaged file either.
    depth_ = 0;
    if (InTransaction()) ExecSql(L"ROLLBACK;");
    RecordError(SQLITE_CORRUPT,
                text::WideToUtf8(damageText_) + "; nothing more is written to this file");
    return false;
  }
  if (ExecSql(L"COMMIT;")) {
    depth_ = 0;
    return true;
  }
  // Refused while another connection reads: the transaction is still open
  // and the depth says so. After a full disk or an I/O error SQLite has
  // rolled back already.
  if (!InTransaction()) depth_ = 0;
  return false;
}

bool Database::Rollback() {
  Guard lock(mutex_);
  // As with Commit, only depth 1 reaches SQLite. An inner Rollback only lowers the depth, and the
  // outermost level decides.
  if (depth_ != 1) {
    --depth_;
    return false;
  }
  depth_ = 0;
  // Nothing to roll back when SQLite already did; a ROLLBACK would only
  // replace the error that made it do so.
  if (!InTransaction()) return true;
  return ExecSql(L"ROLLBACK;");
}

bool Database::InTransaction() const {
  Guard lock(mutex_);
  // Autocommit off means SQLite has a transaction open, whatever depth_ says.
  return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

int Database::GetTransactionDepth() const {
  Guard lock(mutex_);
  return depth_;
}

bool Database::TableExists(const std::wstring& name, bool& exists) {
  return ColumnExists(name, std::wstring(), exists);
}

bool Database::ColumnExists(const std::wstring& table, const std::wstring& column, bool& exists) {
  Guard lock(mutex_);
  exists = false;
  if (!open_) {
    RecordError(SQLITE_MISUSE, "the database is not open");
    return false;
  }
  Statement stmt(*this, L"PRAGMA table_info(" + table + L");");
  if (!stmt.HasHandle()) return false;
  // One row per column; an empty column name asks whether any exists.
  while (stmt.StepRow()) {
    // Column 1 of table_info is the column name, and the comparison is exact and case-sensitive.
    if (column.empty() || stmt.ColumnText(1) == column) {
      exists = true;
      return true;
    }
  }
  // DONE without a match means the check ran and exists stays false. An unknown table yields no
  // rows, so it reads as missing.
  if (stmt.LastStepCode() == SQLITE_DONE) return true;
  RecordError(stmt.LastStepCode());
  return false;
}

bool Database::PragmaValue(std::wstring_view sql, std::int64_t& value) {
  Guard lock(mutex_);
  value = 0;
  if (!open_) return false;
  Statement stmt(*this, sql);
  if (!stmt.HasHandle()) return false;
  if (stmt.StepRow() && stmt.ColumnCount() >= 1) {
    value = stmt.ColumnInt64(0);
    return true;
  }
  if (stmt.LastStepCode() != SQLITE_DONE) RecordError(stmt.LastStepCode());
  return false;
}

bool Database::PragmaText(std::wstring_view sql, std::wstring& value) {
  Guard lock(mutex_);
  value.clear();
  if (!open_) return false;
  Statement stmt(*this, sql);
  if (!stmt.HasHandle()) return false;  // the prepare recorded why
  if (stmt.StepRow() && stmt.ColumnCount() >= 1) {
    value = stmt.ColumnText(0);
    return true;
  }
  if (stmt.LastStepCode() != SQLITE_DONE) RecordError(stmt.LastStepCode());
  return false;
}

bool Database::SetJournalMode(int mode) {
  static const wchar_t* const kModes[] = {L"DELETE",  L"TRUNCATE", L"WAL",
                                          L"PERSIST", L"MEMORY",   L"OFF"};
  // mode indexes kModes, from 0 for DELETE to 5 for OFF; LibraryStorage passes 1 for TRUNCATE.
  if (mode < 0 || mode > 5) return false;
  // The pragma answers with the mode now in force, which is the only way to
  // learn whether the change took: a file can refuse WAL, a transaction can
  // refuse a change.
  std::wstring reported;
  Guard lock(mutex_);
  journalModeChange_ = true;
  const bool read =
      PragmaText(std::wstring(L"PRAGMA journal_mode=") + kModes[mode] + L";", reported);
  journalModeChange_ = false;
  // The comparison ignores case because SQLite reports the mode in lower case, such as "truncate".
  return read && str::CompareNoCase(reported, kModes[mode]) == 0;
}

bool Database::SetTempStore(int mode) {
  // temp_store accepts 0 to 2 (default, file, memory).
  if (mode < 0 || mode > 2) return false;
  return ExecSql(L"PRAGMA temp_store=" + str::FormatInt64(mode) + L";");
}

bool Database::SetPageSize(int size) {
  if (size % 2 != 0 && size < std::numeric_limits<int>::max()) ++size;
  // Clamped to SQLite's page size range: 100 becomes 512, and 100000 becomes 65536.
  if (size < 512) size = 512;
  if (size > 65536) size = 65536;
  return ExecSql(L"PRAGMA page_size=" + str::FormatInt64(size) + L";");
}

bool Database::SetCacheSize(int pages) {
  return ExecSql(L"PRAGMA cache_size=" + str::FormatInt64(pages) + L";");
}

bool Database::SetUserVersion(std::int64_t version) {
  return ExecSql(L"PRAGMA user_version=" + str::FormatInt64(version) + L";");
}

bool Database::GetUserVersion(std::int64_t& version) {
  return PragmaValue(L"PRAGMA user_version;", version);
}

bool Database::CheckIntegrity(Check depth, std::wstring& problem) {
  Guard lock(mutex_);
  problem.clear();
  if (!open_) {
    RecordError(SQLITE_MISUSE, "the database is not open");
    return false;
  }
  // One finding is enough to call the file damaged.
  Statement stmt(
      *this, depth == Check::kQuick ? L"PRAGMA quick_check(1);" : L"PRAGMA integrity_check(1);");
  if (stmt.HasHandle() && stmt.StepRow()) {
    problem = stmt.ColumnText(0);
    // "ok" means no damage was found: problem stays empty, and true says the check ran.
    if (problem == L"ok") problem.clear();
    const std::wstring_view prefix = L"*** in database main ***\n";
    // The schema-name prefix is stripped so that problem starts with the finding itself.
    if (problem.compare(0, prefix.size(), prefix) == 0) problem.erase(0, prefix.size());
    return true;
  }
  // A file too damaged for the check to walk it says so by its error.
  const int code = stmt.HasHandle() ? stmt.LastStepCode() : stmt.GetResult();
  if (stmt.HasHandle()) RecordError(code);
  // A damage code is itself the finding, so the result is true with the error text as problem. Any
  // other failure means the check could not run.
  if (!IsDamageCode(code)) return false;
  problem = GetLastError();
  return true;
}

int Database::GetPageSize() {
  std::int64_t v = 0;
  PragmaValue(L"PRAGMA page_size;", v);
  return static_cast<int>(v);
}

std::int64_t Database::GetPageCount() {
  std::int64_t v = 0;
  PragmaValue(L"PRAGMA page_count;", v);
  return v;
}

// ---- AutoTransaction -------------------------------------------------------------

AutoTransaction::AutoTransaction(Database& db) : db_(db) {
  // The lock spans Begin and both depth reads, so another thread's Begin cannot fall between them.
  std::lock_guard<ConnectionMutex> lock(db_.Mutex());
  const int before = db_.GetTransactionDepth();
  db_.Begin();
  // began_ is true for a nested scope as well: Begin returns false there, but the depth still rose
  // by one, and Finish must lower it.
  began_ = db_.GetTransactionDepth() == before + 1;
  outermost_ = began_ && before == 0;
}

bool AutoTransaction::Finish() {
  if (finished_) return result_;
  finished_ = true;
  // A scope whose Begin failed has nothing to end.
  if (!began_) return result_ = false;
  if (!commit_) {
    // In a nested scope Rollback only lowers the depth; in the outermost scope it rolls the
    // transaction back.
    db_.Rollback();
    return result_ = false;
  }
  if (!outermost_) {
    db_.Commit();  // only lowers the depth; the outermost scope decides
    return result_ = true;
  }
  // Each COMMIT already waits up to the busy timeout; a refusal that comes
  // early (SQLite declines to wait when waiting could deadlock) is tried
  // again until that much time has passed.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(db_.GetBusyTimeout());
  for (;;) {
    if (db_.Commit()) return result_ = true;
    // Commit sets the depth to 0 when SQLite has already ended the transaction itself, as after an
    // I/O error, so retrying would achieve nothing.
    if (db_.GetTransactionDepth() == 0) return result_ = false;  // SQLite rolled back
    // Only SQLITE_BUSY before the deadline leads to a retry. Any other error, or running out of
    // time, ends in the rollback below.
    if (db_.GetLastErrorCode() != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline)
      break;
  }
  db_.Rollback();
  return result_ = false;
}

}  // namespace sqlite

}  // namespace storage
