/*
 * Checks MurmurHash2 and MurmurHash64B against reference versions written in this file, and pins
 * the keys derived from paths and command names. The references build little-endian words with
 * Word and scramble each one with Mix. Verification runs either implementation over the same key
 * sequence, so both implementations can be compared with each other and with fixed expected
 * numbers. Other tests cover every tail length at aligned and odd offsets, the UTF-16LE bytes that
 * MakePathKey and MakeQueueKey hash, case sensitivity, and storing a cid as a signed value.
 */
#include "core/Hashing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace core::hashing;

namespace {

// Straightforward restatements of the published algorithms, written apart
// from the production code: byte-wise word assembly, index loops, the tail
// as explicit ifs.
uint32_t Word(const std::vector<uint8_t>& b, size_t i) {
  // The lowest address becomes bits 0–7, so the result does not depend on host byte order: bytes
  // 01 02 03 04 give 0x04030201. The caller must keep i + 3 inside the vector.
  return uint32_t(b[i]) | uint32_t(b[i + 1]) << 8 | uint32_t(b[i + 2]) << 16 |
         uint32_t(b[i + 3]) << 24;
}

uint32_t Mix(uint32_t k) {
  const uint32_t m = 0x5bd1e995;
  // All the arithmetic wraps modulo 2^32 through uint32_t.
  k *= m;
  k ^= k >> 24;
  return k * m;
}

uint32_t RefMurmur2(const std::vector<uint8_t>& b, uint32_t seed) {
  const uint32_t m = 0x5bd1e995;
  const size_t n = b.size();
  uint32_t h = seed ^ uint32_t(n);
  size_t i = 0;
  // The condition is written as i + 4 <= n, not i <= n - 4, because n - 4 would underflow when n <
  // 4.
  for (; i + 4 <= n; i += 4) h = (h * m) ^ Mix(Word(b, i));
  const size_t rest = n - i;
  // This handles a tail of 1 to 3 bytes. For example, with rest 2 it XORs in b[i+1]<<8 and b[i],
  // then multiplies. An input whose length is a multiple of 4 skips the multiply.
  if (rest > 0) {
    if (rest >= 3) h ^= uint32_t(b[i + 2]) << 16;
    if (rest >= 2) h ^= uint32_t(b[i + 1]) << 8;
    h ^= b[i];
    h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

// Uses two 32-bit lanes. Each 8-byte block feeds its first word to h1 and its second to h2. A
// leftover 4 to 7 bytes feeds one more word to h1, and the last 0 to 3 bytes go to h2. For
// example, n = 7 sends bytes 0–3 to h1 and bytes 4–6 to h2.
uint64_t RefMurmur64B(const std::vector<uint8_t>& b, uint32_t seedLow, uint32_t seedHigh) {
  const uint32_t m = 0x5bd1e995;
  const size_t n = b.size();
  uint32_t h1 = seedLow ^ uint32_t(n);
  uint32_t h2 = seedHigh;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    h1 = (h1 * m) ^ Mix(Word(b, i));
    h2 = (h2 * m) ^ Mix(Word(b, i + 4));
  }
  if (n - i >= 4) {
    h1 = (h1 * m) ^ Mix(Word(b, i));
    i += 4;
  }
  const size_t rest = n - i;
  if (rest > 0) {
    if (rest >= 3) h2 ^= uint32_t(b[i + 2]) << 16;
    if (rest >= 2) h2 ^= uint32_t(b[i + 1]) << 8;
    h2 ^= b[i];
    h2 *= m;
  }
  // The lanes are mixed into each other. h1 forms the high half of the result and h2 the low half.
  h1 ^= h2 >> 18;
  h1 *= m;
  h2 ^= h1 >> 22;
  h2 *= m;
  h1 ^= h2 >> 17;
  h1 *= m;
  h2 ^= h1 >> 19;
  h2 *= m;
  return uint64_t(h1) << 32 | h2;
}

void PutLE(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  // Appends the lowest byte first. With bytes = 4, only the low 32 bits of the value are kept.
  for (int k = 0; k < bytes; ++k) out.push_back(uint8_t(v >> (8 * k)));
}

// The reference's verification procedure: keys {}, {0}, {0,1} ... {0..254},
// key i hashed with seed 256 - i, the results laid out little-endian and
// hashed with seed 0; the first four bytes of that, little-endian.
template <class Hash>
uint32_t Verification(Hash hash, int hashBytes) {
  std::vector<uint8_t> key;
  std::vector<uint8_t> all;
  // The key grows after it is hashed. The first call hashes the empty key with seed 256 and the
  // last hashes 0..254 with seed 1. The buffer ends 256 × hashBytes long.
  for (int i = 0; i < 256; ++i) {
    PutLE(all, hash(key, uint32_t(256 - i)), hashBytes);
    key.push_back(uint8_t(i));
  }
  // Only the low 32 bits are kept; for the 64-bit function these are the h2 lane.
  return uint32_t(hash(all, 0));
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(Hashing, VerificationProcedureMatchesReferenceAndPublishedValue) {
  // Each function is wrapped to the same signature returning uint64_t, so one Verification
  // template takes all four.
  const auto ours2 = [](const std::vector<uint8_t>& b, uint32_t seed) -> uint64_t {
    return MurmurHash2(b.data(), int(b.size()), seed);
  };
  const auto ref2 = [](const std::vector<uint8_t>& b, uint32_t seed) -> uint64_t {
    return RefMurmur2(b, seed);
  };
  // The 64-bit variant's test harness passes a 32-bit seed: high lane 0.
  const auto ours64 = [](const std::vector<uint8_t>& b, uint32_t seed) -> uint64_t {
    return MurmurHash64B(b.data(), int(b.size()), seed, 0);
  };
  const auto ref64 = [](const std::vector<uint8_t>& b, uint32_t seed) -> uint64_t {
    return RefMurmur64B(b, seed, 0);
  };

  EXPECT_EQ(Verification(ours2, 4), Verification(ref2, 4));
  EXPECT_EQ(Verification(ours64, 8), Verification(ref64, 8));
  // The published verification values of the two functions.
  EXPECT_EQ(Verification(ours2, 4), 0x27864C1Eu);
  EXPECT_EQ(Verification(ours64, 8), 0xDD537C05u);
}

TEST(Hashing, EveryTailLengthAndAlignmentMatchesReference) {
  // 0..9 bytes reach every tail case of both functions; an odd offset
  // proves the reads do not rely on alignment.
  std::vector<uint8_t> buffer(32);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = uint8_t(0xA5 ^ (i * 37));
  for (int offset = 0; offset < 2; ++offset) {
    for (int len = 0; len <= 9; ++len) {
      // The copy starts at the same offset, so the reference sees the same bytes that p points to
      // while p may be unaligned.
      const std::vector<uint8_t> bytes(buffer.begin() + offset, buffer.begin() + offset + len);
      const uint8_t* p = buffer.data() + offset;
      EXPECT_EQ(MurmurHash64B(p, len, kCidSeedLow, kCidSeedHigh),
                RefMurmur64B(bytes, kCidSeedLow, kCidSeedHigh))
          << len;
      EXPECT_EQ(MurmurHash64B(p, len, kQueueSeed, kQueueSeed),
                RefMurmur64B(bytes, kQueueSeed, kQueueSeed))
          << len;
      EXPECT_EQ(MurmurHash2(p, len, kCommandSeed), RefMurmur2(bytes, kCommandSeed)) << len;
    }
  }
}

TEST(Hashing, KeysHashTheUtf16LittleEndianBytesWithTheirSeeds) {
  // Stored in the databases: these numbers must never change.
  struct Case {
    std::wstring path;
    std::string utf16le;
    uint64_t cid;
  } cases[] = {
      {L"", "", 0x5C4BE3D3165E7951ull},
      {L"/music/a.mp3", std::string("/\0m\0u\0s\0i\0c\0/\0a\0.\0m\0p\0003\0", 24),
       0x8C40D540F06963D3ull},
      // A character above U+FFFF is hashed as its surrogate pair.
      {L"/\U0001F600.ogg", std::string("/\0\x3D\xD8\x00\xDE.\0o\0g\0g\0", 14),
       0x05202B58DA2CDA53ull},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = Bytes(c.utf16le);
    EXPECT_EQ(MakePathKey(c.path), RefMurmur64B(bytes, 0xFFEEBABE, 0xC0));
    EXPECT_EQ(MakePathKey(c.path), c.cid) << std::hex << MakePathKey(c.path);
    // The queue key uses one seed for both lanes, unlike the path key.
    EXPECT_EQ(MakeQueueKey(c.path), RefMurmur64B(bytes, 0x12345678, 0x12345678));
  }
  EXPECT_EQ(HashCommandName("transport.play"), RefMurmur2(Bytes("transport.play"), 0xB311B311));
  // std::hex prints the actual value when the check fails.
  EXPECT_EQ(HashCommandName("transport.play"), 0x30DF9F06u)
      << std::hex << HashCommandName("transport.play");
}

TEST(Hashing, PathsAreHashedAsGivenWithoutCaseFolding) {
  const std::wstring lower = L"/home/u/music/a.mp3";
  const std::wstring upper = L"/HOME/U/MUSIC/A.MP3";
  EXPECT_NE(MakePathKey(lower), MakePathKey(upper));
  EXPECT_NE(MakeQueueKey(lower), MakeQueueKey(upper));
  // Same path, different seeds, different keys.
  EXPECT_NE(MakePathKey(lower), MakeQueueKey(lower));
  // A trailing "/" is hashed as given, not stripped.
  EXPECT_NE(MakePathKey(L"/a/b"), MakePathKey(L"/a/b/"));
}

TEST(Hashing, StoredCidKeepsAllSixtyFourBits) {
  const uint64_t cids[] = {0, 1, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull,
                           0xFFFFFFFFFFFFFFFFull};
  // Storing reinterprets the bits as a signed value, so every 64-bit value survives the round
  // trip: all ones becomes -1, and the top bit alone becomes INT64_MIN.
  for (uint64_t cid : cids) EXPECT_EQ(CidFromStored(CidToStored(cid)), cid);
  EXPECT_EQ(CidToStored(0xFFFFFFFFFFFFFFFFull), -1);
  EXPECT_EQ(CidToStored(0x8000000000000000ull), INT64_MIN);
}
