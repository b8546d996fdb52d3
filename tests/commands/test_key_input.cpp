// The keyboard, Space, wheel and media-key tables, without a window: what a
// key or turn matches and what its row queues.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <vector>

#include "commands/Actions.h"
#include "commands/KeyShortcuts.h"
#include "commands/MediaCommands.h"
#include "commands/SpaceKey.h"
#include "commands/WheelInput.h"
#include "core/Timers.h"
#include "support/QtTestApp.h"

using namespace core;
using namespace canvas;
using namespace commands;

namespace {

// One drained queue entry reduced to its id, its flags parameter and its seek parameter; the
// defaulted equality lets whole vectors of them be compared in one EXPECT_EQ.
struct Queued {
  int id;
  int flags;
  double seek;
  bool operator==(const Queued&) const = default;
};

// Runs one pass over the process-wide pending queue and records the items in the order RunPass
// visits them, front first; a missing flags or seek parameter reads as 0. The loops below rely on
// a pass leaving the queue empty, since each round expects only the two items it put there itself.
std::vector<Queued> Drain() {
  std::vector<Queued> out;
  GetPendingActions().RunPass([&](ActItem& item) {
    out.push_back({item.id, item.params.GetInt(kActParamFlags, 0),
                   item.params.GetDouble(kActParamSeek, 0.0)});
  });
  return out;
}

// ORed into the key code, so a single int carries both the key and its keypad flag, as
// MatchShortCut receives them.
constexpr int kPad = Qt::KeypadModifier;
// Modifier sets for the matchers. Matching is on exact modifiers: Ctrl+Right seeks, while
// Ctrl+Shift+Right matches nothing.
const TShiftState kNoMods;
const TShiftState kCtrl(ssCtrl);
const TShiftState kAlt(ssAlt);
const TShiftState kShift(ssShift);
const TShiftState kCtrlAlt = ssCtrl | ssAlt;
const TShiftState kShiftAlt = ssShift | ssAlt;
const TShiftState kCtrlShift = ssCtrl | ssShift;
const TShiftState kAll = TShiftState(ssCtrl) | ssShift | ssAlt;

// Each case gives a key, modifiers and context, and expects a row and whether the key is consumed.
// A None row is never consumed, so the key goes on to the focused control. An example is plain
// Right in the folder-tree context, where the tree expands and Ctrl+Right still seeks.
TEST(KeyTable, RowsByKeyModifiersAndContext) {
  KeyContext plain;
  KeyContext tree;
  tree.folderTreeActive = true;
  struct Case {
    int key;
    TShiftState mods;
    const KeyContext* ctx;
    KeyRow row;
    bool consumed;
  } cases[] = {
      {Qt::Key_Escape, kAll, &plain, KeyRow::EscapeClear, true},
      {Qt::Key_Tab, kNoMods, &plain, KeyRow::FocusCycle, true},
      {Qt::Key_Tab, kShift, &plain, KeyRow::VizNextOrShow, true},
      {Qt::Key_Space, kAlt, &plain, KeyRow::AltSpaceRandom, true},
      {Qt::Key_Space, kCtrlShift, &plain, KeyRow::SpaceTapHold, true},
      {Qt::Key_1 | kPad, kNoMods, &plain, KeyRow::SeekStart, true},
      {Qt::Key_2 | kPad, kNoMods, &plain, KeyRow::SeekMiddle, true},
      // Keypad rows need the keypad: the main row's digits and End (keypad
      // 1 without NumLock) match nothing.
      {Qt::Key_1, kNoMods, &plain, KeyRow::None, false},
      {Qt::Key_End | kPad, kNoMods, &plain, KeyRow::None, false},
      {Qt::Key_1 | kPad, kCtrl, &plain, KeyRow::None, false},
      {Qt::Key_F4, kNoMods, &plain, KeyRow::ToggleLeftPanel, true},
      {Qt::Key_F4, kCtrl, &plain, KeyRow::None, false},
      {Qt::Key_F5, kShift, &plain, KeyRow::RefreshFileList, true},
      {Qt::Key_F5, kCtrl, &plain, KeyRow::RefreshTree, true},
      {Qt::Key_F5, kNoMods, &tree, KeyRow::RefreshTree, true},
      {Qt::Key_F12, kNoMods, &plain, KeyRow::VizNextOrShow, true},
      {Qt::Key_F12, kShiftAlt, &plain, KeyRow::VizPrevious, true},
      {Qt::Key_F12, kCtrl, &plain, KeyRow::VizToggle, true},
      {Qt::Key_F12, kCtrlAlt, &plain, KeyRow::ReloadTheme, true},
      {Qt::Key_F12, kShift, &plain, KeyRow::None, false},
      {Qt::Key_Slash | kPad, kNoMods, &plain, KeyRow::LoopModeToggle, true},
      {Qt::Key_L, kCtrl, &plain, KeyRow::LoopModeToggle, true},
      {Qt::Key_Return, kNoMods, &plain, KeyRow::PlayFocusedFile, true},
      {Qt::Key_Enter | kPad, kNoMods, &tree, KeyRow::FocusFirstFile, true},
      {Qt::Key_Enter, kCtrl, &tree, KeyRow::ExploreBrowserFolder, true},
      {Qt::Key_Return, kCtrl, &plain, KeyRow::ExploreSelectedFiles, true},
      {Qt::Key_Return, kAlt, &plain, KeyRow::ShowProperties, true},
      {Qt::Key_Return, kCtrlShift, &plain, KeyRow::ExploreSelectedFileFolder, true},
      {Qt::Key_Return, kShift, &plain, KeyRow::None, false},
      {Qt::Key_0 | kPad, kNoMods, &plain, KeyRow::RampStopFree, true},
      {Qt::Key_Pause, kNoMods, &plain, KeyRow::MuteToggle, true},
      {Qt::Key_L, kCtrlAlt, &plain, KeyRow::LevelMeterToggle, true},
      {Qt::Key_I, kCtrlAlt, &plain, KeyRow::InfoBarToggle, true},
      {Qt::Key_H, kCtrlAlt, &plain, KeyRow::HeaderToggle, true},
      {Qt::Key_F, kCtrlAlt, &plain, KeyRow::FooterToggle, true},
      {Qt::Key_F, kCtrl, &plain, KeyRow::None, false},
      {Qt::Key_M, kAlt, &plain, KeyRow::MinimizeToTray, true},
      {Qt::Key_Right, kNoMods, &plain, KeyRow::SeekFwd, true},
      {Qt::Key_Left, kNoMods, &plain, KeyRow::SeekBwd, true},
      {Qt::Key_Right, kNoMods, &tree, KeyRow::None, false},  // the tree expands
      {Qt::Key_Right, kCtrl, &tree, KeyRow::SeekFwdLarge, true},
      {Qt::Key_Left, kCtrl, &plain, KeyRow::SeekBwdLarge, true},
      {Qt::Key_Right, kCtrlShift, &plain, KeyRow::None, false},  // exact modifiers
      {Qt::Key_Plus | kPad, kAlt, &plain, KeyRow::SelectByMask, true},
      {Qt::Key_Minus | kPad, kAlt, &plain, KeyRow::DeselectByMask, true},
      {Qt::Key_Plus | kPad, kCtrl, &plain, KeyRow::VolumeUp, true},
      {Qt::Key_Minus | kPad, kNoMods, &plain, KeyRow::VolumeDown, true},
      {Qt::Key_Minus, kNoMods, &plain, KeyRow::None, false},
      {Qt::Key_Alt, kAlt, &plain, KeyRow::Swallow, true},
      {Qt::Key_A, kNoMods, &plain, KeyRow::None, false},
  };
  for (const Case& c : cases) {
    // The key is printed in hex because keypad keys carry the Qt::KeypadModifier bit above the key
    // code.
    SCOPED_TRACE(testing::Message() << std::hex << c.key << " mods " << int(c.mods.Bits()));
    const KeyMatch m = MatchShortCut(c.key, c.mods, *c.ctx);
    EXPECT_EQ(m.row, c.row);
    EXPECT_EQ(m.consumed, c.consumed);
  }
}

// An inactive form consumes nothing. A pending quit swallows every key, even the unbound A. With a
// main menu a lone Alt is passed on, whereas the plain context's table row swallows it.
TEST(KeyTable, InactiveFormQuitAndMainMenu) {
  KeyContext inactive;
  inactive.formActive = false;
  EXPECT_FALSE(MatchShortCut(Qt::Key_F4, kNoMods, inactive).consumed);
  KeyContext quitting;
  quitting.quitRequested = true;
  EXPECT_EQ(MatchShortCut(Qt::Key_F4, kNoMods, quitting).row, KeyRow::Swallow);
  EXPECT_TRUE(MatchShortCut(Qt::Key_A, kNoMods, quitting).consumed);
  KeyContext withMenu;
  withMenu.hasMainMenu = true;
  EXPECT_FALSE(MatchShortCut(Qt::Key_Alt, kAlt, withMenu).consumed);
}

// The debounce starts fired, so the first F5 refreshes. The press at 200 ms falls inside the
// window and the press at 260 ms falls outside it.
TEST(KeyTable, F5TwiceWithinTheDebounceRefreshesOnce) {
  // Time moves only through AdvanceMs while the scoped source is installed, so the debounce sees
  // exact intervals.
  ManualPerfCounter clock;
  ScopedPerfCounterSource scope(&clock);
  FastDebounce debounce(kRefreshDebounceMs, /*fired=*/true);
  KeyContext c;
  c.refreshDue = [&] { return debounce.Poll(); };
  EXPECT_EQ(MatchShortCut(Qt::Key_F5, kNoMods, c).row, KeyRow::RefreshFileList);
  clock.AdvanceMs(200);
  // Not consumed: the focused control gets the second press.
  EXPECT_FALSE(MatchShortCut(Qt::Key_F5, kNoMods, c).consumed);
  // Other keys never poll the debounce.
  EXPECT_TRUE(MatchShortCut(Qt::Key_F4, kNoMods, c).consumed);
  clock.AdvanceMs(60);
  EXPECT_TRUE(MatchShortCut(Qt::Key_F5, kNoMods, c).consumed);
}

// The pending queue is shared by the whole process. Clearing it before and after each test stops
// items leaking from one test into another.
class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override { GetPendingActions().Clear(); }
  void TearDown() override { GetPendingActions().Clear(); }
};

