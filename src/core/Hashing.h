// The 64-bit and 32-bit hashes that identify files, queue items and hotkey
// commands.
//
// The cid of a path is stored in every database, so the exact bytes fed to
// the hash and the seeds are fixed for good: the UTF-16 code units of the
// path, little-endian, no terminator. Paths are hashed as given. File names
// on this platform are case-sensitive, so "a.mp3" and "A.mp3" are two files
// with two cids and must never share tags, marks or peaks.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

namespace core {

namespace hashing {

// The published MurmurHash2 64-bit variant for 32-bit machines, with its
// seed given as two 32-bit lanes: seedLow starts the first lane (XOR the
// length), seedHigh the second. A negative length hashes as empty input.
uint64_t MurmurHash64B(const void* data, int lengthInBytes, uint32_t seedLow, uint32_t seedHigh);

// The published 32-bit MurmurHash2.
uint32_t MurmurHash2(const void* data, int lengthInBytes, uint32_t seed);

inline constexpr uint32_t kCidSeedLow = 0xFFEEBABE;
inline constexpr uint32_t kCidSeedHigh = 0xC0;
inline constexpr uint32_t kQueueSeed = 0x12345678;
inline constexpr uint32_t kCommandSeed = 0xB311B311;

// The cid: identity of a file in the databases, the file list and the peak
// map. The empty path has a cid too (the hash of no bytes).
uint64_t MakePathKey(std::wstring_view path);

// The de-duplication key of a work queue; both seed lanes 0x12345678.
uint64_t MakeQueueKey(std::wstring_view path);

// The key of a global-hotkey command name: its 8-bit characters as they are.
uint32_t HashCommandName(std::string_view name);

// The databases keep the cid's 64 bits in a signed integer column.
constexpr int64_t CidToStored(uint64_t cid) { return std::bit_cast<int64_t>(cid); }
constexpr uint64_t CidFromStored(int64_t stored) { return std::bit_cast<uint64_t>(stored); }

}  // namespace hashing

}  // namespace core
