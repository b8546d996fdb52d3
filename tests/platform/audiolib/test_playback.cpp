// Playing channels on the manual clock: ends and loops, mix-time syncs,
// slides, transport, lost output, channel data and DSPs.
#include <algorithm>
#include <cmath>

#include "EngineFixture.h"

using namespace audiolib;

namespace {

// Collects sync callbacks in the order they fire, each tagged with a letter ('E' end, 'P'
// position, 'S' slide) and the sync's data value, so tests can check both counts and ordering.
struct Calls {
  std::vector<std::pair<char, uint32_t>> log;  // kind, data
  int Count(char kind) const {
    return int(std::count_if(log.begin(), log.end(), [&](auto& e) { return e.first == kind; }));
  }
};

void OnEnd(Handle, Handle, uint32_t data, void* user) {
  static_cast<Calls*>(user)->log.push_back({'E', data});
}
void OnPos(Handle, Handle, uint32_t data, void* user) {
  static_cast<Calls*>(user)->log.push_back({'P', data});
}
void OnSlide(Handle, Handle, uint32_t data, void* user) {
  static_cast<Calls*>(user)->log.push_back({'S', data});
}

struct LoopBack {
  Handle channel;
  uint64_t to;
  int calls = 0;
};
// Used as a sync callback, it seeks the firing channel back to the byte offset in LoopBack::to.
// When registered as a mix-time position sync, this makes the channel loop between `to` and the
// sync position.
void SeekBack(Handle, Handle channel, uint32_t, void* user) {
  auto* l = static_cast<LoopBack*>(user);
  ++l->calls;
  ChannelSetPosition(channel, l->to, kPosByte);
}

// DSP callback: `length` is in bytes, so `length / 4` is the number of float samples, and each is
// halved in place.
void HalveDsp(Handle, Handle, void* buffer, uint32_t length, void*) {
  auto* f = static_cast<float*>(buffer);
  for (uint32_t i = 0; i < length / 4; ++i) f[i] *= 0.5f;
}

// Every channel here is opened from a WAV file written into the fixture's directory and played on
// the manual clock.
class Playback : public ManualEngine {
 protected:
  Handle OpenWav(const std::string& bytes, uint32_t flags = 0) {
    // Each file is named after the current count of opened files (f0.wav, f1.wav, …), so streams
    // in one test never overwrite each other's file.
    std::string path = Write("f" + std::to_string(files_.size()) + ".wav", bytes);
    // The FdFile is held by unique_ptr so its address stays fixed when files_ grows; the stream
    // opened on it keeps using it.
    files_.push_back(std::make_unique<fixtures::FdFile>());
    return fixtures::OpenStream(*files_.back(), path, flags);
  }
  // Builds a 16-bit WAV in which every sample has the value v, stereo at 44.1 kHz unless told
  // otherwise.
  static std::string Constant(double v, uint64_t frames, uint32_t rate = 44100,
                              uint32_t chans = 2) {
    return fixtures::MakeWav(rate, chans, 16, frames, [v](uint64_t, uint32_t) { return v; });
  }
  std::vector<std::unique_ptr<fixtures::FdFile>> files_;
};

}  // namespace

TEST_F(Playback, EndFiresOnceWithoutLoopAndOnEveryWrapWithIt) {
  Calls calls;
  Handle once = OpenWav(Constant(0.1, 4410));
  ChannelSetSync(once, kSyncEnd, 0, &OnEnd, &calls);
  ASSERT_TRUE(ChannelPlay(once, false));
  // 4410 frames is 0.1 s; 22050 frames (0.5 s) runs well past the end, so exactly one end sync is
  // expected.
  audiolib::testing::AdvanceOutput(22050);
  EXPECT_EQ(calls.Count('E'), 1);
  EXPECT_EQ(ChannelIsActive(once), kStopped);
  StreamFree(once);

  Calls looped;
  Handle loop = OpenWav(Constant(0.1, 4410), kLoop);
  ChannelSetSync(loop, kSyncEnd, 0, &OnEnd, &looped);
  ASSERT_TRUE(ChannelPlay(loop, false));
  // 15230 frames covers the wraps at 4410, 8820 and 13230 but stops short of a fourth at 17640, so
  // exactly three ends fire.
  audiolib::testing::AdvanceOutput(3 * 4410 + 2000);
  EXPECT_EQ(looped.Count('E'), 3);
  EXPECT_EQ(ChannelIsActive(loop), kPlaying);
  // Clearing the loop flag lets it end.
  EXPECT_EQ(ChannelFlags(loop, 0, kLoop) & kLoop, 0u);
  audiolib::testing::AdvanceOutput(44100);
  EXPECT_EQ(ChannelIsActive(loop), kStopped);
}

