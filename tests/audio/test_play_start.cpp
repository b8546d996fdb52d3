// How a file starts: a stream paused before it ever played, the pending
// start left by the command line or "maintain position", and the restart
// of the file already loaded. Manual clock: output is rendered on demand
// and captured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio/EndSync.h"
#include "audio/LoopRegion.h"
#include "audio/PlayPosition.h"
#include "audio/PlayStart.h"
#include "PlayerTestSupport.h"

using namespace core;
using namespace audio;

namespace {

using namespace playertest;

bool AllSilent(const std::vector<float>& out) {
  return std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; });
}

class PlayStartTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    path = WriteWav("a.wav", 4.0);
  }
  double Ratio() {
    double r = -1.0;
    EXPECT_TRUE(Current().GetPositionRatio(r));
    return r;
  }
  std::wstring path;
};

// An opened stream that never played pauses at the place it was moved to:
// not a sample is heard until it is resumed, and it resumes from there.
TEST_F(PlayStartTest, PausingANeverPlayedStreamHoldsItsPlace) {
  BassStream& s = Current();
  ASSERT_TRUE(s.OpenFile(path, false));
  ASSERT_TRUE(SeekChannelToRatio(s.GetChannel(), 0.5));
  audiolib::testing::TakeCapturedOutput();

  ASSERT_TRUE(s.Pause());
  EXPECT_EQ(s.GetState(), kStreamPaused);
  EXPECT_TRUE(s.IsPaused());
  Advance(0.5);
  EXPECT_TRUE(AllSilent(audiolib::testing::TakeCapturedOutput()));
  EXPECT_DOUBLE_EQ(Ratio(), 0.5);

  ASSERT_TRUE(s.Resume(false));
  Advance(0.25);
  EXPECT_FALSE(AllSilent(audiolib::testing::TakeCapturedOutput()));
  EXPECT_NEAR(Ratio(), 0.5 + 0.25 / 4.0, 1e-3);
}

TEST_F(PlayStartTest, PausingWithoutAChannelFails) {
  EXPECT_FALSE(Current().Pause());
  EXPECT_EQ(Current().GetState(), kStreamIdle);
}

// Pending start: half way, paused, with a fade-in that waits for the
// resume. Nothing is heard before it.
TEST_F(PlayStartTest, PendingPausedStartIsSilentUntilResumed) {
  BassStream& s = Current();
  ASSERT_TRUE(s.OpenFile(path, false));
  StreamStart request;
  request.pendingPosition = 0.5;
  request.pendingFlags = kStartPaused;
  audiolib::testing::TakeCapturedOutput();
  ASSERT_TRUE(StartOpenedStream(s, request));
  EXPECT_EQ(s.GetState(), kStreamPaused);
  Advance(0.5);
  EXPECT_TRUE(AllSilent(audiolib::testing::TakeCapturedOutput()));
  EXPECT_DOUBLE_EQ(Ratio(), 0.5);
  ASSERT_TRUE(s.Resume(false));
  Advance(0.1);
  EXPECT_FALSE(AllSilent(audiolib::testing::TakeCapturedOutput()));
}

// Pending start at half with a 3 s fade-in: it plays from there, rising
// from silence.
TEST_F(PlayStartTest, PendingStartWithFadeIn) {
  BassStream& s = Current();
  ASSERT_TRUE(s.OpenFile(path, false));
  StreamStart request;
  request.pendingPosition = 0.5;
  request.pendingFadeInMs = 3000;
  ASSERT_TRUE(StartOpenedStream(s, request));
  EXPECT_TRUE(s.IsPlaying());
  EXPECT_NEAR(Ratio(), 0.5, 1e-3);
  audiolib::testing::TakeCapturedOutput();
  Advance(1.0);
  const std::vector<float> out = audiolib::testing::TakeCapturedOutput();
  ASSERT_GT(out.size(), 4000u);
  // Rising: the first frames are quieter than the last ones.
  EXPECT_LT(std::fabs(out[2]), std::fabs(out[out.size() - 2]) * 0.5f);
  EXPECT_TRUE(audiolib::ChannelIsSliding(s.GetChannel(), audiolib::kAttribVol));
}

