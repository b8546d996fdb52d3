// Settings read once during construction and written once in the close
// transaction, the window placement, and the two menu items of this concern.
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

#include <algorithm>

#include "app/Boot.h"
#include "audio/BassPlayer.h"
#include "controls/FooterNotifier.h"
#include "controls/VolumeBar.h"
#include "core/MultiMonitor.h"
#include "core/Paths.h"
#include "core/SharedObjects.h"
#include "core/TextCodec.h"
#include "core/Timers.h"
#include "mainwin/MainForm.h"
#include "mainwin/Placement.h"
#include "platform/forms/VclUtils.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"
#include "storage/Storages.h"

namespace mainwin {

using namespace core;
using namespace forms;
using namespace storage;
using namespace render;
using namespace app;
using namespace controls;

namespace keys = config_keys;

namespace {

// Every read and write in this file goes through this one accessor for the database's
// configuration storage.
Database::ConfigStorage& Cfg() { return Database::Config(); }

// Turns a stored boolean into the 1 or 0 that the visibility setters below take.
int OnOff(bool on) { return on ? 1 : 0; }

// This is the primary screen's available geometry. Without a primary screen it is an empty QRect,
// whose width and height are 0.
QRect PrimaryWorkArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

// Returns 0 when there is no primary screen, without calling mainwin::ScaleToWorkArea. Otherwise
// it passes the fraction and the work area's width to that function.
int TfrmMain::ScaleToWorkAreaWidth(double fraction) const {
  if (!QGuiApplication::primaryScreen()) return 0;
  return mainwin::ScaleToWorkArea(fraction, PrimaryWorkArea().width());
}

// This is the height counterpart of ScaleToWorkAreaWidth, and it also returns 0 without a primary
// screen.
int TfrmMain::ScaleToWorkAreaHeight(double fraction) const {
  if (!QGuiApplication::primaryScreen()) return 0;
  return mainwin::ScaleToWorkArea(fraction, PrimaryWorkArea().height());
}

// ---- Loading -------------------------------------------------------------------

void TfrmMain::LoadSettings() {
  // The output sample rate is kept as read. Nothing is applied here; other code reads the member.
  outputSampleRate_ = Cfg().Get(keys::kOutputSampleRate);
  SetAdvanceMode(Cfg().Get(keys::kAdvanceMode));
  SetStopMode(Cfg().Get(keys::kStopMode), false);
  SetPlayMode(Cfg().Get(keys::kPlayMode));
  SetRepeatMode(Cfg().Get(keys::kRepeatMode));
  // The stored volume type is read and not used: the type starts at 0.
  (void)Cfg().Get(keys::kVolumeType);
  ApplyLevelerGain();
  ApplyLoadedVolume();
  timeDisplay_->SetShowRemaining(Cfg().Get(keys::kTimeRemaining));
  pmoPlayAutoPlay->SetChecked(Cfg().Get(keys::kAutoPlay));
  pmoTransStartupResume->SetChecked(Cfg().Get(keys::kResume));

  SetFileListMode(Cfg().Get(keys::kFileListMode));
  SelectVizType(Cfg().Get(keys::kVizType), false);
  SetVizFlags(Cfg().Get(keys::kVizFlags));
  SetEventsMode(Cfg().Get(keys::kVizEventsMode), false);
  SetWaveformStyle(Cfg().Get(keys::kWaveformStyle), false);
  // The waveform flags are read once because they feed two things: the waveform setter and the two
  // mono buttons. If only the merge bit is set, Merge is down and Mix is up. Both buttons can be
  // down together.
  const uint32_t waveformFlags = Cfg().Get(keys::kWaveformFlags);
  SetWaveformFlags(waveformFlags, false);
  btnTransMonoMerge->SetDown((waveformFlags & kWaveformMonoMerge) != 0);
  btnTransMonoMix->SetDown((waveformFlags & kWaveformMonoMix) != 0);
  SetAnalyzerStyle(Cfg().Get(keys::kAnalyzerStyle), false);
  SetAnalyzerFlags(Cfg().Get(keys::kAnalyzerFlags), false);
  pmOptRMSMode->SetChecked(Cfg().Get(keys::kWaveRmsMode));

  LoadVisibilitySettings();

  // A stored true makes the window stay on top; false gives the normal form style.
  SetFormStyle(Cfg().Get(keys::kStayOnTop) ? fsStayOnTop : fsNormal);
  pmoWindowMinimizeToTray->SetChecked(Cfg().Get(keys::kMinimizeToTray));
  pmoWindowRememberPosition->SetChecked(Cfg().Get(keys::kRememberPosition));
  SetUsePeakCache(Cfg().Get(keys::kUsePeakCache));
  SetAccuratePrescans(Cfg().Get(keys::kUseAccuratePrescans));
  pmfhAutoAlign->SetChecked(Cfg().Get(keys::kAutoAlignColumns));
  pmfhAutoResize->SetChecked(Cfg().Get(keys::kAutoResizeColumns));
  sleepTimerMethod_ = Cfg().Get(keys::kSleepTimerMethod);
  // The debounce gets its timeout and is stopped, so loading leaves it idle.
  vizMouseDebounce_->SetTimeout(10000);
  vizMouseDebounce_->Stop();
  // With auto-reload on, the theme timer fires once a second. Otherwise it is switched off
  // explicitly, whatever state it was in.
  if (Cfg().Get(keys::kAutoReloadThemes)) {
    themeReloadTimer->SetInterval(1000);
    themeReloadTimer->SetEnabled(true);
  } else {
    themeReloadTimer->SetEnabled(false);
  }
  // Set only after every setting above is applied. ExecuteSleepMethod saves before a power-off or
  // log-off only when this is true, so an early save cannot overwrite the stored settings with
  // unloaded ones.
  settingsLoaded_ = true;
}

void TfrmMain::ApplyLoadedVolume() {
  // If a key is missing, the player's current value is the fallback, so a first start keeps the
  // player's own levels. The mute volume is set before the volume.
  player_->SetMuteVolume(Cfg().GetFloat(keys::kMuteVolume.name, player_->GetMuteVolume()));
  player_->SetVolume(Cfg().GetFloat(keys::kVolume.name, player_->GetVolume()), false);
  player_->ApplyVolume(50);
}

void TfrmMain::LoadVisibilitySettings() {
  // Each stored flag goes through OnOff, because these setters take an int rather than a bool.
  SetHeaderVisible(OnOff(Cfg().Get(keys::kDisplayHeader)), false);
  SetFooterVisible(OnOff(Cfg().Get(keys::kDisplayFooter)));
  SetInfoBarVisible(OnOff(Cfg().Get(keys::kDisplayInfoBar)), false);
  SetTimeVisible(OnOff(Cfg().Get(keys::kDisplayTime)));
  SetFocusIndicatorsVisible(OnOff(Cfg().Get(keys::kDisplayFocusIndicators)));
  // The stored bar width is read first and passed together with the bar's visibility.
  const int volumeBarWidth = Cfg().Get(keys::kVolumeBarWidth);
  SetVolumeBar(OnOff(Cfg().Get(keys::kDisplayVolumeBar)), volumeBarWidth);
  SetLevelMeterVisible(OnOff(Cfg().Get(keys::kDisplayLevelMeter)), false);
  SetLeftPanelVisible(OnOff(Cfg().Get(keys::kDisplayLeftPanel)));
  // The right panel stays hidden whatever was stored.
  (void)Cfg().Get(keys::kDisplayRightPanel);
  HideRightPanel();
  const bool viz = Cfg().Get(keys::kDisplayViz);
  // SetVizVisible runs only when the stored state differs from the panel's current one, so an
  // unchanged panel is not touched.
  if (viz != IsVizVisible()) SetVizVisible(OnOff(viz), false);
  volumeBar_->ShowValueText(0);
}

// ---- Saving ------------------------------------------------------------------------

void TfrmMain::SaveSettings() {
  // The keys match LoadSettings, with some differences. The volume type and the right panel's
  // visibility are written even though loading discards them. Window placement and panel sizes are
  // also written, and RestoreWindowPlacement reads them back.
  Cfg().Set(keys::kOutputSampleRate, outputSampleRate_);
  Cfg().Set(keys::kAdvanceMode, AdvanceMode());
  Cfg().Set(keys::kStopMode, StopMode());
  Cfg().Set(keys::kPlayMode, PlayMode());
  Cfg().Set(keys::kRepeatMode, RepeatMode());
  Cfg().Set(keys::kVolumeType, volumeType_);
  // Volumes are stored as doubles under the key's name. Loading reads them back with GetFloat.
  Cfg().SetDouble(keys::kVolume.name, player_->GetVolume());
  Cfg().SetDouble(keys::kMuteVolume.name, player_->GetMuteVolume());
  Cfg().Set(keys::kTimeRemaining, timeDisplay_->ShowRemaining());
  Cfg().Set(keys::kAutoPlay, pmoPlayAutoPlay->Checked());
  Cfg().Set(keys::kResume, pmoTransStartupResume->Checked());
  Cfg().Set(keys::kFileListMode, fileListMode_);
  Cfg().Set(keys::kVizType, viz_.vizType);
  // The viz flags are stored as int. The waveform and analyzer flags further down use the 64-bit
  // setter.
  Cfg().SetInt(keys::kVizFlags.name, static_cast<int>(viz_.vizFlags));
  Cfg().Set(keys::kVizEventsMode, viz_.eventsMode);
  Cfg().Set(keys::kWaveformStyle, viz_.waveformStyle);
  Cfg().SetInt64(keys::kWaveformFlags.name, static_cast<int64_t>(viz_.waveformFlags));
  Cfg().Set(keys::kAnalyzerStyle, AnalyzerStyle());
  Cfg().SetInt64(keys::kAnalyzerFlags.name, static_cast<int64_t>(AnalyzerFlags()));
  Cfg().Set(keys::kWaveRmsMode, pmOptRMSMode->Checked());
  Cfg().Set(keys::kDisplayHeader, IsHeaderVisible());
  Cfg().Set(keys::kDisplayFooter, IsFooterVisible());
  Cfg().Set(keys::kDisplayInfoBar, IsInfoBarVisible());
  Cfg().Set(keys::kDisplayViz, IsVizVisible());
  Cfg().Set(keys::kDisplayTime, IsTimeVisible());
  Cfg().Set(keys::kDisplayFocusIndicators, AreFocusIndicatorsVisible());
  Cfg().Set(keys::kDisplayLevelMeter, IsLevelMeterVisible());
  Cfg().Set(keys::kDisplayLeftPanel, IsLeftPanelVisible());
  Cfg().Set(keys::kDisplayRightPanel, IsRightPanelVisible());
  // These two come from the global events rather than a menu check, so they save whatever
  // SetUsePeakCache and SetAccuratePrescans last left there.
  Cfg().Set(keys::kUsePeakCache, GetGlobalEvent(kEventPeakCacheOn).IsSet());
  Cfg().Set(keys::kUseAccuratePrescans, GetGlobalEvent(kEventAccuratePrescans).IsSet());
  Cfg().Set(keys::kAutoAlignColumns, pmfhAutoAlign->Checked());
  Cfg().Set(keys::kAutoResizeColumns, pmfhAutoResize->Checked());
  SaveWindowPlacement();
  // Stored as the viz panel's client height and the side panels' outer widths. FitPanels fits them
  // again on the next restore.
  Cfg().SetInt(keys::kVizHeight.name, panViz->ClientHeight());
  Cfg().SetInt(keys::kLeftPanelWidth.name, panLeft->Width());
  Cfg().SetInt(keys::kRightPanelWidth.name, panRight->Width());
  // The bar's own width: the menu's mark is set only while it opens.
  Cfg().Set(keys::kVolumeBarWidth, pbVolumeBar->Width() < 200 ? 110 : 200);
  // The remember-position flag is not saved here, because its menu handler writes it as soon as it
  // is toggled.
  Cfg().SetInt(keys::kSleepTimerMethod.name, static_cast<int>(sleepTimerMethod_));
}

// The normal (restored) rectangle and the maximized state. Without a native
// window there is no placement to read: the stored one is removed, so the
// next start centres the window at the default size.
void TfrmMain::SaveWindowPlacement() {
  // When this is false, all five placement keys are deleted. Width and height then fall back to
  // the defaults, and left and top are read only when remembering the position.
  if (!testAttribute(Qt::WA_WState_Created)) {
    for (const wchar_t* name : {keys::kWindowLeft.name, keys::kWindowTop.name,
                                keys::kWindowWidth.name, keys::kWindowHeight.name,
                                keys::kWindowMaximized.name})
      Cfg().Delete(name);
    return;
  }
  // While the window is maximized or minimized, geometry() is not the restored frame, so
  // normalGeometry() supplies it. A maximized window therefore saves its restored size together
  // with maximized = true.
  const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
  Cfg().SetInt(keys::kWindowLeft.name, normal.left());
  Cfg().SetInt(keys::kWindowTop.name, normal.top());
  Cfg().SetInt(keys::kWindowWidth.name, normal.width());
  Cfg().SetInt(keys::kWindowHeight.name, normal.height());
  Cfg().Set(keys::kWindowMaximized, isMaximized());
}

// ---- Placement ------------------------------------------------------------------------

void TfrmMain::RestoreWindowPlacement(bool rememberPosition) {
  const QRect area = PrimaryWorkArea();
  const mainwin::WorkArea work{area.width(), area.height()};
  const mainwin::StoredPlacement defaults = mainwin::DefaultPlacement(work);
  mainwin::StoredPlacement stored = defaults;
  // Left and top are read only when the position is remembered; otherwise the default ones stay.
  // Size and the maximized flag are always read, with the defaults as fallback.
  if (rememberPosition) {
    stored.left = Cfg().Get(keys::kWindowLeft);
    stored.top = Cfg().Get(keys::kWindowTop);
  }
  stored.width = Cfg().GetUnsigned(keys::kWindowWidth.name, defaults.width);
  stored.height = Cfg().GetUnsigned(keys::kWindowHeight.name, defaults.height);
  stored.maximized = Cfg().Get(keys::kWindowMaximized);

  // The monitor list is refreshed first, so PlaceWindow checks the stored rectangle against the
  // current monitor layout.
  monitors_->Refresh();
  const mainwin::WindowPlacement place = mainwin::PlaceWindow(
      stored, rememberPosition ? mainwin::RememberPosition::On : mainwin::RememberPosition::Off,
      work, monitors_->GetMonitorUnion());
  // The minimum size is set before SetBounds, so the bounds below are taken under these
  // constraints.
  Constraints.MinWidth = mainwin::kMinWindowWidth;
  Constraints.MinHeight = mainwin::kMinWindowHeight;
  // A centred window uses the primary screen's full geometry, not the work area. On a 1920x1080
  // screen at 0,0, a 1000x600 window goes to 460,240. Without a screen, the rectangle is the
  // window's own size, giving 0,0.
  if (place.centred) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect all = screen ? screen->geometry() : QRect(0, 0, place.width, place.height);
    SetBounds(all.left() + (all.width() - place.width) / 2,
              all.top() + (all.height() - place.height) / 2, place.width, place.height);
  } else {
    SetBounds(place.left, place.top, place.width, place.height);
  }
  // The window is made normal and realigned before the panels are fitted, because FitPanels uses
  // the client size of these normal bounds.
  SetWindowState(wsNormal);
  Realign();

