// The window's periphery through the real main window: the splash screen
// and its fade on a manual clock, minimizing to the tray with and without a
// tray, the stop-mode overlay on a recording taskbar layer, the
// visualisation menus and buttons, the pitch-distribution panel and a
// failing waveform-cache clear.
#include <sqlite3.h>

#include <QPointer>

#include "MainFormFixture.h"
#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "core/Timers.h"
#include "mainwin/PitchDistCell.h"
#include "mainwin/SplashForm.h"
#include "platform/audiolib/Testing.h"
#include "platform/forms/VclUtils.h"
#include "platform/qvlib/Taskbar.h"
#include "storage/CacheStorages.h"
#include "storage/Storages.h"
#include "support/WavFixture.h"

using namespace core;
using namespace forms;
using namespace qvlib;
using namespace storage;
using namespace render;
using namespace audio;
using namespace mainwin;

namespace mainwintest {
namespace {

// Runs the real window with the audio engine's manual clock, a fake performance counter for the
// splash and a taskbar layer that records each call.
class ShellWindowTest : public MainFormTest {
 protected:
  void SetUp() override {
    // The manual clock is set before the base SetUp, so everything built there runs on it.
    audiolib::testing::SetManualClock(true);
    MainFormTest::SetUp();
    SetTaskbarLayer(layer_);
  }
  // Undoes what the tests change: the taskbar layer, the forced tray availability and the PNG root
  // that the overlay test points elsewhere.
  void TearDown() override {
    MainFormTest::TearDown();
    SetTaskbarLayer(nullptr);
    TTrayIcon::ForceTrayAvailability(std::nullopt);
    forms::SetPngResourceRoot(QStringLiteral(":/png/"));
  }

  // The splash's date is fixed by this option; the lambda captures the numbers by value because it
  // outlives this call.
  static SplashOptions OnDate(int year, int month, int day) {
    SplashOptions options;
    options.today = [=] { return QDate(year, month, day); };
    return options;
  }
  // Moves the fake counter on and lets the splash's timer tick.
  void TickSplash(TfrmSplash* splash, int ms) {
    // The counter moves by exactly ms before the timer handler is called directly, so the splash
    // sees only the time the test gives it.
    clock_.AdvanceMs(ms);
    splash->splashTimerTimer(nullptr);
  }
  void PlayTone() {
    // 44100 * 4 frames at 44100 Hz, four seconds of stereo.
    const std::string wav = data_.Write("tone.wav", testsupport::ConstantWav(44100 * 4, 2, 44100, 8000));
    BassStream* stream = form_->Player().GetCurrentStream();
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->OpenFile(text::FileNameToWide(wav), false));
    ASSERT_TRUE(stream->Play(true));
  }
  // Keys reach the window's table only while it is active.
  void PressAltM() {
    // Activates the window and waits until it is active; before that the key would not reach its
    // table.
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_, 5000));
    QTest::keyClick(form_, Qt::Key_M, Qt::AltModifier);
  }
  // Keeps only the overlay calls, in the order the layer recorded them.
  std::vector<RecordingTaskbarLayer::Call> Overlays() const {
    std::vector<RecordingTaskbarLayer::Call> calls;
    for (const auto& call : layer_->Calls())
      if (call.op == RecordingTaskbarLayer::Op::Overlay) calls.push_back(call);
    return calls;
  }

  ManualPerfCounter clock_;
  // Declared after clock_, so it is built after the counter and removed before it, installing
  // clock_ as the counter source for the fixture's lifetime.
  ScopedPerfCounterSource clockScope_{&clock_};
  std::shared_ptr<RecordingTaskbarLayer> layer_ = std::make_shared<RecordingTaskbarLayer>();
};

// ---- Splash ---------------------------------------------------------------------

