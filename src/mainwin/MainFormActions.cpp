// The action processor: one pass over the queue. The dispatch table of the
// actions is filled in with the action handlers.
#include "commands/Actions.h"
#include "mainwin/MainForm.h"

void TfrmMain::ProcessActionQueue() {
  GetPendingActions().RunPass([](ActItem&) {});
}

void TfrmMain::actAppClearWaveformCacheExecute(TObject*) { ClearWaveformCache(); }
void TfrmMain::actFileExitExecute(TObject*) { Close(); }
void TfrmMain::actFileRenderSelectionAsExecute(TObject*) {}
void TfrmMain::actFileRenderSelectionToFileExecute(TObject*) {}
void TfrmMain::actFadeOutStopExecute(TObject*) {}
void TfrmMain::actTransMuteExecute(TObject*) {}
void TfrmMain::actTransRescanExecute(TObject*) {}
void TfrmMain::actViewToggleLeftPanelExecute(TObject*) {}
void TfrmMain::appEventsIdle(TObject*, bool&) {}
void TfrmMain::appEventsMessage(void*, bool&) {}
void TfrmMain::appEventsModalBegin(TObject*) {}
void TfrmMain::appEventsModalEnd(TObject*) {}
void TfrmMain::keyHoldTimerTimer(TObject*) {}
