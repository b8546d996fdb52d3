/*
 * Range rules and fixed texts for the transport buttons, as free functions. Every mode setter
 * folds through one helper that keeps in-range values and maps negatives and overflows to fixed
 * values. PressABRepeat steps the A-B state by channel, and TransportButtonAction maps buttons to
 * action ids, flags and fades.
 */
#include "commands/TransportModes.h"

#include <algorithm>
#include <cmath>

#include "core/StrUtils.h"

namespace commands {

using namespace core;

namespace {

// 0..max kept; below: negativeValue; above: 0.
int Fold(int value, int max, int negativeValue) {
  if (value < 0) return negativeValue;
  // Overflow wraps to 0, so FoldABState(3) is 0 and stepping past 2 starts over.
  if (value > max) return 0;
  return value;
}

}  // namespace

int FoldAdvanceMode(int mode) { return Fold(mode, 1, 1); }
int FoldStopMode(int mode) { return Fold(mode, 1, 1); }
int FoldPlayMode(int mode) { return Fold(mode, 1, 1); }
int FoldRepeatMode(int mode) { return Fold(mode, 1, 1); }
int FoldABState(int state) { return Fold(state, 2, 2); }

int ABBlinkGlyph(int state, bool on) {
  // The on phase chooses between two glyphs by whether the state is 1.
  if (!on) return 1093;
  return state == 1 ? 1091 : 1092;
}

const wchar_t* AdvanceModeHint(int mode) {
  return mode == 1 ? L"Play in random order" : L"Play sequentially";
}

const wchar_t* ABStateHint(int state) {
  switch (state) {
    case 1: return L"Click to set end point for A-B repeat";
    case 2: return L"Click to clear A-B repeat";
    default: return L"Click to A-B repeat a section of the file";
  }
}

ABPress PressABRepeat(int state, ABChannel channel) {
  switch (channel) {
    case ABChannel::kStopped:
      // Stopped, only the first point can be set: 0 goes to 1, any other state resets to 0 with
      // the warning.
      if (state == 0) return {1, false};
      return {0, true};
    // Folding state + 1 gives 0 to 1, 1 to 2 and 2 to 0.
    case ABChannel::kActive: return {FoldABState(state + 1), false};
    case ABChannel::kNone: break;
  }
  return {0, false};
}

ButtonAction TransportButtonAction(TransportButton button, int advanceMode) {
  const ButtonAction random{34, 0x20000};
  switch (button) {
    // Previous and Next share one random action in random advance mode.
    case TransportButton::kPrevious: return advanceMode == 1 ? random : ButtonAction{33};
    case TransportButton::kNext: return advanceMode == 1 ? random : ButtonAction{32};
    case TransportButton::kPlay: return {1};
    case TransportButton::kPause: return {3, 0, -1};
    case TransportButton::kStop: return {11};
    case TransportButton::kFadeStop: return {11, 0, kFadeStopMs};
    case TransportButton::kPreviousFolder: return {40};
    case TransportButton::kNextFolder: return {39};
  }
  // Reached only for values outside the enumerators; id 0 queues nothing.
  return {0};
}

std::wstring RestoreVolumeCaption(double savedVolume) {
  // Written as !(v >= 0) so NaN also gives "none"; 0.75 gives "Restore (75%)".
  if (!(savedVolume >= 0.0)) return L"Restore (none)";
  return str::FormatString(L"Restore (%.0f%%)", savedVolume * 100.0);
}

double FoldUserVolume(double v) {
  // NaN is caught first because std::clamp returns NaN unchanged, as every comparison with it is
  // false.
  if (std::isnan(v)) return 0.0;
  return std::clamp(v, 0.0, 1.0);
}

}  // namespace commands
