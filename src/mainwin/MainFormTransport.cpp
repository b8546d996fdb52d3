// Transport modes, folded into their ranges as they are stored. The buttons'
// glyphs, hints and overlays come with the transport controls.
#include "audio/BassPlayer.h"
#include "mainwin/MainForm.h"
#include "controls/VolumeBar.h"
#include "render/GoLevelMeter.h"

namespace {

constexpr float kDimDecibels = -20.0f;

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

void TfrmMain::SetFileListMode(int mode) { fileListMode_ = mode; }

void TfrmMain::SetDimmed(bool dimmed) {
  dimmed_ = dimmed;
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
void TfrmMain::btnTransDimClick(TObject*) { ShowNotification(4, L"I'm broken, too.", 0); }
void TfrmMain::btnTransRescanClick(TObject*) {}
void TfrmMain::btnFileListModeClick(TObject*) {}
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
