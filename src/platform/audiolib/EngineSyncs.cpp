// Sync delivery. Syncs that are heard are queued by the device side and
// delivered on the sync thread; mix-time ones run on the decoding thread.
// The engine keeps every procedure in progress, on any thread, so that a
// removal (of the sync, or of its channel) either prevents a call or waits
// for it to return, and never waits for a call on its own thread.
#include <pthread.h>

#include <algorithm>

#include "platform/audiolib/EngineState.h"

namespace audiolib::detail {

thread_local Channel* t_mixChannel = nullptr;

namespace {
// The innermost sync procedure running on this thread, 0 for none.
thread_local uint64_t t_procSerial = 0;
}  // namespace

void Enqueue(const std::shared_ptr<SyncEntry>& sync, uint32_t data) {
  Engine& e = E();
  {
    std::lock_guard<std::mutex> g(e.syncMutex);
    e.queue.push_back({sync, data});
  }
  e.syncCv.notify_all();
}

namespace {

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

}  // namespace

void NoteWait() {
  Engine& e = E();
  if (testing::WaitTap tap = e.waitTap.load()) tap(e.waitTapUser.load());
}

void WaitProcs(const std::function<bool(const SyncEntry&)>& pred) {
  Engine& e = E();
  std::unique_lock<std::mutex> g(e.syncMutex);
  const auto self = std::this_thread::get_id();
  Engine::Waiter me{self, {}};
  for (auto& r : e.running) {
    if (r.thread != self && pred(*r.sync)) me.serials.push_back(r.serial);
  }
  if (me.serials.empty()) return;
  e.waiters.push_back(&me);
  NoteWait();
  e.idleCv.wait(g, [&] {
    return std::none_of(e.running.begin(), e.running.end(), [&](auto& r) {
      return std::find(me.serials.begin(), me.serials.end(), r.serial) != me.serials.end();
    });
  });
  e.waiters.erase(std::find(e.waiters.begin(), e.waiters.end(), &me));
}

namespace {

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

}  // namespace

// Takes a channel's lock for a call into the library. Inside a sync
// procedure the holder may be a thread that waits for this very procedure
// to return (it removes the sync or frees the channel while it holds the
// lock): waiting for it would never end, so the call fails instead. The
// procedure is being removed anyway; its holder's lock stays whole. The
// lock is polled there because the holder may begin to wait at any time.
bool LockForCall(Channel& ch) {
  if (t_procSerial == 0) {
    if (!ch.lock.try_lock()) {
      NoteWait();
      ch.lock.lock();
    }
    return true;
  }
  for (;;) {
    if (ch.lock.try_lock()) return true;
    std::thread::id owner = ch.lock.owner();
    if (owner != std::thread::id{} && WaitsForMe(owner)) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

namespace {
void Deliver(Delivery& d) { RunProc(*d.sync, nullptr, d.data); }
}  // namespace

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
  pthread_setname_np(pthread_self(), "qva-sync");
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

namespace {
void RemoveSyncFromChannel(Handle channel, Handle sync) {
  auto ch = FindChannel(channel);
  if (!ch) return;
  std::lock_guard<std::mutex> g(ch->syncMutex);
  auto& v = ch->syncs;
  v.erase(std::remove_if(v.begin(), v.end(), [&](auto& s) { return s->id == sync; }), v.end());
}

}  // namespace

void CallMix(Channel& ch, const std::shared_ptr<SyncEntry>& s, uint32_t data) {
  if (s->removed) return;
  Channel* saved = t_mixChannel;
  t_mixChannel = &ch;
  RunProc(*s, &ch, data);
  t_mixChannel = saved;
}

}  // namespace audiolib::detail
