/*
 * Serialises a ChunkFile's chunks into one little-endian byte buffer and parses such a buffer
 * back. ChunkData serves as both a single chunk and the byte stream. Its Put methods append, and
 * its Get methods read at readPos, returning the caller's default when too few bytes remain. Write
 * lays out the header, each chunk's id, length and bytes, then the marker. Read walks the same
 * layout, rebuilds chunks_ and leaves a code in error_.
 */
#include "audio/ChunkFile.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

namespace audio {

namespace {
// Shared by all ChunkFile instances; Read loads it once per non-empty chunk.
std::atomic<ChunkFile::AllocationFailureHook> g_allocationHook{nullptr};
}  // namespace

void ChunkData::PutU16(uint16_t v) {
  data.push_back(static_cast<uint8_t>(v));
  data.push_back(static_cast<uint8_t>(v >> 8));
}

void ChunkData::PutU32(uint32_t v) {
  for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ChunkData::PutU64(uint64_t v) {
  for (int i = 0; i < 8; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ChunkData::PutSample(float v) {
  // NaN compares false with everything and would survive the clamp; its
  // conversion to an integer is undefined.
  if (std::isnan(v)) v = 0.0f;
  if (v < -1.0f) v = -1.0f;
  if (v > 1.0f) v = 1.0f;
  // 0.5 gives 16383.5 and stores 16383; -1 stores -32767, so -32768 is never written here.
  const auto s = static_cast<int16_t>(v * 32767.0f);  // truncates toward zero
  PutU16(static_cast<uint16_t>(s));
}

void ChunkData::PutBytes(const void* bytes, size_t n) {
  if (n == 0) return;
  const auto* p = static_cast<const uint8_t*>(bytes);
  data.insert(data.end(), p, p + n);
}

uint8_t ChunkData::GetU8(uint8_t def) {
  if (!CanRead(1)) return def;
  return data[readPos++];
}

uint16_t ChunkData::GetU16(uint16_t def) {
  if (!CanRead(2)) return def;
  // Low byte first: stored bytes 34 12 give 0x1234.
  const uint16_t v = static_cast<uint16_t>(data[readPos] | data[readPos + 1] << 8);
  readPos += 2;
  return v;
}

uint32_t ChunkData::GetU32(uint32_t def) {
  if (!CanRead(4)) return def;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data[readPos + i]) << (8 * i);
  readPos += 4;
  return v;
}

uint64_t ChunkData::GetU64(uint64_t def) {
  if (!CanRead(8)) return def;
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(data[readPos + i]) << (8 * i);
  readPos += 8;
  return v;
}

float ChunkData::GetSample() {
  const auto s = static_cast<int16_t>(GetU16(0));
  // A stored -32768 gives just below -1 and is clamped.
  float v = static_cast<float>(s) / 32767.0f;
  if (v < -1.0f) v = -1.0f;
  if (v > 1.0f) v = 1.0f;
  return v;
}

size_t ChunkData::GetBytes(void* out, size_t n) {
  if (n == 0) return 0;
  if (!CanRead(n)) {
    std::memset(out, 0, n);
    return 0;
  }
  std::memcpy(out, data.data() + readPos, n);
  readPos += static_cast<uint32_t>(n);
  return n;
}

ChunkData& ChunkFile::AddChunk(uint32_t id) { return chunks_.emplace_back(id); }

ChunkData* ChunkFile::FindChunk(uint32_t id, int n) {
  for (auto& chunk : chunks_) {
    if (chunk.id != id) continue;
    // Counts matches down from n: with n = 1 the first match is skipped and the second returned.
    if (n-- == 0) return &chunk;
  }
  return nullptr;
}

void ChunkFile::Write(ChunkData& out) {
  out.Clear();
  out.PutU32(fileType_);
  out.PutU32(static_cast<uint32_t>(chunks_.size()));
  out.PutU16(version_);
  for (auto& chunk : chunks_) {
    // The offset of the id, not of the chunk's bytes; each header takes 8 bytes.
    chunk.offset = out.Size();
    out.PutU32(chunk.id);
    out.PutU32(static_cast<uint32_t>(chunk.data.size()));
    out.PutBytes(chunk.data.data(), chunk.data.size());
  }
  if (marker_ != 0) out.PutU32(marker_);
  error_ = kErrNone;
}

void ChunkFile::SetAllocationFailureHookForTesting(AllocationFailureHook hook) {
  g_allocationHook.store(hook);
}

bool ChunkFile::Read(const ChunkData& input) {
  error_ = kErrNone;
  chunks_.clear();
  if (input.Size() == 0) {
    error_ = kErrEmpty;
    return true;
  }
  // Work on a cursor of our own: the caller's buffer stays untouched.
  ChunkData in;
  in.data = input.data;

  if (in.GetU32(0) != fileType_) {
    error_ = kErrType;
    return false;
  }
  const uint32_t count = in.GetU32(0);
  version_ = in.GetU16(0);

  const uint64_t total = in.Size();
  // count + 1 passes: one per chunk, then one more to reach the end marker.
  for (uint64_t entry = 0; entry <= static_cast<uint64_t>(count); ++entry) {
    const uint64_t offset = in.readPos;
    if (!in.CanRead(4)) break;
    const uint32_t id = in.GetU32(0);
    if (id == marker_) return true;

    ChunkData& chunk = chunks_.emplace_back(id);
    chunk.offset = offset;
    const uint32_t length = in.GetU32(0);
    // A zero-length chunk stays in chunks_ with no bytes.
    if (length == 0) continue;
    // Both terms fit 64 bits with room to spare, so the sum cannot wrap.
    if (offset + length > total) {
      error_ = kErrLength;
      return false;
    }
    // The hook gets the chunk's length; a true answer takes the same path as a real bad_alloc and
    // leaves kErrMemory.
    const AllocationFailureHook hook = g_allocationHook.load();
    try {
      if (hook && hook(length)) throw std::bad_alloc();
      chunk.data.resize(length);
    } catch (const std::bad_alloc&) {
      error_ = kErrMemory;
      return false;
    }
    if (in.GetBytes(chunk.data.data(), length) != length) {
      error_ = kErrShort;
      return false;
    }
  }
  // Reached when the input ends or the entries run out without the marker.
  error_ = kErrMarker;
  return false;
}

}  // namespace audio
