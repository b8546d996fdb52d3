#include "audio/PeakPoints.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/PeakThread.h"

namespace audio {

namespace {

constexpr uint32_t kDataFloat = 0x40000000;
constexpr uint32_t kDataFailed = 0xFFFFFFFF;
constexpr uint32_t kSample8Bits = 1;

// A NaN or an infinity of a float file counts as silence: one would poison
// the RMS sum and the extremes of the whole point.
inline float Finite(float v) {
  return std::fabs(v) <= std::numeric_limits<float>::max() ? v : 0.0f;
}

// The extremes and the sums of squares of a block of interleaved frames, per
// channel, into point and sums (the first `kept` of `chans` channels).
// Frame by frame: for the tail of a block and for files of more than eight
// channels.
template <bool kRms>
void AccumulateFrames(const float* s, uint32_t frames, uint32_t chans, uint32_t kept,
                      peakDataItem_t& point, float* sums) {
  for (uint32_t f = 0; f < frames; ++f, s += chans) {
    for (uint32_t c = 0; c < kept; ++c) {
      const float v = Finite(s[c]);
      if (v > point.max[c]) point.max[c] = v;
      if (v < point.min[c]) point.min[c] = v;
      if (kRms) sums[c] += v * v;
    }
  }
}

// The same over runs of kLanes samples, a whole number of frames each, so
// that lane i always holds channel i % chans: every lane is independent and
// the loop vectorises. Returns the frames consumed; the caller does the rest
// frame by frame.
template <uint32_t kLanes, bool kRms>
uint32_t AccumulateRuns(const float* s, uint32_t frames, uint32_t chans, peakDataItem_t& point,
                        float* sums) {
  const uint32_t perRun = kLanes / chans;
  const uint32_t runs = frames / perRun;
  if (runs == 0) return 0;
  float mn[kLanes], mx[kLanes], sq[kLanes];
  for (uint32_t i = 0; i < kLanes; ++i) {
    mn[i] = point.min[i % chans];
    mx[i] = point.max[i % chans];
    sq[i] = 0.0f;
  }
  for (uint32_t r = 0; r < runs; ++r, s += kLanes) {
    for (uint32_t i = 0; i < kLanes; ++i) {
      const float v = Finite(s[i]);
      mx[i] = v > mx[i] ? v : mx[i];
      mn[i] = v < mn[i] ? v : mn[i];
      if (kRms) sq[i] += v * v;
    }
  }
  for (uint32_t i = 0; i < kLanes; ++i) {
    const uint32_t c = i % chans;
    point.max[c] = std::max(point.max[c], mx[i]);
    point.min[c] = std::min(point.min[c], mn[i]);
    if (kRms) sums[c] += sq[i];
  }
  return runs * perRun;
}

template <bool kRms>
void Accumulate(const float* s, uint32_t frames, uint32_t chans, peakDataItem_t& point,
                float* sums) {
  uint32_t done = 0;
  switch (chans) {
    case 1:
    case 2:
    case 4:
    case 8:
      done = AccumulateRuns<8, kRms>(s, frames, chans, point, sums);
      break;
    case 3:
    case 6:
      done = AccumulateRuns<24, kRms>(s, frames, chans, point, sums);
      break;
    case 5:
      done = AccumulateRuns<40, kRms>(s, frames, chans, point, sums);
      break;
    case 7:
      done = AccumulateRuns<56, kRms>(s, frames, chans, point, sums);
      break;
    default:
      break;
  }
  AccumulateFrames<kRms>(s + static_cast<size_t>(done) * chans, frames - done, chans,
                         std::min<uint32_t>(chans, kPeakMaxChannels), point, sums);
}

// Samples no louder than the smallest step of the source's resolution
// (6 dB per bit) count as silence.
float SilenceThreshold(const PeakChannelInfo& info) {
  const uint32_t bits = info.origres != 0 ? info.origres : ((info.flags & kSample8Bits) ? 8 : 16);
  return static_cast<float>(std::pow(10.0, -6.0 * bits * 0.05));
}

}  // namespace

PeakPointReader::PeakPointReader(PeakDecoder& decoder, uint32_t channel,
                                 const PeakChannelInfo& info, uint64_t length, PeakRms rms,
                                 std::vector<float>& buffer)
    : decoder_(decoder),
      channel_(channel),
      chans_(info.chans),
      kept_(std::min<uint32_t>(info.chans, kPeakMaxChannels)),
      rms_(rms),
      threshold_(SilenceThreshold(info)),
      framesPerPoint_(
          TPeakThread::FramesPerPoint(length, info.freq, info.chans, info.origres, info.flags)),
      framesPerRequest_(std::min(framesPerPoint_, TPeakThread::kMaxFramesPerRequest)),
      buffer_(buffer) {
  buffer_.resize(static_cast<size_t>(framesPerRequest_) * chans_);
}

bool PeakPointReader::Next(peakDataItem_t& point, uint32_t& silence) {
  point.Reset();
  float sums[kPeakMaxChannels] = {};
  uint32_t framesDone = 0;
  bool gotData = false;
  while (framesDone < framesPerPoint_) {
    const uint32_t want = std::min(framesPerPoint_ - framesDone, framesPerRequest_);
    uint32_t frames = 0;
    if (!Request(want, frames)) break;
    gotData = true;
    Take(buffer_.data(), frames, point, sums, silence);
    framesDone += frames;
    if (frames < want) break;
  }
  if (!gotData) return false;
  if (rms_ == PeakRms::kCompute) {
    for (uint32_t c = 0; c < kept_; ++c)
      point.rms[c] =
          framesDone ? TPeakThread::FastRoot(sums[c] / static_cast<float>(framesDone)) : 0.0f;
  }
  return true;
}

bool PeakPointReader::Request(uint32_t want, uint32_t& frames) {
  const uint32_t bytes = want * chans_ * 4;
  const uint32_t got = decoder_.GetData(channel_, buffer_.data(), bytes | kDataFloat);
  if (got == 0 || got == kDataFailed || static_cast<int32_t>(got) < 0) return false;
  frames = std::min(got / chans_ / 4, want);
  return true;
}

void PeakPointReader::Take(const float* s, uint32_t frames, peakDataItem_t& point, float* sums,
                           uint32_t& silence) {
  // Frame by frame only while the start may still be silent; the rest of
  // the file goes through the fast path.
  const uint32_t slow = leadingSilence_ ? TakeLeadingSilence(s, frames, point, sums, silence) : 0;
  s += static_cast<size_t>(slow) * chans_;
  if (rms_ == PeakRms::kCompute)
    Accumulate<true>(s, frames - slow, chans_, point, sums);
  else
    Accumulate<false>(s, frames - slow, chans_, point, sums);
}

uint32_t PeakPointReader::TakeLeadingSilence(const float* s, uint32_t frames, peakDataItem_t& point,
                                             float* sums, uint32_t& silence) {
  const bool withRms = rms_ == PeakRms::kCompute;
  for (uint32_t f = 0; f < frames; ++f, s += chans_) {
    bool frameSilent = true;
    for (uint32_t c = 0; c < kept_; ++c) {
      const float v = Finite(s[c]);
      if (v > point.max[c]) point.max[c] = v;
      if (v < point.min[c]) point.min[c] = v;
      if (withRms) sums[c] += v * v;
      if (frameSilent && std::fabs(v) > threshold_) frameSilent = false;
    }
    if (!frameSilent) {
      leadingSilence_ = false;
      return f + 1;
    }
    silence += 4 * chans_;
  }
  return frames;
}

}  // namespace audio
