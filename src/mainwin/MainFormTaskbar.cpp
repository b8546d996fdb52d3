// Taskbar progress and state on the dock; thumbnail buttons and the
// stop-mode overlay.
#include <cmath>

#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "mainwin/MainForm.h"
#include "mainwin/TaskbarState.h"
#include "platform/qvlib/Taskbar.h"

void TfrmMain::AddThumbButtons() {}
void TfrmMain::UpdateStopModeOverlay() {}

bool TfrmMain::IsTaskbarProgressShown() const {
  const bool foreground = isActiveWindow() || FormStyle() == fsStayOnTop;
  const bool visible = isVisible() && !isMinimized();
  return mainwin::IsTaskbarProgressShown(foreground, visible);
}

void TfrmMain::UpdateTaskbarState() {
  const tbl_window window{static_cast<std::uintptr_t>(winId())};
  const int state = mainwin::TaskbarProgressState(IsTaskbarProgressShown(), CurrentStreamState());
  if (state != taskbarState_) {
    taskbarState_ = state;
    taskbarValue_ = -1;
    tbl_pbstate(window, state);
  }
  if (state == mainwin::kTaskbarNoProgress) return;
  int64_t value = 1000;
  const BassStream* stream = player_ ? player_->GetCurrentStream() : nullptr;
  uint64_t position = 0;
  if (state != mainwin::kTaskbarError && stream && stream->GetPosition(position))
    value = static_cast<int64_t>(std::trunc(
        static_cast<double>(position) / (static_cast<double>(stream->GetLengthBytes64()) + 0.01) *
        1000.0));
  if (value == taskbarValue_) return;
  taskbarValue_ = value;
  tbl_pbvalue(window, static_cast<uint64_t>(value), 1000);
}
