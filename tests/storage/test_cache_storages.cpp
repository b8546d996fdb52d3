/*
 * Checks the cache storages against real SQLite files in a temporary folder: the waveform peak
 * cache, the user marks table, the history table, and the file stat used to validate cached
 * entries. Raw connections from the shared test helpers seed old schemas before a storage opens a
 * file, and count rows without going through the storage, so each test sees what the storage
 * actually wrote. Cached peaks are keyed by an id plus a pair of size and time values. Marks are
 * keyed by an id and an item type, and carry flag bits that reads filter by mask.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <unordered_map>
#include <vector>

#include "storage/CacheStorages.h"
#include "storage/StorageTestUtil.h"
#include "support/TestSupport.h"

using namespace core;
using namespace storage;

using storagetest::Folder;
using storagetest::RawDb;
using storagetest::RawExec;
using storagetest::RawInt;

namespace {

using Bytes = std::vector<unsigned char>;

// A qvpk table in wave-1.db without a user version is emptied on open and stamped version 1; data
// written afterwards survives the next open.
TEST(WaveformStorage, AnUnversionedCacheIsDroppedOnce) {
  testsupport::TempDir dir;
  {
    RawDb raw(dir.File("wave-1.db"));
    ASSERT_TRUE(RawExec(raw.get(),
                        "CREATE TABLE qvpk (cid INTEGER PRIMARY KEY, size, mtime, content);"
                        "INSERT INTO qvpk VALUES (1, 10, 20, x'00');"));
  }
  Database::WaveformStorage wave;
  ASSERT_TRUE(wave.Open(Folder(dir))) << wave.GetLastError();
  EXPECT_EQ(storagetest::UserVersion(wave), 1);
  EXPECT_EQ(RawInt(wave.HandleForTesting(), "SELECT COUNT(*) FROM qvpk;"), 0);

  const Bytes peaks = {1, 2, 3};
  ASSERT_TRUE(wave.WritePeaks(1, peaks.data(), peaks.size(), {10, 20}));
  wave.Close();
  ASSERT_TRUE(wave.Open(Folder(dir)));
  Bytes out;
  EXPECT_TRUE(wave.ReadPeaks(1, {10, 20}, out));  // version 1 now: kept
}

TEST(WaveformStorage, ReadWriteReplaceAndClear) {
  testsupport::TempDir dir;
  Database::WaveformStorage wave;
  ASSERT_TRUE(wave.Open(Folder(dir)));
  const Bytes first(10240, 0x11), second(37000, 0x22);
  const std::uint64_t cid = 0xFEDCBA9876543210ull;
  ASSERT_TRUE(wave.WritePeaks(cid, first.data(), first.size(), {500, 1000}));
  ASSERT_TRUE(wave.WritePeaks(cid, second.data(), second.size(), {500, 1000}));
  // Writing the same cid again replaces its row instead of adding one.
  EXPECT_EQ(RawInt(wave.HandleForTesting(), "SELECT COUNT(*) FROM qvpk;"), 1);

  Bytes out;
  // A second key value one off still matches. Two off, another first value or another cid do not.
  EXPECT_TRUE(wave.ReadPeaks(cid, {500, 1001}, out));
  EXPECT_EQ(out, second);
  // out is preset so the failed reads can show that they leave it untouched.
  out = {9};
  EXPECT_FALSE(wave.ReadPeaks(cid, {500, 1002}, out));  // 2 s apart
  EXPECT_FALSE(wave.ReadPeaks(cid, {501, 1000}, out));
  EXPECT_FALSE(wave.ReadPeaks(cid + 1, {500, 1000}, out));
  EXPECT_EQ(out, Bytes{9});

  // Zero bytes from a null pointer are stored and read back as an empty entry that is still found.
  ASSERT_TRUE(wave.WritePeaks(7, nullptr, 0, {1, 1}));
  EXPECT_TRUE(wave.ReadPeaks(7, {1, 1}, out));
  EXPECT_TRUE(out.empty());

  // Clear empties the table but leaves it usable for the next write.
  ASSERT_TRUE(wave.Clear());
  EXPECT_FALSE(wave.ReadPeaks(cid, {500, 1000}, out));
  ASSERT_TRUE(wave.WritePeaks(cid, first.data(), first.size(), {500, 1000}));
  EXPECT_TRUE(wave.ReadPeaks(cid, {500, 1000}, out));
  EXPECT_EQ(out, first);
  EXPECT_TRUE(wave.DeletePeaks(cid));
  EXPECT_FALSE(wave.ReadPeaks(cid, {500, 1000}, out));
  // Dropping a table that does not exist counts as success.
  EXPECT_TRUE(wave.DropTable(L"no_such_table"));
}

TEST(WaveformStorage, AFailedRecreateInClearIsReportedNotThrown) {
  testsupport::TempDir dir;
  Database::WaveformStorage wave;
  ASSERT_TRUE(wave.Open(Folder(dir)));
  const Bytes peaks = {1, 2, 3};
  ASSERT_TRUE(wave.WritePeaks(1, peaks.data(), peaks.size(), {10, 20}));
  // Refuse every CREATE TABLE, as a full disk or a damaged file would.
  sqlite3_set_authorizer(
      wave.HandleForTesting(),
      [](void*, int action, const char*, const char*, const char*, const char*) {
        // Only table creation is denied, so the step inside Clear that creates the table again is
        // the one that fails.
        return action == SQLITE_CREATE_TABLE ? SQLITE_DENY : SQLITE_OK;
      },
      nullptr);
  bool cleared = true;
  // Clear reports the failure as false, with SQLite's message kept as the last error, and leaves
  // no transaction open.
  EXPECT_NO_THROW(cleared = wave.Clear());
  EXPECT_FALSE(cleared);
  EXPECT_NE(wave.GetLastError().find(L"not authorized"), std::wstring::npos) << wave.GetLastError();
  EXPECT_EQ(wave.GetTransactionDepth(), 0);
  Bytes out;
  // Without the table, writes and reads both fail until a later Clear succeeds.
  EXPECT_FALSE(wave.WritePeaks(1, peaks.data(), peaks.size(), {10, 20}));
  EXPECT_FALSE(wave.ReadPeaks(1, {10, 20}, out));

  sqlite3_set_authorizer(wave.HandleForTesting(), nullptr, nullptr);
  ASSERT_TRUE(wave.Clear());
  ASSERT_TRUE(wave.WritePeaks(1, peaks.data(), peaks.size(), {10, 20}));
  EXPECT_TRUE(wave.ReadPeaks(1, {10, 20}, out));
  EXPECT_EQ(out, peaks);
}

// The expectations below read the constants as numbers. Files are type 0 and folders type 1; the
// delete mark is 16, bold is 1 and the folder bookmark is 2.
class MarksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(marks_.Open(Folder(dir_)));
    using U = Database::UserContentStorage;
    ASSERT_TRUE(marks_.InsertItem(1, U::kFileItem, U::kFileDeleteMark, L"/a.mp3"));
    ASSERT_TRUE(marks_.InsertItem(2, U::kFileItem, U::kFileBold, L"/b.mp3"));
    ASSERT_TRUE(marks_.InsertItem(3, U::kFileItem, U::kFileDeleteMark | U::kFileBold, L"/c.mp3"));
    ASSERT_TRUE(marks_.InsertItem(4, U::kFolderItem, U::kFolderBookmark, L"/music/"));
    ASSERT_TRUE(marks_.InsertItem(5, U::kFolderItem, U::kFolderBookmark, L"/other/"));
    ASSERT_TRUE(marks_.InsertItem(1, U::kFolderItem, 0, L"/a.mp3/"));  // same cid, other type
  }
  testsupport::TempDir dir_;
  Database::UserContentStorage marks_;
};

TEST_F(MarksTest, CountsAndFlags) {
  // CountItems counts rows of a type whose flags share a bit with the mask: files 1 and 3 carry
  // 16, files 2 and 3 carry 1.
  EXPECT_EQ(marks_.CountItems(0, 16), 2);
  EXPECT_EQ(marks_.CountItems(1, 2), 2);
  EXPECT_EQ(marks_.CountItems(0, 1), 2);
  EXPECT_EQ(storagetest::Flags(marks_, 3, 0), 17);
  EXPECT_EQ(storagetest::Flags(marks_, 1, 1), 0);
  // An unknown item reads as a successful 0, not as the -1 of a failed read.
  EXPECT_EQ(storagetest::Flags(marks_, 99, 0), 0);

  // Updating a missing row fails and adds no row.
  EXPECT_FALSE(marks_.UpdateItemFlags(99, 0, 16));
  EXPECT_EQ(RawInt(marks_.HandleForTesting(), "SELECT COUNT(*) FROM items WHERE cid=99;"), 0);
  EXPECT_TRUE(marks_.UpdateItemFlags(2, 0, 16));
  // File 2 now carries 16, so three files are counted.
  EXPECT_EQ(marks_.CountItems(0, 16), 3);
  EXPECT_TRUE(marks_.DeleteItem(2, 0));
  // A deleted item reads back as flags 0.
  EXPECT_EQ(storagetest::Flags(marks_, 2, 0), 0);
}

TEST_F(MarksTest, FlagSnapshotHoldsEveryMarkedItemOfTheType) {
  // The map starts with a stray entry, which shows that ListItemFlags replaces the map's contents
  // instead of adding to them.
  std::unordered_map<std::uint64_t, std::uint32_t> flags = {{42, 1}};
  ASSERT_TRUE(marks_.ListItemFlags(0, flags));
  EXPECT_EQ(flags, (std::unordered_map<std::uint64_t, std::uint32_t>{{1, 16}, {2, 1}, {3, 17}}));
  // The unmarked folder row of cid 1 stays out.
  ASSERT_TRUE(marks_.ListItemFlags(1, flags));
  EXPECT_EQ(flags, (std::unordered_map<std::uint64_t, std::uint32_t>{{4, 2}, {5, 2}}));
}

TEST_F(MarksTest, ListsAreNotDisturbedByAnotherWalk) {
  std::uint64_t cid = 0;
  std::wstring path;
  // The recycle walk over marked files, with a bookmark walk in between.
  ASSERT_TRUE(marks_.NextItem(0, 0, 16, cid, path));
  std::vector<std::uint64_t> seen = {cid};
  std::uint64_t folderCid = 0;
  ASSERT_TRUE(marks_.NextItem(0, 1, 2, folderCid, path));
  // NextItem takes an index and returns false past the last item. Its order is not fixed, hence
  // the sort.
  for (int i = 1; marks_.NextItem(i, 0, 16, cid, path); ++i) seen.push_back(cid);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{1, 3}));

  auto items = storagetest::Items(marks_, 0, 16);
  ASSERT_EQ(items.size(), 2u);
  for (const auto& item : items) EXPECT_TRUE(item.first == 1 || item.first == 3);
  auto folders = storagetest::Items(marks_, 1, 2);
  ASSERT_EQ(folders.size(), 2u);
  // Folder order is not fixed either, so either bookmark may come first.
  EXPECT_TRUE(folders[0].second == L"/music/" || folders[0].second == L"/other/");

  // A fresh walk starts from the first item again.
  std::uint64_t first = 0, again = 0;
  // Index 0 restarts the walk, so two calls with it return the same item.
  ASSERT_TRUE(marks_.NextItem(0, 1, 2, first, path));
  ASSERT_TRUE(marks_.NextItem(0, 1, 2, again, path));
  EXPECT_EQ(first, again);
}

// An items table made without the display column gets that column on open, and its existing rows
// are kept.
TEST(UserContentStorage, AnOlderItemsTableGetsTheDisplayColumn) {
  testsupport::TempDir dir;
  {
    RawDb raw(dir.File("usercontent-1.db"));
    ASSERT_TRUE(RawExec(raw.get(),
                        "CREATE TABLE [items] ([cid] INTEGER NOT NULL, [type] INTEGER NOT NULL "
                        "DEFAULT 0, [flags] INTEGER NOT NULL DEFAULT 0, [path] TEXT NULL, "
                        "PRIMARY KEY ([cid],[type]) );"
                        "INSERT INTO items VALUES (8, 1, 2, '/kept/');"));
  }
  Database::UserContentStorage marks;
  ASSERT_TRUE(marks.Open(Folder(dir))) << marks.GetLastError();
  EXPECT_TRUE(storagetest::HasColumn(marks, L"items", L"display"));
  EXPECT_EQ(storagetest::Flags(marks, 8, 1), 2);
}

TEST(HistoryStorage, OpensWithItsTable) {
  testsupport::TempDir dir;
  Database::HistoryStorage history;
  ASSERT_TRUE(history.Open(Folder(dir)));
  EXPECT_TRUE(storagetest::HasTable(history, L"filehist"));
  // The history file is created with a 4096-byte page.
  EXPECT_EQ(history.GetPageSize(), 4096);
}

TEST(FileStat, ReadAndCompare) {
  testsupport::TempDir dir;
  const std::string file = dir.Write("f.bin", "12345");
  Database::FileStat st;
  // A regular file reads its size, 5 bytes here, and a nonzero mtime.
  ASSERT_TRUE(st.Read(text::FileNameToWide(file)));
  EXPECT_EQ(st.size, 5);
  EXPECT_NE(st.mtime, 0);
  // Folders, FIFOs and missing paths are refused.
  EXPECT_FALSE(st.Read(text::FileNameToWide(dir.path())));  // a folder
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(st.Read(text::FileNameToWide(dir.File("fifo"))));
  // The refused FIFO read resets size to 0 instead of keeping the earlier 5.
  EXPECT_EQ(st.size, 0);
  EXPECT_FALSE(st.Read(L"/no/such/file"));

  struct {
    Database::FileStat a, b;
    bool differs;
  } const cases[] = {
      {{10, 100}, {10, 101}, false},
      {{10, 100}, {10, 98}, true},
      {{10, 100}, {11, 100}, true},
      // Far apart in 32 bits: compared after widening, never wrapped.
      {{10, INT32_MAX}, {10, INT32_MIN}, true},
  };
  // An mtime one second apart counts as the same, while two apart or another size differs.
  // INT32_MAX against INT32_MIN must differ rather than wrap into a small gap.
  for (const auto& c : cases)
    EXPECT_EQ(c.a.Differs(c.b), c.differs) << c.a.mtime << " " << c.b.mtime;
}

}  // namespace