// The request's own position wins over the pending one; a carried-over
// selection wins over both.
TEST_F(PlayStartTest, StartPositionPrecedence) {
  BassStream& s = Current();
  struct Case {
    StreamStart request;
    double pending;
    double want;
  };
  const Case cases[] = {
      {{0, 0.25, std::nullopt}, 0.5, 0.25},
      {{0, 0.0, std::nullopt}, 0.5, 0.5},
      {{0, 0.25, 0.75}, 0.5, 0.75},
      {{0, 0.0, std::nullopt}, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(s.OpenFile(path, false));
    StreamStart request = c.request;
    request.pendingPosition = c.pending;
    ASSERT_TRUE(StartOpenedStream(s, request));
    EXPECT_NEAR(Ratio(), c.want, 1e-3) << c.want;
  }
}

// Mode 0 on the loaded file starts it over on the same channel, unless a
// start is pending for it: that needs the full open.
TEST_F(PlayStartTest, RestartInPlaceOnlyWithoutAPendingStart) {
  BassStream& s = Current();
  ASSERT_TRUE(s.OpenFile(path, false));
  ASSERT_TRUE(s.Play(false));
  Advance(1.0);
  const audiolib::Handle channel = s.GetChannel();

  EXPECT_FALSE(TryRestartInPlace(s, WriteWav("b.wav", 1.0), 0.0));
  EXPECT_FALSE(TryRestartInPlace(s, path, 0.3));
  EXPECT_NEAR(Ratio(), 0.25, 1e-3);

  ASSERT_TRUE(TryRestartInPlace(s, path, 0.0));
  EXPECT_EQ(s.GetChannel(), channel);
  EXPECT_EQ(Ratio(), 0.0);
  EXPECT_TRUE(s.IsPlaying());
}

TEST_F(PlayStartTest, MaintainedPositionCarriesOver) {
  BassStream& s = Current();
  ASSERT_TRUE(s.OpenFile(path, false));
  ASSERT_TRUE(s.Play(false));
  Advance(1.6);
  ASSERT_TRUE(s.Pause());

  double pending = 0.0;
  CaptureMaintainedPosition(false, s, pending);
  EXPECT_EQ(pending, 0.0);
  CaptureMaintainedPosition(true, s, pending);
  EXPECT_NEAR(pending, 0.4, 1e-3);

  // A start already pending (from the command line) is kept.
  double asked = 0.9;
  CaptureMaintainedPosition(true, s, asked);
  EXPECT_EQ(asked, 0.9);

  // Stopped: nothing to carry.
  ASSERT_TRUE(s.Stop());
  double none = 0.0;
  CaptureMaintainedPosition(true, s, none);
  EXPECT_EQ(none, 0.0);

  // The next file starts where the last one was.
  ASSERT_TRUE(s.OpenFile(WriteWav("b.wav", 10.0), false));
  StreamStart next;
  next.pendingPosition = pending;
  ASSERT_TRUE(StartOpenedStream(s, next));
  EXPECT_NEAR(Ratio(), 0.4, 1e-3);
}

// The end of the file queues one advance action at the front and asks for
// a pass; a loop region ending at the file's end never lets it fire.
TEST_F(PlayStartTest, EndOfFileQueuesOneAdvance) {
  RecordingSink sink;
  BassStream& s = Current();
  ASSERT_TRUE(s.OpenFile(WriteWav("short.wav", 0.5), false));
  ASSERT_NE(SetEndSync(s.GetChannel(), &sink), 0u);
  ASSERT_TRUE(s.Play(false));
  Advance(1.0);
  EXPECT_EQ(sink.Types(), std::vector<int>{kActAdvance});
  EXPECT_EQ(sink.Wakes(), 1);

  RecordingSink looped;
  ASSERT_TRUE(s.OpenFile(WriteWav("loop.wav", 2.0), false));
  ASSERT_NE(SetEndSync(s.GetChannel(), &looped), 0u);
  Selection sel;
  ASSERT_TRUE(sel.Set(&s, true, 1.0, 0.75));
  ASSERT_TRUE(s.Play(false));
  Advance(3.0);
  EXPECT_TRUE(looped.Types().empty());
  EXPECT_TRUE(s.IsPlaying());
  sel.Clear();
}

// The position follows the heard audio and reports only changes; a
// stopped stream is at 0.
TEST_F(PlayStartTest, PlayPositionReportsChanges) {
  BassStream& s = Current();
  PlayPositionTracker tracker;
  EXPECT_EQ(tracker.Shown(), -1.0);
  ASSERT_TRUE(s.OpenFile(path, false));
  ASSERT_TRUE(s.Play(false));
  Advance(2.0);
  auto change = tracker.Update(s, false);
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ(change->position, 2u * 44100 * 4);
  EXPECT_EQ(change->progress, 499);  // 352800 of 705600
  EXPECT_EQ(tracker.Shown(), 2.0 * 44100 * 4);
  EXPECT_FALSE(tracker.Update(s, false).has_value());  // unchanged
  EXPECT_TRUE(tracker.Update(s, true).has_value());    // forced
  ASSERT_TRUE(s.Stop());
  change = tracker.Update(s, false);
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ(change->position, 0u);
  tracker.ResetShown();
  EXPECT_EQ(tracker.Shown(), -1.0);
}

}  // namespace
