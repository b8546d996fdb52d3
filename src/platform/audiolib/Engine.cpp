#include "platform/audiolib/Engine.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/TextCodec.h"
#include "platform/audiolib/FfmpegSource.h"
#include "platform/audiolib/Formats.h"
#include "platform/audiolib/Internal.h"
#include "platform/audiolib/Testing.h"
#include "platform/audiolib/TrackerSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}
#include <libopenmpt/libopenmpt.h>

namespace qva {
namespace detail {

namespace {
std::atomic<uint32_t> g_nextHandle{0x100};
thread_local int t_error = 0;
thread_local std::string t_errorText;
}  // namespace

Handle NewHandle() {
  Handle h;
  do {
    h = g_nextHandle.fetch_add(1);
  } while (h == 0);
  return h;
}

void SetError(int code) {
  t_error = code;
  if (code == kOk) t_errorText.clear();
}
int GetError() { return t_error; }

void SetErrorText(const char* text) { t_errorText = text != nullptr ? text : ""; }
void SetFfmpegErrorText(int averror) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(averror, text, sizeof text);
  t_errorText = std::string("FFmpeg: ") + text;
}
const std::string& GetErrorText() { return t_errorText; }

void QuietFfmpeg() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

namespace {

// Ring capacity and the pre-fill a play makes before it returns.
constexpr uint32_t kRingMs = 500;
constexpr uint32_t kPrefillMs = 100;
constexpr uint32_t kScopeMs = 1000;
constexpr auto kUpdatePeriod = std::chrono::milliseconds(10);

class MemorySource final : public Source {
 public:
  MemorySource(std::shared_ptr<const std::vector<float>> pcm, uint32_t rate, uint32_t chans,
               uint32_t ctype)
      : pcm_(std::move(pcm)), rate_(rate), chans_(chans), ctype_(ctype) {}
  size_t Read(float* out, size_t frames) override {
    uint64_t total = pcm_->size() / chans_;
    size_t n = size_t(std::min<uint64_t>(frames, total - pos_));
    std::memcpy(out, pcm_->data() + pos_ * chans_, n * chans_ * sizeof(float));
    pos_ += n;
    return n;
  }
  bool Seek(uint64_t frame) override {
    if (frame > LengthFrames()) return false;
    pos_ = frame;
    return true;
  }
  uint64_t LengthFrames() const override { return pcm_->size() / chans_; }
  uint32_t Rate() const override { return rate_; }
  uint32_t Channels() const override { return chans_; }
  uint32_t Type() const override { return ctype_; }

 private:
  std::shared_ptr<const std::vector<float>> pcm_;
  uint32_t rate_, chans_, ctype_;
  uint64_t pos_ = 0;
};

class SilentSource final : public Source {
 public:
  SilentSource(uint32_t rate, uint32_t chans) : rate_(rate), chans_(chans) {}
  size_t Read(float* out, size_t frames) override {
    std::fill(out, out + frames * chans_, 0.0f);
    return frames;
  }
  bool Seek(uint64_t) override { return true; }
  uint64_t LengthFrames() const override { return kUnknownFrames; }
  uint32_t Rate() const override { return rate_; }
  uint32_t Channels() const override { return chans_; }
  uint32_t Type() const override { return kTypeStream; }

 private:
  uint32_t rate_, chans_;
};

struct Engine {
  std::recursive_mutex mutex;
  std::map<Handle, std::shared_ptr<Channel>> channels;
  std::map<Handle, std::shared_ptr<Sample>> samples;
  std::map<Handle, Handle> fxOwner;  // effect -> channel
  Device devices[2];
  int lastDevice = -1;
  bool manual = false;
  std::map<uint32_t, uint32_t> config;

  std::thread updater;
  std::atomic<bool> updQuit{false};
  std::mutex updMutex;
  std::condition_variable updCv;
  bool updWake = false;  // a wake asked for since the last pass began (updMutex)

  std::thread syncer;
  std::atomic<bool> syncQuit{false};
  std::mutex syncMutex;
  std::condition_variable syncCv;
  std::deque<Delivery> queue;

  // Sync procedures in progress, on any thread, and the threads waiting
  // for some of them to return (a removal, a free). Under syncMutex.
  struct Running {
    uint64_t serial;
    const SyncEntry* sync;
    std::thread::id thread;
  };
  struct Waiter {
    std::thread::id thread;
    std::vector<uint64_t> serials;
  };
  std::vector<Running> running;
  std::vector<Waiter*> waiters;
  uint64_t nextSerial = 0;
  std::condition_variable idleCv;

  // Ring and scope buffers of freed channels, kept for the next ones: a
  // fresh half-second ring and one-second scope would be page-faulted in
  // on every open. Under poolMutex.
  std::mutex poolMutex;
  std::vector<std::vector<float>> pool;

  // The benchmarks' view of real-time output (testing::SetOutputTap).
  std::atomic<testing::OutputTap> tap{nullptr};
  std::atomic<void*> tapUser{nullptr};

