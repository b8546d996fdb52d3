// A channel's registration and its freeing: the handle goes first, then
// its procedures, then the object with its last reference.
#include <algorithm>

#include "platform/audiolib/EngineState.h"

namespace audiolib::detail {

Handle Register(std::shared_ptr<Channel> ch, Device* dev) {
  Engine& e = E();
  ch->handle = NewHandle();
  ch->rate = ch->src->Rate();
  ch->chans = ch->src->Channels();
  ch->ctype = ch->src->Type();
  ch->origres = ch->src->OrigRes();
  ch->length = ch->src->LengthFrames();
  ch->src->FollowLength(&ch->length);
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

Channel::~Channel() {
  src.reset();
  resampler.reset();
  GiveBuffer(std::move(ring));
  GiveBuffer(std::move(scope));
  if (ownsProcs && procs.close) procs.close(procUser);
}

}  // namespace audiolib::detail