// A queued Stop marks where the row's items land. For AltSpaceRandom the selection clear goes
// ahead of Stop and the random play, with kActFlagCentreReached, goes behind it, so one row can
// add at both ends.
TEST_F(QueueTest, KeyRowsQueueTheirActions) {
  EnqueueAction(kActStop, false);  // already waiting
  EXPECT_TRUE(EnqueueKeyRow(KeyRow::AltSpaceRandom));
  EXPECT_EQ(Drain(), (std::vector<Queued>{{kActPlaylistSelectionClear, 0, 0},
                                          {kActStop, 0, 0},
                                          {kActPlaylistPlayRandom, kActFlagCentreReached, 0}}));
  // The raw ids fix the action numbers these seek and volume rows use; each row's item lands ahead
  // of the waiting Stop.
  struct {
    KeyRow row;
    int id;
  } rows[] = {{KeyRow::SeekFwd, 14},      {KeyRow::SeekBwd, 16},  {KeyRow::SeekFwdLarge, 15},
              {KeyRow::SeekBwdLarge, 17}, {KeyRow::VolumeUp, 20}, {KeyRow::VolumeDown, 21}};
  for (const auto& r : rows) {
    EnqueueAction(kActStop, false);
    EXPECT_TRUE(EnqueueKeyRow(r.row));
    EXPECT_EQ(Drain(), (std::vector<Queued>{{r.id, 0, 0}, {kActStop, 0, 0}}));
  }
  // A row that is not a queue action returns false and adds nothing.
  EXPECT_FALSE(EnqueueKeyRow(KeyRow::ToggleLeftPanel));
  EXPECT_EQ(GetPendingActions().Size(), 0u);
}