TEST_F(Playback, MixTimeSyncLoopsGaplesslyAndHeardPositionFollowsLate) {
  Handle h = OpenWav(fixtures::MakeRampWav(44100, 44100));
  ASSERT_NE(h, 0u) << fixtures::Why();
  const uint64_t bpf = 4;
  // Four bytes per frame (two 16-bit channels), so the loop returns to frame 11025 whenever frame
  // 22050 is mixed.
  LoopBack loop{h, 11025 * bpf};
  ChannelSetSync(h, kSyncMixTime | kSyncPos, 22050 * bpf, &SeekBack, &loop);
  ASSERT_TRUE(ChannelPlay(h, false));
  uint64_t maxBeforeJump = 0, last = 0;
  bool jumped = false;
  // Steps 441 frames (10 ms) at a time and stops at the first heard position lower than the one
  // before it, which is the jump.
  for (int i = 0; i < 100 && !jumped; ++i) {
    audiolib::testing::AdvanceOutput(441);
    uint64_t pos = ChannelGetPosition(h, kPosByte) / bpf;
    if (pos < last)
      jumped = true;
    else
      maxBeforeJump = pos;
    last = pos;
  }
  EXPECT_TRUE(jumped);
  // The heard position is read every 441 frames, so the last reading before the jump must be at
  // least 21609. A smaller value means the heard position moved back before the device had played
  // up to the sync point.
  EXPECT_GE(maxBeforeJump, 22050u - 441u) << "the jump was heard early";
  audiolib::testing::AdvanceOutput(44100);
  std::vector<float> out = audiolib::testing::TakeCapturedOutput();
  int jumps = 0;
  // out is interleaved stereo, so frame f is out[2f] and out[2f+1]. Every break in the ramp's
  // index sequence must be the loop's jump from 22049 back to 11025.
  for (size_t f = 1; f < out.size() / 2; ++f) {
    int64_t prev = fixtures::RampIndex(out[(f - 1) * 2], out[(f - 1) * 2 + 1]);
    int64_t cur = fixtures::RampIndex(out[f * 2], out[f * 2 + 1]);
    if (cur == prev + 1) continue;
    ++jumps;
    EXPECT_EQ(prev, 22049);
    EXPECT_EQ(cur, 11025);
  }
  // The loop is 11025 frames long, so one more second of output has room for about four wraps; at
  // least two are required.
  EXPECT_GE(jumps, 2);
  EXPECT_GE(loop.calls, 2);
}

// The data and FFT reads of a played channel come from the ring of what the
// device took; once that ring has wrapped, a read spanning its end must still
// give the newest frames in order.
TEST_F(Playback, DataReadAcrossTheScopeRingsEndIsInOrder) {
  Handle h = OpenWav(fixtures::MakeRampWav(44100, 44100 * 4));
  ASSERT_NE(h, 0u) << fixtures::Why();
  ASSERT_TRUE(ChannelPlay(h, false));
  // This plays 64100 frames of a four-second ramp, which is long enough for the channel's data
  // ring to have wrapped while the channel is still playing.
  audiolib::testing::AdvanceOutput(44100 + 20000);
  for (uint32_t frames : {4410u, 30000u}) {
    std::vector<float> out(frames * 2);
    // The byte count is frames × 8 (two float channels). The returned count must equal the
    // requested count.
    ASSERT_EQ(ChannelGetData(h, out.data(), frames * 8 | kDataFloat), frames * 8);
    for (size_t f = 1; f < frames; ++f) {
      ASSERT_EQ(fixtures::RampIndex(out[f * 2], out[f * 2 + 1]),
                fixtures::RampIndex(out[(f - 1) * 2], out[(f - 1) * 2 + 1]) + 1)
          << "frame " << f << " of " << frames;
    }
    // The last frame read must be one of the newest played: 64100 − 4410 = 59690 or later.
    EXPECT_GE(fixtures::RampIndex(out[frames * 2 - 2], out[frames * 2 - 1]), 44100 + 20000 - 4410);
  }
}

