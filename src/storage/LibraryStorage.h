// The music library "library-1": one row per audio file whose tags were
// read, with its folder, artist, album and genres in tables of their own.
// Files are identified by their cid, stored as a signed 64-bit integer.
//
// The tag scanner writes it (one transaction per batch of files) and reads
// it back to skip files whose size and time have not changed; the library
// tab lists from it; recycling a file removes its row. Every operation holds
// the storage lock for its whole use of a statement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/Storage.h"

namespace config {
struct FileListData;
}

namespace storage {

namespace Database {

class LibraryStorage : public SQLiteStorage {
 public:
  enum ReadResult : int { kFilled = 1, kQueryFailed = -1, kNoRow = -2, kStale = -3 };

  LibraryStorage() : SQLiteStorage(L"library-1") {}
  ~LibraryStorage() override = default;

  // Fills data from the row of cid when the stored size and time match
  // current: 1. -1 query failed, -2 no row, -3 row stale (data untouched).
  int ReadFileInfo(std::uint64_t cid, const FileStat& current, config::FileListData& data);
  // False at once for cid 0. Tag keys absent from data.tags bind -1.
  bool WriteFileInfo(const std::wstring& fileName, const FileStat& stat,
                     const config::FileListData& data, std::int64_t pathId, std::int64_t artistId,
                     std::int64_t albumId);
  bool DeleteFile(std::uint64_t cid);

  // The row's id for the name, added when missing (names compare without
  // regard to ASCII case). An empty name gives false at once: it would add
  // a row per file. On failure id is -1.
  bool GetOrAddPathId(const std::wstring& path, std::int64_t& id);
  bool GetOrAddArtistId(const std::wstring& name, std::int64_t& id);
  bool GetOrAddAlbumId(const std::wstring& name, std::int64_t& id);
  // Links each non-empty genre name to cid, adding the genre when missing.
  bool AddFileGenres(std::uint64_t cid, const std::vector<std::wstring>& genres);

  // Counts are -1 and letter lists -1 (empty) when the query failed, with
  // GetLastError() saying why; only an empty table gives 0.
  int GetArtistCount();
  int GetAlbumCount();
  int GetGenreCount();
  int GetYearCount();
  int GetArtistLetters(std::vector<std::wstring>& letters);
  int GetAlbumLetters(std::vector<std::wstring>& letters);
  int GetGenreLetters(std::vector<std::wstring>& letters);
  // Zero-based position in name order; past the end: "", 0 and false. A
  // failed query also gives false, with GetLastError() set.
  bool GetArtistAt(int index, std::wstring& name, std::int64_t& id);
  bool GetAlbumAt(int index, std::wstring& name, std::int64_t& id);
  bool GetGenreAt(int index, std::wstring& name, std::int64_t& id);

  // The file-info query, for comparisons with the raw C API.
  static const wchar_t* FileInfoSql();

 protected:
  bool CreateSchema() override;
  void FinalizeStatements() override;

 private:
  // A name table (paths, artists, albums, genres): find a name, add one.
  struct NameTable {
    sqlite::Statement select;
    sqlite::Statement insert;
  };
  // A browsable name table: its size, its first letters, the n-th name.
  struct Listing {
    sqlite::Statement count;
    sqlite::Statement letters;
    sqlite::Statement at;
  };

  // The libs table with its one "Main" row, made once with a new file.
  bool CreateLibsTable();
  bool PrepareStatements();
  bool GetOrAddId(NameTable& table, const std::wstring& name, std::int64_t& id);
  int CountOf(sqlite::Statement& stmt);
  int LettersOf(sqlite::Statement& stmt, std::vector<std::wstring>& letters);
  bool NameAt(sqlite::Statement& stmt, int index, std::wstring& name, std::int64_t& id);

  sqlite::Statement fileInfo_;
  sqlite::Statement writeFile_;
  sqlite::Statement deleteFile_;
  NameTable paths_;
  NameTable artists_;
  NameTable albums_;
  NameTable genres_;
  sqlite::Statement linkGenre_;
  Listing artistList_;
  Listing albumList_;
  Listing genreList_;
  sqlite::Statement yearCount_;
};

}  // namespace Database

}  // namespace storage
