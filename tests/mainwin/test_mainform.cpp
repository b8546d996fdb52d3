// Construction and shut-down of the main window: its components, the order
// of its steps and threads, its first geometry and caption, the fatal start
// failures and the end of a peak scan.
#include <chrono>
#include <thread>

#include <QAbstractScrollArea>
#include <QFile>
#include <QScreen>

#include "MainFormFixture.h"
#include "audio/BassPlayer.h"
#include "platform/treeview/TreeView.h"
#include "storage/ConfigStorage.h"
#include "storage/Storages.h"

using namespace core;
using namespace forms;
using namespace storage;
using namespace audio;
using namespace mainwin;

namespace mainwintest {
namespace {

// True when the form has a descendant of type T whose object name is exactly name. findChild
// searches recursively by default, so nesting depth does not matter. A component with the right
// name but another type counts as absent.
template <class T>
bool Has(const TfrmMain& form, const char* name) {
  return form.findChild<T*>(QString::fromLatin1(name)) != nullptr;
}

TEST_F(MainFormTest, EveryNamedComponentExistsWithItsKind) {
  TfrmMain& form = *CreateForm();
  // Each list is checked name by name, and the name is streamed into the failure message, so a
  // missing component is reported by its name rather than by its position in the list.
  const char* panels[] = {"panHeader", "panHeaderText", "panHeaderLogo", "panInfoBar", "panViz",
                          "panPitchDist", "panVertZoomFactor", "panTrans", "panTransFolder",
                          "panPro", "panMain", "panLeft", "panMiddle", "panRight", "panFooter",
                          "panSleepTimer", "panFolderScrollBar", "panLibraryScrollBar",
                          "panFileScrollBar", "fpanTransLeft", "fpanTransRight",
                          "fpanMarkersLeft", "fpanMarkersRight", "FlowPanel2", "fpanProRight",
                          "fpanFooterCrumbs"};
  for (const char* name : panels) EXPECT_TRUE(Has<TPanel>(form, name)) << name;
  const char* labels[] = {"labHeaderState", "labHeaderFileName", "labHeaderDuration",
                          "labInfoFormat", "labInfoDonate", "labPitchDistClose", "labFooterText",
                          "labSleepTimer", "labSleepTimerAbort"};
  for (const char* name : labels) EXPECT_TRUE(Has<TLabel>(form, name)) << name;
  const char* paintBoxes[] = {"pbViz", "pbLevelMeter", "pbTransportTime", "pbVolumeBar",
                              "pbBrowserMenu", "pbLibraryLetters", "pbLibraryMenu", "pbCover",
                              "pbBtnMenu", "pbBtnTransPlay"};
  for (const char* name : paintBoxes) EXPECT_TRUE(Has<TPaintBox>(form, name)) << name;
  const char* buttons[] = {
      "btnMenu", "btnTransPrevious", "btnTransPlay", "btnTransPause", "btnTransStop",
      "btnTransNext", "btnTransPreviousFolder", "btnTransNextFolder", "btnTransFadeStop",
      "btnTransLoop", "btnTransABRepeat", "btnTransRepeat", "btnTransAdvanceMode",
      "btnTransStopMode", "btnTransMaintainPosition", "btnTransMonoMerge", "btnTransMonoMix",
      "btnTransEdit", "btnTransLocationHistory", "btnVizType", "btnTransMute", "btnTransDim",
      "btnTransRescan", "btnFileListMode", "btnFooterClearNotify", "btnFileFilterMethod",
      "btnFileFilterClear", "btnExpFreqUp", "btnExpFreqReset"};
  for (const char* name : buttons) EXPECT_TRUE(Has<TSpeedButton>(form, name)) << name;
  const char* images[] = {"imgHeaderLogo", "imgHeaderEdition", "imgHeaderFeature", "TEMP_IMAGE",
                          "imgFooterLeftPanel", "imgFooterLike", "imgFooterRightPanel"};
  for (const char* name : images) EXPECT_TRUE(Has<TImage>(form, name)) << name;
  const char* shapes[] = {"shpHeaderDivider", "shpTransportDivider", "shpFooterDivider",
                          "shpFocusLeft", "shpFocusMiddle", "shpFocusRight"};
  for (const char* name : shapes) EXPECT_TRUE(Has<TShape>(form, name)) << name;
  for (const char* name : {"splitterViz", "splitterLeft", "splitterRight", "Splitter1"})
    EXPECT_TRUE(Has<TSplitter>(form, name)) << name;
  for (const char* name : {"pcLeft", "pcMiddle", "pcRight"})
    EXPECT_TRUE(Has<TPageControl>(form, name)) << name;
  for (const char* name : {"tabBrowser", "tabLibrary", "tabFileList", "tabHistory", "tabPlaylists"})
    EXPECT_TRUE(Has<TTabSheet>(form, name)) << name;
  for (const char* name : {"vtFiles", "vtLibrary", "vtPlaylist"})
    EXPECT_TRUE(Has<treeview::TreeView>(form, name)) << name;
  EXPECT_TRUE(Has<TDrawGrid>(form, "dgPitchDist"));
  EXPECT_TRUE(Has<TMemo>(form, "memLog"));
  const char* menus[] = {"pmMenuButton", "pmBrowser", "pmFileList", "pmFileListHeader",
                         "pmHeaderFileName", "pmVolume"};
  for (const char* name : menus) EXPECT_TRUE(Has<TPopupMenu>(form, name)) << name;
  const char* items[] = {
      "pmoVizCycle", "MenuItem16", "pmoVizWaveform", "MenuItem18", "pmoVizEvents", "MenuItem28",
      "pmoVizAnalyzerLog", "pmoVizAnalyzerLin", "MenuItem25", "MenuItem26",
      "pmoVizEventsModePitch", "pmoVizWfsClassic", "pmoVizWfsInterlace", "pmoVizWfsPlain",
      "pmoVizWfsSolid", "pmoVizWfsSolidLevels", "pmoVizWfsOutline", "pmoVizAnsSolid",
      "pmoVizAnsOutline", "pmoVizNoShadePlayed", "pmoVizSolidWaveformBg", "pmoVizSolidAnalyzerBg",
      "pmoVizHideMouseCursor", "pmOptRMSMode", "pmoPlayAutoPlay", "pmoTransStartupResume",
      "pmoTamSequential", "pmoTamRandom", "pmoTamShuffle", "pmoTsmAfterCurrent", "pmoTpmLoop",
      "pmOptLeveler", "pmtOptLevelerEnabled", "pmOptReverb", "pmOptSurroundMode1",
      "pmOptToggleBorderless", "pmoInterfaceHeader", "pmoInterfaceInfoBar", "pmoInterfaceViz",
      "pmoInterfaceLevelMeter", "pmoInterfaceTime", "pmoInterfaceFooter",
      "pmoInterfaceFocusIndicators", "pmoInterfaceShowSplash", "pmoWindowStayOnTop",
      "pmoWindowMinimizeToTray", "pmoWindowRememberPosition", "pmoPreferences",
      "pmoAppAccuratePrescans", "pmoAppDisableWaveformCache", "pmoAppAllowMultipleInstances",
      "pmoAppExploreDataFolder", "pmoDebugResizeVisualization", "pmoSleepAbort",
      "pmoHelpShortcuts", "pmoHelpWhatsNew", "pmoHelpWeb", "pmoHelpFacebook", "pmoHelpTwitter",
      "pmoHelpUpdateCheck", "pmoHelpAbout", "pmoDismiss", "N113", "pmbBookmark", "pmbRefresh",
      "pmbExploreFolder", "pmbProperties", "pmbDismiss", "pmfClipCut", "pmfClipCopy",
      "pmfClipPasteHere", "pmfRecycle", "pmfRefresh", "pmfRefreshBrowser", "pmfExploreFile",
      "pmfExploreFolder", "pmfProperties", "pmfDismiss", "pmfDismissDeselect", "pmfLockSelections",
      "pmfhAutoAlign",
      "pmfhAutoResize", "pmfhRestoreDefaults", "pmvCompactVolumeBar", "pmvMute", "pmvSaveUser",
      "pmvRestoreUser"};
  for (const char* name : items) EXPECT_TRUE(Has<TMenuItem>(form, name)) << name;
  const char* actions[] = {
      "actAppClearWaveformCache", "actEditBrowseActiveFileFolder", "actEditCopySelected",
      "actEditCutSelected", "actEditDeleteSelected", "actEditExploreActiveFile",
      "actEditExploreActiveFileFolder", "actEditExploreSelectedFileFolder",
      "actEditExploreSelectedFiles", "actEditPasteHere", "actFadeOutStop", "actFileExit",
      "actFileRenderSelectionAs", "actFileRenderSelectionToFile", "actSleepAbort",
      "actSleepMethodStop", "actSleepMethodExit", "actSleepMethodSuspend",
      "actSleepMethodHibernate", "actSleepMethodPowerOff", "actSleepMethodLogOff",
      "actSleepMethodLock", "actTransMute", "actTransRescan", "actViewToggleLeftPanel"};
  for (const char* name : actions) EXPECT_TRUE(Has<TAction>(form, name)) << name;
  const char* timers[] = {"windowTimer", "blinkTimer", "themeReloadTimer", "detectPlayersTimer",
                          "pitchDetectTimer", "updateWaveformShapeTimer", "keyHoldTimer"};
  for (const char* name : timers) EXPECT_TRUE(Has<TTimer>(form, name)) << name;
  EXPECT_TRUE(Has<TImageList>(form, "imgListTaskButtons"));
  EXPECT_TRUE(Has<TTrayIcon>(form, "trayIcon"));

  // Trimmed at construction.
  for (const char* name : {"mmProMenu", "panCompactSeekBar", "pmoSoundfont", "memDebug"})
    EXPECT_EQ(form.findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
  // tabLibrary and tabHistory still exist as components, as checked above. Of these three tabs
  // only tabBrowser is shown in the tab row.
  EXPECT_FALSE(Ui().Get<TTabSheet>("tabLibrary")->TabVisible());
  EXPECT_FALSE(Ui().Get<TTabSheet>("tabHistory")->TabVisible());
  EXPECT_TRUE(Ui().Get<TTabSheet>("tabBrowser")->TabVisible());
  // The level meter stays in the form but has no popup menu attached.
  EXPECT_EQ(Ui().Get<TPaintBox>("pbLevelMeter")->PopupMenu(), nullptr);

  // Initially hidden controls and the translation tags.
  for (TControl* hidden : {static_cast<TControl*>(Ui().Get<TPanel>("panPro")),
                           static_cast<TControl*>(Ui().Get<TSpeedButton>("btnTransFadeStop")),
                           static_cast<TControl*>(Ui().Get<TSpeedButton>("btnTransRepeat")),
                           static_cast<TControl*>(Ui().Get<TSpeedButton>("btnTransDim")),
                           static_cast<TControl*>(Ui().Get<TPanel>("panTransFolder")),
                           static_cast<TControl*>(Ui().Get<TImage>("imgFooterLike"))})
    EXPECT_FALSE(hidden->Visible()) << text::WideToUtf8(hidden->Name());
  // Each tag is compared exactly, so giving any of these controls a different tag number breaks
  // this test.
  EXPECT_EQ(Ui().Get<TSpeedButton>("btnMenu")->Tag, 1000);
  EXPECT_EQ(Ui().Get<TSpeedButton>("btnTransFadeStop")->Tag, 1010);
  EXPECT_EQ(Ui().Get<TTabSheet>("tabFileList")->Tag, 1012);
  EXPECT_EQ(Ui().Get<TSpeedButton>("btnTransMaintainPosition")->Tag, 1015);
}

}  // namespace
}  // namespace mainwintest

namespace mainwintest {
namespace {

// Keeps, in their original order, the strings that begin with prefix. rfind with a start position
// of 0 can only match at position 0, so it acts as a starts-with test: "start:" keeps
// "start:paint:normal" but not "restart:x".
std::vector<std::string> Matching(const std::vector<std::string>& all, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& s : all)
    if (s.rfind(prefix, 0) == 0) out.push_back(s);
  return out;
}

// Returns the whole file at path as raw bytes, or an empty string when the file cannot be opened.
// Callers treat an empty result as a failed read.
std::string ReadBytes(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

TEST_F(MainFormTest, BuildsAndClosesInOrderWithThreadsStartedAndStoppedInTheirOrder) {
  CreateForm();
  // CreateForm has returned, so the ready event and the window's visibility are already settled
  // when checked here.
  EXPECT_TRUE(GetGlobalEvent(kEventMainReady).IsSet());
  EXPECT_TRUE(form_->isVisible());
  // The seven threads must start in exactly this order, each with the suffix recorded for it. Any
  // extra start: checkpoint makes the lists unequal.
  EXPECT_EQ(Matching(checkpoints_, "start:"),
            (std::vector<std::string>{"start:service:lowest", "start:paint:normal",
                                      "start:peak:normal", "start:tag:lower",
                                      "start:folder:normal", "start:timer:normal",
                                      "start:control:lower"}));
  // The build steps in the order construction must reach them. The two start: names place the
  // service and timer threads among the other steps.
  const char* steps[] = {"owned objects", "handlers", "viz surfaces", "modes",
                         "start:service:lowest", "start:timer:normal", "real-time timers",
                         "trimmed", "settings", "caption", "audio", "command line",
                         "placement", "shown"};
  // Only neighbouring pairs are compared, but each step must come strictly before the next, so the
  // whole list must appear in this order. A missing step gives IndexOf -1, which fails the pair in
  // which that step comes first.
  for (size_t i = 1; i < std::size(steps); ++i)
    EXPECT_LT(IndexOf(steps[i - 1]), IndexOf(steps[i])) << steps[i - 1] << " before " << steps[i];
  // The peak cache is on and accurate pre-scans off after an empty settings store.
  EXPECT_TRUE(GetGlobalEvent(kEventPeakCacheOn).IsSet());
  EXPECT_FALSE(GetGlobalEvent(kEventAccuratePrescans).IsSet());

  // Cleared so the close's checkpoints are indexed from zero and start-up checkpoints cannot match
  // the searches below.
  checkpoints_.clear();
  CloseForm();
  EXPECT_TRUE(GetGlobalEvent(kEventQuit).IsSet());
  EXPECT_TRUE(Application->Terminated());
  // The service thread, which started first, stops last. The other six stop in the same order in
  // which they started.
  EXPECT_EQ(Matching(checkpoints_, "stop:"),
            (std::vector<std::string>{"stop:paint", "stop:peak", "stop:tag", "stop:folder",
                                      "stop:timer", "stop:control", "stop:service"}));
  // close comes before the first thread stop and the last stop comes before closed, so the whole
  // thread shut-down happens inside the close.
  EXPECT_LT(IndexOf("close"), IndexOf("stop:paint"));
  EXPECT_LT(IndexOf("stop:service"), IndexOf("closed"));
  // The peak scan was told to stop before its thread was waited for.
  EXPECT_TRUE(GetGlobalEvent(kEventPeakAbort).IsSet());
  EXPECT_TRUE(GetGlobalEvent(kEventPeakFlush).IsSet());
  // The player is shut down by the close itself rather than left for destruction.
  EXPECT_FALSE(form_->Player().IsInitialised());
}

TEST_F(MainFormTest, FirstStartOnAnEmptyStoreCentresTheWindowAtItsDefaultSizes) {
  // The default geometry below is derived from this screen, so the test stops if the platform
  // reports any other available area.
  ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 600));
  TfrmMain& form = *CreateForm();
  // 704 by 528 is 88% of the 800 by 600 area in each direction.
  EXPECT_EQ(form.Width(), 704);
  EXPECT_EQ(form.Height(), 528);
  // Centred: the client rectangle, whatever frame the platform draws.
  EXPECT_EQ(form.geometry(), QRect(48, 36, 704, 528));
  EXPECT_EQ(Ui().Get<TPanel>("panViz")->Height(), 102);
  EXPECT_EQ(Ui().Get<TPanel>("panLeft")->Width(), 136);
  // With an empty store, the right panel and its splitter start hidden, while the visualisation
  // panel and the level meter are shown.
  EXPECT_FALSE(Ui().Get<TPanel>("panRight")->Visible());
  EXPECT_FALSE(Ui().Get<TSplitter>("splitterRight")->Visible());
  EXPECT_TRUE(Ui().Get<TPanel>("panViz")->Visible());
  EXPECT_TRUE(Ui().Get<TPaintBox>("pbLevelMeter")->Visible());

