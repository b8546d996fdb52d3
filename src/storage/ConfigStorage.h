// The settings store "config-2": every user setting as a (dotted name,
// value) row, and the read-only table of hotkey assignments.
//
// [value] has no type affinity, so a value keeps the storage class it was
// bound with; a getter of another type converts by SQLite's column rules (a
// text read as an integer gives its leading digits). Bools are stored as 0
// or 1. An empty text or blob is stored as NULL and read back empty, not as
// the default: only a missing row gives the default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "storage/ConfigKeys.h"
#include "storage/Storage.h"

namespace config {
class BinaryIO;
}

namespace storage {

namespace Database {

class ConfigStorage : public SQLiteStorage {
 public:
  ConfigStorage() : SQLiteStorage(L"config-2", OpenCheck::kWhole) {}
  ~ConfigStorage() override = default;

  // Each setter updates the row, and inserts it only when the update
  // completed and changed nothing. False when the value was not stored
  // (a failed update is never followed by an insert: with another process
  // holding the file, the insert would fail as well or, worse, stale
  // counters would make a lost write look done).
  bool SetString(const std::wstring& name, const std::wstring& value);
  bool SetInt64(const std::wstring& name, std::int64_t value);
  bool SetInt(const std::wstring& name, int value);
  bool SetBool(const std::wstring& name, bool value);
  bool SetDouble(const std::wstring& name, double value);
  bool SetBlob(const std::wstring& name, const void* bytes, std::size_t size);
  bool SetBinary(const std::wstring& name, const config::BinaryIO& io);
  bool Delete(const std::wstring& name);

  // Read*: true with the stored value, or with def when no row exists;
  // false when the read itself failed (another process holds the file, a
  // damaged page), value untouched and GetLastError() saying why. Code that
  // writes back what it read uses these, so that a failed read never turns
  // good data into defaults.
  bool ReadString(const std::wstring& name, const std::wstring& def, std::wstring& value);
  bool ReadInt64(const std::wstring& name, std::int64_t def, std::int64_t& value);
  bool ReadDouble(const std::wstring& name, double def, double& value);

  // The getters give def on a failed read as well (the error is recorded).
  std::wstring GetString(const std::wstring& name, const std::wstring& def);
  std::int64_t GetInt64(const std::wstring& name, std::int64_t def);
  int GetInt(const std::wstring& name, int def);
  unsigned GetUnsigned(const std::wstring& name, unsigned def);
  bool GetBool(const std::wstring& name, bool def);
  double GetDouble(const std::wstring& name, double def);
  float GetFloat(const std::wstring& name, float def);
  // Empties io and rewinds it; a row fills it with the stored bytes (none
  // for NULL) and gives true. False for no row, and for a failed read with
  // GetLastError() set.
  bool GetBlob(const std::wstring& name, config::BinaryIO& io);
  // The first row for the action, whatever its scope; else 0, 0 and false.
  bool GetHotkey(const std::wstring& action, int& key, int& modifiers);

  // Typed keys of config_keys.
  template <class T>
  T Get(const config_keys::Key<T>& key);
  std::wstring Get(const config_keys::TextKey& key) { return GetString(key.name, key.def); }
  template <class T>
  bool Set(const config_keys::Key<T>& key, T value);
  bool Set(const config_keys::TextKey& key, const std::wstring& value) {
    return SetString(key.name, value);
  }

 protected:
  bool CreateSchema() override;
  void FinalizeStatements() override;

 private:
  template <class Bind>
  bool Store(const std::wstring& name, Bind&& bind);
  enum class Found { kRow, kNoRow, kFailed };
  // Binds name to the SELECT and steps once; kRow leaves the statement on a
  // row that has a column, kFailed records the error. The caller holds the
  // lock and resets.
  Found SelectValue(const std::wstring& name);
  // Runs the SELECT under the lock and hands a found row to column.
  template <class Column>
  bool ReadWith(const std::wstring& name, Column&& column);

  sqlite::Statement insert_;
  sqlite::Statement update_;
  sqlite::Statement select_;
  sqlite::Statement delete_;
  sqlite::Statement hotkeySelect_;
};

template <class T>
T ConfigStorage::Get(const config_keys::Key<T>& key) {
  if constexpr (std::is_same_v<T, bool>)
    return GetBool(key.name, key.def);
  else if constexpr (std::is_same_v<T, int>)
    return GetInt(key.name, key.def);
  else if constexpr (std::is_same_v<T, unsigned>)
    return GetUnsigned(key.name, key.def);
  else if constexpr (std::is_same_v<T, std::int64_t>)
    return GetInt64(key.name, key.def);
  else if constexpr (std::is_same_v<T, float>)
    return GetFloat(key.name, key.def);
  else
    return GetDouble(key.name, key.def);
}

template <class T>
bool ConfigStorage::Set(const config_keys::Key<T>& key, T value) {
  if constexpr (std::is_same_v<T, bool>)
    return SetBool(key.name, value);
  else if constexpr (std::is_same_v<T, int>)
    return SetInt(key.name, value);
  else if constexpr (std::is_same_v<T, unsigned>)
    // Stored as the signed 32-bit value GetUnsigned reads back (0xFFFFFFFF
    // as -1), never as a 64-bit number above the int range.
    return SetInt(key.name, static_cast<int>(value));
  else if constexpr (std::is_integral_v<T>)
    return SetInt64(key.name, static_cast<std::int64_t>(value));
  else
    return SetDouble(key.name, static_cast<double>(value));
}

}  // namespace Database

}  // namespace storage
