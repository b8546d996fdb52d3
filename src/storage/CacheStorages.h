// The peak cache "wave-1", the play history "history-1" and the user's marks
// "usercontent-1".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "storage/Storage.h"

namespace storage {

namespace Database {

// One blob of waveform peaks per audio file, with the size and time the file
// had when they were computed. The blob's layout belongs to the peak
// scanner; here it is bytes.
class WaveformStorage : public SQLiteStorage {
 public:
  WaveformStorage() : SQLiteStorage(L"wave-1") {}
  ~WaveformStorage() override = default;

  // Replaces the entry of cid. The bytes are not copied: the step runs
  // before this returns.
  bool WritePeaks(std::uint64_t cid, const void* bytes, std::size_t size, const FileStat& stat);
  // True when an entry exists and its size and time match current; out then
  // holds its bytes (none for a NULL entry). Otherwise out is left alone.
  bool ReadPeaks(std::uint64_t cid, const FileStat& current, std::vector<unsigned char>& out);
  bool DeletePeaks(std::uint64_t cid);
  // Drops the table and makes it again. False (never an exception) when
  // that fails.
  bool Clear();

 protected:
  bool CreateSchema() override;
  void FinalizeStatements() override;

 private:
  sqlite::Statement insert_;
  sqlite::Statement delete_;
  sqlite::Statement select_;
};

// A table of played files that nothing fills yet; the table is kept so
// that the file's schema stays what older builds expect.
class HistoryStorage : public SQLiteStorage {
 public:
  HistoryStorage() : SQLiteStorage(L"history-1", OpenCheck::kWhole) {}
  ~HistoryStorage() override = default;

 protected:
  bool CreateSchema() override;
  void FinalizeStatements() override;
};

// Flag words the user sets on files and folders, keyed by cid and type.
class UserContentStorage : public SQLiteStorage {
 public:
  // Item types and their flag bits.
  enum ItemType : int { kFileItem = 0, kFolderItem = 1 };
  enum ItemFlag : int {
    kFileBold = 1,        // file: its row is drawn bold
    kFolderBookmark = 2,  // folder: bookmarked
    kFileDeleteMark = 16  // file: marked for delete (struck out, recycled on request)
  };

  using Item = std::pair<std::uint64_t, std::wstring>;  // cid, path

  UserContentStorage() : SQLiteStorage(L"usercontent-1", OpenCheck::kWhole) {}
  ~UserContentStorage() override = default;

  // Reads report a failed query (a locked or damaged file) as false, -1
  // for a count, with GetLastError() saying why; only a missing row reads
  // as 0 or empty.
  bool GetItemFlags(std::uint64_t cid, int type, int& flags);  // 0 when there is no row
  bool InsertItem(std::uint64_t cid, int type, int flags, const std::wstring& path);
  // True only when a row existed and was changed.
  bool UpdateItemFlags(std::uint64_t cid, int type, int flags);
  bool DeleteItem(std::uint64_t cid, int type);
  // Items of the type whose flags share a bit with mask.
  int CountItems(int type, int mask);
  // The same items with their paths, collected in one go under the lock.
  bool ListItems(int type, int mask, std::vector<Item>& items);
  // The flags of every item of the type that has any, in one query. The
  // folder lister reads a large folder's marks from this instead of asking
  // once a file. False when the query failed (flags then holds what was read).
  bool ListItemFlags(int type, std::unordered_map<std::uint64_t, std::uint32_t>& flags);
  // A cursor over ListItems: index 0 takes a fresh list, every call gives
  // the entry at index. A walk of another type or mask started meanwhile
  // does not leak into this one: a call whose type and mask differ from the
  // list held takes its own list first.
  bool NextItem(int index, int type, int mask, std::uint64_t& cid, std::wstring& path);

 protected:
  bool CreateSchema() override;
  void FinalizeStatements() override;

 private:
  // True when the statement ran to its end; else records its error.
  bool ReadEnded(const sqlite::Statement& stmt);

  sqlite::Statement select_;
  sqlite::Statement insert_;
  sqlite::Statement update_;
  sqlite::Statement delete_;
  sqlite::Statement count_;
  sqlite::Statement list_;
  sqlite::Statement flags_;

  // Guarded by the storage lock.
  std::vector<Item> walk_;
  int walkType_ = -1;
  int walkMask_ = 0;
};

}  // namespace Database

}  // namespace storage
