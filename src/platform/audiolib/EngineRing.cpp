// The ring between a played channel's decoder and its device: what is
// written, where each run of source positions starts, the events to
// deliver when heard; and the pool its buffers come from.
#include <algorithm>

#include "platform/audiolib/EngineState.h"

namespace audiolib::detail {

uint64_t PosOf(const Channel& ch, uint64_t counter) {
  const Segment* best = &ch.segs.front();
  for (auto& s : ch.segs) {
    if (s.start <= counter) best = &s;
  }
  return best->pos + (counter - std::min(counter, best->start));
}

void Flush(Channel& ch) {
  QVA_CHECK(ch.lock.HeldByMe());
  std::lock_guard<std::mutex> g(ch.ringMutex);
  ch.rd = ch.wr;
  ch.events.clear();
  ch.segs.clear();
  ch.segs.push_back({ch.wr, ch.decPos});
  ch.pullStart = ch.rd;
  ch.pullFrames = 0;
  ch.resampler.reset();
}

namespace {

void Push(Channel& ch, const float* data, size_t frames, const std::vector<Segment>& segs,
          const std::vector<RingEvent>& evs) {
  std::lock_guard<std::mutex> g(ch.ringMutex);
  const uint32_t C = ch.chans;
  // Only finite samples go on to the device, the scope, the level meter and
  // the analyser: a NaN would poison every mix and FFT it touches.
  for (size_t i = 0; i < frames; ++i) {
    size_t slot = size_t((ch.wr + i) % ch.capFrames);
    float* dst = &ch.ring[slot * C];
    for (uint32_t c = 0; c < C; ++c) dst[c] = FiniteOrZero(data[i * C + c]);
  }
  for (auto& s : segs) {
    uint64_t start = ch.wr + s.start;
    if (!ch.segs.empty() && ch.segs.back().start == start) {
      ch.segs.back().pos = s.pos;
    } else {
      ch.segs.push_back({start, s.pos});
    }
  }
  for (auto& e : evs) ch.events.push_back({ch.wr + e.at, e.kind, e.sync});
  ch.wr += frames;
}

}  // namespace

void Fill(Channel& ch, uint64_t target) {
  QVA_CHECK(ch.lock.HeldByMe());
  std::vector<Segment> segs;
  std::vector<RingEvent> evs;
  const size_t block = std::max<size_t>(256, ch.rate / 100);
  target = std::min(target, ch.capFrames);
  while (!ch.dead && !ch.decEnded) {
    uint64_t filled;
    {
      std::lock_guard<std::mutex> g(ch.ringMutex);
      filled = ch.wr - ch.rd;
    }
    if (filled >= target) break;
    size_t n = size_t(std::min<uint64_t>(block, target - filled));
    ch.work.resize(n * ch.chans);
    segs.clear();
    evs.clear();
    size_t got = DecodeBlock(ch, ch.work.data(), n, segs, evs, SyncDelivery::WhenHeard);
    if (ch.dead) break;
    Push(ch, ch.work.data(), got, segs, evs);
    if (got == 0 && !ch.decEnded) break;
  }
}

// Asks for a pass now instead of at the end of the period. The request is
// kept under the mutex, so one made while a pass runs starts the next pass
// at once instead of being lost.
void WakeUpdater() {
  Engine& e = E();
  {
    std::lock_guard<std::mutex> g(e.updMutex);
    e.updWake = true;
  }
  e.updCv.notify_all();
}

namespace {

// How many freed buffers the pool keeps: enough for a ring and a scope of
// the two channels a player alternates between.
constexpr size_t kPoolBuffers = 4;

// A buffer of n floats, from the pool when one there is large enough. Its
// contents are left as they are: the ring and the scope are read only
// where they were written.
std::vector<float> TakeBuffer(size_t n) {
  Engine& e = E();
  std::vector<float> v;
  {
    std::lock_guard<std::mutex> g(e.poolMutex);
    auto& p = e.pool;
    auto best = p.end();
    for (auto it = p.begin(); it != p.end(); ++it) {
      if (it->capacity() >= n && (best == p.end() || it->capacity() < best->capacity())) best = it;
    }
    if (best != p.end()) {
      v = std::move(*best);
      p.erase(best);
    }
  }
  v.resize(n);
  return v;
}

}  // namespace

void GiveBuffer(std::vector<float>&& v) {
  if (v.capacity() == 0) return;
  Engine& e = E();
  std::vector<float> dropped;  // freed outside the lock
  std::lock_guard<std::mutex> g(e.poolMutex);
  e.pool.push_back(std::move(v));
  if (e.pool.size() > kPoolBuffers) {
    // The largest goes: a rare high-rate channel's buffers are not kept.
    auto largest = std::max_element(e.pool.begin(), e.pool.end(), [](auto& a, auto& b) {
      return a.capacity() < b.capacity();
    });
    dropped = std::move(*largest);
    e.pool.erase(largest);
  }
}

void InitRing(Channel& ch) {
  ch.capFrames = std::max<uint64_t>(1024, uint64_t(ch.rate) * kRingMs / 1000);
  ch.ring = TakeBuffer(size_t(ch.capFrames * ch.chans));
  ch.scopeFrames = std::max<uint64_t>(16384, uint64_t(ch.rate) * kScopeMs / 1000);
  ch.scope = TakeBuffer(size_t(ch.scopeFrames * ch.chans));
  ch.segs.push_back({0, 0});
}

}  // namespace audiolib::detail
