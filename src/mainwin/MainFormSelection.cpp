// The selection of the playing file as the window keeps it: made on first
// use, cleared with the A-B state, carried over to the next file when
// "maintain position" is down.
#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "audio/LoopRegion.h"
#include "audio/PlayPosition.h"
#include "mainwin/MainForm.h"
#include "mainwin/MainFormVizSide.h"
#include "render/VizMouse.h"

namespace mainwin {

using namespace audio;

Selection& TfrmMain::GetSelection() {
  if (!selection_) selection_ = std::make_shared<Selection>();
  return *selection_;
}

void TfrmMain::ClearSelection() {
  if (selection_) selection_->Clear();
}

void TfrmMain::ResetPositionMarkers() {
  if (vizMouse_) vizMouse_->ResetMarkers();
}

// The heard position the frame and the taskbar follow; a change (or a
// forced update) refreshes the taskbar's progress. A length corrected after
// the open (a module's pre-scan) reaches the duration and the info line.
// True when the taskbar was refreshed.
bool TfrmMain::UpdatePlayPosition(bool force) {
  BassStream* stream = player_ ? player_->GetCurrentStream() : nullptr;
  if (!stream || !Viz()) return false;
  if (stream->FollowLength()) {
    ShowLengthInfo(*stream);
    force = true;
  }
  if (!Viz()->position.Update(*stream, force)) return false;
  UpdateTaskbarState();
  return true;
}

// Only while A is set and B awaited (or an end is being dragged): the
// half-set region goes with the A-B state.
void TfrmMain::CancelSelectionEdit() {
  if (!selection_ || !selection_->CancelEdit()) return;
  SetABState(0);
  ComposeNow();
}

// The window's seeks: a successful one restarts the pause blink, shows the
// state and the position and composes the picture.
bool TfrmMain::SeekToRatio(double fraction) {
  BassStream* stream = player_ ? player_->GetCurrentStream() : nullptr;
  return AfterSeek(stream && stream->SeekToRatio(fraction));
}

bool TfrmMain::SeekByRatio(double delta) {
  BassStream* stream = player_ ? player_->GetCurrentStream() : nullptr;
  return AfterSeek(stream && stream->SeekByRatio(delta));
}

bool TfrmMain::AfterSeek(bool sought) {
  if (!sought) return false;
  RestartCursorBlink(false);
  UpdatePlayState();
  UpdatePlayPosition(false);
  ComposeNow();
  return true;
}

}  // namespace mainwin
