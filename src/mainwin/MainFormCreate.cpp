// Construction and shut-down of the main window: owned objects, threads,
// real-time timers, trimming, settings and theme, audio output, command
// line, placement, and the close that saves and stops everything in order.
#include <QFontMetrics>
#include <QRandomGenerator>
#include <QScreen>

#include <mutex>

#include "app/AppInfo.h"
#include "app/Boot.h"
#include "app/HandOverEndpoint.h"
#include "app/Startup.h"
#include "audio/BassPlayer.h"
#include "audio/FolderThread.h"
#include "audio/PeakDecoder.h"
#include "audio/PeakThread.h"
#include "audio/PeakTypes.h"
#include "audio/TagThread.h"
#include "commands/Actions.h"
#include "controls/CustomScrollBar.h"
#include "controls/FooterNotifier.h"
#include "controls/PopupMenuNotifications.h"
#include "controls/VolumeBar.h"
#include "core/EventRealTimer.h"
#include "core/MultiMonitor.h"
#include "core/SharedObjects.h"
#include "core/Timers.h"
#include "i18n/EmbeddedFonts.h"
#include "i18n/Localization.h"
#include "mainwin/IdleThreads.h"
#include "mainwin/MainForm.h"
#include "browse/FileListView.h"
#include "mainwin/MainFormAdapters.h"
#include "mainwin/MainThreadCheck.h"
#include "mainwin/FirstFrame.h"
#include "platform/audiolib/AudioLib.h"
#include "platform/desktop/ScreenSource.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Translation.h"
#include "platform/forms/VclUtils.h"
#include "platform/messages/AppMessages.h"
#include "platform/qvlib/Taskbar.h"
#include "platform/treeview/TreeView.h"
#include "render/GoAnalyzer.h"
#include "render/GoLevelMeter.h"
#include "render/Theme.h"
#include "render/VizCompositor.h"
#include "render/WaveformRenderer.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"
#include "storage/SQLite.h"
#include "storage/Storages.h"