  // At start-up the caption is the program's name and edition followed by the build date. The tray
  // hint carries the bare name.
  EXPECT_EQ(form.Caption(), L"Quorvel - Ridiv 999, " + mainwin::BuildDateText());
  EXPECT_EQ(Ui().Get<TTrayIcon>("trayIcon")->Hint(), L"Quorvel");
  // A file name is put before the program's name, and an empty string restores the bare name. In
  // both cases the build date is dropped.
  form.SetCaption(L"a.flac");
  EXPECT_EQ(form.Caption(), L"a.flac - Quorvel - Ridiv 999");
  form.SetCaption(L"");
  EXPECT_EQ(form.Caption(), L"Quorvel - Ridiv 999");
}

TEST_F(MainFormTest, RefusedOutputDeviceShowsFatalStopsThreadsAndLeavesSettingsAlone) {
  // Two non-default values are stored first. The file's bytes are then captured before the form
  // exists, so any write during the failed start would show up as a difference.
  ASSERT_TRUE(Database::Config().SetInt(L"transport.stop_mode", 1));
  ASSERT_TRUE(Database::Config().SetDouble(L"transport.volume", 0.25));
  const std::string before = ReadBytes(DataFile("config-2.db"));
  // ReadBytes returns an empty string on failure, so this also proves the database file exists.
  ASSERT_FALSE(before.empty());
  // The hook makes output-device initialisation fail whichever device is asked for.
  GetMainFormHooks().initOutputDevice = [](BassPlayer&, int) { return false; };

  CreateForm();
  // Exactly one box is shown, so the failure is reported once and no later step adds a second box.
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, L"Default sound device could not be initialized.");
  EXPECT_EQ(boxes_.Boxes()[0].caption, L"Fatal");
  EXPECT_EQ(boxes_.Boxes()[0].Icon(), MB_ICONERROR);
  EXPECT_TRUE(form_->FatalClose());
  EXPECT_TRUE(Application->Terminated());
  // The application is already terminated, so Run returns without waiting on the event loop and
  // the test does not hang.
  Application->Run();  // returns at once
  EXPECT_EQ(IndexOf("shown"), -1);
  // Seven stop checkpoints match the seven threads started, so every started thread is stopped
  // even though the window was never shown.
  EXPECT_EQ(Matching(checkpoints_, "stop:").size(), 7u);
  EXPECT_TRUE(GetGlobalEvent(kEventQuit).IsSet());
  DestroyForm();
  // Compared only after the form is destroyed, so neither the fatal close nor destruction may
  // write the settings file.
  EXPECT_EQ(ReadBytes(DataFile("config-2.db")), before);
}

