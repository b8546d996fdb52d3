// The peak scanner's point loop body: reads an opened decode channel point
// by point and reduces each point's frames to per-channel extremes and, on
// request, RMS values, counting the frames of the file's silent start on
// the way. The scanner thread (PeakThread) owns the channel, the result and
// its publication; this part only does the arithmetic on decoded blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/PeakDecoder.h"
#include "audio/PeakTypes.h"

namespace audio {

enum class PeakRms { kSkip, kCompute };

class PeakPointReader {
 public:
  // channel is an opened decode channel of info's layout and length bytes;
  // info.chans must not be 0. buffer is the scanner's sample buffer, kept
  // between files so that it is allocated once; it is sized here for one
  // request.
  PeakPointReader(PeakDecoder& decoder, uint32_t channel, const PeakChannelInfo& info,
                  uint64_t length, PeakRms rms, std::vector<float>& buffer);

  // Reads the next point's frames into point (its position is left to the
  // caller). A point may span several requests, so that no single buffer
  // grows with the file's length or rate. False when the data ran out
  // before the point began. Each frame of the silent start adds 4 x
  // channels to silence.
  bool Next(peakDataItem_t& point, uint32_t& silence);

 private:
  // One request of at most want frames; nothing when the data ran out or
  // the decoder failed. May give fewer frames than asked, even none.
  bool Request(uint32_t want, uint32_t& frames);
  // Adds frames decoded frames at s to point and sums.
  void Take(const float* s, uint32_t frames, peakDataItem_t& point, float* sums, uint32_t& silence);
  // Frame by frame while the start may still be silent; returns the frames
  // it took (up to and including the first one that is not silent).
  uint32_t TakeLeadingSilence(const float* s, uint32_t frames, peakDataItem_t& point, float* sums,
                              uint32_t& silence);

  PeakDecoder& decoder_;
  const uint32_t channel_;
  const uint32_t chans_;
  const uint32_t kept_;  // the first channels that points keep
  const PeakRms rms_;
  const float threshold_;  // the loudest sample that still counts as silent
  const uint32_t framesPerPoint_;
  const uint32_t framesPerRequest_;
  std::vector<float>& buffer_;
  bool leadingSilence_ = true;
};

}  // namespace audio
