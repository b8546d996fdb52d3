// The sleep timer and the main menu inside the real main window: time from a
// manual performance counter, audio on the engine's manual clock, power
// requests recorded by a fake, boxes and input scripted, links recorded.
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

#include "MainFormFixture.h"
#include "app/AppInfo.h"
#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "commands/Actions.h"
#include "core/Timers.h"
#include "i18n/Formatting.h"
#include "platform/audiolib/Testing.h"
#include "platform/desktop/PowerActions.h"
#include "platform/forms/VclUtils.h"
#include "storage/CacheStorages.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"
#include "storage/Storages.h"
#include "support/WavFixture.h"
#include "support/WindowDriver.h"
#include "render/Theme.h"
#include "render/ThemeElements.h"

using namespace core;
using namespace audiolib;
using namespace canvas;
using namespace forms;
using namespace storage;
using namespace i18n;
using namespace render;
using namespace audio;
using namespace commands;
using namespace app;

namespace mainwintest {
namespace {

// Fake power actions that stand in for the real ones: each request appends its name to the
// fixture's `calls_`, runs `during` if one is set, and returns `accept`. The vector is borrowed,
// not owned, so it must outlive the fake.
class RecordingPower : public desktop::PowerActions {
 public:
  explicit RecordingPower(std::vector<std::string>* calls) : calls_(calls) {}
  bool Suspend() override { return Record("suspend"); }
  bool Hibernate() override { return Record("hibernate"); }
  bool PowerOff() override { return Record("poweroff"); }
  bool LogOff() override { return Record("logoff"); }
  bool Lock() override { return Record("lock"); }

  // What every request answers. Setting it to false makes the form treat the chosen sleep method
  // as refused, which is how the error-text tests get their footer message.
  bool accept = true;
  // Runs inside each request, before it answers.
  std::function<void()> during;

 private:
  // The name is recorded before `during` runs, so a callback already sees its own request in the
  // list. The callback runs before the answer is returned, so it observes the application exactly
  // at the moment of the request.
  bool Record(const char* what) {
    calls_->emplace_back(what);
    if (during) during();
    return accept;
  }
  std::vector<std::string>* calls_;
};

// Receives the links QDesktopServices would hand to a browser.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  // Registers this object for the https, http and file schemes, so any URL the form opens through
  // QDesktopServices reaches the `Open` slot instead of a browser.
  UrlRecorder() {
    for (const char* scheme : {"https", "http", "file"})
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
  }
  // Unregisters the same three schemes, so a later test gets the default handling back.
  ~UrlRecorder() override {
    for (const char* scheme : {"https", "http", "file"})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }
  QStringList urls;

 public slots:
  // Qt calls this slot by the name given to setUrlHandler, so renaming it without changing that
  // string would silently stop URLs from being recorded.
  void Open(const QUrl& url) { urls << url.toString(); }
};

class SleepAndMenuTest : public MainFormTest {
 protected:
  // Makes the audio clock manual before the base fixture sets up. Also turns off column
  // auto-alignment and empties the action queue, so each test sees only what it queues itself.
  // Finally it swaps in the recording power fake and keeps the previous implementation.
  void SetUp() override {
    audiolib::testing::SetManualClock(true);
    MainFormTest::SetUp();
    // The footer's texts are checked here: no column-fit notice of the small
    // test window may come over them, whenever its message arrives.
    ASSERT_TRUE(Database::Config().Set(config_keys::kAutoAlignColumns, false));
    GetPendingActions().Clear();
    // The fixture keeps a raw pointer to the fake, while ownership passes to the desktop layer
    // through SetPowerActions.
    auto power = std::make_unique<RecordingPower>(&calls_);
    power_ = power.get();
    previousPower_ = desktop::SetPowerActions(std::move(power));
  }
  // The saved power actions come back only after the base teardown. The queue is cleared again so
  // no action queued by this test reaches the next one.
  void TearDown() override {
    MainFormTest::TearDown();
    desktop::SetPowerActions(std::move(previousPower_));
    GetPendingActions().Clear();
  }

  void PlayTone() {
    // The tone file is written once per test and reused by later calls, because `wav_` stays set.
    if (wav_.empty()) wav_ = data_.Write("tone.wav", testsupport::ConstantWav(44100 * 4, 2, 44100, 8000));
    BassStream* stream = form_->Player().GetCurrentStream();
    // These ASSERTs leave only this helper on failure, not the calling test, because the helper
    // returns void.
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->OpenFile(text::FileNameToWide(wav_), false));
    ASSERT_TRUE(stream->Play(true));
  }
  // Checks the playing bit in the form's stream state mask, ignoring all other bits.
  bool Playing() const { return (form_->CurrentStreamState() & kStreamPlaying) != 0; }

