// The selection of the playing file and the gapless A-B loop it makes.
//
// A selection is two fractions of the file's length (-1 = not set). With
// both ends set it is a loop region: a mix-time position sync at its end
// makes the decoder jump back to its start on the audio library's mixing
// thread, so the region repeats without a gap until it is cleared. The
// sync procedure reads only the LoopRegion, two atomics, never the
// selection object or a window.
//
// The main window owns one Selection and calls it with the current
// stream: SetLoopStartHere / SetLoopEndHere for the A-B button
// (ApplyABState does the button's third step), Clear when the file
// changes or the button clears, Set(seekToStart, end, start) to carry a
// selection over to the next file. Main thread only, except LoopSyncProc.
#pragma once

#include <atomic>

#include "platform/audiolib/AudioLib.h"

namespace audio {

class BassStream;

struct LoopRegion {
  std::atomic<double> start{-1.0};
  std::atomic<double> end{-1.0};
};

// The sync procedure; user is the LoopRegion. Sets the channel's position
// to the smaller end. A region with a negative end (being cleared or not
// yet set) is ignored, so a sync that fires while the region changes never
// jumps to the file's start.
void LoopSyncProc(audiolib::Handle sync, audiolib::Handle channel, std::uint32_t data, void* user);

// Start below 0 becomes 0; an end at or below 0, or equal to the start,
// fails (the caller clears); ends the wrong way round are exchanged; a
// region shorter than minLength (when above 0) is widened at its end.
bool NormaliseSelection(double& start, double& end, double minLength);

class Selection {
 public:
  Selection() = default;
  ~Selection();
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

  double Start() const { return region_.start.load(); }
  double End() const { return region_.end.load(); }
  bool HasSelection() const { return Start() >= 0.0; }
  bool HasLoopSync() const { return sync_ != 0; }

  bool AdjustingStart() const { return adjustingStart_; }
  bool AwaitingEnd() const { return awaitingEnd_; }
  bool AdjustingByMouse() const { return adjustingByMouse_; }

  // Removes the loop sync first, then unsets both ends and the flags.
  void Clear();
  // Clear, store both ends, set the loop sync at the end on stream's
  // channel and, when asked, move the channel to the start. The argument
  // order (end before start) is the one every caller uses.
  bool Set(BassStream* stream, bool seekToStart, double end, double start);
  // Clear; start = the channel's position (0 when it is stopped), end 0,
  // awaiting the end. Without a readable position only the clear happens.
  void SetLoopStartHere(const BassStream* stream);
  // Only while awaiting the end: end = the channel's position, normalised
  // with minLength; the loop sync at the end and, when asked, the channel
  // moved to the start. A position that cannot be read, or a region that
  // normalises to nothing, clears.
  void SetLoopEndHere(BassStream* stream, bool seekToStart, double minLength);
  // NormaliseSelection on the stored ends; clears on failure.
  bool Normalise(double minLength);

  void BeginDragStart();
  void BeginDragEnd();
  // While the start or end is being set: clear and report true (the caller
  // then sets the A-B state to 0 and redraws).
  bool CancelEdit();

  // The sync slot's channel is gone (the stream was freed or reopened):
  // forget the handle without touching the channel.
  void ForgetChannel();

 private:
  void RemoveSync();
  void SetSync(audiolib::Handle channel);

  LoopRegion region_;
  audiolib::Handle sync_ = 0;
  audiolib::Handle syncChannel_ = 0;
  bool adjustingStart_ = false;
  bool awaitingEnd_ = false;
  bool adjustingByMouse_ = false;
};

// The A-B button's last step for its new state: 1 sets the start here, 2
// the end here (seeking to the start, at least one second long), 0 clears.
void ApplyABState(int state, Selection& selection, BassStream* stream);
// One second as a fraction of the stream's length; 1.0 when unknown.
double MinimumLoopLength(const BassStream* stream);

}  // namespace audio