TEST_F(ShellWindowTest, SplashPictureFollowsTheDate) {
  // 1 to 2 January and 24 to 25 December choose their own pictures; the days on either side of
  // each range use the plain one.
  const struct {
    int month, day;
    const char* picture;
  } cases[] = {{1, 1, "splash_bmp_ny"}, {1, 2, "splash_bmp_ny"}, {1, 3, "splash_bmp"},
               {12, 23, "splash_bmp"},  {12, 24, "splash_bmp_xm"}, {12, 25, "splash_bmp_xm"},
               {12, 26, "splash_bmp"}};
  for (const auto& c : cases) {
    // A QPointer is used so that a splash which deletes itself reads as null; here it is deleted
    // explicitly each round.
    QPointer<TfrmSplash> splash = new TfrmSplash(OnDate(2027, c.month, c.day));
    EXPECT_EQ(splash->PictureName(), c.picture) << c.month << "/" << c.day;
    EXPECT_TRUE(splash->HasPicture());
    // The size is the same for every picture.
    EXPECT_EQ(splash->size(), QSize(404, 262));
    delete splash.data();
  }
}

TEST_F(ShellWindowTest, SplashHoldsOneSecondThenFadesAtMostEvery30ms) {
  QPointer<TfrmSplash> splash = new TfrmSplash(OnDate(2027, 6, 1));
  ASSERT_TRUE(splash->isVisible());
  // The fade is requested by posting to the splash's message target, as the window does.
  ASSERT_TRUE(messages::MessageDispatcher::Post(messages::MessageTarget::Splash,
                                                messages::WM_SPLASH_FADE_OUT));
  ASSERT_TRUE(QTest::qWaitFor([&] { return splash && splash->FadeRequested(); }, 5000));

  // 10 ms steps: the picture stays whole for a second, then each change is
  // at least 30 ms after the last, down to 0 about a second later.
  std::vector<std::pair<int, int>> changes;  // (ms since the request, alpha)
  int last = splash->Alpha();
  // The loop ends when the splash is gone, when its timer stops or after 3000 ms; the first tick
  // advances 0 ms, so ms counts from the request.
  for (int ms = 0; splash && splash->SplashTimer()->Enabled() && ms < 3000; ms += 10) {
    TickSplash(splash, ms == 0 ? 0 : 10);
    // Only changes of alpha are recorded, each with the time it happened.
    if (splash->Alpha() != last) changes.emplace_back(ms, last = splash->Alpha());
  }
  ASSERT_FALSE(changes.empty());
  // The first change comes no earlier than 1000 ms after the request, and the last one reaches 0
  // by 2100 ms.
  EXPECT_GE(changes.front().first, 1000);
  EXPECT_EQ(changes.back().second, 0);
  EXPECT_LE(changes.back().first, 2100);
  // Consecutive changes are at least 30 ms apart and strictly decrease.
  for (size_t i = 1; i < changes.size(); ++i) {
    EXPECT_GE(changes[i].first - changes[i - 1].first, 30);
    EXPECT_LT(changes[i].second, changes[i - 1].second);
  }
  // After the fade the splash deletes itself.
  EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, 5000));
}

TEST_F(ShellWindowTest, SplashWithoutAPictureClosesInCreation) {
  // The first round uses an empty picture folder, and the second adds a file that is not an image.
  const std::string folder = data_.File("pictures");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  for (const bool broken : {false, true}) {
    if (broken) data_.Write("pictures/Splash_BMP.png", "not a picture");
    SplashOptions options = OnDate(2027, 6, 1);
    options.pictureFolder = QString::fromStdString(folder);
    QPointer<TfrmSplash> splash = new TfrmSplash(options);
    // Without a usable picture the splash is never shown, does not register as the splash target,
    // and deletes itself.
    EXPECT_FALSE(splash->HasPicture());
    EXPECT_FALSE(splash->isVisible());
    EXPECT_FALSE(messages::MessageDispatcher::Instance()->HasTarget(messages::MessageTarget::Splash));
    EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, 5000));
  }
}

