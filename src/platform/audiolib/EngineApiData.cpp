// The public call that reads a channel's data: decoded frames of a decode
// channel, the level and spectrum of what a played channel sounded.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audiolib/EngineState.h"

namespace audiolib {

using namespace detail;

// ---- channel data ------------------------------------------------------------

namespace {

// Pulls frames from a decode channel; fewer at its end. 0 sets *error.
size_t PullDecode(Channel& ch, float* out, size_t frames, int* error) {
  *error = kErrEnded;
  CallLock g(ch);
  if (!g) {
    *error = kErrBusy;
    return 0;
  }
  std::vector<Segment> segs;
  std::vector<RingEvent> evs;
  size_t done = 0;
  while (done < frames && !ch.decEnded && !ch.dead) {
    segs.clear();
    size_t n = DecodeBlock(ch, out + done * ch.chans, frames - done, segs, evs,
                           SyncDelivery::Direct);
    if (n == 0) break;
    done += n;
  }
  return done;
}

// The newest frames the device took from a played channel, zero-padded.
void ReadScope(Channel& ch, float* out, size_t frames) {
  std::lock_guard<std::mutex> r(ch.ringMutex);
  const uint32_t C = ch.chans;
  uint64_t have = std::min<uint64_t>({ch.scopeWr, ch.scopeFrames, frames});
  uint64_t first = ch.scopeWr - have;
  // At most two runs: up to the ring's end, then from its start.
  if (have > 0) {
    size_t slot = size_t(first % ch.scopeFrames);
    size_t run = size_t(std::min<uint64_t>(have, ch.scopeFrames - slot));
    std::memcpy(out, ch.scope.data() + slot * C, run * C * sizeof(float));
    if (have > run)
      std::memcpy(out + run * C, ch.scope.data(), size_t(have - run) * C * sizeof(float));
  }
  std::fill(out + have * C, out + frames * C, 0.0f);
}

}  // namespace

uint32_t ChannelGetData(Handle channel, void* buffer, uint32_t length) {
  QVA_CHANNEL(ch, channel, kDataFailed);
  if (!buffer) return Fail(kErrIllegalParam, kDataFailed);
  const uint32_t C = ch->chans;
  bool played = !ch->Decode();
  if (played && !ch->everPlayed) return Fail(kErrNotAvail, kDataFailed);

  if (length & kDataFft256) {
    uint32_t k = length & 0x7FFFFFFF;
    if (k > kDataFftMaxK) return Fail(kErrIllegalParam, kDataFailed);
    size_t n = size_t(256) << k;
    // Kept per thread: an analyzer reads this every frame.
    thread_local std::vector<float> frames;
    frames.assign(n * C, 0.0f);
    if (played) {
      ReadScope(*ch, frames.data(), n);
    } else {
      int error;
      size_t got = PullDecode(*ch, frames.data(), n, &error);
      if (got == 0) return Fail(error, kDataFailed);
    }
    if (!SpectrumMagnitudes(frames.data(), n, C, static_cast<float*>(buffer))) {
      return Fail(kErrIllegalParam, kDataFailed);
    }
    SetError(kOk);
    return uint32_t(n * C * sizeof(float));
  }

  bool asFloat = (length & kDataFloat) || (ch->flags & kFloat);
  uint32_t bytes = length & 0x0FFFFFFF;
  uint32_t sampleBytes = asFloat ? 4 : 2;
  // A played channel's data is read sample by sample (the level meter asks
  // for 0.05 s in 16-bit bytes as floats); a decode channel consumes whole
  // frames.
  size_t samples = bytes / sampleBytes;
  size_t frames = played ? (samples + C - 1) / C : samples / C;
  if (frames == 0) return Fail(kErrIllegalParam, kDataFailed);
  if (!played && asFloat && reinterpret_cast<uintptr_t>(buffer) % alignof(float) == 0) {
    // Straight into the caller's buffer: a scan that reads a long file in
    // large blocks would otherwise pay a fresh allocation and a copy per
    // call.
    int error;
    size_t got = PullDecode(*ch, static_cast<float*>(buffer), frames, &error);
    if (got == 0) return Fail(error, kDataFailed);
    SetError(kOk);
    return uint32_t(got * C * sizeof(float));
  }
  std::vector<float> temp(frames * C);
  size_t got = frames;
  if (played) {
    ReadScope(*ch, temp.data(), frames);
  } else {
    int error;
    got = PullDecode(*ch, temp.data(), frames, &error);
    if (got == 0) return Fail(error, kDataFailed);
    samples = got * C;
  }
  if (asFloat) {
    std::memcpy(buffer, temp.data(), samples * sizeof(float));
  } else {
    auto* out = static_cast<int16_t*>(buffer);
    for (size_t i = 0; i < samples; ++i) {
      float v = std::nearbyint(temp[i] * 32768.0f);
      out[i] = int16_t(std::clamp(v, -32768.0f, 32767.0f));
    }
  }
  SetError(kOk);
  return uint32_t(samples * sampleBytes);
}

}  // namespace audiolib
