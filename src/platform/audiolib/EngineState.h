// The engine's shared state, and what its files share. The engine is split
// by concern:
//   EngineState.cpp     handles, error codes, the global state, look-ups
//   EngineSyncs.cpp     sync delivery: the sync thread, procedures in
//                       progress, removal that waits, the channel lock for
//                       calls from procedures
//   EngineDecode.cpp    decoding a block with its mix-time work
//   EngineRing.cpp      the ring between decoder and device, its buffers
//   EngineMix.cpp       the device side: ring -> resampler -> volume -> mix
//   EngineOutput.cpp    who pulls the mix and when: SDL, the real-time null
//                       device, the update thread
//   EngineChannels.cpp  channel registration and freeing
//   EngineApi*.cpp      the public calls, one file per group
//   EngineTesting.cpp   the test hooks (Testing.h)
#pragma once

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audiolib/Engine.h"
#include "platform/audiolib/Internal.h"
#include "platform/audiolib/Testing.h"

namespace audiolib::detail {

// Ring capacity and the pre-fill a play makes before it returns.
constexpr uint32_t kRingMs = 500;
constexpr uint32_t kPrefillMs = 100;
constexpr uint32_t kScopeMs = 1000;
// The null device's period: one block of real time.
constexpr auto kUpdatePeriod = std::chrono::milliseconds(10);
// The update thread's period while a channel plays: the ring holds 500 ms,
// so a pass every 50 ms keeps it at least 450 ms ahead of the device (plays
// and seeks wake the thread at once). While none plays the thread only
// keeps an eye on a lost SDL device.
constexpr auto kRefillPeriod = std::chrono::milliseconds(50);
constexpr auto kIdleUpdatePeriod = std::chrono::milliseconds(1000);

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
  // A test's view of a call that begins to wait (testing::SetWaitTap).
  std::atomic<testing::WaitTap> waitTap{nullptr};
  std::atomic<void*> waitTapUser{nullptr};

  Engine() {
    for (int i = 0; i < 2; ++i) devices[i].index = i;
  }
};

// The one engine. Never destroyed: threads may still run while static
// objects go away at exit, and the engine must outlive them.
Engine& E();

// The device chosen by this thread (SetDevice, Init), -1 for the last one
// initialised.
extern thread_local int t_device;
// Set while a mix-time procedure of this channel runs on this thread: a
// position change from there continues the ring gaplessly.
extern thread_local Channel* t_mixChannel;

template <typename T>
T Fail(int code, T value) {
  SetError(code);
  return value;
}
inline bool Ok() {
  SetError(kOk);
  return true;
}

Device* CurrentDevice();
std::shared_ptr<Channel> FindChannel(Handle h);

#define QVA_CHANNEL(var, handle, failValue) \
  auto var = FindChannel(handle);           \
  if (!var) return Fail(kErrHandle, failValue)

// ---- sync delivery (EngineSyncs.cpp) ---------------------------------------

// Queues a delivery of sync for the sync thread.
void Enqueue(const std::shared_ptr<SyncEntry>& sync, uint32_t data);
// Returns once no procedure matching pred runs on another thread. Calls on
// this thread (a procedure removing itself or freeing its channel) are not
// waited for: they return to this very code.
void WaitProcs(const std::function<bool(const SyncEntry&)>& pred);
// Tells a test's wait tap that this thread is about to wait for another.
void NoteWait();
// Takes a channel's lock for a call into the library; false (busy) inside
// a procedure whose channel's holder waits for that very procedure.
bool LockForCall(Channel& ch);
// Delivers everything queued, on the calling thread.
void DrainQueue();
void SyncThread();
// The channel's syncs of a base type that were not removed.
std::vector<std::shared_ptr<SyncEntry>> SyncsOf(Channel& ch, uint32_t base);
// Runs a mix-time procedure on the decoding thread.
void CallMix(Channel& ch, const std::shared_ptr<SyncEntry>& s, uint32_t data);

// LockForCall for a scope.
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

// ---- decoding (EngineDecode.cpp) -------------------------------------------

// The decoder moved to frame: the decode position, the end and the fired
// position syncs follow. Call with the lock held.
void SeekSource(Channel& ch, uint64_t frame);

// Whose syncs run where a block is decoded: queued for the device side to
// deliver when heard (played channels), or right there on the decoding
// thread (decode channels).
enum class SyncDelivery { WhenHeard, Direct };

// Decodes up to want frames into out (interleaved floats), running the
// decode-time work: mix-time syncs where decoding crosses their position,
// instrument syncs, the end (with loop wraps) and the DSPs. segs and evs
// receive offsets relative to out. Call with the lock held.
size_t DecodeBlock(Channel& ch, float* out, size_t want, std::vector<Segment>& segs,
                   std::vector<RingEvent>& evs, SyncDelivery delivery);

// ---- ring (EngineRing.cpp) -------------------------------------------------

// The source position of a ring frame counter.
uint64_t PosOf(const Channel& ch, uint64_t counter);
// Drops what the ring holds; the next frame heard is the decoder's. Call
// with the channel lock held.
void Flush(Channel& ch);
inline float FiniteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }
// Keeps the ring of a playing channel filled up to target frames. Call with
// the channel lock held.
void Fill(Channel& ch, uint64_t target);
// Asks the update thread for a pass now instead of at the end of the
// period.
void WakeUpdater();
// Sizes a played channel's ring and scope, with buffers from the pool.
void InitRing(Channel& ch);
// Hands a freed channel's buffer back to the pool.
void GiveBuffer(std::vector<float>&& v);

// ---- device side (EngineMix.cpp) -------------------------------------------

// Ends a volume slide at its target and queues its syncs. Call with
// ringMutex held.
void FinishSlide(Channel& ch);
// Mixes frames of every playing channel of dev into out (stereo floats).
void Render(Device& dev, float* out, size_t frames);

// ---- output (EngineOutput.cpp) ---------------------------------------------

// A channel started, moved or began a volume slide on dev: the null
// device renders its next block at once (and wakes up when it slept for
// want of anything to render).
void WakeDevice(Device& dev);
// One pass of the update thread: refills the playing channels' rings.
// False when no channel plays.
bool UpdatePass();
void StartThreads();
void StopThreads();
bool OpenOutput(Device& dev);
void CloseOutput(Device& dev);

// ---- channel lifetime (EngineChannels.cpp) ---------------------------------

// Gives the channel its handle and properties and lists it (and its
// device's mix, when played).
Handle Register(std::shared_ptr<Channel> ch, Device* dev);
// Once this returns true, none of the channel's procedures runs or will
// run, except on this thread (a procedure freeing its own channel: the
// object lives on until that returns). False (busy) only inside a
// procedure whose channel lock is held by a thread that waits for that
// procedure: nothing is freed then.
bool FreeChannel(const std::shared_ptr<Channel>& ch);

}  // namespace audiolib::detail
