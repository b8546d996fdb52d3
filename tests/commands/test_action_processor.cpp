// The action processor's handlers against a recording host: what each
// type asks of the player, the list and the window, and in which order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/ActionProcessor.h"

using namespace core;
using namespace config;
using namespace commands;

namespace {

// An ActionHost that logs each side effect as a string and answers queries from plain fields the
// tests set. Rows are pointers into `rows`, so stepping past either end of the list gives a null
// row.
class FakeHost : public ActionHost {
 public:
  std::vector<std::string> log;
  // Starting stream state; the tests compare it with the exact values the handlers write.
  std::uint32_t state = 0x1;
  bool paused = false;
  int focusedIndex = 0;
  int advanceMode = 0, stopMode = 0, playMode = 0;
  float volume = 0.5f;
  bool muted = false, dimmed = false, minimized = false;
  std::vector<int> rows{0, 1, 2};
  // An index into `rows`; -1 makes ReferenceRow return null.
  int reference = 0;   // index into rows, -1 none
  int randomPick = 0;  // what RandomRow draws
  int randomDraws = 0;
  // When set, FocusNextFolder pushes onto this queue, so the tests can watch items added from
  // inside a running handler.
  PendingActions* queue = nullptr;

  void Note(std::string s) { log.push_back(std::move(s)); }
  bool Logged(const std::string& s) const {
    return std::find(log.begin(), log.end(), s) != log.end();
  }
  // Counts exact matches, so a test can tell one beep from two.
  int Count(const std::string& s) const { return int(std::count(log.begin(), log.end(), s)); }
  // Returns null outside `rows`, which makes next-after-last and previous-before-first give no
  // row.
  Row RowAt(int i) { return i >= 0 && i < int(rows.size()) ? &rows[std::size_t(i)] : nullptr; }
  // Reads back the index stored in the row, or -1 for null; focus entries are logged as
  // "Focus(-1...)" for a null row.
  static int IndexOf(Row r) { return r ? *static_cast<int*>(r) : -1; }