  // Executing a method action selects how the timer ends. It is read when the countdown reaches
  // its deadline, so it must be set before `Start` or changed before that point.
  void SetMethod(TAction* action) { action->Execute(); }
  // Finds the Sleep Timer submenu item whose Tag equals the minutes asked for. If none matches, it
  // records a non-fatal failure and returns nullptr.
  TMenuItem* Preset(int minutes) {
    for (int i = 0; i < Ui().Get<TMenuItem>("pmoSleepMenu")->Count(); ++i)
      if (Ui().Get<TMenuItem>("pmoSleepMenu")->Items(i)->Tag == minutes)
        return Ui().Get<TMenuItem>("pmoSleepMenu")->Items(i);
    ADD_FAILURE() << "no preset of " << minutes << " min";
    return nullptr;
  }
  // Moves the counter to `seconds` after the start and ticks once.
  void TickAt(double seconds) {
    // The counter advances 1e9 units per second here. For example, 535.0 sets it to `start_ +
    // 535000000000`, and then one timer tick runs at that moment.
    clock_.SetNow(start_ + static_cast<std::int64_t>(seconds * 1e9));
    form_->SleepTimerTick(nullptr);
  }
  void Start(TMenuItem* item) {
    // `start_` is read before the click, so every later `TickAt` offset is measured from the
    // moment the countdown began.
    start_ = clock_.Now();
    item->Click();
  }
  double FadeSeconds() const {
    // The fade step is a gain change per sample at 44100 Hz and is negative while fading out, so
    // `-1 / (step * 44100)` gives the fade length in seconds. For example, a step of -1/2646000
    // gives 60. The result is 0 when no fade runs.
    const SampleFade& fade = form_->Fades().CurrentFade();
    return fade.IsRunning() ? -1.0 / (fade.Step() * 44100.0) : 0.0;
  }
  // The actions fn queues. It runs inside a pass of the queue, so the
  // window's own pass returns at once and leaves them waiting here.
  static std::vector<std::int32_t> ActionsQueuedBy(const std::function<void()>& fn) {
    // The carrier item gives the first pass something to run `fn` on. The second pass collects the
    // ids left in the queue, in queue order.
    ActItem carrier;
    carrier.state = 1;
    GetPendingActions().Push(carrier, false);
    GetPendingActions().RunPass([&](ActItem&) { fn(); });
    std::vector<std::int32_t> ids;
    GetPendingActions().RunPass([&](ActItem& item) { ids.push_back(item.id); });
    return ids;
  }
  // Opens the main menu with its button and clicks `item` of Sleep Timer.
  static void ChooseSleepItem(testsupport::WindowDriver& driver, const QString& item) {
    // Waiting for no open menu, both before and after, keeps a menu left over from an earlier step
    // from taking this click. It also ensures the next step starts with every menu closed. If a
    // menu step finds nothing, the remaining steps are skipped and the test continues.
    EXPECT_TRUE(QTest::qWaitFor([] { return !testsupport::WindowDriver::OpenMenu(); }, 5000));
    driver.Click("btnMenu");
    QMenu* menu = testsupport::WindowDriver::WaitForMenu();
    if (menu) menu = testsupport::WindowDriver::OpenSubmenu(menu, QStringLiteral("Sleep Timer"));
    if (menu) testsupport::WindowDriver::ClickMenuItem(menu, item);
    EXPECT_TRUE(QTest::qWaitFor([] { return !testsupport::WindowDriver::OpenMenu(); }, 5000));
  }
  std::wstring SleepText() const { return Ui().Get<TLabel>("labSleepTimer")->Caption(); }
  std::wstring Footer() const { return Ui().Get<TLabel>("labFooterText")->Caption(); }

  // The manual counter must be declared before `clockScope_`. The scope installs the counter as
  // the counter source for the fixture's lifetime and is destroyed before the counter.
  ManualPerfCounter clock_;
  ScopedPerfCounterSource clockScope_{&clock_};
  // Counter value at the last `Start`, or set by hand when the countdown is started through the
  // menu.
  std::int64_t start_ = 0;
  // Names of the power requests received, in call order.
  std::vector<std::string> calls_;
  // Borrowed pointer to the installed fake; the desktop layer owns it.
  RecordingPower* power_ = nullptr;
  std::unique_ptr<desktop::PowerActions> previousPower_;
  // Path of the tone file, empty until the first `PlayTone`.
  std::string wav_;
};

