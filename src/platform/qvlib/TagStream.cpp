/*
 * readBlock serves a read from the 4096-byte window when the read lies wholly inside it. A shorter
 * read otherwise refills the window through FillWindow, and a longer one goes straight into its
 * result through ReadAt. Reads are clamped to the size given at Open, and position_ advances only
 * by the bytes actually got, so a file that comes up short yields a shorter block.
 */
#include "platform/qvlib/TagStream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qvlib {

TagFileStream::TagFileStream() : window_(kWindowBytes) {}

TagFileStream::~TagFileStream() { Close(); }

void TagFileStream::Open(int fd, std::string name, long size) {
  Close();
  fd_ = fd;
  name_ = std::move(name);
  size_ = std::max(size, 0L);
  position_ = 0;
}

void TagFileStream::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  name_.clear();
  size_ = 0;
  position_ = 0;
  windowStart_ = 0;
  windowLength_ = 0;
}

long TagFileStream::ReadAt(long offset, char* out, long count) const {
  long done = 0;
  while (done < count) {
    // pread leaves the descriptor's own offset alone. EINTR retries, while end of file or any
    // other error stops with the bytes read so far.
    const ssize_t got = ::pread(fd_, out + done, static_cast<size_t>(count - done), offset + done);
    if (got > 0) {
      done += got;
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  return done;
}

// A read that ends just before the window is a scan backwards (TagLib
// looks for the last MPEG frame that way): the new window ends where the
// read ends, so the next steps back are in it too. Any other read starts
// the window.
void TagFileStream::FillWindow(long count) {
  // Example: with the window at 8192, a 10-byte read at 8000 is backwards, so the new window
  // starts at 8010 - 4096 = 3914 and covers 3914..8010.
  const bool backwards =
      position_ < windowStart_ && position_ + count >= windowStart_ - kWindowBytes;
  windowStart_ = backwards ? std::max(0L, position_ + count - kWindowBytes) : position_;
  windowLength_ = ReadAt(windowStart_, window_.data(), kWindowBytes);
}

TagLib::ByteVector TagFileStream::readBlock(unsigned long length) {
  if (!isOpen() || length == 0 || position_ >= size_) return TagLib::ByteVector();
  const long count = static_cast<long>(std::min<unsigned long>(length, size_ - position_));
  if (position_ >= windowStart_ && position_ + count <= windowStart_ + windowLength_) {
    TagLib::ByteVector block(window_.data() + (position_ - windowStart_),
                             static_cast<unsigned int>(count));
    position_ += count;
    return block;
  }
  if (count < kWindowBytes) {
    FillWindow(count);
    // The window can end before the read does when the file holds fewer bytes than its size said,
    // so the amount got is clamped to 0..count.
    const long got = std::clamp(windowStart_ + windowLength_ - position_, 0L, count);
    TagLib::ByteVector block(window_.data() + (position_ - windowStart_),
                             static_cast<unsigned int>(got));
    position_ += got;
    return block;
  }
  TagLib::ByteVector block(static_cast<unsigned int>(count));
  const long got = ReadAt(position_, block.data(), count);
  block.resize(static_cast<unsigned int>(got));
  position_ += got;
  return block;
}

void TagFileStream::seek(long offset, Position p) {
  if (!isOpen()) return;
  const long base = p == Current ? position_ : p == End ? size_ : 0;
  long target = 0;
  // A sum that overflows long is ignored like a negative target, and the position stays where it
  // was.
  if (!__builtin_add_overflow(base, offset, &target) && target >= 0) position_ = target;
}

}  // namespace qvlib