// The Space machine on a manual clock with a sink that records.
class Space : public ::testing::Test, public SpaceKeySink {
 protected:
  // The sink overrides only record the machine's calls. SetHoldTimerEnabled stores whether the
  // machine wants ticks, and Run honours that flag.
  void PlayFocusedFile() override { calls.push_back("play"); }
  void TogglePause() override { calls.push_back("pause"); }
  void SetDimmed(bool on) override { calls.push_back(on ? "dim" : "undim"); }
  void SetHoldTimerEnabled(bool on) override { timerOn = on; }

  // Ticks every 50 ms for ms, as keyHoldTimer would.
  void Run(int ms) {
    // Ticks in steps of kSpaceHoldTimerMs while t < ms, so Run(100) with 50 ms steps advances the
    // clock twice and ticks twice if the timer is on. A stopped timer lets time pass with no Tick.
    for (int t = 0; t < ms; t += kSpaceHoldTimerMs) {
      clock.AdvanceMs(kSpaceHoldTimerMs);
      if (timerOn) machine.Tick();
    }
  }
  // The key is marked held before Press, so the machine sees it down when it decides to start the
  // hold timer.
  void Down() {
    machine.SetSpaceDown(true);
    machine.Press(playing);
  }

  ManualPerfCounter clock;
  ScopedPerfCounterSource scope{&clock};
  SpaceKeyMachine machine{*this};
  std::vector<std::string> calls;
  bool timerOn = false;
  // This is the one stream state here whose press starts the hold timer; the three states in
  // PausedDimmedOrStoppedActAtOnce act at once instead.
  SpaceStreamState playing{false, true, false};
};

