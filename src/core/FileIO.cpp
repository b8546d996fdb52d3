/*
 * Opens only regular files for reading, and reads them either whole or through FileIO, which owns
 * one descriptor at a time. OpenRegularFileForRead is the single gate: ReadFileBytes and
 * FileIO::Open both go through it, so every descriptor they use is blocking and refers to a
 * regular file. FileIO::Open closes any earlier file, then runs DetectBom, which reads the first
 * four bytes through Seek and Read, classifies them with ClassifyBom and leaves the position at 0
 * or just past the mark. The encoding and char size stay cached in the object until Close resets
 * them.
 */
#include "core/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/TextCodec.h"

namespace core {

namespace {

// read() that retries after a signal and keeps going until n bytes or end of
// file, so a short count means end of file and nothing else.
ssize_t ReadFully(int fd, void* buffer, size_t n) {
  auto* p = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::read(fd, p + done, n - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      // An error after some bytes were already read still returns -1, so the caller never sees
      // that partial count.
      return -1;
    }
    // read() returning 0 is end of file; the loop stops and reports the short total.
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

unsigned char AsciiLower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

}  // namespace

int ClassifyBom(const unsigned char b[4]) {
  if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return kBomUtf8;
  // The four-byte marks are tested before the two-byte ones because FF FE is also how the UTF-32LE
  // mark begins.
  if (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0x00 && b[3] == 0x00) return kBomUtf32LE;
  if (b[0] == 0x00 && b[1] == 0x00 && b[2] == 0xFE && b[3] == 0xFF) return kBomUtf32BE;
  if (b[0] == 0xFF && b[1] == 0xFE) return kBomUtf16LE;
  if (b[0] == 0xFE && b[1] == 0xFF) return kBomUtf16BE;
  return kBomNone;
}

int BomLength(int encoding) {
  switch (encoding) {
    case kBomUtf8:
      return 3;
    case kBomUtf32LE:
    case kBomUtf32BE:
      return 4;
    case kBomUtf16LE:
    case kBomUtf16BE:
      return 2;
    default:
      return 0;
  }
}

// For the Unicode codes the result is the code with its low bit cleared, so kBomUtf16BE (17) gives
// 16; kBomNone and any unknown code give 1.
int CharSizeOf(int encoding) {
  switch (encoding) {
    case kBomUtf8:
      return 8;
    case kBomUtf16LE:
    case kBomUtf16BE:
      return 16;
    case kBomUtf32LE:
    case kBomUtf32BE:
      return 32;
    default:
      return 1;
  }
}

int OpenRegularFileForRead(const std::wstring& path) {
  const std::string name = text::FileNameFromWide(path);
  // A NUL inside would silently cut the name short at the system call.
  if (name.empty() || name.find('\0') != std::string::npos) {
    // An unusable name is reported as a missing file, so callers see the same errno as for a path
    // that does not exist.
    errno = ENOENT;
    return -1;
  }
  // O_NONBLOCK so that opening a FIFO returns at once instead of waiting for
  // a writer; O_NOCTTY so that a terminal device never becomes ours.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // errno is saved because close() may overwrite it before the caller reads it.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // The non-blocking flag was needed only for the open itself; clearing it makes later reads wait
  // for data as usual.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

bool ReadFileBytes(const std::wstring& path, std::string& out) {
  out.clear();
  const int fd = OpenRegularFileForRead(path);
  if (fd < 0) return false;
  bool ok = true;
  try {
    struct stat st;
    // A failed fstat or an empty file skips the reserve, and reading proceeds anyway.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    // The size is only a hint: the file may grow or shrink while we read.
    char chunk[65536];
    for (;;) {
      const ssize_t got = ReadFully(fd, chunk, sizeof chunk);
      if (got < 0) {
        ok = false;
        break;
      }
      out.append(chunk, static_cast<size_t>(got));
      // ReadFully returns short only at end of file, so a short chunk ends the loop: a 100000-byte
      // file reads 65536, then 34464, and stops; a file of exactly 65536 bytes needs one more read
      // that returns 0.
      if (static_cast<size_t>(got) < sizeof chunk) break;
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  } catch (const std::length_error&) {
    ok = false;
  }
  ::close(fd);
  if (!ok) {
    // shrink_to_fit gives back the memory reserved or appended before the failure.
    out.clear();
    out.shrink_to_fit();
  }
  return ok;
}

// fd_ is already -1 here, so Close() closes nothing and only resets the other fields.
FileIO::FileIO() { Close(); }

FileIO::~FileIO() { Close(); }

bool FileIO::Open(const std::wstring& path, bool skipBom) {
  Close();
  const int fd = OpenRegularFileForRead(path);
  if (fd < 0) return false;
  fd_ = fd;
  path_ = path;
  // The descriptor is fresh at position 0, so DetectBom leaves it at 0 or, with skipBom, just past
  // the mark.
  encoding_ = DetectBom(skipBom);
  charSize_ = GetCharSize();
  return true;
}

void FileIO::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  encoding_ = 0;
  charSize_ = 0;
  path_.clear();
}

int FileIO::DetectBom(bool skip) {
  if (fd_ < 0) return kBomNone;
  const int64_t start = Tell();
  unsigned char b[4] = {0, 0, 0, 0};
  if (Seek(0, kBegin)) {
    const int got = Read(b, 4);
    // Bytes past the end of a short file count as 0.
    for (int i = got < 0 ? 0 : got; i < 4; ++i) b[i] = 0;
  }
  const int code = ClassifyBom(b);
  // For a UTF-8 file opened with skip, start is 0 and the reader lands at 0 + 3.
  Seek(start + (skip ? BomLength(code) : 0), kBegin);
  return code;
}

int FileIO::GetCharSize() const { return CharSizeOf(encoding_); }

bool FileIO::Seek(int64_t offset, int origin) {
  if (fd_ < 0) return false;
  int whence;
  switch (origin) {
    case kBegin:
      whence = SEEK_SET;
      break;
    case kCurrent:
      whence = SEEK_CUR;
      break;
    case kEnd:
      whence = SEEK_END;
      break;
    default:
      return false;
  }
  // lseek() reports failure as -1, for example for a negative resulting offset.
  return ::lseek(fd_, static_cast<off_t>(offset), whence) != static_cast<off_t>(-1);
}

int64_t FileIO::Tell() const {
  if (fd_ < 0) return 0;
  const off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  return pos < 0 ? 0 : static_cast<int64_t>(pos);
}

int64_t FileIO::Size() const {
  if (fd_ < 0) return -1;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int FileIO::Read(void* buffer, int n) {
  if (n <= 0) return 0;
  if (fd_ < 0 || buffer == nullptr) return -1;
  // n is a positive int and ReadFully never returns more than n, so the result fits back into an
  // int.
  return static_cast<int>(ReadFully(fd_, buffer, static_cast<size_t>(n)));
}

bool FileIO::CompareAt(const char* bytes, int n, bool caseSensitive) {
  if (fd_ < 0 || bytes == nullptr || n <= 0 || bytes[0] == 0) return false;
  const int64_t start = Tell();
  std::vector<unsigned char> buf(static_cast<size_t>(n));
  const int got = Read(buf.data(), n);
  // Nothing read, or a read error, returns before the position is restored.
  if (got <= 0) return false;
  Seek(start, kBegin);
  // Bytes past the end of the file never match.
  if (got < n) return false;
  const auto* want = reinterpret_cast<const unsigned char*>(bytes);
  if (caseSensitive) return std::memcmp(buf.data(), want, static_cast<size_t>(n)) == 0;
  for (int i = 0; i < n; ++i) {
    // Only A to Z are folded, so bytes of 0x80 and above must match exactly.
    if (AsciiLower(buf[static_cast<size_t>(i)]) != AsciiLower(want[i])) return false;
  }
  return true;
}

}  // namespace core
