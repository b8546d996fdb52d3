// Taskbar thumbnail buttons and the stop-mode overlay.
#include "mainwin/MainForm.h"

void TfrmMain::AddThumbButtons() {}
void TfrmMain::UpdateStopModeOverlay() {}
