/*
 * Reads and writes named settings and looks up hotkeys, all through prepared statements shared
 * under the storage lock. Writes go through Store, which runs the UPDATE and falls back to the
 * INSERT when no row was changed. A bind callback supplies the typed value to whichever statement
 * runs. Reads go through SelectValue, which sorts a step into a row, no row or a failure. ReadWith
 * turns that result into a bool for the Read* methods, and the Get* methods fold a failure into
 * the default. Narrower getters and setters convert through GetInt64 and SetInt64.
 */
#include "storage/ConfigStorage.h"

#include <sqlite3.h>

#include "config/BinaryIO.h"
#include "core/StrUtils.h"

namespace storage {

using namespace core;
using namespace config;

namespace Database {

bool ConfigStorage::CreateSchema() {
  if (!SetJournalMode(1)) return false;
  SetTempStore(2);
  SetCacheSize(10000);
  int failed = 0;
  CreateTable(L"config",
              L"CREATE TABLE IF NOT EXISTS [config] ([name] TEXT NOT NULL, [value] BLOB, PRIMARY "
              L"KEY ([name]) );");
  failed += !insert_.Prepare(*this, L"INSERT INTO [config] ([name],[value]) VALUES (?1,?2);");
  failed += !update_.Prepare(*this, L"UPDATE [config] SET [value]=?2 WHERE [name]=?1;");
  failed += !select_.Prepare(*this, L"SELECT [value] FROM [config] WHERE [name]=?1;");
  failed += !delete_.Prepare(*this, L"DELETE FROM [config] WHERE [name]=?1;");
  CreateTable(L"actions",
              L"CREATE TABLE IF NOT EXISTS [actions] ([name] TEXT NOT NULL, [scope] INTEGER "
              L"DEFAULT 0, [key] INTEGER DEFAULT 0, [mod] INTEGER DEFAULT 0, [skey] INTEGER "
              L"DEFAULT 0, [smod] INTEGER DEFAULT 0, UNIQUE ([name],[scope]) );");
  // [actions] is unique on (name, scope), but this lookup matches on name alone.
  failed += !hotkeySelect_.Prepare(*this, L"SELECT [key],[mod] FROM [actions] WHERE [name]=?1;");
  return failed == 0;
}

void ConfigStorage::FinalizeStatements() {
  for (sqlite::Statement* s : {&insert_, &update_, &select_, &delete_, &hotkeySelect_})
    s->Finalize();
}

template <class Bind>
bool ConfigStorage::Store(const std::wstring& name, Bind&& bind) {
  // The lock is held across both the UPDATE and the INSERT, so no other call on this storage can
  // run between them.
  Lock lock(Mutex());
  // A value SQLite refuses to bind (beyond its length limit) would be
  // stored as NULL and look done.
  if (!update_.BindText(1, name) || !bind(update_)) {
    RecordError(update_.HasHandle() ? SQLITE_TOOBIG : SQLITE_MISUSE);
    update_.Reset();
    return false;
  }
  if (!update_.StepDoneNoReset()) {
    RecordError(update_.LastStepCode());
    update_.Reset();
    return false;
  }
  update_.Reset();
  // SQLite counts an UPDATE that writes the same value as a change, so re-storing an unchanged
  // value does not reach the insert. Only a missing name gives 0.
  if (Changes() != 0) return true;
  // The callback runs a second time here, so it must bind the same value on each call.
  if (!insert_.BindText(1, name) || !bind(insert_)) {
    RecordError(SQLITE_TOOBIG);
    insert_.Reset();
    return false;
  }
  if (!insert_.StepDoneNoReset()) {
    RecordError(insert_.LastStepCode());
    insert_.Reset();
    return false;
  }
  insert_.Reset();
  return true;
}

bool ConfigStorage::SetString(const std::wstring& name, const std::wstring& value) {
  // The lambda captures value by reference, which is enough because Store finishes both steps
  // before returning.
  return Store(name, [&](sqlite::Statement& s) { return s.BindText(2, value); });
}

bool ConfigStorage::SetInt64(const std::wstring& name, std::int64_t value) {
  return Store(name, [&](sqlite::Statement& s) { return s.BindInt64(2, value); });
}

bool ConfigStorage::SetInt(const std::wstring& name, int value) {
  return SetInt64(name, static_cast<std::int64_t>(value));
}

bool ConfigStorage::SetBool(const std::wstring& name, bool value) {
  return SetInt64(name, value ? 1 : 0);
}

bool ConfigStorage::SetDouble(const std::wstring& name, double value) {
  return Store(name, [&](sqlite::Statement& s) { return s.BindDouble(2, value); });
}

bool ConfigStorage::SetBlob(const std::wstring& name, const void* bytes, std::size_t size) {
  // Not copied: both steps run before this returns.
  return Store(name, [&](sqlite::Statement& s) { return s.BindBlob(2, bytes, size, false); });
}

bool ConfigStorage::SetBinary(const std::wstring& name, const BinaryIO& io) {
  return SetBlob(name, io.Data(), io.Size());
}

bool ConfigStorage::Delete(const std::wstring& name) {
  Lock lock(Mutex());
  delete_.BindText(1, name);
  // This is also true when no row had the name.
  return delete_.StepDone();
}

ConfigStorage::Found ConfigStorage::SelectValue(const std::wstring& name) {
  // The caller must already hold the storage lock, as ReadWith and GetBlob do.
  sqlite::CheckHeld(Mutex(), "ConfigStorage::SelectValue");
  select_.BindText(1, name);
  if (select_.StepRow()) return select_.ColumnCount() >= 1 ? Found::kRow : Found::kNoRow;
  if (select_.LastStepCode() == SQLITE_DONE) return Found::kNoRow;
  RecordError(select_.HasHandle() ? select_.LastStepCode() : SQLITE_MISUSE);
  return Found::kFailed;
}

template <class Column>
bool ConfigStorage::ReadWith(const std::wstring& name, Column&& column) {
  Lock lock(Mutex());
  sqlite::AutoReset reset(select_);
  switch (SelectValue(name)) {
    case Found::kRow:
      column(select_);
      return true;
    case Found::kNoRow:
      return true;
    default:
      return false;
  }
}

bool ConfigStorage::ReadString(const std::wstring& name, const std::wstring& def,
                               std::wstring& value) {
  // read starts at def, so a missing row yields def, and value is assigned only after a successful
  // read.
  std::wstring read = def;
  if (!ReadWith(name, [&](sqlite::Statement& s) { read = s.ColumnText(0); })) return false;
  value = std::move(read);
  return true;
}

bool ConfigStorage::ReadInt64(const std::wstring& name, std::int64_t def, std::int64_t& value) {
  std::int64_t read = def;
  if (!ReadWith(name, [&](sqlite::Statement& s) { read = s.ColumnInt64(0); })) return false;
  value = read;
  return true;
}

bool ConfigStorage::ReadDouble(const std::wstring& name, double def, double& value) {
  double read = def;
  if (!ReadWith(name, [&](sqlite::Statement& s) { read = s.ColumnDouble(0); })) return false;
  value = read;
  return true;
}

std::wstring ConfigStorage::GetString(const std::wstring& name, const std::wstring& def) {
  std::wstring value = def;
  ReadString(name, def, value);
  return value;
}

std::int64_t ConfigStorage::GetInt64(const std::wstring& name, std::int64_t def) {
  std::int64_t value = def;
  ReadInt64(name, def, value);
  return value;
}

int ConfigStorage::GetInt(const std::wstring& name, int def) {
  return static_cast<int>(GetInt64(name, static_cast<std::int64_t>(def)));
}

unsigned ConfigStorage::GetUnsigned(const std::wstring& name, unsigned def) {
  // A stored -1 comes back as 0xFFFFFFFF, matching what Set writes for unsigned keys.
  return static_cast<unsigned>(GetInt64(name, static_cast<std::int64_t>(def)));
}

bool ConfigStorage::GetBool(const std::wstring& name, bool def) {
  // The value is narrowed to 32 bits before the test, so a stored 4294967296, which has only high
  // bits set, reads as false.
  return static_cast<std::uint32_t>(GetInt64(name, def ? 1 : 0)) != 0;
}

double ConfigStorage::GetDouble(const std::wstring& name, double def) {
  double value = def;
  ReadDouble(name, def, value);
  return value;
}

float ConfigStorage::GetFloat(const std::wstring& name, float def) {
  return str::NarrowToFloat(GetDouble(name, static_cast<double>(def)));
}

bool ConfigStorage::GetBlob(const std::wstring& name, BinaryIO& io) {
  // io is emptied before the lock is taken, so every false return leaves it empty.
  io.Reset();
  Lock lock(Mutex());
  sqlite::AutoReset reset(select_);
  if (SelectValue(name) != Found::kRow) return false;
  // Blob first, then its size, as SQLite asks.
  const void* bytes = select_.ColumnBlob(0);
  const int size = select_.ColumnBytes(0);
  // A NULL or empty blob still gives true, with io left empty.
  if (bytes != nullptr && size > 0) io.Assign(bytes, static_cast<std::size_t>(size));
  return true;
}

bool ConfigStorage::GetHotkey(const std::wstring& action, int& key, int& modifiers) {
  key = 0;
  modifiers = 0;
  Lock lock(Mutex());
  sqlite::AutoReset reset(hotkeySelect_);
  hotkeySelect_.BindText(1, action);
  if (!hotkeySelect_.StepRow() || hotkeySelect_.ColumnCount() < 2) {
    // A missing row, or a row with fewer than two columns, returns false without recording an
    // error. Only a failed step is recorded.
    if (hotkeySelect_.LastStepCode() != SQLITE_DONE && hotkeySelect_.LastStepCode() != SQLITE_ROW)
      RecordError(hotkeySelect_.HasHandle() ? hotkeySelect_.LastStepCode() : SQLITE_MISUSE);
    return false;
  }
  key = hotkeySelect_.ColumnInt(0);
  modifiers = hotkeySelect_.ColumnInt(1);
  return true;
}

}  // namespace Database

}  // namespace storage
