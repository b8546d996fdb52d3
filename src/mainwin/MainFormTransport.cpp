// Transport modes, folded into their ranges as they are stored. The buttons'
// glyphs, hints and overlays come with the transport controls.
#include "audio/BassPlayer.h"
#include "mainwin/MainForm.h"
#include "render/GoLevelMeter.h"

namespace {

// Outside 0..1: negative becomes 1, above 1 becomes 0.
int FoldMode(int mode) { return mode < 0 ? 1 : (mode > 1 ? 0 : mode); }

}  // namespace

void TfrmMain::SetAdvanceMode(int mode) { advanceMode_ = FoldMode(mode); }

void TfrmMain::SetStopMode(int mode, bool) {
  stopMode_ = FoldMode(mode);
  btnTransStopMode->SetDown(stopMode_ == 1);
}

void TfrmMain::SetPlayMode(int mode) {
  playMode_ = FoldMode(mode);
  btnTransLoop->SetDown(playMode_ == 1);
  btnTransStopMode->SetEnabled(playMode_ != 1);
}

void TfrmMain::SetRepeatMode(int mode) {
  repeatMode_ = FoldMode(mode);
  btnTransRepeat->SetDown(repeatMode_ == 1);
}


void TfrmMain::SetDimmed(bool dimmed) {
  dimmed_ = dimmed;
  if (!dimmed) player_->ClearDim();
}

void TfrmMain::ApplyLevelerGain() {
  volumeType_ = 0;
  player_->SetVolume(levelMeter_ ? levelMeter_->GetLevelerGain() : 1.0f, false);
}

void TfrmMain::SetABState(int state) { abState_ = state; }

void TfrmMain::btnTransPreviousClick(TObject*) {}
void TfrmMain::btnTransPlayClick(TObject*) {}
void TfrmMain::btnTransPauseClick(TObject*) {}
void TfrmMain::btnTransStopClick(TObject*) {}
void TfrmMain::btnTransNextClick(TObject*) {}
void TfrmMain::btnTransPreviousFolderClick(TObject*) {}
void TfrmMain::btnTransNextFolderClick(TObject*) {}
void TfrmMain::btnTransFadeStopClick(TObject*) {}
void TfrmMain::btnTransLoopClick(TObject*) {}
void TfrmMain::btnTransABRepeatClick(TObject*) {}
void TfrmMain::btnTransRepeatClick(TObject*) {}
void TfrmMain::btnTransAdvanceModeClick(TObject*) {}
void TfrmMain::btnTransStopModeClick(TObject*) {}
void TfrmMain::btnTransMaintainPositionClick(TObject*) {}
void TfrmMain::btnTransEditClick(TObject*) {}
void TfrmMain::btnTransMuteClick(TObject*) {}
void TfrmMain::btnTransDimClick(TObject*) {}
void TfrmMain::btnTransRescanClick(TObject*) {}
void TfrmMain::pbBtnMenuMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TfrmMain::pbBtnMenuMouseEnter(TObject*) {}
void TfrmMain::Button1MouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TfrmMain::Button1MouseUp(TObject*, TMouseButton, TShiftState, int, int) {}
void TfrmMain::Button2Click(TObject*) {}
void TfrmMain::Button5Click(TObject*) {}
void TfrmMain::btnExpFreqUpMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TfrmMain::btnExpFreqResetClick(TObject*) {}
void TfrmMain::memDebugDblClick(TObject*) {}
void TfrmMain::memLogDblClick(TObject*) {}
