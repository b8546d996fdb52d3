/*
 * Implements the blob buffer. Every typed write or read goes through WriteLE or ReadLE, which
 * split or join a number byte by byte. Those call Write and Read, the only members that copy bytes
 * in or out of bytes_ and move position_. Signed and floating values are reinterpreted as unsigned
 * bits first, so each write reads back exactly with its matching read.
 */
#include "config/BinaryIO.h"

#include <cstring>
#include <limits>

namespace config {

void BinaryIO::Reset() {
  bytes_.clear();
  // shrink_to_fit also asks for the storage to be released, while Clear only rewinds.
  bytes_.shrink_to_fit();
  position_ = 0;
}

void BinaryIO::Assign(const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  if (p && size)
    bytes_.assign(p, p + size);
  else
    bytes_.clear();
  position_ = 0;
}

std::size_t BinaryIO::Remaining() const {
  // Guarded because Seek may put the position past the end, where the subtraction would wrap.
  return position_ < bytes_.size() ? bytes_.size() - position_ : 0;
}

bool BinaryIO::Write(const void* data, std::size_t n) {
  // The position is 32-bit; a write that would carry it past that range
  // could never be read back, so it is refused whole.
  const std::uint64_t end = std::uint64_t{position_} + n;
  // Example: position 0xFFFFFFF0 with n of 32 would end past 0xFFFFFFFF, so nothing is written.
  if (end > std::numeric_limits<std::uint32_t>::max()) return false;
  // The buffer only grows: a write in the middle keeps the bytes after it.
  if (end > bytes_.size()) bytes_.resize(static_cast<std::size_t>(end));
  if (n) std::memcpy(bytes_.data() + position_, data, n);
  position_ = static_cast<std::uint32_t>(end);
  return true;
}

bool BinaryIO::Read(void* data, std::size_t n) {
  // Remaining is 0 past the end, so any nonzero read there fails, while a zero-byte read succeeds
  // anywhere.
  if (n > Remaining()) return false;
  if (n) std::memcpy(data, bytes_.data() + position_, n);
  position_ += static_cast<std::uint32_t>(n);
  return true;
}

bool BinaryIO::WriteLE(std::uint64_t v, int size) {
  unsigned char b[8];
  // size must be 1 to 8, the length of b. Byte i takes bits 8i to 8i+7, so 0x1234 with size 2 is
  // written as 34 12.
  for (int i = 0; i < size; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
  return Write(b, static_cast<std::size_t>(size));
}

bool BinaryIO::ReadLE(std::uint64_t& v, int size) {
  unsigned char b[8];
  if (!Read(b, static_cast<std::size_t>(size))) return false;
  v = 0;
  // Bytes are joined in the same order, so 34 12 reads back as 0x1234 and the bits above size stay
  // zero.
  for (int i = 0; i < size; ++i) v |= std::uint64_t{b[i]} << (8 * i);
  return true;
}

bool BinaryIO::WriteU8(std::uint8_t v) { return WriteLE(v, 1); }
bool BinaryIO::WriteI16(std::int16_t v) { return WriteLE(static_cast<std::uint16_t>(v), 2); }
bool BinaryIO::WriteU32(std::uint32_t v) { return WriteLE(v, 4); }
bool BinaryIO::WriteI64(std::int64_t v) { return WriteLE(static_cast<std::uint64_t>(v), 8); }

bool BinaryIO::WriteFloat(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return WriteLE(bits, 4);
}

bool BinaryIO::WriteDouble(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return WriteLE(bits, 8);
}

bool BinaryIO::ReadU8(std::uint8_t& v) {
  std::uint64_t x;
  if (!ReadLE(x, 1)) return false;
  v = static_cast<std::uint8_t>(x);
  return true;
}

bool BinaryIO::ReadI8(std::int8_t& v) {
  std::uint64_t x;
  if (!ReadLE(x, 1)) return false;
  // Going through uint8_t keeps the bit pattern, so the byte 0xFF reads as -1.
  v = static_cast<std::int8_t>(static_cast<std::uint8_t>(x));
  return true;
}

bool BinaryIO::ReadI16(std::int16_t& v) {
  std::uint64_t x;
  if (!ReadLE(x, 2)) return false;
  v = static_cast<std::int16_t>(static_cast<std::uint16_t>(x));
  return true;
}

bool BinaryIO::ReadU32(std::uint32_t& v) {
  std::uint64_t x;
  if (!ReadLE(x, 4)) return false;
  v = static_cast<std::uint32_t>(x);
  return true;
}

bool BinaryIO::ReadI32(std::int32_t& v) {
  std::uint32_t x;
  if (!ReadU32(x)) return false;
  // Example: 0xFFFFFFFE reads as -2.
  v = static_cast<std::int32_t>(x);
  return true;
}

bool BinaryIO::ReadI64(std::int64_t& v) {
  std::uint64_t x;
  if (!ReadLE(x, 8)) return false;
  v = static_cast<std::int64_t>(x);
  return true;
}

bool BinaryIO::ReadFloat(float& v) {
  std::uint32_t bits;
  if (!ReadU32(bits)) return false;
  // The bits are copied rather than converted, so -0.0 and NaN payloads come back unchanged.
  std::memcpy(&v, &bits, sizeof v);
  return true;
}

bool BinaryIO::ReadDouble(double& v) {
  std::uint64_t bits;
  if (!ReadLE(bits, 8)) return false;
  std::memcpy(&v, &bits, sizeof v);
  return true;
}

}  // namespace config
