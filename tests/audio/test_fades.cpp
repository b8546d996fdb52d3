#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "PlayerTestSupport.h"
#include "support/WaitUntil.h"

using namespace audio;

using namespace playertest;

namespace {

// ---- The ramp alone -----------------------------------------------------------

// Runs frames of stereo ones through the fade in buffers of block frames;
// returns the samples of the last buffer.
std::vector<float> Feed(SampleFade& fade, uint64_t frames, size_t block, int* finishes = nullptr) {
  std::vector<float> buf;
  while (frames > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(frames, block));
    buf.assign(n * 2, 1.0f);
    if (fade.Process(buf.data(), buf.size()) && finishes) ++*finishes;
    frames -= n;
  }
  return buf;
}

TEST(SampleFade, MinuteFadeOutFollowsTheCurveAndEndsOnTime) {
  SampleFade fade;
  fade.Start(false, 60.0, 44100, 2);
  // The first buffer starts at full level and does not end the fade.
  std::vector<float> first = Feed(fade, 1024, 1024);
  EXPECT_FLOAT_EQ(first[0], 1.0f);
  EXPECT_FLOAT_EQ(first[1], 1.0f);
  EXPECT_TRUE(fade.IsRunning());

  Feed(fade, 1323000 - 1024, 1024);
  EXPECT_NEAR(fade.Position(), 0.5, 1e-6);
  std::vector<float> next = Feed(fade, 1, 1);
  EXPECT_NEAR(next[0], 0.1464466, 1e-6);
  EXPECT_EQ(next[0], next[1]);  // both channels of a frame alike

  // Frame by frame to see exactly where it ends: 60 s = 2,646,000 frames.
  uint64_t frames = 1323001;
  int finishes = 0;
  while (fade.IsRunning()) {
    Feed(fade, 1, 1, &finishes);
    ++frames;
  }
  EXPECT_NEAR(static_cast<double>(frames), 2646000.0, 1.0);
  EXPECT_EQ(finishes, 1);
  EXPECT_TRUE(fade.IsHoldingSilence());

  // Silent from then on, however long the stop takes to arrive.
  std::vector<float> after = Feed(fade, 4096, 4096, &finishes);
  EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](float v) { return v == 0.0f; }));
  EXPECT_EQ(finishes, 1);
  fade.Reset();
  after = Feed(fade, 64, 64);
  EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](float v) { return v == 1.0f; }));
}

TEST(SampleFade, FadeInFromSilenceAndReversal) {
  SampleFade fade;
  fade.Start(true, 5.0, 44100, 2);
  std::vector<float> first = Feed(fade, 1, 1);
  EXPECT_EQ(first[0], 0.0f);
  EXPECT_TRUE(fade.IsRunning());
  uint64_t frames = 1;
  while (fade.IsRunning()) {
    Feed(fade, 1, 1);
    ++frames;
  }
  EXPECT_NEAR(static_cast<double>(frames), 220500.0, 1.0);
  EXPECT_EQ(fade.Position(), 1.0);
  EXPECT_FALSE(fade.IsHoldingSilence());

  // Turning round half-way continues from the level reached.
  SampleFade turn;
  turn.Start(false, 1.0, 44100, 2);
  Feed(turn, 22050, 512);
  EXPECT_NEAR(turn.Position(), 0.5, 1e-9);
  turn.Start(true, 1.0, 44100, 2);
  EXPECT_NEAR(turn.Position(), 0.5, 1e-9);
  EXPECT_GT(turn.Step(), 0.0);
  Feed(turn, 11025, 512);
  EXPECT_NEAR(turn.Position(), 0.75, 1e-9);
}

// ---- On a playing channel -----------------------------------------------------

class FadeTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    fades = std::make_unique<FadeController>(*player, &sink, [this] { ++playStateUpdates; });
  }
  void TearDown() override {
    fades.reset();
    PlayerTest::TearDown();
  }

  bool OpenAndPlay(double seconds) {
    return Current().OpenFile(WriteWav("tone.wav", seconds), false) && Current().Play(false);
  }
  static float Volume(audiolib::Handle ch) {
    float v = -1;
    audiolib::ChannelGetAttribute(ch, audiolib::kAttribVol, &v);
    return v;
  }
  static float Peak(const std::vector<float>& v, size_t from) {
    float p = 0;
    for (size_t i = from; i < v.size(); ++i) p = std::max(p, std::fabs(v[i]));
    return p;
  }

  RecordingSink sink;
  int playStateUpdates = 0;
  std::unique_ptr<FadeController> fades;
};

TEST_F(FadeTest, StartFadeRefusesWhatCannotFade) {
  ASSERT_TRUE(OpenAndPlay(1.0));
  const audiolib::Handle ch = Current().GetChannel();
  EXPECT_FALSE(fades->StartFade(0, false, 1.0f));
  EXPECT_FALSE(fades->StartFade(ch, false, 0.0f));
  EXPECT_FALSE(fades->StartFade(ch, false, -2.0f));
  EXPECT_EQ(fades->GetFadeDsp(), 0u);
  Current().Free();
  EXPECT_FALSE(fades->StartFade(ch, false, 1.0f));
}

TEST_F(FadeTest, FinishedFadeOutQueuesOneStopAndStaysSilent) {
  ASSERT_TRUE(OpenAndPlay(10.0));
  const audiolib::Handle ch = Current().GetChannel();
  ASSERT_TRUE(fades->StartFade(ch, false, 0.2f));
  audiolib::testing::TakeCapturedOutput();
  Advance(2.0);
  std::vector<float> out = audiolib::testing::TakeCapturedOutput();
  ASSERT_EQ(out.size(), 2u * 88200);
  EXPECT_GT(Peak(out, 0), 0.1f);
  // The last second is silence although the channel still plays.
  EXPECT_EQ(Peak(out, out.size() / 2), 0.0f);
  EXPECT_TRUE(Current().IsPlaying());
  EXPECT_EQ(sink.Types(), std::vector<int>{kFadeActionStop});
  EXPECT_EQ(sink.Wakes(), 1);

  fades->ResetFade();
  Advance(1.0);
  out = audiolib::testing::TakeCapturedOutput();
  EXPECT_GT(Peak(out, out.size() / 2), 0.1f);
  EXPECT_EQ(sink.Wakes(), 1);

  // Gone with the controller: nothing can call into it afterwards.
  const audiolib::Handle dsp = fades->GetFadeDsp();
  ASSERT_NE(dsp, 0u);
  fades.reset();
  EXPECT_FALSE(audiolib::ChannelRemoveDSP(ch, dsp));
}

TEST_F(FadeTest, FadeMovesToTheNewChannel) {
  ASSERT_TRUE(OpenAndPlay(2.0));
  const audiolib::Handle first = Current().GetChannel();
  ASSERT_TRUE(fades->StartFade(first, false, 30.0f));
  const audiolib::Handle firstDsp = fades->GetFadeDsp();
  ASSERT_TRUE(player->GetStream(1)->OpenFile(WriteWav("other.wav", 2.0), false));
  const audiolib::Handle second = player->GetStream(1)->GetChannel();
  ASSERT_TRUE(fades->StartFade(second, true, 1.0f));
  EXPECT_EQ(fades->GetFadeChannel(), second);
  // The first channel no longer carries the procedure.
  EXPECT_FALSE(audiolib::ChannelRemoveDSP(first, firstDsp));
  // The reversal continued from the level the fade-out had reached.
  EXPECT_NEAR(fades->GetFadeState().Position(), 1.0, 0.01);
}

