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
#include "controls/VolumeBar.h"
#include "core/MultiMonitor.h"
#include "core/Paths.h"
#include "core/SharedObjects.h"
#include "core/TextCodec.h"
#include "core/Timers.h"
#include "mainwin/MainForm.h"
#include "platform/forms/VclUtils.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"
#include "storage/Storages.h"

namespace keys = config_keys;

namespace {

Database::ConfigStorage& Cfg() { return Database::Config(); }

int OnOff(bool on) { return on ? 1 : 0; }

QRect PrimaryWorkArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

int ScaleToWorkArea(double fraction, int size) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  return static_cast<int>(fraction * size);
}

// The smaller of a stored size and three quarters of the client size, as
// unsigned values: a negative stored size acts as a very large one.
int CapToThreeQuarters(unsigned stored, int clientSize) {
  const auto cap = static_cast<unsigned>(static_cast<int>(clientSize * 0.75));
  return static_cast<int>(std::min(stored, cap));
}

}  // namespace

int TfrmMain::ScaleToWorkAreaWidth(double fraction) const {
  if (!QGuiApplication::primaryScreen()) return 0;
  return ScaleToWorkArea(fraction, PrimaryWorkArea().width());
}

int TfrmMain::ScaleToWorkAreaHeight(double fraction) const {
  if (!QGuiApplication::primaryScreen()) return 0;
  return ScaleToWorkArea(fraction, PrimaryWorkArea().height());
}

// ---- Loading -------------------------------------------------------------------

void TfrmMain::LoadSettings() {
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
  const uint32_t waveformFlags = Cfg().Get(keys::kWaveformFlags);
  SetWaveformFlags(waveformFlags, false);
  btnTransMonoMerge->SetDown((waveformFlags & kWaveformMonoMerge) != 0);
  btnTransMonoMix->SetDown((waveformFlags & kWaveformMonoMix) != 0);
  SetAnalyzerStyle(Cfg().Get(keys::kAnalyzerStyle), false);
  SetAnalyzerFlags(Cfg().Get(keys::kAnalyzerFlags), false);
  pmOptRMSMode->SetChecked(Cfg().Get(keys::kWaveRmsMode));

  LoadVisibilitySettings();

  SetFormStyle(Cfg().Get(keys::kStayOnTop) ? fsStayOnTop : fsNormal);
  pmoWindowMinimizeToTray->SetChecked(Cfg().Get(keys::kMinimizeToTray));
  pmoWindowRememberPosition->SetChecked(Cfg().Get(keys::kRememberPosition));
  SetUsePeakCache(Cfg().Get(keys::kUsePeakCache));
  SetAccuratePrescans(Cfg().Get(keys::kUseAccuratePrescans));
  pmfhAutoAlign->SetChecked(Cfg().Get(keys::kAutoAlignColumns));
  pmfhAutoResize->SetChecked(Cfg().Get(keys::kAutoResizeColumns));
  sleepTimerMethod_ = Cfg().Get(keys::kSleepTimerMethod);
  vizMouseDebounce_->SetTimeout(10000);
  vizMouseDebounce_->Stop();
  if (Cfg().Get(keys::kAutoReloadThemes)) {
    themeReloadTimer->SetInterval(1000);
    themeReloadTimer->SetEnabled(true);
  } else {
    themeReloadTimer->SetEnabled(false);
  }
  settingsLoaded_ = true;
}

void TfrmMain::ApplyLoadedVolume() {
  player_->SetMuteVolume(Cfg().GetFloat(keys::kMuteVolume.name, player_->GetMuteVolume()));
  player_->SetVolume(Cfg().GetFloat(keys::kVolume.name, player_->GetVolume()), false);
  player_->ApplyVolume(50);
}

