// The selection and its gapless loop, on the engine's manual clock (and
// once on the real-time null device): the region plays inside itself with
// every sample in order across the jump, a region at the file's end loops
// instead of ending, and a region being cleared and set never sends the
// decoder to the file's start.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "audio/LoopRegion.h"
#include "PlayerTestSupport.h"

using namespace audio;

namespace {

using namespace playertest;

// Stereo 16-bit frames that name themselves: left = index & 0x7FFF,
// right = index >> 15, so every output frame tells which input frame it is.
std::string RampWav(std::uint32_t frames) {
  std::string b = testsupport::WavHeader(44100, 2, 16, frames * 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    testsupport::PutLE16(b, i & 0x7FFF);
    testsupport::PutLE16(b, i >> 15);
  }
  return b;
}

std::vector<long> FrameIndexes(const std::vector<float>& out) {
  std::vector<long> idx;
  for (std::size_t i = 0; i + 1 < out.size(); i += 2)
    idx.push_back(std::lround(out[i] * 32768.0f) + 32768L * std::lround(out[i + 1] * 32768.0f));
  return idx;
}

constexpr std::uint32_t kFrames = 88200;  // 2 s

// The frame a fraction of the length lands on, as the byte positions of the
// seek and the sync round it.
long FrameAt(double ratio) { return long(std::trunc(kFrames * 4.0 * ratio)) / 4; }

class LoopRegionTest : public PlayerTest {
 protected:
  void OpenRamp() {
    ASSERT_TRUE(Current().OpenFile(W(dir.Write("ramp.wav", RampWav(kFrames))), false));
    ASSERT_TRUE(Current().Play(false));
    audiolib::ChannelSetAttribute(Current().GetChannel(), audiolib::kAttribVol, 1.0f);
  }
  void PlayTo(double seconds) {
    ASSERT_TRUE(Current().SeekToRatio(0.0));
    Advance(seconds);
  }
  // Every frame inside [first, last], each the next one or a jump from the
  // last back to the first.
  void ExpectLoopsInside(const std::vector<long>& idx, long first, long last, int minJumps) {
    ASSERT_FALSE(idx.empty());
    int jumps = 0;
    for (std::size_t i = 0; i < idx.size(); ++i) {
      ASSERT_GE(idx[i], first) << i;
      ASSERT_LE(idx[i], last) << i;
      if (i == 0) continue;
      if (idx[i] == idx[i - 1] + 1) continue;
      ASSERT_EQ(idx[i - 1], last) << "gap at " << i;
      ASSERT_EQ(idx[i], first) << "jump at " << i;
      ++jumps;
    }
    EXPECT_GE(jumps, minJumps);
  }

