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
void TfrmMain::UpdatePlayPosition(bool force) {
  BassStream* stream = player_ ? player_->GetCurrentStream() : nullptr;
  if (!stream || !Viz()) return;
  if (stream->FollowLength()) {
    ShowLengthInfo(*stream);
    force = true;
  }
  if (Viz()->position.Update(*stream, force)) UpdateTaskbarState();
}