// Rings and scopes of freed channels are reused: a new channel must never
// play or report what an earlier one left in them.
TEST_F(Playback, ANewChannelNeverHearsOrReadsAFreedOnesBuffers) {
  Handle loud = OpenWav(Constant(0.75, 44100));
  ASSERT_NE(loud, 0u) << fixtures::Why();
  ASSERT_TRUE(ChannelPlay(loud, false));
  audiolib::testing::AdvanceOutput(30000);
  ASSERT_TRUE(StreamFree(loud));
  // Throws away the loud channel's captured output so the next capture holds only the quiet
  // channel.
  audiolib::testing::TakeCapturedOutput();

  Handle quiet = OpenWav(Constant(0.0, 44100));
  ASSERT_NE(quiet, 0u) << fixtures::Why();
  ASSERT_TRUE(ChannelPlay(quiet, false));
  audiolib::testing::AdvanceOutput(441);
  std::vector<float> heard = audiolib::testing::TakeCapturedOutput();
  ASSERT_EQ(heard.size(), 441u * 2);
  EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](float v) { return v == 0.0f; }));
  // Level and spectrum reads cover more than was played: the rest is zero.
  std::vector<float> level(8820 * 2);
  ASSERT_NE(ChannelGetData(quiet, level.data(), uint32_t(level.size() * 4) | kDataFloat),
            kDataFailed);
  EXPECT_TRUE(std::all_of(level.begin(), level.end(), [](float v) { return v == 0.0f; }));
  std::vector<float> fft(2048);
  ASSERT_NE(ChannelGetData(quiet, fft.data(), kDataFft256 + 4), kDataFailed);
  EXPECT_TRUE(std::all_of(fft.begin(), fft.end(), [](float v) { return v == 0.0f; }));
}

TEST_F(Playback, SyncAtTheLengthFiresBeforeEndAndASeekBackSkipsEnd) {
  Calls calls;
  Handle plain = OpenWav(Constant(0.1, 4410));
  // A position sync at exactly the byte length must fire, and must be logged before the end sync.
  uint64_t length = ChannelGetLength(plain, kPosByte);
  ChannelSetSync(plain, kSyncMixTime | kSyncPos, length, &OnPos, &calls);
  ChannelSetSync(plain, kSyncMixTime | kSyncEnd, 0, &OnEnd, &calls);
  ASSERT_TRUE(ChannelPlay(plain, false));
  audiolib::testing::AdvanceOutput(8820);
  ASSERT_EQ(calls.log.size(), 2u);
  EXPECT_EQ(calls.log[0].first, 'P');
  EXPECT_EQ(calls.log[1].first, 'E');
  StreamFree(plain);

  Calls ends;
  Handle looping = OpenWav(Constant(0.1, 4410));
  LoopBack back{looping, 0};
  ChannelSetSync(looping, kSyncMixTime | kSyncPos, ChannelGetLength(looping, kPosByte), &SeekBack,
                 &back);
  ChannelSetSync(looping, kSyncEnd, 0, &OnEnd, &ends);
  ASSERT_TRUE(ChannelPlay(looping, false));
  audiolib::testing::AdvanceOutput(44100);
  EXPECT_GE(back.calls, 5);
  EXPECT_EQ(ends.Count('E'), 0);
  EXPECT_EQ(ChannelIsActive(looping), kPlaying);
}

