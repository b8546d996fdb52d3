/*
 * Checks the file list's cell helpers, then checks sorting through a live tree view. Tables of
 * cases pin down three things: the text each column shows for a row, the icon index and kind sort
 * key chosen from a row's kind and channel count, and the sign of row comparisons. A cross-check
 * then requires the numeric and string sort keys built for each row to order every pair of rows
 * exactly as the comparison does, in every column. The fixture tests fill a shared list, list it
 * in a tree header with all columns, and read the resulting node order after sort calls and header
 * clicks.
 */
#include <gtest/gtest.h>

#include "FileListFixture.h"
#include "browse/FileListCells.h"
#include "browse/FileListView.h"
#include "core/StrUtils.h"
#include "i18n/Formatting.h"
#include "support/QtTestApp.h"

using namespace core;
using namespace canvas;
using namespace config;
using namespace i18n;
using namespace audio;

using namespace browse;
using filelisttest::Row;

namespace {

// Builds an a.wav row that carries only the given 32-bit integer tags, so a case shows which tag
// value drives a column.
FileListData Tagged(std::initializer_list<std::pair<unsigned, int>> ints) {
  FileListData row = Row(L"a.wav");
  for (auto [key, value] : ints) row.tags.SetInt32(key, value);
  return row;
}

TEST(FileListCells, Texts) {
  // Ratings show as runs of the star character. The cases below set the boundaries: 100 shows
  // five, 250 shows no more than five, 79 shows three, 20 shows one, and 19 or no rating shows a
  // dash.
  const std::wstring five(5, L'\u2605'), three(3, L'\u2605'), one(1, L'\u2605');
  FileListData named = Row(L"file.wav");
  named.displayName = L"Shown";
  // A size of kFileSizeUnknown shows Unavailable rather than being formatted as a byte count.
  FileListData unknown = Row(L"u.wav", kFileSizeUnknown);
  FileListData texts = Row(L"t.wav");
  texts.tags.SetString(kTagArtist, L"Artist");
  // An empty title tag must show the same dash as the album tag this row never sets.
  texts.tags.SetString(kTagTitle, L"");
  FileListData timed = Row(L"t.wav");
  // Only the modified time is set, so the created column of this row expects a dash.
  timed.times.modified.ticks = FileTimeFromUnix(1700000000, 0);
  // Expected strings come from the same formatters the cells use, so these cases check which value
  // reaches a cell and when it falls back, not the locale's format.
  std::wstring date;
  FormatFileTime(timed.times.modified.ticks, date);
  std::wstring ninety;
  FormatTime(90.0, ninety);

  struct Case {
    FileListData row;
    int column;
    int position;
    std::wstring text;
  } cases[] = {
      {Tagged({{kTagRating, 100}}), fcRating, 0, five},
      {Tagged({{kTagRating, 250}}), fcRating, 0, five},
      {Tagged({{kTagRating, 79}}), fcRating, 0, three},
      {Tagged({{kTagRating, 20}}), fcRating, 0, one},
      {Tagged({{kTagRating, 19}}), fcRating, 0, L"-"},
      {Row(L"a.wav"), fcRating, 0, L"-"},
      {unknown, fcSize, 0, L"Unavailable"},
      {Row(L"a.wav", 1500), fcSize, 0, FormatByteSize(1500)},
      {named, fcFileName, 0, L"Shown"},
      {Row(L"plain.wav"), fcFileName, 0, L"plain.wav"},
      {Row(L"a.wav"), fcNumber, 4, L"5"},
      {Row(L"a.wav"), fcNumber, -1, L"-"},
      {texts, fcArtist, 0, L"Artist"},
      {texts, fcTitle, 0, L"-"},
      {texts, fcAlbum, 0, L"-"},
      {Tagged({{kTagYear, 1999}}), fcYear, 0, L"1999"},
      {Tagged({{kTagYear, 0}}), fcYear, 0, L"-"},
      {Tagged({{kTagBitRate, -3}}), fcBitRate, 0, L"-"},
      {Tagged({{kTagSampleRate, 44100}}), fcSampleRate, 0, L"44100"},
      {Tagged({{kTagDuration, 90}}), fcDuration, 0, ninety},
      {Row(L"a.wav"), fcDuration, 0, L"-"},
      {Row(L"a.wav"), fcKind, 0, L""},
      {timed, fcDateModified, 0, date},
      {timed, fcDateCreated, 0, L"-"},  // no birth time
      {SharedFileList::EmptyRow(), fcSize, 0, L"Unavailable"},
  };
  // Each failure reports its column so the broken case can be found in the table.
  for (const Case& c : cases)
    EXPECT_EQ(FileCellText(c.row, c.column, c.position), c.text) << "column " << c.column;
}

TEST(FileListCells, IconsAndKindOrder) {
  // Sets the kind and, unless channels is negative, the channel tag; with(1, -1) therefore has no
  // channel tag at all.
  auto with = [](uint32_t kind, int channels) {
    FileListData row = Row(L"a");
    row.kind = kind;
    if (channels >= 0) row.tags.SetInt8(kTagChannels, int8_t(channels));
    return row;
  };
  // Within kind 1 the keys 1001, 1002 and 1010 follow one, two and six channels, and a missing tag
  // gives 1000. Kind 2 repeats the pattern from 800. Kind 3 with two channels gives 500, kind 4
  // gives 2000 and kind 0 gives 0. Kinds 4 and 0 both get icon 0.
  struct Case {
    FileListData row;
    int icon;
    int key;
  } cases[] = {
      {with(1, 1), 1, 1001}, {with(1, 2), 2, 1002}, {with(1, 6), 3, 1010}, {with(1, -1), 4, 1000},
      {with(2, 1), 5, 801},  {with(2, 2), 6, 802},  {with(2, 3), 7, 810},  {with(2, 0), 8, 800},
      {with(3, 2), 9, 500},  {with(4, 2), 0, 2000}, {with(0, 2), 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetFileImageIndex(c.row), c.icon) << c.row.kind;
    EXPECT_EQ(GetKindSortKey(c.row), c.key) << c.row.kind;
  }
  FileListData archive = with(2, 2);
  // Setting media to 4 switches the icon to 11, although kind and channels match the case that
  // gives icon 6.
  archive.media = 4;
  EXPECT_EQ(GetFileImageIndex(archive), 11);
}

TEST(FileListCells, Comparisons) {
  // 5 GiB is above 2^32, so this pair also checks sizes that do not fit in 32 bits.
  FileListData small = Row(L"a", 100u << 20), big = Row(L"b", 5ull << 30),
               unknown = Row(L"c", kFileSizeUnknown);
  EXPECT_LT(CompareFileRows(small, big, fcSize), 0);
  // Unknown size sorts before known sizes and ties with itself.
  EXPECT_LT(CompareFileRows(unknown, small, fcSize), 0);
  EXPECT_GT(CompareFileRows(big, unknown, fcSize), 0);
  EXPECT_EQ(CompareFileRows(unknown, unknown, fcSize), 0);
  // Names compare in natural order, digit runs by value, so Disc 2 comes before Disc 10.
  EXPECT_LT(CompareFileRows(Row(L"Disc 2"), Row(L"Disc 10"), fcFileName), 0);
  FileListData shown = Row(L"z");
  shown.displayName = L"a";
  EXPECT_GT(CompareFileRows(shown, Row(L"b"), fcFileName), 0) << "file names, not display names";
  FileListData artist = Row(L"a");
  artist.tags.SetString(kTagArtist, L"Abba");
  EXPECT_GT(CompareFileRows(artist, Row(L"b"), fcArtist), 0) << "a missing tag is empty";
  FileListData older = Row(L"a"), newer = Row(L"b");
  // Access times compare by tick count, 5 before 6.
  older.times.accessed.ticks = 5;
  newer.times.accessed.ticks = 6;
  EXPECT_LT(CompareFileRows(older, newer, fcDateAccessed), 0);
}

// The sort keys order every pair of rows as the row comparison does, in
// every column: sizes at both ends of the range, unknown size and times,
// negative numbers, missing tags, natural-order names.
TEST(FileListCells, SortKeysAgreeWithComparisons) {
  // The sizes 0, 2^64-2, unknown, 2^63 and 2^63-1 straddle the signed 64-bit limit of the numeric
  // key. The names include an empty one and two that differ only in case.
  std::vector<FileListData> rows = {Row(L"Disc 10", 0), Row(L"Disc 2", ~uint64_t{0} - 1),
                                    Row(L"disc 2", kFileSizeUnknown), Row(L"", 1ull << 63),
                                    Row(L"b", (1ull << 63) - 1)};
  rows[0].kind = 1;
  rows[0].tags.SetInt8(kTagChannels, 2);
  rows[1].kind = 2;
  rows[1].index = -1;
  rows[2].index = 7;
  rows[2].tags.SetString(kTagArtist, L"Track 10");
  rows[3].tags.SetString(kTagArtist, L"Track 9");
  rows[3].tags.SetInt32(kTagYear, -5);
  rows[4].tags.SetInt32(kTagYear, 2001);
  // Ticks at the top of the unsigned range and at 2^63 test the same limit in the date columns;
  // all other times stay at their defaults.
  rows[1].times.modified.ticks = ~uint64_t{0};
  rows[2].times.modified.ticks = 1;
  rows[3].times.created.ticks = 1ull << 63;
  // Reduces any result to -1, 0 or 1, so only the direction has to agree, not the magnitude.
  auto sign = [](auto v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
  // Every ordered pair, including a row paired with itself, is checked in every column.
  for (int column = 0; column < fcColumnCount; ++column)
    for (const FileListData& a : rows)
      for (const FileListData& b : rows) {
        int64_t na, nb;
        std::wstring ta, tb;
        FileRowSortKey(a, column, na, ta);
        FileRowSortKey(b, column, nb, tb);
        // Keys order by number first and fall back to natural string order only on a numeric tie.
        const int byKeys = na != nb ? (na < nb ? -1 : 1) : sign(str::NaturalCompare(ta, tb));
        EXPECT_EQ(byKeys, sign(CompareFileRows(a, b, column)))
            << "column " << column << ": " << a.fileName << " / " << b.fileName;
      }
}

// Sorting through the view on a real tree: kind, size, ties and header clicks.
class FileListSortTest : public ::testing::Test {
 protected:
  // The Qt application must exist before any widget is built.
  static void SetUpTestSuite() { testsupport_qt::EnsureApp(); }
  void SetUp() override {
    // The header needs a column for every file column index before the view is constructed over
    // the tree.
    for (int i = 0; i < fcColumnCount; ++i) tree.Header().AddColumn(L"", 60);
    view = std::make_unique<FileListView>(tree, host, deps());
  }
  FileListViewDeps deps() {
    FileListViewDeps d;
    d.fileList = &list;
    return d;
  }
  // Reads the file name text of each node from top to bottom, which is the order the user sees.
  std::vector<std::wstring> Order() {
    std::vector<std::wstring> names;
    for (treeview::Node* n = tree.GetFirst(); n; n = tree.GetNext(n))
      names.push_back(tree.GetText(n, fcFileName));
    return names;
  }
  // Members are destroyed in reverse order, so the view goes before the list, host and tree it
  // refers to.
  treeview::TreeView tree;
  filelisttest::RecordingHost host;
  SharedFileList list;
  std::unique_ptr<FileListView> view;
};

TEST_F(FileListSortTest, KindSizeAndTies) {
  auto kinded = [](const wchar_t* name, uint32_t kind, int channels, uint64_t size) {
    FileListData row = Row(name, size);
    row.kind = kind;
    row.tags.SetInt8(kTagChannels, int8_t(channels));
    return row;
  };
  filelisttest::Fill(
      list, {kinded(L"stereo.flac", 1, 2, 5ull << 30), kinded(L"song.mp3", 2, 2, 100u << 20),
             kinded(L"mono.flac", 1, 1, kFileSizeUnknown), kinded(L"tune.mod", 3, 4, 100u << 20)});
  filelisttest::List(*view, list);
  // The kind keys are tune.mod 500, song.mp3 802, mono.flac 1001 and stereo.flac 1002, which gives
  // this ascending order.
  tree.SortTree(fcKind, treeview::sdAscending);
  EXPECT_EQ(Order(),
            (std::vector<std::wstring>{L"tune.mod", L"song.mp3", L"mono.flac", L"stereo.flac"}));
  // tune.mod and song.mp3 both hold 100 MiB and must keep the order the kind sort left them in.
  tree.SortTree(fcSize, treeview::sdAscending);
  EXPECT_EQ(Order(),
            (std::vector<std::wstring>{L"mono.flac", L"tune.mod", L"song.mp3", L"stereo.flac"}))
      << "unknown first; equal sizes keep the order they had";
  // Sorting by the list order column returns the rows to the order in which they were filled.
  tree.SortTree(fcListOrder, treeview::sdAscending);
  EXPECT_EQ(Order(),
            (std::vector<std::wstring>{L"stereo.flac", L"song.mp3", L"mono.flac", L"tune.mod"}));
  // Ties keep listing order in both directions.
  tree.SortTree(fcArtist, treeview::sdDescending);
  // No row has an artist, so all rows tie, and a descending sort keeps the list order instead of
  // reversing it.
  EXPECT_EQ(Order(),
            (std::vector<std::wstring>{L"stereo.flac", L"song.mp3", L"mono.flac", L"tune.mod"}));
}

TEST_F(FileListSortTest, HeaderClickTogglesDirectionAcrossColumns) {
  filelisttest::Fill(list, {Row(L"b", 1), Row(L"a", 3), Row(L"c", 2)});
  filelisttest::List(*view, list);
  auto& header = tree.Header();
  // A first left click on a column sorts it descending.
  tree.OnHeaderClick(fcFileName, mbLeft, TShiftState());
  EXPECT_EQ(header.SortColumn(), fcFileName);
  EXPECT_EQ(header.GetSortDirection(), treeview::sdDescending);
  EXPECT_EQ(Order(), (std::vector<std::wstring>{L"c", L"b", L"a"}));
  // A new column starts opposite to the previous direction.
  tree.OnHeaderClick(fcSize, mbLeft, TShiftState());
  EXPECT_EQ(header.GetSortDirection(), treeview::sdAscending);
  // The sizes are b 1, c 2 and a 3, so ascending gives b, c, a.
  EXPECT_EQ(Order(), (std::vector<std::wstring>{L"b", L"c", L"a"}));
  tree.OnHeaderClick(fcFileName, mbRight, TShiftState());
  EXPECT_EQ(header.SortColumn(), fcSize) << "only the left button sorts";
}

}  // namespace
