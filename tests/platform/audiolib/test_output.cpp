// Real-time output: the null device's own clock, SDL on its dummy and disk
// drivers (never a sound card), and a SIGTERM handler that survives Init.
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "platform/audiolib/AudioLib.h"
#include "platform/audiolib/Testing.h"
#include "support/TestSupport.h"

using namespace audiolib;
using Clock = std::chrono::steady_clock;

namespace {

struct EndTime {
  std::atomic<bool> fired{false};
  Clock::time_point at;
};
void OnEnd(Handle, Handle, uint32_t, void* user) {
  auto* e = static_cast<EndTime*>(user);
  e->at = Clock::now();
  e->fired = true;
}

void OnTerm(int) {}

class RealTime : public ::testing::Test {
 protected:
  void SetUp() override {
    audiolib::testing::SetManualClock(false);
    unsetenv("QV_AUDIO_OUTPUT");
  }
  void TearDown() override {
    while (Free()) {
    }
    unsetenv("QV_AUDIO_OUTPUT");
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
  Handle Open(const std::string& wav) {
    std::string path = dir.Write("rt.wav", wav);
    return fixtures::OpenStream(file, path, 0);
  }
  bool WaitFor(const std::atomic<bool>& flag) {
    return fixtures::WaitUntil([&] { return flag.load(); });
  }
  bool WaitForPosition(Handle h) {
    return fixtures::WaitUntil([&] { return ChannelGetPosition(h, kPosByte) > 0; });
  }
  testsupport::TempDir dir;
  fixtures::FdFile file, second;
};

std::string OneSecond(double v) {
  return fixtures::MakeWav(44100, 2, 16, 44100, [v](uint64_t, uint32_t) { return v; });
}

}  // namespace

// The null device never runs ahead of real time: a one-second stream cannot
// end sooner. A busy machine can only make it end later, so no upper limit
// is checked: that would test the machine, not the device.
TEST_F(RealTime, NullDeviceNeverRunsAheadOfRealTime) {
  ASSERT_TRUE(Init(0, 44100, 0, nullptr));
  Handle h = Open(OneSecond(0.1));
  ASSERT_NE(h, 0u) << fixtures::Why();
  EndTime end;
  ChannelSetSync(h, kSyncEnd, 0, &OnEnd, &end);
  auto start = Clock::now();
  ASSERT_TRUE(ChannelPlay(h, false));
  ASSERT_TRUE(WaitFor(end.fired));
  double took = std::chrono::duration<double>(end.at - start).count();
  EXPECT_GE(took, 0.9);
  EXPECT_EQ(ChannelIsActive(h), kStopped);
}

// Starting or moving a channel renders the null device's next block at
// once; however often that happens, the device stays within a period of
// real time.
TEST_F(RealTime, WakeUpsNeverLetTheNullDeviceRunAhead) {
  ASSERT_TRUE(Init(0, 44100, 0, nullptr));
  Handle h = Open(OneSecond(0.1));
  ASSERT_NE(h, 0u) << fixtures::Why();
  Handle other = fixtures::OpenStream(second, dir.Write("other.wav", OneSecond(0.0)), 0);
  ASSERT_NE(other, 0u) << fixtures::Why();
  ASSERT_TRUE(ChannelPlay(other, false));
  EndTime end;
  ChannelSetSync(h, kSyncEnd, 0, &OnEnd, &end);
  auto start = Clock::now();
  ASSERT_TRUE(ChannelPlay(h, false));
  int wakes = 0;
  while (!end.fired && Clock::now() - start < std::chrono::seconds(10)) {
    ASSERT_TRUE(ChannelSetPosition(other, 0, kPosByte));
    ++wakes;
    std::this_thread::yield();
  }
  ASSERT_TRUE(WaitFor(end.fired));
  double took = std::chrono::duration<double>(end.at - start).count();
  EXPECT_GE(took, 0.9) << wakes << " wake-ups";
}

// With nothing to render the null device sleeps until woken; a volume
// slide runs on device time also on a channel that never played, so
// starting one must wake the device, or its end (and whatever follows a
// fade) would never come.
TEST_F(RealTime, ASlideOnAStoppedChannelEndsWhileTheDeviceIdles) {
  ASSERT_TRUE(Init(0, 44100, 0, nullptr));
  Handle h = Open(OneSecond(0.1));
  ASSERT_NE(h, 0u) << fixtures::Why();
  EndTime slid;
  ASSERT_NE(ChannelSetSync(h, kSyncOneTime | kSyncSlide, 0, &OnEnd, &slid), 0u);
  ASSERT_TRUE(ChannelSlideAttribute(h, kAttribVol, 0.0f, 50));
  EXPECT_TRUE(WaitFor(slid.fired));
  float volume = -1;
  ASSERT_TRUE(ChannelGetAttribute(h, kAttribVol, &volume));
  EXPECT_EQ(volume, 0.0f);
}

TEST_F(RealTime, EnvironmentSelectsTheNullDeviceForTheDefault) {
  setenv("QV_AUDIO_OUTPUT", "null", 1);
  ASSERT_TRUE(Init(-1, 48000, 0, nullptr));
  DeviceInfo info;
  ASSERT_TRUE(GetInfo(info));
  EXPECT_EQ(info.freq, 48000u);
  Handle h = Open(OneSecond(0.1));
  ASSERT_TRUE(ChannelPlay(h, false));
  EXPECT_TRUE(WaitForPosition(h));
  // The scanners' null device lives beside it, chosen per thread.
  ASSERT_TRUE(Init(0, 44100, 0, nullptr));
  std::thread scanner([] {
    EXPECT_TRUE(SetDevice(0));
    EXPECT_EQ(GetDevice(), 0);
  });
  scanner.join();
  EXPECT_TRUE(Free());  // the null device, this thread's
  EXPECT_TRUE(SetDevice(-1));
  EXPECT_EQ(GetDevice(), 1);
}

TEST_F(RealTime, SdlDummyDriverKeepsOurSigtermHandler) {
  struct sigaction mine {
  }, seen{};
  mine.sa_handler = &OnTerm;
  sigemptyset(&mine.sa_mask);
  ASSERT_EQ(sigaction(SIGTERM, &mine, nullptr), 0);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (!Init(-1, 44100, 0, nullptr)) GTEST_SKIP() << "no SDL dummy audio driver";
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &seen), 0);
  EXPECT_EQ(seen.sa_handler, &OnTerm);
  Handle h = Open(OneSecond(0.1));
  ASSERT_TRUE(ChannelPlay(h, false));
  EXPECT_TRUE(WaitForPosition(h));
  signal(SIGTERM, SIG_DFL);
}

