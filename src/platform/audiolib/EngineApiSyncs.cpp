// The public calls that add and remove syncs, DSPs and effects, and the
// channel lock.
#include <algorithm>

#include "platform/audiolib/EngineState.h"

namespace audiolib {

using namespace detail;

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

namespace {
// Runs use on the effect fx under its channel's lock, after the checks both
// parameter calls share.
template <class Use>
bool WithFx(Handle fx, const void* params, Use&& use) {
  if (!params) return Fail(kErrIllegalParam, false);
  auto owner = FxOwner(fx);
  if (!owner) return Fail(kErrHandle, false);
  CallLock g(*owner);
  if (!g) return Fail(kErrBusy, false);
  DspEntry* d = FindFx(*owner, fx);
  if (!d) return Fail(kErrHandle, false);
  use(*d->reverb);
  return Ok();
}
}  // namespace

bool FXSetParameters(Handle fx, const void* params) {
  return WithFx(fx, params,
                [&](auto& reverb) { reverb.SetParams(*static_cast<const ReverbParams*>(params)); });
}

bool FXGetParameters(Handle fx, void* params) {
  return WithFx(fx, params,
                [&](auto& reverb) { *static_cast<ReverbParams*>(params) = reverb.Params(); });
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

}  // namespace audiolib