TEST_F(ShellWindowTest, SplashFadesOutOnceTheWindowIsBuilt) {
  QPointer<TfrmSplash> splash = new TfrmSplash(OnDate(2027, 6, 1));
  bool splashDuringConstruction = false;
  // The hook runs at named points of the window's construction; at the "command line" point it
  // records whether the splash is still showing.
  GetMainFormHooks().checkpoint = [&](std::string_view what) {
    if (what == "command line") splashDuringConstruction = splash && splash->isVisible();
  };
  CreateForm();
  EXPECT_TRUE(splashDuringConstruction);
  ASSERT_TRUE(QTest::qWaitFor([&] { return splash && splash->FadeRequested(); }, 5000));
  // 2100 ms in 10 ms steps covers the one-second hold and the fade measured in the earlier test.
  for (int ms = 0; splash && ms <= 2100; ms += 10) TickSplash(splash, 10);
  EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, 5000));
}

TEST_F(ShellWindowTest, AKeyClosesTheSplashAndTheWindowPostsNothing) {
  QPointer<TfrmSplash> splash = new TfrmSplash(OnDate(2027, 6, 1));
  QTest::keyClick(splash.data(), Qt::Key_Escape);
  // The key unregisters the splash's target at once, before the splash is gone.
  EXPECT_FALSE(messages::MessageDispatcher::Instance()->HasTarget(messages::MessageTarget::Splash));
  EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, 5000));

  // A handler that counts what still arrives for the splash.
  int received = 0;
  // The guard object is given as the registration's context object.
  QObject guard;
  CreateForm();
  // Registered once the window is built, so anything its construction posted to the splash target
  // and still queued would reach this handler before the marker.
  messages::MessageDispatcher::Instance()->RegisterTarget(
      messages::MessageTarget::Splash, &guard, [&](const messages::AppMessage&) -> intptr_t {
        ++received;
        return 0;
      });
  // A marker posted after construction arrives after anything it posted.
  messages::MessageDispatcher::Post(messages::MessageTarget::Splash, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return received > 0; }, 5000));
  // Only the marker arrives, so the construction posted nothing to the closed splash.
  EXPECT_EQ(received, 1);
  // Unregistered before guard and received go out of scope.
  messages::MessageDispatcher::Instance()->UnregisterTarget(messages::MessageTarget::Splash);
}

// ---- Tray and overlay -------------------------------------------------------------

TEST_F(ShellWindowTest, WithoutATrayAltMMinimizesWithoutHiding) {
  TTrayIcon::ForceTrayAvailability(false);
  CreateForm();
  ASSERT_TRUE(form_->isVisible());
  // Without a tray, Alt+M minimizes the window but leaves it visible, with no tray icon, no
  // balloon and no tray minimize counted.
  PressAltM();
  EXPECT_TRUE(form_->isMinimized());
  EXPECT_TRUE(form_->isVisible());
  EXPECT_FALSE(Ui().Get<TTrayIcon>("trayIcon")->Visible());
  EXPECT_EQ(Ui().Get<TTrayIcon>("trayIcon")->BalloonsShown(), 0);
  EXPECT_EQ(form_->TrayMinimizeCount(), 0);
}

