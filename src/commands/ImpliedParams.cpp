/*
 * Maps action ids to the parameters their type fixes, and holds small decisions the handlers use.
 * ImpliedFor gives the fixed values for an id, and WriteImpliedParams merges them into the item.
 * The other functions work out a switch state, the next volume and the advance outcome from their
 * arguments alone.
 */
#include "commands/ImpliedParams.h"

#include <algorithm>
#include <cmath>

#include "core/StreamStates.h"

namespace commands {

using namespace core;

namespace {

// A zero field writes nothing into the item.
struct Implied {
  std::int32_t flags = 0;     // ORed into key 6
  std::int32_t followUp = 0;  // key 1 when nonzero
  float seek = 0.0f;          // key 3 when nonzero
  float volume = 0.0f;        // key 4 when nonzero
};

Implied ImpliedFor(std::int32_t id) {
  switch (id) {
    case kActPauseToggle: return {kActFlagToggle};
    case kActPause: return {kActFlagOn};
    case kActUnpause: return {kActFlagOff};
    case kActStopFree: return {kActFlagFreeStreams};
    // The fade types carry only a follow-up action id in key 1.
    case kActFadeOutStopFree: return {0, kActStopFree};
    case kActFadeOutStop: return {0, kActStop};
    case kActFadeOutPause: return {0, kActPause};
    // Steps are fractions of the 0..1 range: 0.05 normal and 0.25 large, negative for backward.
    case kActSeekFwd: return {kActFlagRelative, 0, 0.05f};
    case kActSeekFwdLarge: return {kActFlagRelative, 0, 0.25f};
    case kActSeekBwd: return {kActFlagRelative, 0, -0.05f};
    case kActSeekBwdLarge: return {kActFlagRelative, 0, -0.25f};
    // Volume steps are ±0.035, marked relative.
    case kActVolumeUp: return {kActFlagRelative, 0, 0.0f, 0.035f};
    case kActVolumeDown: return {kActFlagRelative, 0, 0.0f, -0.035f};
    case kActMuteToggle: return {kActFlagToggle};
    case kActMute: return {kActFlagOn};
    case kActUnmute: return {kActFlagOff};
    case kActDimToggle: return {kActFlagToggle};
    case kActDim: return {kActFlagOn};
    case kActUndim: return {kActFlagOff};
    case kActAutoStopToggle: return {kActFlagToggle};
    case kActPlaylistPlayNext:
    case kActPlaylistPlayPrevious:
    case kActPlaylistPlayRandom:
    case kActBrowserPlayNext:
    case kActBrowserPlayPrevious: return {kActFlagPlayReached};
    case kActAppShow: return {kActFlagOn};
    case kActAppShowToggle: return {kActFlagToggle};
    case kActAppHide: return {kActFlagOff};
    default: return {};
  }
}

}  // namespace

bool IsDispatchedAction(std::int32_t id) {
  // Rejects ids outside 1..kActLastBuiltin, the loop toggle, and the span from browser folder
  // select to preferences show.
  if (id < 1 || id > kActLastBuiltin) return false;
  return id != kActLoopToggle && !(id >= kActBrowserFolderSelect && id <= kActPreferencesShow);
}

bool CallsActionFlags(std::int32_t id) {
  if (!IsDispatchedAction(id)) return false;
  // These ids are dispatched but their handlers do not read their flags through ActionFlags.
  return id != kActSeekRandom && id != kActAdvance && id != kActPlaylistSelectionClear &&
         id < kActAppShow;
}

void WriteImpliedParams(ActItem& item) {
  const Implied implied = ImpliedFor(item.id);
  // SetFlags ORs the bits in, so the producer's bits stay.
  if (implied.flags != 0) item.params.SetFlags(kActParamFlags, implied.flags);
  if (implied.followUp != 0) item.params.SetInt32(kActParamFollowUp, implied.followUp);
  if (implied.seek != 0.0f) item.params.SetFloat(kActParamSeek, implied.seek);
  if (implied.volume != 0.0f) item.params.SetFloat(kActParamVolume, implied.volume);
}

bool ResolveSwitch(std::int32_t flags, bool current) {
  // Toggle wins over on and off. With current true, flags 0x5 gives false and 0x4 gives false,
  // while 0x2 or 0 gives true.
  if (flags & kActFlagToggle) return !current;
  return (flags & kActFlagOff) == 0;
}

float NextUserVolume(float current, float amount, bool relative) {
  if (std::isnan(amount)) return current;
  // Example: current 0.98 with a relative step of +0.035 sums to 1.015, which is kept at 1.0. An
  // absolute 1.5 becomes 1.0.
  const float next = relative ? current + std::clamp(amount, -1.0f, 1.0f)
                              : std::clamp(amount, 0.0f, 1.0f);
  return std::clamp(next, 0.0f, 1.0f);
}

AdvanceOutcome DecideAdvance(std::uint32_t streamState, int playMode, int stopMode) {
  // Only the error bit of the old state is carried into the new one.
  const std::uint32_t error = streamState & kStreamError;
  // Play mode 1 keeps playing unless there is an error. Every other mode stops, and starts the
  // next file only when stopMode is 0.
  if (playMode == 1) {
    if (error) return {error | kStreamStopped | kStreamEnded, false};
    return {kStreamPlaying, false};
  }
  return {error | kStreamStopped | kStreamEnded, stopMode == 0};
}

}  // namespace commands
