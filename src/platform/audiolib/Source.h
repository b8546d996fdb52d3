// What a channel decodes from: interleaved float frames at the source's own
// rate. Implementations are used by one thread at a time (the channel lock),
// but for PrepareSeek.
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/audiolib/AudioLib.h"

namespace audiolib::detail {

constexpr uint64_t kUnknownFrames = ~uint64_t{0};

// A note that starts on a tracker row, for instrument syncs.
struct RowNote {
  uint32_t channel;
  uint32_t instrument;  // from 1
  uint32_t note;        // 1..120
  uint32_t volume;      // 0..64
};

class Source {
 public:
  virtual ~Source() = default;
  // Fills up to frames frames; 0 means the end (or a failure that ends it).
  virtual size_t Read(float* out, size_t frames) = 0;
  // Sample-exact where the format allows; frame may equal the length.
  virtual bool Seek(uint64_t frame) = 0;
  // Called before Seek(frame) without the channel lock, from any thread
  // and while the other calls run: a source may do the costly part of the
  // seek here, so that Seek holds the lock only briefly.
  virtual void PrepareSeek(uint64_t frame) {}
  virtual uint64_t LengthFrames() const = 0;
  // Called when Read reached the end: the true length is known from then on.
  virtual void SetLengthFrames(uint64_t) {}
  // A source whose length is still being counted elsewhere (a played
  // module's pre-scan) stores the length there now and whenever it changes
  // by itself; the channel's length outlives the source.
  virtual void FollowLength(std::atomic<uint64_t>* length) {}
  virtual uint32_t Rate() const = 0;
  virtual uint32_t Channels() const = 0;
  virtual uint32_t Type() const = 0;
  virtual uint32_t OrigRes() const { return 0; }
  virtual float Vbr() const { return 0; }
  virtual uint64_t FilePosition(uint32_t mode) const { return kInvalidPos; }
  virtual const WaveFormat* WaveFormatTag() const { return nullptr; }
  virtual bool IsTracker() const { return false; }
  // Trackers: music channel count and their volumes.
  virtual uint32_t MusicChannels() const { return 0; }
  virtual bool SetMusicChannelVolume(uint32_t, float) { return false; }
  virtual bool GetMusicChannelVolume(uint32_t, float*) const { return false; }
  // Trackers: when the playing row changed since the last call, the notes it
  // starts; the caller then renders at most RowSliceFrames() before asking
  // again.
  virtual bool PollRow(std::vector<RowNote>& notes) { return false; }
  virtual size_t RowSliceFrames() const { return 0; }
  // The loop flag changed (music repeats by itself).
  virtual void SetLoop(bool) {}
  // Called by Stop, also without the lock: music may rewind (position reset
  // on stop). Fixed at open.
  virtual bool ResetOnStop() const { return false; }
};

}  // namespace audiolib::detail
