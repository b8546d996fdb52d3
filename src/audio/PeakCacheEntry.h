// The stored form of one file's finished peak scan: a QVPK chunk container
// (ChunkFile.h) kept as a blob in the waveform storage.
//
// Chunks, in the order written: STLN (u64 decoded stream length), NCHN (u32
// channel count, 1..8), SIBY (u32 leading silence, u32 second value), OPTS
// (u8 1 when the accurate pre-scan was on, u8 0), then PKNF/PKDT (u32 point
// count; per point its position and per channel min, max and rms, each a
// 16-bit sample) when there are points, and NTNF/NTDT (u32 event count; per
// event a 16-bit time and three bytes: note, velocity, instrument) when
// there are note events. The entry ends with its own marker, 43 55 4E 54.
#pragma once

#include <cstdint>

#include "audio/ChunkFile.h"
#include "audio/PeakTypes.h"

namespace audio {

namespace PeakCacheEntry {

inline constexpr uint32_t kFileType = FourCC("QVPK");
inline constexpr uint32_t kMarker = 0x544E5543;  // bytes 43 55 4E 54
inline constexpr uint16_t kVersion = 1;

inline constexpr uint32_t kChunkStreamLength = FourCC("STLN");
inline constexpr uint32_t kChunkChannels = FourCC("NCHN");
inline constexpr uint32_t kChunkSilence = FourCC("SIBY");
inline constexpr uint32_t kChunkOptions = FourCC("OPTS");
inline constexpr uint32_t kChunkPointCount = FourCC("PKNF");
inline constexpr uint32_t kChunkPoints = FourCC("PKDT");
inline constexpr uint32_t kChunkNoteCount = FourCC("NTNF");
inline constexpr uint32_t kChunkNotes = FourCC("NTDT");

// An empty container of the entry's type, marker and version.
ChunkFile MakeContainer();

// Whether a result may be stored at all: done, with points or notes, and
// at most eight channels.
bool IsStorable(const PeakScanResult& result);

// Serialises a result. A point whose position lies below that of the last
// point written is left out of PKDT while PKNF keeps the full count: stored
// readers stop at the end of PKDT, so the entry stays readable.
void Build(const PeakScanResult& result, uint64_t streamLength, bool accuratePrescan,
           ChunkData& out);

// Fills `result` from a stored entry. The result is first cleared and put
// in the failed state; on success it is done, its points sorted by
// position. False leaves whatever was read so far, still failed: an entry
// of another type or version, without the marker, with a chunk past its
// end, without NCHN, OPTS, PKNF or PKDT, with a channel count outside
// 1..8, made under the other pre-scan setting, or whose point chunk ends
// inside a sample value. The point and event loops end at their chunk's
// end, whatever count the entry claims.
bool Parse(const ChunkData& blob, bool accuratePrescan, PeakScanResult& result);

}  // namespace PeakCacheEntry

}  // namespace audio