TEST_F(ShellWindowTest, ToTheTrayWithOneBalloonAndBackByAClick) {
  TTrayIcon::ForceTrayAvailability(true);
  CreateForm();
  // The caption is what the tray's hint shows after the dash.
  form_->SetCaption(L"tone.wav");
  for (int round = 1; round <= 2; ++round) {
    // Alt+M runs MinimizeToTray; the second round calls it directly, since
    // offscreen the key releases of the first went to the hidden window.
    if (round == 1)
      PressAltM();
    else
      form_->MinimizeToTray();
    EXPECT_FALSE(form_->isVisible()) << round;
    EXPECT_TRUE(Ui().Get<TTrayIcon>("trayIcon")->Visible()) << round;
    EXPECT_EQ(Ui().Get<TTrayIcon>("trayIcon")->Hint(), L"Quorvel - tone.wav");
    // BalloonsShown is still 1 in the second round: only the first trip to the tray shows a
    // balloon, while TrayMinimizeCount counts both.
    EXPECT_EQ(Ui().Get<TTrayIcon>("trayIcon")->BalloonsShown(), 1) << round;
    EXPECT_EQ(form_->TrayMinimizeCount(), round);
    if (round == 1) {
      EXPECT_EQ(Ui().Get<TTrayIcon>("trayIcon")->BalloonTitle, L"Quorvel minized to tray.");
      EXPECT_EQ(Ui().Get<TTrayIcon>("trayIcon")->BalloonTimeout, 2500);
    }
    // A tray click shows the window again, removes the icon and resets the hint to the bare name.
    Ui().Get<TTrayIcon>("trayIcon")->OnClick(Ui().Get<TTrayIcon>("trayIcon"));
    EXPECT_TRUE(form_->isVisible()) << round;
    EXPECT_FALSE(form_->isMinimized()) << round;
    EXPECT_FALSE(Ui().Get<TTrayIcon>("trayIcon")->Visible()) << round;
    EXPECT_EQ(Ui().Get<TTrayIcon>("trayIcon")->Hint(), L"Quorvel");
  }
  // "Always minimize to tray" sends a plain minimize there too.
  Ui().Get<TMenuItem>("pmoWindowMinimizeToTray")->Click();
  // With the option on, a plain minimize also goes to the tray, which makes the third tray
  // minimize.
  form_->SetWindowState(wsMinimized);
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(form_->TrayMinimizeCount(), 3);
}

// The window hides only once the tray shows its icon: a tray that has not
// taken the icon when the wait ends leaves a normal minimize (the icon
// goes); one that takes it later hides the window with the first balloon.
TEST_F(ShellWindowTest, TheWindowHidesOnlyOnceTheTrayShowsTheIcon) {
  TTrayIcon::ForceTrayAvailability(true);
  // The tray holds the icon without showing it until TakeHeldIcon is called.
  TTrayIcon::ForceTrayHoldsIcons(true);
  CreateForm();
  ASSERT_TRUE(form_->isVisible());
  TTrayIcon* tray = Ui().Get<TTrayIcon>("trayIcon");
  TTimer* wait = Ui().Get<TTimer>("trayWaitTimer");
  // At first the window is only minimized: the icon is set but not shown, and no balloon appears.
  PressAltM();
  EXPECT_TRUE(form_->isMinimized());
  EXPECT_TRUE(form_->isVisible());
  EXPECT_TRUE(tray->Visible());
  EXPECT_FALSE(tray->Shown());
  EXPECT_EQ(tray->BalloonsShown(), 0);
  // The wait timer stops on its own once its time is up.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !wait->Enabled(); }, 10000));
  // When the wait ends without the tray showing the icon, the window stays normally minimized and
  // the icon is removed.
  EXPECT_TRUE(form_->isMinimized());
  EXPECT_TRUE(form_->isVisible());
  EXPECT_FALSE(tray->Visible());
  EXPECT_EQ(tray->Hint(), L"Quorvel");
  EXPECT_EQ(tray->BalloonsShown(), 0);
  EXPECT_EQ(form_->TrayMinimizeCount(), 0);

  // Back, and to the tray again: this time the tray takes the icon.
  form_->setWindowState(Qt::WindowNoState);
  ASSERT_FALSE(form_->isMinimized());
  // On the second try the window stays visible while the wait timer runs.
  form_->MinimizeToTray();
  EXPECT_TRUE(form_->isVisible());
  EXPECT_TRUE(wait->Enabled());
  // Once the tray takes the icon, the window hides, the timer stops and the first balloon shows.
  tray->TakeHeldIcon();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_FALSE(wait->Enabled());
  EXPECT_TRUE(tray->Shown());
  EXPECT_EQ(tray->BalloonsShown(), 1);
  EXPECT_EQ(tray->BalloonTitle, L"Quorvel minized to tray.");
  EXPECT_EQ(form_->TrayMinimizeCount(), 1);
  tray->OnClick(tray);
  EXPECT_TRUE(form_->isVisible());
  EXPECT_FALSE(tray->Visible());
}