  Engine() {
    for (int i = 0; i < 2; ++i) devices[i].index = i;
  }
};

// Never destroyed: threads may still run while static objects go away at
// exit, and the engine must outlive them.
Engine& E() {
  static Engine* engine = new Engine;
  return *engine;
}

thread_local int t_device = -1;
// The innermost sync procedure running on this thread, 0 for none.
thread_local uint64_t t_procSerial = 0;
// Set while a mix-time procedure of this channel runs on this thread: a
// position change from there continues the ring gaplessly.
thread_local Channel* t_mixChannel = nullptr;

template <typename T>
T Fail(int code, T value) {
  SetError(code);
  return value;
}
bool Ok() {
  SetError(kOk);
  return true;
}

Device* CurrentDevice() {
  Engine& e = E();
  std::lock_guard<std::recursive_mutex> g(e.mutex);
  int index = t_device >= 0 ? t_device : e.lastDevice;
  if (index < 0 || !e.devices[index].inited) return nullptr;
  return &e.devices[index];
}

std::shared_ptr<Channel> FindChannel(Handle h) {
  Engine& e = E();
  std::lock_guard<std::recursive_mutex> g(e.mutex);
  auto it = e.channels.find(h);
  return it == e.channels.end() ? nullptr : it->second;
}

// ---- sync delivery -------------------------------------------------------

void Enqueue(const std::shared_ptr<SyncEntry>& sync, uint32_t data) {
  Engine& e = E();
  {
    std::lock_guard<std::mutex> g(e.syncMutex);
    e.queue.push_back({sync, data});
  }
  e.syncCv.notify_all();
}

void RemoveSyncFromChannel(Handle channel, Handle sync);

// Marks the start of a call of sync's procedure on this thread; 0 when the
// sync was removed, and then it must not run. The test of removed and the
// registration are one step under syncMutex, so that a removal either
// stops the call here or finds it running and waits for it. A one-time
// sync is taken off in the same step: it runs once only.
uint64_t BeginProc(SyncEntry& sync) {
  Engine& e = E();
  std::lock_guard<std::mutex> g(e.syncMutex);
  if (sync.removed.load()) return 0;
  if (sync.Once()) sync.removed = true;
  uint64_t serial = ++e.nextSerial;
  e.running.push_back({serial, &sync, std::this_thread::get_id()});
  return serial;
}

void EndProc(uint64_t serial) {
  Engine& e = E();
  {
    std::lock_guard<std::mutex> g(e.syncMutex);
    auto& v = e.running;
    v.erase(std::remove_if(v.begin(), v.end(), [&](auto& r) { return r.serial == serial; }),
            v.end());
  }
  e.idleCv.notify_all();
}

void TakeOffChannel(Channel& ch, const SyncEntry& sync) {
  std::lock_guard<std::mutex> g(ch.syncMutex);
  auto& v = ch.syncs;
  v.erase(std::remove_if(v.begin(), v.end(), [&](auto& s) { return s.get() == &sync; }), v.end());
}

// Calls a sync's procedure unless it was removed. A one-time sync leaves
// its channel's list once it counts as running, so a removal always finds
// it in one place or the other. ch: the sync's channel when at hand.
void RunProc(SyncEntry& sync, Channel* ch, uint32_t data) {
  uint64_t serial = BeginProc(sync);
  if (!serial) return;
  if (sync.Once()) {
    if (ch) {
      TakeOffChannel(*ch, sync);
    } else {
      RemoveSyncFromChannel(sync.channel, sync.id);
    }
  }
  uint64_t saved = t_procSerial;
  t_procSerial = serial;
  sync.proc(sync.id, sync.channel, data, sync.user);
  t_procSerial = saved;
  EndProc(serial);
}

// Returns once no procedure matching pred runs on another thread. Calls on
// this thread (a procedure removing itself or freeing its channel) are not
// waited for: they return to this very code.
template <typename Pred>
void WaitProcs(Pred pred) {
  Engine& e = E();
  std::unique_lock<std::mutex> g(e.syncMutex);
  const auto self = std::this_thread::get_id();
  Engine::Waiter me{self, {}};
  for (auto& r : e.running) {
    if (r.thread != self && pred(*r.sync)) me.serials.push_back(r.serial);
  }
  if (me.serials.empty()) return;
  e.waiters.push_back(&me);
  e.idleCv.wait(g, [&] {
    return std::none_of(e.running.begin(), e.running.end(), [&](auto& r) {
      return std::find(me.serials.begin(), me.serials.end(), r.serial) != me.serials.end();
    });
  });
  e.waiters.erase(std::find(e.waiters.begin(), e.waiters.end(), &me));
}

// Whether thread waits in WaitProcs for a procedure running on this thread
// (the innermost or one it was called from) to return.
bool WaitsForMe(std::thread::id thread) {
  Engine& e = E();
  std::lock_guard<std::mutex> g(e.syncMutex);
  const auto self = std::this_thread::get_id();
  for (auto* w : e.waiters) {
    if (w->thread != thread) continue;
    for (auto& r : e.running) {
      if (r.thread == self &&
          std::find(w->serials.begin(), w->serials.end(), r.serial) != w->serials.end()) {
        return true;
      }
    }
  }
  return false;
}

// Takes a channel's lock for a call into the library. Inside a sync
// procedure the holder may be a thread that waits for this very procedure
// to return (it removes the sync or frees the channel while it holds the
// lock): waiting for it would never end, so the call fails instead. The
// procedure is being removed anyway; its holder's lock stays whole. The
// lock is polled there because the holder may begin to wait at any time.
bool LockForCall(Channel& ch) {
  if (t_procSerial == 0) {
    ch.lock.lock();
    return true;
  }
  for (;;) {
    if (ch.lock.try_lock()) return true;
    std::thread::id owner = ch.lock.owner();
    if (owner != std::thread::id{} && WaitsForMe(owner)) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

class CallLock {
 public:
  explicit CallLock(Channel& ch) : ch_(ch), held_(LockForCall(ch)) {}
  ~CallLock() {
    if (held_) ch_.lock.unlock();
  }
  explicit operator bool() const { return held_; }
  CallLock(const CallLock&) = delete;
  CallLock& operator=(const CallLock&) = delete;

 private:
  Channel& ch_;
  bool held_;
};

void Deliver(Delivery& d) { RunProc(*d.sync, nullptr, d.data); }

void DrainQueue() {
  Engine& e = E();
  for (;;) {
    Delivery d;
    {
      std::lock_guard<std::mutex> g(e.syncMutex);
      if (e.queue.empty()) return;
      d = std::move(e.queue.front());
      e.queue.pop_front();
    }
    Deliver(d);
  }
}

void SyncThread() {
  Engine& e = E();
  for (;;) {
    {
      std::unique_lock<std::mutex> g(e.syncMutex);
      e.syncCv.wait(g, [&] { return e.syncQuit.load() || !e.queue.empty(); });
      if (e.syncQuit && e.queue.empty()) return;
    }
    DrainQueue();
  }
}

std::vector<std::shared_ptr<SyncEntry>> SyncsOf(Channel& ch, uint32_t base) {
  std::vector<std::shared_ptr<SyncEntry>> out;
  std::lock_guard<std::mutex> g(ch.syncMutex);
  for (auto& s : ch.syncs) {
    if (s->Base() == base && !s->removed) out.push_back(s);
  }
  return out;
}

void RemoveSyncFromChannel(Handle channel, Handle sync) {
  auto ch = FindChannel(channel);
  if (!ch) return;
  std::lock_guard<std::mutex> g(ch->syncMutex);
  auto& v = ch->syncs;
  v.erase(std::remove_if(v.begin(), v.end(), [&](auto& s) { return s->id == sync; }), v.end());
}

// Runs a mix-time procedure on the decoding thread.
void CallMix(Channel& ch, const std::shared_ptr<SyncEntry>& s, uint32_t data) {
  if (s->removed) return;
  Channel* saved = t_mixChannel;
  t_mixChannel = &ch;
  RunProc(*s, &ch, data);
  t_mixChannel = saved;
}

// ---- decoding ------------------------------------------------------------

void SeekSource(Channel& ch, uint64_t frame) {
  ch.decPos = frame;
  ch.decEnded = false;
  ch.ended = false;
  ++ch.seekSerial;
  if (frame != ch.firedAt) {
    ch.firedAt = ~uint64_t{0};
    ch.firedIds.clear();
  }
}

void ApplyDsp(Channel& ch, float* buf, size_t frames) {
  if (ch.dsps.empty() || frames == 0) return;
  auto dsps = ch.dsps;  // a procedure may remove itself
  for (auto& d : dsps) {
    if (d->removed || ch.dead) continue;
    if (d->reverb) {
      d->reverb->Process(buf, frames);
    } else {
      Channel* saved = t_mixChannel;
      t_mixChannel = &ch;
      d->proc(d->id, ch.handle, buf, uint32_t(frames * ch.chans * sizeof(float)), d->user);
      t_mixChannel = saved;
    }
  }
}

// Decodes up to want frames into out (interleaved floats), running the
// decode-time work: mix-time syncs where decoding crosses their position,
// instrument syncs, the end (with loop wraps) and the DSPs. direct is set
// for decode channels, whose every sync runs here on the caller's thread.
// segs and evs receive offsets relative to out. Call with the lock held.
size_t DecodeBlock(Channel& ch, float* out, size_t want, std::vector<Segment>& segs,
                   std::vector<RingEvent>& evs, bool direct) {
  const uint32_t C = ch.chans;
  const uint32_t bpf = ch.BytesPerFrame();
  size_t produced = 0;
  int emptyWraps = 0;
  segs.push_back({0, ch.decPos});
  std::vector<RowNote> notes;
  while (produced < want && !ch.dead && !ch.decEnded) {
    const uint64_t serial = ch.seekSerial;
    const uint64_t pos = ch.decPos;
    size_t limit = want - produced;

    uint64_t nextSync = ~uint64_t{0};
    bool hasInst = false;
    std::vector<std::shared_ptr<SyncEntry>> due;
    {
      std::lock_guard<std::mutex> g(ch.syncMutex);
      for (auto& s : ch.syncs) {
        if (s->removed) continue;
        if (s->Base() == kSyncMusicInst) hasInst = true;
        if (s->Base() != kSyncPos) continue;
        uint64_t at = s->param / bpf;
        if (at == pos) {
          bool fired = ch.firedAt == pos && std::find(ch.firedIds.begin(), ch.firedIds.end(),
                                                      s->id) != ch.firedIds.end();
          if (!fired) due.push_back(s);
        } else if (at > pos) {
          nextSync = std::min(nextSync, at);
        }
      }
    }
    bool moved = false;
    for (auto& s : due) {
      if (ch.firedAt != pos) {
        ch.firedAt = pos;
        ch.firedIds.clear();
      }
      ch.firedIds.push_back(s->id);
      if (s->Mix() || direct) {
        CallMix(ch, s, 0);
      } else if (!s->Once() || !s->queued.exchange(true)) {
        evs.push_back({produced, EventKind::HeardSync, s});
      }
      if (ch.seekSerial != serial || ch.dead) {
        moved = true;
        break;
      }
    }
    if (moved) {
      segs.push_back({produced, ch.decPos});
      continue;
    }
    if (nextSync - pos < limit) limit = size_t(nextSync - pos);

    if (hasInst && ch.src->IsTracker()) {
      limit = std::min(limit, ch.src->RowSliceFrames());
      if (ch.src->PollRow(notes)) {
        for (auto& s : SyncsOf(ch, kSyncMusicInst)) {
          uint32_t inst = uint32_t(s->param & 0xFFFF);
          uint32_t noteFilter = uint32_t((s->param >> 16) & 0xFFFF);
          for (auto& n : notes) {
            if (n.instrument != inst) continue;
            if (noteFilter != 0xFFFF && noteFilter != n.note - 1) continue;
            CallMix(ch, s, ((n.note - 1) << 16) | n.volume);
          }
        }
        if (ch.seekSerial != serial || ch.dead) {
          segs.push_back({produced, ch.decPos});
          continue;
        }
      }
    }

    size_t k = ch.src->Read(out + produced * C, limit);
    if (k > 0) {
      if (ch.opusGainDb != 0) {
        float g = std::pow(10.0f, ch.opusGainDb / 20.0f);
        for (size_t i = 0; i < k * C; ++i) out[produced * C + i] *= g;
      }
      produced += k;
      ch.decPos = pos + k;
      emptyWraps = 0;
      continue;
    }

    // The end of the data: its true length is known now.
    if (ch.length != pos) {
      ch.length = pos;
      ch.src->SetLengthFrames(pos);
    }
    for (auto& s : SyncsOf(ch, kSyncEnd)) {
      if (s->Mix() || direct) {
        CallMix(ch, s, 0);
        if (ch.seekSerial != serial || ch.dead) break;
      }
    }
    if (ch.dead) break;
    if (ch.seekSerial != serial) {
      segs.push_back({produced, ch.decPos});
      continue;
    }
    if (!direct) evs.push_back({produced, EventKind::End, nullptr});
    if ((ch.flags & kLoop) && emptyWraps++ < 2 && ch.src->Seek(0)) {
      SeekSource(ch, 0);
      segs.push_back({produced, 0});
      continue;
    }
    ch.decEnded = true;
    if (!direct) evs.push_back({produced, EventKind::Stop, nullptr});
  }
  ApplyDsp(ch, out, produced);
  return produced;
}

// ---- ring ----------------------------------------------------------------

uint64_t PosOf(const Channel& ch, uint64_t counter) {
  const Segment* best = &ch.segs.front();
  for (auto& s : ch.segs) {
    if (s.start <= counter) best = &s;
  }
  return best->pos + (counter - std::min(counter, best->start));
}

// Drops what the ring holds; the next frame heard is the decoder's. Call
// with the channel lock held.
void Flush(Channel& ch) {
  std::lock_guard<std::mutex> g(ch.ringMutex);
  ch.rd = ch.wr;
  ch.events.clear();
  ch.segs.clear();
  ch.segs.push_back({ch.wr, ch.decPos});
  ch.pullStart = ch.rd;
  ch.pullFrames = 0;
  if (ch.swr) swr_free(&ch.swr);
}

float FiniteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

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

// Keeps the ring of a playing channel filled up to target frames. Call with
// the channel lock held.
void Fill(Channel& ch, uint64_t target) {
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
    size_t got = DecodeBlock(ch, ch.work.data(), n, segs, evs, false);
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

// ---- device side -----------------------------------------------------------

void QueueSyncs(Channel& ch, uint32_t base, uint32_t data) {
  for (auto& s : SyncsOf(ch, base)) {
    if (s->Mix() && base != kSyncSlide) continue;
    // A one-time sync is queued once and leaves the channel when delivered.
    if (s->Once() && s->queued.exchange(true)) continue;
    Enqueue(s, data);
  }
}

void FinishSlide(Channel& ch) {
  ch.volume = ch.slide.to;
  ch.slide.active = false;
  QueueSyncs(ch, kSyncSlide, kAttribVol);
}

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
  if (!ch.swr || ch.swrInRate != inRate) {
    if (ch.swr) swr_free(&ch.swr);
    // Mono goes in as two equal channels: it plays at full level on both
    // sides rather than the resampler's -3 dB spread.
    AVChannelLayout inLayout, outLayout = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_default(&inLayout, int(C == 1 ? 2 : C));
    int r = swr_alloc_set_opts2(&ch.swr, &outLayout, AV_SAMPLE_FMT_FLT, int(devRate), &inLayout,
                                AV_SAMPLE_FMT_FLT, int(inRate), 0, nullptr);
    // A downmix sums several channels into each side: its matrix is scaled
    // so a full-scale source stays within full scale rather than clipping.
    if (r >= 0 && C > 2) r = av_opt_set_double(ch.swr, "rematrix_maxval", 1.0, 0);
    if (r < 0 || swr_init(ch.swr) < 0) {
      swr_free(&ch.swr);
      av_channel_layout_uninit(&inLayout);
      return 0;
    }
    av_channel_layout_uninit(&inLayout);
    ch.swrInRate = inRate;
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
    uint8_t* outp = reinterpret_cast<uint8_t*>(out + produced * 2);
    const uint8_t* inp = reinterpret_cast<const uint8_t*>(ch.tmpIn.data());
    int r = swr_convert(ch.swr, &outp, int(frames - produced), k ? &inp : nullptr, int(k));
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

void Render(Device& dev, float* out, size_t frames) {
  std::lock_guard<std::mutex> g(dev.renderMutex);
  std::fill(out, out + frames * 2, 0.0f);
  for (auto& ch : dev.channels) RenderChannel(dev, *ch, out, frames);
  // std::clamp passes NaN through: non-finite values are mapped first.
  for (size_t i = 0; i < frames * 2; ++i) out[i] = std::clamp(FiniteOrZero(out[i]), -1.0f, 1.0f);
}

// Renders a real-time device's block and shows it to a benchmark's tap.
void RenderOut(Device& dev, float* out, size_t frames) {
  Render(dev, out, frames);
  Engine& e = E();
  if (testing::OutputTap tap = e.tap.load()) tap(out, uint32_t(frames), e.tapUser.load());
}

void SdlCallback(void* user, Uint8* stream, int len) {
  auto* dev = static_cast<Device*>(user);
  RenderOut(*dev, reinterpret_cast<float*>(stream), size_t(len) / (2 * sizeof(float)));
}

// A channel started or moved on dev: the null device renders its next
// block now, so the first samples go out without waiting out the period.
// Other outputs pull at their own pace.
void WakeDevice(Device& dev) {
  if (dev.output != OutputKind::Null) return;
  {
    std::lock_guard<std::mutex> g(dev.wakeMutex);
    dev.wake = true;
  }
  dev.wakeCv.notify_all();
}

// Waits for the end of the period or a wake-up; true when woken early.
bool WaitNullPeriod(Device& dev, Clock::time_point until) {
  std::unique_lock<std::mutex> g(dev.wakeMutex);
  bool woken = dev.wakeCv.wait_until(g, until, [&dev] { return dev.quit || dev.wake; });
  dev.wake = false;
  return woken;
}

// Frames of real time since the period's tick, at most one period.
uint64_t FramesIntoPeriod(const Device& dev, Clock::time_point tick) {
  auto into = std::clamp<Clock::duration>(Clock::now() - tick, Clock::duration::zero(),
                                          kUpdatePeriod);
  return uint64_t(std::chrono::duration<double>(into).count() * dev.rate);
}

void NullThread(Device* dev) {
  // Pulls the mix at real-time pace, one block per period. A wake-up
  // renders at once what lies up to one period ahead of real time, so the
  // device is never further ahead than a period. Falling far behind (a
  // stalled machine) resets the clock rather than rendering a burst.
  auto next = Clock::now() + kUpdatePeriod;
  uint64_t ticks = 0, rendered = 0;
  std::vector<float> buf;
  while (!dev->quit) {
    uint64_t due;
    if (WaitNullPeriod(*dev, next)) {
      if (dev->quit) break;
      due = ticks * dev->rate / 100 + FramesIntoPeriod(*dev, next - kUpdatePeriod) +
            dev->rate / 100;
    } else {
      ++ticks;
      due = ticks * dev->rate / 100;
      next += kUpdatePeriod;
      auto now = Clock::now();
      if (now - next > std::chrono::milliseconds(200)) next = now;
    }
    if (due <= rendered) continue;
    size_t frames = size_t(due - rendered);
    rendered = due;
    if (dev->lost || !dev->started) continue;
    buf.resize(frames * 2);
    RenderOut(*dev, buf.data(), frames);
  }
}

void UpdatePass() {
  Engine& e = E();
  std::vector<std::shared_ptr<Channel>> playing;
  {
    std::lock_guard<std::recursive_mutex> g(e.mutex);
    for (auto& [h, ch] : e.channels) {
      if (ch->device && ch->state == kPlaying) playing.push_back(ch);
    }
    for (auto& dev : e.devices) {
      if (dev.inited && dev.output == OutputKind::Sdl && dev.started && !dev.lost &&
          SDL_GetAudioDeviceStatus(dev.sdlDevice) == SDL_AUDIO_STOPPED) {
        dev.lost = true;
      }
    }
  }
  for (auto& ch : playing) {
    // A channel that someone holds locked (Lock 1) is skipped this round.
    if (!ch->lock.try_lock()) continue;
    if (!ch->dead && ch->state == kPlaying) Fill(*ch, ch->capFrames);
    ch->lock.unlock();
  }
}

void UpdateThread() {
  Engine& e = E();
  std::unique_lock<std::mutex> g(e.updMutex);
  while (!e.updQuit) {
    e.updCv.wait_for(g, kUpdatePeriod, [&e] { return e.updQuit || e.updWake; });
    if (e.updQuit) break;
    e.updWake = false;
    g.unlock();
    UpdatePass();
    g.lock();
  }
}

void StartThreads() {
  Engine& e = E();
  if (!e.updater.joinable()) {
    e.updQuit = false;
    e.updater = std::thread(UpdateThread);
  }
  if (!e.syncer.joinable()) {
    e.syncQuit = false;
    e.syncer = std::thread(SyncThread);
  }
}

void StopThreads() {
  Engine& e = E();
  if (e.updater.joinable() && e.updater.get_id() != std::this_thread::get_id()) {
    {
      std::lock_guard<std::mutex> g(e.updMutex);
      e.updQuit = true;
    }
    e.updCv.notify_all();
    e.updater.join();
  }
  if (e.syncer.joinable() && e.syncer.get_id() != std::this_thread::get_id()) {
    {
      std::lock_guard<std::mutex> g(e.syncMutex);
      e.syncQuit = true;
    }
    e.syncCv.notify_all();
    e.syncer.join();
  }
}

bool OpenOutput(Device& dev) {
  if (dev.output == OutputKind::Sdl) {
    SDL_AudioSpec want{}, have{};
    want.freq = int(dev.rate);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = dev.rate > 48000 ? 2048 : 1024;
    want.callback = &SdlCallback;
    want.userdata = &dev;
    // NULL asks for the system default, which SDL follows when it changes.
    dev.sdlDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev.sdlDevice == 0) {
      SetErrorText((std::string("SDL: ") + SDL_GetError()).c_str());
      return false;
    }
    dev.bufferFrames = have.samples;
    SDL_PauseAudioDevice(dev.sdlDevice, 0);
  } else if (dev.output == OutputKind::Null) {
    dev.quit = false;
    dev.nullThread = std::thread(NullThread, &dev);
    dev.bufferFrames = dev.rate / 100;
  } else {
    dev.bufferFrames = dev.rate / 100;
  }
  dev.lost = false;
  dev.started = true;
  return true;
}

void CloseOutput(Device& dev) {
  if (dev.output == OutputKind::Sdl && dev.sdlDevice) {
    SDL_CloseAudioDevice(dev.sdlDevice);  // waits for a running callback
    dev.sdlDevice = 0;
  } else if (dev.output == OutputKind::Null && dev.nullThread.joinable()) {
    {
      std::lock_guard<std::mutex> g(dev.wakeMutex);
      dev.quit = true;
    }
    dev.wakeCv.notify_all();
    dev.nullThread.join();
  }
  dev.started = false;
}

// ---- channel lifetime ----------------------------------------------------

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

Handle Register(std::shared_ptr<Channel> ch, Device* dev) {
  Engine& e = E();
  ch->handle = NewHandle();
  ch->rate = ch->src->Rate();
  ch->chans = ch->src->Channels();
  ch->ctype = ch->src->Type();
  ch->origres = ch->src->OrigRes();
  ch->length = ch->src->LengthFrames();
  if (!ch->Decode()) {
    ch->device = dev;
    InitRing(*ch);
  }
  {
    std::lock_guard<std::recursive_mutex> g(e.mutex);
    e.channels[ch->handle] = ch;
  }
  if (ch->device) {
    std::lock_guard<std::mutex> g(dev->renderMutex);
    dev->channels.push_back(ch);
  }
  return ch->handle;
}

// Once this returns true, none of the channel's procedures runs or will
// run, except on this thread (a procedure freeing its own channel: the
// object lives on until that returns). False (busy) only inside a
// procedure whose channel lock is held by a thread that waits for that
// procedure: nothing is freed then.
bool FreeChannel(const std::shared_ptr<Channel>& ch) {
  Engine& e = E();
  {
    // Waits for a decode in progress (its DSPs and mix-time syncs) and for
    // another thread's Lock 1 to be undone; the handle stays valid until
    // then, so that the holder can undo it.
    CallLock g(*ch);
    if (!g) return false;
    ch->dead = true;
    {
      std::lock_guard<std::recursive_mutex> l(e.mutex);
      e.channels.erase(ch->handle);
      for (auto it = e.fxOwner.begin(); it != e.fxOwner.end();) {
        it = it->second == ch->handle ? e.fxOwner.erase(it) : std::next(it);
      }
    }
    if (ch->device) {
      std::lock_guard<std::mutex> r(ch->device->renderMutex);
      auto& v = ch->device->channels;
      v.erase(std::remove(v.begin(), v.end(), ch), v.end());
    }
    {
      // From here on no procedure of the channel starts.
      std::lock_guard<std::mutex> s(ch->syncMutex);
      for (auto& sync : ch->syncs) sync->removed = true;
    }
    for (auto& d : ch->dsps) d->removed = true;
    // This thread's own Lock 1 calls end with the channel: with the handle
    // gone, nothing could undo them, and the lock must be free when the
    // object goes.
    while (ch->lockDepth > 0) {
      --ch->lockDepth;
      ch->lock.unlock();
    }
  }
  Handle h = ch->handle;
  WaitProcs([h](const SyncEntry& s) { return s.channel == h; });
  ch->state = kStopped;
  return true;
}

}  // namespace

Channel::~Channel() {
  src.reset();
  if (swr) swr_free(&swr);
  GiveBuffer(std::move(ring));
  GiveBuffer(std::move(scope));
  if (ownsProcs && procs.close) procs.close(procUser);
}

}  // namespace detail

using namespace detail;

// ---- versions and options ---------------------------------------------------

uint32_t GetVersion() {
  SDL_version sdl;
  SDL_GetVersion(&sdl);
  bool same = (avformat_version() >> 16) == LIBAVFORMAT_VERSION_MAJOR &&
              (avcodec_version() >> 16) == LIBAVCODEC_VERSION_MAJOR &&
              (avutil_version() >> 16) == LIBAVUTIL_VERSION_MAJOR &&
              (swresample_version() >> 16) == LIBSWRESAMPLE_VERSION_MAJOR &&
              (openmpt_get_library_version() >> 24) == OPENMPT_API_VERSION_MAJOR &&
              sdl.major == SDL_MAJOR_VERSION;
  SetError(kOk);
  return same ? 0x02040000u : 0u;
}

uint32_t MixerGetVersion() { return GetVersion(); }

bool SetConfig(uint32_t option, uint32_t value) {
  switch (option) {
    case kConfigCurveVol:
    case kConfigFloatDsp:
    case kConfigUpdateThreads:
    case kConfigDevDefault:
    case kConfigUnicode: {
      std::lock_guard<std::recursive_mutex> g(E().mutex);
      E().config[option] = value;
      return Ok();
    }
    default:
      return Fail(kErrIllegalType, false);
  }
}

bool SetConfigText(uint32_t option, const std::wstring& value) {
  if (option != kConfigNetAgent) return Fail(kErrIllegalType, false);
  return Ok();
}

// ---- devices ---------------------------------------------------------------

bool Init(int device, uint32_t rate, uint32_t flags, void* owner) {
  Engine& e = E();
  int index = device == 0 ? 0 : (device == -1 || device == 1) ? 1 : -1;
  if (index < 0) return Fail(kErrDevice, false);
  std::lock_guard<std::recursive_mutex> g(e.mutex);
  Device& dev = e.devices[index];
  if (dev.inited) return Fail(kErrAlready, false);
  dev.rate = rate ? rate : 44100;
  if (dev.rate < kMinRate || dev.rate > kMaxRate) return Fail(kErrIllegalParam, false);
  const char* env = std::getenv("QV_AUDIO_OUTPUT");
  bool nullOut = index == 0 || (env && std::strcmp(env, "null") == 0);
  if (e.manual) {
    dev.output = OutputKind::Manual;
  } else if (nullOut) {
    dev.output = OutputKind::Null;
  } else {
    dev.output = OutputKind::Sdl;
    // Before SDL's first init: SDL must not install signal handlers of its
    // own (the program handles SIGTERM itself).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      SetErrorText((std::string("SDL: ") + SDL_GetError()).c_str());
      return Fail(kErrDriver, false);
    }
  }
  if (!OpenOutput(dev)) {
    if (dev.output == OutputKind::Sdl) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    dev.output = OutputKind::None;
    return Fail(kErrDevice, false);
  }
  dev.inited = true;
  if (!e.manual) StartThreads();
  t_device = index;
  e.lastDevice = index;
  return Ok();
}

bool GetInfo(DeviceInfo& info) {
  Device* dev = CurrentDevice();
  if (!dev) return Fail(kErrInit, false);
  info = DeviceInfo{};
  info.freq = dev->rate;
  info.speakers = 2;
  info.initialised = true;
  info.latencyMs = dev->bufferFrames * 1000 / dev->rate;
  info.minBufferMs = 10;
  return Ok();
}

bool SetDevice(int device) {
  int index = device == 0 ? 0 : (device == -1 || device == 1) ? 1 : -1;
  if (index < 0) return Fail(kErrDevice, false);
  std::lock_guard<std::recursive_mutex> g(E().mutex);
  if (!E().devices[index].inited) return Fail(kErrInit, false);
  t_device = index;
  return Ok();
}

int GetDevice() {
  Device* dev = CurrentDevice();
  if (!dev) return Fail(kErrInit, -1);
  SetError(kOk);
  return dev->index == 0 ? 0 : 1;
}

bool Start() {
  Engine& e = E();
  std::lock_guard<std::recursive_mutex> g(e.mutex);
  Device* dev = CurrentDevice();
  if (!dev) return Fail(kErrInit, false);
  if (dev->started && !dev->lost) return Ok();
  CloseOutput(*dev);
  if (!OpenOutput(*dev)) return Fail(kErrDevice, false);
  return Ok();
}

bool Free() {
  Engine& e = E();
  std::unique_lock<std::recursive_mutex> g(e.mutex);
  Device* dev = CurrentDevice();
  if (!dev) return Fail(kErrInit, false);
  std::vector<std::shared_ptr<Channel>> gone;
  for (auto& [h, ch] : e.channels) {
    if (ch->device == dev) gone.push_back(ch);
  }
  for (auto it = e.samples.begin(); it != e.samples.end();) {
    it = it->second->device == dev ? e.samples.erase(it) : std::next(it);
  }
  g.unlock();
  bool freed = true;
  for (auto& ch : gone) freed = FreeChannel(ch) && freed;
  gone.clear();
  if (!freed) return Fail(kErrBusy, false);
  g.lock();
  CloseOutput(*dev);
  if (dev->output == OutputKind::Sdl) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  dev->output = OutputKind::None;
  dev->inited = false;
  dev->capture.clear();
  bool any = e.devices[0].inited || e.devices[1].inited;
  if (e.lastDevice == dev->index) e.lastDevice = any ? (e.devices[0].inited ? 0 : 1) : -1;
  if (!any) {
    g.unlock();
    StopThreads();
    std::lock_guard<std::mutex> q(e.syncMutex);
    e.queue.clear();
  }
  return Ok();
}

int ErrorGetCode() { return GetError(); }
std::string ErrorGetText() { return GetErrorText(); }

// ---- plug-ins ----------------------------------------------------------------

Handle PluginLoad(const std::wstring& path, uint32_t flags) {
  int error = kOk;
  Handle h = LoadPlugin(text::FileNameFromWide(path), &error);
  SetError(error);
  return h;
}

bool PluginGetInfo(Handle plugin, PluginInfo& info) {
  if (!GetPluginInfo(plugin, info)) return Fail(kErrHandle, false);
  return Ok();
}

bool PluginFree(Handle plugin) {
  if (!FreePlugin(plugin)) return Fail(kErrHandle, false);
  return Ok();
}

// ---- streams, music, samples ------------------------------------------------

Handle StreamCreateFileUser(uint32_t system, uint32_t flags, const FileProcs& procs, void* user) {
  // Whatever happens below, the file is closed exactly once: here on
  // failure, by the stream when it is freed.
  auto fail = [&](int code) {
    if (procs.close) procs.close(user);
    return Fail(code, Handle{0});
  };
  if (system > 1 || !procs.length || !procs.read || !procs.seek) return fail(kErrIllegalParam);
  Device* dev = CurrentDevice();
  if (!dev) return fail(kErrInit);
  int error = kOk;
  Handle plugin = 0;
  auto src = OpenFfmpegSource(procs, user, flags, &error, &plugin);
  if (!src) return fail(error ? error : kErrFormat);
  auto ch = std::make_shared<Channel>();
  ch->kind = ChannelKind::Stream;
  ch->src = std::move(src);
  ch->procs = procs;
  ch->procUser = user;
  ch->ownsProcs = true;
  ch->flags = flags;
  ch->plugin = plugin;
  Handle h = Register(ch, dev);
  SetError(kOk);
  return h;
}

Handle StreamCreate(uint32_t freq, uint32_t chans, uint32_t flags) {
  Device* dev = CurrentDevice();
  if (!dev) return Fail(kErrInit, Handle{0});
  if (freq < kMinRate || freq > kMaxRate || chans == 0 || chans > 32)
    return Fail(kErrIllegalParam, Handle{0});
  auto ch = std::make_shared<Channel>();
  ch->kind = ChannelKind::Silent;
  ch->src = std::make_unique<SilentSource>(freq, chans);
  ch->flags = flags;
  Handle h = Register(ch, dev);
  SetError(kOk);
  return h;
}

Handle MusicLoad(const std::wstring& path, uint64_t offset, uint32_t length, uint32_t flags,
                 uint32_t freq) {
  Device* dev = CurrentDevice();
  if (!dev) return Fail(kErrInit, Handle{0});
  // 0 plays at the device's rate.
  if (freq != 0 && (freq < kMinRate || freq > kMaxRate)) return Fail(kErrIllegalParam, Handle{0});
  int error = kOk;
  auto src = OpenTrackerSource(text::FileNameFromWide(path), offset, length, flags,
                               freq ? freq : dev->rate, &error);
  if (!src) return Fail(error ? error : kErrFormat, Handle{0});
  auto ch = std::make_shared<Channel>();
  ch->kind = ChannelKind::Music;
  ch->src = std::move(src);
  ch->flags = flags;
  Handle h = Register(ch, dev);
  SetError(kOk);
  return h;
}

bool StreamFree(Handle stream) {
  auto ch = FindChannel(stream);
  if (!ch || ch->kind == ChannelKind::Music) return Fail(kErrHandle, false);
  if (!FreeChannel(ch)) return Fail(kErrBusy, false);
  return Ok();
}

bool MusicFree(Handle music) {
  auto ch = FindChannel(music);
  if (!ch || ch->kind != ChannelKind::Music) return Fail(kErrHandle, false);
  if (!FreeChannel(ch)) return Fail(kErrBusy, false);
  return Ok();
}

uint64_t StreamGetFilePosition(Handle stream, uint32_t mode) {
  auto ch = FindChannel(stream);
  if (!ch) return Fail(kErrHandle, kInvalidPos);
  if (ch->kind != ChannelKind::Stream) return Fail(kErrNotAvail, kInvalidPos);
  CallLock g(*ch);
  if (!g) return Fail(kErrBusy, kInvalidPos);
  uint64_t v = ch->src->FilePosition(mode);
  if (v == kInvalidPos) return Fail(kErrNotAvail, kInvalidPos);
  SetError(kOk);
  return v;
}

Handle SampleLoad(const void* memory, uint64_t offset, uint32_t length, uint32_t max,
                  uint32_t flags) {
  Device* dev = CurrentDevice();
  if (!dev) return Fail(kErrInit, Handle{0});
  if (!memory || length == 0 || max == 0 || max > 65535) return Fail(kErrIllegalParam, Handle{0});
  auto sample = std::make_shared<Sample>();
  auto pcm = std::make_shared<std::vector<float>>();
  int error = kOk;
  if (!DecodeMemory(static_cast<const uint8_t*>(memory) + offset, length, *pcm, &sample->rate,
                    &sample->chans, &sample->ctype, &error)) {
    return Fail(error ? error : kErrFormat, Handle{0});
  }
  sample->pcm = std::move(pcm);
  sample->flags = flags;
  sample->max = max;
  sample->device = dev;
  sample->handle = NewHandle();
  std::lock_guard<std::recursive_mutex> g(E().mutex);
  E().samples[sample->handle] = sample;
  SetError(kOk);
  return sample->handle;
}

Handle SampleGetChannel(Handle sampleHandle, bool onlyNew) {
  Engine& e = E();
  std::unique_lock<std::recursive_mutex> g(e.mutex);
  auto it = e.samples.find(sampleHandle);
  if (it == e.samples.end()) return Fail(kErrHandle, Handle{0});
  auto sample = it->second;
  auto& list = sample->channels;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](Handle h) { return e.channels.find(h) == e.channels.end(); }),
             list.end());
  if (list.size() >= sample->max) {
    if (onlyNew) return Fail(kErrNotAvail, Handle{0});
    // The oldest channel is taken over: stopped and rewound.
    Handle h = list.front();
    list.pop_front();
    list.push_back(h);
    auto ch = e.channels[h];
    g.unlock();
    CallLock l(*ch);
    if (!l) return Fail(kErrBusy, Handle{0});
    ch->state = kStopped;
    ch->src->Seek(0);
    SeekSource(*ch, 0);
    Flush(*ch);
    SetError(kOk);
    return h;
  }
  auto ch = std::make_shared<Channel>();
  ch->kind = ChannelKind::Sample;
  ch->src = std::make_unique<MemorySource>(sample->pcm, sample->rate, sample->chans, sample->ctype);
  ch->flags = sample->flags & ~kDecode;
  ch->sample = sampleHandle;
  Handle h = Register(ch, sample->device);
  list.push_back(h);
  SetError(kOk);
  return h;
}

