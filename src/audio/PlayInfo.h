// The texts the header and the information bar show for the file that
// plays, and the taskbar's progress value. Pure functions of numbers the
// stream reports.
//
// The main window fills PlayInfoTexts once per language change from the
// "Transport" section (ChannelCount* with GetStringNoFallback, ContentKind*
// with GetStringOrEmpty) and, after a successful open, sets
// labHeaderDuration = DurationSuffix(length) and labInfoFormat =
// BuildInfoLine(PlayInfoFromStream(stream, fileSize), texts).
#pragma once

#include <cstdint>
#include <string>

namespace audio {

class BassStream;

struct PlayInfoTexts {
  std::wstring mono = L"Mono";
  std::wstring stereo = L"Stereo";
  std::wstring channelPostfix = L"-chn";
  std::wstring lossless = L"lossless";
  std::wstring lossy = L"lossy";
  std::wstring music = L"music";
};

struct PlayInfo {
  std::uint32_t rate = 0;         // Hz
  std::uint32_t resolution = 0;   // bits; 0 is shown as 16
  std::uint32_t channels = 0;
  int contentClass = 0;           // 0 unknown, 1 lossless, 2 lossy, 3 music
  double lengthSeconds = 0.0;
  std::uint64_t fileSize = 0;     // bytes
  bool vbr = false;
};

// "44100 Hz, 16-bit, Stereo, lossy, 160 kbps": the bit rate is left out
// for music and for an unknown length; "~160 kbps (VBR)" for a variable
// rate.
std::wstring BuildInfoLine(const PlayInfo& info, const PlayInfoTexts& texts = {});

// kbps = trunc(bytes / (seconds * 125) + 0.5); 0 for a length that is not
// above 0.
std::uint32_t BitRateKbps(std::uint64_t fileSize, double lengthSeconds);

// " » m:ss" of the truncated length (whole minutes, then seconds).
std::wstring DurationSuffix(double lengthSeconds);

// The numbers of a stream that the info line needs; the file size comes
// from the caller (it is not the stream's byte length).
PlayInfo PlayInfoFromStream(const BassStream& stream, std::uint64_t fileSize);

// What the header shows for a stream state: the first case that fits, in
// the order error, paused, playing, stopped or ended, freed or idle.
// kUnchanged for any other state (opening, opened).
enum class HeaderState { kUnchanged, kError, kPaused, kPlaying, kStopped, kNoTrack };
HeaderState ClassifyPlayState(std::uint32_t state);

// Taskbar progress in thousandths: trunc(position / (length + 0.01) *
// 1000), or 1000 for a stream in error.
int ProgressPermille(std::uint64_t position, std::uint64_t length, bool error);

}  // namespace audio