TEST_F(SleepAndMenuTest, StopFadesTheLastMinuteAndStopsAFileStartedDuringIt) {
  // Deadline at 600 s: the 60 s fade starts at 535 s, so it ends 5 s before the deadline. One
  // second earlier, at 534 s, no fade is running yet.
  CreateForm();
  PlayTone();
  SetMethod(Ui().Get<TAction>("actSleepMethodStop"));
  Start(Preset(10));
  EXPECT_EQ(SleepText().rfind(L"Stopping in ", 0), 0u) << text::WideToUtf8(SleepText());
  EXPECT_TRUE(Ui().Get<TPanel>("panSleepTimer")->Visible());

  TickAt(534.0);
  EXPECT_EQ(FadeSeconds(), 0.0);
  TickAt(535.0);
  EXPECT_NEAR(FadeSeconds(), 60.0, 0.01);

  // A file started after the fade began is not faded; the deadline queues
  // the stop action at the front.
  TickAt(570.0);
  PlayTone();
  ASSERT_TRUE(Playing());
  // At the deadline the stop action is the only one queued, and the method Stop makes no power
  // request.
  EXPECT_EQ(ActionsQueuedBy([&] { TickAt(600.0); }), std::vector<std::int32_t>{kActStop});
  EXPECT_EQ(SleepText(), L"Stopping now");
  EXPECT_TRUE(calls_.empty());
  TickAt(601.0);
  EXPECT_FALSE(Ui().Get<TPanel>("panSleepTimer")->Visible());
  EXPECT_EQ(SleepText(), L"");
  EXPECT_FALSE(form_->SleepTimerActive());
}