// The code says what failed; SDL's own text beside it says why, until the
// thread's next call succeeds.
TEST_F(RealTime, ARefusedDriverKeepsSdlsTextBesideTheCode) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ASSERT_FALSE(Init(-1, 44100, 0, nullptr));
  EXPECT_EQ(ErrorGetCode(), kErrDriver);
  EXPECT_EQ(ErrorGetText().rfind("SDL: ", 0), 0u) << ErrorGetText();
  EXPECT_GT(ErrorGetText().size(), 5u);
  ASSERT_TRUE(Init(0, 44100, 0, nullptr));
  EXPECT_EQ(ErrorGetText(), "");
}

TEST_F(RealTime, SdlDiskDriverWritesTheStreamsSamples) {
  std::string out = dir.File("out.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  if (!Init(-1, 44100, 0, nullptr)) GTEST_SKIP() << "no SDL disk audio driver";
  Handle h = Open(OneSecond(0.25));
  EndTime end;
  ChannelSetSync(h, kSyncEnd, 0, &OnEnd, &end);
  ASSERT_TRUE(ChannelPlay(h, false));
  ASSERT_TRUE(WaitFor(end.fired));
  Free();
  std::string bytes = fixtures::ReadFile(out);
  ASSERT_GE(bytes.size(), 44100u * 8 / 2);
  const float expected = float(std::lround(0.25 * 32767)) / 32768.0f;
  size_t matching = 0;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    float v;
    std::memcpy(&v, bytes.data() + i, 4);
    if (v == expected) ++matching;
  }
  EXPECT_GE(matching, 44100u * 2 * 9 / 10);
}
