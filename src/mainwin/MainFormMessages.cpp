// The window's message router: the action wake-up, activation, a second
// start's hand-over and the end of a peak scan. The other messages are
// routed here as their handlers land.
#include "mainwin/MainForm.h"
#include "platform/messages/AppMessages.h"

using namespace messages;

intptr_t TfrmMain::HandleAppMessage(const messages::AppMessage& message) {
  if (GetMainFormHooks().checkpoint)
    GetMainFormHooks().checkpoint("message:" + std::to_string(message.message));
  switch (message.message) {
    case WM_MAIN_PROCESS_ACTIONS:
      ProcessActionQueue();
      return 0;
    case WM_MAIN_ACTIVATE:
      if (windowState() & Qt::WindowMinimized) setWindowState(windowState() & ~Qt::WindowMinimized);
      Show();
      raise();
      activateWindow();
      return 0;
    case WM_MAIN_FOLDER_LISTED:
      FolderListed();
      return 0;
    case WM_MAIN_TAGS_UPDATED:
      TagsUpdated();
      return 0;
    case WM_MAIN_TAG_BATCH_DONE:
      TagBatchDone();
      return 0;
    case WM_MAIN_CHECK_COLUMN_FIT:
      CheckColumnFit(message.wParam != 0);
      return 0;
    case WM_MAIN_REFRESH_FILE_LIST:
      RefreshFileList();
      return 0;
    case WM_MAIN_PEAK_SCAN_DONE:
      if (exitAfterPeakScan_)
        Close();
      else
        PostRelayout();
      return 0;
    default:
      return 0;
  }
}

void TfrmMain::OnCopyData(uint32_t dwData, const std::wstring& text) {
  if (dwData == 1) HandleCommandLine(text, true);
}