  stored.vizHeight = Cfg().GetUnsigned(keys::kVizHeight.name, defaults.vizHeight);
  stored.leftPanelWidth = Cfg().GetUnsigned(keys::kLeftPanelWidth.name, defaults.leftPanelWidth);
  stored.rightPanelWidth =
      Cfg().GetUnsigned(keys::kRightPanelWidth.name, defaults.rightPanelWidth);
  // The stored panel sizes are read only now, and FitPanels fits them to the client area that was
  // just laid out.
  const mainwin::PanelSizes panels = mainwin::FitPanels(stored, ClientWidth(), ClientHeight());
  panViz->SetHeight(panels.vizHeight);
  panLeft->SetWidth(panels.leftPanelWidth);
  panRight->SetWidth(panels.rightPanelWidth);

  // The window is maximized after the panels are fitted, so they are sized against the restored
  // rectangle. ProcessMessages then lets the pending layout and show events run.
  if (place.maximized) forms::ShowMaximized(this);
  if (Application) Application->ProcessMessages();
}

// ---- Read accessors -------------------------------------------------------------------------

bool TfrmMain::IsHeaderVisible() const { return panHeader->Visible(); }
bool TfrmMain::IsFooterVisible() const { return panFooter->Visible(); }
bool TfrmMain::IsInfoBarVisible() const { return panInfoBar->Visible(); }
bool TfrmMain::IsVizVisible() const { return panViz->Visible(); }
bool TfrmMain::IsTimeVisible() const { return pbTransportTime->Visible(); }
// The focus indicators count as shown exactly when their middle shape is visible.
bool TfrmMain::AreFocusIndicatorsVisible() const { return shpFocusMiddle->Visible(); }
bool TfrmMain::IsLevelMeterVisible() const {
  // The meter counts as visible only while the viz panel is visible too. Saving with the viz
  // hidden therefore stores the meter as hidden.
  return pbLevelMeter->Visible() && panViz->Visible();
}
bool TfrmMain::IsLeftPanelVisible() const { return panLeft->Visible(); }
bool TfrmMain::IsRightPanelVisible() const { return panRight->Visible(); }

// ---- Menu items ------------------------------------------------------------------------------

void TfrmMain::pmoWindowRememberPositionClick(TObject*) {
  // The new check state is written straight to the configuration, not at SaveSettings.
  pmoWindowRememberPosition->SetChecked(!pmoWindowRememberPosition->Checked());
  Cfg().Set(keys::kRememberPosition, pmoWindowRememberPosition->Checked());
}

void TfrmMain::pmoAppExploreDataFolderClick(TObject*) {
  const std::wstring folder = GetDataFolder();
  // The folder's wide path becomes file-name bytes, and those are decoded back into a QString, so
  // the local URL uses the platform's file-name encoding.
  if (IsDirectory(folder)) {
    const std::string bytes = text::FileNameFromWide(folder);
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(bytes))));
  } else {
    // A missing folder only raises an error notification; nothing is created.
    ShowNotification(kNotifyError, mainwin_texts::kPathNotFound, 0);
  }
}

}  // namespace mainwin