TEST_F(SleepAndMenuTest, LockNeverFadesAndAbortKeepsARunningFade) {
  // The Lock method neither fades nor stops playback: nothing fades at 590 s, and at 600 s Lock is
  // requested while the tone keeps playing.
  CreateForm();
  PlayTone();
  SetMethod(Ui().Get<TAction>("actSleepMethodLock"));
  Start(Preset(10));
  TickAt(590.0);
  EXPECT_EQ(FadeSeconds(), 0.0);
  TickAt(600.0);
  EXPECT_EQ(calls_, std::vector<std::string>{"lock"});
  EXPECT_TRUE(Playing());

  // Abort inside the last minute: the panel goes, the fade goes on.
  SetMethod(Ui().Get<TAction>("actSleepMethodSuspend"));
  Start(Preset(10));
  TickAt(550.0);
  // At 550 s the fade that began at 535 s is running.
  EXPECT_GT(FadeSeconds(), 0.0);
  TickAt(560.0);
  form_->labSleepTimerAbortClick(nullptr);
  EXPECT_FALSE(Ui().Get<TPanel>("panSleepTimer")->Visible());
  EXPECT_FALSE(form_->SleepTimerActive());
  EXPECT_GT(FadeSeconds(), 0.0);
  // The one call is still the earlier lock, so the aborted Suspend was never requested.
  EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(SleepAndMenuTest, RefusedOrUnknownMethodsShowTheError) {
  // With `accept` false, Suspend is requested once and the refusal puts the error in the footer.
  CreateForm();
  const std::wstring error = L"There was a problem entering the sleep mode you selected.";
  power_->accept = false;
  SetMethod(Ui().Get<TAction>("actSleepMethodSuspend"));
  Start(Preset(15));
  TickAt(900.0);
  EXPECT_EQ(calls_, std::vector<std::string>{"suspend"});
  EXPECT_NE(Footer().find(error), std::wstring::npos);

  // A stored method nobody knows: no word, then the error.
  form_->ClearStatus();
  form_->SetSleepTimerMethod(0);
  Start(Preset(10));
  // Method 0 has no word of its own, so the countdown text begins with " in ".
  EXPECT_EQ(SleepText().rfind(L" in ", 0), 0u) << text::WideToUtf8(SleepText());
  TickAt(600.0);
  EXPECT_NE(Footer().find(error), std::wstring::npos);
  // The unknown method reaches no power request, yet it still shows the same error.
  EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(SleepAndMenuTest, PowerOffAndLogOffSaveTheSettingsFirst) {
  // The stored method is reset to 1 before each pass, so a stored value equal to the action's Tag
  // can only come from a save made before the power request, which `during` reads at that moment.
  CreateForm();
  for (TAction* action :
       {Ui().Get<TAction>("actSleepMethodPowerOff"), Ui().Get<TAction>("actSleepMethodLogOff")}) {
    Database::Config().SetInt(config_keys::kSleepTimerMethod.name, 1);
    SetMethod(action);
    int stored = 0;
    power_->during = [&] { stored = Database::Config().Get(config_keys::kSleepTimerMethod); };
    Start(Preset(10));
    TickAt(600.0);
    EXPECT_EQ(stored, action->Tag);
  }
  EXPECT_EQ(calls_, (std::vector<std::string>{"poweroff", "logoff"}));
}

TEST_F(SleepAndMenuTest, CustomMinutesStartOnlyForSensibleNumbers) {
  // Both decimal separators give 30 s. The fade is then 30 - 5 = 25 s and starts at once.
  CreateForm();
  PlayTone();
  SetMethod(Ui().Get<TAction>("actSleepMethodStop"));
  for (const wchar_t* entry : {L"0.5", L"0,5"}) {
    boxes_.Enter(std::wstring(entry));
    Start(Ui().Get<TMenuItem>("pmoSleepCustom"));
    EXPECT_TRUE(form_->SleepTimerActive()) << text::WideToUtf8(entry);
    // Thirty seconds: the fade starts at once and ends 5 s early.
    EXPECT_NEAR(FadeSeconds(), 25.0, 0.01);
    std::wstring thirty;
    FormatDurationText(thirty, 30000, true);
    EXPECT_EQ(SleepText(), L"Stopping in " + thirty);
    // Aborting and resetting the fade between the two entries makes the next `FadeSeconds` read a
    // fresh fade.
    form_->AbortSleepTimer();
    form_->ResetFade();
  }
  // The first query asks for minutes with 10 as the default.
  EXPECT_EQ(boxes_.Queries().front(), L"Sleep Timer|Enter minutes:|10");

  for (const wchar_t* entry : {L"abc", L"inf", L"1e9", L"", L"nan"}) {
    // Each unparsable entry shows exactly one box with the parser's message and starts nothing;
    // cancelling (nullopt) shows no box at all.
    const size_t before = boxes_.Boxes().size();
    boxes_.Enter(std::wstring(entry));
    Start(Ui().Get<TMenuItem>("pmoSleepCustom"));
    EXPECT_FALSE(form_->SleepTimerActive()) << text::WideToUtf8(entry);
    ASSERT_EQ(boxes_.Boxes().size(), before + 1) << text::WideToUtf8(entry);
    EXPECT_EQ(boxes_.Boxes().back().text,
              L"'" + std::wstring(entry) + L"' is not a valid floating point value.");
  }
  // Cancel: nothing at all.
  const size_t before = boxes_.Boxes().size();
  boxes_.Enter(std::nullopt);
  Start(Ui().Get<TMenuItem>("pmoSleepCustom"));
  EXPECT_FALSE(form_->SleepTimerActive());
  EXPECT_EQ(boxes_.Boxes().size(), before);
}

// Through the menu: Custom with 0 or less starts nothing and says nothing;
// a refused method's error stays until the next countdown starts.
TEST_F(SleepAndMenuTest, ZeroStartsNothingAndANewCountdownTakesTheErrorAway) {
  // Each entry of zero or less gets one query but no box, and leaves the panel hidden.
  TfrmMain& form = ShowActiveForm();
  testsupport::WindowDriver driver(form);
  for (const wchar_t* entry : {L"0", L"-5", L"-0,5"}) {
    const size_t boxes = boxes_.Boxes().size();
    const size_t queries = boxes_.Queries().size();
    boxes_.Enter(std::wstring(entry));
    ChooseSleepItem(driver, QStringLiteral("Custom..."));
    EXPECT_EQ(boxes_.Queries().size(), queries + 1) << text::WideToUtf8(entry);
    EXPECT_EQ(boxes_.Boxes().size(), boxes) << text::WideToUtf8(entry);
    EXPECT_FALSE(form.SleepTimerActive()) << text::WideToUtf8(entry);
    EXPECT_FALSE(Ui().Get<TPanel>("panSleepTimer")->Visible());
  }

  // The footer's earlier notice "3 files, 2 MB" is replaced by the refusal error. A new countdown
  // restores the notice and hides the clear button.
  const std::wstring error = L"Error: There was a problem entering the sleep mode you selected.";
  form.ShowNotification(0, L"3 files, 2 MB", -1);
  power_->accept = false;
  SetMethod(Ui().Get<TAction>("actSleepMethodSuspend"));
  // The menu click does not pass through `Start`, so the base time for `TickAt` is set by hand.
  start_ = clock_.Now();
  ChooseSleepItem(driver, QStringLiteral("In 10 min"));
  TickAt(600.0);
  ASSERT_EQ(Footer(), error);
  start_ = clock_.Now();
  ChooseSleepItem(driver, QStringLiteral("In 15 min"));
  EXPECT_TRUE(form.SleepTimerActive());
  EXPECT_EQ(Footer(), L"3 files, 2 MB");
  EXPECT_FALSE(Ui().Get<TSpeedButton>("btnFooterClearNotify")->Visible());
  // Another notice is not the timer's to take away.
  form.ShowNotification(4, L"Something else.", -1);
  ChooseSleepItem(driver, QStringLiteral("In 30 min"));
  // A kind-4 notice shows with the "Error: " prefix and outlives the start of the next countdown.
  EXPECT_EQ(Footer(), L"Error: Something else.");
}

TEST_F(SleepAndMenuTest, RemainingTimeNeedsAMinute) {
  // With the tone playing, the remaining-time item starts no timer and explains why in the footer.
  CreateForm();
  PlayTone();
  Ui().Get<TMenuItem>("pmoSleepRemaining")->Click();
  EXPECT_FALSE(form_->SleepTimerActive());
  EXPECT_NE(Footer().find(L"Remaining time in playing track must be at least a minute long."),
            std::wstring::npos);
}

TEST_F(SleepAndMenuTest, MenuChecksFollowTheStateAtEachOpening) {
  CreateForm();
  // Checks and captions change only when the menu opens, so each state test opens and closes it
  // first.
  OpenAndCloseMainMenu();
  EXPECT_FALSE(Ui().Get<TMenuItem>("pmoSleepAbort")->Visible());
  EXPECT_TRUE(Ui().Get<TMenuItem>("pmoSleepMethod3")->Checked());
  EXPECT_EQ(Ui().Get<TMenuItem>("pmoSleepMethodMenu")->Caption(), L"Suspend ...");

  // Both splash clicks read the unchanged check mark: the same value twice.
  const bool splash = Ui().Get<TMenuItem>("pmoInterfaceShowSplash")->Checked();
  // Each click reads the check mark, which is not updated until the next opening, so both clicks
  // store `!splash`.
  Ui().Get<TMenuItem>("pmoInterfaceShowSplash")->Click();
  Ui().Get<TMenuItem>("pmoInterfaceShowSplash")->Click();
  EXPECT_EQ(Database::Config().Get(config_keys::kShowSplash), !splash);

  // The header item hides the header and the next opening unchecks it.
  ASSERT_TRUE(Ui().Get<TMenuItem>("pmoInterfaceHeader")->Checked());
  Ui().Get<TMenuItem>("pmoInterfaceHeader")->Click();
  OpenAndCloseMainMenu();
  EXPECT_FALSE(Ui().Get<TPanel>("panHeader")->Visible());
  EXPECT_FALSE(Ui().Get<TMenuItem>("pmoInterfaceHeader")->Checked());

  // Stay on top acts and is stored at once.
  Ui().Get<TMenuItem>("pmoWindowStayOnTop")->Click();
  EXPECT_EQ(form_->FormStyle(), fsStayOnTop);
  EXPECT_TRUE(Database::Config().Get(config_keys::kStayOnTop));

  // The disabled cache stays checked at every opening.
  Ui().Get<TMenuItem>("pmoAppDisableWaveformCache")->Click();
  EXPECT_FALSE(GetGlobalEvent(kEventPeakCacheOn).IsSet());
  EXPECT_EQ(Footer(), L"Waveform cache is now disabled.");
  for (int opening = 0; opening < 2; ++opening) {
    OpenAndCloseMainMenu();
    EXPECT_TRUE(Ui().Get<TMenuItem>("pmoAppDisableWaveformCache")->Checked());
  }
  Ui().Get<TMenuItem>("pmoAppDisableWaveformCache")->Click();
  EXPECT_TRUE(GetGlobalEvent(kEventPeakCacheOn).IsSet());
  EXPECT_EQ(Footer(), L"Waveform cache is now enabled.");

  // A running timer shows Abort.
  Start(Preset(10));
  OpenAndCloseMainMenu();
  EXPECT_TRUE(Ui().Get<TMenuItem>("pmoSleepAbort")->Visible());
}

// The texts the menu shows for a submenu's items, keys after a tab.
QStringList ItemTexts(TMenuItem* menu) {
  // The QAction's text carries the shortcut after a tab, unlike the item's Caption.
  QStringList texts;
  for (int i = 0; i < menu->Count(); ++i) texts << menu->Items(i)->QtAction()->text();
  return texts;
}

// Matches top-level captions exactly, ampersand included. It returns nullptr after a non-fatal
// failure.
TMenuItem* Submenu(TPopupMenu* popup, const std::wstring& caption) {
  for (int i = 0; i < popup->Items()->Count(); ++i)
    if (popup->Items()->Items(i)->Caption() == caption) return popup->Items()->Items(i);
  ADD_FAILURE() << "no submenu " << text::WideToUtf8(caption);
  return nullptr;
}

TEST_F(SleepAndMenuTest, TheMenuShowsItsKeysAndTheSidebarItemActs) {
  CreateForm();
  TMenuItem* viz = Submenu(Ui().Get<TPopupMenu>("pmMenuButton"), L"Visualization");
  TMenuItem* ui = Submenu(Ui().Get<TPopupMenu>("pmMenuButton"), L"&Interface");
  ASSERT_TRUE(viz && ui);
  EXPECT_EQ(ItemTexts(viz).front(), QStringLiteral("&Cycle\tF12"));
  const QStringList expected = {
      QStringLiteral("Show visualization\tCtrl+F12"), QStringLiteral("Show sidebar\tF4"),
      QStringLiteral("Show header\tCtrl+Alt+H"),      QStringLiteral("Show information bar\tCtrl+Alt+I"),
      QStringLiteral("Show level meter\tCtrl+Alt+L"), QStringLiteral("Show footer\tCtrl+Alt+F"),
      QStringLiteral("Show time")};
  EXPECT_EQ(ItemTexts(ui).mid(0, expected.size()), expected);
  EXPECT_EQ(Ui().Get<TMenuItem>("pmoSleepMenu")->Parent(),
            Ui().Get<TPopupMenu>("pmMenuButton")->Items());
  EXPECT_EQ(Ui().Get<TMenuItem>("pmoSleepMenu")->Caption(), L"&Sleep Timer");

  // "Show sidebar" toggles the left panel; its check follows the panel.
  TMenuItem* sidebar = ui->Items(1);
  const bool shown = Ui().Get<TPanel>("panLeft")->Visible();
  // Checks follow the panel only after the action lists update, which is why each comparison is
  // preceded by an update.
  TActionList::UpdateAllLists();
  EXPECT_EQ(sidebar->Checked(), shown);
  sidebar->Click();
  EXPECT_EQ(Ui().Get<TPanel>("panLeft")->Visible(), !shown);
  TActionList::UpdateAllLists();
  EXPECT_EQ(sidebar->Checked(), !shown);
  sidebar->Click();
  EXPECT_EQ(Ui().Get<TPanel>("panLeft")->Visible(), shown);
}

TEST_F(SleepAndMenuTest, ClearingTheCacheAsksFirstAndSaysWhatHappened) {
  CreateForm();
  Database::WaveformStorage& cache = Database::Waveform();
  // 100000 bytes of peaks under id 1 give the clear command something to remove.
  std::vector<unsigned char> peaks(100000, 7);
  ASSERT_TRUE(cache.WritePeaks(1, peaks.data(), peaks.size(), Database::FileStat{}));

  // Answering No keeps the peaks readable; only Yes clears them and reports in the footer.
  boxes_.Answer(IDNO);
  Ui().Get<TMenuItem>("pmoAppClearWaveformCache")->Click();
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].caption, L"Clear cache");
  EXPECT_EQ(boxes_.Boxes()[0].Icon(), MB_ICONWARNING);
  std::vector<unsigned char> read;
  EXPECT_TRUE(cache.ReadPeaks(1, Database::FileStat{}, read));

  boxes_.Answer(IDYES);
  Ui().Get<TMenuItem>("pmoAppClearWaveformCache")->Click();
  read.clear();
  EXPECT_FALSE(cache.ReadPeaks(1, Database::FileStat{}, read));
  EXPECT_EQ(Footer(), L"Waveform cache was cleared.");
}

