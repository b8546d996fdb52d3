// The main window: every component of the window, the members that build
// and close it, its settings, its command line and its idle threads.
//
// Each concern lives in its own .cpp: MainFormComponents (the component
// tree), MainFormEvents (the event wiring), MainFormCreate (construction
// and close),
// MainFormIdle (idle threads), MainFormSettings, MainFormCommandLine,
// and MainFormLayout, MainFormFooter, MainFormMessages, MainFormActions,
// MainFormPlay, MainFormTransport, MainFormViz, MainFormBrowse,
// MainFormTaskbar, MainFormSleep and MainFormMenu for the concerns that
// later work completes. Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>

#include "audio/FadeController.h"
#include "browse/BrowseHost.h"
#include "mainwin/Playback.h"
#include "mainwin/SleepTimer.h"
#include "mainwin/StartRequest.h"
#include "platform/desktop/MprisService.h"
#include "platform/forms/ActnList.h"
#include "platform/forms/Components.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/threads/Thread.h"
#include "render/VizSettings.h"
#include "render/VizTick.h"

namespace audio {
class BassPlayer;
}
namespace audio {
class BassStream;
}
namespace audio {
class Selection;
}
namespace render {
class VizMouse;
}
namespace render {
class CursorBlink;
}
namespace render {
struct VizCommand;
}
namespace render {
struct VizFrame;
}
namespace render {
struct VizMouseContext;
}
namespace render {
class Theme;
}
namespace render {
class GoAnalyzer;
}
namespace render {
class GoLevelMeter;
}
namespace render {
class WaveformRenderer;
}
namespace controls {
class TPaintVolumeBar;
}
namespace controls {
class TPaintTimeDisplay;
}
namespace controls {
class TCustomScrollBar;
}
namespace shell {
class FileOperationFs;
}
namespace core {
class EventRealTimer;
}
namespace core {
class MultiMonitor;
}
namespace core {
class FastDebounce;
}
namespace core {
class OneShotDebounce;
}
namespace core {
class PerfTimer;
}
namespace core {
class SharedEvent;
}
namespace audio {
class TPeakThread;
}
namespace audio {
class TTagThread;
}
namespace audio {
class TFolderThread;
}
namespace audio {
class PeakDecoder;
}
namespace controls {
class TPlayerView;
}
namespace render {
class ChannelDataSource;
}
namespace audio {
class MidiUtils;
}
namespace messages {
struct AppMessage;
}
namespace treeview {
class TreeView;
}
namespace browse {
class FileListView;
class FileListColumns;
class FileListPainter;
class FileListActions;
struct FileListActionLinks;
class FileListMenus;
class TfmeBrowser;
struct LocationEvent;
}  // namespace browse
namespace shell {
class PosixFolderEnumerator;
class MountWatcher;
}  // namespace shell
namespace desktop {
class FileManager1;
}
namespace controls {
class TPaintMenu;
}
namespace commands {
class ActionProcessor;
}
namespace commands {
enum class WheelControl : std::uint8_t;
}
namespace commands {
enum class WheelRow : std::uint8_t;
}
namespace forms {
class TBitmap;
}

namespace mainwin {

class ExternalPlayer;
class TPaintThread;
class TServiceThread;
class TTimerThread;

// What tests (and the start-up's fatal-path checks) put between the window
// and the machine. Every member may stay empty: the real thing is used.
struct MainFormHooks {
  // Called at each construction and close checkpoint, with thread starts
  // ("start:<thread>:<priority>") and stops ("stop:<thread>").
  std::function<void(std::string_view)> checkpoint;
  // Replaces the no-sound device's initialisation.
  std::function<bool()> initNoSoundDevice;
  // Replaces BassPlayer::Init on the default output device.
  std::function<bool(audio::BassPlayer& player, int rate)> initOutputDevice;
  // False: the visualisation bitmap cannot be made.
  std::function<bool(int width, int height)> allowVizBitmap;
  // The modifier keys held now.
  std::function<Qt::KeyboardModifiers()> keyboardModifiers;
  // The process command line handed to HandleCommandLine at start.
  std::function<std::wstring()> commandLine;
  // True: construction leaves the folder tree and the file list to the test,
  // which builds them over a synchronous listing of its own.
  bool testBuildsBrowserViews = false;
  // The file system the file list's paste and recycle work on; null: the
  // real one.
  shell::FileOperationFs* fileOperationFs = nullptr;
};
MainFormHooks& GetMainFormHooks();

// Texts of the start-up boxes that do not come from the language.
namespace mainwin_texts {
inline constexpr const wchar_t* kFatalTitle = L"Fatal";
inline constexpr const wchar_t* kNoSoundFailed = L"Dummy device could not be initialized.";
inline constexpr const wchar_t* kDeviceFailed = L"Default sound device could not be initialized.";
inline constexpr const wchar_t* kBitmapFailedEnglish =
    L"Bitmaps graphics could not be created. Out of memory?";
inline constexpr const wchar_t* kPathNotFound = L"Path could not be found.";
}  // namespace mainwin_texts

class TfrmMain : public forms::TForm, public render::VizHost, public browse::BrowseHost {
 public:
  // commandLine: this process's command line (HandleCommandLine at start).
  explicit TfrmMain(forms::TComponent* owner = nullptr, std::wstring commandLine = {});
  ~TfrmMain() override;