bool SampleFree(Handle sampleHandle) {
  Engine& e = E();
  std::shared_ptr<Sample> sample;
  {
    std::lock_guard<std::recursive_mutex> g(e.mutex);
    auto it = e.samples.find(sampleHandle);
    if (it == e.samples.end()) return Fail(kErrHandle, false);
    sample = it->second;
    e.samples.erase(it);
  }
  for (Handle h : sample->channels) {
    if (auto ch = FindChannel(h)) FreeChannel(ch);
  }
  return Ok();
}

// ---- channel queries ---------------------------------------------------------

#define QVA_CHANNEL(var, handle, failValue) \
  auto var = FindChannel(handle);           \
  if (!var) return Fail(kErrHandle, failValue)

bool ChannelGetInfo(Handle channel, ChannelInfo& info) {
  QVA_CHANNEL(ch, channel, false);
  info = ChannelInfo{};
  info.freq = ch->rate;
  info.chans = ch->chans;
  info.flags = ch->flags;
  info.ctype = ch->ctype;
  info.origres = ch->origres;
  info.plugin = ch->plugin;
  info.sample = ch->sample;
  return Ok();
}

const void* ChannelGetTags(Handle channel, uint32_t tags) {
  QVA_CHANNEL(ch, channel, nullptr);
  if (tags != kTagWaveFormat) return Fail(kErrNotAvail, nullptr);
  const WaveFormat* wf = ch->src->WaveFormatTag();
  if (!wf) return Fail(kErrNotAvail, nullptr);
  SetError(kOk);
  return wf;
}