TEST_F(SleepAndMenuTest, LinksOpenOnlyAfterYesWithTheWholeAddress) {
  UrlRecorder recorder;
  CreateForm();
  boxes_.Answer(IDNO);
  Ui().Get<TMenuItem>("pmoHelpWeb")->Click();
  EXPECT_TRUE(recorder.urls.isEmpty());
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].caption, L"Quorvel Web");
  EXPECT_NE(boxes_.Boxes()[0].text.find(std::wstring(appinfo::kMakerAddress) + L"\n\n"),
            std::wstring::npos);
  // The question shows the bare address, followed by a blank line, without the app parameter. Only
  // the opened URL carries "?app=1".
  EXPECT_EQ(boxes_.Boxes()[0].text.find(L"app=1"), std::wstring::npos);

  boxes_.Answer(IDYES);
  Ui().Get<TMenuItem>("pmoHelpTwitter")->Click();
  ASSERT_EQ(recorder.urls.size(), 1);
  EXPECT_TRUE(recorder.urls[0].endsWith(QStringLiteral("?app=1"))) << recorder.urls[0].toStdString();

  // The donation page opens without a question.
  form_->OpenDonatePage();
  EXPECT_EQ(boxes_.Boxes().size(), 2u);
  ASSERT_EQ(recorder.urls.size(), 2);
  EXPECT_TRUE(recorder.urls[1].endsWith(QStringLiteral("/donate/?app=1")));

  // So does a press on the second watermark, once: then it is the clicked
  // one, and a press seeks as usual.
  form_->SetWatermarkSlot(4);
  Ui().Get<TPaintBox>("pbViz")->OnMouseMove(Ui().Get<TPaintBox>("pbViz"), TShiftState(), 20, 10);
  EXPECT_EQ(Ui().Get<TPaintBox>("pbViz")->cursor().shape(), Qt::PointingHandCursor);
  Ui().Get<TPaintBox>("pbViz")->OnMouseDown(Ui().Get<TPaintBox>("pbViz"), mbLeft, TShiftState(), 20,
                                            10);
  EXPECT_EQ(form_->WatermarkSlot(), 5);
  ASSERT_EQ(recorder.urls.size(), 3);
  EXPECT_TRUE(recorder.urls[2].endsWith(QStringLiteral("/donate/?app=1")));
  Ui().Get<TPaintBox>("pbViz")->OnMouseDown(Ui().Get<TPaintBox>("pbViz"), mbLeft, TShiftState(), 20,
                                            10);
  EXPECT_EQ(recorder.urls.size(), 3);
  EXPECT_EQ(boxes_.Boxes().size(), 2u);
}

