/*
 * Turns the numbers a stream reports into display text and values. PlayInfoFromStream gathers
 * rate, resolution, channels, content class, length and the VBR flag, and BuildInfoLine joins them
 * with the words from PlayInfoTexts. The other functions map a length, a state bit set or a
 * position to the duration suffix, the header state and the taskbar value. No function keeps state
 * between calls.
 */
#include "audio/PlayInfo.h"

#include <cmath>

#include "audio/BassStream.h"
#include "core/StrUtils.h"

namespace audio {

using namespace core;

namespace {

// 0 channels gives an empty word, yet BuildInfoLine still appends its ", " after it; 6 channels
// give "6" plus the postfix, e.g. "6-chn".
std::wstring ChannelText(std::uint32_t channels, const PlayInfoTexts& texts) {
  switch (channels) {
    case 0: return {};
    case 1: return texts.mono;
    case 2: return texts.stereo;
    default: return std::to_wstring(channels) + texts.channelPostfix;
  }
}

// Any other class, such as 0 for unknown, yields an empty word, which BuildInfoLine uses to skip
// the separator before the bit rate.
std::wstring KindText(int contentClass, const PlayInfoTexts& texts) {
  switch (contentClass) {
    case kClassLossless: return texts.lossless;
    case kClassLossy: return texts.lossy;
    case kClassMusic: return texts.music;
    default: return {};
  }
}

}  // namespace

// Bytes divided by seconds times 125 is kilobits per second, rounded half up: 4,000,000 bytes over
// 200 s gives 160.0 + 0.5, truncated to 160. The negated comparisons also send a NaN length to 0
// and a NaN or oversized rate to the 32-bit maximum.
std::uint32_t BitRateKbps(std::uint64_t fileSize, double lengthSeconds) {
  if (!(lengthSeconds > 0.0)) return 0;
  const double kbps = std::trunc(double(fileSize) / (lengthSeconds * 125.0) + 0.5);
  if (!(kbps < 4294967295.0)) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(kbps);
}

std::wstring BuildInfoLine(const PlayInfo& info, const PlayInfoTexts& texts) {
  std::wstring line = std::to_wstring(info.rate) + L" Hz, ";
  line += std::to_wstring(info.resolution == 0 ? 16u : info.resolution) + L"-bit, ";
  line += ChannelText(info.channels, texts) + L", ";
  const std::wstring kind = KindText(info.contentClass, texts);
  line += kind;
  // Music ends at its kind word. Otherwise, with no length the line ends on a separator: "lossy,
  // ", or "Stereo, " when the kind is empty.
  if (info.contentClass == kClassMusic) return line;
  if (!kind.empty()) line += L", ";
  if (info.lengthSeconds > 0.0) {
    const std::wstring kbps =
        std::to_wstring(BitRateKbps(info.fileSize, info.lengthSeconds)) + L" kbps";
    line += info.vbr ? L"~" + kbps + L" (VBR)" : kbps;
  }
  return line;
}

std::wstring DurationSuffix(double lengthSeconds) {
  // Negative or NaN lengths count as 0; 125.9 s truncates to 125 and prints as " » 2:05".
  const double whole = lengthSeconds > 0.0 ? std::trunc(lengthSeconds) : 0.0;
  const auto total = whole < 4294967295.0 ? static_cast<std::uint32_t>(whole) : 0xFFFFFFFFu;
  return str::FormatString(L" \u00BB %u:%02u", total / 60, total % 60);
}

PlayInfo PlayInfoFromStream(const BassStream& stream, std::uint64_t fileSize) {
  PlayInfo info;
  const audiolib::ChannelInfo& ci = stream.GetChannelInfo().info;
  info.rate = ci.freq;
  info.resolution = ci.origres;
  info.channels = ci.chans;
  info.contentClass = stream.GetContentClass();
  info.lengthSeconds = stream.GetLengthSeconds();
  info.fileSize = fileSize;
  float vbr = 0.0f;
  // The flag is true only when the attribute read succeeds and gives a non-zero value.
  info.vbr = stream.GetAttribute(audiolib::kAttribVbr, vbr) && vbr != 0.0f;
  return info;
}

// The tests run in priority order, so a state with both the paused and the playing bits counts as
// paused.
HeaderState ClassifyPlayState(std::uint32_t state) {
  if (state & kStreamError) return HeaderState::kError;
  if (state & kStreamPaused) return HeaderState::kPaused;
  if (state & kStreamPlaying) return HeaderState::kPlaying;
  if (state & (kStreamStopped | kStreamEnded)) return HeaderState::kStopped;
  if (state & (kStreamFreed | kStreamIdle)) return HeaderState::kNoTrack;
  return HeaderState::kUnchanged;
}

int ProgressPermille(std::uint64_t position, std::uint64_t length, bool error) {
  if (error) return 1000;
  // Adding 0.01 keeps a zero length from dividing by zero. Position 1000 of length 1000 gives
  // 999.99, truncated to 999. Any position past the length is clamped to 1000.
  const double v = std::trunc(double(position) / (double(length) + 0.01) * 1000.0);
  if (!(v >= 0.0)) return 0;
  return v > 1000.0 ? 1000 : static_cast<int>(v);
}

}  // namespace audio