uint64_t ChannelGetLength(Handle channel, uint32_t mode) {
  QVA_CHANNEL(ch, channel, kInvalidPos);
  if (mode != kPosByte) return Fail(kErrNotAvail, kInvalidPos);
  uint64_t frames = ch->length;
  if (frames == kUnknownFrames) return Fail(kErrNotAvail, kInvalidPos);
  SetError(kOk);
  return frames * ch->BytesPerFrame();
}

namespace {
uint64_t HeardFrame(Channel& ch) {
  std::lock_guard<std::mutex> g(ch.ringMutex);
  uint64_t counter = ch.rd;
  if (ch.state == kPlaying && ch.device && ch.device->output != OutputKind::Manual &&
      ch.pullFrames > 0) {
    // Between two pulls of the device, the heard frame moves on with the
    // clock through the block it took last.
    double elapsed = std::chrono::duration<double>(Clock::now() - ch.pullTime).count();
    uint64_t f = std::min<uint64_t>(ch.pullFrames, uint64_t(std::max(0.0, elapsed) * ch.rate));
    counter = ch.pullStart + f;
  }
  return PosOf(ch, counter);
}
}  // namespace

uint64_t ChannelGetPosition(Handle channel, uint32_t mode) {
  QVA_CHANNEL(ch, channel, kInvalidPos);
  uint64_t frames;
  if (mode == kPosDecode || ch->Decode()) {
    if (mode != kPosDecode && mode != kPosByte) return Fail(kErrNotAvail, kInvalidPos);
    frames = ch->decPos;
  } else if (mode == kPosByte) {
    frames = HeardFrame(*ch);
  } else {
    return Fail(kErrNotAvail, kInvalidPos);
  }
  SetError(kOk);
  return frames * ch->BytesPerFrame();
}