  // ---- Event handlers (the window's published handlers) -------------------
  void FormCreate(forms::TObject* Sender);
  void FormDestroy(forms::TObject* Sender);
  void FormCloseQuery(forms::TObject* Sender, bool& CanClose);
  void FormClose(forms::TObject* Sender, forms::TCloseAction& Action);
  void appEventsIdle(forms::TObject* Sender, bool& Done);
  // Window drag, hover and header
  void panHeaderMouseDown(forms::TObject* Sender, canvas::TMouseButton Button,
                          canvas::TShiftState Shift, int X, int Y);
  void panHeaderTextMouseDown(forms::TObject* Sender, canvas::TMouseButton Button,
                              canvas::TShiftState Shift, int X, int Y);
  void panInfoBarMouseDown(forms::TObject* Sender, canvas::TMouseButton Button,
                           canvas::TShiftState Shift, int X, int Y);
  void fpanTransLeftMouseDown(forms::TObject* Sender, canvas::TMouseButton Button,
                              canvas::TShiftState Shift, int X, int Y);
  void fpanTransRightMouseDown(forms::TObject* Sender, canvas::TMouseButton Button,
                               canvas::TShiftState Shift, int X, int Y);
  void panFooterMouseDown(forms::TObject* Sender, canvas::TMouseButton Button,
                          canvas::TShiftState Shift, int X, int Y);
  void panHeaderDblClick(forms::TObject* Sender);
  void panHeaderMouseEnter(forms::TObject* Sender);
  void panInfoBarMouseEnter(forms::TObject* Sender);
  void panTransMouseEnter(forms::TObject* Sender);
  void panFooterMouseEnter(forms::TObject* Sender);
  void panCompactSeekBarMouseEnter(forms::TObject* Sender);
  void labHeaderFileNameClick(forms::TObject* Sender);
  void labHeaderFileNameMouseEnter(forms::TObject* Sender);
  void labHeaderFileNameMouseLeave(forms::TObject* Sender);
  void labInfoDonateClick(forms::TObject* Sender);
  void labInfoDonateMouseEnter(forms::TObject* Sender);
  void labInfoDonateMouseLeave(forms::TObject* Sender);
  void imgHeaderLogoClick(forms::TObject* Sender);
  // Visualisation
  void pbVizPaint(forms::TObject* Sender);
  void pbVizMouseDown(forms::TObject* Sender, canvas::TMouseButton Button,
                      canvas::TShiftState Shift, int X, int Y);
  void pbVizMouseUp(forms::TObject* Sender, canvas::TMouseButton Button, canvas::TShiftState Shift,
                    int X, int Y);
  void pbVizMouseMove(forms::TObject* Sender, canvas::TShiftState Shift, int X, int Y);
  void pbVizMouseEnter(forms::TObject* Sender);
  void pbVizMouseLeave(forms::TObject* Sender);
  void Splitter1Moved(forms::TObject* Sender);
  void splitterVizMoved(forms::TObject* Sender);
  void splitterLeftMoved(forms::TObject* Sender);
  void dgPitchDistDrawCell(forms::TObject* Sender, int ACol, int ARow, const canvas::TRect& Rect,
                           forms::TGridDrawState State);
  void panVertZoomFactorClick(forms::TObject* Sender);
  // Transport bar
  void btnMenuClick(forms::TObject* Sender);
  void btnTransPreviousClick(forms::TObject* Sender);
  void btnTransPlayClick(forms::TObject* Sender);
  void btnTransPauseClick(forms::TObject* Sender);
  void btnTransStopClick(forms::TObject* Sender);
  void btnTransNextClick(forms::TObject* Sender);
  void btnTransPreviousFolderClick(forms::TObject* Sender);
  void btnTransNextFolderClick(forms::TObject* Sender);
  void btnTransFadeStopClick(forms::TObject* Sender);
  void btnTransLoopClick(forms::TObject* Sender);
  void btnTransABRepeatClick(forms::TObject* Sender);
  void btnTransABRepeatMouseDown(forms::TObject* Sender, canvas::TMouseButton Button,
                                 canvas::TShiftState Shift, int X, int Y);
  void btnTransRepeatClick(forms::TObject* Sender);
  void btnTransAdvanceModeClick(forms::TObject* Sender);
  void btnTransStopModeClick(forms::TObject* Sender);
  void btnTransMonoMergeClick(forms::TObject* Sender);
  void btnTransMonoMixClick(forms::TObject* Sender);
  void btnTransLocationHistoryClick(forms::TObject* Sender);
  void btnTransMuteClick(forms::TObject* Sender);
  void btnTransDimClick(forms::TObject* Sender);
  void btnTransRescanClick(forms::TObject* Sender);
  void btnFileListModeClick(forms::TObject* Sender);
  void pbBtnMenuMouseDown(forms::TObject* Sender, canvas::TMouseButton Button,
                          canvas::TShiftState Shift, int X, int Y);
  void Button3Click(forms::TObject* Sender);
  void memLogDblClick(forms::TObject* Sender);
  // Main area and footer
  void pcLeftEnter(forms::TObject* Sender);
  void pcLeftExit(forms::TObject* Sender);
  void pcMiddleEnter(forms::TObject* Sender);
  void pcMiddleExit(forms::TObject* Sender);
  void pcRightEnter(forms::TObject* Sender);
  void pcRightExit(forms::TObject* Sender);
  void pcMiddleDrawTab(forms::TObject* Control, int TabIndex, const canvas::TRect& Rect,
                       bool Active);
  void shpFocusMiddleMouseDown(forms::TObject* Sender, canvas::TMouseButton Button,
                               canvas::TShiftState Shift, int X, int Y);
  void tabBrowserShow(forms::TObject* Sender);
  void btnFooterClearNotifyClick(forms::TObject* Sender);
  void imgFooterLeftPanelMouseDown(forms::TObject* Sender, canvas::TMouseButton Button,
                                   canvas::TShiftState Shift, int X, int Y);
  void imgFooterRightPanelMouseDown(forms::TObject* Sender, canvas::TMouseButton Button,
                                    canvas::TShiftState Shift, int X, int Y);
  void imgFooterLikeClick(forms::TObject* Sender);
  void labSleepTimerAbortClick(forms::TObject* Sender);
  // Menus
  void pmMenuButtonPopup(forms::TObject* Sender);
  void pmoVizCycleClick(forms::TObject* Sender);
  void pmoVizTypeClick(forms::TObject* Sender);
  void pmoVizEventsModePitchClick(forms::TObject* Sender);
  void pmoVizWaveformStyleClick(forms::TObject* Sender);
  void pmoVizAnalyzerStyleClick(forms::TObject* Sender);
  void pmoVizNoShadePlayedClick(forms::TObject* Sender);
  void pmoVizSolidWaveformBgClick(forms::TObject* Sender);
  void pmoVizSolidAnalyzerBgClick(forms::TObject* Sender);
  void pmoVizHideMouseCursorClick(forms::TObject* Sender);
  void pmOptRMSModeClick(forms::TObject* Sender);
  void pmoTransAdvanceModeClick(forms::TObject* Sender);
  void pmoTsmAfterCurrentClick(forms::TObject* Sender);
  void pmoTpmLoopClick(forms::TObject* Sender);
  void pmOptToggleBorderlessClick(forms::TObject* Sender);
  void pmoInterfaceHeaderClick(forms::TObject* Sender);
  void pmoInterfaceInfoBarClick(forms::TObject* Sender);
  void pmoInterfaceVizClick(forms::TObject* Sender);
  void pmoInterfaceLevelMeterClick(forms::TObject* Sender);
  void pmoInterfaceTimeClick(forms::TObject* Sender);
  void pmoInterfaceFooterClick(forms::TObject* Sender);
  void pmoInterfaceFocusIndicatorsClick(forms::TObject* Sender);
  void pmoInterfaceShowSplashClick(forms::TObject* Sender);
  void pmoWindowStayOnTopClick(forms::TObject* Sender);
  void pmoWindowMinimizeToTrayClick(forms::TObject* Sender);
  void pmoWindowRememberPositionClick(forms::TObject* Sender);
  void pmoAppAccuratePrescansClick(forms::TObject* Sender);
  void pmoAppDisableWaveformCacheClick(forms::TObject* Sender);
  void pmoAppAllowMultipleInstancesClick(forms::TObject* Sender);
  void pmoAppExploreDataFolderClick(forms::TObject* Sender);
  void pmoHelpShortcutsClick(forms::TObject* Sender);
  void pmoHelpWhatsNewClick(forms::TObject* Sender);
  void pmoHelpWebClick(forms::TObject* Sender);
  void pmoHelpFacebookClick(forms::TObject* Sender);
  void pmoHelpTwitterClick(forms::TObject* Sender);
  void pmvCompactVolumeBarClick(forms::TObject* Sender);
  void pmfhAutoAlignClick(forms::TObject* Sender);
  void pmfhAutoResizeClick(forms::TObject* Sender);
  void pmfhRestoreDefaultsClick(forms::TObject* Sender);
  // Actions
  void actAppClearWaveformCacheExecute(forms::TObject* Sender);
  void actFileExitExecute(forms::TObject* Sender);
  void actFadeOutStopExecute(forms::TObject* Sender);
  void actSleepAbortExecute(forms::TObject* Sender);
  void actSleepMethodExecute(forms::TObject* Sender);
  void actTransMuteExecute(forms::TObject* Sender);
  void actTransRescanExecute(forms::TObject* Sender);
  void actTransRescanUpdate(forms::TObject* Sender);
  void actViewToggleLeftPanelExecute(forms::TObject* Sender);
  // Timers
  void windowTimerTimer(forms::TObject* Sender);
  void highResTimerTimer(forms::TObject* Sender);
  void blinkTimerTimer(forms::TObject* Sender);
  void themeReloadTimerTimer(forms::TObject* Sender);
  void detectPlayersTimerTimer(forms::TObject* Sender);
  void updateWaveformShapeTimerTimer(forms::TObject* Sender);
  void transTimeTimerTimer(forms::TObject* Sender);

