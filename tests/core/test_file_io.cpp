#include "core/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "core/TextCodec.h"
#include "support/TestSupport.h"

using namespace core;

namespace {

std::wstring W(const std::string& path) { return text::FileNameToWide(path); }

}  // namespace

TEST(FileIO, ByteOrderMarks) {
  struct Case {
    const char* name;
    std::string bytes;
    int code;
    int charSize;
    int64_t skipPosition;
  } cases[] = {
      {"utf8", "\xEF\xBB\xBFx", kBomUtf8, 8, 3},
      {"utf8 mark only", "\xEF\xBB\xBF", kBomUtf8, 8, 3},
      {"utf32le", std::string("\xFF\xFE\0\0A\0\0\0", 8), kBomUtf32LE, 32, 4},
      // Missing bytes count as 0, so a lone FF FE reads as FF FE 00 00.
      {"ff fe alone", "\xFF\xFE", kBomUtf32LE, 32, 4},
      {"utf32be", std::string("\0\0\xFE\xFF", 4), kBomUtf32BE, 32, 4},
      {"utf16le",
       std::string("\xFF\xFE"
                   "A\0",
                   4),
       kBomUtf16LE, 16, 2},
      {"utf16be", std::string("\xFE\xFF\0A", 4), kBomUtf16BE, 16, 2},
      {"fe ff alone", "\xFE\xFF", kBomUtf16BE, 16, 2},
      {"plain", "abcd", kBomNone, 1, 0},
      {"cut utf8 mark", "\xEF\xBB", kBomNone, 1, 0},
      {"cut utf32be mark", std::string("\0\0\xFE", 3), kBomNone, 1, 0},
      {"empty", "", kBomNone, 1, 0},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = W(dir.Write("f.txt", c.bytes));
    FileIO f;
    ASSERT_TRUE(f.Open(path, true));
    EXPECT_EQ(f.GetEncoding(), c.code);
    EXPECT_EQ(f.GetCharSize(), c.charSize);
    EXPECT_EQ(f.Tell(), c.skipPosition);
    EXPECT_EQ(f.GetPath(), path);

    ASSERT_TRUE(f.Open(path, false));
    EXPECT_EQ(f.GetEncoding(), c.code);
    EXPECT_EQ(f.Tell(), 0);

    // Detection from the middle of the file comes back to where it started.
    if (c.bytes.size() >= 2) {
      ASSERT_TRUE(f.Seek(1, FileIO::kBegin));
      EXPECT_EQ(f.DetectBom(false), c.code);
      EXPECT_EQ(f.Tell(), 1);
    }
  }
}

TEST(FileIO, CloseResetsEverything) {
  testsupport::TempDir dir;
  FileIO f;
  ASSERT_TRUE(f.Open(W(dir.Write("a", "\xEF\xBB\xBFx")), true));
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.GetEncoding(), 0);
  EXPECT_TRUE(f.GetPath().empty());
  char b;
  EXPECT_EQ(f.Read(&b, 1), -1);
  EXPECT_FALSE(f.Seek(0, FileIO::kBegin));
  EXPECT_EQ(f.Tell(), 0);
  EXPECT_FALSE(f.CompareAt("x", 1, true));
  // A failed open leaves the reader closed, not holding the previous file.
  ASSERT_TRUE(f.Open(W(dir.Write("b", "x")), false));
  EXPECT_FALSE(f.Open(W(dir.File("missing")), false));
  EXPECT_FALSE(f.IsOpen());
  EXPECT_TRUE(f.GetPath().empty());
}