// A release before the hold threshold pauses on the first tick after it. The machine then turns
// its timer off, so the further 500 ms adds nothing.
TEST_F(Space, ATapPausesOnceOnTheTickAfterRelease) {
  Down();
  Run(100);
  EXPECT_TRUE(calls.empty());
  machine.SetSpaceDown(false);
  Run(50);
  EXPECT_EQ(calls, std::vector<std::string>{"pause"});
  Run(500);
  EXPECT_EQ(calls, std::vector<std::string>{"pause"});
  EXPECT_FALSE(timerOn);
}

// There is still nothing at 200 ms held, and a dim by 400 ms. Release undims on the next ticks and
// never pauses, because a hold is not a tap.
TEST_F(Space, AHoldDimsAfterAQuarterSecondAndUndimsOnReleaseWithoutPausing) {
  Down();
  Run(200);
  EXPECT_TRUE(calls.empty());
  machine.Press(playing);  // key repeat
  Run(200);
  EXPECT_EQ(calls, std::vector<std::string>{"dim"});
  machine.SetSpaceDown(false);
  Run(100);
  EXPECT_EQ(calls, (std::vector<std::string>{"dim", "undim"}));
  EXPECT_FALSE(timerOn);
}

// The true last argument makes the release an auto-repeat, which the filter ignores, so Space
// stays down. Only the application deactivating lets go of it, and the next tick undims.
TEST_F(Space, LosingFocusMidHoldUndims) {
  testsupport_qt::EnsureApp();
  SpaceKeyFilter filter(machine);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
  QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QString(), true);
  QEvent deactivate(QEvent::ApplicationDeactivate);
  filter.eventFilter(nullptr, &press);
  machine.Press(playing);
  Run(300);
  filter.eventFilter(nullptr, &repeatRelease);  // auto-repeat: still held
  EXPECT_TRUE(machine.SpaceDown());
  EXPECT_EQ(calls, std::vector<std::string>{"dim"});
  filter.eventFilter(nullptr, &deactivate);
  Run(50);
  EXPECT_EQ(calls, (std::vector<std::string>{"dim", "undim"}));
}

// These three states act on Press itself and never start the timer. Paused and dimmed-by-an-action
// pause, while stopped plays the focused file.
TEST_F(Space, PausedDimmedOrStoppedActAtOnce) {
  machine.Press({false, false, false});  // paused: resumes without the timer
  EXPECT_EQ(calls, std::vector<std::string>{"pause"});
  EXPECT_FALSE(timerOn);
  machine.Press({false, true, true});  // dimmed by an action
  machine.Press({true, false, false});  // stopped
  EXPECT_EQ(calls, (std::vector<std::string>{"pause", "pause", "play"}));
  EXPECT_FALSE(timerOn);
}