  std::uint32_t StreamState() const override { return state; }
  void SetStreamState(std::uint32_t s) override { state = s; }
  bool IsStreamPaused() const override { return paused; }
  int FocusedListIndex() const override { return focusedIndex; }
  int AdvanceMode() const override { return advanceMode; }
  int StopMode() const override { return stopMode; }
  int PlayMode() const override { return playMode; }
  void PlayControllerBeep() override { Note("beep"); }
  void PlaySwitchSample(bool on) override { Note(on ? "switch_1" : "switch_2"); }
  bool FocusFirstFile() override { Note("FocusFirstFile"); return true; }
  bool SetPaused(bool p) override { Note(p ? "SetPaused(1)" : "SetPaused(0)"); return true; }
  int PauseOrResume() override { Note("PauseOrResume"); return 1; }
  bool PlayActiveFile(bool, double) override { Note("PlayActiveFile"); return true; }
  void CaptureMaintainedPosition() override { Note("Capture"); }
  void StopPlayback() override { Note("StopPlayback"); }
  void FreeStreams() override { Note("FreeStreams"); }
  void CancelSelectionEdit() override { Note("CancelSelectionEdit"); }
  void RampVolumeThenQueue(int mode, int now, int after, int ms) override {
    Note("Ramp(" + std::to_string(mode) + "," + std::to_string(now) + "," +
         std::to_string(after) + "," + std::to_string(ms) + ")");
  }
  bool SeekToRatio(double f) override { Note("SeekTo(" + std::to_string(f) + ")"); return true; }
  bool SeekByRatio(double d) override { Note("SeekBy(" + std::to_string(d) + ")"); return true; }
  bool SeekStreamToRatio(double f) override {
    // Logs only whether the ratio lies in [0, 1), so a test can check that a random seek stays in
    // range.
    Note(f >= 0.0 && f < 1.0 ? "StreamSeek" : "StreamSeek out of range");
    return true;
  }
  float UserVolume() const override { return volume; }
  void SetUserVolume(float v) override { volume = v; }
  bool IsMuted() const override { return muted; }
  void SetMuted(bool m) override { muted = m; Note(m ? "Mute" : "Unmute"); }
  void RememberMuteVolume() override { Note("Remember"); }
  void RestoreMuteVolume() override { Note("Restore"); }
  void ApplyVolume(int ms) override { Note("Apply(" + std::to_string(ms) + ")"); }
  void ShowVolumeValueText() override { Note("ValueText"); }
  bool IsDimmed() const override { return dimmed; }
  void SetDimmed(bool d) override { dimmed = d; }
  void SetStopMode(int m) override { stopMode = m; }
  void UpdatePlayState() override { Note("UpdatePlayState"); }
  void UpdatePlayPosition() override { Note("UpdatePlayPosition"); }
  void DrawLevelMeter() override { Note("DrawLevelMeter"); }
  void ComposeNow() override { Note("ComposeNow"); }
  void ComposeVisualization() override { Note("ComposeVisualization"); }
  void ClearCaption() override { Note("ClearCaption"); }
  Row ReferenceRow() override { return RowAt(reference); }
  Row NextSelectableRow(Row r) override { return RowAt(IndexOf(r) + 1); }
  Row PreviousSelectableRow(Row r) override { return RowAt(IndexOf(r) - 1); }
  Row FirstVisibleRow() override { return RowAt(0); }
  // Counts each draw, so a test can see how many tries a random pick makes before giving up.
  Row RandomRow() override {
    ++randomDraws;
    return RowAt(randomPick);
  }
  // Logged as e.g. "Focus(2,play,centre)", so a test can check both the row and the flags.
  void FocusRowByCode(Row r, bool play, bool centre) override {
    Note("Focus(" + std::to_string(IndexOf(r)) + (play ? ",play" : "") +
         (centre ? ",centre" : "") + ")");
  }
  void ClearFileSelection() override { Note("ClearFileSelection"); }
  void SetSelectFirstOnListed(bool s) override { Note(s ? "SelectFirst(1)" : "SelectFirst(0)"); }
  void FocusNextFolder() override {
    Note("NextFolder");
    // A handler that pushes: to the back runs in this pass, to the front
    // in the next.
    if (queue) {
      queue->Push(ActItem{kActComposeVisualization, L"", 0, {}, 1}, false);
      queue->Push(ActItem{kActRefreshPlayState, L"", 0, {}, 1}, true);
    }
  }
  void FocusPreviousFolder() override { Note("PreviousFolder"); }
  bool IsMinimized() const override { return minimized; }
  void RestoreAndShow() override { Note("RestoreAndShow"); }
  void MinimizeApplication() override { Note("Minimize"); }
  void RequestQuit() override { Note("Quit"); }
};

class ActionProcessorTest : public ::testing::Test {
 protected:
  // `processor` is declared after `host` and `queue`, so the host it takes exists before it is
  // built.
  ActionProcessorTest() : processor(host, 42) { host.queue = &queue; }
  // Pushes one item to the back, marked to run (state 1) and carrying the given parameters, then
  // runs a single pass.
  void Run(std::int32_t id, std::initializer_list<FlexibleParm> parms = {}) {
    ActItem item;
    item.id = id;
    item.state = 1;
    AppendFlexibleParms(item.params, parms);
    queue.Push(item, false);
    processor.RunPass(queue);
  }
  FakeHost host;
  PendingActions queue;
  ActionProcessor processor;
};

TEST_F(ActionProcessorTest, InertIdsAreErasedUnrun) {
  // Ids 28, 43, 47, 0 and 77 do nothing, and the Stop item with state 0 is not run; RunPass
  // returns 6, counting all of them as removed.
  for (std::int32_t id : {28, 43, 47, 0, 77}) queue.Push(ActItem{id, L"", 0, {}, 1}, false);
  queue.Push(ActItem{kActStop, L"", 0, {}, 0}, false);  // not marked to run
  EXPECT_EQ(processor.RunPass(queue), 6u);
  EXPECT_EQ(queue.Size(), 0u);
  EXPECT_TRUE(host.log.empty());
}

TEST_F(ActionProcessorTest, BackPushRunsInThePassFrontPushInTheNext) {
  // BrowserPlayNext sets select-first and calls FocusNextFolder. The back push
  // (ComposeVisualization) runs in this pass; the front push (RefreshPlayState) stays queued.
  Run(kActBrowserPlayNext);
  EXPECT_TRUE(host.Logged("SelectFirst(1)"));
  EXPECT_TRUE(host.Logged("ComposeVisualization"));
  EXPECT_FALSE(host.Logged("UpdatePlayState"));
  EXPECT_EQ(queue.Size(), 1u);
  // Cleared so the next pass does not push again; the waiting RefreshPlayState then calls
  // UpdatePlayState.
  host.queue = nullptr;
  processor.RunPass(queue);
  EXPECT_TRUE(host.Logged("UpdatePlayState"));
}

// A main-thread producer runs its item at once; from inside a running pass
// the item waits for the next pass and a wake-up is posted for it.
TEST_F(ActionProcessorTest, ProducersRunAtOnceOrPostFromInsideAPass) {
  ActItem quit;
  quit.id = kActAppQuit;
  int posts = 0;
  const auto post = [&] { ++posts; };
  // Outside a pass, the item runs at once and nothing is posted.
  processor.QueueFrontAndRun(queue, quit, post);
  EXPECT_TRUE(host.Logged("Quit"));
  EXPECT_EQ(posts, 0);

  host.log.clear();
  queue.Push(ActItem{kActNone, L"", 0, {}, 1}, false);  // a handler that produces
  // Inside a pass, the quit item is queued instead and `post` is called once.
  queue.RunPass([&](ActItem&) { processor.QueueFrontAndRun(queue, quit, post); });
  EXPECT_FALSE(host.Logged("Quit"));
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(queue.Size(), 1u);
  processor.RunPass(queue);  // the posted wake-up's pass
  EXPECT_TRUE(host.Logged("Quit"));
  EXPECT_EQ(queue.Size(), 0u);
}

TEST_F(ActionProcessorTest, AdvanceAtTheEndOfAFile) {
  // In loop mode, the advance leaves state 0x1 and starts nothing.
  host.playMode = 1;  // loop: marked playing, nothing started
  Run(kActAdvance);
  EXPECT_EQ(host.state, 0x1u);
  EXPECT_FALSE(host.Logged("StopPlayback"));

  host.log.clear();
  host.playMode = 0;
  // Stop-after-current writes state 0x14 and refreshes the play state, without calling
  // StopPlayback.
  host.stopMode = 1;  // stop after the current file
  Run(kActAdvance);
  EXPECT_EQ(host.state, 0x14u);
  EXPECT_FALSE(host.Logged("StopPlayback"));
  EXPECT_TRUE(host.Logged("UpdatePlayState"));

  host.log.clear();
  host.stopMode = 0;
  // By default the advance focuses the row after the reference row 0 (row 1) and plays it.
  Run(kActAdvance);
  EXPECT_TRUE(host.Logged("Focus(1,play)"));

  host.log.clear();
  host.advanceMode = 1;
  host.randomPick = 2;
  // With advance mode 1, the random pick (row 2) is focused, played and centred.
  Run(kActAdvance);
  EXPECT_TRUE(host.Logged("Focus(2,play,centre)"));
}

TEST_F(ActionProcessorTest, NextOnTheLastRowStopsAndFocusesNothing) {
  host.reference = 2;
  // The reference is the last row, so no next row exists: playback stops, streams are freed and
  // nothing is focused.
  Run(kActPlaylistPlayNext);
  EXPECT_TRUE(host.Logged("StopPlayback"));
  EXPECT_TRUE(host.Logged("FreeStreams"));
  EXPECT_EQ(std::count_if(host.log.begin(), host.log.end(),
                          [](const std::string& s) { return s.rfind("Focus(", 0) == 0; }),
            0);
  // Without a reference row the first visible row is taken.
  host.reference = -1;
  // Focus-next only focuses, without play, so "Focus(0)" shows the first visible row was taken.
  Run(kActPlaylistFocusNext);
  EXPECT_TRUE(host.Logged("Focus(0)"));
  // Previous at the top: nothing.
  host.log.clear();
  host.reference = 0;
  Run(kActPlaylistPlayPrevious);
  EXPECT_FALSE(host.Logged("Focus(-1,play)"));
  EXPECT_TRUE(host.Logged("ComposeNow"));
}

TEST_F(ActionProcessorTest, RandomOnOneRowGivesUpAfter32Draws) {
  host.rows = {0};
  host.reference = 0;
  host.randomPick = 0;
  // The only row is also the reference row, so every draw returns it. After 32 draws the handler
  // stops trying, with no focus change.
  Run(kActPlaylistPlayRandom);
  EXPECT_EQ(host.randomDraws, 32);
  EXPECT_FALSE(host.Logged("Focus(0,play)"));
}

TEST_F(ActionProcessorTest, VolumeStepsStayInRange) {
  host.volume = 1.0f;
  // From 1.0, a step up stays at 1.0 whatever parameter is passed, and the change is applied over
  // 50 ms.
  Run(kActVolumeUp, {FlexibleFloat(kActParamVolume, 0.9f)});
  EXPECT_FLOAT_EQ(host.volume, 1.0f);
  EXPECT_TRUE(host.Logged("Apply(50)"));
  host.volume = 0.0f;
  // From 0.0, a step down stays at 0.0.
  Run(kActVolumeDown);
  EXPECT_FLOAT_EQ(host.volume, 0.0f);
  Run(kActVolume, {FlexibleFloat(kActParamVolume, 0.25f)});
  EXPECT_FLOAT_EQ(host.volume, 0.25f);
  Run(kActVolume);  // 0.5 when absent
  EXPECT_FLOAT_EQ(host.volume, 0.5f);
}

TEST_F(ActionProcessorTest, ControllerItemsBeepOnceSwitchesAlwaysSound) {
  // Play with the controller flag beeps once.
  Run(kActPlay, {FlexibleInt32(kActParamFlags, kActFlagFromController)});
  EXPECT_EQ(host.Count("beep"), 1);
  // No beep for the types that do not read their flags.
  Run(kActSeekRandom, {FlexibleInt32(kActParamFlags, kActFlagFromController)});
  Run(kActAppShow, {FlexibleInt32(kActParamFlags, kActFlagFromController)});
  EXPECT_EQ(host.Count("beep"), 1);
  EXPECT_TRUE(host.Logged("StreamSeek"));

  // The toggle flips stopMode 0→1 with switch_1, then 1→0 with switch_2; plain AutoStop always
  // sets 1.
  Run(kActAutoStopToggle);
  EXPECT_EQ(host.stopMode, 1);
  EXPECT_TRUE(host.Logged("switch_1"));
  Run(kActAutoStopToggle);
  EXPECT_EQ(host.stopMode, 0);
  EXPECT_TRUE(host.Logged("switch_2"));
  Run(kActAutoStop);  // plain: on
  EXPECT_EQ(host.stopMode, 1);
}

TEST_F(ActionProcessorTest, FadesAndStops) {
  // With no parameters, the fade runs for 250 ms and sets bit 0x100 of the stream state.
  Run(kActFadeOut);  // no follow-up: nothing queued at the end
  EXPECT_TRUE(host.Logged("Ramp(0,0,0,250)"));
  EXPECT_TRUE(host.state & 0x100);
  // The fade time parameter sets the last ramp argument (8000), and the third argument becomes 6.
  Run(kActFadeOutStop, {FlexibleInt32(kActParamFadeMs, 8000)});
  EXPECT_TRUE(host.Logged("Ramp(0,0,6,8000)"));
  // For a fade-in, the follow-up 5 appears as the second ramp argument, with mode 1.
  Run(kActFadeIn, {FlexibleInt32(kActParamFollowUp, 5)});
  EXPECT_TRUE(host.Logged("Ramp(1,5,0,250)"));

  host.log.clear();
  // StopFree captures the position before anything else, then frees the streams, clears bit 0x100
  // and clears the caption.
  Run(kActStopFree);
  EXPECT_EQ(host.log.front(), "Capture");
  EXPECT_TRUE(host.Logged("FreeStreams"));
  EXPECT_FALSE(host.state & 0x100);
  EXPECT_TRUE(host.Logged("ClearCaption"));
}

TEST_F(ActionProcessorTest, SwitchesAndSeeks) {
  // Muting applies over 100 ms and unmuting over 750 ms.
  Run(kActMuteToggle);
  EXPECT_TRUE(host.muted);
  EXPECT_TRUE(host.Logged("Apply(100)"));
  Run(kActMuteToggle);
  EXPECT_FALSE(host.muted);
  EXPECT_TRUE(host.Logged("Apply(750)"));
  Run(kActUnmute);
  EXPECT_FALSE(host.muted);
  Run(kActDimToggle);
  EXPECT_TRUE(host.dimmed);
  Run(kActDim);
  EXPECT_TRUE(host.dimmed);
  Run(kActUndim);
  EXPECT_FALSE(host.dimmed);

  // A large backward seek always moves by -0.25; the 0.9 parameter does not change it.
  Run(kActSeekBwdLarge, {FlexibleFloat(kActParamSeek, 0.9f)});
  EXPECT_TRUE(host.Logged("SeekBy(-0.250000)"));
  Run(kActSeek, {FlexibleFloat(kActParamSeek, 0.5f)});
  EXPECT_TRUE(host.Logged("SeekTo(0.500000)"));
  Run(kActPauseToggle);
  EXPECT_TRUE(host.Logged("PauseOrResume"));
  Run(kActUnpause);
  EXPECT_TRUE(host.Logged("SetPaused(0)"));
}

TEST_F(ActionProcessorTest, PlayChoosesFocusResumeOrRestart) {
  // With no focused row (index -1), Play focuses the first file.
  host.focusedIndex = -1;
  host.state = 0x10000000;
  Run(kActPlay);
  EXPECT_TRUE(host.Logged("FocusFirstFile"));
  host.focusedIndex = 3;
  host.paused = true;
  // When paused, Play resumes; otherwise it plays the active file.
  Run(kActPlay);
  EXPECT_TRUE(host.Logged("SetPaused(0)"));
  host.paused = false;
  Run(kActPlay);
  EXPECT_TRUE(host.Logged("PlayActiveFile"));
}

TEST_F(ActionProcessorTest, WindowAndQuit) {
  // When not minimised, the toggle minimises; AppShow on a minimised window restores it.
  Run(kActAppShowToggle);
  EXPECT_TRUE(host.Logged("Minimize"));
  host.minimized = true;
  Run(kActAppShow);
  EXPECT_TRUE(host.Logged("RestoreAndShow"));
  Run(kActAppQuit);
  EXPECT_TRUE(host.Logged("Quit"));
}

}  // namespace
