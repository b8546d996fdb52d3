// The sleep timer; it comes with the power actions.
#include "mainwin/MainForm.h"

void TfrmMain::AbortSleepTimer() {}
void TfrmMain::actSleepAbortExecute(TObject*) {}
void TfrmMain::actSleepMethodExecute(TObject*) {}
void TfrmMain::labSleepTimerAbortClick(TObject*) {}