TEST_F(SleepAndMenuTest, TheHeaderLogoAndTheDonateLabelOpenTheirPages) {
  UrlRecorder recorder;
  CreateForm();
  form_->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_, 5000));
  testsupport::WindowDriver driver(*form_);

  boxes_.Answer(IDYES);
  driver.Click("imgHeaderLogo");
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].caption, L"Quorvel on the Interwebs");
  ASSERT_EQ(recorder.urls.size(), 1);
  EXPECT_TRUE(recorder.urls[0].endsWith(QStringLiteral("?app=1")));

  // The donation link reads "Donate", all of it, at the information bar's
  // right end.
  TLabel* donate = Ui().Get<TLabel>("labInfoDonate");
  EXPECT_EQ(donate->Caption(), L"Donate");
  EXPECT_TRUE(donate->isVisible());
  EXPECT_GE(donate->contentsRect().width(),
            donate->fontMetrics().horizontalAdvance(donate->text()));
  // The label's right edge equals the panel width minus one, so it is flush with the bar's right
  // end.
  EXPECT_EQ(donate->geometry().right(), Ui().Get<TPanel>("panInfoBar")->width() - 1);

  const Theme& theme = form_->GetTheme();
  // Hovering the label switches its color to the header error color; moving the pointer elsewhere
  // on the bar restores the light info-bar color.
  driver.Move("labInfoDonate", driver.At("labInfoDonate"));
  EXPECT_EQ(Ui().Get<TLabel>("labInfoDonate")->Font().Color,
            theme.GetColor(ThemeElement::HeaderErrorText));
  driver.Move("panInfoBar", QPoint(2, 2));
  EXPECT_EQ(Ui().Get<TLabel>("labInfoDonate")->Font().Color,
            theme.GetColor(ThemeElement::InfoBarLightText));
  // A press anywhere on it opens the page, without a question, and never
  // moves the window.
  const int drags = forms::WindowDragsStarted();
  driver.Click("labInfoDonate", driver.At("labInfoDonate", 0.1));
  EXPECT_EQ(boxes_.Boxes().size(), 1u);  // no question
  ASSERT_EQ(recorder.urls.size(), 2);
  EXPECT_TRUE(recorder.urls[1].endsWith(QStringLiteral("/donate/?app=1")));
  driver.Click("labInfoDonate", driver.At("labInfoDonate", 0.9), Qt::RightButton);
  EXPECT_EQ(forms::WindowDragsStarted(), drags);
}

