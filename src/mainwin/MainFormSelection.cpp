// The selection of the playing file as the window keeps it: made on first
// use, cleared with the A-B state, carried over to the next file when
// "maintain position" is down.
#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "audio/LoopRegion.h"
#include "mainwin/MainForm.h"

Selection& TfrmMain::GetSelection() {
  if (!selection_) selection_ = std::make_shared<Selection>();
  return *selection_;
}

void TfrmMain::ClearSelection() {
  if (selection_) selection_->Clear();
}

void TfrmMain::ResetPositionMarkers() {}
