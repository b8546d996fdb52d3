// A growable byte buffer with one read/write position, for blobs kept in the
// settings database.
//
// Every number is stored little-endian and moved byte by byte, so a blob
// written on one machine reads back on any other, whatever its byte order or
// alignment rules. Reads never go past the end of the buffer: a read that
// would do so fails, leaves its output and the position alone, and the
// caller treats the blob as cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace config {

class BinaryIO {
 public:
  BinaryIO() = default;

  // Rewinds to the start; the bytes stay.
  void Clear() { position_ = 0; }
  // Drops every byte and rewinds.
  void Reset();
  // Replaces the buffer with a copy of size bytes and rewinds.
  void Assign(const void* data, std::size_t size);

  const std::vector<unsigned char>& Bytes() const { return bytes_; }
  const unsigned char* Data() const { return bytes_.data(); }
  std::size_t Size() const { return bytes_.size(); }
  std::uint32_t Position() const { return position_; }
  // Positions past the end are allowed: writes fill the gap with zeros,
  // reads fail.
  void Seek(std::uint32_t position) { position_ = position; }
  // Bytes left to read from the position (0 when it is past the end).
  std::size_t Remaining() const;

  // Writes grow the buffer to position + n when needed and advance the
  // position. They fail only when the position would pass 4 GiB - 1.
  bool Write(const void* data, std::size_t n);
  bool WriteU8(std::uint8_t v);
  bool WriteI8(std::int8_t v) { return WriteU8(static_cast<std::uint8_t>(v)); }
  bool WriteI16(std::int16_t v);
  bool WriteU32(std::uint32_t v);
  bool WriteI32(std::int32_t v) { return WriteU32(static_cast<std::uint32_t>(v)); }
  bool WriteI64(std::int64_t v);
  bool WriteFloat(float v);
  bool WriteDouble(double v);

  // Reads succeed only when position + n does not pass the end.
  bool Read(void* data, std::size_t n);
  bool ReadU8(std::uint8_t& v);
  bool ReadI8(std::int8_t& v);
  bool ReadI16(std::int16_t& v);
  bool ReadU32(std::uint32_t& v);
  bool ReadI32(std::int32_t& v);
  bool ReadI64(std::int64_t& v);
  bool ReadFloat(float& v);
  bool ReadDouble(double& v);

 private:
  bool WriteLE(std::uint64_t v, int size);
  bool ReadLE(std::uint64_t& v, int size);

  std::vector<unsigned char> bytes_;
  std::uint32_t position_ = 0;
};

}  // namespace config