  // ---- Construction, close, threads ---------------------------------------
  void StopThreads();
  void SignalPeakThreadShutdown();
  // The folder tree's location event: kind 0 lists path; the extra text is unused.
  void OnBrowserLocation(int kind, const std::wstring& path, const std::wstring& extra);
  void OnMenuButtonPopupClosed(forms::TObject* Sender);
  void AddThumbButtons();
  void StopPlayback() override;
  // Set by the fatal start failures and by the sleep timer's exit: the close
  // then neither asks nor saves.
  bool FatalClose() const { return fatalClose_; }
  void SetFatalClose() { fatalClose_ = true; }
  bool StartupComplete() const { return startupComplete_; }

  // ---- Settings and placement ---------------------------------------------
  void LoadSettings();
  void SaveSettings();
  void RestoreWindowPlacement(bool rememberPosition);
  int ScaleToWorkAreaWidth(double fraction) const;
  int ScaleToWorkAreaHeight(double fraction) const;
  void DefineFileListColumns();
  void LoadFileListLayout();
  void SaveFileListLayout();
  void AutoAlignFileColumns(bool warn);
  bool IsHeaderVisible() const;
  bool IsFooterVisible() const;
  bool IsInfoBarVisible() const;
  bool IsVizVisible() const;
  bool IsTimeVisible() const;
  bool AreFocusIndicatorsVisible() const;
  bool IsLevelMeterVisible() const;
  bool IsLeftPanelVisible() const;
  bool IsRightPanelVisible() const;

  // ---- Command line, resume, caption --------------------------------------
  void BuildVersionCaption();
  void SetCaption(const std::wstring& text);
  bool HandleCommandLine(const std::wstring& commandLine, bool skipFirst);
  bool ResumeAtStartup();
  void SaveResumePoint();
  // The 10022 handler calls this when the pending focus found no row.
  void ClearPendingStart() { playback_->Pending() = {}; }
  const mainwin::PendingStart& GetPendingStart() const { return playback_->Pending(); }
  bool ExitAfterPeakScan() const { return exitAfterPeakScan_; }
  const std::wstring& VersionCaption() const { return versionCaption_; }
  const std::wstring& AppNameText() const { return appName_; }

  // ---- Layout (visibility setters take 1 show, 0 hide, -1 toggle) --------
  void SetHeaderVisible(int value, bool relayout);
  void SetInfoBarVisible(int value, bool relayout);
  void SetFooterVisible(int value);
  void SetLevelMeterVisible(int value, bool relayout);
  void SetVizVisible(int value, bool freezeWholeForm);
  void SetTimeVisible(int value);
  void SetFocusIndicatorsVisible(int value);
  void SetLeftPanelVisible(int value);
  void HideRightPanel();
  void SetVolumeBar(int value, int width);
  bool LoadTheme();
  void ApplyTheme(bool freeze);
  void LoadHeaderImages();
  void ConfigureTree(QWidget* tree, int id);
  void ApplyTreeColors(QWidget* tree, int id);
  void ApplyScrollBarTheme(controls::TCustomScrollBar& bar);
  // Construction, once the theme and the settings are in: the panels'
  // parts sized and shown, the buttons' glyphs.
  void ArrangePanels();
  // The transport and mode buttons show their glyph; the caption becomes
  // the hint (again after a language reload).
  void ApplyButtonGlyphs();
  // The glyph ":/png/<name>" alone on the button; a hint when given.
  void SetButtonGlyph(forms::TSpeedButton* button, const std::wstring& name,
                      const std::wstring& hint);
  // The file list's kind glyphs ":/png/kind_<index>" into imgListGlyphs, by
  // the row icon index.
  static constexpr int kKindGlyphCount = 12;
  void LoadKindGlyphs();
  bool ResizeVizSurfaces(bool reuse);
  bool CreateVizBitmap(bool reuse);
  void PostRelayout();
  void PostAutoAlignColumns(bool warn);

 private:
  void ApplyPanelColors();
  void ApplyFonts();
  void ApplyPageControlStyle();
  void PaintFocusBar(forms::TShape* bar, bool lit);
  void PaintFocusBars(forms::TShape* lit);
  void ArrangeTransportBar();
  void FitTransportBar();

 public:
  // ---- Footer --------------------------------------------------------------
  void ShowNotification(int kind, const std::wstring& text, int milliseconds) override;
  void ClearStatus();
  // Puts back what the shown notice covered (the clear button, the timer).
  void ClearNotification();
  std::wstring FooterTextShown() const;

  // ---- Keys, wheel, hotkeys, media ------------------------------------------
  // The form's key hook: media keys first, then the key table.
  void FormShortCut(int key, canvas::TShiftState shift, bool& handled);
  // The form's wheel hook: the control under the mouse decides.
  void FormMouseWheel(forms::TObject* Sender, canvas::TShiftState Shift, int WheelDelta,
                      canvas::TPoint MousePos, bool& Handled);
  // An app command (media key): queues its action at the front and runs the
  // processor; true when consumed.
  bool HandleAppCommand(int command);
  void MinimizeToTray();
  bool MinimizedToTray() const { return minimizedToTray_; }
  // Queues the action at the front and runs the processor.
  void RunAtFront(int action);
  // The Space row: play, pause or start measuring a hold.
  void PressSpace();
  // Escape: the file list with the focus drops its selection; anywhere
  // else the focus goes to the file list.
  void EscapeKey();
  // Tab: the file list, then the tree of the left page shown.
  void CycleFocus();
  // keyHoldTimer's tick.
  void SpaceHoldTick();
  // A middle click's pause: a Space hold being measured counts from now.
  void RestartSpaceHoldMeasure();
  // The stored hotkeys changed: the control thread reads them again.
  void ReloadHotkeys();
  // Construction's last thread (priority lower).
  void StartControlThread();
  // Ends the control thread's wait at once (the close, after the quit flag).
  void WakeControlThread();
  // The desktop's media controls, after start-up; none without a bus.
  void StartMediaControls();
  bool HasMediaControls() const { return mediaControls_ != nullptr; }
  // The media controls' part of a playback change: the player's status,
  // file and volume, and a seek since the last one.
  void ShowPlaybackInMediaControls(const mainwin::PlaybackState& state);
  // Publishes a playback change now (the media controls are one observer).
  void UpdateMediaStatus();
  // A call of the desktop's media controls, run as the window's own control.
  void RunMediaCommand(desktop::MprisService::Command command);
  // The Play/Pause media key.
  void PressPlayPause();
  std::int64_t MediaPositionUs() const;
  // The program's icon on the window, the application and the tray.
  void SetProgramIcon();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // What the footer, the router and the key handling keep between events
  // (MainFormInput.h).
  class WindowInput;
  class FooterWidgets;
  class SpaceSink;
  struct SpaceInput;
  struct WindowInputDeleter {
    void operator()(WindowInput* input) const;
  };
  WindowInput& Input();
  std::unique_ptr<WindowInput, WindowInputDeleter> input_;
  commands::WheelControl WheelControlOf(QObject* object) const;
  commands::WheelControl WheelControlAt(const QPoint& global) const;
  void ScrollTreeByWheel(commands::WheelRow row, int delta);
  void RunWheelSteps(commands::WheelRow row, int steps);
  struct MediaControlsDeleter {
    void operator()(class MediaControls* controls) const;
  };
  std::unique_ptr<MediaControls, MediaControlsDeleter> mediaControls_;
  bool minimizedToTray_ = false;