// In the busy context a stream is opening. There Alt and Ctrl+Alt on the file list are swallowed
// instead of acting, and the plain wheel passes through unconsumed.
TEST(WheelTable, RowsByControlModifiersAndContext) {
  WheelContext none;
  WheelContext busy;
  busy.folderTreeActive = busy.fileListActive = busy.libraryTreeActive = true;
  busy.streamOpening = true;
  struct Case {
    WheelControl control;
    TShiftState mods;
    const WheelContext* ctx;
    WheelRow row;
    bool consumed;
  } cases[] = {
      {WheelControl::FolderTree, kAlt, &none, WheelRow::BrowserPrevNext, true},
      {WheelControl::FolderTree, kNoMods, &none, WheelRow::ScrollFolderTree, true},
      {WheelControl::FolderTree, kCtrl, &busy, WheelRow::None, false},
      {WheelControl::FileList, kAlt, &none, WheelRow::FileListPrevNext, true},
      {WheelControl::FileList, kCtrlAlt, &none, WheelRow::FileListRandom, true},
      {WheelControl::FileList, kAlt, &busy, WheelRow::Swallow, true},
      {WheelControl::FileList, kCtrlAlt, &busy, WheelRow::Swallow, true},
      {WheelControl::FileList, kNoMods, &busy, WheelRow::None, false},
      {WheelControl::LibraryTree, kAlt, &none, WheelRow::ScrollLibraryTree, true},
      {WheelControl::VertZoomPanel, kShift, &none, WheelRow::Zoom, true},
      {WheelControl::TimeDisplay, kNoMods, &busy, WheelRow::Seek, true},
      {WheelControl::VolumeArea, kCtrl, &none, WheelRow::Volume, true},
      {WheelControl::Other, kNoMods, &none, WheelRow::None, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.control));
    const WheelMatch m = MatchWheel(c.control, c.mods, *c.ctx);
    EXPECT_EQ(m.row, c.row);
    EXPECT_EQ(m.consumed, c.consumed);
  }
  EXPECT_FALSE(WheelRowSteps(WheelRow::ScrollFileList));
  EXPECT_TRUE(WheelRowSteps(WheelRow::Volume));
  // The zoom step depends on the current zoom: 0.05 at 0.95 but 0.15 at 1.0.
  EXPECT_DOUBLE_EQ(WheelZoomStep(0.95), 0.05);
  EXPECT_DOUBLE_EQ(WheelZoomStep(1.0), 0.15);
}

// One step per 120 units, the usual Qt notch: 8 × 15 = 120 gives exactly 1. Then +100 waits. The
// reversal drops it and starts from -100, so -20 makes -120 and gives -1. A new control starts
// over, and +240 on one control gives 2.
TEST(WheelAccumulatorTest, FineDeltasActOncePerNotchInOneDirectionOverOneControl) {
  WheelAccumulator acc;
  EXPECT_EQ(acc.Add(WheelControl::TimeDisplay, 0), 0);  // touchpad phase event
  int steps = 0;
  for (int i = 0; i < 8; ++i) steps += acc.Add(WheelControl::TimeDisplay, 15);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(acc.Add(WheelControl::TimeDisplay, 100), 0);
  EXPECT_EQ(acc.Add(WheelControl::TimeDisplay, -100), 0);  // turning back starts over
  EXPECT_EQ(acc.Add(WheelControl::TimeDisplay, -20), -1);
  EXPECT_EQ(acc.Add(WheelControl::TimeDisplay, -60), 0);
  EXPECT_EQ(acc.Add(WheelControl::VolumeArea, -60), 0);  // another control starts over
  EXPECT_EQ(acc.Add(WheelControl::VolumeArea, -60), -1);
  EXPECT_EQ(acc.Add(WheelControl::VolumeArea, 240), 2);
  EXPECT_EQ(acc.Add(WheelControl::VolumeArea, 0), 0);
}