TEST_F(Playback, PositionAtTheLengthEndsThePlayingChannel) {
  Calls calls;
  Handle h = OpenWav(Constant(0.1, 44100));
  ChannelSetSync(h, kSyncEnd, 0, &OnEnd, &calls);
  ASSERT_TRUE(ChannelPlay(h, false));
  audiolib::testing::AdvanceOutput(441);
  uint64_t length = ChannelGetLength(h, kPosByte);
  // A position past the length fails with kErrPosition, while the length itself is accepted and
  // ends the channel at the next mix.
  EXPECT_FALSE(ChannelSetPosition(h, length + 4, kPosByte));
  EXPECT_EQ(ErrorGetCode(), kErrPosition);
  EXPECT_TRUE(ChannelSetPosition(h, length, kPosByte));
  audiolib::testing::AdvanceOutput(4410);
  EXPECT_EQ(calls.Count('E'), 1);
  EXPECT_EQ(ChannelIsActive(h), kStopped);
}

TEST_F(Playback, VolumeSlideRampsPerSampleAndEndsOnce) {
  Handle h = OpenWav(Constant(0.5, 44100));
  Calls calls;
  Handle slideSync =
      ChannelSetSync(h, kSyncOneTime | kSyncMixTime | kSyncSlide, 0, &OnSlide, &calls);
  // The volume starts at 0 so the slide's ramp can be read directly from the output.
  ASSERT_TRUE(ChannelSetAttribute(h, kAttribVol, 0));
  ASSERT_TRUE(ChannelPlay(h, false));
  ASSERT_TRUE(ChannelSlideAttribute(h, kAttribVol, 1.0f, 100));
  EXPECT_TRUE(ChannelIsSliding(h, kAttribVol));
  audiolib::testing::AdvanceOutput(4410 + 441);
  std::vector<float> out = audiolib::testing::TakeCapturedOutput();
  // Quantized the same way as the 16-bit source: lround(16383.5) = 16384, and 16384 / 32768 = 0.5.
  const float source = float(std::lround(0.5 * 32767)) / 32768.0f;
  EXPECT_NEAR(out[0] / source, 0.0, 0.01);
  // A 100 ms slide lasts 4410 frames, so frame 2205 is halfway (gain 0.5). Index 4410·2+2 is the
  // left sample of frame 4411, which is past the slide (gain 1.0).
  EXPECT_NEAR(out[2205 * 2] / source, 0.5, 0.01);
  EXPECT_NEAR(out[4410 * 2 + 2] / source, 1.0, 0.001);
  EXPECT_FALSE(ChannelIsSliding(h, kAttribVol));
  ASSERT_EQ(calls.log.size(), 1u);
  EXPECT_EQ(calls.log[0], std::make_pair('S', uint32_t(kAttribVol)));
  EXPECT_FALSE(ChannelRemoveSync(h, slideSync)) << "a one-time sync is gone after firing";

  // 0 ms sets at once and completes.
  Calls again;
  ChannelSetSync(h, kSyncOneTime | kSyncMixTime | kSyncSlide, 0, &OnSlide, &again);
  ASSERT_TRUE(ChannelSlideAttribute(h, kAttribVol, 0.25f, 0));
  float v = 0;
  ChannelGetAttribute(h, kAttribVol, &v);
  EXPECT_EQ(v, 0.25f);
  // A 0 ms slide sets the value immediately. Its sync is only queued, and RunPendingSyncs delivers
  // it without advancing output.
  audiolib::testing::RunPendingSyncs();
  EXPECT_EQ(again.Count('S'), 1);

  // A new slide replaces the running one.
  ChannelSlideAttribute(h, kAttribVol, 1.0f, 1000);
  audiolib::testing::AdvanceOutput(4410);
  // Only 0.1 s of the 1000 ms slide has run when the new slide replaces it. After 4851 more frames
  // the volume reads 0 with no slide running, so the old slide has not resumed.
  ChannelSlideAttribute(h, kAttribVol, 0.0f, 100);
  audiolib::testing::AdvanceOutput(4410 + 441);
  ChannelGetAttribute(h, kAttribVol, &v);
  EXPECT_EQ(v, 0.0f);
  EXPECT_FALSE(ChannelIsSliding(h, kAttribVol));
}

