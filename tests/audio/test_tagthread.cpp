/*
 * Drives TTagThread, the tag scanner, one pass at a time through RunPass, using either a fake
 * TagReader or the support library's real reader, and checks what reaches the shared file list,
 * the library database and the poster. FakeTagReader serves tags from a map keyed by path and
 * records each open and close. TagThreadTest opens a new library under a temp dir, and File() both
 * writes a real file and appends its list row keyed by the path hash, so that Row() and
 * LibraryRead() can find the results. Tests cover value limits, genre-list parsing, library hits
 * against file reads, cancellation, pass size, a full disk, per-pass name ids and the idle
 * thread's sleeping.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <map>

#include "AudioFixtures.h"
#include "ScannerFakes.h"
#include "audio/TagThread.h"
#include "core/Hashing.h"
#include "core/TextCodec.h"
#include "platform/audiolib/AudioLib.h"
#include "platform/qvlib/TagFixtures.h"
#include "storage/LibraryStorage.h"
#include "storage/QuotaVfs.h"
#include "storage/WriteStop.h"
#include "support/TestSupport.h"

using namespace core;
using namespace storage;
using namespace config;
using namespace audio;

namespace {

// Reads a whole file in binary; a file that fails to open yields an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Default tags for fake files. The padded artist checks trimming. genres is a NUL-separated list
// ended by an empty entry, built with an explicit length because the literal contains NULs.
struct FakeTags {
  std::wstring artist = L" Artist ", album = L"Album", title = L"Title";
  std::wstring genres = std::wstring(L"Rock\0Pop\0\0", 10);
  // A rating of -1 leaves the row without kTagRating, as the first test expects.
  int year = 2001, track = 3, rating = -1;
  int seconds = 200, bitrate = 320, rate = 44100, channels = 2;
};

// Test double for TagReader: Open selects the FakeTags registered for the path, or none, and the
// getters read only from that selection.
class FakeTagReader : public TagReader {
 public:
  std::map<std::wstring, FakeTags> files;
  std::vector<std::wstring> opened;
  // Called on every open before the lookup, so a test can act in the middle of a pass.
  std::function<void(const std::wstring&)> onOpen;
  int closes = 0;

  bool Open(const std::wstring& path) override {
    opened.push_back(path);
    if (onOpen) onOpen(path);
    auto it = files.find(path);
    current_ = it == files.end() ? nullptr : &it->second;
    return current_ != nullptr;
  }
  void Close() override {
    ++closes;
    current_ = nullptr;
  }
  // Only fields 1, 3, 4 and 5 are served; any other field, or no open file, yields an empty
  // string. It copies at most size-1 characters, embedded NULs included, and always terminates the
  // buffer.
  void GetString(int field, wchar_t* buffer, int size) override {
    std::wstring v;
    if (current_) {
      if (field == 1) v = current_->artist;
      if (field == 3) v = current_->title;
      if (field == 4) v = current_->album;
      if (field == 5) v = current_->genres;
    }
    const int n = std::min<int>(static_cast<int>(v.size()), size - 1);
    std::copy(v.begin(), v.begin() + n, buffer);
    buffer[n] = 0;
  }
  // Fields 7, 8 and 9 give track, year and rating; any other field, or no open file, returns def.
  int GetInt(int field, int def) override {
    if (!current_) return def;
    if (field == 7) return current_->track;
    if (field == 8) return current_->year;
    if (field == 9) return current_->rating;
    return def;
  }
  // Reads through current_ without a check, so it may only be called after an Open that succeeded.
  void GetAudioInfo(int& s, int& b, int& r, int& c) override {
    s = current_->seconds;
    b = current_->bitrate;
    r = current_->rate;
    c = current_->channels;
  }

 private:
  FakeTags* current_ = nullptr;
};

class TagThreadTest : public ::testing::Test {
 protected:
  // Each test gets a new library in the temp dir's db folder.
  void SetUp() override { ASSERT_TRUE(library.Open(text::FileNameToWide(dir.path() + "/db/"))); }
  void TearDown() override { library.Close(); }

  // Wires the scanner to this fixture's reader, library, list and poster; tests override single
  // fields of the result.
  TagThreadDeps Deps() {
    TagThreadDeps d;
    d.reader = &reader;
    d.library = &library;
    d.fileList = &list;
    d.poster = &poster;
    return d;
  }
  // A real file (the status must be readable) with tags in the fake.
  std::wstring File(const std::string& name, FakeTags tags = {}) {
    // The file holds four bytes. The row carries only the MakePathKey(path) key, the same key that
    // Row and LibraryRead look up.
    const std::wstring path = text::FileNameToWide(dir.Write(name, "data"));
    reader.files[path] = tags;
    FileListData row;
    row.cid = hashing::MakePathKey(path);
    list.Append(row);
    return path;
  }
  // Looks the row up while holding the list's lock; a path missing from the index gives a default
  // FileListData.
  FileListData Row(const std::wstring& path) {
    SharedObjectLock<std::deque<FileListData>> lock(list.List());
    auto it = list.Index().Get().find(hashing::MakePathKey(path));
    return it == list.Index().Get().end() ? FileListData() : list.RowAt(it->second);
  }
  // Returns ReadFileInfo's code for the path with its current file status; the tests treat 1 as
  // stored and -2 as not stored.
  int LibraryRead(const std::wstring& path, FileListData& out) {
    Database::FileStat st;
    st.Read(path);
    return library.ReadFileInfo(hashing::MakePathKey(path), st, out);
  }

  testsupport::TempDir dir;
  Database::LibraryStorage library;
  FakeTagReader reader;
  SharedFileList list;
  RecordingPoster poster;
};

// A duration of 40000 s is kept as is. A bitrate of 36864 is clamped to 32767 and the bit depth is
// stored as 0. A year of 0 and the five-digit year 20155 are left out, while track 0 is still
// written.
TEST_F(TagThreadTest, ReadsTagsIntoTheListAndTheLibrary) {
  FakeTags odd;
  odd.year = 0;
  odd.track = 0;
  odd.rate = 96000;
  odd.seconds = 40000;  // more than 16 bits hold
  odd.bitrate = 36864;  // 8 channels of 24 bits at 192 kHz: beyond the 16-bit field
  odd.genres = std::wstring(L"Rock\0  \0Pop\0\0Jazz", 18);
  FakeTags late;
  late.year = 20155;
  const std::wstring a = File("a.flac", odd);
  const std::wstring b = File("b.flac", late);
  TTagThread t(Deps());
  t.Enqueue(a, kTagRequestRow, false, 0);
  t.Enqueue(b, kTagRequestRow, false, 0);
  ASSERT_TRUE(t.RunPass());
  EXPECT_EQ(t.LastPassWritten(), 2);

  const FileListData ra = Row(a);
  EXPECT_EQ(ra.tags.GetString(kTagArtist, L"?"), L"Artist");
  EXPECT_FALSE(ra.tags.Has(kTagYear));
  EXPECT_EQ(ra.tags.GetInt(kTagTrack, -1), 0);
  EXPECT_FALSE(ra.tags.Has(kTagRating));
  EXPECT_EQ(ra.tags.GetInt(kTagSampleRate, 0), 96000);
  EXPECT_EQ(ra.tags.GetInt(kTagDuration, 0), 40000);
  EXPECT_EQ(ra.tags.GetInt(kTagBitRate, 0), 32767);
  EXPECT_EQ(ra.tags.GetInt(kTagBitDepth, -1), 0);
  EXPECT_FALSE(Row(b).tags.Has(kTagYear));
  // Two files produce the same message sequence as the twenty library hits in a later test.
  EXPECT_EQ(poster.Messages(), (std::vector<uint32_t>{10025, 10025, 10026}));

  FileListData back;
  ASSERT_EQ(LibraryRead(a, back), 1);
  EXPECT_EQ(back.tags.GetInt(kTagDuration, 0), 40000);
  EXPECT_EQ(back.tags.GetInt(kTagSampleRate, 0), 96000);
  EXPECT_EQ(back.tags.GetInt(kTagBitRate, 0), 32767);
  EXPECT_EQ(back.tags.GetString(kTagAlbum, L""), L"Album");
  // "Rock", a blank entry, "Pop"; the empty entry ends the list.
  EXPECT_EQ(library.GetGenreCount(), 2);
}

// ReadTagList splits a NUL-separated buffer of the given length. Entries are trimmed of spaces,
// tabs and line ends. An entry that is blank only after trimming stays as an empty entry, while a
// truly empty entry ends the list. The end of the buffer closes the last entry when no NUL follows
// it.
TEST_F(TagThreadTest, GenreListParsing) {
  FakeTags tags;
  tags.genres = std::wstring(L"Rock\0Pop\0\0", 10);
  const std::wstring a = File("a.mp3", tags);
  TTagThread t(Deps());
  t.Enqueue(a, 0, false, 0);
  t.RunPass();
  // Through a full pass, the Rock, Pop list becomes two genres in the library.
  EXPECT_EQ(library.GetGenreCount(), 2);

  struct Case {
    std::wstring buffer;
    int size;
    std::vector<std::wstring> entries;
  };
  const Case cases[] = {
      {std::wstring(L"Rock\0Pop\0\0", 10), 10, {L"Rock", L"Pop"}},
      {std::wstring(L"Rock\0  \0Pop\0\0", 13), 13, {L"Rock", L"", L"Pop"}},
      {std::wstring(L" \tJazz\r\n\0\0", 10), 10, {L"Jazz"}},
      {std::wstring(L"\0Rock\0\0", 8), 8, {}},  // an empty first entry ends the list
      {L"AB", 2, {L"AB"}},                      // no NUL before the buffer ends
  };
  for (const Case& c : cases) {
    std::vector<std::wstring> out;
    TTagThread::ReadTagList(c.buffer.data(), c.size, out);
    EXPECT_EQ(out, c.entries) << c.size;
  }
}

// Real files through the support library's reader, names that are not
// UTF-8 included.
TEST_F(TagThreadTest, RealTaggedFilesThroughTheSupportLibrary) {
  tagfixtures::Fields mp3;
  mp3.artist = " Real Artist ";
  mp3.title = "Song";
  mp3.album = "Record";
  mp3.genres = {"Rock", "Pop"};
  mp3.track = "3/12";
  mp3.date = "2001-05-01";
  mp3.popm = 196;
  tagfixtures::Fields wav;
  wav.title = "Wave";
  wav.track = "0";
  wav.date = "20155";
  const std::string a = dir.File("a.mp3");
  const std::string b = dir.File("b\xe9.wav");
  ASSERT_TRUE(tagfixtures::WriteTagged(a, mp3));
  ASSERT_TRUE(tagfixtures::WriteTagged(b, wav));
  const std::string noise = dir.Write("noise.xyz", "no audio in here at all");
  // A FIFO named .mp3 must not block the pass.
  ASSERT_EQ(::mkfifo(dir.File("pipe.mp3").c_str(), 0600), 0);

  TagThreadDeps d = Deps();
  d.reader = nullptr;
  TTagThread t(d);
  std::vector<std::wstring> paths;
  for (const std::string& p : {a, b, noise, dir.File("pipe.mp3")}) {
    paths.push_back(text::FileNameToWide(p));
    FileListData row;
    row.cid = hashing::MakePathKey(paths.back());
    list.Append(row);
    t.Enqueue(paths.back(), kTagRequestRow, false, 0);
  }
  ASSERT_TRUE(t.RunPass());
  EXPECT_EQ(t.LastPassWritten(), 2);
  EXPECT_EQ(poster.Messages(), (std::vector<uint32_t>{10025, 10025, 10026}));

  const FileListData ra = Row(paths[0]);
  EXPECT_EQ(ra.tags.GetString(kTagArtist, L""), L"Real Artist");
  EXPECT_EQ(ra.tags.GetString(kTagTitle, L""), L"Song");
  EXPECT_EQ(ra.tags.GetString(kTagAlbum, L""), L"Record");
  EXPECT_EQ(ra.tags.GetInt(kTagYear, 0), 2001);
  EXPECT_EQ(ra.tags.GetInt(kTagTrack, 0), 3);
  EXPECT_EQ(ra.tags.GetInt(kTagRating, 0), 80);
  EXPECT_EQ(ra.tags.GetInt(kTagSampleRate, 0), 44100);
  EXPECT_EQ(ra.tags.GetInt(kTagChannels, 0), 1);
  EXPECT_EQ(ra.tags.GetInt(kTagBitRate, 0), 128);
  EXPECT_EQ(ra.tags.GetInt(kTagDuration, 0), 1);
  EXPECT_EQ(library.GetGenreCount(), 2);

  const FileListData rb = Row(paths[1]);
  EXPECT_EQ(rb.tags.GetString(kTagTitle, L""), L"Wave");
  EXPECT_EQ(rb.tags.GetString(kTagArtist, L"?"), L"");  // always written, empty
  EXPECT_FALSE(rb.tags.Has(kTagYear));
  EXPECT_EQ(rb.tags.GetInt(kTagTrack, -1), 0);
  EXPECT_FALSE(rb.tags.Has(kTagRating));
  // The wave fixture has two channels, unlike the mono mp3 above.
  EXPECT_EQ(rb.tags.GetInt(kTagChannels, 0), 2);

  for (int i : {2, 3}) EXPECT_TRUE(Row(paths[i]).tags.Empty()) << i;
  FileListData back;
  EXPECT_EQ(LibraryRead(paths[1], back), 1);
  EXPECT_EQ(back.tags.GetString(kTagTitle, L""), L"Wave");
  EXPECT_EQ(LibraryRead(paths[2], back), -2);
}

// Formats the player plays that TagLib does not open (AC-3, AAC in ADTS), or
// opens without a length (FLAC in Ogg) or a rate (RF64, a tracker module):
// every row gets the length, rate and channels the player plays, in the
// list and in the library, and keeps the title TagLib reads.
TEST_F(TagThreadTest, EveryPlayableFormatGetsItsLengthRateAndChannels) {
  struct Case {
    const char* name;
    const char* muxer;  // nullptr: the fixture module
    const char* encoder;
    uint32_t rate, chans;
    int seconds;
    const wchar_t* title;
    fixtures::EncodeOptions options;
  };
  fixtures::EncodeOptions rf64, titled;
  rf64.muxerOption = "rf64";
  rf64.muxerValue = "always";
  titled.title = "Ogg Title";
  const Case cases[] = {
      {"a.ac3", "ac3", "ac3", 48000, 2, 2, L"", {}},
      {"a.aac", "adts", "aac", 22050, 1, 2, L"", {}},
      {"a.oga", "ogg", "flac", 32000, 2, 2, L"Ogg Title", titled},
      {"a.wav", "wav", "pcm_s16le", 8000, 1, 2, L"", rf64},
      // One pattern of 64 rows at 60 ms, played at 44100 Hz in stereo.
      {"a.mod", nullptr, nullptr, 44100, 2, 3, L"fixture", {}},
  };
  // Loads the ac3, aac and flac plugins from the build directory, so the engine can decode those
  // formats during the pass; they are freed again at the end.
  audiolib::PluginFree(0);
  for (const char* plugin : {"ac3", "aac", "flac"}) {
    const std::string file = std::string(QV_PLUGIN_BUILD_DIR) + "/bass_" + plugin + ".so";
    ASSERT_NE(audiolib::PluginLoad(text::FileNameToWide(file), 0), 0u) << fixtures::Why();
  }
  TagThreadDeps d = Deps();
  d.reader = nullptr;  // the support library's
  TTagThread t(d);
  std::vector<std::wstring> paths;
  for (const Case& c : cases) {
    std::string path = dir.File(c.name);
    if (!c.muxer) {
      path = dir.Write(c.name, fixtures::MakeMod());
    } else {
      // 2.5 s: whole seconds 2, whether a length is counted or estimated.
      const uint32_t rate = c.rate;
      std::string reason;
      ASSERT_TRUE(fixtures::Encode(
          path, c.muxer, c.encoder, rate, c.chans, rate * 5 / 2,
          [rate](uint64_t f, uint32_t) { return fixtures::Sine(f, 440, rate, 0.5); }, &reason,
          c.options))
          << c.name << ": " << reason;
    }
    paths.push_back(text::FileNameToWide(path));
    FileListData row;
    row.cid = hashing::MakePathKey(paths.back());
    list.Append(row);
    t.Enqueue(paths.back(), kTagRequestRow, false, 0);
  }
  ASSERT_TRUE(t.RunPass());
  // Every case is written, the module included.
  EXPECT_EQ(t.LastPassWritten(), int(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    FileListData stored;
    ASSERT_EQ(LibraryRead(paths[i], stored), 1);
    // The same checks run on the list row and on the library's stored copy.
    for (const FileListData& row : {Row(paths[i]), stored}) {
      EXPECT_EQ(row.tags.GetInt(kTagDuration, 0), c.seconds);
      EXPECT_EQ(row.tags.GetInt(kTagSampleRate, 0), int(c.rate));
      EXPECT_EQ(row.tags.GetInt(kTagChannels, 0), int(c.chans));
      if (c.muxer) {
        EXPECT_GT(row.tags.GetInt(kTagBitRate, 0), 0);
      } else {
        EXPECT_EQ(row.tags.GetInt(kTagBitRate, -1), 0);  // none for a module
      }
      EXPECT_EQ(row.tags.GetString(kTagTitle, L"?"), c.title);
    }
  }
  audiolib::PluginFree(0);
}

// After a first pass stores all 20 rows, a second pass is answered from the library without
// opening any file, so paths[0]'s changed artist goes unseen and nothing is written. A
// kTagRequestFromFile with its third argument true then skips the library and is served ahead of
// the two rows queued before it, which open nothing.
TEST_F(TagThreadTest, KnownFilesComeFromTheLibraryAndPlayRequestsFromTheFile) {
  std::vector<std::wstring> paths;
  for (int i = 0; i < 20; ++i) paths.push_back(File("f" + std::to_string(i) + ".mp3"));
  TTagThread t(Deps());
  for (const auto& p : paths) t.Enqueue(p, kTagRequestRow, false, 0);
  t.RunPass();
  ASSERT_EQ(reader.opened.size(), 20u);

  // Everything is known now: hits only, 10025 on the 7th and 14th.
  reader.opened.clear();
  poster.Clear();
  reader.files[paths[0]].artist = L"Changed";
  for (const auto& p : paths) t.Enqueue(p, kTagRequestRow, false, 0);
  t.RunPass();
  EXPECT_TRUE(reader.opened.empty());
  EXPECT_EQ(poster.Messages(), (std::vector<uint32_t>{10025, 10025, 10026}));
  EXPECT_EQ(t.LastPassWritten(), 0);
  EXPECT_EQ(Row(paths[5]).tags.GetString(kTagArtist, L""), L"Artist");

  // A play request goes to the file and is served before rows queued first.
  reader.opened.clear();
  t.Enqueue(paths[1], kTagRequestRow, false, 0);
  t.Enqueue(paths[2], kTagRequestRow, false, 0);
  t.Enqueue(paths[0], kTagRequestFromFile, true, 0);
  t.RunPass();
  EXPECT_EQ(reader.opened, std::vector<std::wstring>{paths[0]});
  EXPECT_EQ(Row(paths[0]).tags.GetString(kTagArtist, L""), L"Changed");
}

// A row queued with the MIDI type code as its last argument is never opened, and the pass posts
// only 10026.
TEST_F(TagThreadTest, MidiRowsGetNoTagsFromTheFile) {
  const std::wstring m = File("song.mid");
  TTagThread t(Deps());
  t.Enqueue(m, kTagRequestRow, false, 0x2064696D);  // "mid "
  t.RunPass();
  EXPECT_TRUE(reader.opened.empty());
  EXPECT_EQ(poster.Messages(), std::vector<uint32_t>{10026});
}

// onOpen cancels the queue while the second file is being read. That file still finishes and is
// committed, the three files after it are dropped, and 10026 is posted once.
TEST_F(TagThreadTest, AbortMidPassCommitsWhatWasWritten) {
  std::vector<std::wstring> paths;
  for (int i = 0; i < 5; ++i) paths.push_back(File("f" + std::to_string(i) + ".mp3"));
  TTagThread t(Deps());
  reader.onOpen = [&](const std::wstring& p) {
    if (p == paths[1]) t.CancelPending();
  };
  for (const auto& p : paths) t.Enqueue(p, kTagRequestRow, false, 0);
  t.RunPass();
  EXPECT_EQ(reader.opened.size(), 2u);
  EXPECT_EQ(t.BatchSize(), 0u);
  EXPECT_EQ(poster.Count(10026), 1);
  FileListData back;
  EXPECT_EQ(LibraryRead(paths[1], back), 1);  // committed
  EXPECT_EQ(LibraryRead(paths[2], back), -2);
}

// 510 items are queued. The first pass takes 501 and commits them, leaving 9 for the second pass;
// 10026 is posted once per pass.
TEST_F(TagThreadTest, LongListingsCommitInPassesOf501) {
  std::vector<std::wstring> paths;
  for (int i = 0; i < 510; ++i) paths.push_back(File("f" + std::to_string(i) + ".mp3"));
  TTagThread t(Deps());
  for (const auto& p : paths) t.Enqueue(p, kTagRequestRow, false, 0);
  t.RunPass();
  EXPECT_EQ(t.LastPassItems(), 501);
  EXPECT_EQ(t.BatchSize(), 9u);
  FileListData back;
  EXPECT_EQ(LibraryRead(paths[500], back), 1);  // the first pass was committed
  t.RunPass();
  EXPECT_EQ(t.LastPassItems(), 9);
  EXPECT_EQ(LibraryRead(paths[509], back), 1);
  EXPECT_EQ(poster.Count(10026), 2);
}

// The library's disk fills up during a long listing: the refused pass is
// said once (10031) with SQLite's text, and from then on the scanner asks
// nothing more of the full file while the tags still reach the list. The
// file keeps what was committed before, byte for byte.
TEST_F(TagThreadTest, AFullDiskStopsTheWritesAndIsSaidOnce) {
  // The library is reopened on the quota file system, so the test can later cap the disk at the
  // database file's current size.
  storagetest::QuotaVfs disk(-1);
  storagetest::ReopenedOnQuota reopened(library, text::FileNameToWide(dir.path() + "/db/"));
  ASSERT_TRUE(reopened.opened());
  Database::WriteStop stop;
  TagThreadDeps deps = Deps();
  deps.writeStop = &stop;
  TTagThread t(deps);
  auto pass = [&](int from, int to) {
    std::vector<std::wstring> paths;
    for (int i = from; i < to; ++i) paths.push_back(File("f" + std::to_string(i) + ".mp3"));
    for (const auto& p : paths) t.Enqueue(p, kTagRequestRow, false, 0);
    t.RunPass();
    return paths;
  };
  const std::vector<std::wstring> stored = pass(0, 40);
  EXPECT_EQ(t.LastPassWritten(), 40);
  const std::string file = dir.path() + "/db/library-1.db";
  const std::string before = ReadAll(file);
  disk.SetQuota(static_cast<sqlite3_int64>(before.size()));  // the disk is full now

  const std::vector<std::wstring> refused = pass(40, 80);
  EXPECT_TRUE(stop.Stopped());
  EXPECT_EQ(stop.Cause(), L"library-1.db: database or disk is full");
  EXPECT_EQ(poster.Count(TTagThread::kMessageWritesStopped), 1);

  // Counts the writes to the main file so far; the third pass must add none.
  const int writes = disk.MainWrites();
  const std::vector<std::wstring> later = pass(80, 120);
  EXPECT_EQ(t.LastPassItems(), 40);
  EXPECT_EQ(t.LastPassWritten(), 0);
  EXPECT_EQ(disk.MainWrites(), writes) << "no write is tried once stopped";
  EXPECT_EQ(poster.Count(TTagThread::kMessageWritesStopped), 1) << "said once";
  EXPECT_EQ(Row(later[0]).tags.GetString(kTagArtist, L""), L"Artist") << "the list still fills";
  FileListData back;
  // Rows from the refused pass and the later pass never reach the library, while the last row of
  // the first pass is still there.
  EXPECT_EQ(LibraryRead(later[0], back), -2);
  EXPECT_EQ(LibraryRead(refused[0], back), -2);
  EXPECT_EQ(LibraryRead(stored[39], back), 1);
  EXPECT_EQ(ReadAll(file), before) << "nothing lost or half-written";
}

// Folder, artist and album ids are asked once per pass; a later pass asks
// again, so rows removed in between are made anew, never pointed at.
TEST_F(TagThreadTest, NameIdsHoldWithinAPassOnly) {
  std::vector<std::wstring> paths;
  for (int i = 0; i < 4; ++i) paths.push_back(File("f" + std::to_string(i) + ".mp3"));
  TTagThread t(Deps());
  for (int i = 0; i < 2; ++i) t.Enqueue(paths[size_t(i)], kTagRequestRow, false, 0);
  ASSERT_TRUE(t.RunPass());
  EXPECT_EQ(library.GetArtistCount(), 1);
  EXPECT_EQ(library.GetAlbumCount(), 1);
  // Empties the name tables behind the scanner's back, between the two passes.
  ASSERT_TRUE(
      library.ExecSql(L"DELETE FROM [artists]; DELETE FROM [albums]; DELETE FROM [paths];"));
  for (int i = 2; i < 4; ++i) t.Enqueue(paths[size_t(i)], kTagRequestRow, false, 0);
  ASSERT_TRUE(t.RunPass());
  EXPECT_EQ(library.GetArtistCount(), 1);
  EXPECT_EQ(library.GetAlbumCount(), 1);
  for (int i = 2; i < 4; ++i) {
    FileListData back;
    // Rows from the second pass resolve to the newly created artist and album.
    ASSERT_EQ(LibraryRead(paths[size_t(i)], back), 1);
    EXPECT_EQ(back.tags.GetString(kTagArtist, L""), L"Artist");
    EXPECT_EQ(back.tags.GetString(kTagAlbum, L""), L"Album");
  }
}

// A missing file has no status and is never opened. An existing file without fake tags is opened
// and closed once, and the pass posts only 10026. A second RunPass with nothing queued returns
// false.
TEST_F(TagThreadTest, UnreadableFilesAreSkippedQuietly) {
  TTagThread t(Deps());
  t.Enqueue(text::FileNameToWide(dir.File("missing.mp3")), 0, false, 0);
  const std::wstring noTags = text::FileNameToWide(dir.Write("b\xe9.mp3", "x"));
  t.Enqueue(noTags, 0, false, 0);
  EXPECT_TRUE(t.RunPass());
  EXPECT_EQ(reader.opened, std::vector<std::wstring>{noTags});  // missing: no status, no open
  EXPECT_EQ(reader.closes, 1);
  EXPECT_EQ(poster.Messages(), std::vector<uint32_t>{10026});
  EXPECT_FALSE(t.RunPass());
}

// Between passes the scanner rests 100 ms; with nothing queued it sleeps
// until a request, Terminate or the quit event wakes it, and never goes
// round on its own.
TEST_F(TagThreadTest, IdleScannerSleepsUntilARequestTerminateOrQuit) {
  // Runs twice: once stopping the thread with Terminate and once with the quit event. The event is
  // reset before each round and at the end, so other tests are not affected.
  for (const bool byQuit : {false, true}) {
    SCOPED_TRACE(byQuit ? "quit" : "terminate");
    GetGlobalEvent(kEventQuit).Reset();
    poster.Clear();
    const std::wstring path = File(byQuit ? "q.mp3" : "t.mp3");
    std::atomic<int> rests{0};
    TagThreadDeps deps = Deps();
    // Replaces the rest between passes; every rest must be 100 ms, and each one is counted.
    deps.sleep = [&](std::chrono::milliseconds ms) {
      EXPECT_EQ(ms.count(), 100);
      ++rests;
    };
    TTagThread t(deps);
    ASSERT_TRUE(t.Start());
    // IdleWaits counts entries into the empty-queue sleep: 1 before any request and 2 after the
    // pass.
    ASSERT_TRUE(WaitUntil([&] { return t.IdleWaits() == 1; }));
    t.Enqueue(path, 0, false, 0);
    ASSERT_TRUE(poster.WaitFor(TTagThread::kMessageTagBatchDone));
    ASSERT_TRUE(WaitUntil([&] { return t.IdleWaits() == 2; }));
    EXPECT_EQ(Row(path).tags.GetString(kTagArtist, L"?"), L"Artist");

    if (byQuit)
      GetGlobalEvent(kEventQuit).Set();
    else
      t.Terminate();
    EXPECT_TRUE(WaitUntil([&] { return t.Finished(); }));
    // Stopping wakes the sleeper without a further idle wait.
    EXPECT_EQ(t.IdleWaits(), 2u);
    EXPECT_EQ(rests, 1);  // after the pass, before the empty look that slept
  }
  GetGlobalEvent(kEventQuit).Reset();
}

}  // namespace
