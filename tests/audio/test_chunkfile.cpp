/*
 * Pins the chunk container's byte layout and reader error codes, and the peak cache entry built on
 * it. A container is a header of a four-byte type, a chunk count and a two-byte version, then
 * chunks of a four-byte id, a four-byte little-endian length and the payload, then a four-byte end
 * marker. ChunkData carries bytes with a read cursor, and typed getters give a default when too
 * few bytes remain. PeakCacheEntry::Build writes a scan result as such a container, and Parse
 * reads it back or marks the result failed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "audio/ChunkFile.h"
#include "audio/PeakCacheEntry.h"

using namespace audio;

namespace {

using Bytes = std::vector<uint8_t>;

ChunkData FromBytes(const Bytes& bytes) {
  ChunkData d;
  d.data = bytes;
  return d;
}

// A stereo result with two points and one note; the golden bytes below
// pin its stored form.
PeakScanResult SmallStereo() {
  PeakScanResult r;
  r.state = kPeakStateDone;
  r.channels = 2;
  r.silence = 8;
  peakDataItem_t p;
  // Reset fills every channel slot; only slots 0 and 1 are set, so later slots keep their reset
  // values, which the golden test checks after Parse.
  p.Reset();
  p.position = 0.0f;
  p.min[0] = -0.5f;
  p.max[0] = 0.5f;
  p.rms[0] = 0.25f;
  p.min[1] = -1.0f;
  p.max[1] = 1.0f;
  p.rms[1] = 0.0f;
  r.points.push_back(p);
  // The second point reuses the first one's channel values at a later position.
  p.position = 0.5f;
  r.points.push_back(p);
  noteDataItem_t n;
  n.time = 0.5f;
  n.note = 60;
  n.velocity = 127;
  n.instrument = 3;
  r.notes.push_back(n);
  return r;
}

TEST(ChunkFileTest, EmptyContainerIsFourteenExactBytes) {
  ChunkFile file(FourCC("QVPK"));
  ChunkData out;
  file.Write(out);
  // Type id, a zero chunk count, version 1 in two bytes, then the end marker: 4 + 4 + 2 + 4 = 14.
  EXPECT_EQ(out.data, (Bytes{0x51, 0x56, 0x50, 0x4B, 0, 0, 0, 0, 1, 0, 0x45, 0x4F, 0x46, 0x20}));

  ChunkFile back(FourCC("QVPK"));
  EXPECT_TRUE(back.Read(out));
  EXPECT_EQ(back.LastError(), 0);
  EXPECT_TRUE(back.Chunks().empty());
}

TEST(ChunkFileTest, RoundTripKeepsChunksInOrderWithRepeatedIds) {
  ChunkFile file(FourCC("TEST"));
  file.AddChunk(FourCC("AAAA")).PutU32(7);
  // AddChunk returns a reference into the file; the later PutU16 shows it stays usable after
  // another chunk is added.
  ChunkData& big = file.AddChunk(FourCC("BBBB"));
  big.PutU64(0x0102030405060708ULL);
  file.AddChunk(FourCC("AAAA"));  // empty, and a second of its id
  big.PutU16(0xBEEF);             // the reference survives later additions
  ChunkData out;
  file.Write(out);

  ChunkFile back(FourCC("TEST"));
  ASSERT_TRUE(back.Read(out));
  ASSERT_EQ(back.Chunks().size(), 3u);
  // FindChunk's index counts chunks of one id from 0; index 2 is past the two AAAA chunks and
  // gives null.
  EXPECT_EQ(back.FindChunk(FourCC("AAAA"))->GetU32(0), 7u);
  ChunkData* second = back.FindChunk(FourCC("AAAA"), 1);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->AtEnd());
  EXPECT_EQ(back.FindChunk(FourCC("AAAA"), 2), nullptr);
  ChunkData* b = back.FindChunk(FourCC("BBBB"));
  // 22 is the 10-byte header plus the first chunk's 4-byte id, 4-byte length and 4-byte payload,
  // where BBBB begins in the blob.
  EXPECT_EQ(b->offset, 22u);
  // Each typed read moves the cursor, so GetU16 picks up the two bytes after the eight read by
  // GetU64.
  EXPECT_EQ(b->GetU64(0), 0x0102030405060708ULL);
  EXPECT_EQ(b->GetU16(0), 0xBEEF);
  EXPECT_EQ(b->GetU8(0x5A), 0x5A);  // past the end: the default, no advance
}

TEST(ChunkFileTest, SampleCoding) {
  struct Case {
    float value;
    uint8_t lo, hi;
  };
  // A sample is stored as value times 32767, clamped to plus or minus one and truncated, in a
  // little-endian 16-bit word: 0.5 gives 16383.5, kept as 16383 or 0x3FFF, and -3.0 clamps to
  // -32767 or 0x8001. NaN is stored as 0.
  const Case cases[] = {
      {0.5f, 0xFF, 0x3F},     {-0.5f, 0x01, 0xC0}, {1.0f, 0xFF, 0x7F},
      {2.0f, 0xFF, 0x7F},     {-3.0f, 0x01, 0x80}, {std::numeric_limits<float>::quiet_NaN(), 0, 0},
      {INFINITY, 0xFF, 0x7F},
  };
  for (const Case& c : cases) {
    ChunkData d;
    d.PutSample(c.value);
    EXPECT_EQ(d.data, (Bytes{c.lo, c.hi})) << c.value;
  }

  struct Back {
    int16_t stored;
    float expected;
  };
  // Reading divides by 32767, so -32768 would fall below -1 and is clamped to -1.
  const Back backs[] = {{32767, 1.0f}, {-32767, -1.0f}, {-32768, -1.0f}, {0, 0.0f}};
  for (const Back& b : backs) {
    ChunkData d;
    d.PutU16(static_cast<uint16_t>(b.stored));
    EXPECT_EQ(d.GetSample(), b.expected) << b.stored;
  }
  // A lone byte is too short for a sample, so 0 comes back; GetBytes asking for 4 returns 0 and
  // clears the buffer.
  ChunkData one = FromBytes({0x12});
  EXPECT_EQ(one.GetSample(), 0.0f);
  uint8_t buf[4] = {9, 9, 9, 9};
  EXPECT_EQ(one.GetBytes(buf, 4), 0u);
  EXPECT_EQ(buf[0] + buf[1] + buf[2] + buf[3], 0);
}

// Each broken blob fails with its own code.
TEST(ChunkFileTest, ReaderErrorCodes) {
  // A TEST header with a chunk count of 1 and version 1, ten bytes in all.
  const Bytes head = {'T', 'E', 'S', 'T', 1, 0, 0, 0, 1, 0};
  auto with = [&](const Bytes& tail) {
    Bytes b = head;
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  struct Case {
    const char* name;
    Bytes blob;
    bool ok;
    int error;
  };
  // The length is checked from the chunk's start at byte 10: with length 11 the blob is 20 bytes
  // and 10 + 11 passes its end, code 6, while in short data 10 + 6 fits a 22-byte blob but only 4
  // payload bytes follow, code 8. After the counted chunks the marker must come, so a missing
  // marker or an extra chunk gives 9.
  const Case cases[] = {
      {"empty", {}, true, 3},
      {"wrong type", {'X', 'E', 'S', 'T', 0, 0, 0, 0, 1, 0, 'E', 'O', 'F', ' '}, false, 4},
      {"short type", {'T', 'E'}, false, 4},
      {"length past end", with({'A', 'A', 'A', 'A', 11, 0, 0, 0, 1, 2}), false, 6},
      {"length all bits", with({'A', 'A', 'A', 'A', 0xFF, 0xFF, 0xFF, 0xFF, 1, 2}), false, 6},
      // offset + L fits, but the header itself leaves fewer than L bytes
      {"short data", with({'A', 'A', 'A', 'A', 6, 0, 0, 0, 1, 2, 3, 4}), false, 8},
      {"no marker", with({'A', 'A', 'A', 'A', 1, 0, 0, 0, 9}), false, 9},
      {"count too high, no marker", with({'A', 'A', 'A', 'A', 0, 0, 0, 0}), false, 9},
      {"trailing bytes instead of marker",
       with({'A', 'A', 'A', 'A', 0, 0, 0, 0, 'B', 'B', 'B', 'B', 0, 0, 0, 0}), false, 9},
      {"complete", with({'A', 'A', 'A', 'A', 1, 0, 0, 0, 9, 'E', 'O', 'F', ' '}), true, 0},
  };
  for (const Case& c : cases) {
    ChunkFile file(FourCC("TEST"));
    EXPECT_EQ(file.Read(FromBytes(c.blob)), c.ok) << c.name;
    EXPECT_EQ(file.LastError(), c.error) << c.name;
  }
}

TEST(ChunkFileTest, AllocationFailureIsErrorSeven) {
  ChunkFile file(FourCC("TEST"));
  file.AddChunk(FourCC("AAAA")).PutU32(1);
  ChunkData out;
  file.Write(out);
  // The hook is global and here refuses every allocation; it is cleared before the same object
  // reads again, or later tests would inherit it.
  ChunkFile::SetAllocationFailureHookForTesting([](uint32_t) { return true; });
  ChunkFile back(FourCC("TEST"));
  EXPECT_FALSE(back.Read(out));
  EXPECT_EQ(back.LastError(), 7);
  ChunkFile::SetAllocationFailureHookForTesting(nullptr);
  EXPECT_TRUE(back.Read(out));
}

TEST(PeakCacheEntryTest, SmallStereoEntryMatchesGoldenBytes) {
  ChunkData out;
  // The third argument is the accuracy setting; Parse must get the same one, as the first rejected
  // case shows.
  PeakCacheEntry::Build(SmallStereo(), 1000, true, out);
  const Bytes golden = {
      0x51, 0x56, 0x50, 0x4B, 8,    0,    0,    0,    1,    0,  // QVPK, 8 chunks, version 1
      'S',  'T',  'L',  'N',  8,    0,    0,    0,    0xE8, 0x03, 0,    0,    0,   0,   0,   0,
      'N',  'C',  'H',  'N',  4,    0,    0,    0,    2,    0,    0,    0,    'S', 'I', 'B', 'Y',
      8,    0,    0,    0,    8,    0,    0,    0,    0,    0,    0,    0,    'O', 'P', 'T', 'S',
      2,    0,    0,    0,    1,    0,    'P',  'K',  'N',  'F',  4,    0,    0,   0,   2,   0,
      0,    0,    'P',  'K',  'D',  'T',  28,   0,    0,    0,    0x00, 0x00,  // position 0
      0x01, 0xC0, 0xFF, 0x3F, 0xFF, 0x1F,  // ch 0: -0.5, 0.5, 0.25
      0x01, 0x80, 0xFF, 0x7F, 0x00, 0x00,  // ch 1: -1, 1, 0
      0xFF, 0x3F,                          // position 0.5
      0x01, 0xC0, 0xFF, 0x3F, 0xFF, 0x1F, 0x01, 0x80, 0xFF, 0x7F, 0x00, 0x00, 'N', 'T', 'N', 'F',
      4,    0,    0,    0,    1,    0,    0,    0,    'N',  'T',  'D',  'T',  5,   0,   0,   0,
      0xFF, 0x3F, 60,   127,  3,    0x43, 0x55, 0x4E, 0x54};
  EXPECT_EQ(out.data, golden);

  PeakScanResult back;
  ASSERT_TRUE(PeakCacheEntry::Parse(out, true, back));
  EXPECT_EQ(back.state, kPeakStateDone);
  EXPECT_EQ(back.channels, 2u);
  EXPECT_EQ(back.silence, 8u);
  ASSERT_EQ(back.points.size(), 2u);
  // Positions pass through the 16-bit sample coding, so 0.5 returns as 16383 / 32767 and needs a
  // tolerance, while -1 maps to -32767 and back exactly.
  EXPECT_NEAR(back.points[1].position, 0.5f, 1e-4);
  EXPECT_NEAR(back.points[0].min[0], -0.5f, 1e-4);
  EXPECT_EQ(back.points[0].min[1], -1.0f);
  EXPECT_EQ(back.points[0].min[2], 1.0f);  // unkept channels keep the reset values
  ASSERT_EQ(back.notes.size(), 1u);
  EXPECT_EQ(back.notes[0].note, 60u);
  EXPECT_EQ(back.notes[0].velocity, 127u);
  EXPECT_EQ(back.notes[0].instrument, 3u);
}

TEST(PeakCacheEntryTest, BackwardPositionDropsOnePointAndReaderStopsAtChunkEnd) {
  PeakScanResult r = SmallStereo();
  peakDataItem_t p = r.points[1];
  // Build leaves out a point whose position goes backwards but still writes 4 into the point count
  // chunk.
  p.position = 0.25f;  // behind 0.5: left out of PKDT
  r.points.push_back(p);
  p.position = 0.75f;
  r.points.push_back(p);
  ChunkData out;
  PeakCacheEntry::Build(r, 1000, false, out);
  ChunkFile file = PeakCacheEntry::MakeContainer();
  ASSERT_TRUE(file.Read(out));
  EXPECT_EQ(file.FindChunk(PeakCacheEntry::kChunkPointCount)->GetU32(0), 4u);
  // Each point takes 14 bytes: a 2-byte position plus min, max and rms for 2 channels at 2 bytes
  // each.
  EXPECT_EQ(file.FindChunk(PeakCacheEntry::kChunkPoints)->Size(), 3u * 14);

  PeakScanResult back;
  // The count says 4, but Parse stops at the end of the point data after 3.
  ASSERT_TRUE(PeakCacheEntry::Parse(out, false, back));
  ASSERT_EQ(back.points.size(), 3u);
  EXPECT_NEAR(back.points[2].position, 0.75f, 1e-4);
}

// Patches one chunk's bytes of a valid entry and reads it back.
TEST(PeakCacheEntryTest, RejectedEntries) {
  ChunkData good;
  PeakCacheEntry::Build(SmallStereo(), 1000, false, good);

  // Reads the good entry, swaps one chunk's payload and writes the container again, so only that
  // chunk differs.
  auto patched = [&](uint32_t id, const Bytes& payload) {
    ChunkFile file = PeakCacheEntry::MakeContainer();
    EXPECT_TRUE(file.Read(good));
    file.FindChunk(id)->data = payload;
    ChunkData out;
    file.Write(out);
    return out;
  };
  struct Case {
    const char* name;
    ChunkData blob;
    bool accurate;
  };
  ChunkData version2 = good;
  // Byte 8 is the low byte of the header version.
  version2.data[8] = 2;
  ChunkData noMarker = good;
  noMarker.data.resize(noMarker.data.size() - 4);
  ChunkData truncated = good;
  truncated.data.resize(truncated.data.size() - 9);
  const Case cases[] = {
      {"options from the other setting", good, true},
      {"options second byte", patched(PeakCacheEntry::kChunkOptions, {0, 1}), false},
      {"no channels", patched(PeakCacheEntry::kChunkChannels, {0, 0, 0, 0}), false},
      {"nine channels", patched(PeakCacheEntry::kChunkChannels, {9, 0, 0, 0}), false},
      {"version 2", version2, false},
      {"marker missing", noMarker, false},
      {"truncated blob", truncated, false},
  };
  for (const Case& c : cases) {
    PeakScanResult r;
    EXPECT_FALSE(PeakCacheEntry::Parse(c.blob, c.accurate, r)) << c.name;
    EXPECT_EQ(r.state, kPeakStateFailed) << c.name;
  }

  PeakScanResult r;
  EXPECT_TRUE(PeakCacheEntry::Parse(good, false, r));
}

TEST(PeakCacheEntryTest, ShortPointAndNoteChunksYieldFewerItems) {
  ChunkData good;
  PeakCacheEntry::Build(SmallStereo(), 1000, false, good);
  ChunkFile file = PeakCacheEntry::MakeContainer();
  ASSERT_TRUE(file.Read(good));
  // 17 bytes: one full point and 3 more, enough for the second point's position only, so its later
  // values read 0.
  file.FindChunk(PeakCacheEntry::kChunkPoints)->data.resize(14 + 3);  // one and a bit
  // The count claims 5 notes over one 5-byte note, and Parse keeps just the one.
  file.FindChunk(PeakCacheEntry::kChunkNoteCount)->data = {5, 0, 0, 0};
  ChunkData out;
  file.Write(out);

  PeakScanResult r;
  ASSERT_TRUE(PeakCacheEntry::Parse(out, false, r));
  ASSERT_EQ(r.points.size(), 2u);
  EXPECT_EQ(r.points[1].max[0], 0.0f);  // typed reads past the end give 0
  EXPECT_EQ(r.notes.size(), 1u);
}

// PKNF claims 0xFFFFFFFF points over a PKDT of odd length: the reads that
// cannot be satisfied must end the loop instead of appending empty points
// four billion times.
TEST(PeakCacheEntryTest, DamagedPointCountOverOddChunkEndsAtChunkEnd) {
  const char* const kEntry =
      "5156504b06000000010053544c4e08000000e8030000000000004e43484e0400000001000000534942590800"
      "000000000000000000004f505453020000000000504b4e4604000000ffffffff504b4454010000000143554e"
      "54";
  Bytes bytes;
  for (const char* p = kEntry; p[0] && p[1]; p += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
  ASSERT_EQ(bytes.size(), 89u);
  PeakScanResult r;
  EXPECT_FALSE(PeakCacheEntry::Parse(FromBytes(bytes), false, r));
  EXPECT_EQ(r.state, kPeakStateFailed);
  // The loop ends at the chunk's end instead of running for the claimed count.
  EXPECT_LE(r.points.size(), 1u);

  // The same over a stereo entry whose PKDT holds one point and one stray byte.
  ChunkData good;
  PeakCacheEntry::Build(SmallStereo(), 1000, false, good);
  ChunkFile file = PeakCacheEntry::MakeContainer();
  ASSERT_TRUE(file.Read(good));
  file.FindChunk(PeakCacheEntry::kChunkPointCount)->data = {0xFF, 0xFF, 0xFF, 0xFF};
  // 15 bytes: one 14-byte point and one stray byte.
  file.FindChunk(PeakCacheEntry::kChunkPoints)->data.resize(15);
  ChunkData odd;
  file.Write(odd);
  EXPECT_FALSE(PeakCacheEntry::Parse(odd, false, r));
  // Parse still fails but keeps exactly the one whole point.
  EXPECT_EQ(r.points.size(), 1u);
}

}  // namespace