TEST_F(QueueTest, WheelRowsQueueTheirActions) {
  WheelAccumulator acc;
  int steps = 0;
  for (int i = 0; i < 8; ++i) steps += acc.Add(WheelControl::TimeDisplay, 15);
  ASSERT_EQ(steps, 1);
  // One step up is passed as true, which queues a relative seek of -0.035.
  EXPECT_TRUE(EnqueueWheelRow(WheelRow::Seek, steps > 0));
  const std::vector<Queued> seek = Drain();
  ASSERT_EQ(seek.size(), 1u);
  EXPECT_EQ(seek[0].id, kActSeek);
  EXPECT_EQ(seek[0].flags, kActFlagRelative);
  EXPECT_NEAR(seek[0].seek, -0.035, 1e-6);  // up seeks back

  // Drained in reverse order of enqueueing, so these rows push at the front. Swallow and Volume
  // return false and queue nothing.
  EXPECT_TRUE(EnqueueWheelRow(WheelRow::BrowserPrevNext, true));
  EXPECT_TRUE(EnqueueWheelRow(WheelRow::FileListPrevNext, false));
  EXPECT_TRUE(EnqueueWheelRow(WheelRow::FileListRandom, true));
  EXPECT_FALSE(EnqueueWheelRow(WheelRow::Swallow, true));
  EXPECT_FALSE(EnqueueWheelRow(WheelRow::Volume, true));
  EXPECT_EQ(Drain(), (std::vector<Queued>{{kActPlaylistPlayRandom, kActFlagCentreReached, 0},
                                          {kActPlaylistPlayNext, 0, 0},
                                          {kActBrowserPlayPrevious, 0, 0}}));
}

// Each media key goes through AppCommandForKey and then MapAppCommand. AudioForward and
// AudioRewind are consumed yet carry action id 0, and VolumeUp is not consumed.
TEST_F(QueueTest, MediaKeysAndThumbButtons) {
  struct {
    int key;
    bool consumed;
    int id;
    int flags;
  } keys[] = {
      {Qt::Key_MediaNext, true, 32, 0x10000},   {Qt::Key_MediaPrevious, true, 33, 0x10000},
      {Qt::Key_MediaStop, true, 6, 0},          {Qt::Key_MediaPause, true, 4, 0},
      {Qt::Key_AudioForward, true, 0, 0},       {Qt::Key_AudioRewind, true, 0, 0},
      {Qt::Key_VolumeUp, false, 0, 0},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    const AppCommandResult r = MapAppCommand(AppCommandForKey(k.key));
    EXPECT_EQ(r.consumed, k.consumed);
    EXPECT_EQ(r.action.id, k.id);
    EXPECT_EQ(r.action.flags, k.flags);
    EXPECT_FALSE(IsPlayPauseKey(k.key));
  }
  // X11's XF86AudioPlay and the toggle key are the window's Play/Pause key,
  // never the play command that starts a file again.
  for (int key : {int(Qt::Key_MediaPlay), int(Qt::Key_MediaTogglePlayPause)}) {
    EXPECT_TRUE(IsPlayPauseKey(key));
    EXPECT_EQ(AppCommandForKey(key), kAppCmdNone);
  }
  struct {
    int button;
    bool random;
    int id;
    int flags;
  } thumbs[] = {{0, false, 33, 0x20000}, {0, true, 34, 0x20000}, {1, false, 1, 0},
                {2, true, 3, 0},         {3, false, 6, 0},       {4, false, 32, 0x20000},
                {4, true, 34, 0x20000},  {5, false, 0, 0}};
  // Button 0 and button 4 map to different actions depending on the random flag, and button 5 maps
  // to id 0.
  for (const auto& t : thumbs) {
    SCOPED_TRACE(t.button);
    const QueuedAction a = MapThumbButton(t.button, t.random);
    EXPECT_EQ(a.id, t.id);
    EXPECT_EQ(a.flags, t.flags);
  }
  // The thumb Next lands ahead of the waiting Stop, while the PlayPause command's action is
  // refused by EnqueueQueuedAction and adds nothing.
  EnqueueAction(kActStop, false);
  EXPECT_TRUE(EnqueueQueuedAction(MapThumbButton(kThumbNext, false)));
  EXPECT_FALSE(EnqueueQueuedAction(MapAppCommand(kAppCmdPlayPause).action));
  EXPECT_EQ(Drain(), (std::vector<Queued>{{32, 0x20000, 0}, {kActStop, 0, 0}}));
}

}  // namespace
