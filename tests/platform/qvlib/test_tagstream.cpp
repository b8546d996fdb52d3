#include "platform/qvlib/TagStream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <string>

#include <taglib/tfilestream.h>

#include "support/TestSupport.h"

namespace {

using TagLib::IOStream;

int OpenRead(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

long SizeOf(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The stream must hand TagLib the same bytes and places as TagLib's own
// file stream, whatever the order of seeks and reads: a step that crosses
// or leaves the read-ahead window, runs past the end, or seeks before the
// start is where a window goes wrong.
TEST(TagStream, ReadsAndSeeksLikeTagLibsFileStream) {
  testsupport::TempDir dir;
  constexpr long kSize = 3 * qvlib::TagFileStream::kWindowBytes + 123;
  std::string bytes(kSize, '\0');
  for (long i = 0; i < kSize; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  const std::string path = dir.Write("bytes.mp3", bytes);

  struct Step {
    long offset;
    IOStream::Position from;
    unsigned long read;
  } steps[] = {
      {0, IOStream::Beginning, 10},       // fills the window
      {0, IOStream::Current, 100},        // inside it
      {4000, IOStream::Beginning, 200},   // runs over its end
      {-50, IOStream::Current, 1},        // back into the last one
      {0, IOStream::Beginning, 4096},     // a whole window, read directly
      {-128, IOStream::End, 128},         // the ID3v1 place
      {-10, IOStream::End, 100},          // past the end: cut
      {5, IOStream::End, 10},             // beyond the end: nothing
      {-1, IOStream::Beginning, 10},      // before the start: stays
      {-20000, IOStream::Current, 5},     // the same from the current place
      {LONG_MAX, IOStream::Current, 5},   // a place too far to add up
      {8190, IOStream::Beginning, 0},     // nothing asked
      {0, IOStream::Current, 5},          // across a window boundary
      {100, IOStream::Beginning, 20000},  // more than the file holds
      {-1024, IOStream::End, 1024},       // a scan backwards, as for the
      {-2048, IOStream::End, 1024},       // last MPEG frame
      {-3072, IOStream::End, 1024},
      {-4096, IOStream::End, 1024},
      {-5120, IOStream::End, 1024},
      {20, IOStream::Beginning, 1000},  // backwards near the start
      {10, IOStream::Beginning, 10},
      {0, IOStream::Beginning, 10},
  };

  TagLib::FileStream theirs(path.c_str(), true);
  qvlib::TagFileStream ours;
  const int fd = OpenRead(path);
  ASSERT_GE(fd, 0);
  ours.Open(fd, path, SizeOf(fd));
  ASSERT_TRUE(ours.isOpen());
  EXPECT_EQ(ours.length(), theirs.length());
  EXPECT_STREQ(ours.name(), path.c_str());
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    if (s.offset != LONG_MAX) theirs.seek(s.offset, s.from);
    ours.seek(s.offset, s.from);
    EXPECT_EQ(ours.tell(), theirs.tell());
    EXPECT_EQ(ours.readBlock(s.read), theirs.readBlock(s.read));
    EXPECT_EQ(ours.tell(), theirs.tell());
  }
}

TEST(TagStream, IsReadOnlyAndClosesItsDescriptor) {
  testsupport::TempDir dir;
  const std::string path = dir.Write("a.wav", "RIFFdata");
  qvlib::TagFileStream stream;
  EXPECT_FALSE(stream.isOpen());
  EXPECT_EQ(stream.readBlock(4), TagLib::ByteVector());
  EXPECT_EQ(stream.length(), 0);

  const int fd = OpenRead(path);
  ASSERT_GE(fd, 0);
  stream.Open(fd, path, SizeOf(fd));
  EXPECT_TRUE(stream.readOnly());
  stream.writeBlock("XXXX");
  stream.insert("XXXX", 0, 4);
  stream.removeBlock(0, 4);
  stream.truncate(0);
  stream.seek(0);
  EXPECT_EQ(stream.readBlock(8), TagLib::ByteVector("RIFFdata"));

  // Opening the next file closes the last one's descriptor.
  const int next = OpenRead(path);
  ASSERT_GE(next, 0);
  stream.Open(next, path, SizeOf(next));
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(stream.tell(), 0);
  EXPECT_EQ(stream.readBlock(4), TagLib::ByteVector("RIFF"));
  stream.Close();
  EXPECT_EQ(::fcntl(next, F_GETFD), -1);
  EXPECT_FALSE(stream.isOpen());
}

}  // namespace
