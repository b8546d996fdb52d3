/*
 * Implements the library store on SQLiteStorage. CreateSchema sets the journal mode, creates the
 * tables and indexes, and then prepares every statement once into members that live until
 * FinalizeStatements. Each call that uses a statement holds the storage lock while it binds,
 * steps, reads and resets that shared statement, so each statement serves one caller at a time.
 * Files are keyed by cid, and folder, artist, album and genre names live in their own tables,
 * reached through GetOrAddId. CountOf, LettersOf and NameAt serve the three browsable name tables
 * in the same way.
 */
#include "storage/LibraryStorage.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>

#include "config/FileListData.h"
#include "core/Hashing.h"

namespace storage {

using namespace core;
using namespace config;

namespace Database {

namespace {

// Result columns of the file-info query, in select order.
enum : int {
  // Each value is the zero-based column index in kFileInfoSql, so the two must change together.
  // For example, kColPath = 11 must stay the position of paths.[name].
  kColTitle,
  kColYear,
  kColTrack,
  kColRating,
  kColSize,
  kColMtime,
  kColDuration,
  kColBitrate,
  kColBitdepth,
  kColSamplerate,
  kColChannels,
  kColPath,
  kColArtist,
  kColAlbum,
};

// The LEFT JOINs keep the files row when pathid, artistid or albumid is -1 or matches nothing.
// Those names then come back NULL, and ColumnText turns NULL into an empty string.
const wchar_t* const kFileInfoSql =
    L"SELECT files.[title] as title, files.[year] as year, files.[track] as track, "
    L"files.[rating] as rating, files.[size] as size, files.[mtime] as mtime, "
    L"files.[duration] as duration, files.[bitrate] as bitrate, files.[bitdepth] as bitdepth, "
    L"files.[samplerate] as samplerate, files.[channels] as channels, paths.[name] as path, "
    L"artists.[name] as artist, albums.[name] as album "
    L"FROM files LEFT JOIN paths ON files.[pathid]=paths.[id] LEFT JOIN artists ON "
    L"files.[artistid]=artists.[id] LEFT JOIN albums ON files.[albumid]=albums.[id] WHERE "
    L"files.[cid]=?1 LIMIT 1;";

// Maps the stored REAL duration to a tag value. NaN becomes -1, so no duration tag is set,
// out-of-range values clamp, and the rest truncate toward zero: 245.9 gives 245, and the column
// default -1.0 gives -1.
std::int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return -1;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace

const wchar_t* LibraryStorage::FileInfoSql() { return kFileInfoSql; }

bool LibraryStorage::CreateSchema() {
  // Mode 1 is TRUNCATE in SetJournalMode's table. It is the one setting whose refusal stops schema
  // creation; temp store 1 and the cache size of 10000 pages are best effort.
  if (!SetJournalMode(1)) return false;
  SetTempStore(1);
  SetCacheSize(10000);
  if (!CreateLibsTable()) return false;
  // Every statement uses IF NOT EXISTS, so on an existing file the tables and data stay as they
  // are. Results here are not checked, and a missing table shows up later as a failed prepare.
  CreateTable(L"files",
              L"CREATE TABLE IF NOT EXISTS [files] ([cid] INTEGER PRIMARY KEY NOT NULL, [name] "
              L"TEXT, [size] INTEGER NOT NULL DEFAULT 0, [mtime] INTEGER NOT NULL DEFAULT 0, "
              L"[title] TEXT, [pathid] INTEGER DEFAULT -1, [artistid] INTEGER DEFAULT -1, "
              L"[albumid] INTEGER DEFAULT -1, [year] INTEGER DEFAULT -1, [track] INTEGER DEFAULT "
              L"-1, [rating] INTEGER DEFAULT -1, [addedts] INTEGER NULL DEFAULT CURRENT_TIMESTAMP, "
              L"[playedts] INTEGER NULL, [plays] INTEGER NOT NULL DEFAULT 0, [skips] INTEGER NOT "
              L"NULL DEFAULT 0, [duration] REAL DEFAULT -1.0, [bitrate] INTEGER DEFAULT 0, "
              L"[bitdepth] INTEGER DEFAULT 0, [samplerate] INTEGER DEFAULT 0, [channels] INTEGER "
              L"DEFAULT 0 );");
  CreateTable(L"paths",
              L"CREATE TABLE IF NOT EXISTS [paths] ( [id] INTEGER PRIMARY KEY NOT NULL, [name] "
              L"TEXT UNIQUE COLLATE NOCASE, [libid] INTEGER DEFAULT 0, [lastcid] INTEGER DEFAULT 0 "
              L"); ");
  CreateTable(L"artists",
              L"CREATE TABLE IF NOT EXISTS [artists] ( [id] INTEGER PRIMARY KEY NOT NULL, [name] "
              L"TEXT UNIQUE COLLATE NOCASE ); ");
  CreateIndex(
      L"CREATE INDEX IF NOT EXISTS [artists_name_nc] ON [artists] ([name] COLLATE NOCASE ASC);");
  CreateTable(L"albums",
              L"CREATE TABLE IF NOT EXISTS [albums] ( [id] INTEGER PRIMARY KEY NOT NULL, [name] "
              L"TEXT UNIQUE COLLATE NOCASE ); ");
  CreateIndex(
      L"CREATE INDEX IF NOT EXISTS [albums_name_nc] ON [albums] ([name] COLLATE NOCASE ASC);");
  CreateTable(L"genres",
              L"CREATE TABLE IF NOT EXISTS [genres] ( [id] INTEGER PRIMARY KEY NOT NULL, [name] "
              L"TEXT UNIQUE COLLATE NOCASE ); ");
  CreateIndex(
      L"CREATE INDEX IF NOT EXISTS [genres_name_nc] ON [genres] ([name] COLLATE NOCASE ASC);");
  CreateTable(L"genres_mgt",
              L"CREATE TABLE IF NOT EXISTS [genres_mgt] ( [cid] INTEGER, [genreid] INTEGER, "
              L"PRIMARY KEY ([cid],[genreid]) ); ");
  CreateIndex(L"CREATE INDEX IF NOT EXISTS [files_year_desc] ON [files] ([year] DESC);");
  // Statements are prepared last because preparing fails against a table that does not exist yet.
  return PrepareStatements();
}

bool LibraryStorage::CreateLibsTable() {
  bool exists = false;
  // TableExists returns false only when the check itself failed; exists tells whether libs is
  // there.
  if (!TableExists(L"libs", exists)) return false;
  // An existing libs table is left alone, so the Main row is inserted only once per file.
  if (exists) return true;
  CreateTable(L"libs",
              L"CREATE TABLE IF NOT EXISTS [libs] ([id] INTEGER PRIMARY KEY NOT NULL, [name] "
              L"TEXT, [addedts] INTEGER NULL DEFAULT CURRENT_TIMESTAMP );");
  // A new file gets its one library row in the same transaction.
  sqlite::Statement main;
  if (!main.Prepare(*this, L"INSERT INTO libs ([name]) VALUES (?1);")) return false;
  main.BindText(1, L"Main");
  // The insert is finalized by main's destructor at the end of this scope, so it needs no reset.
  if (main.StepDoneNoReset()) return true;
  RecordError(main.LastStepCode());
  return false;
}

bool LibraryStorage::PrepareStatements() {
  struct Entry {
    sqlite::Statement& stmt;
    const wchar_t* sql;
  };
  // Each entry ties a member statement to its SQL. FinalizeStatements has to list these same
  // members.
  const Entry entries[] = {
      {fileInfo_, kFileInfoSql},
      {writeFile_,
       L"INSERT OR REPLACE INTO [files] "
       L"([cid],[name],[size],[title],[artistid],[albumid],[pathid],[year],[track],[mtime],"
       L"[rating],[duration],[bitrate],[bitdepth],[samplerate],[channels]) VALUES ( "
       L"?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16);"},
      {deleteFile_, L"DELETE FROM [files] WHERE [cid]=?1;"},
      {paths_.select, L"SELECT [id] FROM [paths] WHERE [name]=?1 LIMIT 1;"},
      {paths_.insert, L"INSERT OR IGNORE INTO [paths] ([name]) VALUES (?1);"},
      {artists_.select, L"SELECT [id] FROM [artists] WHERE [name]=?1 LIMIT 1;"},
      {artists_.insert, L"INSERT OR IGNORE INTO [artists] ([name]) VALUES (?1);"},
      {albums_.select, L"SELECT [id] FROM [albums] WHERE [name]=?1 LIMIT 1;"},
      {albums_.insert, L"INSERT OR IGNORE INTO [albums] ([name]) VALUES (?1);"},
      {genres_.select, L"SELECT [id] FROM [genres] WHERE [name]=?1 LIMIT 1;"},
      {genres_.insert, L"INSERT OR IGNORE INTO [genres] ([name]) VALUES (?1);"},
      {linkGenre_, L"INSERT OR IGNORE INTO [genres_mgt] ([cid],[genreid]) VALUES (?1,?2);"},
      {artistList_.count, L"SELECT COUNT(*) FROM [artists] ORDER BY [name] COLLATE NOCASE ASC"},
      {artistList_.letters,
       L"SELECT UPPER(SUBSTR(name,1,1)) AS letter FROM artists GROUP BY letter ORDER BY name "
       L"COLLATE NOCASE ASC"},
      {artistList_.at,
       L"SELECT [name],[id] FROM [artists] WHERE [name] NOT NULL ORDER BY [name] COLLATE NOCASE "
       L"ASC LIMIT ?1,1"},
      {albumList_.count, L"SELECT COUNT(*) FROM [albums] ORDER BY [name] COLLATE NOCASE ASC"},
      {albumList_.letters,
       L"SELECT UPPER(SUBSTR(name,1,1)) AS letter FROM [albums] GROUP BY letter ORDER BY name "
       L"COLLATE NOCASE ASC"},
      {albumList_.at,
       L"SELECT [name],[id] FROM [albums] WHERE [name] NOT NULL ORDER BY [name] COLLATE NOCASE "
       L"ASC LIMIT ?1,1"},
      {genreList_.count, L"SELECT COUNT(*) FROM [genres]"},
      {genreList_.letters,
       L"SELECT UPPER(SUBSTR(name,1,1)) AS letter FROM [genres] GROUP BY letter ORDER BY name "
       L"COLLATE NOCASE ASC"},
      {genreList_.at,
       L"SELECT [name],[id] FROM [genres] WHERE [name] NOT NULL ORDER BY [name] COLLATE NOCASE "
       L"ASC LIMIT ?1,1"},
      {yearCount_,
       L"SELECT COUNT(1) FROM (SELECT [year] FROM [files] WHERE [year]>0 GROUP BY [year]);"},
  };
  bool ok = true;
  // ok sits on the right of &&, so every statement is still prepared after one fails. Prepare
  // records each failure, and the last one recorded is what GetLastError reports.
  for (const Entry& e : entries) ok = e.stmt.Prepare(*this, e.sql) && ok;
  return ok;
}

void LibraryStorage::FinalizeStatements() {
  // Finalizing every prepared statement lets the connection close, since sqlite3_close fails while
  // statements remain unfinalized. A statement added to PrepareStatements must be added here too.
  for (sqlite::Statement* s :
       {&fileInfo_, &writeFile_, &deleteFile_, &paths_.select, &paths_.insert, &artists_.select,
        &artists_.insert, &albums_.select, &albums_.insert, &genres_.select, &genres_.insert,
        &linkGenre_, &artistList_.count, &artistList_.letters, &artistList_.at, &albumList_.count,
        &albumList_.letters, &albumList_.at, &genreList_.count, &genreList_.letters,
        &genreList_.at, &yearCount_})
    s->Finalize();
}

int LibraryStorage::ReadFileInfo(std::uint64_t cid, const FileStat& current, FileListData& data) {
  // The lock covers binding, stepping and reading the columns, because all callers share this one
  // prepared statement.
  Lock lock(Mutex());
  sqlite::Statement& q = fileInfo_;
  // AutoReset puts the statement back on every return path, including the early ones.
  sqlite::AutoReset reset(q);
  if (!q.HasHandle()) return kQueryFailed;
  // cid is stored as a signed 64-bit integer. CidToStored performs the same conversion for reads,
  // writes and deletes.
  q.BindInt64(1, hashing::CidToStored(cid));
  if (!q.StepRow()) {
    // SQLITE_DONE without a row means this cid is not stored. The result is kNoRow, and no error
    // is recorded.
    if (q.LastStepCode() == SQLITE_DONE) return kNoRow;
    RecordError(q.LastStepCode());
    return kQueryFailed;
  }
  FileStat stored;
  stored.size = q.ColumnInt64(kColSize);
  stored.mtime = q.ColumnInt(kColMtime);
  // A stale row returns before data.Reset, so the caller's data is left as it was.
  if (stored.Differs(current)) return kStale;

  data.Reset();
  data.cid = cid;
  FlexibleParmMap& tags = data.tags;
  tags.SetString(kTagArtist, q.ColumnText(kColArtist));
  tags.SetString(kTagAlbum, q.ColumnText(kColAlbum));
  tags.SetString(kTagTitle, q.ColumnText(kColTitle));
  const int year = q.ColumnInt(kColYear);
  const int track = q.ColumnInt(kColTrack);
  const int rating = q.ColumnInt(kColRating);
  // These columns default to -1, so only positive year, track and rating values become tags.
  if (year > 0) tags.SetInt16(kTagYear, static_cast<std::int16_t>(year));
  if (track > 0) tags.SetInt16(kTagTrack, static_cast<std::int16_t>(track));
  if (rating > 0) tags.SetInt16(kTagRating, static_cast<std::int16_t>(rating));
  const std::int32_t duration = TruncateToInt32(q.ColumnDouble(kColDuration));
  const int bitrate = q.ColumnInt(kColBitrate);
  const int bitdepth = q.ColumnInt(kColBitdepth);
  const int samplerate = q.ColumnInt(kColSamplerate);
  const int channels = q.ColumnInt(kColChannels);
  // These use >= 0, so a stored 0 (the default for bitrate and the other format columns) still
  // becomes a tag with value 0. The -1 that WriteFileInfo stores for a missing tag does not.
  if (duration >= 0) tags.SetInt32(kTagDuration, duration);
  if (bitrate >= 0) tags.SetInt16(kTagBitRate, static_cast<std::int16_t>(bitrate));
  if (bitdepth >= 0) tags.SetInt8(kTagBitDepth, static_cast<std::int8_t>(bitdepth));
  if (samplerate >= 0) tags.SetInt32(kTagSampleRate, samplerate);
  if (channels >= 0) tags.SetInt8(kTagChannels, static_cast<std::int8_t>(channels));
  // This query does not read genres or the extra list, so they are emptied instead of being left
  // over from an earlier file.
  data.genres.clear();
  data.extraList.clear();
  return kFilled;
}

bool LibraryStorage::WriteFileInfo(const std::wstring& fileName, const FileStat& stat,
                                   const FileListData& data, std::int64_t pathId,
                                   std::int64_t artistId, std::int64_t albumId) {
  // cid 0 is refused before the lock is taken.
  if (data.cid == 0) return false;
  const FlexibleParmMap& t = data.tags;
  Lock lock(Mutex());
  sqlite::Statement& s = writeFile_;
  // A text SQLite refuses to bind (beyond its length limit) would be stored
  // as NULL and the row look written.
  if (s.HasHandle() &&
      (!s.BindText(2, fileName) || !s.BindText(4, t.GetString(kTagTitle, std::wstring())))) {
    // SQLITE_TOOBIG is recorded as the cause, and Reset clears the text already bound so the next
    // call starts fresh.
    RecordError(SQLITE_TOOBIG);
    s.Reset();
    return false;
  }
  // Parameter numbers follow writeFile_'s column list: ?5 is artistid, ?7 pathid, ?10 mtime and
  // ?12 duration. Reset clears bindings, so every parameter is bound again on each call.
  s.BindInt64(1, hashing::CidToStored(data.cid));
  s.BindInt64(3, stat.size);
  s.BindInt64(5, artistId);
  s.BindInt64(6, albumId);
  s.BindInt64(7, pathId);
  s.BindInt(8, t.GetInt(kTagYear, -1));
  s.BindInt(9, t.GetInt(kTagTrack, -1));
  s.BindInt(10, stat.mtime);
  s.BindInt(11, t.GetInt(kTagRating, -1));
  // Duration is read as an int tag and stored in the REAL column. A missing tag stores -1, which
  // ReadFileInfo maps back to no tag.
  s.BindInt(12, t.GetInt(kTagDuration, -1));
  s.BindInt(13, t.GetInt(kTagBitRate, -1));
  s.BindInt(14, t.GetInt(kTagBitDepth, -1));
  s.BindInt(15, t.GetInt(kTagSampleRate, -1));
  s.BindInt(16, t.GetInt(kTagChannels, -1));
  // INSERT OR REPLACE means a second write for the same cid replaces the row. StepDone resets the
  // statement whatever the outcome.
  if (s.StepDone()) return true;
  RecordError(s.LastStepCode());
  return false;
}

bool LibraryStorage::DeleteFile(std::uint64_t cid) {
  Lock lock(Mutex());
  sqlite::Statement& s = deleteFile_;
  // There is no handle check here; without a handle, StepDone fails with SQLITE_MISUSE. Deleting a
  // cid that has no row still ends in SQLITE_DONE and returns true, and errors are not recorded.
  s.BindInt64(1, hashing::CidToStored(cid));
  return s.StepDone();
}

bool LibraryStorage::GetOrAddId(NameTable& table, const std::wstring& name, std::int64_t& id) {
  // id is -1 on every failure path, including the empty name below.
  id = -1;
  if (name.empty()) return false;
  Lock lock(Mutex());
  sqlite::Statement& select = table.select;
  sqlite::Statement& insert = table.insert;
  {
    // The inner scope resets select before insert runs.
    sqlite::AutoReset reset(select);
    // The name columns are COLLATE NOCASE, so this comparison ignores ASCII case: "rock" finds a
    // row stored as "Rock".
    select.BindText(1, name);
    if (select.StepRow()) {
      id = select.ColumnInt64(0);
      return true;
    }
  }
  sqlite::AutoReset reset(insert);
  insert.BindText(1, name);
  std::int64_t rowid = 0;
  // With INSERT OR IGNORE, a row with the same name makes the insert change nothing. StepInsert
  // then sees zero changes and returns false, and id is set to -1.
  if (insert.StepInsert(rowid)) {
    id = rowid;
    return true;
  }
  id = -1;
  return false;
}

bool LibraryStorage::GetOrAddPathId(const std::wstring& path, std::int64_t& id) {
  return GetOrAddId(paths_, path, id);
}

bool LibraryStorage::GetOrAddArtistId(const std::wstring& name, std::int64_t& id) {
  return GetOrAddId(artists_, name, id);
}

bool LibraryStorage::GetOrAddAlbumId(const std::wstring& name, std::int64_t& id) {
  return GetOrAddId(albums_, name, id);
}

bool LibraryStorage::AddFileGenres(std::uint64_t cid, const std::vector<std::wstring>& genres) {
  Lock lock(Mutex());
  sqlite::Statement& select = genres_.select;
  sqlite::Statement& insert = genres_.insert;
  sqlite::Statement& link = linkGenre_;
  // Genres are linked in list order. A failure returns at once and leaves earlier links in place
  // for the caller's transaction to keep or roll back.
  for (const std::wstring& name : genres) {
    if (name.empty()) continue;
    std::int64_t id = -1;
    {
      sqlite::AutoReset reset(select);
      select.BindText(1, name);
      if (select.StepRow()) id = select.ColumnInt64(0);
    }
    // If the select found nothing, id is still -1 and the name is inserted. StepInsert sets id to
    // the new rowid, or to 0 on failure.
    if (id <= 0) {
      sqlite::AutoReset reset(insert);
      insert.BindText(1, name);
      if (!insert.StepInsert(id)) return false;
    }
    // Catches a failed insert as well as an id the select found that is not positive.
    if (id <= 0) return false;
    link.BindInt64(1, hashing::CidToStored(cid));
    link.BindInt64(2, id);
    // linkGenre_ is INSERT OR IGNORE, so a genre repeated in the list, or one already linked,
    // still ends in DONE. StepDone resets the statement for the next name.
    if (!link.StepDone()) return false;
  }
  return true;
}

// Shared by the four count getters. The -1 result separates a failed query from an empty table's
// 0.
int LibraryStorage::CountOf(sqlite::Statement& stmt) {
  Lock lock(Mutex());
  sqlite::AutoReset reset(stmt);
  if (stmt.StepRow()) return stmt.ColumnInt(0);
  // Without a handle there is no step code to report, so SQLITE_MISUSE is recorded instead.
  RecordError(stmt.HasHandle() ? stmt.LastStepCode() : SQLITE_MISUSE);
  return -1;
}

// Collects one upper-cased first letter per group, so the names "apple" and "Avocado" together
// yield a single "A".
int LibraryStorage::LettersOf(sqlite::Statement& stmt, std::vector<std::wstring>& letters) {
  letters.clear();
  Lock lock(Mutex());
  sqlite::AutoReset reset(stmt);
  while (stmt.StepRow()) letters.push_back(stmt.ColumnText(0));
  // The loop ends on any code other than a row; only DONE means the list is complete.
  if (stmt.LastStepCode() == SQLITE_DONE) return static_cast<int>(letters.size());
  RecordError(stmt.HasHandle() ? stmt.LastStepCode() : SQLITE_MISUSE);
  return -1;
}

bool LibraryStorage::NameAt(sqlite::Statement& stmt, int index, std::wstring& name,
                            std::int64_t& id) {
  Lock lock(Mutex());
  sqlite::AutoReset reset(stmt);
  // index is the offset in LIMIT ?1,1, so 0 gives the first name in NOCASE order and 1 the second.
  stmt.BindInt(1, index);
  if (stmt.StepRow()) {
    name = stmt.ColumnText(0);
    id = stmt.ColumnInt64(1);
    return true;
  }
  name.clear();
  id = 0;
  // Running past the end ends in DONE and records nothing; any other code is recorded as an error.
  if (stmt.LastStepCode() != SQLITE_DONE)
    RecordError(stmt.HasHandle() ? stmt.LastStepCode() : SQLITE_MISUSE);
  return false;
}

int LibraryStorage::GetArtistCount() { return CountOf(artistList_.count); }
int LibraryStorage::GetAlbumCount() { return CountOf(albumList_.count); }
int LibraryStorage::GetGenreCount() { return CountOf(genreList_.count); }
int LibraryStorage::GetYearCount() { return CountOf(yearCount_); }

int LibraryStorage::GetArtistLetters(std::vector<std::wstring>& letters) {
  return LettersOf(artistList_.letters, letters);
}
int LibraryStorage::GetAlbumLetters(std::vector<std::wstring>& letters) {
  return LettersOf(albumList_.letters, letters);
}
int LibraryStorage::GetGenreLetters(std::vector<std::wstring>& letters) {
  return LettersOf(genreList_.letters, letters);
}

bool LibraryStorage::GetArtistAt(int index, std::wstring& name, std::int64_t& id) {
  return NameAt(artistList_.at, index, name, id);
}
bool LibraryStorage::GetAlbumAt(int index, std::wstring& name, std::int64_t& id) {
  return NameAt(albumList_.at, index, name, id);
}
bool LibraryStorage::GetGenreAt(int index, std::wstring& name, std::int64_t& id) {
  return NameAt(genreList_.at, index, name, id);
}

}  // namespace Database

}  // namespace storage
