// The library's inner model: channels, devices and the threads that move
// audio between them. Only the library's own files include this.
//
// Data path of a playing channel:
//   source -> mix-time syncs, end detection -> DSPs (float, native rate)
//     -> ring (filled by the update thread under the channel lock)
//   device side (SDL callback, null thread or the manual clock):
//     ring -> resampler -> volume with per-sample slide -> sum, clip
// The device side never takes a channel lock or calls user code: it takes
// short internal mutexes only and queues sync deliveries for the sync
// thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audiolib/AudioLib.h"
#include "platform/audiolib/CodecModule.h"
#include "platform/audiolib/Dsp.h"
#include "platform/audiolib/Source.h"

namespace audiolib::detail {

using Clock = std::chrono::steady_clock;

struct SyncEntry {
  Handle id = 0;
  Handle channel = 0;
  uint32_t type = 0;
  uint64_t param = 0;
  SyncProc proc = nullptr;
  void* user = nullptr;
  std::atomic<bool> removed{false};
  std::atomic<bool> queued{false};  // a one-time sync is queued only once
  uint32_t Base() const { return type & ~(kSyncMixTime | kSyncOneTime); }
  bool Mix() const { return (type & kSyncMixTime) != 0; }
  bool Once() const { return (type & kSyncOneTime) != 0; }
};

struct DspEntry {
  Handle id = 0;
  DspProc proc = nullptr;
  void* user = nullptr;
  int priority = 0;
  std::unique_ptr<Reverb> reverb;  // an effect instead of a procedure
  std::atomic<bool> removed{false};
};

// Where decoded frames came from: the ring frame counter at which a run of
// consecutive source positions starts.
struct Segment {
  uint64_t start;
  uint64_t pos;
};

enum class EventKind { End, Stop, HeardSync };

struct RingEvent {
  uint64_t at;
  EventKind kind;
  std::shared_ptr<SyncEntry> sync;
};

struct Slide {
  bool active = false;
  float from = 0, to = 0;
  uint64_t total = 0, done = 0;
};

struct Device;

// The channel lock: recursive, and it knows its holder. A removal that must
// wait for a sync procedure while it holds a channel's lock tells the
// procedure by this whom it would wait for (see LockForCall).
class ChannelMutex {
 public:
  void lock() {
    m_.lock();
    Enter();
  }
  bool try_lock() {
    if (!m_.try_lock()) return false;
    Enter();
    return true;
  }
  void unlock() {
    if (--depth_ == 0) owner_.store(std::thread::id{});
    m_.unlock();
  }
  std::thread::id owner() const { return owner_.load(); }
  bool HeldByMe() const { return owner_.load() == std::this_thread::get_id(); }

 private:
  void Enter() {
    if (depth_++ == 0) owner_.store(std::this_thread::get_id());
  }
  std::recursive_mutex m_;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;  // touched by the holder only
};

enum class ChannelKind { Stream, Music, Sample, Silent };

class Channel {
 public:
  ~Channel();

  Handle handle = 0;
  ChannelKind kind = ChannelKind::Stream;
  Device* device = nullptr;  // null for decode channels
  std::unique_ptr<Source> src;
  FileProcs procs{};
  void* procUser = nullptr;
  bool ownsProcs = false;

  // Only the loop bit changes after creation (under the lock); queries read
  // the flags without it.
  std::atomic<uint32_t> flags{0};
  uint32_t rate = 0, chans = 0, ctype = 0, origres = 0;
  Handle plugin = 0, sample = 0;
  bool Decode() const { return (flags & kDecode) != 0; }
  uint32_t BytesPerFrame() const { return chans * ((flags & kFloat) ? 4 : 2); }

  // The channel lock (Lock 1/0): held while decoding, running DSPs and
  // mix-time syncs, seeking.
  ChannelMutex lock;
  int lockDepth = 0;  // Lock 1 calls not yet undone, by the lock's holder

  // Decoder side, under the lock.
  std::atomic<uint64_t> decPos{0};
  std::atomic<uint64_t> length{kUnknownFrames};
  bool decEnded = false;
  uint64_t seekSerial = 0;
  uint64_t firedAt = ~uint64_t{0};
  std::vector<Handle> firedIds;
  std::vector<std::shared_ptr<DspEntry>> dsps;
  float opusGainDb = 0;
  std::vector<float> work;

  // Syncs, under syncMutex (read by the decoder, the device and the sync
  // thread).
  std::mutex syncMutex;
  std::vector<std::shared_ptr<SyncEntry>> syncs;

  std::atomic<uint32_t> state{kStopped};
  std::atomic<bool> everPlayed{false};
  std::atomic<bool> ended{false};  // stopped by reaching its end
  std::atomic<bool> dead{false};

  // Ring, scope, volume and resampler, under ringMutex.
  std::mutex ringMutex;
  std::vector<float> ring;
  uint64_t capFrames = 0;
  uint64_t wr = 0, rd = 0;
  std::deque<Segment> segs;
  std::deque<RingEvent> events;
  uint64_t pullStart = 0, pullFrames = 0;
  Clock::time_point pullTime{};
  std::vector<float> scope;
  uint64_t scopeFrames = 0, scopeWr = 0;
  float volume = 1.0f;
  float freqAttr = 0;
  Slide slide;
  std::unique_ptr<Resampler> resampler;
  uint32_t resamplerInRate = 0;
  std::vector<float> tmpIn, tmpOut;
};

struct Sample {
  Handle handle = 0;
  Device* device = nullptr;
  std::shared_ptr<const std::vector<float>> pcm;
  uint32_t rate = 0, chans = 0, ctype = 0, flags = 0, max = 1;
  std::deque<Handle> channels;
};

struct Delivery {
  std::shared_ptr<SyncEntry> sync;
  uint32_t data = 0;
};

enum class OutputKind { None, Null, Sdl, Manual };

struct Device {
  int index = 0;                    // 0 null device, 1 default output
  std::atomic<bool> inited{false};  // set under the engine mutex; plays read it without
  uint32_t rate = 44100;
  OutputKind output = OutputKind::None;
  uint32_t sdlDevice = 0;
  uint32_t bufferFrames = 0;
  std::atomic<bool> lost{false};
  std::atomic<bool> started{false};
  std::thread nullThread;
  std::atomic<bool> quit{false};
  // The null device's wake-up: a channel started or moved, so the next
  // block is rendered now rather than at the end of the period.
  std::mutex wakeMutex;
  std::condition_variable wakeCv;
  bool wake = false;  // under wakeMutex

  // Held for a whole render; guards the channel list.
  std::mutex renderMutex;
  std::vector<std::shared_ptr<Channel>> channels;
  std::vector<float> mix;
  std::vector<float> capture;  // manual clock
};

}  // namespace audiolib::detail
