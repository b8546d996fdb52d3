/*
 * Keeps the main window's A-B selection and the loop sync that makes it repeat. The ends live in
 * region_, whose address is handed to the audio library as the sync's user data, so LoopSyncProc
 * on the mixing thread reads only those two atomics. SetSync removes any old sync before adding
 * one, so a Selection holds at most one, and the destructor removes it before region_ goes away.
 */
#include "audio/LoopRegion.h"

#include <algorithm>
#include <utility>

#include "audio/BassStream.h"

namespace audio {

using namespace audiolib;

// Example: start 0.2 and end 0.5 move the channel back to 0.2 each time playback reaches 0.5; the
// min keeps the jump on the lower end even if the ends were stored the wrong way round.
void LoopSyncProc(audiolib::Handle, audiolib::Handle channel, std::uint32_t, void* user) {
  const auto* region = static_cast<const LoopRegion*>(user);
  if (region == nullptr) return;
  const double start = region->start.load();
  const double end = region->end.load();
  if (start < 0.0 || end < 0.0) return;
  SeekChannelToRatio(channel, std::min(start, end));
}

// Examples: (-0.1, 0.3) gives (0, 0.3); (0.6, 0.4) is swapped to (0.4, 0.6); (0.5, 0.505) with
// minLength 0.01 is widened to (0.5, 0.51); the end 0 that SetLoopStartHere leaves fails.
bool NormaliseSelection(double& start, double& end, double minLength) {
  if (start < 0.0) start = 0.0;
  if (end == start || end <= 0.0) return false;
  if (end < start) std::swap(start, end);
  if (minLength > 0.0 && end - start < minLength) end = start + minLength;
  return true;
}

Selection::~Selection() { RemoveSync(); }

void Selection::RemoveSync() {
  RemovePositionSync(sync_, syncChannel_);
  sync_ = 0;
  syncChannel_ = 0;
}

// The sync sits at the end ratio stored at this moment; syncChannel_ is kept only when the library
// accepted the sync, and channel 0 leaves no sync at all.
void Selection::SetSync(audiolib::Handle channel) {
  RemoveSync();
  if (channel == 0) return;
  if (SetPositionSync(sync_, channel, End(), &LoopSyncProc, &region_)) syncChannel_ = channel;
}

// No RemovePositionSync here: the channel that owned the sync no longer exists.
void Selection::ForgetChannel() {
  sync_ = 0;
  syncChannel_ = 0;
}

void Selection::Clear() {
  // The sync goes first: once RemovePositionSync returns, the procedure
  // neither runs nor will run, so no jump can see half-cleared ends.
  RemoveSync();
  region_.start.store(-1.0);
  region_.end.store(-1.0);
  adjustingStart_ = awaitingEnd_ = adjustingByMouse_ = false;
}

bool Selection::Set(BassStream* stream, bool seekToStart, double end, double start) {
  Clear();
  // End first: a region is live only once both ends are set, and the sync
  // is not there yet anyway.
  region_.end.store(end);
  region_.start.store(start);
  const audiolib::Handle channel = stream != nullptr ? stream->GetChannel() : 0;
  SetSync(channel);
  if (seekToStart && channel != 0) SeekChannelToRatio(channel, start);
  adjustingStart_ = awaitingEnd_ = adjustingByMouse_ = false;
  return true;
}

// End 0 is a placeholder: HasSelection is already true, but no sync is set until SetLoopEndHere
// succeeds.
void Selection::SetLoopStartHere(const BassStream* stream) {
  Clear();
  if (stream == nullptr || !stream->HasChannel()) return;
  double ratio = 0.0;
  if (!stream->GetPositionRatio(ratio)) return;
  if (stream->IsStopped()) ratio = 0.0;
  region_.start.store(ratio);
  region_.end.store(0.0);
  awaitingEnd_ = true;
}

void Selection::SetLoopEndHere(BassStream* stream, bool seekToStart, double minLength) {
  if (!awaitingEnd_) return;
  double ratio = 0.0;
  if (stream == nullptr || !stream->HasChannel() || !stream->GetPositionRatio(ratio)) {
    Clear();
    return;
  }
  region_.end.store(ratio);
  // On failure Normalise has already cleared, so neither a sync nor a seek happens.
  if (Normalise(minLength)) {
    SetSync(stream->GetChannel());
    if (seekToStart) SeekChannelToRatio(stream->GetChannel(), Start());
  }
  adjustingStart_ = awaitingEnd_ = false;
}

bool Selection::Normalise(double minLength) {
  double start = Start();
  double end = End();
  if (!NormaliseSelection(start, end, minLength)) {
    Clear();
    return false;
  }
  // Widened past the file's end, the region ends at the end: its sync then
  // sits at the length and loops before the end of the file is reached.
  end = std::min(end, 1.0);
  region_.start.store(start);
  region_.end.store(end);
  return true;
}

void Selection::BeginDragStart() {
  if (!HasSelection()) return;
  adjustingStart_ = true;
  awaitingEnd_ = false;
  adjustingByMouse_ = true;
}

void Selection::BeginDragEnd() {
  if (!HasSelection()) return;
  adjustingStart_ = false;
  awaitingEnd_ = true;
  adjustingByMouse_ = true;
}

bool Selection::CancelEdit() {
  if (!adjustingStart_ && !awaitingEnd_) return false;
  Clear();
  return true;
}

// Without a stream the minimum is the whole file (1.0).
double MinimumLoopLength(const BassStream* stream) {
  return stream != nullptr ? stream->SecondsToRatio(1.0, 1.0) : 1.0;
}

// Any state other than 1 or 2 clears.
void ApplyABState(int state, Selection& selection, BassStream* stream) {
  switch (state) {
    case 1: selection.SetLoopStartHere(stream); break;
    case 2: selection.SetLoopEndHere(stream, true, MinimumLoopLength(stream)); break;
    default: selection.Clear(); break;
  }
}

}  // namespace audio
