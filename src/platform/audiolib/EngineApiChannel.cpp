// The public calls on a channel: its properties, position and transport.
#include <algorithm>
#include <cmath>

#include "platform/audiolib/EngineState.h"

namespace audiolib {

using namespace detail;

// ---- channel queries ---------------------------------------------------------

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
  ch->src->PrepareSeek(frame);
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
  // The device's resampler comes from the decoder module: a channel at
  // another rate plays only once it is there (a stream's open waited for
  // it already; silence and music may come first).
  Codecs();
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

namespace {
// Where a stop takes the decoder back to: the start, or what was heard.
uint64_t StopTarget(Channel& ch) {
  if (ch.src->ResetOnStop()) return 0;
  std::lock_guard<std::mutex> g(ch.ringMutex);
  return PosOf(ch, ch.rd);
}
}  // namespace

bool ChannelStop(Handle channel) {
  QVA_CHANNEL(ch, channel, false);
  if (ch->Decode()) return Fail(kErrNotAvail, false);
  // The costly part of the seek back runs before the lock, as for a seek;
  // the heard frame can only move on meanwhile, and the seek under the
  // lock renders on from what was prepared.
  if (!ch->ended) ch->src->PrepareSeek(StopTarget(*ch));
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

}  // namespace audiolib
