/*
 * Keeps the rows and the cid index in step. Append, Clear and ReplaceTags each lock the list and
 * then the index, in that order. RowCount locks only the list, and RowAt takes no lock, leaving
 * that to its caller.
 */
#include "audio/FileList.h"

namespace audio {

using namespace core;
using namespace config;

void SharedFileList::Append(const FileListData& row) {
  SharedObjectLock<std::deque<FileListData>> listLock(list_);
  SharedObjectLock<std::multimap<uint64_t, int32_t>> indexLock(index_);
  auto& rows = list_.Get();
  // The index entry is recorded before push_back, so it points at the new row: on a list of 3 rows
  // the row lands at position 3, and its cid maps to 3.
  index_.Get().emplace(row.cid, static_cast<int32_t>(rows.size()));
  rows.push_back(row);
}

void SharedFileList::Clear() {
  SharedObjectLock<std::deque<FileListData>> listLock(list_);
  SharedObjectLock<std::multimap<uint64_t, int32_t>> indexLock(index_);
  list_.Get().clear();
  index_.Get().clear();
}

int SharedFileList::ReplaceTags(uint64_t cid, const FlexibleParmMap& tags) {
  SharedObjectLock<std::deque<FileListData>> listLock(list_);
  SharedObjectLock<std::multimap<uint64_t, int32_t>> indexLock(index_);
  auto& rows = list_.Get();
  int changed = 0;
  auto [first, last] = index_.Get().equal_range(cid);
  for (auto it = first; it != last; ++it) {
    const int32_t pos = it->second;
    // A cid listed twice has two index entries, so both of its rows change. Negative positions are
    // skipped as well.
    if (pos < 0 || static_cast<size_t>(pos) >= rows.size()) continue;
    rows[static_cast<size_t>(pos)].tags = tags;
    ++changed;
  }
  return changed;
}

int SharedFileList::RowCount() {
  SharedObjectLock<std::deque<FileListData>> lock(list_);
  return static_cast<int>(list_.Get().size());
}

const FileListData& SharedFileList::EmptyRow() {
  static const FileListData empty;
  return empty;
}

const FileListData& SharedFileList::RowAt(int position) {
  const auto& rows = list_.Get();
  if (position < 0 || static_cast<size_t>(position) >= rows.size()) return EmptyRow();
  return rows[static_cast<size_t>(position)];
}

SharedFileList& GetSharedFileList() {
  static SharedFileList list;
  return list;
}

}  // namespace audio
