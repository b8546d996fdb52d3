/*
 * Converts a finished peak scan to and from its stored chunk container. Build fills a container
 * made by MakeContainer chunk by chunk and writes it into out; Parse reads a blob into a container
 * of the same type, marker and version and then looks each chunk up with FindChunk. IsStorable
 * states which results are fit to be stored.
 */
#include "audio/PeakCacheEntry.h"

#include <algorithm>

namespace audio {

namespace PeakCacheEntry {

ChunkFile MakeContainer() {
  ChunkFile file(kFileType);
  file.SetMarker(kMarker);
  file.SetVersion(kVersion);
  return file;
}

bool IsStorable(const PeakScanResult& result) {
  return result.state == kPeakStateDone && (!result.points.empty() || !result.notes.empty()) &&
         result.channels <= kPeakMaxChannels;
}

void Build(const PeakScanResult& result, uint64_t streamLength, bool accuratePrescan,
           ChunkData& out) {
  ChunkFile file = MakeContainer();
  file.AddChunk(kChunkStreamLength).PutU64(streamLength);
  file.AddChunk(kChunkChannels).PutU32(result.channels);
  ChunkData& silence = file.AddChunk(kChunkSilence);
  silence.PutU32(result.silence);
  silence.PutU32(result.silenceSecond);
  ChunkData& options = file.AddChunk(kChunkOptions);
  options.PutU8(accuratePrescan ? 1 : 0);
  options.PutU8(0);

  // Clamped so Build writes at most kPeakMaxChannels triples per point even for a result
  // IsStorable would reject; Parse refuses any channel count above that.
  const uint32_t channels = std::min<uint32_t>(result.channels, kPeakMaxChannels);
  if (!result.points.empty()) {
    file.AddChunk(kChunkPointCount).PutU32(static_cast<uint32_t>(result.points.size()));
    ChunkData& points = file.AddChunk(kChunkPoints);
    // Each point takes 2 + 6 x channels bytes: a 16-bit position and three 16-bit values per
    // channel, so 14 bytes for stereo.
    points.data.reserve(result.points.size() * (2 + 6 * channels));
    float last = 0.0f;
    for (const peakDataItem_t& p : result.points) {
      // last starts at 0, so points with a negative position are dropped as well.
      if (p.position < last) continue;
      last = p.position;
      points.PutSample(p.position);
      for (uint32_t c = 0; c < channels; ++c) {
        points.PutSample(p.min[c]);
        points.PutSample(p.max[c]);
        points.PutSample(p.rms[c]);
      }
    }
  }
  if (!result.notes.empty()) {
    file.AddChunk(kChunkNoteCount).PutU32(static_cast<uint32_t>(result.notes.size()));
    ChunkData& notes = file.AddChunk(kChunkNotes);
    for (const noteDataItem_t& n : result.notes) {
      notes.PutSample(n.time);
      notes.PutU8(static_cast<uint8_t>(n.note));
      notes.PutU8(static_cast<uint8_t>(n.velocity));
      notes.PutU8(static_cast<uint8_t>(n.instrument));
    }
  }
  file.Write(out);
}

bool Parse(const ChunkData& blob, bool accuratePrescan, PeakScanResult& result) {
  result.Clear();
  result.state = kPeakStateFailed;

  ChunkFile file = MakeContainer();
  if (!file.Read(blob) || file.Version() != kVersion) return false;

  ChunkData* channels = file.FindChunk(kChunkChannels);
  if (!channels) return false;
  result.channels = channels->GetU32(0);
  if (result.channels < 1 || result.channels > kPeakMaxChannels) return false;

  if (ChunkData* silence = file.FindChunk(kChunkSilence)) {
    result.silence = silence->GetU32(0);
    result.silenceSecond = silence->GetU32(0);
  }

  ChunkData* options = file.FindChunk(kChunkOptions);
  if (!options) return false;
  const bool storedAccurate = options->GetU8(0) != 0;
  // The two OPTS bytes are read in turn: the first must match the current pre-scan setting and the
  // second must be the 0 that Build writes.
  if (storedAccurate != accuratePrescan || options->GetU8(0) != 0) return false;

  ChunkData* count = file.FindChunk(kChunkPointCount);
  ChunkData* points = file.FindChunk(kChunkPoints);
  if (!count || !points) return false;
  const uint32_t pointCount = count->GetU32(0);
  // The count is only a promise: the chunk's size bounds what is reserved,
  // and the loop ends at the chunk's end. A position that cannot be read
  // while bytes remain means a chunk of odd size, which no writer makes.
  const size_t pointBytes = 2 + 6 * static_cast<size_t>(result.channels);
  // Example: stereo points take 14 bytes, so a 140-byte PKDT reserves at most 11 entries even if
  // PKNF claims four billion.
  result.points.reserve(std::min<size_t>(pointCount, points->Size() / pointBytes + 1));
  for (uint32_t i = 0; i < pointCount && !points->AtEnd(); ++i) {
    if (!points->CanRead(2)) return false;
    peakDataItem_t p;
    p.Reset();
    p.position = points->GetSample();
    for (uint32_t c = 0; c < result.channels; ++c) {
      p.min[c] = points->GetSample();
      p.max[c] = points->GetSample();
      p.rms[c] = points->GetSample();
    }
    result.points.push_back(p);
  }
  // Done is set once the points are read; missing or short note chunks no longer make the parse
  // fail.
  result.state = kPeakStateDone;
  std::stable_sort(result.points.begin(), result.points.end());

  ChunkData* noteCount = file.FindChunk(kChunkNoteCount);
  ChunkData* notes = file.FindChunk(kChunkNotes);
  if (noteCount && notes) {
    const uint32_t n = noteCount->GetU32(0);
    // Each event needs at least its 2-byte time left; the loop stops at the chunk's end whatever
    // NTNF claims.
    for (uint32_t i = 0; i < n && notes->CanRead(2); ++i) {
      noteDataItem_t e;
      e.time = notes->GetSample();
      e.note = notes->GetU8(0);
      e.velocity = notes->GetU8(0);
      e.instrument = notes->GetU8(0);
      result.notes.push_back(e);
    }
  }
  return true;
}

}  // namespace PeakCacheEntry

}  // namespace audio
