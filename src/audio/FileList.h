// The shared file list: the rows of the current listing, in listing order,
// and an index from a file's cid to the positions of its rows.
//
// The folder lister appends rows on its own thread and has the main thread
// clear them; the tag scanner replaces the tags of every row of a cid; the
// main thread reads rows to paint, sort and act. Lock order is always the
// list, then the index; nobody takes the index lock and then the list lock.
// Rows are only appended or all cleared, so a position never changes its
// meaning while the list lock is held, and a row reference must not outlive
// that lock.
#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include "config/FileListData.h"
#include "core/SharedObjects.h"

namespace audio {

using FileList = core::SharedObject<std::deque<config::FileListData>>;
using FileListIndex = core::SharedObject<std::multimap<uint64_t, int32_t>>;

class SharedFileList : core::NonCopyable {
 public:
  FileList& List() { return list_; }
  FileListIndex& Index() { return index_; }

  // Maps the row's cid to the row count before the append, then appends.
  void Append(const config::FileListData& row);
  // Empties the list and the index together.
  void Clear();
  // Every row of the cid whose position is still inside the list gets a
  // copy of `tags`, dropping its earlier keys. Index entries that point
  // past the end (a clear and refill raced the caller) are ignored. Returns
  // how many rows changed.
  int ReplaceTags(uint64_t cid, const config::FlexibleParmMap& tags);
  int RowCount();

  // The row at a position, or a static empty row for any position outside
  // 0..count-1. The caller holds the list lock while it uses the result and
  // never writes to it.
  const config::FileListData& RowAt(int position);
  static const config::FileListData& EmptyRow();

 private:
  FileList list_;
  FileListIndex index_;
};

// The program-wide list, built on first use and kept until exit.
SharedFileList& GetSharedFileList();

}  // namespace audio