TEST_F(Playback, PauseStopAndResumeAtTheHeardPosition) {
  Handle h = OpenWav(fixtures::MakeRampWav(44100, 3 * 44100));
  // A channel that has never played cannot be paused (kErrNoPlay) and has no data to read.
  EXPECT_FALSE(ChannelPause(h));
  EXPECT_EQ(ErrorGetCode(), kErrNoPlay);
  float buf[512];
  EXPECT_EQ(ChannelGetData(h, buf, sizeof buf | kDataFloat), kDataFailed) << "never played";

  ASSERT_TRUE(ChannelPlay(h, false));
  audiolib::testing::AdvanceOutput(44100);
  // The decode position is ahead of the heard position because the device's buffering holds frames
  // that have not been played yet.
  EXPECT_GT(ChannelGetPosition(h, kPosDecode), ChannelGetPosition(h, kPosByte))
      << "decoder runs ahead";
  ASSERT_TRUE(ChannelPause(h));
  EXPECT_EQ(ChannelIsActive(h), kPaused);
  audiolib::testing::AdvanceOutput(4410);
  // While paused, 4410 more output frames leave the heard position at 1 s. Stop keeps it there,
  // and a later play resumes within 441 frames of ramp index 44100.
  EXPECT_NEAR(ChannelBytes2Seconds(h, ChannelGetPosition(h, kPosByte)), 1.0, 0.01);
  ASSERT_TRUE(ChannelStop(h));
  EXPECT_EQ(ChannelIsActive(h), kStopped);
  EXPECT_NEAR(ChannelBytes2Seconds(h, ChannelGetPosition(h, kPosByte)), 1.0, 0.01);
  audiolib::testing::TakeCapturedOutput();
  ASSERT_TRUE(ChannelPlay(h, false));
  audiolib::testing::AdvanceOutput(441);
  std::vector<float> out = audiolib::testing::TakeCapturedOutput();
  EXPECT_NEAR(double(fixtures::RampIndex(out[0], out[1])), 44100.0, 441.0);

  // Restart goes back to the start.
  ASSERT_TRUE(ChannelPlay(h, true));
  audiolib::testing::AdvanceOutput(441);
  out = audiolib::testing::TakeCapturedOutput();
  EXPECT_EQ(fixtures::RampIndex(out[0], out[1]), 0);
}

TEST_F(Playback, EndedChannelPlaysAgainFromTheStart) {
  Handle h = OpenWav(fixtures::MakeRampWav(44100, 4410));
  ASSERT_TRUE(ChannelPlay(h, false));
  audiolib::testing::AdvanceOutput(8820);
  ASSERT_EQ(ChannelIsActive(h), kStopped);
  audiolib::testing::TakeCapturedOutput();
  ASSERT_TRUE(ChannelPlay(h, false));
  audiolib::testing::AdvanceOutput(441);
  std::vector<float> out = audiolib::testing::TakeCapturedOutput();
  EXPECT_EQ(fixtures::RampIndex(out[0], out[1]), 0);
}

// After LoseOutput, play fails with kErrStart until Start succeeds.
TEST_F(Playback, LostOutputFailsWithNineUntilStarted) {
  Handle h = OpenWav(Constant(0.1, 44100));
  audiolib::testing::LoseOutput();
  EXPECT_FALSE(ChannelPlay(h, false));
  EXPECT_EQ(ErrorGetCode(), kErrStart);
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ChannelPlay(h, false));
  audiolib::testing::AdvanceOutput(441);
  EXPECT_GT(ChannelGetPosition(h, kPosByte), 0u);
}