 public:
  // ---- Messages and actions -----------------------------------------------
  intptr_t HandleAppMessage(const messages::AppMessage& message);
  // A second start's hand-over (dwData 1: its command line).
  void OnCopyData(uint32_t dwData, const std::wstring& text);
  void ProcessActionQueue();
  void ReloadLanguage();
  void ReloadTheme();
  void ActivateFromOtherInstance();
  void Relayout();
  void ShowListingStatus();
  // A move or resize has settled (200 ms without another).
  void SizeMoveSettled();
  // True while a move or resize has not settled yet (tests wait for it).
  bool SizeMovePending() const;
  void ScreensChanged();
  // 10023: the shared log lines into memLog.
  void FlushLog();
  static constexpr int kLogMemoMaxLines = 1000;
  // 10028: closes with the quit flag set when the command line asked for
  // it, else relayouts.
  void PeakScanDone();
  // Footer error once a scanner's write was refused for the session.
  void ShowScanWritesStopped();
  // Footer error once per storage that found its file damaged.
  void ShowStorageDamage();

  // ---- Play routine and fades ---------------------------------------------
  bool PlayFile(const std::wstring& path, int mode, int fadeInMs, double startFraction) override;
  std::wstring CurrentStreamPath() const override;
  uint32_t CurrentStreamState() const override;
  void PushActionFrontAndRun(int type) override;
  void FreeStreams() override;
  void RefreshHeaderState();
  bool StartFade(uint32_t channel, bool fadeIn, float seconds);
  void ResetFade();
  void RampVolumeThenQueue(int mode, int actionNow, int actionAfter, int ms);
  // Publishes what changed in playback to its observers (the header and
  // information texts, caption, position, taskbar, media controls).
  void UpdatePlayState();
  // True only after a successful pause.
  bool SetPaused(bool pause);
  // -1 no channel or failure, 0 resumed, 1 paused.
  int PauseOrResume();
  // Action 3 at the front with key 5 = -1, run at once.
  void TogglePause();
  // The content-kind colours of the current stream's channel.
  void UpdateKindColours();
  // "Maintain position": the playing or paused position becomes the
  // pending start.
  void CaptureMaintainedPosition();
  // Adds the RMS bit when the RMS menu item is checked.
  void RequestPeakScan(const std::wstring& path, uint16_t flags, bool front);
  // The saved user volume ("transport.user_volume"): 0 deletes it; none
  // reads as -1, a value as 0..1.
  void SaveUserVolume(double volume);
  double LoadUserVolume() const;
  // The volume menu: presets (Tag = percent) slide there over 500 ms.
  void SetVolumeSliding(double volume);
  void pmVolumePopup(forms::TObject* Sender);
  void pmvPresetClick(forms::TObject* Sender);
  void pmvMuteClick(forms::TObject* Sender);
  void pmvSaveUserClick(forms::TObject* Sender);
  void pmvRestoreUserClick(forms::TObject* Sender);
  // The volume bar: entering or moving over it makes its panel the wheel's
  // target and sets the cursor (the arrow while a slide fade runs, else the
  // hand); the right button releases the bar and opens pmVolume below it.
  void pbVolumeBarMouseEnter(forms::TObject* Sender);
  void pbVolumeBarMouseMove(forms::TObject* Sender, canvas::TShiftState Shift, int X, int Y);
  void pbVolumeBarMouseDown(forms::TObject* Sender, canvas::TMouseButton Button,
                            canvas::TShiftState Shift, int X, int Y);
  void pbTransportTimeMouseDown(forms::TObject* Sender, canvas::TMouseButton Button,
                                canvas::TShiftState Shift, int X, int Y);
  void pbTransportTimeMouseMove(forms::TObject* Sender, canvas::TShiftState Shift, int X, int Y);
  // The fade-stop button's right button: a 60 s sample fade out, or 5 s
  // back in while one runs.
  void btnTransFadeStopMouseDown(forms::TObject* Sender, canvas::TMouseButton Button,
                                 canvas::TShiftState Shift, int X, int Y);
  // The volume menu's presets and the stop button's menu; construction
  // calls it once the components exist.
  void InitVolumeMenus();
  void UpdateVolumeBarCursor();
  // The action queue's wake-up: inside a running pass the item waits for
  // the next pass (posted), else it runs now.
  void QueueFrontAndRun(int type, const config::FlexibleParmMap& params);
  void SetPendingStart(const mainwin::PendingStart& start) { playback_->Pending() = start; }
  uint64_t PlayingKey() const { return playingKey_; }

 private:
  class ActionHostAdapter;
  QPointer<forms::TPopupMenu> pmStopButton;
  QPointer<forms::TMenuItem> pmsFadeOutStop;
  std::vector<QPointer<forms::TMenuItem>> pmvPresets;
  std::shared_ptr<ActionHostAdapter> actionHost_;
  std::shared_ptr<commands::ActionProcessor> actionProcessor_;
  // The window's action processor, made on first use.
  commands::ActionProcessor& Processor();
  uint64_t playingKey_ = 0;
  audiolib::Handle endSync_ = 0;
  void StartOpened(audio::BassStream& stream, int fadeInMs, double startFraction);
  void ShowPlayInfo(const audio::BassStream& stream, const std::wstring& fileName);
  // The duration and the info line of the stream's length (again when it changed).
  void ShowLengthInfo(const audio::BassStream& stream);
  // The observers of playback, subscribed once at construction.
  void SubscribePlaybackViews();
  void ShowPlaybackInHeader(const mainwin::PlaybackState& state);
  void ShowPlaybackInCaption(const mainwin::PlaybackState& state);
  void ShowPlaybackPosition(const mainwin::PlaybackState& state);
  uint32_t headerShownStarts_ = 0;

 public:
  // ---- Transport modes ----------------------------------------------------
  void SetAdvanceMode(int mode);
  void SetStopMode(int mode, bool redraw);
  void SetPlayMode(int mode);
  void SetRepeatMode(int mode);
  void SetFileListMode(int mode);
  void SetDimmed(bool dimmed);
  void ApplyLevelerGain();
  void SetABState(int state);
  // The A-B button's blink: the dark glyph when off, else the state's.
  void BlinkABRepeatGlyph(bool on);
  // True while the A-B button blinks (start set or loop active).
  bool ABBlinkPhase() const { return abBlinkPhase_; }
  int AdvanceMode() const { return playback_->Modes().advance; }
  int StopMode() const { return playback_->Modes().stop; }
  int PlayMode() const { return playback_->Modes().play; }
  int RepeatMode() const { return playback_->Modes().repeat; }
  int FileListMode() const { return fileListMode_; }
  int VolumeType() const { return volumeType_; }
  int ABState() const { return playback_->Modes().ab; }
  bool IsDimmed() const { return playback_->Modes().dimmed; }
  // The selection of the playing file and its A-B loop (made on first use).
  audio::Selection& GetSelection();
  // One left click on the A-B button.
  void PressABRepeat();
  // Queues a transport button's action at the front and runs the queue.
  void RunTransportButton(int button);

 private:
  std::shared_ptr<audio::Selection> selection_;