  Selection sel;
};

TEST(NormaliseSelection, Table) {
  struct Case {
    double start, end, min;
    bool ok;
    double wantStart, wantEnd;
  };
  const Case cases[] = {
      {0.7, 0.2, 0.0, true, 0.2, 0.7},    // ends the wrong way round
      {0.4, 0.4, 0.0, false, 0.4, 0.4},   // one position: nothing
      {0.3, 0.0, 0.0, false, 0.3, 0.0},   // no end
      {0.3, -1.0, 0.0, false, 0.3, -1.0},
      {-1.0, 0.5, 0.0, true, 0.0, 0.5},   // start below 0 becomes 0
      {0.2, 0.25, 0.1, true, 0.2, 0.3},   // widened to the minimum
      {0.2, 0.25, 0.0, true, 0.2, 0.25},
  };
  for (const Case& c : cases) {
    double s = c.start, e = c.end;
    EXPECT_EQ(NormaliseSelection(s, e, c.min), c.ok) << c.start << ".." << c.end;
    if (!c.ok) continue;
    EXPECT_DOUBLE_EQ(s, c.wantStart);
    EXPECT_NEAR(e, c.wantEnd, 1e-12);
  }
}

TEST_F(LoopRegionTest, ABFromLateToEarlyLoopsGaplessInside) {
  OpenRamp();
  PlayTo(1.4);  // 0.7 of the file
  ApplyABState(1, sel, &Current());
  EXPECT_NEAR(sel.Start(), 0.7, 1e-3);
  EXPECT_TRUE(sel.AwaitingEnd());
  ASSERT_TRUE(Current().SeekToRatio(0.2));
  ApplyABState(2, sel, &Current());
  ASSERT_TRUE(sel.HasLoopSync());
  EXPECT_NEAR(sel.Start(), 0.2, 1e-3);
  EXPECT_NEAR(sel.End(), 0.7, 1e-3);
  EXPECT_FALSE(sel.AwaitingEnd());

  audiolib::testing::TakeCapturedOutput();
  Advance(3.0);
  const long first = FrameAt(sel.Start());
  const long last = FrameAt(sel.End()) - 1;
  ExpectLoopsInside(FrameIndexes(audiolib::testing::TakeCapturedOutput()), first, last, 2);
}

TEST_F(LoopRegionTest, SamePositionClearsAndSetsNoSync) {
  OpenRamp();
  PlayTo(1.0);
  ASSERT_TRUE(Current().Pause());
  ApplyABState(1, sel, &Current());
  ApplyABState(2, sel, &Current());
  EXPECT_FALSE(sel.HasSelection());
  EXPECT_FALSE(sel.HasLoopSync());
}

TEST_F(LoopRegionTest, ShortRegionIsWidenedToOneSecond) {
  OpenRamp();
  PlayTo(0.2);
  ApplyABState(1, sel, &Current());
  Advance(0.3);
  ApplyABState(2, sel, &Current());
  EXPECT_NEAR(sel.End() - sel.Start(), 0.5, 1e-3);  // one second of two
}

TEST_F(LoopRegionTest, StartWhileStoppedIsTheFilesStart) {
  OpenRamp();
  PlayTo(1.0);
  ASSERT_TRUE(Current().Stop());
  ApplyABState(1, sel, &Current());
  EXPECT_EQ(sel.Start(), 0.0);
  EXPECT_TRUE(sel.AwaitingEnd());
}

// Widened past the end, the region ends at the file's end and repeats; the
// end sync that would advance to the next file never fires.
TEST_F(LoopRegionTest, RegionAtTheFilesEndLoopsWithoutEnding) {
  OpenRamp();
  std::atomic<int> ends{0};
  const audiolib::Handle endSync = audiolib::ChannelSetSync(
      Current().GetChannel(), audiolib::kSyncEnd, 0,
      [](audiolib::Handle, audiolib::Handle, std::uint32_t, void* user) {
        static_cast<std::atomic<int>*>(user)->fetch_add(1);
      },
      &ends);
  ASSERT_NE(endSync, 0u);
  PlayTo(1.6);  // 0.8
  ApplyABState(1, sel, &Current());
  Advance(0.2);
  ApplyABState(2, sel, &Current());
  EXPECT_NEAR(sel.Start(), 0.8, 1e-3);
  EXPECT_EQ(sel.End(), 1.0);

  audiolib::testing::TakeCapturedOutput();
  Advance(3.0);
  const long first = FrameAt(sel.Start());
  ExpectLoopsInside(FrameIndexes(audiolib::testing::TakeCapturedOutput()), first, kFrames - 1, 5);
  EXPECT_EQ(ends.load(), 0);
  EXPECT_TRUE(Current().IsPlaying());
}

TEST_F(LoopRegionTest, ClearingRemovesTheSyncBeforeTheEnds) {
  OpenRamp();
  ASSERT_TRUE(sel.Set(&Current(), true, 0.6, 0.5));
  EXPECT_TRUE(sel.HasLoopSync());
  sel.Clear();
  EXPECT_FALSE(sel.HasLoopSync());
  EXPECT_EQ(sel.Start(), -1.0);
  EXPECT_EQ(sel.End(), -1.0);
  // Without its sync the file plays on past the old end.
  audiolib::testing::TakeCapturedOutput();
  Advance(0.5);
  const std::vector<long> idx = FrameIndexes(audiolib::testing::TakeCapturedOutput());
  ASSERT_FALSE(idx.empty());
  EXPECT_GT(idx.back(), std::lround(0.6 * kFrames));
}

// On the real-time null device: the selection is cleared and set again a
// thousand times while a tiny region loops on the engine's own thread. A
// mix-time sync near the file's start tells at once if the decoder was ever
// sent there.
TEST(LoopRegionThreads, ResettingTheRegionNeverJumpsToTheStart) {
  audiolib::testing::SetManualClock(false);
  ::setenv("QV_AUDIO_OUTPUT", "null", 1);
  testsupport::TempDir dir;
  {
    BassPlayer player;
    player.Setup(nullptr);
    ASSERT_TRUE(player.Init(-1, 44100, 2, false));
    BassStream& s = *player.GetCurrentStream();
    ASSERT_TRUE(s.OpenFile(W(dir.Write("a.wav", MakeWav(10 * 44100))), false));
    const audiolib::Handle ch = s.GetChannel();
    // Started in the middle, so that the decoder never passes the start on
    // its own.
    ASSERT_TRUE(SeekChannelToRatio(ch, 0.5));
    const audiolib::SyncProc count = [](audiolib::Handle, audiolib::Handle, std::uint32_t,
                                        void* user) {
      static_cast<std::atomic<int>*>(user)->fetch_add(1);
    };
    std::atomic<int> nearStart{0};
    std::atomic<int> loops{0};
    const std::uint64_t len = audiolib::ChannelGetLength(ch, audiolib::kPosByte);
    ASSERT_NE(audiolib::ChannelSetSync(ch, audiolib::kSyncMixTime | audiolib::kSyncPos,
                                       len / 100 / 4 * 4, count, &nearStart),
              0u);
    ASSERT_NE(audiolib::ChannelSetSync(ch, audiolib::kSyncMixTime | audiolib::kSyncPos,
                                       len / 2 / 4 * 4 + 400, count, &loops),
              0u);

    ASSERT_TRUE(s.Play(false));
    Selection sel;
    for (int i = 0; i < 1000; ++i) {
      sel.Clear();
      ASSERT_TRUE(sel.Set(&s, true, 0.501, 0.5));
    }
    // The region keeps looping after the last set...
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const int before = loops.load();
    while (loops.load() < before + 20 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(loops.load(), before + 20);
    // ...and never once went back to the start.
    EXPECT_EQ(nearStart.load(), 0);
    sel.Clear();
  }
  ::unsetenv("QV_AUDIO_OUTPUT");
  audiolib::testing::SetManualClock(true);
}

}  // namespace
