// The public look at what a file plays as, without a device or a channel.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "core/TextCodec.h"
#include "platform/audiolib/EngineState.h"
#include "platform/audiolib/FfmpegSource.h"
#include "platform/audiolib/TrackerSource.h"

namespace audiolib {

using namespace core;

using namespace detail;

namespace {

// A regular file read with pread at a position of our own.
struct LookFile {
  int fd = -1;
  uint64_t size = 0;
  uint64_t pos = 0;
};

uint64_t LookLength(void* user) { return static_cast<LookFile*>(user)->size; }
uint32_t LookRead(void* buffer, uint32_t length, void* user) {
  auto* file = static_cast<LookFile*>(user);
  for (;;) {
    const ssize_t n = ::pread(file->fd, buffer, length, off_t(file->pos));
    if (n >= 0) {
      file->pos += uint64_t(n);
      return uint32_t(n);
    }
    if (errno != EINTR) return kDataFailed;
  }
}
bool LookSeek(uint64_t offset, void* user) {
  auto* file = static_cast<LookFile*>(user);
  if (offset > file->size) return false;
  file->pos = offset;
  return true;
}

// Closes the descriptor when the look ends, however it ends.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// The average over the whole file, as the player's information line has it.
uint32_t AverageKbps(uint64_t bytes, double seconds) {
  if (!(seconds > 0.0)) return 0;
  const double kbps = std::trunc(double(bytes) / (seconds * 125.0) + 0.5);
  return kbps < 4294967295.0 ? uint32_t(kbps) : 0xFFFFFFFFu;
}

void Describe(const Source& src, FileInfo& info) {
  info.freq = src.Rate();
  info.chans = src.Channels();
  info.ctype = src.Type();
  const uint64_t frames = src.LengthFrames();
  info.seconds = frames != kUnknownFrames && info.freq > 0 ? double(frames) / info.freq : 0.0;
}

// Opened as a stream is, through the same gate; the descriptor is never a
// FIFO or device (refused before a byte is read).
int LookAtStream(const std::string& path, FileInfo& info) {
  FdCloser fd{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  struct stat st {};
  if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return kErrFileOpen;
  LookFile file{fd.fd, uint64_t(st.st_size), 0};
  // No close procedure: the descriptor is this function's own (FdCloser).
  const FileProcs procs{nullptr, &LookLength, &LookRead, &LookSeek};
  int error = kOk;
  Handle plugin = 0;
  auto src = OpenFfmpegSource(procs, &file, 0, &error, &plugin);
  if (!src) return error ? error : kErrFormat;
  Describe(*src, info);
  info.kbps = AverageKbps(file.size, info.seconds);
  return kOk;
}

}  // namespace

bool FileGetInfo(const std::wstring& path, FileInfo& info) {
  info = FileInfo{};
  const std::string bytes = text::FileNameFromWide(path);
  if (bytes.empty()) return Fail(kErrFileOpen, false);
  // A module first: libopenmpt's look at the head refuses other files at
  // the cost of one small read, where FFmpeg's probe of a module reads up
  // to a megabyte before it gives up. A decode channel's module builds no
  // shelf, and without the pre-scan its length is the song's duration;
  // rate 0 renders at the library's default, 44100 Hz.
  int error = kOk;
  if (auto module = OpenTrackerSource(bytes, 0, 0, kDecode, 0, &error)) {
    Describe(*module, info);
    return Ok();
  }
  if (error == kErrFileOpen) return Fail(kErrFileOpen, false);
  error = LookAtStream(bytes, info);
  if (error != kOk) {
    info = FileInfo{};
    return Fail(error, false);
  }
  return Ok();
}

}  // namespace audiolib
