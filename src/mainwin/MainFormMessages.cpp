// The window's message router: the action wake-up, the reloads, a second
// start's activation and hand-over, the relayout, the workers' messages and
// the window's own size changes.
#include <QResizeEvent>
#include <QTextCursor>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include "audio/FolderThread.h"
#include "core/MultiMonitor.h"
#include "core/SharedObjects.h"
#include "i18n/Localization.h"
#include "mainwin/MainFormInput.h"
#include "platform/forms/Translation.h"
#include "platform/forms/VclUtils.h"
#include "platform/messages/AppMessages.h"
#include "storage/WriteStop.h"

namespace mainwin {

using namespace core;
using namespace forms;
using namespace storage;
using namespace i18n;
using namespace controls;
using namespace commands;

using namespace messages;

namespace {

// The size type a WM_SIZE would carry for this window state.
int SizeTypeOf(Qt::WindowStates state) {
  if (state & Qt::WindowMinimized) return kSizeMinimized;
  if (state & Qt::WindowMaximized) return kSizeMaximized;
  return kSizeRestored;
}

void PostSizeMessages(const SizeMessages& result) {
  if (result.relayout) PostToMainWindow(WM_MAIN_RELAYOUT);
  if (result.columnFit) PostToMainWindow(WM_MAIN_CHECK_COLUMN_FIT, result.columnFitWarn);
}

}  // namespace

intptr_t TfrmMain::HandleAppMessage(const messages::AppMessage& message) {
  // Up to 120 a second: no checkpoint.
  if (message.message == WM_MAIN_VIZ_TICK) {
    OnVisualizationTickMessage();
    return 0;
  }
  if (GetMainFormHooks().checkpoint)
    GetMainFormHooks().checkpoint("message:" + std::to_string(message.message));
  switch (message.message) {
    case WM_MAIN_PROCESS_ACTIONS:
      ProcessActionQueue();
      return 0;
    case WM_MAIN_RELOAD_LANGUAGE:
      ReloadLanguage();
      return 0;
    case WM_MAIN_RELOAD_THEME:
      ReloadTheme();
      return 0;
    case WM_MAIN_ACTIVATE:
      ActivateFromOtherInstance();
      return 0;
    case WM_MAIN_RELAYOUT:
      Relayout();
      return 0;
    case WM_MAIN_FOLDER_LISTED:
      FolderListed(static_cast<int64_t>(message.wParam));
      ShowListingStatus();
      return 0;
    case WM_MAIN_TAGS_UPDATED:
      TagsUpdated();
      return 0;
    case WM_MAIN_TAG_BATCH_DONE:
      TagBatchDone();
      return 0;
    case WM_MAIN_CHECK_COLUMN_FIT:
      if (GetGlobalEvent(kEventMainReady).IsSet()) CheckColumnFit(message.wParam != 0);
      return 0;
    case WM_MAIN_REFRESH_FILE_LIST:
      RefreshFileList();
      return 0;
    case WM_MAIN_FLUSH_LOG:
      FlushLog();
      return 0;
    case WM_MAIN_PEAK_SCAN_DONE:
      PeakScanDone();
      return 0;
    case WM_MAIN_SCAN_WRITES_STOPPED:
      ShowScanWritesStopped();
      return 0;
    case WM_MAIN_STORAGE_DAMAGED:
      ShowStorageDamage();
      return 0;
    case WM_CONTROL_RELOAD_HOTKEYS:
      ReloadHotkeys();
      return 0;
    default:
      return 0;
  }
}

// The command line asked to end once the peak scan is done: the quit flag
// goes up before the close, so nothing started by the close's handlers
// (the fade, the key table, the workers' next jobs) takes it for a normal
// session.
void TfrmMain::PeakScanDone() {
  if (!exitAfterPeakScan_) {
    PostRelayout();
    return;
  }
  GetGlobalEvent(kEventQuit).Set();
  Close();
}

// A scanner found the data folder full or read-only: said once (the
// scanners post it only for the write that stopped them), with SQLite's
// text.
void TfrmMain::ShowScanWritesStopped() {
  ShowNotification(kNotifyError,
                   Database::ScanWriteStop().Cause() +
                       L". Scan results are not saved until the next start.",
                   0);
}

// The shared log lines into memLog: emptied whenever it holds more than
// kLogMemoMaxLines before a line goes in.
void TfrmMain::FlushLog() {
  SharedMessageList& shared = GetSharedMessageList();
  SharedObjectLock<std::vector<std::wstring>> lock(shared);
  if (memLog) {
    memLog->setUpdatesEnabled(false);
    for (const std::wstring& line : shared.Get()) {
      if (memLog->LineCount() > kLogMemoMaxLines) memLog->Clear();
      memLog->Add(line);
    }
    memLog->moveCursor(QTextCursor::End);
    memLog->ensureCursorVisible();
    memLog->setUpdatesEnabled(true);
  }
  shared.Get().clear();
}

void TfrmMain::OnCopyData(uint32_t dwData, const std::wstring& text) {
  if (dwData == kHandOverCommandLine && !text.empty()) HandleCommandLine(text, true);
}

void TfrmMain::ReloadLanguage() {
  Localization& texts = GetLocalization();
  if (!texts.IsLoaded() || !texts.Reload()) {
    ShowNotification(kNotifyError, kLanguageLoadFailed, 0);
    return;
  }
  ShowNotification(kNotifySuccess, kLanguageReloaded, kReloadNoticeMs);
  forms::AutoFreeze freeze(this);
  forms::TranslateControls(texts, L"Main", this);
  forms::TranslateActions(texts, L"Main", actions);
  ApplyButtonGlyphs();
}

void TfrmMain::ReloadTheme() {
  const bool loaded = LoadTheme();
  ApplyTheme(true);
  const Localization& texts = GetLocalization();
  if (loaded)
    ShowNotification(kNotifySuccess, texts.Get(L"Main", kThemeReloadedKey), kReloadNoticeMs);
  else
    ShowNotification(kNotifyError, texts.Get(L"Main", kThemeLoadFailedKey), 0);
  RedrawWaveform();
  ComposeNow();
  PostRelayout();
}

void TfrmMain::ActivateFromOtherInstance() {
  if (!isVisible()) Show();
  if (windowState() & Qt::WindowMinimized) setWindowState(windowState() & ~Qt::WindowMinimized);
  showNormal();
  raise();
  activateWindow();
}

void TfrmMain::Relayout() {
  Input().width = width();
  if (!vizBitmap_ || vizBitmap_->Width() != pbViz->Width() ||
      vizBitmap_->Height() != pbViz->Height()) {
    if (ResizeVizSurfaces(true)) RedrawWaveform();
  }
  ComposeNow();
  DrawLevelMeter();
  // The painted menus lay their buttons out over their hosts' new size.
  for (TPaintBox* host : {pbBrowserMenu.data(), pbLibraryMenu.data()})
    if (host) host->update();
}

void TfrmMain::ShowListingStatus() {
  const int32_t files = folderThread_ ? folderThread_->FileCount() : 0;
  if (files <= 0) {
    ClearStatus();
    return;
  }
  const auto bytes = static_cast<int64_t>(folderThread_->ByteTotal());
  ShowNotification(kNotifyStatus, FolderListedStatus(files, bytes), -1);
}

// ---- The window's own size changes ------------------------------------------

void TfrmMain::resizeEvent(QResizeEvent* event) {
  TForm::resizeEvent(event);
  if (!theme_) return;  // still being built
  PostSizeMessages(Input().sizes.OnSize(SizeTypeOf(windowState())));
  Input().RestartSizeMoveTimer();
}

void TfrmMain::moveEvent(QMoveEvent* event) {
  TForm::moveEvent(event);
  if (!theme_) return;
  Input().RestartSizeMoveTimer();
}

void TfrmMain::changeEvent(QEvent* event) {
  TForm::changeEvent(event);
  if (theme_ && event->type() == QEvent::WindowStateChange)
    PostSizeMessages(Input().sizes.OnSize(SizeTypeOf(windowState())));
}

void TfrmMain::SizeMoveSettled() {
  PostSizeMessages(Input().sizes.OnExitSizeMove(width()));
}

void TfrmMain::ScreensChanged() {
  if (monitors_) monitors_->Refresh();
  PostRelayout();
}

bool TfrmMain::SizeMovePending() const { return input_ && input_->sizeMoveTimer.isActive(); }

}  // namespace mainwin
