// The device side of playing channels: each takes its frames from the ring,
// through the resampler and its volume (with a per-sample slide), into the
// mix; what it took goes to the scope, and the events it passed are queued
// for delivery. Runs on the device's thread: it never takes a channel lock
// or calls user code.
#include <algorithm>
#include <cstring>

#include "platform/audiolib/EngineState.h"

namespace audiolib::detail {

namespace {

void QueueSyncs(Channel& ch, uint32_t base, uint32_t data) {
  for (auto& s : SyncsOf(ch, base)) {
    if (s->Mix() && base != kSyncSlide) continue;
    // A one-time sync is queued once and leaves the channel when delivered.
    if (s->Once() && s->queued.exchange(true)) continue;
    Enqueue(s, data);
  }
}

}  // namespace

void FinishSlide(Channel& ch) {
  ch.volume = ch.slide.to;
  ch.slide.active = false;
  QueueSyncs(ch, kSyncSlide, kAttribVol);
}

namespace {

// Consumes k frames from the ring: scope, events, heard position.
void Consume(Channel& ch, uint64_t k, bool& stopped) {
  const uint32_t C = ch.chans;
  for (uint64_t i = 0; i < k; ++i) {
    size_t src = size_t((ch.rd + i) % ch.capFrames);
    size_t dst = size_t((ch.scopeWr + i) % ch.scopeFrames);
    std::memcpy(&ch.scope[dst * C], &ch.ring[src * C], C * sizeof(float));
  }
  ch.scopeWr += k;
  uint64_t end = ch.rd + k;
  while (!ch.events.empty() && ch.events.front().at <= end) {
    RingEvent ev = std::move(ch.events.front());
    ch.events.pop_front();
    if (ev.kind == EventKind::End) {
      // A stream that stops where it ends is stopped before its end syncs
      // are queued, so a sync's callback never finds it still playing.
      if (!ch.events.empty() && ch.events.front().kind == EventKind::Stop &&
          ch.events.front().at <= end) {
        ch.events.pop_front();
        stopped = true;
        ch.state = kStopped;
        ch.ended = true;
      }
      QueueSyncs(ch, kSyncEnd, 0);
    } else if (ev.kind == EventKind::Stop) {
      stopped = true;
    } else if (ev.sync) {
      Enqueue(ev.sync, 0);
    }
  }
  ch.pullStart = ch.rd;
  ch.pullFrames = k;
  ch.pullTime = Clock::now();
  ch.rd = end;
  while (ch.segs.size() > 1 && ch.segs[1].start <= ch.rd) ch.segs.pop_front();
}

// Produces up to frames stereo frames at the device rate into out; returns
// how many. Call with ringMutex held.
size_t PullStereo(Channel& ch, uint32_t devRate, float* out, size_t frames, bool& stopped) {
  const uint32_t C = ch.chans;
  const uint32_t inRate = ch.freqAttr > 0 ? uint32_t(ch.freqAttr) : ch.rate;
  if (inRate == devRate && C <= 2) {
    uint64_t k = std::min<uint64_t>(frames, ch.wr - ch.rd);
    for (uint64_t i = 0; i < k; ++i) {
      const float* f = &ch.ring[size_t((ch.rd + i) % ch.capFrames) * C];
      out[i * 2] = f[0];
      out[i * 2 + 1] = C == 2 ? f[1] : f[0];
    }
    Consume(ch, k, stopped);
    return size_t(k);
  }
  if (!ch.resampler || ch.resamplerInRate != inRate) {
    // Mono goes in as two equal channels: it plays at full level on both
    // sides rather than the resampler's -3 dB spread. The resampler comes
    // from the decoder module, which every play waits for.
    ch.resampler = NewResampler(C == 1 ? 2 : C, inRate, devRate);
    if (!ch.resampler) return 0;
    ch.resamplerInRate = inRate;
  }
  size_t produced = 0;
  for (int guard = 0; produced < frames && guard < 64; ++guard) {
    uint64_t avail = ch.wr - ch.rd;
    uint64_t need = uint64_t(double(frames - produced) * inRate / devRate) + 1;
    uint64_t k = std::min(avail, need);
    const uint32_t inC = C == 1 ? 2 : C;
    ch.tmpIn.resize(size_t(std::max<uint64_t>(k, 1)) * inC);
    for (uint64_t i = 0; i < k; ++i) {
      const float* f = &ch.ring[size_t((ch.rd + i) % ch.capFrames) * C];
      if (C == 1) {
        ch.tmpIn[size_t(i) * 2] = ch.tmpIn[size_t(i) * 2 + 1] = f[0];
      } else {
        std::memcpy(&ch.tmpIn[size_t(i) * C], f, C * sizeof(float));
      }
    }
    int r = ch.resampler->Convert(out + produced * 2, int(frames - produced),
                                  k ? ch.tmpIn.data() : nullptr, int(k));
    Consume(ch, k, stopped);
    if (r < 0) break;
    produced += size_t(r);
    if (k == 0 && r == 0) break;
  }
  return produced;
}

void RenderChannel(Device& dev, Channel& ch, float* mix, size_t frames) {
  std::lock_guard<std::mutex> g(ch.ringMutex);
  if (ch.state != kPlaying) {
    if (ch.slide.active) {
      ch.slide.done += frames;
      if (ch.slide.done >= ch.slide.total) FinishSlide(ch);
    }
    return;
  }
  ch.tmpOut.resize(frames * 2);
  bool stopped = false;
  size_t got = PullStereo(ch, dev.rate, ch.tmpOut.data(), frames, stopped);
  for (size_t i = 0; i < frames; ++i) {
    float gain = ch.volume;
    if (ch.slide.active) {
      uint64_t at = ch.slide.done + i;
      if (at >= ch.slide.total) {
        FinishSlide(ch);
        gain = ch.volume;
      } else {
        gain = ch.slide.from +
               (ch.slide.to - ch.slide.from) * float(double(at) / double(ch.slide.total));
      }
    }
    if (i < got) {
      mix[i * 2] += ch.tmpOut[i * 2] * gain;
      mix[i * 2 + 1] += ch.tmpOut[i * 2 + 1] * gain;
    }
  }
  if (ch.slide.active) {
    ch.slide.done += frames;
    if (ch.slide.done >= ch.slide.total) FinishSlide(ch);
  }
  if (stopped) {
    ch.state = kStopped;
    ch.ended = true;
  }
}

}  // namespace

void Render(Device& dev, float* out, size_t frames) {
  std::lock_guard<std::mutex> g(dev.renderMutex);
  std::fill(out, out + frames * 2, 0.0f);
  for (auto& ch : dev.channels) RenderChannel(dev, *ch, out, frames);
  // std::clamp passes NaN through: non-finite values are mapped first.
  for (size_t i = 0; i < frames * 2; ++i) out[i] = std::clamp(FiniteOrZero(out[i]), -1.0f, 1.0f);
}

}  // namespace audiolib::detail