TEST_F(FadeTest, SlideFadeOutThenStopRestoresTheVolume) {
  ASSERT_TRUE(OpenAndPlay(12.0));
  const audiolib::Handle ch = Current().GetChannel();
  fades->RampVolumeThenQueue(0, 0, kFadeActionStop, 8000);
  EXPECT_TRUE(Current().HasStateFlags(kStreamFadingOut));
  EXPECT_NE(fades->GetSlideSync(), 0u);
  EXPECT_EQ(playStateUpdates, 1);

  Advance(7.9);
  EXPECT_TRUE(sink.Types().empty());
  EXPECT_GT(Volume(ch), 0.0f);
  Advance(0.2);
  EXPECT_EQ(Volume(ch), 0.0f);
  const std::vector<RecordingSink::Item> items = sink.Items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].type, kFadeActionSetVolume);
  EXPECT_FLOAT_EQ(items[0].params.GetFloat(kFadeParamVolume, -1.0f), 0.75f);
  EXPECT_EQ(items[1].type, kFadeActionStop);
  EXPECT_EQ(sink.Wakes(), 1);
  EXPECT_EQ(fades->GetSlideSync(), 0u);
}

TEST_F(FadeTest, FadeOutWithoutFollowUpKeepsPlayingSilently) {
  ASSERT_TRUE(OpenAndPlay(3.0));
  const audiolib::Handle ch = Current().GetChannel();
  fades->RampVolumeThenQueue(0, 0, 0, 250);
  Advance(0.5);
  EXPECT_EQ(Volume(ch), 0.0f);
  EXPECT_TRUE(Current().IsPlaying());
  EXPECT_TRUE(sink.Types().empty());
  EXPECT_EQ(sink.Wakes(), 0);
  EXPECT_EQ(fades->GetSlideSync(), 0u);
  // Any later volume change brings the sound back.
  ASSERT_TRUE(player->ApplyVolume(0));
  EXPECT_FLOAT_EQ(Volume(ch), 0.5625f);
}

TEST_F(FadeTest, ANewSlideReplacesTheOldFollowUp) {
  ASSERT_TRUE(OpenAndPlay(3.0));
  fades->RampVolumeThenQueue(0, 0, kFadeActionStop, 500);
  const audiolib::Handle firstSync = fades->GetSlideSync();
  fades->RampVolumeThenQueue(kCloseWindowFade);
  EXPECT_FALSE(audiolib::ChannelRemoveSync(Current().GetChannel(), firstSync));
  Advance(1.0);
  EXPECT_EQ(sink.Types(), (std::vector<int>{kFadeActionSetVolume, kFadeActionStopAndFree}));
  EXPECT_EQ(sink.Wakes(), 1);
}

TEST_F(FadeTest, SlideFadeInFromSilence) {
  ASSERT_TRUE(OpenAndPlay(2.0));
  const audiolib::Handle ch = Current().GetChannel();
  fades->RampVolumeThenQueue(1, 5, 0, 100);
  EXPECT_NEAR(Volume(ch), 0.0f, 1e-6);
  EXPECT_TRUE(Current().HasStateFlags(kStreamFadingIn));
  // The action to run now is queued at once.
  EXPECT_EQ(sink.Types(), std::vector<int>{5});
  EXPECT_EQ(sink.Wakes(), 1);
  Advance(0.2);
  EXPECT_FLOAT_EQ(Volume(ch), 0.5625f);
  EXPECT_EQ(sink.Types(), std::vector<int>{5});
}

TEST_F(FadeTest, SlideFadeNeedsAPlayingOrPausedStreamAndATime) {
  fades->RampVolumeThenQueue(0, 3, kFadeActionStop, 250);  // no channel
  ASSERT_TRUE(Current().OpenFile(WriteWav("a.wav", 2.0), false));
  fades->RampVolumeThenQueue(0, 3, kFadeActionStop, 250);  // stopped
  ASSERT_TRUE(Current().Play(false));
  fades->RampVolumeThenQueue(0, 3, kFadeActionStop, 0);
  EXPECT_EQ(playStateUpdates, 3);
  EXPECT_TRUE(sink.Types().empty());
  EXPECT_EQ(fades->GetSlideSync(), 0u);
  EXPECT_FALSE(Current().HasStateFlags(kStreamFadingOut));

  Advance(0.1);
  ASSERT_TRUE(Current().Pause());
  fades->RampVolumeThenQueue(0, 0, kFadeActionStop, 250);
  EXPECT_EQ(playStateUpdates, 4);
  EXPECT_NE(fades->GetSlideSync(), 0u);
  EXPECT_TRUE(audiolib::ChannelIsSliding(Current().GetChannel(), audiolib::kAttribVol));
}

