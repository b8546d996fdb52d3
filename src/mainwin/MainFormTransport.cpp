// Transport modes, folded into their ranges as they are stored, with the
// mode buttons' glyphs and hints.
#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "audio/LoopRegion.h"
#include "commands/Actions.h"
#include "commands/TransportModes.h"
#include "controls/FooterNotifier.h"
#include "controls/VolumeBar.h"
#include "mainwin/MainForm.h"
#include "platform/forms/VclUtils.h"
#include "render/GoLevelMeter.h"

namespace mainwin {

using namespace canvas;
using namespace forms;
using namespace config;
using namespace audio;
using namespace commands;
using namespace controls;

namespace {

// Level handed to the player when dimming is switched on.
constexpr float kDimDecibels = -20.0f;

// Outside 0..1: negative becomes 1, above 1 becomes 0.
int FoldMode(int mode) { return mode < 0 ? 1 : (mode > 1 ? 0 : mode); }

}  // namespace

// The mode is folded before storing, and glyph and hint read the stored value back; a click
// passing 2 stores 0, so the button shows mode 0.
void TfrmMain::SetAdvanceMode(int mode) {
  playback_->SetAdvanceMode(FoldMode(mode));
  SetButtonGlyph(btnTransAdvanceMode, std::to_wstring(AdvanceModeGlyph(AdvanceMode())),
                 AdvanceModeHint(AdvanceMode()));
}

void TfrmMain::SetStopMode(int mode, bool redraw) {
  playback_->SetStopMode(FoldMode(mode));
  // The button is down while stop mode is 1, up otherwise.
  btnTransStopMode->SetDown(StopMode() == 1);
  btnTransStopMode->SetHint(kStopModeHint);
  btnTransStopMode->SetShowHint(true);
  // The overlay always follows the new mode; a full redraw happens only when redraw is true, which
  // the button click passes.
  UpdateStopModeOverlay();
  if (redraw) ComposeNow();
}

void TfrmMain::SetPlayMode(int mode) {
  playback_->SetPlayMode(FoldMode(mode));  // the stream loops with it
  // While looping (play mode 1) the stop-mode button is disabled, and enabled again when looping
  // ends.
  btnTransLoop->SetDown(PlayMode() == 1);
  btnTransStopMode->SetEnabled(PlayMode() != 1);
}

void TfrmMain::SetRepeatMode(int mode) {
  playback_->SetRepeatMode(FoldMode(mode));
  // The button's down state follows the stored, folded repeat mode.
  btnTransRepeat->SetDown(RepeatMode() == 1);
}

void TfrmMain::SetDimmed(bool dimmed) {
  // Dimming sets the dim level before applying the volume; undimming clears it first, so
  // ApplyVolume always sees the new state.
  playback_->SetDimmed(dimmed);
  btnTransDim->SetCaption(L"Dim");
  if (dimmed) {
    player_->SetDimDecibels(kDimDecibels);
    player_->ApplyVolume(50);
    if (volumeBar_) volumeBar_->ShowValueText(5000);
  } else {
    player_->ClearDim();
    player_->ApplyVolume(200);
    if (volumeBar_) volumeBar_->ShowValueText(0);
  }
}

void TfrmMain::ApplyLevelerGain() {
  // volumeType_ is reset to 0 before the gain is applied; without a level meter the gain is 1.0.
  volumeType_ = 0;
  player_->SetVolume(levelMeter_ ? levelMeter_->GetLevelerGain() : 1.0f, false);
}

void TfrmMain::SetABState(int state) {
  // The state is folded by FoldABState, then read back so button, glyph and hint match what was
  // stored.
  playback_->SetABState(FoldABState(state));
  const int ab = ABState();
  btnTransABRepeat->SetDown(ab != 0);
  SetButtonGlyph(btnTransABRepeat, std::to_wstring(ABStateGlyph(ab)), ABStateHint(ab));
  // Blinking is armed only for states 1 and 2.
  abBlinkPhase_ = ab == 1 || ab == 2;
}

void TfrmMain::BlinkABRepeatGlyph(bool on) {
  // The blink glyph comes from the current state and on; the hint is cleared while it blinks.
  SetButtonGlyph(btnTransABRepeat, std::to_wstring(ABBlinkGlyph(ABState(), on)), L"");
}

void TfrmMain::RunTransportButton(int button) {
  // The same button can map to a different action depending on the advance mode.
  const ButtonAction action = TransportButtonAction(TransportButton(button), AdvanceMode());
  FlexibleParmMap params;
  // Flags and fade time go into the parameters only when non-zero.
  if (action.flags != 0) params.SetInt32(kActParamFlags, action.flags);
  if (action.fadeMs != 0) params.SetInt32(kActParamFadeMs, action.fadeMs);
  QueueFrontAndRun(action.id, params);
}

void TfrmMain::PressABRepeat() {
  BassStream* stream = player_->GetCurrentStream();
  ABChannel channel = ABChannel::kNone;
  // No stream or no channel gives kNone; otherwise the channel is active or stopped by IsActive.
  if (stream && stream->HasChannel()) channel = stream->IsActive() ? ABChannel::kActive : ABChannel::kStopped;
  // The next state and warning come from the current state and channel.
  const ABPress press = commands::PressABRepeat(ABState(), channel);
  if (press.warnStopped) ShowNotification(kNotifyWarning, kABWarningText, 0);
  SetABState(press.state);
  // The region is applied from the stored state after SetABState has folded it.
  ApplyABState(ABState(), GetSelection(), stream);
  ComposeNow();
}

void TfrmMain::btnTransPreviousClick(TObject*) { RunTransportButton(int(TransportButton::kPrevious)); }
void TfrmMain::btnTransNextClick(TObject*) { RunTransportButton(int(TransportButton::kNext)); }
void TfrmMain::btnTransPlayClick(TObject*) { RunTransportButton(int(TransportButton::kPlay)); }
void TfrmMain::btnTransPauseClick(TObject*) { TogglePause(); }
void TfrmMain::btnTransStopClick(TObject*) { RunTransportButton(int(TransportButton::kStop)); }
void TfrmMain::btnTransFadeStopClick(TObject*) { RunTransportButton(int(TransportButton::kFadeStop)); }
void TfrmMain::btnTransPreviousFolderClick(TObject*) {
  RunTransportButton(int(TransportButton::kPreviousFolder));
}
void TfrmMain::btnTransNextFolderClick(TObject*) {
  RunTransportButton(int(TransportButton::kNextFolder));
}
void TfrmMain::btnTransLoopClick(TObject*) { SetPlayMode(PlayMode() == 1 ? 0 : 1); }
void TfrmMain::btnTransABRepeatClick(TObject*) { PressABRepeat(); }
// The right button clears A-B whatever its state.
void TfrmMain::btnTransABRepeatMouseDown(TObject*, TMouseButton button, TShiftState, int, int) {
  // Only the right button acts here; a left press reaches btnTransABRepeatClick.
  if (button != mbRight) return;
  SetABState(0);
  ClearSelection();
  ComposeNow();
}
void TfrmMain::btnTransRepeatClick(TObject*) { SetRepeatMode(RepeatMode() == 1 ? 0 : 1); }
void TfrmMain::btnTransAdvanceModeClick(TObject*) {
  // Adding 1 and folding cycles the mode 0, 1, 0.
  SetAdvanceMode(AdvanceMode() + 1);
  ComposeNow();
}
void TfrmMain::btnTransStopModeClick(TObject*) { SetStopMode(StopMode() == 1 ? 0 : 1, true); }
void TfrmMain::btnTransMuteClick(TObject*) { actTransMuteExecute(nullptr); }
void TfrmMain::btnTransRescanClick(TObject*) { actTransRescanExecute(nullptr); }

// ---- Time display -----------------------------------------------------------

// A left press on the time text toggles elapsed and remaining time.
void TfrmMain::pbTransportTimeMouseDown(TObject*, TMouseButton button, TShiftState, int, int) {
  // Only a left press over the time text toggles; a press elsewhere does nothing.
  if (button != mbLeft || !timeDisplay_ || !timeDisplay_->IsMouseOverText()) return;
  timeDisplay_->SetShowRemaining(!timeDisplay_->ShowRemaining());
}

// Over the text the wheel seeks; beside it the transport panel's wheel
// (the volume) applies.
void TfrmMain::pbTransportTimeMouseMove(TObject*, TShiftState, int, int) {
  const bool overText = timeDisplay_ && timeDisplay_->IsMouseOverText();
  // The hovered control decides which handler the wheel reaches: the time display over the text,
  // the transport panel beside it.
  SetHoveredControl(overText ? static_cast<QObject*>(pbTransportTime.data())
                             : static_cast<QObject*>(panTrans.data()));
}

void TfrmMain::btnTransDimClick(TObject*) {
  ShowNotification(kNotifyError, L"I'm broken, too.", 0);
}
void TfrmMain::pbBtnMenuMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  forms::PopupMenuBelow(pmMenuButton, pbBtnMenu, 0, 0);
}
void TfrmMain::memLogDblClick(TObject*) { memLog->Clear(); }

}  // namespace mainwin