bool ChannelSetPosition(Handle channel, uint64_t pos, uint32_t mode) {
  QVA_CHANNEL(ch, channel, false);
  if (mode != kPosByte) return Fail(kErrNotAvail, false);
  uint64_t frame = pos / ch->BytesPerFrame();
  CallLock g(*ch);
  if (!g) return Fail(kErrBusy, false);
  uint64_t len = ch->length;
  if (len != kUnknownFrames && frame > len) return Fail(kErrPosition, false);
  if (!ch->src->Seek(frame)) return Fail(kErrPosition, false);
  SeekSource(*ch, frame);
  if (t_mixChannel == ch.get() || ch->Decode()) {
    // From a mix-time procedure of this channel: what is buffered stays,
    // the new position follows it without a gap.
    return Ok();
  }
  Flush(*ch);
  if (ch->state == kPlaying) {
    Fill(*ch, uint64_t(ch->rate) * kPrefillMs / 1000);
    WakeUpdater();  // the rest of the ring now, not a period later
    WakeDevice(*ch->device);
  }
  return Ok();
}

double ChannelBytes2Seconds(Handle channel, uint64_t pos) {
  QVA_CHANNEL(ch, channel, -1.0);
  if (pos == kInvalidPos) return Fail(kErrIllegalParam, -1.0);
  SetError(kOk);
  return double(pos) / ch->BytesPerFrame() / ch->rate;
}

