/*
 * Tests the tag reader's C-style interface. Each test writes small WAV or MP3 files with the
 * TagLib-based fixtures, opens them through a Reader that wraps one tag handle, and checks text
 * fields, NUL-separated lists, integers and audio info. Texts come back as wide strings, and lists
 * as entries that each end in a NUL, followed by one empty entry. Integers fall back to a default
 * the caller passes in. After tag_close, reads give empty text and those defaults. The last test
 * opens truncated, random, missing and special files and expects failure without a crash or hang.
 */
#include "platform/qvlib/Tags.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "TagFixtures.h"
#include "core/TextCodec.h"
#include "platform/qvlib/QvLib.h"
#include "support/TestSupport.h"

using namespace core;
using namespace qvlib;

namespace {

using tagfixtures::Fields;
using tagfixtures::WriteTagged;

// One handle lives as long as the Reader. Open may be called again on it to switch files, and
// tag_free runs in the destructor.
struct Reader {
  tag_handle h = tag_create();
  ~Reader() { tag_free(h); }
  bool Open(const std::string& path) {
    // The path is converted with text::FileNameToWide before tag_open, so byte names that are not
    // UTF-8 reach the reader too.
    return tag_open(h, text::FileNameToWide(path).c_str(), 1, 2);
  }
  std::wstring Text(int field) {
    // The L'x' fill makes every cell the reader leaves unwritten non-zero. The returned text
    // therefore ends only where the reader put a NUL.
    std::vector<wchar_t> buffer(kTagBufferSize, L'x');
    tag_get_string(h, field, buffer.data(), kTagBufferSize);
    return buffer.data();
  }
  // The list as the buffer holds it, up to and including the closing NUL.
  std::wstring List(int field, int size = kTagBufferSize) {
    std::vector<wchar_t> buffer(size, L'x');
    tag_get_string(h, field, buffer.data(), size);
    std::size_t end = 0;
    // The loop stops at a NUL that sits at index 0 or follows another NUL, which is the empty
    // closing entry. For "Rock\0Pop\0\0" it stops at index 9 and returns 10 characters. Without
    // such a pair it stops at the last cell, so at most size characters come back.
    while (end + 1 < buffer.size() && !(buffer[end] == 0 && (end == 0 || buffer[end - 1] == 0)))
      ++end;
    return std::wstring(buffer.data(), end + 1);
  }
};

// qvlib_init reports the version through its out parameter, and each init is paired with
// qvlib_exit.
TEST(SupportLibrary, InitReportsVersionOne) {
  int version = 0;
  EXPECT_TRUE(qvlib_init(&version));
  EXPECT_EQ(version, 1);
  qvlib_exit();
}

TEST(Tags, FieldsOfBothKinds) {
  testsupport::TempDir dir;
  for (const char* name : {"a.wav", "a.mp3"}) {
    SCOPED_TRACE(name);
    Fields f;
    f.artist = "Art\xC3\xADst";
    f.title = "Smile \xF0\x9F\x98\x80";  // U+1F600
    f.album = "Album";
    f.genres = {"Rock", "Pop"};
    f.track = "3/12";
    f.date = "2015-03-01";
    f.popm = 196;
    const std::string path = dir.File(name);
    ASSERT_TRUE(WriteTagged(path, f));

    Reader r;
    ASSERT_TRUE(r.Open(path));
    EXPECT_EQ(r.Text(kTagFieldArtist), L"Art\u00EDst");
    EXPECT_EQ(r.Text(kTagFieldTitle), L"Smile \U0001F600");
    EXPECT_EQ(r.Text(kTagFieldAlbum), L"Album");
    // Two genres give each entry with its NUL plus the closing empty entry, 10 wide characters in
    // all.
    EXPECT_EQ(r.List(kTagFieldGenres), std::wstring(L"Rock\0Pop\0\0", 10));
    // With no extra entries, only the closing NUL remains.
    EXPECT_EQ(r.List(kTagFieldExtra), std::wstring(L"\0", 1));
    EXPECT_EQ(tag_get_int(r.h, kTagFieldTrack, -1), 3);
    EXPECT_EQ(tag_get_int(r.h, kTagFieldYear, -1), 2015);
    EXPECT_EQ(tag_get_int(r.h, kTagFieldRating, -1), 80);
    // A field number the reader does not know returns the caller's default.
    EXPECT_EQ(tag_get_int(r.h, 42, -7), -7);
    tag_close(r.h);
    EXPECT_EQ(r.Text(kTagFieldTitle), L"");  // nothing open
    EXPECT_EQ(tag_get_int(r.h, kTagFieldTrack, -1), -1);
  }
}

// Many writers keep a WAV file's texts in its INFO chunk only; TagLib's
// tag() of a WAV file is its ID3v2 tag alone, which then is empty.
TEST(Tags, WavTextsFromTheInfoChunk) {
  testsupport::TempDir dir;
  const std::string path = dir.Write("info.wav", tagfixtures::WavBytes());
  {
    TagLib::RIFF::WAV::File file(path.c_str(), false);
    ASSERT_TRUE(file.isValid());
    file.InfoTag()->setArtist(tagfixtures::U8("Info Art\xC3\xADst"));
    file.InfoTag()->setTitle("Info Title");
    file.InfoTag()->setAlbum("Info Album");
    file.InfoTag()->setYear(1999);
    ASSERT_TRUE(file.save(TagLib::RIFF::WAV::File::Info));
  }
  Reader r;
  ASSERT_TRUE(r.Open(path));
  EXPECT_EQ(r.Text(kTagFieldArtist), L"Info Art\u00EDst");
  EXPECT_EQ(r.Text(kTagFieldTitle), L"Info Title");
  EXPECT_EQ(r.Text(kTagFieldAlbum), L"Info Album");
  EXPECT_EQ(tag_get_int(r.h, kTagFieldYear, -1), 1999);
}

TEST(Tags, IntegersAbsentOrPresent) {
  testsupport::TempDir dir;
  // Each row gives the fields written (track, date, POPM byte, FMPS text) and the three integers
  // expected back. For example, "-3" gives no track, "x" gives no year, and FMPS 1.7 is capped at
  // 100.
  struct Case {
    const char* track;
    const char* date;
    int popm;
    const char* fmps;
    int wantTrack, wantYear, wantRating;
  } cases[] = {
      {"", "", -1, "", -1, -1, -1},
      {"0", "1999", 1, "", 0, 1999, 20},
      {"12", "20155", 255, "", 12, 20155, 100},  // the scanner drops odd years
      {" 7 of 9", "x", 32, "", 7, -1, 40},
      {"-3", "", 0, "0.5", -1, -1, 50},  // POPM 0 is unrated: FMPS answers
      {"", "", -1, "1.7", -1, -1, 100},
      {"", "", -1, "nan", -1, -1, -1},
      {"", "", 159, "", -1, -1, 60},
      {"", "", 224, "", -1, -1, 100},
  };
  int i = 0;
  for (const Case& c : cases) {
    const std::string path = dir.File("int" + std::to_string(i++) + ".mp3");
    Fields f;
    // The title gives every case at least one property, since the first row sets none of the
    // others.
    f.title = "t";
    f.track = c.track;
    f.date = c.date;
    f.popm = c.popm;
    f.fmps = c.fmps;
    ASSERT_TRUE(WriteTagged(path, f));
    Reader r;
    ASSERT_TRUE(r.Open(path));
    SCOPED_TRACE(path);
    EXPECT_EQ(tag_get_int(r.h, kTagFieldTrack, -1), c.wantTrack);
    EXPECT_EQ(tag_get_int(r.h, kTagFieldYear, -1), c.wantYear);
    EXPECT_EQ(tag_get_int(r.h, kTagFieldRating, -1), c.wantRating);
  }
}

// A thousand genres overflow every buffer size tried. Sizes down to 1 check that the list is cut
// after a whole entry and still ends with the empty entry.
TEST(Tags, ListsAreCutAtAnEntryInsideTheBuffer) {
  testsupport::TempDir dir;
  Fields f;
  for (int i = 0; i < 1000; ++i) f.genres.push_back("Genre number " + std::to_string(i));
  const std::string path = dir.File("many.mp3");
  ASSERT_TRUE(WriteTagged(path, f));
  Reader r;
  ASSERT_TRUE(r.Open(path));
  for (int size : {kTagBufferSize, 20, 2, 1}) {
    SCOPED_TRACE(size);
    const std::wstring list = r.List(kTagFieldGenres, size);
    ASSERT_LE(list.size(), static_cast<std::size_t>(size));
    // Whole entries in order, then the empty one.
    std::size_t pos = 0;
    int n = 0;
    // The walk stops at the empty closing entry. ASSERT_NE fails if an entry has no NUL inside the
    // returned text.
    while (pos < list.size() && list[pos] != 0) {
      const std::size_t end = list.find(L'\0', pos);
      ASSERT_NE(end, std::wstring::npos);
      EXPECT_EQ(list.substr(pos, end - pos), L"Genre number " + std::to_wstring(n++));
      pos = end + 1;
    }
    if (size == kTagBufferSize) {
      EXPECT_GT(n, 200);
    }
    if (size == 20) {
      // "Genre number 0" plus its NUL takes 15 of the 20 characters. A second entry would need 15
      // more, so only one fits, with room left for the closing NUL.
      EXPECT_EQ(n, 1);
    }
  }
  // Texts are cut too, always with their NUL.
  wchar_t small[4] = {L'x', L'x', L'x', L'x'};
  Fields titled;
  titled.title = "Longer than four";
  // Rewriting the same path with only a title drops the genre list. Open on the existing Reader
  // then moves the handle to the new contents.
  ASSERT_TRUE(WriteTagged(path, titled));
  ASSERT_TRUE(r.Open(path));
  tag_get_string(r.h, kTagFieldTitle, small, 4);
  // Four cells hold three characters and the NUL.
  EXPECT_EQ(std::wstring(small), L"Lon");
}

TEST(Tags, AudioInfoAndOddNames) {
  testsupport::TempDir dir;
  const std::string path = dir.File("\xE4.wav");  // Latin-1 byte, not UTF-8
  Fields f;
  f.title = "latin";
  ASSERT_TRUE(WriteTagged(path, f));
  Reader r;
  ASSERT_TRUE(r.Open(path));
  EXPECT_EQ(r.Text(kTagFieldTitle), L"latin");
  int length = -1, bitrate = -1, rate = -1, channels = -1;
  tag_get_audio_info(r.h, &length, &bitrate, &rate, &channels);
  // One second of 16-bit stereo at 44100 Hz is 44100 × 2 × 16 = 1,411,200 bit/s, reported as 1411
  // kbit/s.
  EXPECT_EQ(length, 1);
  EXPECT_EQ(bitrate, 1411);
  EXPECT_EQ(rate, 44100);
  EXPECT_EQ(channels, 2);
  tag_close(r.h);
  tag_get_audio_info(r.h, &length, &bitrate, &rate, &channels);
  // A closed handle reports a rate of 0. The next call checks that null output pointers are
  // accepted.
  EXPECT_EQ(rate, 0);
  tag_get_audio_info(r.h, nullptr, nullptr, nullptr, nullptr);
}

TEST(Tags, BadInputNeverCrashesOrHangs) {
  testsupport::TempDir dir;
  Fields f;
  f.title = "whole";
  f.genres = {"Rock"};
  ASSERT_TRUE(WriteTagged(dir.File("good.mp3"), f));
  ASSERT_TRUE(WriteTagged(dir.File("good.wav"), f));
  std::string mp3, wav;
  {
    std::ifstream a(dir.File("good.mp3"), std::ios::binary),
        b(dir.File("good.wav"), std::ios::binary);
    mp3.assign(std::istreambuf_iterator<char>(a), {});
    wav.assign(std::istreambuf_iterator<char>(b), {});
  }
  // The fixed seed makes the noise the same on every run.
  std::mt19937 random(4);
  std::string noise(65536, '\0');
  for (char& c : noise) c = static_cast<char>(random());

  std::vector<std::string> paths = {
      dir.Write("empty.mp3", ""),
      // An ID3v2 header claiming a tag of 256 MB in a file of a few bytes.
      dir.Write("huge.mp3", std::string("ID3\x04\x00\x00\x7F\x7F\x7F\x7F", 10) + "TIT2"),
      // A frame whose size runs past the tag and the file.
      dir.Write("past.mp3", std::string("ID3\x04\x00\x00\x00\x00\x00\x20", 10) +
                                std::string("TIT2\x00\x00\x7F\x7F\x00\x00\x03title", 17)),
      dir.Write("half.mp3", mp3.substr(0, mp3.size() / 2)),
      dir.Write("half.wav", wav.substr(0, wav.size() / 2)),
      dir.Write("noise.mp3", noise),
      dir.Write("noise.wav", "RIFF" + noise),
      dir.File("missing.mp3"),
  };
  // A directory and a FIFO with an audio extension join the list; both must make Open fail.
  std::filesystem::create_directory(dir.File("folder.mp3"));
  paths.push_back(dir.File("folder.mp3"));
  // A FIFO with no writer blocks a plain read-only open. The 10-second check below catches a
  // reader that waits on it.
  ASSERT_EQ(mkfifo(dir.File("fifo.mp3").c_str(), 0600), 0);
  paths.push_back(dir.File("fifo.mp3"));

  Reader r;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const auto start = std::chrono::steady_clock::now();
    const bool opened = r.Open(path);
    (void)r.Text(kTagFieldTitle);
    (void)r.List(kTagFieldGenres);
    (void)tag_get_int(r.h, kTagFieldRating, -1);
    int a, b, c, d;
    tag_get_audio_info(r.h, &a, &b, &c, &d);
    // The second close checks that closing an already closed handle does no harm.
    tag_close(r.h);
    tag_close(r.h);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    if (path.ends_with("folder.mp3") || path.ends_with("fifo.mp3") ||
        path.ends_with("missing.mp3")) {
      EXPECT_FALSE(opened);
    }
  }
  // A null path or a null handle makes tag_open return false, and close and free accept a null
  // handle.
  EXPECT_FALSE(tag_open(r.h, nullptr, 1, 2));
  EXPECT_FALSE(tag_open(nullptr, L"/x", 1, 2));
  tag_close(nullptr);
  tag_free(nullptr);
}

}  // namespace