// Nothing but a regular file is ever opened for reading; above all a FIFO
// must be refused at once, since a blocking open would hang the worker.
TEST(FileIO, RefusesEverythingButRegularFiles) {
  testsupport::TempDir dir;
  const std::string fifo = dir.File("x.mp3");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::mkdir(dir.File("folder.mp3").c_str(), 0700);

  dir.Write("a", "x");
  const std::string cases[] = {fifo,        dir.File("folder.mp3"),
                               "/dev/null", dir.File("missing"),
                               "",          dir.File("a") + std::string(1, '\0') + "b"};
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    auto attempt = std::async(std::launch::async, [&] {
      FileIO f;
      std::string bytes = "stale";
      const bool opened = f.Open(W(path), false);
      const bool read = ReadFileBytes(W(path), bytes);
      return !opened && !read && bytes.empty() && !f.IsOpen();
    });
    if (attempt.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Release the blocked open so the test can report instead of hanging.
      const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (w >= 0) ::close(w);
      ADD_FAILURE() << "open blocked";
    }
    EXPECT_TRUE(attempt.get());
  }
}

TEST(FileIO, ReadFileBytesReadsEveryByte) {
  testsupport::TempDir dir;
  std::string content;
  for (int i = 0; i < 200000; ++i) content += static_cast<char>(i * 7 + i / 256);
  std::string out = "stale";
  ASSERT_TRUE(ReadFileBytes(W(dir.Write("big.bin", content)), out));
  EXPECT_EQ(out, content);
  ASSERT_TRUE(ReadFileBytes(W(dir.Write("empty", "")), out));
  EXPECT_TRUE(out.empty());
}

TEST(FileIO, SeekTellAndReadAcrossTheWholeRange) {
  testsupport::TempDir dir;
  FileIO f;
  ASSERT_TRUE(f.Open(W(dir.Write("f", "0123456789")), false));

  // Positions whose low 32 bits are all ones are ordinary positions.
  for (int64_t pos : {int64_t{0xFFFFFFFF}, int64_t{0x1FFFFFFFF}, int64_t{5}}) {
    EXPECT_TRUE(f.Seek(pos, FileIO::kBegin)) << pos;
    EXPECT_EQ(f.Tell(), pos);
  }
  // A real error fails and leaves the position alone.
  EXPECT_FALSE(f.Seek(-1, FileIO::kBegin));
  EXPECT_FALSE(f.Seek(-6, FileIO::kCurrent));
  EXPECT_FALSE(f.Seek(0, 7));
  EXPECT_EQ(f.Tell(), 5);

  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, -1), 0);
  EXPECT_EQ(f.Read(buf, 0), 0);
  EXPECT_EQ(f.Tell(), 5);
  EXPECT_EQ(f.Read(buf, 16), 5);
  EXPECT_EQ(std::string(buf, 5), "56789");
  EXPECT_EQ(f.Read(buf, 4), 0);

  ASSERT_TRUE(f.Seek(-3, FileIO::kEnd));
  EXPECT_EQ(f.Read(buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "78");
  ASSERT_TRUE(f.Seek(-2, FileIO::kCurrent));
  EXPECT_EQ(f.Tell(), 7);
  EXPECT_EQ(f.Size(), 10);
}

TEST(FileIO, CompareAt) {
  testsupport::TempDir dir;
  FileIO f;
  ASSERT_TRUE(f.Open(W(dir.Write("f", std::string("RIFF\0\0WAVE", 10))), false));
  struct Case {
    int64_t at;
    std::string pattern;
    bool caseSensitive;
    bool match;
  } cases[] = {
      {0, "RIFF", true, true},
      {6, "WAVE", true, true},
      {6, "wave", false, true},
      {6, "wave", true, false},
      {0, "RIFX", true, false},
      // The pattern runs past the end: the bytes that exist agree, the rest
      // cannot, so no match.
      {6, "WAVEfmt", true, false},
      {10, "W", true, false},                    // at the end
      {1, "", true, false},                      // empty
      {4, std::string("\0\0", 2), true, false},  // a leading zero byte never matches
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " at " + std::to_string(c.at));
    ASSERT_TRUE(f.Seek(c.at, FileIO::kBegin));
    EXPECT_EQ(f.CompareAt(c.pattern.data(), static_cast<int>(c.pattern.size()), c.caseSensitive),
              c.match);
    EXPECT_EQ(f.Tell(), c.at);
  }
  EXPECT_FALSE(f.CompareAt(nullptr, 4, true));
}
