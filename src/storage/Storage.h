// The base of the five storages, and the file-status record that the library
// and the peak cache compare with a file on disk.
//
// A storage is one database file "<name>.db" in the data folder, one
// connection shared by every thread that uses it, and the statements it
// prepares once when it opens. The connection's mutex (sqlite::Database)
// is the storage lock: every operation that binds, steps or reads one of
// the storage's statements holds it from the first bind to the reset, so two
// threads never share a statement, and a statement is never used while the
// peak cache's clear prepares it afresh. It is not held across a caller's
// transaction scope.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

#include "storage/DamagedFile.h"
#include "storage/SQLite.h"

namespace storage {

namespace Database {

// Size and modification time of a file. The time is kept in 32 bits, as the
// databases have always stored it; comparisons widen it first.
struct FileStat {
  std::int64_t size = 0;
  std::int32_t mtime = 0;

  // Zero-fills, then stats path. False when it cannot be stat'ed or is not a
  // regular file: a FIFO would block the scanner that opens it for ever.
  bool Read(const std::wstring& path);
  // Sizes differ, or the times are 2 seconds or more apart. File systems
  // that keep times in 2-second steps make a 1-second difference
  // meaningless.
  bool Differs(const FileStat& other) const;
};

class SQLiteStorage : public sqlite::Database {
 public:
  explicit SQLiteStorage(std::wstring name) : name_(std::move(name)) {}
  ~SQLiteStorage() override;

  // Creates folder with its missing parents, opens folder + name + ".db",
  // asks for 4096-byte pages (a new file only) and makes the schema. False
  // on any failure, with SQLite's text in GetLastError(); the storage is then
  // closed again. A failed CREATE is caught here and ends up the same way.
  // A folder that cannot take a journal file fails at once, as a read-only
  // file does: every later write would fail. A file this call created and
  // left empty on failure is removed again.
  bool Open(const std::wstring& folder);
  // Finalizes the statements, returns the journal to DELETE mode (so no
  // journal file stays behind), closes. True when it was not open. A
  // transaction still open here is rolled back and reported: false, with
  // the reason in GetLastError(), even though the file is closed.
  bool Close();

  // Whether a folder can take new files (the journal). The default asks the
  // system for write and search permission as the running user; tests set
  // their own, since root passes every permission check.
  using FolderCheck = std::function<bool(const std::wstring& folder)>;
  void SetFolderCheckForTesting(FolderCheck check) { folderCheck_ = std::move(check); }

  // CreateSchema inside a transaction: committed when it returns true,
  // rolled back otherwise. Throws sqlite::SchemaError from a failed CREATE.
  bool RunCreateSchema();
  bool Vacuum();
  // True without SQL when the table does not exist.
  bool DropTable(const std::wstring& table);

  const std::wstring& GetName() const { return name_; }
  // Why the last Open failed when the file itself is the reason (its header
  // or SQLite said so); None otherwise. The file was left as it was.
  FileDamage GetDamage() const { return damage_; }
  std::wstring GetPath() const;

 protected:
  using Lock = std::lock_guard<sqlite::ConnectionMutex>;

  // Pragmas, tables, indexes, then every statement; true when each prepared.
  virtual bool CreateSchema() = 0;
  virtual void FinalizeStatements() = 0;

  // Runs sql when table does not exist yet. Throws sqlite::SchemaError, also
  // when whether it exists cannot be read.
  void CreateTable(const std::wstring& table, std::wstring_view sql);
  // Runs sql unconditionally. Throws sqlite::SchemaError.
  void CreateIndex(std::wstring_view sql);

 private:
  // Records SQLite's damage codes; true when the file is damaged.
  bool NoteDamage(int code);

  std::wstring name_;
  std::wstring path_;
  FileDamage damage_ = FileDamage::None;
  FolderCheck folderCheck_;
};

// Opens each storage that is not open yet, in the order given, from folder,
// and stops at the first failure: then the quit event is set (so threads
// that already run stop) and false returned. failed, when given, receives
// the storage that failed.
// recover, when given, is asked about a storage that failed; true means it
// is open now and the order goes on.
bool OpenInOrder(const std::wstring& folder, std::initializer_list<SQLiteStorage*> storages,
                 SQLiteStorage** failed = nullptr,
                 const std::function<bool(SQLiteStorage&)>& recover = nullptr);
// Closes each in the order given; harmless for storages never opened.
void CloseInOrder(std::initializer_list<SQLiteStorage*> storages);

}  // namespace Database

}  // namespace storage
