// One playable channel of the player, and the free routines around
// channels that the player, the peak scanner, the loop region and the
// action processor share.
//
// A stream is a file opened through our own file procedures, or a tracker
// module loaded as music. Its state code (core/StreamStates.h) is read by
// every display (header, time display, taskbar, action processor).
#pragma once

#include <cstdint>
#include <string>

#include "core/StreamStates.h"
#include "platform/audiolib/AudioLib.h"

namespace audio {

class BassPlayer;

// Content classes of a channel.
enum : int { kClassUnknown = 0, kClassLossless = 1, kClassLossy = 2, kClassMusic = 3 };

struct BassChannelInfo {
  audiolib::ChannelInfo info;
  bool valid = false;
};

class BassStream {
 public:
  BassStream(BassPlayer* player, int index);
  ~BassStream();
  BassStream(const BassStream&) = delete;
  BassStream& operator=(const BassStream&) = delete;

  // Open the file as a stream (prescan: exact length and seek index) or as
  // tracker music. On success the path is kept and the state is "opened";
  // on failure the path is cleared and the state has the error bit.
  bool OpenFile(const std::wstring& path, bool prescan);
  bool OpenMusic(const std::wstring& path);
  // Takes over a channel that was just created; false (error state) when
  // its information cannot be read.
  bool AttachChannel(audiolib::Handle channel);
  // Opens the last path again the way it was opened before.
  bool Reopen();
  // Takes the channel's length again when it changed since the open (a
  // played module's pre-scan corrects it shortly after); true then.
  bool FollowLength();
  // Frees the channel; state "idle after free".
  void Free();

  bool Play(bool restart);
  // Pauses a playing channel. A channel that is stopped where it stands
  // (opened and never played, or stopped) is paused there too, without a
  // sample reaching the output, so that a resume plays from that place.
  // Fails (state idle) without a channel or when the engine refuses.
  bool Pause();
  // Only a paused stream is resumed; any other is left as it is.
  bool Resume(bool restart);
  bool Stop();
  void SetLoop(bool loop);
  bool GetLoop() const { return loop_; }

  // Seeks; both start a stopped channel. A paused channel stays paused
  // after SeekToBytes but plays after SeekToRatio.
  bool SeekToBytes(uint64_t position);
  bool SeekToRatio(double ratio);
  bool SeekByRatio(double delta);
  // How many seeks moved the position since the stream was made.
  uint32_t SeekCount() const { return seekCount_; }
  // seconds as a fraction of the length; fallback when the length is
  // unknown.
  double SecondsToRatio(double seconds, double fallback) const;

  bool HasChannel() const { return channel_ != 0; }
  bool IsActive() const;   // playing, stalled or paused
  bool IsPlaying() const;  // activity 1
  bool IsPaused() const;   // activity 3
  bool IsStopped() const;  // a channel with activity 0

  uint32_t GetState() const { return state_; }
  void SetState(uint32_t state) { state_ = state; }
  void AddStateFlags(uint32_t flags) { state_ |= flags; }
  bool HasStateFlags(uint32_t mask) const { return (state_ & mask) == mask; }

  const std::wstring& GetPath() const { return path_; }
  audiolib::Handle GetChannel() const { return channel_; }
  const BassChannelInfo& GetChannelInfo() const { return info_; }
  int GetIndex() const { return index_; }
  int GetContentClass() const { return contentClass_; }
  double GetLengthSeconds() const { return lengthSeconds_; }
  uint64_t GetLengthBytes64() const { return lengthBytes_; }
  float GetSampleRate() const { return sampleRate_; }

  bool GetAttribute(uint32_t attrib, float& value) const;
  bool SetAttribute(uint32_t attrib, float value);
  bool SlideAttribute(uint32_t attrib, float value, uint32_t ms);

