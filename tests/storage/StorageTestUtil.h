// Helpers shared by the storage tests: wide paths of a temporary folder, a
// recorder of the SQL a connection runs, and one-line raw queries that
// bypass the layer under test.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/TextCodec.h"
#include "storage/CacheStorages.h"
#include "storage/SQLite.h"
#include "support/TestSupport.h"

using namespace core;
using namespace storage;

namespace storagetest {

inline std::wstring Folder(const testsupport::TempDir& dir) {
  return text::FileNameToWide(dir.path()) + L"/";
}

// Records the text of every statement the connection starts.
class SqlTrace {
 public:
  explicit SqlTrace(sqlite::Database& db) : db_(db.HandleForTesting()) {
    sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &SqlTrace::Callback, this);
  }
  ~SqlTrace() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  SqlTrace(const SqlTrace&) = delete;
  SqlTrace& operator=(const SqlTrace&) = delete;

  const std::vector<std::string>& Lines() const { return lines_; }
  int Count(const std::string& sql) const {
    int n = 0;
    for (const std::string& line : lines_) n += line == sql;
    return n;
  }
  void Clear() { lines_.clear(); }

 private:
  static int Callback(unsigned, void* self, void*, void* x) {
    static_cast<SqlTrace*>(self)->lines_.emplace_back(static_cast<const char*>(x));
    return 0;
  }
  sqlite3* db_;
  std::vector<std::string> lines_;
};

// One-line forms of the storage reads that answer through an out value;
// a failed read shows as -1, false or an empty list.
inline int Flags(Database::UserContentStorage& marks, std::uint64_t cid, int type) {
  int flags = 0;
  return marks.GetItemFlags(cid, type, flags) ? flags : -1;
}
inline std::vector<Database::UserContentStorage::Item> Items(Database::UserContentStorage& marks,
                                                             int type, int mask) {
  std::vector<Database::UserContentStorage::Item> items;
  marks.ListItems(type, mask, items);
  return items;
}
inline bool HasTable(sqlite::Database& db, const std::wstring& table) {
  bool exists = false;
  return db.TableExists(table, exists) && exists;
}
inline bool HasColumn(sqlite::Database& db, const std::wstring& table, const std::wstring& column) {
  bool exists = false;
  return db.ColumnExists(table, column, exists) && exists;
}
inline std::int64_t UserVersion(sqlite::Database& db) {
  std::int64_t version = -1;
  return db.GetUserVersion(version) ? version : -1;
}

// Column 0 of the first row, as text ("" for none or NULL) or integer.
inline std::string RawText(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* p = sqlite3_column_text(stmt, 0);
    if (p != nullptr) out = reinterpret_cast<const char*>(p);
  }
  sqlite3_finalize(stmt);
  return out;
}

inline long long RawInt(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  long long out = -999;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    out = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return out;
}

inline bool RawExec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A connection of its own to a file, closed at the end of the scope.
class RawDb {
 public:
  explicit RawDb(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
  ~RawDb() { sqlite3_close(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Overwrites with zeros the root page of a table in a closed database
// file, leaving its header and schema as they were: the file opens, and
// the first statement that reads the table finds it damaged. With
// bumpCounter the header's change counter moves too, so that a connection
// that still has the file open reads the page again. False when the table
// was not found.
inline bool DamageTablePage(const std::string& path, const std::string& table,
                            bool bumpCounter = false) {
  long long page = 0, size = 0;
  {
    RawDb db(path);
    page = RawInt(db.get(), "SELECT rootpage FROM sqlite_master WHERE name = '" + table + "';");
    size = RawInt(db.get(), "PRAGMA page_size;");
  }
  if (page <= 1 || size <= 0) return false;
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (file == nullptr) return false;
  const std::string zeros(static_cast<size_t>(size), '\0');
  bool ok = std::fseek(file, static_cast<long>((page - 1) * size), SEEK_SET) == 0 &&
            std::fwrite(zeros.data(), 1, zeros.size(), file) == zeros.size();
  if (ok && bumpCounter) {
    unsigned char counter[4] = {};
    ok = std::fseek(file, 24, SEEK_SET) == 0 && std::fread(counter, 1, 4, file) == 4;
    counter[3] = static_cast<unsigned char>(counter[3] + 1);
    ok = ok && std::fseek(file, 24, SEEK_SET) == 0 && std::fwrite(counter, 1, 4, file) == 4;
  }
  return std::fclose(file) == 0 && ok;
}

// A whole file's bytes ("" when it cannot be read).
inline std::string FileBytes(const std::string& path) {
  std::string bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    std::fclose(file);
  }
  return bytes;
}

}  // namespace storagetest