TEST_F(MainFormTest, RefusedNoSoundDeviceShowsItsOwnFatalBox) {
  // This failure comes before the command-line step, which is therefore never recorded.
  GetMainFormHooks().initNoSoundDevice = [] { return false; };
  CreateForm();
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, L"Dummy device could not be initialized.");
  EXPECT_EQ(boxes_.Boxes()[0].caption, L"Fatal");
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(IndexOf("command line"), -1);
}

TEST_F(MainFormTest, RefusedVisualisationBitmapEndsBeforeAnyThreadStarts) {
  // Refusing every bitmap size makes the viz surfaces step fail. That step comes before the first
  // thread start in the order checked above, so no thread exists to be stopped.
  GetMainFormHooks().allowVizBitmap = [](int, int) { return false; };
  CreateForm();
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, L"Bitmaps graphics could not be created. Out of memory?");
  // Unlike the two device failures, this box is captioned with the program's name rather than
  // Fatal.
  EXPECT_EQ(boxes_.Boxes()[0].caption, L"Quorvel");
  EXPECT_EQ(boxes_.Boxes()[0].Icon(), MB_ICONERROR);
  EXPECT_TRUE(GetGlobalEvent(kEventQuit).IsSet());
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(Matching(checkpoints_, "start:").empty());
  // Settings are not read either, which matches settings coming after viz surfaces in the build
  // order.
  EXPECT_EQ(IndexOf("settings"), -1);
}