TEST_F(ShellWindowTest, StopModeShowsItsOverlayAndAMissingIconClearsIt) {
  CreateForm();
  // Calls recorded while the window was built are dropped, so the counts below start at zero.
  layer_->Clear();
  form_->SetStopMode(1, true);
  auto calls = Overlays();
  ASSERT_EQ(calls.size(), 1u);
  // The call's a field carries the overlay's id, which the window also reports; 0 in a later call
  // clears the overlay, and the window then reports -1.
  EXPECT_EQ(calls[0].a, 3000u);
  EXPECT_EQ(calls[0].text, L"Stop mode active");
  EXPECT_EQ(form_->TaskbarOverlayId(), 3000);

  form_->SetStopMode(0, true);
  calls = Overlays();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].a, 0u);
  EXPECT_EQ(form_->TaskbarOverlayId(), -1);

  // The icon cannot be had: stop mode on still clears.
  forms::SetPngResourceRoot(QString::fromStdString(data_.File("none/")));
  form_->SetStopMode(1, true);
  calls = Overlays();
  // Even then a third overlay call is made, and it clears the overlay.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].a, 0u);
  EXPECT_EQ(form_->TaskbarOverlayId(), -1);
}

// ---- Visualisation menus ---------------------------------------------------------

TEST_F(ShellWindowTest, VisualisationItemsAndButtons) {
  CreateForm();
  // A WAV has to be playing for the visualisation types below to be chosen against real music.
  PlayTone();
  // The events view needs tracker music: a WAV shows the waveform.
  form_->SelectVizType(vizAnalyzerLog, true);
  Ui().Get<TMenuItem>("pmoVizEvents")->Click();
  EXPECT_EQ(form_->GetVizSettings().vizType, vizWaveform);
  EXPECT_EQ(Ui().Get<TSpeedButton>("btnVizType")->Hint(), L"Waveform (F12 to cycle)");
  EXPECT_FALSE(Ui().Get<TSpeedButton>("btnVizType")->icon().isNull());

  Ui().Get<TMenuItem>("pmoVizAnalyzerLin")->Click();
  EXPECT_EQ(form_->GetVizSettings().vizType, vizAnalyzerLin);
  EXPECT_EQ(Ui().Get<TSpeedButton>("btnVizType")->Hint(),
            L"Frequency Analyzer: Linear (F12 to cycle)");
  // The menu's checks are compared after it has been opened and closed once.
  OpenAndCloseMainMenu();
  EXPECT_TRUE(Ui().Get<TMenuItem>("pmoVizAnalyzerLin")->Checked());
  EXPECT_FALSE(Ui().Get<TMenuItem>("pmoVizWaveform")->Checked());

  // Left press forward (4 -> 1), right press backward (1 -> 4); the click
  // itself has no handler.
  QTest::mousePress(Ui().Get<TSpeedButton>("btnVizType"), Qt::LeftButton);
  EXPECT_EQ(form_->GetVizSettings().vizType, vizWaveform);
  QTest::mousePress(Ui().Get<TSpeedButton>("btnVizType"), Qt::RightButton);
  EXPECT_EQ(form_->GetVizSettings().vizType, vizAnalyzerLin);
  // A hidden visualisation is shown by the press, nothing cycles.
  form_->SetVizVisible(0, false);
  QTest::mousePress(Ui().Get<TSpeedButton>("btnVizType"), Qt::LeftButton);
  EXPECT_TRUE(Ui().Get<TPanel>("panViz")->Visible());
  EXPECT_EQ(form_->GetVizSettings().vizType, vizAnalyzerLin);

  // Styles and flags.
  Ui().Get<TMenuItem>("pmoVizWfsOutline")->Click();
  EXPECT_EQ(form_->GetVizSettings().waveformStyle, wfsOutline);
  Ui().Get<TMenuItem>("pmoVizAnsOutline")->Click();
  EXPECT_EQ(form_->AnalyzerStyle(), 1);
  Ui().Get<TMenuItem>("pmoVizNoShadePlayed")->Click();
  Ui().Get<TMenuItem>("pmoVizHideMouseCursor")->Click();
  Ui().Get<TMenuItem>("pmoVizEventsModePitch")->Click();
  // The shading item sets kWaveformNoPlayedShade, and a second click below clears it again.
  EXPECT_EQ(form_->GetVizSettings().waveformFlags & kWaveformNoPlayedShade, kWaveformNoPlayedShade);
  // vizFlags is exactly kVizHideMouse, so none of the other items set a flag there.
  EXPECT_EQ(form_->GetVizSettings().vizFlags, kVizHideMouse);
  EXPECT_EQ(form_->GetVizSettings().eventsMode, kEventsByPitch);
  Ui().Get<TMenuItem>("pmoVizNoShadePlayed")->Click();
  EXPECT_EQ(form_->GetVizSettings().waveformFlags & kWaveformNoPlayedShade, 0u);
  OpenAndCloseMainMenu();
  EXPECT_TRUE(Ui().Get<TMenuItem>("pmoVizWfsOutline")->Checked());
  EXPECT_TRUE(Ui().Get<TMenuItem>("pmoVizAnsOutline")->Checked());
  EXPECT_TRUE(Ui().Get<TMenuItem>("pmoVizHideMouseCursor")->Checked());
  EXPECT_FALSE(Ui().Get<TMenuItem>("pmoVizNoShadePlayed")->Checked());
}