 public:
  // ---- Visualisation --------------------------------------------------------
  void SelectVizType(int type, bool redraw);
  // One visualisation frame: waveform shape, analyzer, level meter, compose.
  // The real-time timers' coalesced wake-up and the idle hook run it.
  void VisualizationTick(render::VizTickWork work = {});
  // The timers' wake-up message: takes the pending tick, then ticks.
  void OnVisualizationTickMessage();
  // Something changed what the visualisation shows: its timers leave the
  // idle watch rate (mainwin/VizPacer.h) and settle afresh.
  void WakeVisualization();
  // True while the timers run at the watch rate.
  bool VisualizationParked() const;
  // A new waveform picture of the playing file when forced or when the peak
  // scanner published; true when the picture was replaced.
  bool RenderWaveformBitmap(bool force);
  void DrawLevelMeter();
  // The frame of the waveform and events views, paced (15 ms) and skipped
  // when nothing it shows changed; ComposeNow draws at once.
  void ComposeVisualization();
  // x of the play cursor in a view width pixels wide; -1 without an active
  // stream, a readable position or a length.
  double GetPlayPositionX(double width) const;
  // The heard position the cursor and the taskbar follow (0 when stopped).
  bool UpdatePlayPosition(bool force);
  void CancelSelectionEdit();
  bool SeekToRatio(double fraction);
  bool SeekByRatio(double delta);
  bool AfterSeek(bool sought);
  // The position the frame shows in bytes; -1 until known.
  double PlayPositionBytes() const;
  // The paused cursor's blink phase (true: hidden).
  bool CursorBlinkOff() const;
  // The images pbViz and pbLevelMeter paint.
  const QImage& VizImageShown() const;
  const QImage& LevelMeterImageShown() const;
  // The surfaces, the timers' tick hooks and the visualisation's own state;
  // construction attaches them after the owned objects, the destructor
  // detaches them while the boxes and the timers still exist.
  void AttachVisualization();
  void DetachVisualization();
  void SetVizFlags(uint32_t flags);
  void SetEventsMode(int mode, bool redraw);
  void SetWaveformStyle(int style, bool redraw);
  void SetWaveformFlags(uint32_t flags, bool redraw);
  void SetAnalyzerStyle(int style, bool redraw);
  void SetAnalyzerFlags(uint32_t flags, bool redraw);
  void SetVisibleRange(double from, double to);
  void ClearWaveformSuspended();
  void ResetPositionMarkers();
  void ClearSelection();
  void InitPitchDistribution();
  void HidePitchDistribution();
  void SetUsePeakCache(bool on);
  void SetAccuratePrescans(bool on);
  const render::VizSettings& GetVizSettings() const { return viz_; }
  int AnalyzerStyle() const;
  uint32_t AnalyzerFlags() const;
  // VizHost
  bool IsTrackerMusic() const override;
  void RedrawWaveform() override;
  void ComposeNow() override;
  void RenderAnalyzer() override;
  void SetAnalyzerLinearAxis(bool linear) override;
  void SetAnalyzerStyle(int style) override;
  void SetAnalyzerFlags(std::uint32_t flags) override;
  void ShowVizTypeButton(const render::VizTypeButton& button) override;
  void ShowVertZoom(const std::wstring& text) override;
  // Runs the visualisation mouse's commands in order.
  void RunVizCommands(const std::vector<render::VizCommand>& commands);
  // The selection handle under the pointer: 0 none, 2 start, 3 end.
  int VizHoveredHandle() const;

 private:
  std::shared_ptr<render::VizMouse> vizMouse_;
  render::VizMouseContext MakeVizMouseContext();
  class VizSide;
  struct VizSideDeleter {
    void operator()(VizSide* side) const;
  };
  VizSide* Viz() const { return vizSide_.get(); }
  render::VizFrame MakeVizFrame() const;
  void ComposeFrame(bool now);
  void PaceVisualization();
  void RestartCursorBlink(bool off);
  std::unique_ptr<VizSide, VizSideDeleter> vizSide_;

 public:
  // ---- Browsing -------------------------------------------------------------
  bool BrowseToPath(const std::wstring& path, bool selectFile);
  // The file list's view over vtFiles; null until construction made it.
  browse::FileListView* FileList() const { return fileListView_.get(); }
  // The folder tree frame in the left panel's first page; null until
  // construction made it.
  browse::TfmeBrowser* FolderBrowser() const;
  // The left panel shows the folder tree's page.
  void ShowBrowserTab();
  // The views' side of the workers' messages (the router calls them):
  // 10022 a listing ended, 10025 tags arrived, 10026 a tag batch ended,
  // 10027 check the columns' fit (warn: wParam != 0), 10029 refresh the list.
  // listedGeneration: the lister's generation of the listing (10022's wParam).
  void FolderListed(int64_t listedGeneration);
  void TagsUpdated();
  void TagBatchDone();
  void CheckColumnFit(bool warn);
  void RefreshFileList();
  QObject* HoveredControl() const override { return hoveredControl_; }
  void SetHoveredControl(QObject* control) override { hoveredControl_ = control; }
  Qt::KeyboardModifiers QueryKeyboardModifiers() const override;
  // The file list's columns and menus; null until construction made them.
  browse::FileListColumns* FileColumns() const { return fileColumns_; }
  browse::FileListMenus* FileMenus() const { return fileMenus_; }
  // The recent-locations menu of the last btnTransLocationHistory click, or null.
  forms::TPopupMenu* LocationHistoryMenu() const;

 private:
  // The folder tree frame, the file list's view with its columns, painter
  // and menus, and the mount watcher; made at construction, gone before the
  // controls they hook into.
  struct BrowseViews;
  static void DeleteBrowseViews(BrowseViews* views);
  void CreateBrowserViews();
  void CreateFileListView();
  browse::FileListActionLinks WindowFileListActions() const;
  void DestroyBrowserViews();
  void SaveBrowserState();
  void RestoreLastLocation();
  void OnFolderLocation(const browse::LocationEvent& event);
  // Complete only in MainFormBrowse.cpp, hence the plain deleter.
  std::unique_ptr<BrowseViews, void (*)(BrowseViews*)> browseViews_{nullptr, &DeleteBrowseViews};
  browse::FileListColumns* fileColumns_ = nullptr;  // owned by browseViews_
  browse::FileListMenus* fileMenus_ = nullptr;      // owned by browseViews_

 public:
  // ---- Files in and out -----------------------------------------------------
  // Cut, copy, paste and recycling of the file list's rows, the desktop's
  // file manager, drags out of the list and the header's file-name label,
  // selecting rows by mask. Each does nothing while FileList() is null.
  // Wires the edit and explore actions, the menus' shell items and the drags;
  // construction calls it once the file list exists.
  void AttachFileCommands();
  // The desktop's file manager the shell commands use (construction gives
  // the session bus's; tests a recording one).
  void SetFileManager(std::unique_ptr<desktop::FileManager1> manager);
  // Takes a file list made outside construction and attaches the commands.
  void AdoptFileListForTesting(std::unique_ptr<browse::FileListView> view);
  // Takes a folder tree frame made outside construction (on tabBrowser).
  void AdoptFolderBrowserForTesting(browse::TfmeBrowser* browser);
  // Asks for a mask and selects (mode 1) or deselects the matching rows.
  int SelectFilesByMask(int mode);
  // Our small menu of "&Open", "Show in E&xplorer", "&Properties" for `path`.
  bool ShowShellContextMenu(const std::wstring& path, QPoint screenPoint);
  // The path selected in its parent's file manager window; its properties.
  bool ExplorePath(const std::wstring& path);
  bool ShowFileProperties(const std::wstring& path);
  // "Recycle marked files" (pmoRecycleMarkedFiles): returns the files recycled.
  int RecycleMarkedFiles();
  void actEditCutSelectedExecute(forms::TObject* Sender);
  void actEditCopySelectedExecute(forms::TObject* Sender);
  void actEditPasteHereExecute(forms::TObject* Sender);
  void actEditDeleteSelectedExecute(forms::TObject* Sender);
  void actEditRowsUpdate(forms::TObject* Sender);
  void actEditExploreSelectedFilesExecute(forms::TObject* Sender);
  void actEditExploreSelectedFileFolderExecute(forms::TObject* Sender);
  void actEditExploreActiveFileExecute(forms::TObject* Sender);
  void actEditExploreActiveFileFolderExecute(forms::TObject* Sender);
  void actEditBrowseActiveFileFolderExecute(forms::TObject* Sender);
  void pmbExploreFolderClick(forms::TObject* Sender);
  void pmbPropertiesClick(forms::TObject* Sender);
  void pmfPropertiesClick(forms::TObject* Sender);
  // A click on the header's file name: actEditBrowseActiveFileFolder.
  void HeaderFileNameClicked(forms::TObject* Sender);
  void labHeaderFileNameMouseDown(forms::TObject* Sender, canvas::TMouseButton Button,
                                  canvas::TShiftState Shift, int X, int Y);
  void labHeaderFileNameMouseMove(forms::TObject* Sender, canvas::TShiftState Shift, int X, int Y);
  void labHeaderFileNameMouseUp(forms::TObject* Sender, canvas::TMouseButton Button,
                                canvas::TShiftState Shift, int X, int Y);

