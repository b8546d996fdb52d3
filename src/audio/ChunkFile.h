// A small tagged-chunk container, serialised to and from a byte buffer.
//
// Layout, little-endian and unaligned: a four-byte file type, a u32 chunk
// count, a u16 version, then each chunk as a four-byte id, a u32 length and
// that many bytes, then a four-byte end marker. Every value is written byte
// by byte, so the stored form does not depend on the host or on struct
// padding. The peak cache keeps its entries in this form (PeakCacheEntry.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace audio {

// A four-character code whose first character is the lowest byte, so its
// bytes in memory read as the text: FourCC("QVPK") is 51 56 50 4B.
constexpr uint32_t FourCC(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

// One chunk's bytes with a read position; also the writer's output buffer
// and the reader's input.
class ChunkData {
 public:
  ChunkData() = default;
  explicit ChunkData(uint32_t chunkId) : id(chunkId) {}

  // Appending.
  void PutU8(uint8_t v) { data.push_back(v); }
  void PutU16(uint16_t v);
  void PutU32(uint32_t v);
  void PutU64(uint64_t v);
  // A sample value in [-1, 1] as a signed 16-bit fraction of 32767; values
  // beyond the range are clamped and NaN is written as 0.
  void PutSample(float v);
  void PutBytes(const void* bytes, size_t n);

  // Reading at the read position, which advances. With fewer bytes left
  // than the value needs, the default comes back and nothing advances.
  uint8_t GetU8(uint8_t def = 0);
  uint16_t GetU16(uint16_t def = 0);
  uint32_t GetU32(uint32_t def = 0);
  uint64_t GetU64(uint64_t def = 0);
  // s / 32767 clamped to [-1, 1]; 0 when fewer than 2 bytes remain.
  float GetSample();
  // n bytes into out; when fewer remain, out is zero-filled and 0 returned.
  size_t GetBytes(void* out, size_t n);

  bool CanRead(size_t n) const { return readPos <= data.size() && data.size() - readPos >= n; }
  bool AtEnd() const { return readPos >= data.size(); }
  size_t Size() const { return data.size(); }
  void Clear() {
    data.clear();
    offset = 0;
    readPos = 0;
  }

  uint32_t id = 0;
  uint64_t offset = 0;  // of the chunk's header in the serialised form
  std::vector<uint8_t> data;
  uint8_t flag = 0;  // never set; kept for layout parity with stored readers
  uint32_t readPos = 0;
};

class ChunkFile {
 public:
  // Codes left in LastError() by Read. kErrEmpty goes with success.
  enum Error : int32_t {
    kErrNone = 0,
    kErrEmpty = 3,
    kErrType = 4,
    kErrLength = 6,
    kErrMemory = 7,
    kErrShort = 8,
    kErrMarker = 9,
  };

  static constexpr uint32_t kDefaultMarker = FourCC("EOF ");

  explicit ChunkFile(uint32_t fileType) : fileType_(fileType) {}

  // Ids may repeat. The reference stays valid while the container lives
  // and no Read replaces its chunks.
  ChunkData& AddChunk(uint32_t id);
  // The n-th chunk with this id, counting from 0 in order of addition.
  ChunkData* FindChunk(uint32_t id, int n = 0);
  const std::deque<ChunkData>& Chunks() const { return chunks_; }

  // Always succeeds; the output is cleared first.
  void Write(ChunkData& out);
  // Parses `in` from its first byte. An empty input succeeds with no chunks
  // (error kErrEmpty). On failure the chunks read so far stay and the error
  // says why.
  bool Read(const ChunkData& in);

  uint32_t FileType() const { return fileType_; }
  uint32_t Marker() const { return marker_; }
  void SetMarker(uint32_t marker) { marker_ = marker; }
  uint16_t Version() const { return version_; }
  void SetVersion(uint16_t version) { version_ = version; }
  int32_t LastError() const { return error_; }

  // Makes the reader's chunk allocation fail for lengths the hook accepts,
  // so the out-of-memory path can be exercised. Null restores the default.
  using AllocationFailureHook = bool (*)(uint32_t length);
  static void SetAllocationFailureHookForTesting(AllocationFailureHook hook);

 private:
  uint32_t fileType_;
  uint32_t marker_ = kDefaultMarker;
  // A deque so that AddChunk's references survive later additions.
  std::deque<ChunkData> chunks_;
  uint16_t version_ = 1;
  int32_t error_ = kErrNone;
};

}  // namespace audio