// The status text and "Abort" stand side by side, their text on the
// footer's line (as high as the footer's own text) and "Abort" underlined.
TEST_F(SleepAndMenuTest, AbortStandsBesideTheCountdownOnTheFootersLine) {
  TfrmMain& form = ShowActiveForm();
  testsupport::WindowDriver driver(form);
  EXPECT_FALSE(Ui().Get<TPanel>("panSleepTimer")->isVisible());
  SetMethod(Ui().Get<TAction>("actSleepMethodStop"));
  start_ = clock_.Now();
  ChooseSleepItem(driver, QStringLiteral("In 10 min"));
  // One tick after the start puts the countdown text in the label before the geometry is read.
  TickAt(1.0);
  ASSERT_TRUE(Ui().Get<TPanel>("panSleepTimer")->isVisible());
  ASSERT_EQ(SleepText().rfind(L"Stopping in ", 0), 0u);
  const QRect text = Ui().Get<TLabel>("labSleepTimer")->geometry();
  const QRect abort = Ui().Get<TLabel>("labSleepTimerAbort")->geometry();
  const int textWidth = Ui().Get<TLabel>("labSleepTimer")
                            ->fontMetrics()
                            .horizontalAdvance(QString::fromStdWString(SleepText()));
  EXPECT_GE(text.width(), textWidth);
  EXPECT_LE(text.right(), abort.left());
  EXPECT_LE(abort.right(), Ui().Get<TPanel>("panSleepTimer")->width());
  EXPECT_EQ(Ui().Get<TLabel>("labSleepTimerAbort")->Caption(), L"Abort");
  EXPECT_LE(Ui().Get<TPanel>("panSleepTimer")->geometry().right(),
            Ui().Get<TPanel>("panFooter")->width());

  // The footer's own line says "Stopping" too: the same letters, so the
  // same rows of ink when the lines stand at one height.
  form.ShowNotification(0, L"Stopping", -1);
  ASSERT_EQ(Ui().Get<TLabel>("labFooterText")->Caption(), L"Stopping");
  QWidget* footer = Ui().Get<TPanel>("panFooter");
  const QImage picture = footer->grab().toImage();
  // The footer's middle pixel is taken as the background for every label scanned below.
  const QColor background = picture.pixelColor(footer->width() / 2, footer->height() / 2);
  struct Ink {
    int top = -1, bottom = -1, left = -1, right = -1;
    int widestRow = 0;  // the most inked pixels in one row
  };
  auto inkIn = [&](const char* name) {
    QWidget* label = driver.Find(name);
    const QRect r(label->mapTo(footer, QPoint(0, 0)), label->size());
    Ink ink;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      int inRow = 0;
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = picture.pixelColor(x, y);
        // A pixel counts as ink when its summed RGB distance from the background is 120 or more.
        // For example, a pixel 40 off in each channel counts, while one 39 off in each does not.
        if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                std::abs(c.blue() - background.blue()) < 120)
          continue;
        ++inRow;
        if (ink.top < 0) ink.top = y;
        ink.bottom = y;
        ink.left = ink.left < 0 ? x : std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
      }
      ink.widestRow = std::max(ink.widestRow, inRow);
    }
    return ink;
  };
  const Ink status = inkIn("labFooterText");
  const Ink countdown = inkIn("labSleepTimer");
  const Ink link = inkIn("labSleepTimerAbort");
  ASSERT_GE(status.top, 0);
  ASSERT_GE(countdown.top, 0);
  ASSERT_GE(link.top, 0);
  EXPECT_NEAR(countdown.top, status.top, 1);
  EXPECT_NEAR(countdown.bottom, status.bottom, 1);
  EXPECT_NEAR(link.top, countdown.top, 2);
  // The underline: one row inked across nearly the whole word.
  EXPECT_GE(link.widestRow, (link.right - link.left + 1) * 8 / 10);
  // The underline may sit below the countdown's letters but not more than 2 rows above their
  // bottom.
  EXPECT_GT(link.bottom, countdown.bottom - 3);
}

TEST_F(SleepAndMenuTest, TheExitMethodRequestsTheQuit) {
  CreateForm();
  ASSERT_FALSE(GetGlobalEvent(kEventQuit).IsSet());
  // Method 2 reports success while only setting the quit event, which it leaves for the rest of
  // the application to act on.
  EXPECT_TRUE(form_->ExecuteSleepMethod(2));
  EXPECT_TRUE(GetGlobalEvent(kEventQuit).IsSet());
}

}  // namespace
}  // namespace mainwintest

#include "test_sleep_and_menu.moc"