uint64_t ChannelSeconds2Bytes(Handle channel, double seconds) {
  QVA_CHANNEL(ch, channel, kInvalidPos);
  if (!(seconds >= 0) || !std::isfinite(seconds)) return Fail(kErrIllegalParam, kInvalidPos);
  // Whole frames; the epsilon keeps 0.05 s at 44.1 kHz at 2205 frames.
  uint64_t frames = uint64_t(seconds * ch->rate + 1e-6);
  SetError(kOk);
  return frames * ch->BytesPerFrame();
}

uint32_t ChannelIsActive(Handle channel) {
  QVA_CHANNEL(ch, channel, kStopped);
  SetError(kOk);
  if (ch->Decode()) {
    CallLock g(*ch);
    if (!g) return Fail(kErrBusy, kStopped);
    return ch->decEnded ? kStopped : kPlaying;
  }
  return ch->state;
}

bool ChannelPlay(Handle channel, bool restart) {
  QVA_CHANNEL(ch, channel, false);
  if (ch->Decode() || !ch->device) return Fail(kErrNotAvail, false);
  Device* dev = ch->device;
  if (!dev->inited) return Fail(kErrInit, false);
  if (dev->lost || !dev->started) return Fail(kErrStart, false);
  CallLock g(*ch);
  if (!g) return Fail(kErrBusy, false);
  bool rewound = restart || ch->ended;
  if (rewound) {
    if (!ch->src->Seek(0)) return Fail(kErrPosition, false);
    SeekSource(*ch, 0);
    Flush(*ch);
  } else if (ch->state == kPlaying) {
    return Ok();
  }
  if (rewound || ch->state != kPaused) Fill(*ch, uint64_t(ch->rate) * kPrefillMs / 1000);
  {
    std::lock_guard<std::mutex> r(ch->ringMutex);
    ch->pullStart = ch->rd;
    ch->pullFrames = 0;
    ch->pullTime = Clock::now();
    ch->state = kPlaying;
  }
  ch->everPlayed = true;
  WakeUpdater();
  WakeDevice(*dev);
  return Ok();
}