  // Byte position (music: modulo the length, as it wraps); false when
  // unknown.
  bool GetPosition(uint64_t& position) const;
  // Position over the current length, clamped to [0, 1].
  bool GetPositionRatio(double& ratio) const;

  // The per-stream gain stage. Nothing sets it; the player still honours a
  // non-zero value, so a future replay-gain stage only needs to fill it.
  float GetGainFactor() const { return gain_.factor; }
  float GetGainValue() const { return gain_.value; }

  // The content class of a channel type; type 0 is read from the channel.
  static int ClassifyFormat(audiolib::Handle channel, uint32_t type);
  // The same without a channel: wave is the format record for system-codec
  // channels (0x10008), or null.
  static int ClassifyFormatType(uint32_t type, const audiolib::WaveFormat* wave);

 private:
  struct GainBlock {
    float factor = 0.0f;
    float value = 0.0f;
    int one = 1;
    audiolib::Handle dsp = 0;
    uint8_t flags = 0;
  };

  bool PlayChannel(bool restart);
  bool PauseInPlace();
  void ResetGain() { gain_ = GainBlock{}; }

  BassPlayer* player_;
  std::wstring path_;
  BassChannelInfo info_;
  int index_;
  uint32_t state_ = core::kStreamIdle;
  int contentClass_ = kClassUnknown;
  uint64_t lengthBytes_ = 0;
  double lengthDouble_ = 0.0;
  double lengthSeconds_ = 0.0;
  float sampleRate_ = 0.0f;
  bool loop_ = false;
  audiolib::Handle channel_ = 0;
  GainBlock gain_;
  int surround_ = 0;
  uint32_t seekCount_ = 0;
};

// ---- Support routines -------------------------------------------------------

// Whether a channel type is tracker music.
inline bool IsTrackerMusic(uint32_t ctype) { return (ctype & 0x20000) != 0; }

// How a stream's file will be read, told to the kernel (posix_fadvise).
enum class FileReadPattern {
  Normal,      // no hint: seeks and straight runs alike (a played file)
  Random,      // mostly seeks
  Sequential,  // one pass to the end (a scan)
};

// How the engine reads a stream's file: unbuffered or buffered, both read
// straight through our procedures.
enum class FileBuffering { Unbuffered, Buffered };

struct FileStreamOptions {
  FileReadPattern pattern = FileReadPattern::Normal;
  FileBuffering buffering = FileBuffering::Unbuffered;
};

// Opens path as a stream over our file procedures. Only regular files are
// opened (a FIFO or folder gives 0 at once, never a wait). The engine owns
// the descriptor from here: it closes it exactly once, also when it cannot
// make a stream of it. fdOut, when given, receives the descriptor for
// information only (-1 when none was opened).
audiolib::Handle CreateFileStream(const std::wstring& path, uint32_t flags, int* fdOut,
                                  const FileStreamOptions& options);

// Extra gain of Opus channels off: play them at their coded level.
bool SetOpusGain(audiolib::Handle channel);
// Reads the volume, sets 0 and slides back to it over ms.
bool FadeInChannel(audiolib::Handle channel, uint32_t ms);
// Sets the byte position to ratio (clamped to [0, 1]) of the length.
bool SeekChannelToRatio(audiolib::Handle channel, double ratio);
// Replaces the sync held in slot with a mix-time position sync at ratio of
// the length. False (slot 0) when the length is unknown or no sync was set.
bool SetPositionSync(audiolib::Handle& slot, audiolib::Handle channel, double ratio,
                     audiolib::SyncProc proc, void* user);
void RemovePositionSync(audiolib::Handle& slot, audiolib::Handle channel);

// A sample of a built-in interface sound, at most one playback at a time;
// 0 for an unknown name.
audiolib::Handle LoadSampleResource(const std::wstring& name);
// Plays a sample at volume. False for sample 0 or when no channel is
// available; otherwise true whatever the play gives.
bool PlaySample(audiolib::Handle sample, float volume, bool restart);

}  // namespace audio