TEST_F(MainFormTest, EndOfPeakScanClosesOnlyWhenAskedOnTheCommandLine) {
  CreateForm();
  // Without the command-line flag, the message is handled, as its checkpoint shows, but the quit
  // event stays clear.
  messages::PostToMainWindow(messages::WM_MAIN_PEAK_SCAN_DONE);
  ASSERT_TRUE(QTest::qWaitFor([&] { return IndexOf("message:10021") >= 0; }, 5000));
  EXPECT_FALSE(GetGlobalEvent(kEventQuit).IsSet());

  // The flag is accepted even though the file named after it does not exist.
  EXPECT_TRUE(form_->HandleCommandLine(L"quorvel --exit-after-peak-scan /no/such.flac", true));
  EXPECT_TRUE(form_->ExitAfterPeakScan());
  messages::PostToMainWindow(messages::WM_MAIN_PEAK_SCAN_DONE);
  // The same message now leads to a full close within five seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return IndexOf("closed") >= 0; }, 5000));
  EXPECT_TRUE(GetGlobalEvent(kEventQuit).IsSet());
}

}  // namespace
}  // namespace mainwintest

namespace mainwintest {
namespace {

TEST_F(MainFormTest, CloseWhileTheFolderListerWaitsInASynchronisedCallEnds) {
  // The WAV file gives the lister something to find in the folder.
  data_.Write("music/a.wav", "RIFF");
  CreateForm();
  form_->OnBrowserLocation(0, L"", text::FileNameToWide(data_.File("music")));
  // The lister's job starts with a call the main thread has to run; hold
  // the main thread until that call is waiting, then close.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The main thread busy-waits here instead of running its event loop, so the lister's
  // synchronised call cannot be served and stays pending. The ten-second deadline keeps the wait
  // from spinning forever.
  while (!threads::HasPendingSynchronize() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(threads::HasPendingSynchronize());
  // The test passes only if the close returns while the lister is blocked in that call, and the
  // folder thread's stop is still recorded.
  CloseForm();
  EXPECT_GE(IndexOf("stop:folder"), 0);
  EXPECT_GE(IndexOf("closed"), 0);
  // Once quitting, a location change is ignored.
  form_->OnBrowserLocation(0, L"", text::FileNameToWide(data_.path()));
}

}  // namespace
}  // namespace mainwintest

namespace mainwintest {
namespace {

TEST_F(MainFormTest, AClosePendingInTheClosesOwnMessageProcessingRunsNoSecondClose) {
  CreateForm();
  // With this flag set, the peak-scan message asks for a close, which is how a second close
  // request is provoked.
  form_->SetExitAfterPeakScan(true);
  // Delivered while the close processes pending messages: it asks to close again.
  messages::PostToMainWindow(messages::WM_MAIN_PEAK_SCAN_DONE);
  // The message posted above is delivered only while this close is processing pending messages.
  CloseForm();
  EXPECT_GE(IndexOf("message:10028"), 0);
  // close and stop:service each appear once, so the nested request neither reran the close nor
  // repeated the thread shut-down.
  EXPECT_EQ(std::count(checkpoints_.begin(), checkpoints_.end(), "close"), 1);
  EXPECT_EQ(std::count(checkpoints_.begin(), checkpoints_.end(), "stop:service"), 1);
}

}  // namespace
}  // namespace mainwintest