 private:
  class FilesSide;
  QPointer<forms::TMenuItem> pmoRecycleMarkedFiles;
  struct FilesSideDeleter {
    void operator()(FilesSide* side) const;
  };
  FilesSide& Files();
  void AddMarkedFilesItems();
  std::unique_ptr<FilesSide, FilesSideDeleter> filesSide_;

 public:
  // The library view on vtLibrary (its tab stays hidden): categories 1
  // albums, 2 artists, 3 genres, 4 years; letter buttons jump to the first
  // name with that initial; focused entries are queued on the folder lister.
  void AttachLibraryView();
  void FillLibrary(int category);
  void JumpToLibraryLetter(int letter);
  controls::TPaintMenu* LibraryLetters();
  void QueueLibrarySelection();

 private:
  class LibrarySide;
  struct LibrarySideDeleter {
    void operator()(LibrarySide* side) const;
  };
  LibrarySide& LibraryState();
  std::unique_ptr<LibrarySide, LibrarySideDeleter> librarySide_;

 public:
  // ---- Taskbar, sleep timer, menus ------------------------------------------
  void UpdateStopModeOverlay();
  void AbortSleepTimer();
  uint32_t SleepTimerMethod() const { return sleepTimerMethod_; }
  void SetSleepTimerMethod(uint32_t method) { sleepTimerMethod_ = method; }
  // Sleep timer: replaces a running one and ticks once at once.
  void StartSleepTimer(int32_t method, double seconds);
  void SleepTimerTick(forms::TObject* Sender);
  bool SleepTimerActive() const { return sleepTimer_.Active(); }
  // Carries out a sleep method; false when the system refused it.
  bool ExecuteSleepMethod(int32_t method);
  // The sleep menu's items: presets (Tag = minutes), the rest of the
  // playing track, a custom number of minutes.
  void SleepPresetClick(forms::TObject* Sender);
  void SleepRemainingClick(forms::TObject* Sender);
  void SleepCustomClick(forms::TObject* Sender);
  // Main menu: web links (confirmation unless skipped; true when opened)
  // and the waveform cache.
  enum class LinkConfirmation { Ask, Skip };
  bool OpenWebLink(const std::wstring& caption, const std::wstring& address,
                   LinkConfirmation confirmation);
  void OpenDonatePage();
  void ClearWaveformCache();
  // Taskbar: playback shows on the dock only while the window is not the
  // visible foreground window; polled by windowTimer.
  bool IsTaskbarProgressShown() const;
  void UpdateTaskbarState();
  // Overlay resource 3000 "Stop mode active" while the stop mode is 1;
  // false when the icon could not be had (the overlay is cleared then).
  bool SetTaskbarOverlay(int iconId, const std::wstring& text);
  void ClearTaskbarOverlay();
  int TaskbarOverlayId() const { return taskbarOverlayId_; }
  // Tray: a minimize goes to the tray when asked (Alt+M) or when "Always
  // minimize to tray" is checked, and only when the desktop has a tray;
  // without one the window minimizes normally. The window hides only once
  // the tray shows the icon; a tray that has not taken it when
  // trayWaitTimer ends leaves a normal minimize.
  void appEventsMinimize(forms::TObject* Sender);
  void appEventsRestore(forms::TObject* Sender);
  void RestoreFromTray();
  void trayIconClick(forms::TObject* Sender);
  void trayIconShown(forms::TObject* Sender);
  void trayWaitTimerTimer(forms::TObject* Sender);
  int TrayMinimizeCount() const { return trayMinimizeCount_; }
  // The events of this section and of the visualisation menus that the
  // window's published handlers do not cover; WireEvents calls it.
  void WireShellEvents();

 private:
  // The caption text last given to SetCaption (the tray hint follows it).
  std::wstring captionText_;
  QPointer<forms::TMenuItem> pmoSleepMenu, pmoSleepRemaining, pmoSleepCustom, pmoSleepMethodMenu;
  QPointer<forms::TMenuItem> pmoSleepMethodItems[7];
  QPointer<forms::TMenuItem> pmoAppClearWaveformCache;
  void InitSleepMenu(forms::TMenuItem* root);
  void InitCacheMenuItem(forms::TMenuItem* root);
  void ArrangeMainMenu(forms::TMenuItem* root);
  void AddSidebarItem(forms::TMenuItem* menu);
  void ShowMenuShortCuts();
  void CheckSleepMenuItems();
  void InitPlaybackMenuItems();
  void CheckPlaybackMenuItems();
  void CheckInterfaceMenuItems();
  void ShowSleepPanel();
  void HideSleepPanel();
  void FitSleepPanel();
  mainwin::SleepTimer sleepTimer_;
  QPointer<forms::TTimer> sleepTickTimer_;
  int taskbarState_ = -1;
  int64_t taskbarValue_ = -1;
  int taskbarOverlayId_ = -1;
  int trayMinimizeCount_ = 0;
  void HideInTray();

 public:
  // ---- Visualisation menus ------------------------------------------------------
  // The menu items and buttons over VizController, all with redraw.
  void CycleVizType(bool forward, bool redraw);
  void SetVertZoomFactor(float factor, bool redraw);
  // btnVizType's press: shows a hidden visualisation, else the left button
  // cycles forward and the right one backward (its click does nothing).
  void btnVizTypeMouseDown(forms::TObject* Sender, canvas::TMouseButton Button,
                           canvas::TShiftState Shift, int X, int Y);
  void labPitchDistCloseMouseDown(forms::TObject* Sender, canvas::TMouseButton Button,
                                  canvas::TShiftState Shift, int X, int Y);
  void ResetVertZoom();
  void PressMonoMerge();
  void PressMonoMix();
  // The glyph (":/png/<id>", else our placeholder) and hint of btnVizType.
  void ApplyVizTypeButton(const render::VizTypeButton& button);
  void ApplyVertZoomText(const std::wstring& text);
  // The pitch-distribution panel: built at construction, then hidden; its
  // items are never filled in this version.
  void SetUpPitchDistribution();
  void HidePitchDistributionPanel();
  void PaintPitchDistCell(int col, int row, const canvas::TRect& rect);

 private:
  void CheckVizMenuItems();
  int VizTypeOfItem(forms::TObject* item) const;

