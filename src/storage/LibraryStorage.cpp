#include "storage/LibraryStorage.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>

#include "audio/FileListData.h"
#include "core/Hashing.h"

namespace Database {

namespace {

// Statement numbers (1-based, as prepared) of the operations below.
enum : int {
  kFileInfo = 1,
  kWriteFile = 2,
  kDeleteFile = 3,
  kUpdateAudio = 4,
  kSelectPath = 5,
  kSelectArtist = 6,
  kSelectAlbum = 7,
  kSelectGenre = 8,
  kInsertPath = 9,
  kInsertArtist = 10,
  kInsertAlbum = 11,
  kInsertGenre = 12,
  kLinkGenre = 13,
  kArtistCount = 14,
  kArtistLetters = 15,
  kArtistAt = 16,
  kAlbumCount = 17,
  kAlbumLetters = 18,
  kAlbumAt = 19,
  kGenreCount = 20,
  kGenreLetters = 21,
  kGenreAt = 22,
  kYearCount = 23,
};

// Result columns of the file-info query, in select order.
enum : int {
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

const wchar_t* const kFileInfoSql =
    L"SELECT files.[title] as title, files.[year] as year, files.[track] as track, "
    L"files.[rating] as rating, files.[size] as size, files.[mtime] as mtime, "
    L"files.[duration] as duration, files.[bitrate] as bitrate, files.[bitdepth] as bitdepth, "
    L"files.[samplerate] as samplerate, files.[channels] as channels, paths.[name] as path, "
    L"artists.[name] as artist, albums.[name] as album "
    L"FROM files LEFT JOIN paths ON files.[pathid]=paths.[id] LEFT JOIN artists ON "
    L"files.[artistid]=artists.[id] LEFT JOIN albums ON files.[albumid]=albums.[id] WHERE "
    L"files.[cid]=?1 LIMIT 1;";

// Statements 2 to 22, then 23 to 27; 1 is the file-info query.
const wchar_t* const kStatementsA[] = {
    L"INSERT OR REPLACE INTO [files] "
    L"([cid],[name],[size],[title],[artistid],[albumid],[pathid],[year],[track],[mtime],[rating],"
    L"[duration],[bitrate],[bitdepth],[samplerate],[channels]) VALUES ( "
    L"?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16);",
    L"DELETE FROM [files] WHERE [cid]=?1;",
    L"UPDATE OR IGNORE [files] SET [duration]=?2, [bitrate]=?3, [bitdepth]=?4, [samplerate]=?5, "
    L"[channels]=?6 WHERE [cid]=?1;",
    L"SELECT [id] FROM [paths] WHERE [name]=?1 LIMIT 1;",
    L"SELECT [id] FROM [artists] WHERE [name]=?1 LIMIT 1;",
    L"SELECT [id] FROM [albums] WHERE [name]=?1 LIMIT 1;",
    L"SELECT [id] FROM [genres] WHERE [name]=?1 LIMIT 1;",
    L"INSERT OR IGNORE INTO [paths] ([name]) VALUES (?1);",
    L"INSERT OR IGNORE INTO [artists] ([name]) VALUES (?1);",
    L"INSERT OR IGNORE INTO [albums] ([name]) VALUES (?1);",
    L"INSERT OR IGNORE INTO [genres] ([name]) VALUES (?1);",
    L"INSERT OR IGNORE INTO [genres_mgt] ([cid],[genreid]) VALUES (?1,?2);",
    L"SELECT COUNT(*) FROM [artists] ORDER BY [name] COLLATE NOCASE ASC",
    L"SELECT UPPER(SUBSTR(name,1,1)) AS letter FROM artists GROUP BY letter ORDER BY name COLLATE "
    L"NOCASE ASC",
    L"SELECT [name],[id] FROM [artists] WHERE [name] NOT NULL ORDER BY [name] COLLATE NOCASE ASC "
    L"LIMIT ?1,1",
    L"SELECT COUNT(*) FROM [albums] ORDER BY [name] COLLATE NOCASE ASC",
    L"SELECT UPPER(SUBSTR(name,1,1)) AS letter FROM [albums] GROUP BY letter ORDER BY name "
    L"COLLATE NOCASE ASC",
    L"SELECT [name],[id] FROM [albums] WHERE [name] NOT NULL ORDER BY [name] COLLATE NOCASE ASC "
    L"LIMIT ?1,1",
    L"SELECT COUNT(*) FROM [genres]",
    L"SELECT UPPER(SUBSTR(name,1,1)) AS letter FROM [genres] GROUP BY letter ORDER BY name "
    L"COLLATE NOCASE ASC",
    L"SELECT [name],[id] FROM [genres] WHERE [name] NOT NULL ORDER BY [name] COLLATE NOCASE ASC "
    L"LIMiT ?1,1",
};

const wchar_t* const kStatementsB[] = {
    L"SELECT COUNT(1) FROM (SELECT [year] FROM [files] WHERE [year]>0 GROUP BY [year]);",
    L"SELECT [year],COUNT([year]) FROM [files] WHERE [year]>0 GROUP BY [year] ORDER BY [year] "
    L"DESC LIMIT ?1,1;",
    L"SELECT paths.[name],files.[name] FROM [paths],[files] WHERE files.[artistid]=?1 AND "
    L"paths.[id]=files.[pathid] ORDER BY paths.[name],files.[name];",
    L"SELECT paths.[name],files.[name] FROM [paths],[files] WHERE files.[albumid]=?1 AND "
    L"paths.[id]=files.[pathid] ORDER BY paths.[name],files.[name];",
    L"SELECT paths.[name],files.[name] FROM [paths],[files],[genres],[genres_mgt] WHERE "
    L"genres.[id]=?1 AND genres_mgt.[genreid]=genres.[id] AND genres_mgt.[cid]=files.[cid] AND "
    L"paths.[id]=files.[pathid] ORDER BY paths.[name],files.[name];",
};

std::int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return -1;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace

const wchar_t* LibraryStorage::FileInfoSql() { return kFileInfoSql; }

bool LibraryStorage::CreateSchema() {
  SetJournalMode(1);
  SetTempStore(1);
  SetCacheSize(10000);
  int failed = 0;
  if (!TableExists(L"libs")) {
    CreateTable(L"libs",
                L"CREATE TABLE IF NOT EXISTS [libs] ([id] INTEGER PRIMARY KEY NOT NULL, [name] "
                L"TEXT, [addedts] INTEGER NULL DEFAULT CURRENT_TIMESTAMP );");
    sqlite::Statement main;
    if (main.Prepare(*this, L"INSERT INTO libs ([name]) VALUES (?1);")) {
      main.BindText(1, L"Main");
      main.Step();
    } else {
      ++failed;
    }
  }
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
  failed += !s_[0].Prepare(*this, kFileInfoSql);
  int n = 1;
  for (const wchar_t* sql : kStatementsA) failed += !s_[n++].Prepare(*this, sql);
  CreateIndex(L"CREATE INDEX IF NOT EXISTS [files_year_desc] ON [files] ([year] DESC);");
  for (const wchar_t* sql : kStatementsB) failed += !s_[n++].Prepare(*this, sql);
  return failed == 0;
}

void LibraryStorage::FinalizeStatements() {
  for (sqlite::Statement& s : s_) s.Finalize();
}

int LibraryStorage::ReadFileInfo(std::uint64_t cid, const FileStat& current, FileListData& data) {
  Lock lock(Mutex());
  sqlite::Statement& q = s_[kFileInfo - 1];
  sqlite::AutoReset reset(q);
  if (!q.HasHandle()) return kQueryFailed;
  q.BindInt64(1, hashing::CidToStored(cid));
  if (!q.StepRow()) {
    if (q.LastStepCode() == SQLITE_DONE) return kNoRow;
    RecordError(q.LastStepCode());
    return kQueryFailed;
  }
  FileStat stored;
  stored.size = q.ColumnInt64(kColSize);
  stored.mtime = q.ColumnInt(kColMtime);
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
  if (year > 0) tags.SetInt16(kTagYear, static_cast<std::int16_t>(year));
  if (track > 0) tags.SetInt16(kTagTrack, static_cast<std::int16_t>(track));
  if (rating > 0) tags.SetInt16(kTagRating, static_cast<std::int16_t>(rating));
  const std::int32_t duration = TruncateToInt32(q.ColumnDouble(kColDuration));
  const int bitrate = q.ColumnInt(kColBitrate);
  const int bitdepth = q.ColumnInt(kColBitdepth);
  const int samplerate = q.ColumnInt(kColSamplerate);
  const int channels = q.ColumnInt(kColChannels);
  if (duration >= 0) tags.SetInt32(kTagDuration, duration);
  if (bitrate >= 0) tags.SetInt16(kTagBitRate, static_cast<std::int16_t>(bitrate));
  if (bitdepth >= 0) tags.SetInt8(kTagBitDepth, static_cast<std::int8_t>(bitdepth));
  if (samplerate >= 0) tags.SetInt32(kTagSampleRate, samplerate);
  if (channels >= 0) tags.SetInt8(kTagChannels, static_cast<std::int8_t>(channels));
  data.genres.clear();
  data.extraList.clear();
  return kFilled;
}

bool LibraryStorage::WriteFileInfo(const std::wstring& fileName, const FileStat& stat,
                                   const FileListData& data, std::int64_t pathId,
                                   std::int64_t artistId, std::int64_t albumId) {
  if (data.cid == 0) return false;
  const FlexibleParmMap& t = data.tags;
  Lock lock(Mutex());
  sqlite::Statement& s = s_[kWriteFile - 1];
  // A text SQLite refuses to bind (beyond its length limit) would be stored
  // as NULL and the row look written.
  if (s.HasHandle() &&
      (!s.BindText(2, fileName) || !s.BindText(4, t.GetString(kTagTitle, std::wstring())))) {
    RecordError(SQLITE_TOOBIG);
    s.Reset();
    return false;
  }
  s.BindInt64(1, hashing::CidToStored(data.cid));
  s.BindInt64(3, stat.size);
  s.BindInt64(5, artistId);
  s.BindInt64(6, albumId);
  s.BindInt64(7, pathId);
  s.BindInt(8, t.GetInt(kTagYear, -1));
  s.BindInt(9, t.GetInt(kTagTrack, -1));
  s.BindInt(10, stat.mtime);
  s.BindInt(11, t.GetInt(kTagRating, -1));
  s.BindInt(12, t.GetInt(kTagDuration, -1));
  s.BindInt(13, t.GetInt(kTagBitRate, -1));
  s.BindInt(14, t.GetInt(kTagBitDepth, -1));
  s.BindInt(15, t.GetInt(kTagSampleRate, -1));
  s.BindInt(16, t.GetInt(kTagChannels, -1));
  if (s.StepDone()) return true;
  RecordError(s.LastStepCode());
  return false;
}

bool LibraryStorage::DeleteFile(std::uint64_t cid) {
  Lock lock(Mutex());
  sqlite::Statement& s = s_[kDeleteFile - 1];
  s.BindInt64(1, hashing::CidToStored(cid));
  return s.StepDone();
}

bool LibraryStorage::GetOrAddId(sqlite::Statement& select, sqlite::Statement& insert,
                                const std::wstring& name, std::int64_t& id) {
  id = -1;
  if (name.empty()) return false;
  Lock lock(Mutex());
  {
    sqlite::AutoReset reset(select);
    select.BindText(1, name);
    if (select.StepRow()) {
      id = select.ColumnInt64(0);
      return true;
    }
  }
  sqlite::AutoReset reset(insert);
  insert.BindText(1, name);
  std::int64_t rowid = 0;
  if (insert.StepInsert(rowid)) {
    id = rowid;
    return true;
  }
  id = -1;
  return false;
}

bool LibraryStorage::GetOrAddPathId(const std::wstring& path, std::int64_t& id) {
  return GetOrAddId(s_[kSelectPath - 1], s_[kInsertPath - 1], path, id);
}

bool LibraryStorage::GetOrAddArtistId(const std::wstring& name, std::int64_t& id) {
  return GetOrAddId(s_[kSelectArtist - 1], s_[kInsertArtist - 1], name, id);
}

bool LibraryStorage::GetOrAddAlbumId(const std::wstring& name, std::int64_t& id) {
  return GetOrAddId(s_[kSelectAlbum - 1], s_[kInsertAlbum - 1], name, id);
}

bool LibraryStorage::AddFileGenres(std::uint64_t cid, const std::vector<std::wstring>& genres) {
  Lock lock(Mutex());
  sqlite::Statement& select = s_[kSelectGenre - 1];
  sqlite::Statement& insert = s_[kInsertGenre - 1];
  sqlite::Statement& link = s_[kLinkGenre - 1];
  for (const std::wstring& name : genres) {
    if (name.empty()) continue;
    std::int64_t id = -1;
    {
      sqlite::AutoReset reset(select);
      select.BindText(1, name);
      if (select.StepRow()) id = select.ColumnInt64(0);
    }
    if (id <= 0) {
      sqlite::AutoReset reset(insert);
      insert.BindText(1, name);
      if (!insert.StepInsert(id)) return false;
    }
    if (id <= 0) return false;
    link.BindInt64(1, hashing::CidToStored(cid));
    link.BindInt64(2, id);
    if (!link.StepDone()) return false;
  }
  return true;
}

int LibraryStorage::CountOf(sqlite::Statement& stmt) {
  Lock lock(Mutex());
  sqlite::AutoReset reset(stmt);
  return stmt.StepRow() ? stmt.ColumnInt(0) : 0;
}

int LibraryStorage::LettersOf(sqlite::Statement& stmt, std::vector<std::wstring>& letters) {
  letters.clear();
  Lock lock(Mutex());
  sqlite::AutoReset reset(stmt);
  while (stmt.StepRow()) letters.push_back(stmt.ColumnText(0));
  return static_cast<int>(letters.size());
}

bool LibraryStorage::NameAt(sqlite::Statement& stmt, int index, std::wstring& name,
                            std::int64_t& id) {
  Lock lock(Mutex());
  sqlite::AutoReset reset(stmt);
  stmt.BindInt(1, index);
  if (stmt.StepRow()) {
    name = stmt.ColumnText(0);
    id = stmt.ColumnInt64(1);
    return true;
  }
  name.clear();
  id = 0;
  return false;
}

int LibraryStorage::GetArtistCount() { return CountOf(s_[kArtistCount - 1]); }
int LibraryStorage::GetAlbumCount() { return CountOf(s_[kAlbumCount - 1]); }
int LibraryStorage::GetGenreCount() { return CountOf(s_[kGenreCount - 1]); }
int LibraryStorage::GetYearCount() { return CountOf(s_[kYearCount - 1]); }

int LibraryStorage::GetArtistLetters(std::vector<std::wstring>& letters) {
  return LettersOf(s_[kArtistLetters - 1], letters);
}
int LibraryStorage::GetAlbumLetters(std::vector<std::wstring>& letters) {
  return LettersOf(s_[kAlbumLetters - 1], letters);
}
int LibraryStorage::GetGenreLetters(std::vector<std::wstring>& letters) {
  return LettersOf(s_[kGenreLetters - 1], letters);
}

bool LibraryStorage::GetArtistAt(int index, std::wstring& name, std::int64_t& id) {
  return NameAt(s_[kArtistAt - 1], index, name, id);
}
bool LibraryStorage::GetAlbumAt(int index, std::wstring& name, std::int64_t& id) {
  return NameAt(s_[kAlbumAt - 1], index, name, id);
}
bool LibraryStorage::GetGenreAt(int index, std::wstring& name, std::int64_t& id) {
  return NameAt(s_[kGenreAt - 1], index, name, id);
}

}  // namespace Database
