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

// Set by the program (the main window): called when a storage first finds
// its file damaged while open (see sqlite::Database::DamageFound), on the
// thread that found it, with that storage's lock held; it must only pass
// the news on. TakeDamageReport then gives what was found.
void SetDamageObserver(std::function<void()> observer);

class SQLiteStorage : public sqlite::Database {
 public:
  // How much of an existing file an open reads before the file is used:
  // kHeader its header only (a large file; damage inside it shows when a
  // statement touches it), kWhole also SQLite's quick check of every page
  // (a small file, where that costs next to nothing). A file with a damage
  // mark from an earlier run gets the full check, indexes included.
  enum class OpenCheck { kHeader, kWhole };

  explicit SQLiteStorage(std::wstring name, OpenCheck check = OpenCheck::kHeader)
      : name_(std::move(name)), openCheck_(check) {}
  ~SQLiteStorage() override;

  // Creates folder with its missing parents, opens folder + name + ".db",
  // checks it as OpenCheck says, asks for 4096-byte pages (a new file only)
  // and makes the schema. False on any failure, with SQLite's text in
  // GetLastError(); the storage is then closed again. A failed CREATE is
  // caught here and ends up the same way. A schema refused because another
  // connection is making the same new file is tried again within the busy
  // timeout. A folder that cannot take a journal file fails at once, as a
  // read-only file does: every later write would fail. A file this call
  // created and left empty on failure is removed again, unless another
  // connection holds it.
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
  // Why the last Open failed when the file itself is the reason (its header,
  // SQLite's check or SQLite itself said so); None otherwise. The file was
  // left as it was.
  FileDamage GetDamage() const { return damage_; }
  std::wstring GetPath() const;

  // Damage found while open, once: true the first time it is asked after
  // the finding, with "<name>.db: <SQLite's text>". The file is marked
  // (DamagedFile.h) so that the next open checks it whole.
  bool TakeDamageReport(std::wstring& what);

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

  void OnDamageFound() override;

 private:
  // Records SQLite's damage codes; true when the file is damaged.
  bool NoteDamage(int code);
  // The check OpenCheck and a damage mark ask for; false when the file is
  // damaged (damage_ set) or the check could not run.
  bool CheckWholeFile();
  // Page size and schema, tried again while another connection makes the
  // same new file.
  bool MakeSchema();
  // Closes after a failed open and records why, naming the damage.
  void CloseFailedOpen(bool existed);

  std::wstring name_;
  std::wstring path_;
  OpenCheck openCheck_;
  FileDamage damage_ = FileDamage::None;
  FolderCheck folderCheck_;
  bool opening_ = false;        // guarded by the lock
  bool reportPending_ = false;  // guarded by the lock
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