 public:
  // ---- Owned objects ----------------------------------------------------------
  audio::BassPlayer& Player() { return *player_; }
  audio::FadeController& Fades() { return *fades_; }
  mainwin::Playback& GetPlayback() { return *playback_; }
  render::Theme& GetTheme() { return *theme_; }
  render::GoAnalyzer* Analyzer() const { return analyzer_.get(); }
  render::GoLevelMeter* LevelMeter() const { return levelMeter_.get(); }
  controls::TPaintVolumeBar* VolumeBar() const { return volumeBar_.get(); }
  controls::TPaintTimeDisplay* TimeDisplay() const { return timeDisplay_.get(); }
  int OutputSampleRate() const { return outputSampleRate_; }
  int WatermarkSlot() const { return watermarkSlot_; }
  // Tests pick the watermark that construction draws by chance.
  void SetWatermarkSlot(int slot) { watermarkSlot_ = static_cast<uint16_t>(slot); }
  bool HasVizBitmap() const { return vizBitmapReady_; }
  int VizBitmapHeight() const;
  void SetExitAfterPeakScan(bool on) { exitAfterPeakScan_ = on; }
  float RefreshRate() const { return refreshRate_; }

 private:
  // Construction in its steps.
  void InitComponents();
  void InitHeaderComponents();
  void InitVizComponents();
  void InitTransportComponents();
  void InitProComponents();
  void InitMainAreaComponents();
  void InitFooterComponents();
  void InitMenus();
  void InitActionsAndTimers();
  void WireEvents();
  void WireMenuEvents();
  void CreateOwnedObjects();
  void ResetModes();
  void StartThreads();
  void StartRealTimeTimers();
  void TrimForm();
  bool OpenAudioOutput();
  void FailFatally(const std::wstring& text, const std::wstring& caption);
  void FinishConstruction();
  void ShowStorageNotices();
  void Checkpoint(std::string_view what) const;
  void ResetThreadsAtClose();
  bool SaveAllInTransaction();
  void SaveWindowPlacement();
  void ApplyLoadedVolume();
  void LoadVisibilitySettings();
  // Resume point captured when the close was accepted; the fade's
  // follow-up may free the streams before the close writes it.
  struct ResumePoint {
    std::wstring path;
    double fraction = 0.0;
    uint32_t state = 0;
  };
  ResumePoint CaptureResumePoint() const;

  class FadeSink;
  class PlayerViewAdapter;
  class ChannelSource;

  // Owned objects, in construction order (destroyed in reverse).
  std::unique_ptr<core::MultiMonitor> monitors_;
  std::wstring versionCaption_;
  std::wstring appName_;
  bool exitAfterPeakScan_ = false;
  std::unique_ptr<render::Theme> theme_;
  std::unique_ptr<ChannelSource> channelSource_;
  std::unique_ptr<render::WaveformRenderer> waveform_;
  std::unique_ptr<render::GoAnalyzer> analyzer_;
  std::unique_ptr<render::GoLevelMeter> levelMeter_;
  std::unique_ptr<PlayerViewAdapter> playerView_;
  std::unique_ptr<controls::TPaintVolumeBar> volumeBar_;
  std::unique_ptr<controls::TPaintTimeDisplay> timeDisplay_;
  std::unique_ptr<core::SharedEvent> eventA_, eventB_, eventC_;
  std::unique_ptr<core::EventRealTimer> timerA_, timerB_, timerC_;
  std::unique_ptr<FadeSink> fadeSink_;
  // Playback owns the player and the fades; player_ and fades_ name them.
  std::unique_ptr<mainwin::Playback> playback_;
  audio::BassPlayer* player_ = nullptr;
  std::unique_ptr<browse::FileListView> fileListView_;
  audio::FadeController* fades_ = nullptr;
  std::unique_ptr<core::FastDebounce> refreshKeyDebounce_;
  std::unique_ptr<core::PerfTimer> keyHoldStopwatch_;
  std::wstring footerText_, footerPreviousText_;
  std::unique_ptr<core::PerfTimer> sleepStopwatch_;
  std::unique_ptr<core::FastDebounce> analyzerDebounce_;
  std::unique_ptr<core::OneShotDebounce> vizMouseDebounce_;
  std::unique_ptr<core::FastDebounce> rescanDebounce_, resizeDebounce_;
  std::unique_ptr<render::CursorBlink> cursorBlink_;
  std::unique_ptr<mainwin::ExternalPlayer> externalPlayer_;
  std::unique_ptr<controls::TCustomScrollBar> folderScrollBar_, libraryScrollBar_, fileScrollBar_;
  std::unique_ptr<audio::PeakDecoder> peakDecoder_;
  std::unique_ptr<forms::TBitmap> vizBitmap_;
  std::wstring commandLine_;

  // Worker threads (the control thread's slot stays empty for now).
  std::unique_ptr<mainwin::TServiceThread> serviceThread_;
  std::unique_ptr<mainwin::TPaintThread> paintThread_;
  std::unique_ptr<audio::TPeakThread> peakThread_;
  std::unique_ptr<audio::TTagThread> tagThread_;
  std::unique_ptr<audio::TFolderThread> folderThread_;
  std::unique_ptr<mainwin::TTimerThread> timerThread_;
  std::unique_ptr<threads::TThread> controlThread_;

  // Fields
  render::VizSettings viz_;
  std::unique_ptr<render::VizController> vizController_;
  bool fatalClose_ = false;
  bool closing_ = false;
  bool settingsLoaded_ = false;
  bool startupComplete_ = false;
  bool vizBitmapReady_ = false;
  bool menuButtonPopup_ = true;
  // The lister's generation when a file start was last asked for: listings
  // of that generation or older were asked for before it (an earlier
  // folder) and leave its pending start alone.
  int64_t pendingStartGeneration_ = 0;
  ResumePoint resumeAtClose_;
  bool resumeCaptured_ = false;
  uint16_t watermarkSlot_ = 0;
  uint32_t taskbarButtonMessage_ = 0;
  QPointer<QObject> hoveredControl_;
  int outputSampleRate_ = 44100;
  uint32_t sleepTimerMethod_ = 3;
  int fileListMode_ = 0;
  int volumeType_ = 0;
  bool abBlinkPhase_ = false;
  double visibleFrom_ = 0.0, visibleTo_ = 1.0;
  float refreshRate_ = 60.0f;
  int notificationKind_ = 0, previousNotificationKind_ = 0;

