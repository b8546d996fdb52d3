/*
 * Tests the library store over a fresh database per test. It checks the single main library row
 * across reopens and case-insensitive name-to-id lookups that refuse empty names. It checks file
 * rows written with path, artist and album ids and read back with their tag types. It also checks
 * the freshness test of a row against the file's size and mtime, genre lists, and index and count
 * reads sorted by name.
 */
#include <gtest/gtest.h>

#include "config/FileListData.h"
#include "core/Hashing.h"
#include "storage/LibraryStorage.h"
#include "storage/StorageTestUtil.h"
#include "support/TestSupport.h"

using namespace storage;
using namespace config;

using storagetest::Folder;
using storagetest::RawInt;

namespace {

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lib_.Open(Folder(dir_))) << lib_.GetLastError(); }
  sqlite3* raw() { return lib_.HandleForTesting(); }

  // Writes one file row with the given tags, ids 1/1/1.
  void Write(std::uint64_t cid, const FlexibleParmMap& tags, Database::FileStat st = {1234, 100}) {
    FileListData row;
    row.cid = cid;
    row.tags = tags;
    // Every row goes under the name "a.flac" with path, artist and album id 1. These ids need not
    // exist, as a later test shows. FileStat is {size, mtime}.
    ASSERT_TRUE(lib_.WriteFileInfo(L"a.flac", st, row, 1, 1, 1));
  }

  testsupport::TempDir dir_;
  Database::LibraryStorage lib_;
};

TEST_F(LibraryTest, OneMainLibraryRowAcrossReopens) {
  lib_.Close();
  // Reopening the same folder must not add a second libs row.
  ASSERT_TRUE(lib_.Open(Folder(dir_)));
  EXPECT_EQ(RawInt(raw(), "SELECT COUNT(*) FROM libs;"), 1);
  EXPECT_EQ(storagetest::RawText(raw(), "SELECT name FROM libs;"), "Main");
}

TEST_F(LibraryTest, NamesMatchWithoutCaseAndEmptyNamesAreRefused) {
  std::int64_t a = 0, b = 0, path = 0;
  ASSERT_TRUE(lib_.GetOrAddArtistId(L"Abba", a));
  ASSERT_TRUE(lib_.GetOrAddArtistId(L"ABBA", b));
  // "Abba" and "ABBA" resolve to one positive id.
  EXPECT_EQ(a, b);
  EXPECT_GT(a, 0);
  EXPECT_FALSE(lib_.GetOrAddArtistId(L"", b));
  EXPECT_FALSE(lib_.GetOrAddAlbumId(L"", b));
  EXPECT_FALSE(lib_.GetOrAddPathId(L"", path));
  // Each refusal sets the id output to -1; here b comes from the refused album lookup. The counts
  // below show that no refused call added a row.
  EXPECT_EQ(b, -1);
  EXPECT_EQ(RawInt(raw(), "SELECT COUNT(*) FROM artists;"), 1);
  EXPECT_EQ(RawInt(raw(), "SELECT COUNT(*) FROM albums;"), 0);
  ASSERT_TRUE(lib_.GetOrAddPathId(L"/music/", path));
  std::int64_t again = 0;
  // Path lookups also return the existing row's id.
  ASSERT_TRUE(lib_.GetOrAddPathId(L"/music/", again));
  EXPECT_EQ(path, again);
}

TEST_F(LibraryTest, ReadBackGivesTheTagKeysWithTheirTypes) {
  std::int64_t artist = 0, album = 0, path = 0;
  ASSERT_TRUE(lib_.GetOrAddArtistId(L"Artist", artist));
  ASSERT_TRUE(lib_.GetOrAddAlbumId(L"Album", album));
  ASSERT_TRUE(lib_.GetOrAddPathId(L"/m/", path));
  FileListData row;
  row.cid = 0x8000000000000001ull;  // stored as a negative int64
  row.tags.SetString(kTagTitle, L"Title");
  row.tags.SetInt16(kTagYear, 1999);
  row.tags.SetInt16(kTagTrack, 3);
  row.tags.SetInt32(kTagDuration, 40000);  // beyond 16 bits
  row.tags.SetInt32(kTagSampleRate, 44100);
  row.tags.SetInt16(kTagBitRate, 320);
  row.tags.SetInt8(kTagBitDepth, 0);
  row.tags.SetInt8(kTagChannels, 2);
  const Database::FileStat st{5000, 1700000000};
  ASSERT_TRUE(lib_.WriteFileInfo(L"t.flac", st, row, path, artist, album));

  FileListData out;
  // The preset genre shows that ReadFileInfo clears genres it has no data for.
  out.genres = {L"stale"};
  // 1 means a row exists and matches the given FileStat.
  ASSERT_EQ(lib_.ReadFileInfo(row.cid, st, out), 1);
  EXPECT_EQ(out.cid, row.cid);
  // Artist and album names are filled from the ids the row was written with, not from the tags.
  EXPECT_EQ(out.tags.GetString(kTagArtist, L"?"), L"Artist");
  EXPECT_EQ(out.tags.GetString(kTagAlbum, L"?"), L"Album");
  EXPECT_EQ(out.tags.GetString(kTagTitle, L"?"), L"Title");
  struct {
    unsigned key;
    int tag;
    int value;
  } const expected[] = {
      {kTagYear, FlexibleParm::kInt16, 1999},      {kTagTrack, FlexibleParm::kInt16, 3},
      {kTagDuration, FlexibleParm::kInt32, 40000}, {kTagSampleRate, FlexibleParm::kInt32, 44100},
      {kTagBitRate, FlexibleParm::kInt16, 320},    {kTagBitDepth, FlexibleParm::kInt8, 0},
      {kTagChannels, FlexibleParm::kInt8, 2},
  };
  // Each numeric tag comes back with the width it was written with; 40000 needs Int32, while 320
  // fits Int16.
  for (const auto& e : expected) {
    const FlexibleParm* p = out.tags.Find(e.key);
    ASSERT_NE(p, nullptr) << e.key;
    EXPECT_EQ(p->GetTag(), e.tag) << e.key;
    EXPECT_EQ(p->GetInt(-99), e.value) << e.key;
  }
  EXPECT_FALSE(out.tags.Has(kTagRating));  // absent when written: -1
  EXPECT_TRUE(out.genres.empty());
  // The raw column holds the same 64 bits as the unsigned cid.
  EXPECT_EQ(RawInt(raw(), "SELECT cid FROM files;"), static_cast<long long>(0x8000000000000001ull));
}