// The 1 kHz sine is read through FFT flags mapped in the table below to value counts and expected
// peak bins. The peak must be in the same bin whether the channel is playing or paused.
TEST_F(Playback, SpectrumAndLevelDataOfThePlayedSignal) {
  Handle h = OpenWav(fixtures::MakeWav(44100, 2, 32, 2 * 44100, [](uint64_t f, uint32_t) {
    return fixtures::Sine(f, 1000, 44100);
  }));
  ASSERT_TRUE(ChannelSetAttribute(h, kAttribVol, 0.25f));
  ASSERT_TRUE(ChannelPlay(h, false));
  audiolib::testing::AdvanceOutput(22050);
  struct FftCase {
    uint32_t flag;
    size_t values;
    size_t bin;
  } cases[] = {{kDataFft256 + 4, 2048, 93}, {kDataFft256 + 5, 4096, 186}};
  for (int paused = 0; paused < 2; ++paused) {
    if (paused) {
      ASSERT_TRUE(ChannelPause(h));
    }
    for (auto& c : cases) {
      std::vector<float> fft(c.values);
      EXPECT_GT(ChannelGetData(h, fft.data(), c.flag), 0u);
      auto peak = std::max_element(fft.begin(), fft.end());
      EXPECT_EQ(size_t(peak - fft.begin()), c.bin);
      EXPECT_NEAR(*peak, 0.5, 0.03);
    }
  }
  // 0.05 s in 16-bit bytes, read as floats: the samples before volume.
  uint32_t n = uint32_t(ChannelSeconds2Bytes(h, 0.05));
  EXPECT_EQ(n, 8820u);
  std::vector<float> level(n / 4);
  EXPECT_EQ(ChannelGetData(h, level.data(), n | kDataFloat), n);
  float peak = *std::max_element(level.begin(), level.end());
  // The peak is above 0.99 despite volume 0.25, which shows the level data is read before volume
  // is applied.
  EXPECT_GT(peak, 0.99f);
  // An FFT flag outside those the table uses is rejected with kDataFailed.
  EXPECT_EQ(ChannelGetData(h, level.data(), kDataFft256 + 7), kDataFailed);
}

TEST_F(Playback, DspRunsOnFloatsBeforeTheOutput) {
  Handle h = OpenWav(Constant(0.5, 44100));
  Handle dsp = ChannelSetDSP(h, &HalveDsp, nullptr, 0);
  ASSERT_NE(dsp, 0u) << fixtures::Why();
  ASSERT_TRUE(ChannelPlay(h, false));
  audiolib::testing::AdvanceOutput(441);
  std::vector<float> out = audiolib::testing::TakeCapturedOutput();
  // Index 100 is the left sample of frame 50. It is well into the block, so the DSP has run on it:
  // 0.5 halved gives 0.25.
  EXPECT_NEAR(out[100], 0.25, 0.001);
  ASSERT_TRUE(ChannelRemoveDSP(h, dsp));
  ASSERT_TRUE(ChannelSetPosition(h, 0, kPosByte));  // drops what was processed
  audiolib::testing::AdvanceOutput(441);
  out = audiolib::testing::TakeCapturedOutput();
  EXPECT_NEAR(out[100], 0.5, 0.001);

  Handle fx = ChannelSetFX(h, kFxReverb, 0);
  ASSERT_NE(fx, 0u) << fixtures::Why();
  ReverbParams params{0, -12, 1500, 0.15f};
  EXPECT_TRUE(FXSetParameters(fx, &params));
  ReverbParams read;
  ASSERT_TRUE(FXGetParameters(fx, &read));
  // The reverb time set above must read back unchanged.
  EXPECT_EQ(read.reverbTime, 1500.0f);
  EXPECT_TRUE(ChannelRemoveFX(h, fx));
}

// The mono 48 kHz source must come out on both channels of the 44.1 kHz device.
TEST_F(Playback, ConvertsRateAndChannelsToTheDevice) {
  Calls calls;
  Handle mono = OpenWav(Constant(0.3, 4800, 48000, 1));
  ChannelSetSync(mono, kSyncEnd, 0, &OnEnd, &calls);
  ASSERT_TRUE(ChannelPlay(mono, false));
  // 4800 source frames is 0.1 s, which is 4410 device frames. After 2205 device frames the channel
  // is still mid-stream, and frame 1000 (out[2000] and out[2001]) has equal left and right
  // samples.
  audiolib::testing::AdvanceOutput(2205);
  std::vector<float> out = audiolib::testing::TakeCapturedOutput();
  EXPECT_NEAR(out[2000], 0.3, 0.01);
  EXPECT_EQ(out[2000], out[2001]);
  // This brings the total to 4851 device frames, past 4410, so the end has fired exactly once.
  audiolib::testing::AdvanceOutput(2205 + 441);
  EXPECT_EQ(calls.Count('E'), 1) << "0.1 s at 48 kHz ends after 0.1 s at 44.1 kHz";
}

