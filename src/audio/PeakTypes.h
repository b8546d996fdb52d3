// The waveform overview of a file: its peak points and note events, and the
// process-wide map through which the peak scanner hands them to the
// waveform renderer.
//
// The scanner fills one PeakScanResult per file on its own thread and copies
// the points and notes it added since the last hand-over into the shared
// map under the map's lock (the renderer reads the map under the same lock
// and watches its event). Qt-free on purpose: the renderer and the tests
// include it without pulling in the scanner.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/SharedObjects.h"

namespace audio {

// At most this many channels are kept per point; the cache holds no more.
inline constexpr int kPeakMaxChannels = 8;

// One point of the overview: the extremes and the RMS of one block of
// frames, per channel. Reset leaves min above max on purpose, so the first
// sample always replaces both; a channel that saw only negative samples
// keeps max 0 and one that saw only positive ones keeps min 1.0 unless a
// sample is lower.
struct peakDataItem_t {
  float position = 0.0f;  // fraction of the stream length, 0..1
  float min[kPeakMaxChannels] = {1, 1, 1, 1, 1, 1, 1, 1};
  float max[kPeakMaxChannels] = {};
  float rms[kPeakMaxChannels] = {};

  void Reset() {
    position = 0.0f;
    for (int c = 0; c < kPeakMaxChannels; ++c) {
      min[c] = 1.0f;
      max[c] = 0.0f;
      rms[c] = 0.0f;
    }
  }
  bool operator<(const peakDataItem_t& other) const { return position < other.position; }
};

// One note event of a tracker module.
struct noteDataItem_t {
  float time = 0.0f;        // fraction of the stream length
  uint32_t note = 0;        // high 16 bits of the instrument sync's data
  uint32_t velocity = 0;    // twice the low 16 bits, at most 127
  uint32_t instrument = 0;  // 0..63

  void Reset() { *this = noteDataItem_t(); }
};

// States of a scan result; the numbers are what the renderer tests.
enum PeakScanState : int32_t {
  kPeakStateNew = 0,
  kPeakStateScanning = 1,
  kPeakStateFailed = 2,
  kPeakStateAborted = 3,
  kPeakStateDone = 4,
};

struct PeakScanResult {
  int32_t state = kPeakStateNew;
  uint32_t timeStamp = 0;              // tick count (ms) of the last change
  uint32_t channels = 0;               // of the decoded stream; points keep at most 8
  uint32_t silence = 0;                // 4 x channels for every frame of the silent start
  uint32_t silenceSecond = 0;          // always 0; only carried through the cache
  float peak = 0.0f;                   // largest published max, clamped to [0, 1]
  std::vector<peakDataItem_t> points;  // in scan order
  uint32_t publishedPoints = 0;        // how many the shared copy already has
  std::vector<noteDataItem_t> notes;   // in sync order (shared copy: by note, highest first)
  uint32_t publishedNotes = 0;

  void Clear() {
    state = kPeakStateNew;
    timeStamp = 0;
    channels = 0;
    silence = 0;
    silenceSecond = 0;
    peak = 0.0f;
    points.clear();
    publishedPoints = 0;
    notes.clear();
    publishedNotes = 0;
  }
};

// cid of the file (hashing::MakePathKey) to its result.
using PeakResultMap = std::map<uint64_t, PeakScanResult>;
using PeakResults = core::SharedObject<PeakResultMap>;

// The one program-wide map. Lives until exit; its event is set after every
// change the scanner makes.
inline PeakResults& GetPeakResults() {
  static PeakResults results;
  return results;
}

}  // namespace audio
