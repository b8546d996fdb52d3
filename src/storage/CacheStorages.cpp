#include "storage/CacheStorages.h"

#include <sqlite3.h>

#include "core/Hashing.h"
#include "core/TextCodec.h"

namespace storage {

using namespace core;

namespace Database {

using hashing::CidFromStored;
using hashing::CidToStored;

// ---- Peak cache ---------------------------------------------------------------

bool WaveformStorage::CreateSchema() {
  if (!SetJournalMode(1)) return false;
  SetTempStore(1);
  SetCacheSize(10000);
  // Entries written before the version existed have another layout; they
  // are dropped once rather than misread. A version that cannot be read
  // (another process holds the file) fails the open: nothing is dropped on
  // a guess.
  std::int64_t version = 0;
  if (!GetUserVersion(version)) return false;
  // For example, a file with user_version 0 has its qvpk dropped and the version set to 1, so
  // later opens skip this. If the drop succeeds but setting the version fails, the open fails and
  // the next open drops again.
  if (version <= 0 && (!DropTable(L"qvpk") || !SetUserVersion(1))) return false;
  CreateTable(L"qvpk",
              L"CREATE TABLE IF NOT EXISTS [qvpk] ([cid] INTEGER NOT NULL PRIMARY KEY, [size] "
              L"INTEGER NOT NULL DEFAULT 0, [mtime] INTEGER NOT NULL DEFAULT 0, [content] BLOB "
              L"NULL );");
  // Each statement that fails to prepare adds 1. All three are still attempted, and any failure
  // fails the schema.
  int failed = 0;
  failed +=
      !insert_.Prepare(*this, L"INSERT INTO [qvpk] (cid,content,size,mtime) VALUES (?1,?2,?3,?4);");
  failed += !delete_.Prepare(*this, L"DELETE FROM [qvpk] WHERE [cid]=?1;");
  failed += !select_.Prepare(*this, L"SELECT [content],[size],[mtime] FROM [qvpk] WHERE [cid]=?1;");
  return failed == 0;
}

void WaveformStorage::FinalizeStatements() {
  insert_.Finalize();
  delete_.Finalize();
  select_.Finalize();
}

bool WaveformStorage::WritePeaks(std::uint64_t cid, const void* bytes, std::size_t size,
                                 const FileStat& stat) {
  Lock lock(Mutex());
  // An entry SQLite refuses to bind (beyond its length limit) would be
  // stored as NULL and look written; it is refused before the old entry
  // goes.
  if (insert_.HasHandle() && !insert_.BindBlob(2, bytes, size, false)) {
    RecordError(SQLITE_TOOBIG);
    insert_.Reset();
    return false;
  }
  // The delete's result is not checked. The insert uses the plain INSERT on the cid primary key,
  // so if the old row survived, the insert fails with a constraint error and that code is
  // recorded.
  delete_.BindInt64(1, CidToStored(cid));
  delete_.Step();
  insert_.BindInt64(1, CidToStored(cid));
  // Size and mtime are stored so that ReadPeaks can compare them with the file's current stamp.
  insert_.BindInt64(3, stat.size);
  insert_.BindInt(4, stat.mtime);
  if (insert_.StepDone()) return true;
  RecordError(insert_.LastStepCode());
  return false;
}

bool WaveformStorage::ReadPeaks(std::uint64_t cid, const FileStat& current,
                                std::vector<unsigned char>& out) {
  Lock lock(Mutex());
  // SQLite's blob pointer stays valid only while the statement sits on this row, so the bytes are
  // copied into out before the reset at scope exit.
  sqlite::AutoReset reset(select_);
  select_.BindInt64(1, CidToStored(cid));
  // Both a missing row and a failed step give false here, and no error is recorded for either.
  if (!select_.StepRow()) return false;
  FileStat stored;
  stored.size = select_.ColumnInt64(1);
  stored.mtime = select_.ColumnInt(2);
  // A stale entry, for instance one whose file has since grown, reads as missing but stays in the
  // table until it is rewritten.
  if (stored.Differs(current)) return false;
  // The blob is fetched before its byte count, which is the order SQLite documents.
  const void* bytes = select_.ColumnBlob(0);
  const int size = select_.ColumnBytes(0);
  // The cid is the key, so there is never a second row to refuse.
  if (bytes != nullptr && size > 0) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    out.assign(p, p + size);
  } else {
    out.clear();
  }
  return true;
}

bool WaveformStorage::DeletePeaks(std::uint64_t cid) {
  Lock lock(Mutex());
  delete_.BindInt64(1, CidToStored(cid));
  // This is also true when no row had that cid, because a DELETE that matches nothing still
  // completes.
  return delete_.StepDone();
}

bool WaveformStorage::Clear() {
  Lock lock(Mutex());
  if (!IsOpen()) return false;
  // A prepared statement on the table would make the DROP fail.
  FinalizeStatements();
  try {
    // Made again even when the drop failed, so the statements are back.
    const bool dropped = DropTable(L"qvpk");
    // Besides recreating qvpk, this prepares the statements finalized above again.
    const bool made = RunCreateSchema();
    return dropped && made;
  } catch (const sqlite::SchemaError& e) {
    RecordError(GetLastErrorCode(), e.what());
    return false;
  }
}

// ---- History ------------------------------------------------------------------

bool HistoryStorage::CreateSchema() {
  if (!SetJournalMode(1)) return false;
  SetTempStore(1);
  // CreateTable's result is not checked, so only the journal mode decides what this returns.
  CreateTable(L"filehist",
              L"CREATE TABLE IF NOT EXISTS [filehist] ([cid] INTEGER NOT NULL PRIMARY KEY, [ts] "
              L"TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, [path] TEXT NOT NULL );");
  return true;
}

void HistoryStorage::FinalizeStatements() {}

// ---- User content -------------------------------------------------------------

bool UserContentStorage::CreateSchema() {
  if (!SetJournalMode(1)) return false;
  SetTempStore(2);
  SetCacheSize(10000);
  CreateTable(L"hotspots",
              L"CREATE TABLE IF NOT EXISTS [hotspots] ([id] INTEGER NOT NULL PRIMARY KEY, [ts] "
              L"TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP );");
  CreateTable(L"items",
              L"CREATE TABLE IF NOT EXISTS [items] ([cid] INTEGER NOT NULL, [type] INTEGER NOT "
              L"NULL DEFAULT 0, [flags] INTEGER NOT NULL DEFAULT 0, [path] TEXT NULL, [display] "
              L"TEXT NULL, PRIMARY KEY ([cid],[type]) );");
  // CREATE IF NOT EXISTS leaves an older items table as it is, so a table without [display] gets
  // the column through ALTER. A failed column check aborts before any statement is prepared.
  bool haveDisplay = false;
  if (!ColumnExists(L"items", L"display", haveDisplay)) return false;
  int failed = 0;
  if (!haveDisplay) failed += !ExecSql(L"ALTER TABLE [items] ADD COLUMN [display] TEXT NULL");
  failed += !select_.Prepare(*this, L"SELECT [flags] FROM [items] WHERE [cid]=?1 AND [type]=?2;");
  // REPLACE removes the existing (cid, type) row, and [display] is not bound, so a replaced row
  // comes back with NULL display.
  failed += !insert_.Prepare(
      *this, L"INSERT OR REPLACE INTO [items] ([cid],[type],[flags],[path]) VALUES (?1,?2,?3,?4);");
  failed += !update_.Prepare(*this, L"UPDATE [items] SET [flags]=?1 WHERE [cid]=?2 AND [type]=?3;");
  failed += !delete_.Prepare(*this, L"DELETE FROM [items] WHERE [cid]=?1 AND [type]=?2;");
  // The bitwise test matches any shared bit. Mask 18 matches rows flagged bookmark (2) or delete
  // mark (16), and mask 0 matches nothing.
  failed +=
      !count_.Prepare(*this, L"SELECT COUNT(*) FROM [items] WHERE [type]=?1 AND [flags] & ?2;");
  failed += !list_.Prepare(
      *this, L"SELECT [cid],[type],[path] FROM [items] WHERE [type]=?1 AND [flags] & ?2;");
  // Rows whose flags were cleared to 0 are left out of the map.
  failed +=
      !flags_.Prepare(*this, L"SELECT [cid],[flags] FROM [items] WHERE [type]=?1 AND [flags]<>0;");
  return failed == 0;
}

void UserContentStorage::FinalizeStatements() {
  for (sqlite::Statement* s : {&select_, &insert_, &update_, &delete_, &count_, &list_, &flags_})
    s->Finalize();
}

bool UserContentStorage::GetItemFlags(std::uint64_t cid, int type, int& flags) {
  flags = 0;
  Lock lock(Mutex());
  sqlite::AutoReset reset(select_);
  select_.BindInt64(1, CidToStored(cid));
  select_.BindInt(2, type);
  if (select_.StepRow()) {
    flags = select_.ColumnInt(0);
    return true;
  }
  // With no row the step code is SQLITE_DONE, so this gives true and flags stays 0.
  return ReadEnded(select_);
}

bool UserContentStorage::ReadEnded(const sqlite::Statement& stmt) {
  if (stmt.LastStepCode() == SQLITE_DONE) return true;
  // A statement that never got a handle, for example after a failed prepare, is recorded as
  // SQLITE_MISUSE.
  RecordError(stmt.HasHandle() ? stmt.LastStepCode() : SQLITE_MISUSE);
  return false;
}

bool UserContentStorage::InsertItem(std::uint64_t cid, int type, int flags,
                                    const std::wstring& path) {
  Lock lock(Mutex());
  insert_.BindInt64(1, CidToStored(cid));
  insert_.BindInt(2, type);
  insert_.BindInt(3, flags);
  insert_.BindText(4, path);
  return insert_.StepDone();
}

bool UserContentStorage::UpdateItemFlags(std::uint64_t cid, int type, int flags) {
  Lock lock(Mutex());
  update_.BindInt(1, flags);
  update_.BindInt64(2, CidToStored(cid));
  update_.BindInt(3, type);
  // Changes() is read while the lock is still held, so it reflects this UPDATE. If no row matched
  // (cid, type), it is 0 and the call gives false.
  return update_.StepDone() && Changes() > 0;
}

bool UserContentStorage::DeleteItem(std::uint64_t cid, int type) {
  Lock lock(Mutex());
  delete_.BindInt64(1, CidToStored(cid));
  delete_.BindInt(2, type);
  return delete_.StepDone();
}

int UserContentStorage::CountItems(int type, int mask) {
  Lock lock(Mutex());
  sqlite::AutoReset reset(count_);
  count_.BindInt(1, type);
  count_.BindInt(2, mask);
  // A failed count gives -1, which keeps it apart from a true count of 0.
  if (count_.StepRow()) return count_.ColumnInt(0);
  ReadEnded(count_);
  return -1;
}

bool UserContentStorage::ListItems(int type, int mask, std::vector<Item>& items) {
  items.clear();
  Lock lock(Mutex());
  sqlite::AutoReset reset(list_);
  list_.BindInt(1, type);
  list_.BindInt(2, mask);
  while (list_.StepRow())
    items.emplace_back(CidFromStored(list_.ColumnInt64(0)), list_.ColumnText(2));
  return ReadEnded(list_);
}

bool UserContentStorage::ListItemFlags(int type,
                                       std::unordered_map<std::uint64_t, std::uint32_t>& flags) {
  flags.clear();
  Lock lock(Mutex());
  sqlite::AutoReset reset(flags_);
  flags_.BindInt(1, type);
  while (flags_.StepRow())
    flags[CidFromStored(flags_.ColumnInt64(0))] = static_cast<std::uint32_t>(flags_.ColumnInt(1));
  return ReadEnded(flags_);
}

bool UserContentStorage::NextItem(int index, int type, int mask, std::uint64_t& cid,
                                  std::wstring& path) {
  Lock lock(Mutex());
  // ListItems locks the same mutex again, so this depends on the storage lock being re-entrant.
  // For example, calls with index 0 then 1 and (type 0, mask 16) list once. A later call with
  // index 1 and type 1 lists again and gives entry 1 of that new list.
  if (index == 0 || type != walkType_ || mask != walkMask_) {
    if (!ListItems(type, mask, walk_)) {
      walkType_ = -1;  // a failed list is never walked
      return false;
    }
    walkType_ = type;
    walkMask_ = mask;
  }
  // An index that is out of range gives false and keeps the held list for later calls.
  if (index < 0 || static_cast<std::size_t>(index) >= walk_.size()) return false;
  cid = walk_[static_cast<std::size_t>(index)].first;
  path = walk_[static_cast<std::size_t>(index)].second;
  return true;
}

}  // namespace Database

}  // namespace storage