TEST_F(Playback, SampleWithOneChannelRestartsIt) {
  std::string wav = Constant(0.2, 4410);
  Handle sample = SampleLoad(wav.data(), 0, uint32_t(wav.size()), 1, 0);
  ASSERT_NE(sample, 0u) << fixtures::Why();
  // The sample is loaded with a maximum of one channel.
  Handle a = SampleGetChannel(sample, false);
  ASSERT_NE(a, 0u) << fixtures::Why();
  ASSERT_TRUE(ChannelPlay(a, true));
  audiolib::testing::AdvanceOutput(441);
  // Asking for a channel again returns the same handle, now stopped at position 0. After
  // SampleFree that handle no longer plays.
  EXPECT_EQ(SampleGetChannel(sample, false), a);
  EXPECT_EQ(ChannelIsActive(a), kStopped);
  EXPECT_EQ(ChannelGetPosition(a, kPosByte), 0u);
  EXPECT_TRUE(SampleFree(sample));
  EXPECT_FALSE(ChannelPlay(a, true));
}

TEST_F(Playback, OnlyFiniteSamplesReachTheMixTheLevelAndTheSpectrum) {
  // Float samples with NaNs among them, as a damaged file has.
  Handle h = OpenWav(fixtures::MakeWav(44100, 2, 32, 44100, [](uint64_t f, uint32_t) {
    // Every seventh frame (frames 3, 10, 17, …) is NaN on both channels, and the rest is a sine of
    // amplitude 0.5.
    if (f % 7 == 3) return std::nan("");
    return fixtures::Sine(f, 1000, 44100, 0.5);
  }));
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(ChannelPlay(h, false));
  audiolib::testing::AdvanceOutput(8820);
  std::vector<float> mix = audiolib::testing::TakeCapturedOutput();
  ASSERT_EQ(mix.size(), 2u * 8820);
  auto finite = [](const std::vector<float>& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
  };
  EXPECT_TRUE(finite(mix));
  EXPECT_GT(*std::max_element(mix.begin(), mix.end()), 0.4f) << "the finite samples still play";

  std::vector<float> level(8820 / 4);
  ASSERT_EQ(ChannelGetData(h, level.data(), 8820 | kDataFloat), 8820u);
  EXPECT_TRUE(finite(level));
  // The level read holds only finite values, none above the sine's 0.5 amplitude.
  EXPECT_LE(*std::max_element(level.begin(), level.end()), 0.5f);
  std::vector<float> fft(2048);
  ASSERT_NE(ChannelGetData(h, fft.data(), kDataFft256 + 4), kDataFailed);
  EXPECT_TRUE(finite(fft));
}

TEST_F(Playback, DownmixKeepsAFullScaleSurroundSourceWithinFullScale) {
  // 5.1 at 0.9 on every channel: an unscaled downmix sums several channels
  // into each side and clips.
  Handle h = OpenWav(Constant(0.9, 4410, 44100, 6));
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(ChannelPlay(h, false));
  audiolib::testing::AdvanceOutput(2205);
  std::vector<float> mix = audiolib::testing::TakeCapturedOutput();
  ASSERT_EQ(mix.size(), 2u * 2205);
  // The resampler's first output ramps in; past it the level is steady.
  for (size_t i = 200; i < mix.size(); ++i) {
    ASSERT_LE(std::fabs(mix[i]), 0.9f + 1e-4f) << i;
    ASSERT_GT(std::fabs(mix[i]), 0.3f) << i;
  }
}