void TfrmMain::LoadVisibilitySettings() {
  SetHeaderVisible(OnOff(Cfg().Get(keys::kDisplayHeader)), false);
  SetFooterVisible(OnOff(Cfg().Get(keys::kDisplayFooter)));
  SetInfoBarVisible(OnOff(Cfg().Get(keys::kDisplayInfoBar)), false);
  SetTimeVisible(OnOff(Cfg().Get(keys::kDisplayTime)));
  SetFocusIndicatorsVisible(OnOff(Cfg().Get(keys::kDisplayFocusIndicators)));
  const int volumeBarWidth = Cfg().Get(keys::kVolumeBarWidth);
  SetVolumeBar(OnOff(Cfg().Get(keys::kDisplayVolumeBar)), volumeBarWidth);
  SetLevelMeterVisible(OnOff(Cfg().Get(keys::kDisplayLevelMeter)), false);
  SetLeftPanelVisible(OnOff(Cfg().Get(keys::kDisplayLeftPanel)));
  // The right panel stays hidden whatever was stored.
  (void)Cfg().Get(keys::kDisplayRightPanel);
  HideRightPanel();
  const bool viz = Cfg().Get(keys::kDisplayViz);
  if (viz != IsVizVisible()) SetVizVisible(OnOff(viz), false);
  volumeBar_->ShowValueText(0);
}

// ---- Saving ------------------------------------------------------------------------

void TfrmMain::SaveSettings() {
  Cfg().Set(keys::kOutputSampleRate, outputSampleRate_);
  Cfg().Set(keys::kAdvanceMode, advanceMode_);
  Cfg().Set(keys::kStopMode, stopMode_);
  Cfg().Set(keys::kPlayMode, playMode_);
  Cfg().Set(keys::kRepeatMode, repeatMode_);
  Cfg().Set(keys::kVolumeType, volumeType_);
  Cfg().SetDouble(keys::kVolume.name, player_->GetVolume());
  Cfg().SetDouble(keys::kMuteVolume.name, player_->GetMuteVolume());
  Cfg().Set(keys::kTimeRemaining, timeDisplay_->ShowRemaining());
  Cfg().Set(keys::kAutoPlay, pmoPlayAutoPlay->Checked());
  Cfg().Set(keys::kResume, pmoTransStartupResume->Checked());
  Cfg().Set(keys::kFileListMode, fileListMode_);
  Cfg().Set(keys::kVizType, viz_.vizType);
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
  Cfg().Set(keys::kUsePeakCache, GetGlobalEvent(kEventPeakCacheOn).IsSet());
  Cfg().Set(keys::kUseAccuratePrescans, GetGlobalEvent(kEventAccuratePrescans).IsSet());
  Cfg().Set(keys::kAutoAlignColumns, pmfhAutoAlign->Checked());
  Cfg().Set(keys::kAutoResizeColumns, pmfhAutoResize->Checked());
  SaveWindowPlacement();
  Cfg().SetInt(keys::kVizHeight.name, panViz->ClientHeight());
  Cfg().SetInt(keys::kLeftPanelWidth.name, panLeft->Width());
  Cfg().SetInt(keys::kRightPanelWidth.name, panRight->Width());
  Cfg().Set(keys::kVolumeBarWidth, pmvCompactVolumeBar->Checked() ? 110 : 200);
  Cfg().SetInt(keys::kSleepTimerMethod.name, static_cast<int>(sleepTimerMethod_));
}

// The normal (restored) rectangle and the maximized state. Without a native
// window there is no placement to read: the stored one is removed, so the
// next start centres the window at the default size.
void TfrmMain::SaveWindowPlacement() {
  if (!testAttribute(Qt::WA_WState_Created)) {
    for (const wchar_t* name : {keys::kWindowLeft.name, keys::kWindowTop.name,
                                keys::kWindowWidth.name, keys::kWindowHeight.name,
                                keys::kWindowMaximized.name})
      Cfg().Delete(name);
    return;
  }
  const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
  Cfg().SetInt(keys::kWindowLeft.name, normal.left());
  Cfg().SetInt(keys::kWindowTop.name, normal.top());
  Cfg().SetInt(keys::kWindowWidth.name, normal.width());
  Cfg().SetInt(keys::kWindowHeight.name, normal.height());
  Cfg().Set(keys::kWindowMaximized, isMaximized());
}

// ---- Placement ------------------------------------------------------------------------

