// The public calls on a channel's attributes and volume slides.
#include <algorithm>
#include <cmath>

#include "platform/audiolib/EngineState.h"

namespace audiolib {

using namespace detail;

// ---- attributes --------------------------------------------------------------

bool ChannelGetAttribute(Handle channel, uint32_t attrib, float* value) {
  QVA_CHANNEL(ch, channel, false);
  if (!value) return Fail(kErrIllegalParam, false);
  // A frequency of 0 means none was set, so the channel's own rate is reported instead.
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
    // Opus gain is read under the channel lock; if CallLock cannot take it, the call fails busy
    // instead of waiting.
    CallLock g(*ch);
    if (!g) return Fail(kErrBusy, false);
    *value = ch->opusGainDb;
    return Ok();
  }
  // Per-channel music volumes take 0x100 attribute values, and the offset from the base is the
  // music channel index passed to the source.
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
  // NaN and infinities are refused before any clamping, since std::clamp and std::max would pass
  // them through.
  if (!std::isfinite(value)) return Fail(kErrIllegalParam, false);
  if (attrib == kAttribFreq) {
    std::lock_guard<std::mutex> r(ch->ringMutex);
    // Zero or less clears the override so the native rate applies; otherwise 100 Hz up to 16 times
    // the rate, e.g. 705600 at 44100.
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
  {
    std::lock_guard<std::mutex> r(ch->ringMutex);
    Slide& s = ch->slide;
    // The slide starts from the level heard now, so retargeting a running slide does not jump.
    float current =
        s.active ? s.from + (s.to - s.from) * float(double(s.done) / double(s.total)) : ch->volume;
    s.from = current;
    s.to = std::max(0.0f, value);
    s.done = 0;
    // Length in device frames: 500 ms at 48000 Hz gives 24000, and a decode channel has no device,
    // so it gets 0.
    s.total = ch->device ? uint64_t(ms) * ch->device->rate / 1000 : 0;
    s.active = true;
    if (s.total == 0) FinishSlide(*ch);
  }
  // The slide runs on device time, also on a paused channel: a null device
  // asleep for want of work must count it.
  if (ch->device) WakeDevice(*ch->device);
  return Ok();
}

bool ChannelIsSliding(Handle channel, uint32_t attrib) {
  QVA_CHANNEL(ch, channel, false);
  std::lock_guard<std::mutex> r(ch->ringMutex);
  // False here is a valid answer rather than an error, so the error code is set to OK explicitly.
  SetError(kOk);
  // Attribute 0 asks whether any attribute is sliding.
  return ch->slide.active && (attrib == 0 || attrib == kAttribVol);
}

}  // namespace audiolib
