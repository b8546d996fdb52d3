/*
 * Checks SharedFileList. RowAt outside the rows hands back one shared static empty row.
 * ReplaceTags swaps the whole tag map of every row with a given cid and returns how many rows it
 * changed. After Clear, neither stale cids nor index positions past the end can touch a row.
 */
#include <gtest/gtest.h>

#include "audio/FileList.h"

using namespace core;
using namespace config;
using namespace audio;

namespace {

// Every row sits in "/m/" with size 10; cids may repeat, as the tag test appends cid 7 twice.
FileListData Row(uint64_t cid, const wchar_t* name) {
  FileListData row;
  row.SetFileInfo(L"/m/", name, 10);
  row.cid = cid;
  return row;
}

FlexibleParmMap Tags(const wchar_t* artist) {
  FlexibleParmMap tags;
  tags.SetString(kTagArtist, artist);
  return tags;
}

TEST(FileListTest, OutOfRangePositionsGiveTheStaticEmptyRow) {
  SharedFileList list;
  list.Append(Row(1, L"a.wav"));
  list.Append(Row(2, L"b.wav"));
  SharedObjectLock<std::deque<FileListData>> lock(list.List());
  // With two rows, only 0 and 1 are valid: -1, 2 and 7 must all return the same static object, not
  // a copy.
  for (int pos : {-1, 2, 7}) {
    const FileListData& row = list.RowAt(pos);
    EXPECT_EQ(&row, &SharedFileList::EmptyRow()) << pos;
    EXPECT_FALSE(row.valid);
    EXPECT_TRUE(row.fileName.empty());
    EXPECT_EQ(row.size, kFileSizeUnknown);
  }
  EXPECT_EQ(list.RowAt(1).fileName, L"b.wav");
}

TEST(FileListTest, TagsReachEveryRowOfTheCidAndOnlyThose) {
  SharedFileList list;
  list.Append(Row(7, L"a.wav"));
  list.Append(Row(8, L"b.wav"));
  list.Append(Row(7, L"a.wav"));
  FileListData old = Row(7, L"a.wav");
  list.ReplaceTags(7, Tags(L"old"));
  // The year is set after the first replace, so its absence below shows that tags are replaced
  // whole rather than merged.
  list.List().Get()[0].tags.SetInt16(kTagYear, 1999);  // dropped by the next replace

  // Rows 0 and 2 share cid 7, giving 2; row 1 has cid 8 and stays empty.
  EXPECT_EQ(list.ReplaceTags(7, Tags(L"Artist")), 2);
  const auto& rows = list.List().Get();
  EXPECT_EQ(rows[0].tags.GetString(kTagArtist, L""), L"Artist");
  EXPECT_FALSE(rows[0].tags.Has(kTagYear));
  EXPECT_EQ(rows[2].tags.GetString(kTagArtist, L""), L"Artist");
  EXPECT_TRUE(rows[1].tags.Empty());
  EXPECT_EQ(list.ReplaceTags(99, Tags(L"x")), 0);
}

TEST(FileListTest, ReplaceAfterClearAndRefillChangesNothing) {
  SharedFileList list;
  for (int i = 0; i < 5; ++i) list.Append(Row(100 + i, L"x.wav"));
  list.Clear();
  EXPECT_EQ(list.RowCount(), 0);
  EXPECT_TRUE(list.Index().Get().empty());
  list.Append(Row(1, L"new.wav"));
  EXPECT_EQ(list.Index().Get().find(1)->second, 0);  // positions start again at 0

  // Cid 104 left with Clear, so no index entry reaches the new row.
  EXPECT_EQ(list.ReplaceTags(104, Tags(L"stale")), 0);
  EXPECT_TRUE(list.List().Get()[0].tags.Empty());

  // An index entry left pointing past the end is ignored as well.
  list.Index().Get().emplace(1, 5);
  // Position 5 is beyond the single row; only row 0 takes the tags, so the count is 1.
  EXPECT_EQ(list.ReplaceTags(1, Tags(L"fresh")), 1);
}

}  // namespace
