// What an action type implies before its handler runs. Several types share
// one handler and differ only in a flag bit or an amount; the processor
// writes those into the item first, so that, for example, "seek forward"
// and "seek backward large" both reach the seek handler with key 6 bit
// 0x10 and their own step in key 3.
//
// The main window's ProcessActionQueue calls, for each item it takes:
//   if (!IsDispatchedAction(item.id)) return;          // dropped unrun
//   WriteImpliedParams(item);
//   if (CallsActionFlags(item.id)) flags = ActionFlags(item);  // beep etc.
//   ... run the handler of item.id ...
#pragma once

#include <cstdint>

#include "commands/Actions.h"

namespace commands {

// Ids the processor runs: 1-55 except the registered-but-inert 28 and 43-48.
bool IsDispatchedAction(std::int32_t id);

// Whether the handler of id reads its flags through ActionFlags (and so
// sounds the controller's confirmation beep). All but 18, 31, 38, 49-55.
bool CallsActionFlags(std::int32_t id);

// ORs the type's bits into key 6 (keeping the producer's) and replaces keys
// 1, 3 and 4 where the type fixes them. Types without implied parameters
// are left as they are.
void WriteImpliedParams(ActItem& item);

// The parameters a handler reads, with their defaults applied.
inline std::int32_t ActionFlagBits(const ActItem& item) {
  return item.params.GetInt(kActParamFlags, 0);
}
inline std::int32_t ActionFadeMs(const ActItem& item) {
  return item.params.GetInt(kActParamFadeMs, kActDefaultFadeMs);
}
inline std::int32_t ActionFollowUp(const ActItem& item) {
  return item.params.GetInt(kActParamFollowUp, 0);
}
inline double ActionSeekAmount(const ActItem& item) {
  return item.params.GetDouble(kActParamSeek, 0.0);
}
inline float ActionVolumeAmount(const ActItem& item) {
  return item.params.GetFloat(kActParamVolume, kActDefaultVolume);
}

// A toggle, on or off request resolved against the current state: bit 1
// flips current, else bit 4 means off, anything else on.
bool ResolveSwitch(std::int32_t flags, bool current);

// Random seek: r in [0, 999999] as a fraction of the length.
inline constexpr std::uint32_t kRandomSeekSteps = 1000000;
inline double RandomSeekFraction(std::uint32_t r) { return double(r) * 0.000001; }
// Random-row navigation gives up after this many draws that hit the
// reference row.
inline constexpr int kRandomRowDraws = 32;

// Volume slides of the volume, mute and dim handlers, in milliseconds.
inline constexpr int kVolumeSlideMs = 50;
inline constexpr int kMuteSlideMs = 100;
inline constexpr int kUnmuteSlideMs = 750;
inline constexpr int kDimSlideMs = 50;
inline constexpr int kUndimSlideMs = 200;
inline constexpr float kDimDecibels = -20.0f;

// The new user volume of a volume action: a relative step is clamped to
// [-1, 1] and added, an absolute value clamped to [0, 1]; the sum is kept
// in [0, 1] as well. NaN leaves the volume as it is.
float NextUserVolume(float current, float amount, bool relative);

// The stream state the advance action (end of a file) writes, and whether
// the next file is due. Loop mode keeps playing (the channel loops by
// itself); an error is kept.
struct AdvanceOutcome {
  std::uint32_t state;
  bool startNext;
};
AdvanceOutcome DecideAdvance(std::uint32_t streamState, int playMode, int stopMode);

}  // namespace commands