bool ChannelPause(Handle channel) {
  QVA_CHANNEL(ch, channel, false);
  if (ch->Decode()) return Fail(kErrNotAvail, false);
  CallLock g(*ch);
  if (!g) return Fail(kErrBusy, false);
  std::lock_guard<std::mutex> r(ch->ringMutex);
  if (ch->state != kPlaying) return Fail(kErrNoPlay, false);
  ch->state = kPaused;
  ch->pullFrames = 0;
  return Ok();
}

bool ChannelStop(Handle channel) {
  QVA_CHANNEL(ch, channel, false);
  if (ch->Decode()) return Fail(kErrNotAvail, false);
  CallLock g(*ch);
  if (!g) return Fail(kErrBusy, false);
  uint64_t heard;
  {
    std::lock_guard<std::mutex> r(ch->ringMutex);
    ch->state = kStopped;
    heard = PosOf(*ch, ch->rd);
  }
  if (ch->ended) return Ok();
  // The decoder ran ahead by what the ring held; it goes back to what was
  // heard so that a play without restart resumes there.
  uint64_t target = ch->src->ResetOnStop() ? 0 : heard;
  if (ch->src->Seek(target)) SeekSource(*ch, target);
  Flush(*ch);
  return Ok();
}

uint32_t ChannelFlags(Handle channel, uint32_t flags, uint32_t mask) {
  QVA_CHANNEL(ch, channel, 0xFFFFFFFFu);
  CallLock g(*ch);
  if (!g) return Fail(kErrBusy, 0xFFFFFFFFu);
  uint32_t change = mask & kLoop;
  uint32_t next = (ch->flags & ~change) | (flags & change);
  if ((next ^ ch->flags) & kLoop) ch->src->SetLoop((next & kLoop) != 0);
  ch->flags = next;
  SetError(kOk);
  return next;
}

// ---- attributes --------------------------------------------------------------

bool ChannelGetAttribute(Handle channel, uint32_t attrib, float* value) {
  QVA_CHANNEL(ch, channel, false);
  if (!value) return Fail(kErrIllegalParam, false);
  if (attrib == kAttribFreq) {
    std::lock_guard<std::mutex> r(ch->ringMutex);
    *value = ch->freqAttr > 0 ? ch->freqAttr : float(ch->rate);
    return Ok();
  }
  if (attrib == kAttribVol) {
    std::lock_guard<std::mutex> r(ch->ringMutex);
    const Slide& s = ch->slide;
    *value =
        s.active ? s.from + (s.to - s.from) * float(double(s.done) / double(s.total)) : ch->volume;
    return Ok();
  }
  if (attrib == kAttribVbr) {
    *value = ch->src->Vbr();
    return Ok();
  }
  if (attrib == kAttribOpusGain) {
    if (ch->ctype != kTypeOpus) return Fail(kErrIllegalType, false);
    CallLock g(*ch);
    if (!g) return Fail(kErrBusy, false);
    *value = ch->opusGainDb;
    return Ok();
  }
  if (attrib >= kAttribMusicVolChan && attrib < kAttribMusicVolChan + 0x100) {
    CallLock g(*ch);
    if (!g) return Fail(kErrBusy, false);
    if (!ch->src->GetMusicChannelVolume(attrib - kAttribMusicVolChan, value)) {
      return Fail(kErrIllegalType, false);
    }
    return Ok();
  }
  return Fail(kErrIllegalType, false);
}

bool ChannelSetAttribute(Handle channel, uint32_t attrib, float value) {
  QVA_CHANNEL(ch, channel, false);
  if (!std::isfinite(value)) return Fail(kErrIllegalParam, false);
  if (attrib == kAttribFreq) {
    std::lock_guard<std::mutex> r(ch->ringMutex);
    ch->freqAttr = value <= 0 ? 0 : std::clamp(value, 100.0f, float(ch->rate) * 16);
    return Ok();
  }
  if (attrib == kAttribVol) {
    std::lock_guard<std::mutex> r(ch->ringMutex);
    ch->slide.active = false;  // a set ends a slide in progress
    ch->volume = std::max(0.0f, value);
    return Ok();
  }
  if (attrib == kAttribOpusGain) {
    if (ch->ctype != kTypeOpus) return Fail(kErrIllegalType, false);
    CallLock g(*ch);
    if (!g) return Fail(kErrBusy, false);
    ch->opusGainDb = std::clamp(value, -96.0f, 48.0f);
    return Ok();
  }
  if (attrib >= kAttribMusicVolChan && attrib < kAttribMusicVolChan + 0x100) {
    CallLock g(*ch);
    if (!g) return Fail(kErrBusy, false);
    if (!ch->src->SetMusicChannelVolume(attrib - kAttribMusicVolChan, value)) {
      return Fail(kErrIllegalType, false);
    }
    return Ok();
  }
  return Fail(kErrIllegalType, false);
}

bool ChannelSlideAttribute(Handle channel, uint32_t attrib, float value, uint32_t ms) {
  QVA_CHANNEL(ch, channel, false);
  if (attrib != kAttribVol) return Fail(kErrIllegalType, false);
  if (!std::isfinite(value)) return Fail(kErrIllegalParam, false);
  std::lock_guard<std::mutex> r(ch->ringMutex);
  Slide& s = ch->slide;
  float current =
      s.active ? s.from + (s.to - s.from) * float(double(s.done) / double(s.total)) : ch->volume;
  s.from = current;
  s.to = std::max(0.0f, value);
  s.done = 0;
  s.total = ch->device ? uint64_t(ms) * ch->device->rate / 1000 : 0;
  s.active = true;
  if (s.total == 0) FinishSlide(*ch);
  return Ok();
}

bool ChannelIsSliding(Handle channel, uint32_t attrib) {
  QVA_CHANNEL(ch, channel, false);
  std::lock_guard<std::mutex> r(ch->ringMutex);
  SetError(kOk);
  return ch->slide.active && (attrib == 0 || attrib == kAttribVol);
}

// ---- syncs, DSP, effects -----------------------------------------------------

