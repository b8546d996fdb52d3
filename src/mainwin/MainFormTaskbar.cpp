// The window outside itself: playback progress and the stop-mode overlay on
// the dock (an observer of playback, and polled for the progress), and the
// tray icon a minimize can go to.
#include <cmath>

#include <QIcon>

#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "mainwin/MainForm.h"
#include "mainwin/TaskbarState.h"
#include "platform/forms/Controls.h"
#include "platform/forms/VclUtils.h"
#include "platform/qvlib/Taskbar.h"

namespace mainwin {

using namespace canvas;
using namespace forms;
using namespace qvlib;
using namespace audio;

namespace {

constexpr int kStopModeOverlayIcon = 3000;
constexpr const wchar_t* kStopModeOverlayText = L"Stop mode active";
constexpr const wchar_t* kTrayBalloonTitle = L"Quorvel minized to tray.";
constexpr const wchar_t* kTrayBalloonText = L"Click this icon to restore the application window.";
constexpr int kTrayBalloonMs = 2500;

// Overlay icons are our own small pictures, ":/png/overlay_<id>".
bool OverlayIconExists(int iconId) {
  TImage probe(nullptr);
  return forms::LoadPngResource(&probe, L"overlay_" + std::to_wstring(iconId));
}

// The program's icon in every size it is drawn in.
QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/quorvel_%1").arg(size), QSize(size, size));
  return icon;
}

tbl_window TaskbarWindowOf(const TfrmMain& form) {
  return tbl_window{static_cast<std::uintptr_t>(form.winId())};
}

}  // namespace

void TfrmMain::AddThumbButtons() {}

// ---- Overlay --------------------------------------------------------------------

bool TfrmMain::SetTaskbarOverlay(int iconId, const std::wstring& text) {
  if (!OverlayIconExists(iconId)) return false;
  tbl_overlay(TaskbarWindowOf(*this), tbl_icon{static_cast<std::uintptr_t>(iconId)}, text.c_str());
  taskbarOverlayId_ = iconId;
  return true;
}

void TfrmMain::ClearTaskbarOverlay() {
  tbl_overlay(TaskbarWindowOf(*this), tbl_icon{}, nullptr);
  taskbarOverlayId_ = -1;
}

void TfrmMain::UpdateStopModeOverlay() {
  if (StopMode() != 1 || !SetTaskbarOverlay(kStopModeOverlayIcon, kStopModeOverlayText))
    ClearTaskbarOverlay();
}

// ---- Progress -------------------------------------------------------------------

bool TfrmMain::IsTaskbarProgressShown() const {
  const bool foreground = isActiveWindow() || FormStyle() == fsStayOnTop;
  const bool visible = isVisible() && !isMinimized();
  return mainwin::IsTaskbarProgressShown(foreground, visible);
}

void TfrmMain::UpdateTaskbarState() {
  const tbl_window window = TaskbarWindowOf(*this);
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

// ---- Tray -----------------------------------------------------------------------

// Without a tray (GNOME without an extension, offscreen) hiding the window
// would leave no way back: the minimize stays a plain one. With one, the
// window waits minimized until the tray shows the icon (trayIconShown).
void TfrmMain::appEventsMinimize(TObject*) {
  const bool toTray = minimizedToTray_ || pmoWindowMinimizeToTray->Checked();
  minimizedToTray_ = false;
  if (toTray && TTrayIcon::TrayAvailable()) {
    trayWaitTimer->SetEnabled(false);  // a new wait, from now
    trayWaitTimer->SetEnabled(true);
    trayIcon->SetVisible(true);
    SetCaption(captionText_);  // the tray hint names the playing file now
    if (trayIcon->Shown()) trayIconShown(trayIcon);
  }
  UpdateTaskbarState();
}

void TfrmMain::trayIconShown(TObject*) {
  if (!trayWaitTimer->Enabled()) return;  // no minimize waits for the icon
  trayWaitTimer->SetEnabled(false);
  if (isMinimized()) HideInTray();
}

// The tray has not taken the icon: the window stays minimized as it is.
void TfrmMain::trayWaitTimerTimer(TObject*) {
  trayWaitTimer->SetEnabled(false);
  trayIcon->SetVisible(false);
  SetCaption(captionText_);
}

// The icon is in the tray: the first balloon points at it.
void TfrmMain::HideInTray() {
  const bool first = trayMinimizeCount_ == 0;
  trayIcon->BalloonTitle = first ? kTrayBalloonTitle : L"";
  trayIcon->BalloonHint = first ? kTrayBalloonText : L"";
  trayIcon->BalloonTimeout = first ? kTrayBalloonMs : 0;
  trayIcon->BalloonFlags = bfInfo;
  if (first) trayIcon->ShowBalloonHint();
  forms::MinimizeAndHide(this);
  ++trayMinimizeCount_;
  UpdateTaskbarState();
}

void TfrmMain::appEventsRestore(TObject*) {
  trayWaitTimer->SetEnabled(false);
  {
    forms::AutoFreeze freeze;
    freeze.Freeze(this);
    forms::RestoreAndShow(this);
  }
  if (trayIcon->Visible()) {
    trayIcon->SetVisible(false);
    SetCaption(captionText_);
  }
  UpdateTaskbarState();
}

void TfrmMain::RestoreFromTray() {
  if (Application) Application->Restore();
  UpdateTaskbarState();
}

void TfrmMain::trayIconClick(TObject*) { RestoreFromTray(); }

// The window, the application (its other windows and the dock) and the tray
// show the program's icon.
void TfrmMain::SetProgramIcon() {
  const QIcon icon = ProgramIcon();
  if (Application) Application->SetIcon(icon);
  setWindowIcon(icon);
  trayIcon->SetIcon(icon);
}

// ---- Wiring ---------------------------------------------------------------------

void TfrmMain::WireShellEvents() {
  appEvents->OnMinimize = [this](TObject* sender) { appEventsMinimize(sender); };
  appEvents->OnRestore = [this](TObject* sender) { appEventsRestore(sender); };
  trayIcon->OnClick = [this](TObject* sender) { trayIconClick(sender); };
  trayIcon->OnShown = [this](TObject* sender) { trayIconShown(sender); };
  trayWaitTimer->OnTimer = [this](TObject* sender) { trayWaitTimerTimer(sender); };
  btnVizType->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    btnVizTypeMouseDown(s, b, sh, x, y);
  };
  labPitchDistClose->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x,
                                          int y) { labPitchDistCloseMouseDown(s, b, sh, x, y); };
  // "merge" and "mix": one group in which both may be up.
  for (TSpeedButton* button : {btnTransMonoMerge.data(), btnTransMonoMix.data()}) {
    button->SetGroupIndex(613);
    button->SetAllowAllUp(true);
  }
}

}  // namespace mainwin
