// The transport panel's mode rules, free of any window: how the setters fold
// values that are out of range, the A-B repeat button's steps, the glyph
// ids and the texts the buttons and the volume menu show.
//
// The main window's SetAdvanceMode, SetStopMode, SetPlayMode, SetRepeatMode
// and SetABState store Fold*(value) and then update their buttons with the
// glyph and hint given here; the A-B button's click calls PressABRepeat and
// applies the step it returns to the selection (audio/LoopRegion.h).
#pragma once

#include <string>

namespace commands {

// 0 sequential, 1 random; outside 0..1: 1 when negative, else 0.
int FoldAdvanceMode(int mode);
// 1 stop after the current file; negative: 1, above 1: 0.
int FoldStopMode(int mode);
// 1 loop the file; negative: 1, above 1: 0.
int FoldPlayMode(int mode);
// 1 repeat; outside 0..1: 1 when negative, else 0.
int FoldRepeatMode(int mode);
// 0 off, 1 start set, 2 loop active; outside 0..2: 2 when negative, else 0.
int FoldABState(int state);

// Glyph ids of the image resources ":/png/<id>".
inline int AdvanceModeGlyph(int mode) { return 1050 + mode; }
inline int ABStateGlyph(int state) { return 1090 + state; }
// The blinking A-B glyph: 1093 in the dark phase, else the state's own.
int ABBlinkGlyph(int state, bool on);

const wchar_t* AdvanceModeHint(int mode);
const wchar_t* ABStateHint(int state);
inline constexpr const wchar_t* kStopModeHint = L"Stop after current file";

// What the channel is doing when the A-B button is pressed.
enum class ABChannel { kNone, kStopped, kActive };

struct ABPress {
  int state;          // the new A-B state
  bool warnStopped;   // show kABWarningText as a warning
};
inline constexpr const wchar_t* kABWarningText =
    L"Cannot set both positions of A-B repeat while stopped.";

// One left click on the A-B button. Stopped: 0 -> 1, anything else warns
// and goes to 0. Playing or paused: the next state, 2 wrapping to 0. No
// channel: 0.
ABPress PressABRepeat(int state, ABChannel channel);

// What a transport button queues (at the front, then the queue runs).
enum class TransportButton {
  kPrevious,
  kNext,
  kPlay,
  kPause,           // TogglePause
  kStop,            // a short fade, then stop
  kFadeStop,        // the fade-stop button and actFadeOutStop: 8 s
  kPreviousFolder,
  kNextFolder,
};
struct ButtonAction {
  int id;
  int flags = 0;   // key 6 when nonzero
  int fadeMs = 0;  // key 5 when nonzero
};
// Previous and next play a random row (34, centred) in random advance mode.
ButtonAction TransportButtonAction(TransportButton button, int advanceMode);

// The volume menu's restore item: "Restore (75%)" for a saved volume v,
// "Restore (none)" without one (negative).
std::wstring RestoreVolumeCaption(double savedVolume);

// The stored user volume: clamped to [0, 1]; 0 means "delete the key".
double FoldUserVolume(double v);

// Volume presets (tag = percent) slide over this long; the bar's value text
// shows this long after a preset, restore or dim.
inline constexpr int kVolumePresetSlideMs = 500;
inline constexpr int kVolumeValueTextMs = 5000;
// The fade-stop button: the action's fade, and its right button's sample
// fades.
inline constexpr int kFadeStopMs = 8000;
inline constexpr int kFadeStopRightOutMs = 60000;
inline constexpr int kFadeStopRightInMs = 5000;

}  // namespace commands