void TfrmMain::RestoreWindowPlacement(bool rememberPosition) {
  int left = -1;
  int top = -1;
  if (rememberPosition) {
    left = Cfg().Get(keys::kWindowLeft);
    top = Cfg().Get(keys::kWindowTop);
  }
  int width = static_cast<int>(Cfg().GetUnsigned(
      keys::kWindowWidth.name, static_cast<unsigned>(ScaleToWorkAreaWidth(0.88))));
  int height = static_cast<int>(Cfg().GetUnsigned(
      keys::kWindowHeight.name, static_cast<unsigned>(ScaleToWorkAreaHeight(0.88))));
  const bool maximized = Cfg().Get(keys::kWindowMaximized);

  monitors_->Refresh();
  if (monitors_->GetWidth() < width) width = ScaleToWorkAreaWidth(0.88);
  if (monitors_->GetHeight() < height) height = ScaleToWorkAreaHeight(0.88);
  Constraints.MinWidth = 640;
  Constraints.MinHeight = 400;
  width = std::max(width, 640);
  height = std::max(height, 400);

  const monitorRect_t& all = monitors_->GetMonitorUnion();
  const int cx = left + width / 2;
  const int cy = top + height / 2;
  const bool inside = cx > all.left && cx < all.right && cy > all.top && cy < all.bottom;
  if (left == -1 || top == -1 || !inside) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, width, height);
    SetBounds(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2,
              width, height);
  } else {
    SetBounds(left, top, width, height);
  }
  SetWindowState(wsNormal);
  Realign();

  const unsigned vizHeight = Cfg().GetUnsigned(
      keys::kVizHeight.name, static_cast<unsigned>(ScaleToWorkAreaHeight(0.17)));
  panViz->SetHeight(CapToThreeQuarters(vizHeight, ClientHeight()));
  const unsigned leftWidth = Cfg().GetUnsigned(
      keys::kLeftPanelWidth.name, static_cast<unsigned>(ScaleToWorkAreaWidth(0.17)));
  panLeft->SetWidth(CapToThreeQuarters(leftWidth, ClientWidth()));
  const unsigned rightWidth = Cfg().GetUnsigned(
      keys::kRightPanelWidth.name, static_cast<unsigned>(ScaleToWorkAreaWidth(0.14)));
  panRight->SetWidth(CapToThreeQuarters(rightWidth, ClientWidth()));

  if (maximized) vclutils::ShowMaximized(this);
  if (Application) Application->ProcessMessages();
}

// ---- Read accessors -------------------------------------------------------------------------

bool TfrmMain::IsHeaderVisible() const { return panHeader->Visible(); }
bool TfrmMain::IsFooterVisible() const { return panFooter->Visible(); }
bool TfrmMain::IsInfoBarVisible() const { return panInfoBar->Visible(); }
bool TfrmMain::IsVizVisible() const { return panViz->Visible(); }
bool TfrmMain::IsTimeVisible() const { return pbTransportTime->Visible(); }
bool TfrmMain::AreFocusIndicatorsVisible() const { return shpFocusMiddle->Visible(); }
bool TfrmMain::IsLevelMeterVisible() const {
  return pbLevelMeter->Visible() && panViz->Visible();
}
bool TfrmMain::IsLeftPanelVisible() const { return panLeft->Visible(); }
bool TfrmMain::IsRightPanelVisible() const { return panRight->Visible(); }

// ---- Menu items ------------------------------------------------------------------------------

void TfrmMain::pmoWindowRememberPositionClick(TObject*) {
  pmoWindowRememberPosition->SetChecked(!pmoWindowRememberPosition->Checked());
  Cfg().Set(keys::kRememberPosition, pmoWindowRememberPosition->Checked());
}

void TfrmMain::pmoAppExploreDataFolderClick(TObject*) {
  const std::wstring folder = GetDataFolder();
  if (IsDirectory(folder)) {
    const std::string bytes = text::FileNameFromWide(folder);
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(bytes))));
  } else {
    ShowNotification(4, mainwin_texts::kPathNotFound, 0);
  }
}