TEST_F(LibraryTest, NonPositiveYearTrackRatingGiveNoKeys) {
  FlexibleParmMap tags;
  tags.SetInt16(kTagYear, -1);
  tags.SetInt16(kTagTrack, 0);
  tags.SetInt16(kTagRating, 0);
  Write(7, tags);
  FileListData out;
  ASSERT_EQ(lib_.ReadFileInfo(7, {1234, 100}, out), 1);
  // A year, track or rating of 0 or -1 is not restored as a key.
  EXPECT_FALSE(out.tags.Has(kTagYear));
  EXPECT_FALSE(out.tags.Has(kTagTrack));
  EXPECT_FALSE(out.tags.Has(kTagRating));
  // Absent audio values were written as -1 and stay absent.
  EXPECT_FALSE(out.tags.Has(kTagDuration));
  EXPECT_FALSE(out.tags.Has(kTagBitDepth));
  // Artist id 1 was never added, so the key holds an empty string instead of the "?" fallback.
  EXPECT_EQ(out.tags.GetString(kTagArtist, L"?"), L"");  // no such artist row
}

TEST_F(LibraryTest, StaleMissingAndRefusedRows) {
  FlexibleParmMap tags;
  tags.SetString(kTagTitle, L"x");
  Write(9, tags, {100, 1000});
  FileListData out;
  out.tags.SetString(kTagTitle, L"untouched");
  struct {
    Database::FileStat current;
    int result;
  } const cases[] = {
      {{100, 1005}, -3},  // the file is 5 s newer than the row
      {{101, 1000}, -3},
      {{100, 1001}, 1},  // 1 s apart counts as equal
  };
  for (const auto& c : cases) {
    // A copy makes each case start from the same "untouched" title.
    FileListData copy = out;
    EXPECT_EQ(lib_.ReadFileInfo(9, c.current, copy), c.result) << c.current.mtime;
    // On -3 (stale: size differs, or mtime differs by 5 s) the output is left as it was.
    if (c.result == -3) {
      EXPECT_EQ(copy.tags.GetString(kTagTitle, L""), L"untouched");
    }
  }
  // -2 means no row with that cid.
  EXPECT_EQ(lib_.ReadFileInfo(10, {100, 1000}, out), -2);

  FileListData zero;
  // A default-constructed FileListData is refused.
  EXPECT_FALSE(lib_.WriteFileInfo(L"z", {1, 1}, zero, 1, 1, 1));
  EXPECT_TRUE(lib_.DeleteFile(9));
  // After DeleteFile the row reads as missing (-2).
  EXPECT_EQ(lib_.ReadFileInfo(9, {100, 1000}, out), -2);
}

TEST_F(LibraryTest, GenresListsAndIndexReads) {
  EXPECT_TRUE(lib_.AddFileGenres(5, {L"", L"Rock", L"Pop"}));
  EXPECT_TRUE(lib_.AddFileGenres(6, {L"rock"}));
  // The empty genre name is skipped, so cid 5 gets 2 rows.
  EXPECT_EQ(RawInt(raw(), "SELECT COUNT(*) FROM genres_mgt WHERE cid=5;"), 2);
  // "rock" matches "Rock" without case, so only 2 distinct genres exist.
  EXPECT_EQ(lib_.GetGenreCount(), 2);

  std::int64_t id = 0;
  for (const wchar_t* name : {L"beta", L"Alpha", L"gamma"})
    ASSERT_TRUE(lib_.GetOrAddArtistId(name, id));
  EXPECT_EQ(lib_.GetArtistCount(), 3);
  std::vector<std::wstring> letters;
  EXPECT_EQ(lib_.GetArtistLetters(letters), 3);
  // One upper-cased first letter per distinct start, in sorted order.
  EXPECT_EQ(letters, (std::vector<std::wstring>{L"A", L"B", L"G"}));
  std::wstring name;
  ASSERT_TRUE(lib_.GetArtistAt(0, name, id));
  EXPECT_EQ(name, L"Alpha");
  // Genres are sorted by name: "Pop" is index 0 and "Rock" is index 1.
  ASSERT_TRUE(lib_.GetGenreAt(1, name, id));
  EXPECT_EQ(name, L"Rock");
  // An index past the end returns false and clears both name and id.
  EXPECT_FALSE(lib_.GetArtistAt(3, name, id));
  EXPECT_EQ(name, L"");
  EXPECT_EQ(id, 0);

  FlexibleParmMap tags;
  tags.SetInt16(kTagYear, 2001);
  Write(1, tags);
  Write(2, tags);
  tags.SetInt16(kTagYear, 1990);
  Write(3, tags);
  // Years 2001, 2001 and 1990 give 2 distinct years.
  EXPECT_EQ(lib_.GetYearCount(), 2);
}

}  // namespace
