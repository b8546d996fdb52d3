// The stream TagLib reads a file through when the tag reader opens it.
//
// TagLib's own file stream asks the file's length with three seeks before
// every block it reads, and each seek drops the stdio buffer, so a tag read
// costs several system calls per block. This stream reads with pread from
// a descriptor we opened, takes the length once from our fstat, and reads
// a window ahead, so that the small reads of header parsing mostly come
// from memory. It is read-only: writes, inserts and truncation do nothing.
#pragma once

#include <string>
#include <vector>

#include <taglib/tiostream.h>

namespace qvlib {

class TagFileStream final : public TagLib::IOStream {
 public:
  TagFileStream();
  ~TagFileStream() override;
  TagFileStream(const TagFileStream&) = delete;
  TagFileStream& operator=(const TagFileStream&) = delete;

  // Takes fd (a regular file of size bytes, as its fstat said) and reads
  // from its start. name is what TagLib tells the format by. A stream still
  // open is closed first.
  void Open(int fd, std::string name, long size);
  // Closes the descriptor; the window's memory stays for the next file.
  void Close();

  TagLib::FileName name() const override { return name_.c_str(); }
  TagLib::ByteVector readBlock(unsigned long length) override;
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return fd_ >= 0; }
  // As with a file: any place from 0 on, beyond the end included; a place
  // before the start leaves the position where it was.
  void seek(long offset, Position p = Beginning) override;
  long tell() const override { return position_; }
  long length() override { return isOpen() ? size_ : 0; }
  void truncate(long) override {}

  // Bytes read ahead at once; a read at least this long goes straight into
  // its result.
  static constexpr long kWindowBytes = 4096;

 private:
  // Reads the window for a read of count bytes at the position.
  void FillWindow(long count);
  // Reads up to count bytes at offset into out; the number read.
  long ReadAt(long offset, char* out, long count) const;

  int fd_ = -1;
  std::string name_;
  long size_ = 0;
  long position_ = 0;
  std::vector<char> window_;
  long windowStart_ = 0;
  long windowLength_ = 0;
};

}  // namespace qvlib