 private:
  // ---- Components, in the window's panel order ---------------------------
  // Private to the window: its concerns reach them as members, tests and
  // the program find them by their object name (every one has its name).
  // Header
  QPointer<forms::TPanel> panHeader, panHeaderText, panHeaderLogo;
  QPointer<forms::TLabel> labHeaderState, labHeaderFileName, labHeaderDuration;
  QPointer<forms::TImage> imgHeaderLogo, imgHeaderEdition, imgHeaderFeature, imgHeaderBranding,
      TEMP_IMAGE;
  // Information bar
  QPointer<forms::TPanel> panInfoBar;
  QPointer<forms::TShape> shpHeaderDivider;
  QPointer<forms::TLabel> labInfoFormat, labInfoDonate;
  // Visualisation strip
  QPointer<forms::TPanel> panViz, panPitchDist, panVertZoomFactor;
  QPointer<forms::TPaintBox> pbViz, pbLevelMeter;
  QPointer<forms::TSplitter> Splitter1, splitterViz;
  QPointer<forms::TDrawGrid> dgPitchDist;
  QPointer<forms::TLabel> labPitchDistClose;
  // Transport bar
  QPointer<forms::TPanel> panTrans, panTransFolder;
  QPointer<forms::TFlowPanel> fpanTransLeft, fpanTransRight, fpanMarkersLeft, fpanMarkersRight,
      FlowPanel2;
  QPointer<forms::TSpeedButton> btnMenu, btnTransPrevious, btnTransPlay, btnTransPause,
      btnTransStop, btnTransNext, btnTransPreviousFolder, btnTransNextFolder, btnTransFadeStop,
      btnTransLoop, btnTransABRepeat, btnTransRepeat, btnTransAdvanceMode, btnTransStopMode,
      btnTransMaintainPosition, btnTransMonoMerge, btnTransMonoMix, btnTransEdit,
      btnTransLocationHistory, btnVizType, btnTransMute, btnTransDim, btnTransRescan,
      btnFileListMode;
  QPointer<forms::TPaintBox> pbTransportTime, pbVolumeBar;
  // Hidden tool strip
  QPointer<forms::TPanel> panPro, panCompactSeekBar;
  QPointer<forms::TFlowPanel> fpanProRight;
  QPointer<forms::TPaintBox> pbBtnMenu, pbBtnTransPrevious, pbBtnTransPlay, pbBtnTransPause,
      pbBtnTransStop, pbBtnTransNext;
  QPointer<forms::TButton> Button1, Button2, Button3, Button5;
  QPointer<forms::TSpeedButton> btnExpFreqUp, btnExpFreqReset;
  QPointer<forms::TMemo> memDebug, memLog;
  // Main area: left panel, file list, right panel
  QPointer<forms::TPanel> panMain, panLeft, panMiddle, panRight;
  QPointer<forms::TShape> shpTransportDivider, shpFocusLeft, shpFocusMiddle, shpFocusRight;
  QPointer<forms::TSplitter> splitterLeft, splitterRight;
  QPointer<forms::TPageControl> pcLeft, pcMiddle, pcRight;
  QPointer<forms::TTabSheet> tabBrowser, tabLibrary, tabFileList, tabHistory, tabPlaylists;
  QPointer<forms::TPanel> panFolderScrollBar, panLibraryScrollBar, panFileScrollBar;
  QPointer<forms::TPaintBox> pbBrowserMenu, pbLibraryLetters, pbLibraryMenu, pbCover;
  QPointer<treeview::TreeView> vtLibrary, vtFiles, vtPlaylist;
  QPointer<forms::TPanel> panFileFilter;
  QPointer<QWidget> cbFileFilter, lbLastPlayed;
  QPointer<forms::TSpeedButton> btnFileFilterMethod, btnFileFilterClear;
  // Footer
  QPointer<forms::TPanel> panFooter, panSleepTimer;
  QPointer<forms::TShape> shpFooterDivider;
  QPointer<forms::TImage> imgFooterLeftPanel, imgFooterLike, imgFooterRightPanel;
  QPointer<forms::TSpeedButton> btnFooterClearNotify;
  QPointer<forms::TLabel> labFooterText, labSleepTimer, labSleepTimerAbort;
  QPointer<forms::TFlowPanel> fpanFooterCrumbs;

  // Components without a window
  QPointer<forms::TPopupMenu> mmProMenu;
  QPointer<forms::TPopupMenu> pmMenuButton, pmBrowser, pmFileList, pmFileListHeader,
      pmHeaderFileName, pmVolume;
  // pmMenuButton: visualisation
  QPointer<forms::TMenuItem> pmoVizCycle, MenuItem16, pmoVizWaveform, MenuItem18, pmoVizEvents,
      MenuItem28, pmoVizAnalyzerLog, pmoVizAnalyzerLin, MenuItem25, MenuItem26,
      pmoVizEventsModePitch, pmoVizWfsClassic, pmoVizWfsInterlace, pmoVizWfsPlain, pmoVizWfsSolid,
      pmoVizWfsSolidLevels, pmoVizWfsOutline, pmoVizAnsSolid, pmoVizAnsOutline, pmoVizNoShadePlayed,
      pmoVizSolidWaveformBg, pmoVizSolidAnalyzerBg, pmoVizHideMouseCursor, pmOptRMSMode;
  // pmMenuButton: playback and options
  QPointer<forms::TMenuItem> pmoPlayAutoPlay, pmoTransStartupResume, pmoTamSequential, pmoTamRandom,
      pmoTamShuffle, pmoTsmAfterCurrent, pmoTpmLoop, pmOptLeveler, pmtOptLevelerEnabled,
      pmOptReverb, pmOptSurroundMode1, pmOptToggleBorderless, pmoSoundfont;
  // pmMenuButton: interface and window
  QPointer<forms::TMenuItem> pmoInterfaceHeader, pmoInterfaceInfoBar, pmoInterfaceViz,
      pmoInterfaceLevelMeter, pmoInterfaceTime, pmoInterfaceFooter, pmoInterfaceFocusIndicators,
      pmoInterfaceShowSplash, pmoWindowStayOnTop, pmoWindowMinimizeToTray,
      pmoWindowRememberPosition;
  // pmMenuButton: application, sleep timer, help
  QPointer<forms::TMenuItem> pmoPreferences, pmoAppAccuratePrescans, pmoAppDisableWaveformCache,
      pmoAppAllowMultipleInstances, pmoAppExploreDataFolder, pmoDebugResizeVisualization,
      pmoSleepAbort, pmoHelpShortcuts, pmoHelpWhatsNew, pmoHelpWeb, pmoHelpFacebook, pmoHelpTwitter,
      pmoHelpUpdateCheck, pmoHelpAbout, pmoDismiss, N113;
  // pmBrowser, pmFileList, pmFileListHeader, pmVolume
  QPointer<forms::TMenuItem> pmbBookmark, pmbRefresh, pmbExploreFolder, pmbProperties, pmbDismiss;
  QPointer<forms::TMenuItem> pmfClipCut, pmfClipCopy, pmfClipPasteHere, pmfRecycle, pmfRefresh,
      pmfRefreshBrowser, pmfExploreFile, pmfExploreFolder, pmfProperties, pmfDismiss,
      pmfDismissDeselect, pmfLockSelections;
  QPointer<forms::TMenuItem> pmfhAutoAlign, pmfhAutoResize, pmfhRestoreDefaults;
  QPointer<forms::TMenuItem> pmvCompactVolumeBar, pmvMute, pmvSaveUser, pmvRestoreUser;
  // Actions
  QPointer<forms::TActionList> actions;
  QPointer<forms::TAction> actAppClearWaveformCache, actEditBrowseActiveFileFolder,
      actEditCopySelected, actEditCutSelected, actEditDeleteSelected, actEditExploreActiveFile,
      actEditExploreActiveFileFolder, actEditExploreSelectedFileFolder, actEditExploreSelectedFiles,
      actEditPasteHere, actFadeOutStop, actFileExit, actFileRenderSelectionAs,
      actFileRenderSelectionToFile, actSleepAbort, actSleepMethodStop, actSleepMethodExit,
      actSleepMethodSuspend, actSleepMethodHibernate, actSleepMethodPowerOff, actSleepMethodLogOff,
      actSleepMethodLock, actTransMute, actTransRescan, actViewToggleLeftPanel;
  // Timers, images, tray, application events
  QPointer<forms::TTimer> windowTimer, highResTimer, keyHoldTimer, blinkTimer, themeReloadTimer,
      detectPlayersTimer, pitchDetectTimer, updateWaveformShapeTimer, transTimeTimer, trayWaitTimer;
  QPointer<forms::TImageList> imgListGlyphs, imgListTaskButtons;
  QPointer<forms::TTrayIcon> trayIcon;
  QPointer<forms::TBalloonHint> balloon;
  QPointer<forms::TApplicationEvents> appEvents;
  // The folder tree frame in tabBrowser (made at construction).
  QPointer<browse::TfmeBrowser> fmeBrowser;
};

}  // namespace mainwin
