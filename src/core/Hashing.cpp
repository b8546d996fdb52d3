/*
 * Implements two MurmurHash2-family hashes over raw bytes and the keys built on them. Path keys
 * hash the path's UTF-16LE bytes with MurmurHash64B under fixed seeds, and command names hash
 * their own bytes with MurmurHash2. Words are always read as little-endian, so a key comes out the
 * same on any host.
 */
#include "core/Hashing.h"

#include <cstring>
#include <string>

#include "core/TextCodec.h"

namespace core {

namespace hashing {
namespace {

constexpr uint32_t kM = 0x5bd1e995;
constexpr int kR = 24;

// Input buffers come from anywhere (std::string data, file buffers), so
// words are assembled through memcpy: no alignment assumption, and the
// value is the little-endian one the stored hashes were made with.
inline uint32_t ReadLE32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  // On a big-endian host the bytes are swapped so the word matches the little-endian value.
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

inline uint32_t MixWord(uint32_t k) {
  k *= kM;
  k ^= k >> kR;
  k *= kM;
  return k;
}

}  // namespace

uint64_t MurmurHash64B(const void* data, int lengthInBytes, uint32_t seedLow, uint32_t seedHigh) {
  // A negative length is treated as 0, so only the seeds and the final mixing shape the result.
  int len = lengthInBytes < 0 ? 0 : lengthInBytes;
  const auto* p = static_cast<const unsigned char*>(data);
  uint32_t h1 = seedLow ^ static_cast<uint32_t>(len);
  uint32_t h2 = seedHigh;

  // Eight bytes feed both lanes per round; an 11-byte input does one round, skips the four-byte
  // step with 3 left, then takes the three-byte tail into h2.
  while (len >= 8) {
    h1 *= kM;
    h1 ^= MixWord(ReadLE32(p));
    h2 *= kM;
    h2 ^= MixWord(ReadLE32(p + 4));
    p += 8;
    len -= 8;
  }
  // With 4 to 7 bytes left, one more word goes into h1 alone, e.g. a 7-byte input puts bytes 0 to
  // 3 here and 4 to 6 into the tail.
  if (len >= 4) {
    h1 *= kM;
    h1 ^= MixWord(ReadLE32(p));
    p += 4;
    len -= 4;
  }
  switch (len) {
    case 3:
      h2 ^= static_cast<uint32_t>(p[2]) << 16;
      [[fallthrough]];
    case 2:
      h2 ^= static_cast<uint32_t>(p[1]) << 8;
      [[fallthrough]];
    case 1:
      h2 ^= p[0];
      h2 *= kM;
  }

  // Each lane is folded into the other in turn, so every input byte affects both halves of the
  // result.
  h1 ^= h2 >> 18;
  h1 *= kM;
  h2 ^= h1 >> 22;
  h2 *= kM;
  h1 ^= h2 >> 17;
  h1 *= kM;
  h2 ^= h1 >> 19;
  h2 *= kM;

  // h1 becomes the high 32 bits and h2 the low 32 bits.
  return (static_cast<uint64_t>(h1) << 32) | h2;
}

uint32_t MurmurHash2(const void* data, int lengthInBytes, uint32_t seed) {
  int len = lengthInBytes < 0 ? 0 : lengthInBytes;
  const auto* p = static_cast<const unsigned char*>(data);
  uint32_t h = seed ^ static_cast<uint32_t>(len);

  // A 6-byte input mixes one word here and its last 2 bytes through the tail switch.
  while (len >= 4) {
    h *= kM;
    h ^= MixWord(ReadLE32(p));
    p += 4;
    len -= 4;
  }
  switch (len) {
    case 3:
      h ^= static_cast<uint32_t>(p[2]) << 16;
      [[fallthrough]];
    case 2:
      h ^= static_cast<uint32_t>(p[1]) << 8;
      [[fallthrough]];
    case 1:
      h ^= p[0];
      h *= kM;
  }

  h ^= h >> 13;
  h *= kM;
  h ^= h >> 15;
  return h;
}

namespace {
uint64_t HashUtf16(std::wstring_view path, uint32_t low, uint32_t high) {
  const std::string bytes = text::WideToUtf16LE(path);
  // The UTF-16LE bytes are twice the code-unit count; the size is narrowed to int for the hash's
  // length parameter.
  return MurmurHash64B(bytes.data(), static_cast<int>(bytes.size()), low, high);
}
}  // namespace

uint64_t MakePathKey(std::wstring_view path) { return HashUtf16(path, kCidSeedLow, kCidSeedHigh); }

uint64_t MakeQueueKey(std::wstring_view path) { return HashUtf16(path, kQueueSeed, kQueueSeed); }

uint32_t HashCommandName(std::string_view name) {
  return MurmurHash2(name.data(), static_cast<int>(name.size()), kCommandSeed);
}

}  // namespace hashing

}  // namespace core