namespace mainwin {

using namespace core;
using namespace desktop;
using namespace forms;
using namespace qvlib;
using namespace threads;
using namespace storage;
using namespace i18n;
using namespace render;
using namespace audio;
using namespace controls;
using namespace app;

namespace {

// Tag under which the constructor registers the menu-button popup close handler; the destructor
// removes the handler with the same tag, so both calls must use this one value.
constexpr int kPopupCloseTag = 1;
// How long a storage notice or damage report stays in the footer: 10000 ms, which is ten seconds.
// ShowStorageNotices and ShowStorageDamage both use it.
constexpr int kStorageNoticeMs = 10000;

// Turns a thread priority into a short label for the startup trace. StartThreads passes the
// priority read back from the thread after setting it, so the trace shows what the thread reports
// and not what was asked for. Values outside the switch give "?".
const char* PriorityName(TThreadPriority priority) {
  switch (priority) {
    case tpIdle: return "idle";
    case tpLowest: return "lowest";
    case tpLower: return "lower";
    case tpNormal: return "normal";
    case tpHigher: return "higher";
    case tpHighest: return "highest";
    case tpTimeCritical: return "timecritical";
  }
  return "?";
}

// The folder lister cancels the tag scanner's requests from its own thread,
// and the tag scanner is stopped and freed before the lister: the lister
// reaches it only through this slot, which the close empties first.
struct TagCancelSlot {
  // Held both by SetTagCancelTarget and by the folder thread's canceller. So the slot cannot be
  // emptied while a CancelPending call through it is still running.
  std::mutex mutex;
  // Null before StartThreads and again from the moment StopThreads empties the slot. While it is
  // null, the canceller does nothing.
  TTagThread* thread = nullptr;
};
TagCancelSlot& GetTagCancelSlot() {
  // Function-local static: built on first use and shared by the whole process, not by one window.
  static TagCancelSlot slot;
  return slot;
}

// StartThreads calls this with the new tag thread before starting it. StopThreads calls it with
// nullptr before stopping that thread. Taking the lock means the call returns only after any
// cancel already under way through the slot has finished.
void SetTagCancelTarget(TTagThread* thread) {
  std::lock_guard<std::mutex> lock(GetTagCancelSlot().mutex);
  GetTagCancelSlot().thread = thread;
}

// The no-sound device belongs to the process: a window built again in the
// same process finds it open, which is as good as opening it.
bool InitNoSoundDevice(WId window) {
  // Opens the no-sound device with the window handle; a plain success returns at once.
  if (audiolib::Init(0, 0, 0, reinterpret_cast<void*>(window))) return true;
  // A failure whose error code says the device is already open counts as success. Any other
  // failure is reported as false to OpenAudioOutput.
  return audiolib::ErrorGetCode() == audiolib::kErrAlready;
}

}  // namespace

// Process-wide hooks, each tested before use. An empty hook means the normal path: no extra
// checkpoint sink, the constructor's own command line, and the built-in no-sound and output device
// setup.
MainFormHooks& GetMainFormHooks() {
  static MainFormHooks hooks;
  return hooks;
}

// Sends the stage label to the checkpoint hook when one is set, and always to the startup trace.
void TfrmMain::Checkpoint(std::string_view what) const {
  if (GetMainFormHooks().checkpoint) GetMainFormHooks().checkpoint(what);
  mainwin::TraceStartup(what);
}

// Builds the window in stages, each closed by a Checkpoint. There are three early returns: viz
// surfaces that cannot be made, a quit requested while settings load, and audio that cannot open.
// Each leaves FinishConstruction unrun, and the destructor's StopThreads then ends any threads
// already started.
TfrmMain::TfrmMain(TComponent* owner, std::wstring commandLine)
    : TForm(owner), commandLine_(std::move(commandLine)) {
  // Traps construction on any thread other than the main one.
  mainwin::CheckMainThread("TfrmMain::TfrmMain");
  mainwin::TraceStartup("construction begins");
  // The decoders (FFmpeg's hundred or so libraries) load once the window
  // shows, on a thread of their own: loading them beside Qt's start slows
  // it down more than it saves. The interface sounds are decoded when they
  // are first played (the action host keeps them), so nothing here waits
  // for the decoders on the main thread.
  mainwin::AfterFirstFrame(this, [] { audiolib::PreloadDecoders(); });
  InitComponents();
  WireEvents();
  // Makes theme_, playback_, player_ and the other owned objects. The steps after it, and
  // ResetModes and StartThreads further down, dereference them, so it must stay ahead of them.
  CreateOwnedObjects();
  SubscribePlaybackViews();
  CreateBrowserViews();
  AttachFileCommands();
  AttachLibraryView();
  AttachVisualization();
  InitVolumeMenus();
  Checkpoint("owned objects");

  // Initial fields.
  TEMP_IMAGE->SetVisible(TEMP_IMAGE->Picture().width() > 0);
  // Starts true. OnMenuButtonPopupClosed clears it when the popup was closed by a left press on
  // the menu button itself.
  menuButtonPopup_ = true;
  // Clears any pending playback request before settings or the command line can set one.
  playback_->Pending() = {};

  // Messages reach the window from here on; 10022 may arrive before the end.
  if (auto* dispatcher = messages::MessageDispatcher::Instance())
    dispatcher->RegisterTarget(messages::MessageTarget::MainWindow, this,
                               [this](const messages::AppMessage& m) { return HandleAppMessage(m); });
  // Any thread, under that storage's lock: only the news is passed on.
  Database::SetDamageObserver(
      [] { messages::PostToMainWindow(messages::WM_MAIN_STORAGE_DAMAGED); });
  // Runs OnMenuButtonPopupClosed whenever pmMenuButton closes. The destructor removes it first,
  // before anything it touches is torn down.
  TPopupMenuNotifications::AddCloseHandler(
      this, kPopupCloseTag, [this](TObject* sender) { OnMenuButtonPopupClosed(sender); },
      pmMenuButton);
  Checkpoint("handlers");

  // Without the visualisation surfaces the window cannot run. The quit event is set, the localized
  // GraphicsOutOfMemory text is shown (or the English fallback when the key is absent), and the
  // constructor returns with nothing after this point done.
  if (!ResizeVizSurfaces(false)) {
    GetGlobalEvent(kEventQuit).Set();
    const Localization& texts = GetLocalization();
    const std::wstring text = texts.HasKey(L"Startup", L"GraphicsOutOfMemory")
                                  ? texts.Get(L"Startup", L"GraphicsOutOfMemory")
                                  : mainwin_texts::kBitmapFailedEnglish;
    FailFatally(text, appinfo::kApplicationNameW);
    return;
  }
  Checkpoint("viz surfaces");

  // Puts the stopwatches, sleep timer, modes, level meter width (56 px), position markers and
  // selection into a known state before settings load.
  keyHoldStopwatch_->Stop();
  AbortSleepTimer();
  ResetModes();
  pbLevelMeter->SetClientWidth(56);
  ResetPositionMarkers();
  ClearSelection();
  Checkpoint("modes");

  // The worker threads start here. StartRealTimeTimers follows and begins signalling the shared
  // events.
  StartThreads();
  // Same 250 ms as at creation; Trigger arms the debounce once at startup.
  refreshKeyDebounce_->SetInterval(250);
  refreshKeyDebounce_->Trigger();
  cursorBlink_->Restart(false);
  rescanDebounce_->SetInterval(750);
  resizeDebounce_->SetInterval(100);
  StartRealTimeTimers();

  // The header is one line of the file-name font plus 6 px: a font 16 px high gives a 22 px
  // header.
  panHeader->SetHeight(QFontMetrics(labHeaderFileName->font()).height() + 6);
  // TrimForm deletes controls, so code after this point must not use panCompactSeekBar, mmProMenu
  // or pmoSoundfont.
  TrimForm();
  Checkpoint("trimmed");

  SetProgramIcon();
  // Texts for both controls and actions come from the "Main" section of the loaded localization.
  forms::TranslateControls(GetLocalization(), L"Main", this);
  forms::TranslateActions(GetLocalization(), L"Main", actions);
  LoadEmbeddedFonts();

  // The theme loads before the settings, and ApplyTheme(false) runs only after both, so it works
  // with the theme settings that were just read.
  LoadTheme();
  LoadSettings();
  ApplyTheme(false);
  LoadHeaderImages();
  ArrangePanels();
  Checkpoint("settings");

  // A quit asked for during the settings load ends the application here, skipping the taskbar,
  // caption, audio and FinishConstruction.
  if (QuitRequested()) {
    if (Application) Application->Terminate();
    return;
  }

  unsigned taskbarMessage = 0;
  // The taskbar library fills in the message id used for the taskbar button; it is kept in
  // taskbarButtonMessage_. The id starts at 0 in case nothing is written.
  tbl_init(tbl_window{static_cast<std::uintptr_t>(winId())}, &taskbarMessage);
  taskbarButtonMessage_ = taskbarMessage;
  pbBrowserMenu->Hide();

  // Picks the watermark slot from a random number in 0..9999 and the theme. A resume at startup
  // later sets it back to 0.
  watermarkSlot_ = ChooseWatermarkSlot(QRandomGenerator::global()->bounded(10000), *theme_);

  BuildVersionCaption();
  SetCaption(L"");
  // Deletes the debug memo through its guarded pointer; delete on a null pointer does nothing.
  delete memDebug.data();
  imgFooterRightPanel->Hide();
  memLog->Clear();
  DefineFileListColumns();
  LoadFileListLayout();
  Checkpoint("caption");

  // OpenAudioOutput has already shown the message and started the close when it returns false.
  if (!OpenAudioOutput()) return;
  Checkpoint("audio");
  FinishConstruction();
}

// Second half of construction, reached only when the graphics, settings and audio stages
// succeeded.
void TfrmMain::FinishConstruction() {
  // Same 8 ms as at creation. The balloon waits 1600 ms before showing and hides after 6000 ms.
  analyzerDebounce_->SetInterval(8);
  balloon->SetDelay(1600);
  balloon->SetHideAfter(6000);

  InitPitchDistribution();
  ClearStatus();
  RefreshHeaderState();
  // The pitch grid is one column spanning the client width, with 100 rows; it stays hidden until
  // asked for.
  dgPitchDist->SetColCount(1);
  dgPitchDist->SetColWidths(0, dgPitchDist->ClientWidth());
  dgPitchDist->SetRowCount(100);
  HidePitchDistribution();
  labPitchDistClose->SetCaption(L"");
  forms::FitLabelToPanel(labPitchDistClose, panPitchDist);

  SetDimmed(false);
  // The waveform shape timer runs from here on; the detect-players timer starts only once the
  // window is shown.
  updateWaveformShapeTimer->SetEnabled(true);

  // A set commandLine hook replaces the command line given to the constructor.
  const std::wstring commandLine =
      GetMainFormHooks().commandLine ? GetMainFormHooks().commandLine() : commandLine_;
  // When the command line opens nothing, playback resumes if the saved state allows it, and the
  // watermark slot is cleared. Otherwise the last browsed location comes back.
  if (!HandleCommandLine(commandLine, true)) {
    if (ResumeAtStartup())
      watermarkSlot_ = 0;
    else
      RestoreLastLocation();
  }
  // A second start's command line comes after this start's own, so the
  // later one wins; what the endpoint held since the boot follows now.
  app::AttachHandOverReceiver(
      [this](uint32_t dwData, const std::wstring& text) { OnCopyData(dwData, text); });
  Checkpoint("command line");

  // Puts back the default pointer both for the whole screen and for this window.
  if (Screen) Screen->SetCursor(crDefault);
  SetCursor(crDefault);

  // Placement is restored according to the remember-position menu item, which LoadSettings has
  // already set.
  RestoreWindowPlacement(pmoWindowRememberPosition->Checked());
  PostRelayout();
  AutoAlignFileColumns(false);
  Checkpoint("placement");

  // From here ShowStorageDamage reports new damage at once, instead of leaving it for
  // ShowStorageNotices.
  GetGlobalEvent(kEventMainReady).Set();
  startupComplete_ = true;
  StartMediaControls();
  // The fade-out is posted only when a splash window is registered with the dispatcher.
  if (auto* d = messages::MessageDispatcher::Instance(); d && d->HasTarget(messages::MessageTarget::Splash)) d->Post(messages::MessageTarget::Splash, messages::WM_SPLASH_FADE_OUT);

  // The window is shown with redraw turned off, and EnableRedraw(this, true) turns it back on
  // afterwards.
  forms::DisableRedraw(this);
  Show();
  forms::EnableRedraw(this, true);
  // Focus goes to the file list. If that fails on a visible window, no control stays active.
  if (Visible() && !SafeSetFocus(vtFiles)) SetActiveControl(nullptr);

  // Player detection polls every 300 ms once the window is shown.
  detectPlayersTimer->SetInterval(300);
  detectPlayersTimer->SetEnabled(true);
  ShowStorageNotices();
  Checkpoint("shown");
}

namespace {

// Joins lines with one space between them and none in front: {"a", "b"} gives "a b", and an empty
// list gives an empty string.
std::wstring JoinLines(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (const std::wstring& line : lines) text += (text.empty() ? L"" : L" ") + line;
  return text;
}

}  // namespace

// A damaged cache the boot set aside and made again, and damage a storage
// found before the window was up: said once, now that there is a footer to
// say it in.
void TfrmMain::ShowStorageNotices() {
  // Reports damage as an error with any notices appended after a space. Notices alone are shown as
  // a warning; when both are empty, nothing is shown.
  const std::wstring notices = JoinLines(TakeStorageNotices());
  const std::wstring damage = JoinLines(TakeStorageDamageReports());
  if (!damage.empty())
    ShowNotification(kNotifyError, damage + (notices.empty() ? L"" : L" " + notices),
                     kStorageNoticeMs);
  else if (!notices.empty())
    ShowNotification(kNotifyWarning, notices, kStorageNoticeMs);
}

// 10032: a storage found its file damaged while the window runs; before the
// window is shown, ShowStorageNotices says it.
void TfrmMain::ShowStorageDamage() {
  // Before startup completes, the reports are left where they are, so ShowStorageNotices picks
  // them up when the window is shown.
  if (!startupComplete_) return;
  const std::wstring damage = JoinLines(TakeStorageDamageReports());
  if (!damage.empty()) ShowNotification(kNotifyError, damage, kStorageNoticeMs);
}

void TfrmMain::CreateOwnedObjects() {
  // theme_ comes before the waveform, analyzer and level meter, which take it by reference.
  // channelSource_ comes before the two meters, and fadeSink_ before playback_.
  monitors_ = std::make_unique<MultiMonitor>(std::make_shared<QtScreenSource>());
  theme_ = std::make_unique<Theme>();
  channelSource_ = std::make_unique<ChannelSource>();
  waveform_ = std::make_unique<WaveformRenderer>(viz_, *theme_, GetPeakResults());
  analyzer_ = std::make_unique<GoAnalyzer>(*theme_, channelSource_.get());
  levelMeter_ = std::make_unique<GoLevelMeter>(*theme_, channelSource_.get());
  fadeSink_ = std::make_unique<FadeSink>();
  playback_ = std::make_unique<mainwin::Playback>(fadeSink_.get());
  // player_ and fades_ point into playback_ without owning anything. The destructor nulls them
  // before resetting playback_.
  player_ = &playback_->Player();
  fades_ = &playback_->Fades();
  playerView_ = std::make_unique<PlayerViewAdapter>(*player_);
  volumeBar_ = std::make_unique<TPaintVolumeBar>(pbVolumeBar, theme_.get(), playerView_.get());
  timeDisplay_ =
      std::make_unique<TPaintTimeDisplay>(pbTransportTime, theme_.get(), playerView_.get());
  // Three event and timer pairs. StartRealTimeTimers points each timer at its event.
  eventA_ = std::make_unique<SharedEvent>();
  timerA_ = std::make_unique<EventRealTimer>();
  eventB_ = std::make_unique<SharedEvent>();
  timerB_ = std::make_unique<EventRealTimer>();
  eventC_ = std::make_unique<SharedEvent>();
  timerC_ = std::make_unique<EventRealTimer>();
  // The debounce intervals given here (250, 8, 750 and 100 ms) are set again to the same values in
  // the constructor and FinishConstruction.
  refreshKeyDebounce_ = std::make_unique<FastDebounce>(250);
  keyHoldStopwatch_ = std::make_unique<PerfTimer>();
  sleepStopwatch_ = std::make_unique<PerfTimer>();
  analyzerDebounce_ = std::make_unique<FastDebounce>(8);
  vizMouseDebounce_ = std::make_unique<OneShotDebounce>();
  rescanDebounce_ = std::make_unique<FastDebounce>(750);
  resizeDebounce_ = std::make_unique<FastDebounce>(100);
  cursorBlink_ = std::make_unique<CursorBlink>();
  externalPlayer_ = std::make_unique<mainwin::WinampPlayer>();
  libraryScrollBar_ = std::make_unique<TCustomScrollBar>(vtLibrary, panLibraryScrollBar);
  fileScrollBar_ = std::make_unique<TCustomScrollBar>(vtFiles, panFileScrollBar);
  vizController_ = std::make_unique<VizController>(viz_, *this, &GetLocalization());
}

// Defaults in force until LoadSettings runs. Visualisation type 1 and events mode 1 are the only
// non-zero choices. The visible range 0.0 to 1.0 covers the whole track.
void TfrmMain::ResetModes() {
  SetAdvanceMode(0);
  SetStopMode(0, false);
  SetPlayMode(0);
  SetFileListMode(0);
  SelectVizType(1, false);
  SetVizFlags(0);
  SetEventsMode(1, false);
  SetWaveformStyle(0, false);
  SetWaveformFlags(0, false);
  SetAnalyzerStyle(0, false);
  SetAnalyzerFlags(0u, false);
  ApplyLevelerGain();
  SetABState(0);
  ClearWaveformSuspended();
  SetUsePeakCache(true);
  SetAccuratePrescans(false);
  SetVisibleRange(0.0, 1.0);
}

void TfrmMain::StartThreads() {
  // Each thread is started, then given its priority. The trace then records the priority the
  // thread reports back.
  auto started = [this](const char* name, TThread& thread, TThreadPriority priority) {
    thread.Start();
    thread.SetPriority(priority);
    Checkpoint(std::string("start:") + name + ":" + PriorityName(thread.GetPriority()));
  };
  serviceThread_ = std::make_unique<mainwin::TServiceThread>();
  started("service", *serviceThread_, tpLowest);
  paintThread_ = std::make_unique<mainwin::TPaintThread>();
  started("paint", *paintThread_, tpNormal);

  // The window owns the decoder; the peak thread gets only a raw pointer to it.
  peakDecoder_ = MakeEnginePeakDecoder();
  PeakThreadDeps peakDeps;
  peakDeps.decoder = peakDecoder_.get();
  // The sample rate is read from the config each time the peak thread asks, not captured once.
  peakDeps.readMusicRate = [] { return Database::Config().Get(config_keys::kOutputSampleRate); };
  peakThread_ = std::make_unique<TPeakThread>(std::move(peakDeps));
  started("peak", *peakThread_, tpNormal);

  tagThread_ = std::make_unique<TTagThread>();
  // The slot is filled before the tag thread starts and before the folder thread exists, so the
  // folder thread's canceller can always find it.
  SetTagCancelTarget(tagThread_.get());
  started("tag", *tagThread_, tpLower);

  FolderThreadDeps folderDeps;
  // A flag that cannot be read comes back as 0, the same as no mark.
  folderDeps.userFlags = [](uint64_t cid) {
    int flags = 0;  // a mark that cannot be read shows as none
    if (!Database::UserContent().GetItemFlags(cid, 0, flags)) flags = 0;
    return static_cast<uint32_t>(flags);
  };
  folderDeps.userFlagSnapshot = [](std::unordered_map<uint64_t, uint32_t>& flags) {
    Database::UserContent().ListItemFlags(0, flags);
  };
  // The hide-empty and force-content-check options are read from the config on each call, so
  // changes reach the folder thread without a restart.
  folderDeps.readOptions = [] {
    FolderThreadOptions options;
    options.hideEmptyFiles = Database::Config().Get(config_keys::kHideEmptyFiles);
    options.forceContentCheck = Database::Config().Get(config_keys::kForceContentCheck);
    return options;
  };
  folderThread_ = std::make_unique<TFolderThread>(std::move(folderDeps));
  folderThread_->SetView(fileListView_.get());
  // Runs on the folder thread and reaches the tag thread only through the locked slot, doing
  // nothing once the slot is empty.
  folderThread_->SetTagScanCanceller([] {
    std::lock_guard<std::mutex> lock(GetTagCancelSlot().mutex);
    if (TTagThread* tags = GetTagCancelSlot().thread) tags->CancelPending();
  });
  started("folder", *folderThread_, tpNormal);

  // The timer thread starts last among these, followed by the control thread.
  timerThread_ = std::make_unique<mainwin::TTimerThread>();
  started("timer", *timerThread_, tpNormal);
  StartControlThread();
}

void TfrmMain::StartRealTimeTimers() {
  float reported = 60.0f;
  // A window without a screen keeps the 60 Hz default; the reported rate is then passed through
  // GetDisplayRefreshRate.
  if (QScreen* screen = pbViz->screen()) reported = static_cast<float>(screen->refreshRate());
  refreshRate_ = GetDisplayRefreshRate(reported, 59.0f, 60.0f);
  struct Row {
    EventRealTimer& timer;
    SharedEvent& event;
    int priority;
    float rate;
  };
  // Timers A and B tick at the display rate with above-normal priority. Timer C ticks 20 times a
  // second at normal priority.
  const Row rows[] = {
      {*timerA_, *eventA_, EventRealTimer::kPriorityAboveNormal, refreshRate_},
      {*timerB_, *eventB_, EventRealTimer::kPriorityAboveNormal, refreshRate_},
      {*timerC_, *eventC_, EventRealTimer::kPriorityNormal, 20.0f},
  };
  for (const Row& row : rows) {
    // The target event is set before the timer starts, and the rate after it.
    row.timer.SetTargetEvent(row.event.GetHandle());
    row.timer.Start(row.priority);
    row.timer.SetRate(row.rate);
  }
  Checkpoint("real-time timers");
}

// Deletes the pro menu, the compact seek bar and the soundfont item through their guarded
// pointers. It also hides the library and history tabs and marks the painted controls opaque.
void TfrmMain::TrimForm() {
  delete mmProMenu.data();
  // The level meter's popup is detached because the menu was just deleted.
  pbLevelMeter->SetPopupMenu(nullptr);
  tabLibrary->SetTabVisible(false);
  tabHistory->SetTabVisible(false);
  delete panCompactSeekBar.data();
  delete pmoSoundfont.data();
  for (TControl* control : std::initializer_list<TControl*>{pbViz, pbLevelMeter, panViz,
                                                            panHeaderLogo, panTrans, panPro})
    forms::SetOpaque(control);
}

bool TfrmMain::OpenAudioOutput() {
  const MainFormHooks& hooks = GetMainFormHooks();
  // Each device step can be replaced by a hook. Plugins load only after both the no-sound and the
  // output device are open.
  const bool noSound =
      hooks.initNoSoundDevice ? hooks.initNoSoundDevice() : InitNoSoundDevice(winId());
  if (!noSound) {
    FailFatally(mainwin_texts::kNoSoundFailed, mainwin_texts::kFatalTitle);
    return false;
  }
  // The player is given the window handle before its output device is opened.
  player_->Setup(reinterpret_cast<void*>(winId()));
  const bool output = hooks.initOutputDevice
                          ? hooks.initOutputDevice(*player_, outputSampleRate_)
                          : player_->Init(-1, outputSampleRate_, 2, false);
  if (!output) {
    FailFatally(mainwin_texts::kDeviceFailed, mainwin_texts::kFatalTitle);
    return false;
  }
  player_->LoadPlugins();
  return true;
}

// The message box blocks until closed. fatalClose_ is set before Close so that FormCloseQuery
// allows the close without a fade and FormClose skips saving.
void TfrmMain::FailFatally(const std::wstring& text, const std::wstring& caption) {
  Checkpoint("fatal");
  forms::MessageBox(text, caption, MB_OK | MB_ICONERROR);
  fatalClose_ = true;
  Close();
  if (Application) Application->Terminate();
}

TfrmMain::~TfrmMain() {
  // Callbacks into this window go first: the popup close handler, the storage damage observer, the
  // dispatcher target and the hand-over endpoint. After that, none can reach a half-destroyed
  // window.
  TPopupMenuNotifications::RemoveCloseHandler(this, kPopupCloseTag);
  Database::SetDamageObserver(nullptr);
  if (auto* dispatcher = messages::MessageDispatcher::Instance())
    dispatcher->UnregisterTarget(messages::MessageTarget::MainWindow);
  app::CloseHandOverEndpoint();
  DetachVisualization();
  vizBitmap_.reset();
  vizBitmapReady_ = false;
  UnloadEmbeddedFonts();
  // Threads left running (a construction that never closed) end here.
  StopThreads();
  DestroyBrowserViews();
  // The controls go while this window still exists: their events (focus,
  // resize, leave) reach its handlers while they are torn down. What
  // hooks into them goes first.
  OnCloseQuery = nullptr;
  OnClose = nullptr;
  OnResize = nullptr;
  OnMouseLeave = nullptr;
  // Playback listeners are dropped before the painters they may call are reset.
  if (playback_) playback_->UnsubscribeAll();
  fileScrollBar_.reset();
  libraryScrollBar_.reset();
  timeDisplay_.reset();
  volumeBar_.reset();
  DestroyChildren();
  // Non-widget children are gathered into guarded pointers first. A component freed while another
  // is deleted then reads as null, and deleting null does nothing.
  std::vector<QPointer<QObject>> components;
  for (QObject* child : children())
    if (!child->isWidgetType()) components.emplace_back(child);
  for (QPointer<QObject>& component : components) delete component.data();
  // The timers go in the reverse order of their creation: C, B, then A.
  timerC_.reset();
  timerB_.reset();
  timerA_.reset();
  // The pointers into playback_ are nulled before it is freed.
  fades_ = nullptr;
  player_ = nullptr;
  playback_.reset();
}

// ---- Close ------------------------------------------------------------------

void TfrmMain::FormCloseQuery(TObject*, bool& CanClose) {
  // A fatal close cannot be refused.
  if (fatalClose_) CanClose = true;
  // A refused close leaves the resume point untouched.
  if (!CanClose) return;
  // What plays now is the resume point, whatever the fade's follow-up does.
  resumeAtClose_ = CaptureResumePoint();
  // Marks resumeAtClose_ as holding the point taken at close.
  resumeCaptured_ = true;
  // On a normal close, the volume fades before the close carries on. A fatal close skips the fade.
  if (!fatalClose_) fades_->RampVolumeThenQueue(kCloseWindowFade);
}

void TfrmMain::FormClose(TObject*, TCloseAction&) {
  mainwin::CheckMainThread("TfrmMain::FormClose");
  // The message processing below may bring another close request.
  if (closing_) return;
  // Set before ProcessMessages, so a close request arriving during it returns at the check above.
  closing_ = true;
  Checkpoint("close");
  // The visualisation may have hidden the pointer.
  if (pbViz) pbViz->unsetCursor();
  if (Application) {
    Application->ShowMainForm = false;
    Application->ProcessMessages();
  }
  // Saving is skipped on a fatal close and when settingsLoaded_ is unset, so defaults are never
  // written over stored settings that were not loaded.
  if (!fatalClose_ && settingsLoaded_) SaveAllInTransaction();
  // The quit event is set before the threads are stopped, and the player is freed only after they
  // end.
  GetGlobalEvent(kEventQuit).Set();
  if (auto* dispatcher = messages::MessageDispatcher::Instance())
    dispatcher->UnregisterTarget(messages::MessageTarget::MainWindow);
  app::CloseHandOverEndpoint();
  StopThreads();
  fades_->ResetFade();
  player_->Free();
  Checkpoint("closed");
}

// All four saves run in one config transaction. SetCommit(true) is reached only if none of them
// throws. Any std::exception turns into a false return.
bool TfrmMain::SaveAllInTransaction() {
  try {
    sqlite::AutoTransaction transaction(Database::Config());
    SaveResumePoint();
    SaveSettings();
    SaveFileListLayout();
    SaveBrowserState();
    transaction.SetCommit(true);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TfrmMain::SignalPeakThreadShutdown() {
  // Both the abort and the flush events are set, so the peak thread is woken whichever one it is
  // waiting on.
  GetGlobalEvent(kEventPeakAbort).Set();
  GetGlobalEvent(kEventPeakFlush).Set();
}

// Paint stops first. The peak thread is signalled before it is stopped. The tag slot is emptied
// before the tag thread stops, so the folder thread can no longer reach it. The control thread is
// woken before its stop, and the service thread stops last.
void TfrmMain::StopThreads() {
  // Each stop asks the thread to end, waits for it, frees it and traces the stage. A null thread
  // is skipped.
  auto stop = [this](const char* name, auto& thread) {
    if (!thread) return;
    thread->Terminate();
    thread->WaitFor();
    thread.reset();
    Checkpoint(std::string("stop:") + name);
  };
  stop("paint", paintThread_);
  if (peakThread_) SignalPeakThreadShutdown();
  stop("peak", peakThread_);
  SetTagCancelTarget(nullptr);
  stop("tag", tagThread_);
  stop("folder", folderThread_);
  stop("timer", timerThread_);
  WakeControlThread();
  stop("control", controlThread_);
  stop("service", serviceThread_);
}

// ---- Small pieces the construction wires up ------------------------------------

void TfrmMain::OnBrowserLocation(int kind, const std::wstring& path, const std::wstring&) {
  mainwin::CheckMainThread("TfrmMain::OnBrowserLocation");
  // Only locations of kind 0 are listed, and nothing happens after a quit request or once the
  // folder thread is gone.
  if (QuitRequested() || kind != 0 || !folderThread_) return;
  // Any listing under way is dropped and its counters are reset before the new folder is queued
  // and the thread is woken.
  folderThread_->Abort();
  folderThread_->ResetCounters();
  folderThread_->QueueFolder(path, 0, true);
  folderThread_->SignalStart();
}

void TfrmMain::StopPlayback() {
  // The level meter may not exist yet, so it is tested before its levels are zeroed.
  if (levelMeter_) levelMeter_->ResetLevels();
  playback_->Stop();
}

void TfrmMain::OnMenuButtonPopupClosed(TObject*) {
  btnMenu->SetDown(false);
  // The popup counts as closed by the button only when the window is active, the cursor lies
  // inside the button and the left mouse button is down.
  const QPoint inside = btnMenu->mapFromGlobal(QCursor::pos());
  if (Active() && btnMenu->rect().contains(inside) &&
      (QGuiApplication::mouseButtons() & Qt::LeftButton))
    menuButtonPopup_ = false;
}

// The construction and destruction work lives in the constructor and destructor, so these handlers
// stay empty.
void TfrmMain::FormCreate(TObject*) {}
void TfrmMain::FormDestroy(TObject*) {}

}  // namespace mainwin