TEST_F(ShellWindowTest, MergeAndMixAreOneGroupThatMayBeAllUp) {
  CreateForm();
  // Only the two mono bits of the waveform flags are kept.
  auto monoBits = [&] { return form_->GetVizSettings().waveformFlags & (kWaveformMonoMerge | kWaveformMonoMix); };
  Ui().Get<TSpeedButton>("btnTransMonoMix")->Click();
  EXPECT_EQ(monoBits(), kWaveformMonoMix);
  // Merge replaces mix instead of adding to it: the two buttons form one group.
  Ui().Get<TSpeedButton>("btnTransMonoMerge")->Click();
  EXPECT_EQ(monoBits(), kWaveformMonoMerge);
  EXPECT_TRUE(Ui().Get<TSpeedButton>("btnTransMonoMerge")->Down());
  EXPECT_FALSE(Ui().Get<TSpeedButton>("btnTransMonoMix")->Down());
  // Clicking the button that is down raises it, leaving both buttons up and no mono bit set.
  Ui().Get<TSpeedButton>("btnTransMonoMerge")->Click();
  EXPECT_EQ(monoBits(), 0u);
  EXPECT_FALSE(Ui().Get<TSpeedButton>("btnTransMonoMerge")->Down());
}

TEST_F(ShellWindowTest, ZoomClickResetsAndTheClampShows) {
  CreateForm();
  // 100 is cut to 20.00 and 0 is raised to 0.05; a click on the panel resets the factor to 1.00.
  form_->SetVertZoomFactor(100.0f, false);
  EXPECT_EQ(Ui().Get<TPanel>("panVertZoomFactor")->Caption(), L"20.00");
  form_->SetVertZoomFactor(0.0f, false);
  EXPECT_EQ(Ui().Get<TPanel>("panVertZoomFactor")->Caption(), L"0.05");
  QTest::mouseClick(Ui().Get<TPanel>("panVertZoomFactor"), Qt::LeftButton);
  EXPECT_EQ(Ui().Get<TPanel>("panVertZoomFactor")->Caption(), L"1.00");
}

// ---- Pitch distribution ------------------------------------------------------------