Handle ChannelSetSync(Handle channel, uint32_t type, uint64_t param, SyncProc proc, void* user) {
  QVA_CHANNEL(ch, channel, Handle{0});
  if (!proc) return Fail(kErrIllegalParam, Handle{0});
  uint32_t base = type & ~(kSyncMixTime | kSyncOneTime);
  bool ok = base == kSyncPos || base == kSyncEnd || base == kSyncSlide ||
            (base == kSyncMusicInst && ch->src->IsTracker());
  if (!ok) return Fail(kErrIllegalType, Handle{0});
  auto s = std::make_shared<SyncEntry>();
  s->id = NewHandle();
  s->channel = channel;
  s->type = type;
  s->param = param;
  s->proc = proc;
  s->user = user;
  {
    std::lock_guard<std::mutex> g(ch->syncMutex);
    ch->syncs.push_back(s);
  }
  SetError(kOk);
  return s->id;
}

bool ChannelRemoveSync(Handle channel, Handle sync) {
  QVA_CHANNEL(ch, channel, false);
  std::shared_ptr<SyncEntry> s;
  {
    std::lock_guard<std::mutex> g(ch->syncMutex);
    auto it =
        std::find_if(ch->syncs.begin(), ch->syncs.end(), [&](auto& e) { return e->id == sync; });
    if (it != ch->syncs.end()) {
      s = *it;
      ch->syncs.erase(it);
    }
  }
  if (s) s->removed = true;
  // A one-time sync is off the list while its procedure runs; it is waited
  // for all the same, on whichever thread it runs (the sync thread, or the
  // decoding one for a mix-time sync).
  WaitProcs([&](const SyncEntry& r) { return r.id == sync && r.channel == channel; });
  if (!s) return Fail(kErrHandle, false);
  return Ok();
}

Handle ChannelSetDSP(Handle channel, DspProc proc, void* user, int priority) {
  QVA_CHANNEL(ch, channel, Handle{0});
  if (!proc) return Fail(kErrIllegalParam, Handle{0});
  auto d = std::make_shared<DspEntry>();
  d->id = NewHandle();
  d->proc = proc;
  d->user = user;
  d->priority = priority;
  CallLock g(*ch);
  if (!g) return Fail(kErrBusy, Handle{0});
  auto pos = std::find_if(ch->dsps.begin(), ch->dsps.end(),
                          [&](auto& e) { return e->priority < priority; });
  ch->dsps.insert(pos, d);
  SetError(kOk);
  return d->id;
}

bool ChannelRemoveDSP(Handle channel, Handle dsp) {
  QVA_CHANNEL(ch, channel, false);
  CallLock g(*ch);
  if (!g) return Fail(kErrBusy, false);
  auto it = std::find_if(ch->dsps.begin(), ch->dsps.end(),
                         [&](auto& e) { return e->id == dsp && !e->reverb; });
  if (it == ch->dsps.end()) return Fail(kErrHandle, false);
  (*it)->removed = true;
  ch->dsps.erase(it);
  return Ok();
}

bool ChannelLock(Handle channel, bool lock) {
  QVA_CHANNEL(ch, channel, false);
  if (lock) {
    if (!LockForCall(*ch)) return Fail(kErrBusy, false);
    ++ch->lockDepth;
    return Ok();
  }
  // Only the holder may look at the depth, and only its own Lock 1 calls
  // are undone here, never a hold of the library's own.
  if (!ch->lock.HeldByMe() || ch->lockDepth == 0) return Fail(kErrNotAvail, false);
  --ch->lockDepth;
  ch->lock.unlock();
  return Ok();
}

Handle ChannelSetFX(Handle channel, uint32_t type, int priority) {
  QVA_CHANNEL(ch, channel, Handle{0});
  if (type != kFxReverb) return Fail(kErrIllegalType, Handle{0});
  auto d = std::make_shared<DspEntry>();
  d->id = NewHandle();
  d->priority = priority;
  d->reverb = std::make_unique<Reverb>(ch->rate, ch->chans);
  {
    CallLock g(*ch);
    if (!g) return Fail(kErrBusy, Handle{0});
    auto pos = std::find_if(ch->dsps.begin(), ch->dsps.end(),
                            [&](auto& e) { return e->priority < priority; });
    ch->dsps.insert(pos, d);
  }
  std::lock_guard<std::recursive_mutex> g(E().mutex);
  E().fxOwner[d->id] = channel;
  SetError(kOk);
  return d->id;
}

namespace {
std::shared_ptr<Channel> FxOwner(Handle fx) {
  Handle channel = 0;
  {
    std::lock_guard<std::recursive_mutex> g(E().mutex);
    auto it = E().fxOwner.find(fx);
    if (it == E().fxOwner.end()) return nullptr;
    channel = it->second;
  }
  return FindChannel(channel);
}

// The effect among the channel's DSPs. Call with the channel lock held.
DspEntry* FindFx(Channel& ch, Handle fx) {
  for (auto& d : ch.dsps) {
    if (d->id == fx && d->reverb) return d.get();
  }
  return nullptr;
}
}  // namespace

bool FXSetParameters(Handle fx, const void* params) {
  if (!params) return Fail(kErrIllegalParam, false);
  auto owner = FxOwner(fx);
  if (!owner) return Fail(kErrHandle, false);
  CallLock g(*owner);
  if (!g) return Fail(kErrBusy, false);
  DspEntry* d = FindFx(*owner, fx);
  if (!d) return Fail(kErrHandle, false);
  d->reverb->SetParams(*static_cast<const ReverbParams*>(params));
  return Ok();
}

bool FXGetParameters(Handle fx, void* params) {
  if (!params) return Fail(kErrIllegalParam, false);
  auto owner = FxOwner(fx);
  if (!owner) return Fail(kErrHandle, false);
  CallLock g(*owner);
  if (!g) return Fail(kErrBusy, false);
  DspEntry* d = FindFx(*owner, fx);
  if (!d) return Fail(kErrHandle, false);
  *static_cast<ReverbParams*>(params) = d->reverb->Params();
  return Ok();
}

bool ChannelRemoveFX(Handle channel, Handle fx) {
  QVA_CHANNEL(ch, channel, false);
  {
    CallLock g(*ch);
    if (!g) return Fail(kErrBusy, false);
    auto it = std::find_if(ch->dsps.begin(), ch->dsps.end(),
                           [&](auto& e) { return e->id == fx && e->reverb; });
    if (it == ch->dsps.end()) return Fail(kErrHandle, false);
    (*it)->removed = true;
    ch->dsps.erase(it);
  }
  std::lock_guard<std::recursive_mutex> g(E().mutex);
  E().fxOwner.erase(fx);
  return Ok();
}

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
    size_t n = DecodeBlock(ch, out + done * ch.chans, frames - done, segs, evs, true);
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

// ---- testing hooks -----------------------------------------------------------

namespace testing {

void SetManualClock(bool on) {
  std::lock_guard<std::recursive_mutex> g(E().mutex);
  E().manual = on;
}

bool ManualClock() { return E().manual; }

bool AdvanceOutput(uint32_t frames) {
  Device* dev = CurrentDevice();
  if (!dev || dev->output != OutputKind::Manual) return Fail(kErrInit, false);
  const uint32_t slice = std::max<uint32_t>(1, dev->rate / 100);
  std::vector<float> buf;
  while (frames > 0) {
    uint32_t n = std::min(frames, slice);
    UpdatePass();
    if (!dev->lost && dev->started) {
      buf.resize(size_t(n) * 2);
      Render(*dev, buf.data(), n);
      dev->capture.insert(dev->capture.end(), buf.begin(), buf.end());
    }
    frames -= n;
  }
  DrainQueue();
  return Ok();
}

std::vector<float> TakeCapturedOutput() {
  Device* dev = CurrentDevice();
  std::vector<float> out;
  if (dev) out.swap(dev->capture);
  return out;
}

void RunPendingSyncs() { DrainQueue(); }

void SetOutputTap(OutputTap tap, void* user) {
  Engine& e = E();
  if (tap) e.tapUser = user;
  e.tap = tap;
}

void LoseOutput() {
  Device* dev = CurrentDevice();
  if (!dev) return;
  dev->lost = true;
  if (dev->output == OutputKind::Sdl && dev->sdlDevice) SDL_PauseAudioDevice(dev->sdlDevice, 1);
}

}  // namespace testing
}  // namespace qva