TEST_F(FadeTest, ReverbOnAndOff) {
  ASSERT_TRUE(OpenAndPlay(2.0));
  ASSERT_TRUE(fades->SetReverb(true));
  const audiolib::Handle fx = fades->GetReverbFx();
  audiolib::ReverbParams p;
  ASSERT_TRUE(audiolib::FXGetParameters(fx, &p));
  EXPECT_EQ(p.inGain, 0.0f);
  EXPECT_EQ(p.reverbMix, -12.0f);
  EXPECT_EQ(p.reverbTime, 1500.0f);
  EXPECT_FLOAT_EQ(p.highFreqRtRatio, 0.15f);
  EXPECT_TRUE(fades->SetReverb(false));
  EXPECT_FALSE(audiolib::FXGetParameters(fx, &p));
  EXPECT_EQ(fades->GetReverbFx(), 0u);

  // The effect goes with its channel; switching it on for the next file
  // passes over the stale handle.
  ASSERT_TRUE(fades->SetReverb(true));
  const audiolib::Handle stale = fades->GetReverbFx();
  ASSERT_TRUE(Current().OpenFile(WriteWav("b.wav", 1.0), false));
  ASSERT_TRUE(fades->SetReverb(true));
  EXPECT_NE(fades->GetReverbFx(), stale);
  EXPECT_TRUE(audiolib::FXGetParameters(fades->GetReverbFx(), &p));
  EXPECT_FALSE(audiolib::FXGetParameters(stale, &p));
}

// ---- On the engine's own threads ----------------------------------------------

// The real-time null device: the DSP runs on the engine's update thread
// while the main thread starts, reverses and resets fades, so a build with
// the thread sanitizer sees every access to the fade state.
TEST(FadeThreads, FadeStateIsSharedSafelyWithTheDsp) {
  audiolib::testing::SetManualClock(false);
  ::setenv("QV_AUDIO_OUTPUT", "null", 1);
  testsupport::TempDir dir;
  RecordingSink sink;
  {
    BassPlayer player;
    player.Setup(nullptr);
    ASSERT_TRUE(player.Init(-1, 44100, 2, false));
    FadeController fades(player, &sink, {});
    BassStream& s = *player.GetCurrentStream();
    ASSERT_TRUE(s.OpenFile(W(dir.Write("a.wav", MakeWav(30 * 44100))), false));
    ASSERT_TRUE(s.Play(false));
    const audiolib::Handle ch = s.GetChannel();
    for (int i = 0; i < 200; ++i) {
      ASSERT_TRUE(fades.StartFade(ch, i % 2 == 0, 2.0f));
      (void)fades.GetFadeState();
      if (i % 3 == 0) fades.ResetFade();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // A short fade-out still ends in exactly one stop. (A reversal just
    // after a reset may already have finished one inside the loop.)
    fades.ResetFade();
    const int before = sink.Wakes();
    ASSERT_TRUE(fades.StartFade(ch, false, 0.05f));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sink.Wakes() != before; }));
    // The DSP goes on with the blocks decoded after the end: once a quarter
    // second more has passed through it, a second stop would have come.
    const std::uint64_t decodedAtEnd =
        audiolib::ChannelGetPosition(ch, audiolib::kPosByte | audiolib::kPosDecode);
    const std::uint64_t quarter = audiolib::ChannelSeconds2Bytes(ch, 0.25);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      return audiolib::ChannelGetPosition(ch, audiolib::kPosByte | audiolib::kPosDecode) >=
             decodedAtEnd + quarter;
    }));
    EXPECT_EQ(sink.Wakes(), before + 1);
    ASSERT_FALSE(sink.Types().empty());
    EXPECT_EQ(sink.Types().front(), kFadeActionStop);
    EXPECT_TRUE(fades.GetFadeState().IsHoldingSilence());
  }
  ::unsetenv("QV_AUDIO_OUTPUT");
  audiolib::testing::SetManualClock(true);
}

}  // namespace