TEST_F(ShellWindowTest, PitchPanelIsBuiltHiddenAndARightPressHidesIt) {
  CreateForm();
  // The panel is hidden at creation, with a grid of one column and 100 rows and a close label
  // whose caption is empty.
  EXPECT_FALSE(Ui().Get<TPanel>("panPitchDist")->Visible());
  EXPECT_EQ(Ui().Get<TDrawGrid>("dgPitchDist")->ColCount(), 1);
  EXPECT_EQ(Ui().Get<TDrawGrid>("dgPitchDist")->RowCount(), 100);
  EXPECT_EQ(Ui().Get<TLabel>("labPitchDistClose")->Caption(), L"");
  Ui().Get<TPanel>("panPitchDist")->Show();
  // A left press leaves the panel showing; only a right press hides it.
  QTest::mousePress(Ui().Get<TLabel>("labPitchDistClose"), Qt::LeftButton);
  EXPECT_TRUE(Ui().Get<TPanel>("panPitchDist")->Visible());
  QTest::mousePress(Ui().Get<TLabel>("labPitchDistClose"), Qt::RightButton);
  EXPECT_FALSE(Ui().Get<TPanel>("panPitchDist")->Visible());
}

TEST(PitchDistCell, NamesFrequenciesAndBars) {
  using mainwin::LayoutPitchCell;
  using mainwin::PitchDistributionItem;
  // With no items, the cell in column 0, row 0 says "Waiting..." and every other cell says
  // nothing.
  EXPECT_EQ(LayoutPitchCell(0, 0, 10, 100, {}).waitingText, L"Waiting...");
  EXPECT_EQ(LayoutPitchCell(0, 1, 10, 100, {}).waitingText, L"");

  const std::vector<PitchDistributionItem> items = {
      {60, 50.0, 261.6256}, {69, 0.0, 440.0}, {71, 250.0, 493.88}, {-1, -5.0, 8.0}};
  const struct {
    int row;
    int barRight;
    const wchar_t* note;
    const wchar_t* frequency;
  } cases[] = {{0, 60, L"C", L"261.6 Hz"},
               {1, 10, L"A", L"0,0 Hz"},
               {2, 110, L"B", L"493.9 Hz"},
               {3, 10, L"B", L"0,0 Hz"}};
  for (const auto& c : cases) {
    const mainwin::PitchCellLayout cell = LayoutPitchCell(0, c.row, 10, 100, items);
    ASSERT_TRUE(cell.barRight) << c.row;
    EXPECT_EQ(*cell.barRight, c.barRight) << c.row;
    EXPECT_EQ(cell.noteName, c.note) << c.row;
    EXPECT_EQ(cell.frequencyText, c.frequency) << c.row;
    EXPECT_EQ(cell.waitingText, L"");
  }
  // A row past the last item gets no bar, and neither does column 1.
  EXPECT_FALSE(LayoutPitchCell(0, 4, 10, 100, items).barRight);
  EXPECT_FALSE(LayoutPitchCell(1, 0, 10, 100, items).barRight);
}

// ---- Waveform cache -------------------------------------------------------------

TEST_F(ShellWindowTest, AFailedCacheClearIsReportedAsAnError) {
  CreateForm();
  Database::WaveformStorage& cache = Database::Waveform();
  // The authorizer denies every DROP TABLE on the cache's handle, so the clear fails.
  sqlite3_set_authorizer(
      cache.HandleForTesting(),
      [](void*, int action, const char*, const char*, const char*, const char*) {
        return action == SQLITE_DROP_TABLE ? SQLITE_DENY : SQLITE_OK;
      },
      nullptr);
  // The confirmation box is answered yes, so the clear is really attempted.
  boxes_.Answer(IDYES);
  Ui().Get<TMenuItem>("pmoAppClearWaveformCache")->Click();
  // The authorizer is removed right after the click, so no later statement on this handle is
  // refused.
  sqlite3_set_authorizer(cache.HandleForTesting(), nullptr, nullptr);
  // The failure appears in the footer as an error.
  EXPECT_EQ(form_->FooterTextShown(), L"Error: Waveform cache could not be cleared.");
}

}  // namespace
}  // namespace mainwintest
