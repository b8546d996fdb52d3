// The header's duration, the information line and the taskbar's progress
// value: pure functions of the stream's numbers.
#include <gtest/gtest.h>

#include "audio/BassStream.h"
#include "audio/PlayInfo.h"
#include "PlayerTestSupport.h"

using namespace audio;

namespace {

TEST(PlayInfo, InfoLineTable) {
  struct Case {
    PlayInfo info;
    const wchar_t* want;
  };
  const std::uint64_t k5GiB = 5ull << 30;
  const Case cases[] = {
      {{44100, 16, 2, kClassLossy, 200.0, 4000000, false},
       L"44100 Hz, 16-bit, Stereo, lossy, 160 kbps"},
      {{44100, 16, 2, kClassLossy, 200.0, 4000000, true},
       L"44100 Hz, 16-bit, Stereo, lossy, ~160 kbps (VBR)"},
      // Lossy codecs report no resolution: shown as 16.
      {{48000, 0, 1, kClassLossless, 10.0, 1000000, false},
       L"48000 Hz, 16-bit, Mono, lossless, 800 kbps"},
      // Tracker music shows no bit rate.
      {{44100, 0, 2, kClassMusic, 60.0, 300000, false}, L"44100 Hz, 16-bit, Stereo, music"},
      {{96000, 24, 6, kClassLossless, 100.0, 1000000, false},
       L"96000 Hz, 24-bit, 6-chn, lossless, 80 kbps"},
      // Past 4 GiB the size still counts whole: 5 GiB over an hour.
      {{44100, 16, 2, kClassLossless, 3600.0, k5GiB, false},
       L"44100 Hz, 16-bit, Stereo, lossless, 11930 kbps"},
      // An unknown kind adds no separator of its own; no length, no rate.
      {{44100, 16, 2, kClassUnknown, 0.0, 4000000, false}, L"44100 Hz, 16-bit, Stereo, "},
      {{44100, 16, 0, kClassLossy, 0.0, 0, false}, L"44100 Hz, 16-bit, , lossy, "},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildInfoLine(c.info), c.want);
}

TEST(PlayInfo, TextsComeFromTheLanguage) {
  PlayInfoTexts de;
  de.stereo = L"Stereo";
  de.channelPostfix = L"-Kan.";
  de.lossy = L"verlustbehaftet";
  EXPECT_EQ(BuildInfoLine({44100, 16, 8, kClassLossy, 0.0, 0, false}, de),
            L"44100 Hz, 16-bit, 8-Kan., verlustbehaftet, ");
}

TEST(PlayInfo, DurationSuffix) {
  EXPECT_EQ(DurationSuffix(65.9), L" \u00BB 1:05");
  EXPECT_EQ(DurationSuffix(0.4), L" \u00BB 0:00");
  EXPECT_EQ(DurationSuffix(3600.0), L" \u00BB 60:00");
  EXPECT_EQ(DurationSuffix(-3.0), L" \u00BB 0:00");
}

TEST(PlayInfo, ProgressPermille) {
  EXPECT_EQ(ProgressPermille(441000, 882000, false), 499);
  EXPECT_EQ(ProgressPermille(441000, 882000, true), 1000);
  EXPECT_EQ(ProgressPermille(0, 0, false), 0);
  EXPECT_EQ(ProgressPermille(882000, 882000, false), 999);
  EXPECT_EQ(ProgressPermille(5ull << 32, 5ull << 32, false), 999);
}

TEST(PlayInfo, HeaderStateOfEachStreamState) {
  struct Case {
    std::uint32_t state;
    HeaderState want;
  };
  const Case cases[] = {
      {kStreamError | kStreamPaused, HeaderState::kError},
      {kStreamPaused, HeaderState::kPaused},
      {kStreamPlaying | kStreamSeek, HeaderState::kPlaying},
      {kStreamStopped | kStreamEnded, HeaderState::kStopped},
      {kStreamEnded, HeaderState::kStopped},
      // "opened" carries the stopped bit: a stream opened but not started.
      {kStreamOpened, HeaderState::kStopped},
      {kStreamIdle, HeaderState::kNoTrack},
      {kStreamIdleFreed, HeaderState::kNoTrack},
      {kStreamOpening, HeaderState::kUnchanged},
      {0, HeaderState::kUnchanged},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyPlayState(c.state), c.want) << std::hex << c.state;
}

// The numbers come from a real stream: a one-second six-channel WAV.
class PlayInfoStreamTest : public playertest::PlayerTest {};

TEST_F(PlayInfoStreamTest, LineOfAnOpenedStream) {
  const std::string bytes = testsupport::ConstantWav(44100, 6, 44100, 1000);
  const std::wstring path = playertest::W(dir.Write("six.wav", bytes));
  ASSERT_TRUE(Current().OpenFile(path, false));
  const PlayInfo info = PlayInfoFromStream(Current(), bytes.size());
  EXPECT_EQ(BuildInfoLine(info), L"44100 Hz, 16-bit, 6-chn, lossless, 4234 kbps");
  EXPECT_EQ(DurationSuffix(Current().GetLengthSeconds()), L" \u00BB 0:01");
}

}  // namespace
