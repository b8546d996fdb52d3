/*
 * Owns the player, its fades, the transport modes and the start bookkeeping, and turns every
 * change into one deduplicated notification. Each mutator changes its state and then calls
 * Changed. Changed builds a PlaybackState snapshot, compares it with the last one sent and calls
 * the observers only when it differs. BeginStart/EndStart and Hold silence Changed while they last
 * and then call it once. A change that an observer makes during a notification is caught by the
 * publishing loop and told in a further round.
 */
#include "mainwin/Playback.h"

#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "audio/FadeController.h"
#include "mainwin/MainThreadCheck.h"

namespace mainwin {

using namespace audio;

// The fade controller gets a reference to *player_, so player_ must be built first; the member
// order in the class keeps that true.
Playback::Playback(FadeActionSink* sink)
    : player_(std::make_unique<BassPlayer>()),
      fades_(std::make_unique<FadeController>(*player_, sink, nullptr)) {}

// The fades hold the player: they go first.
Playback::~Playback() { fades_.reset(); }

// Null when the player has no current stream; StreamPath and StreamState then return empty and 0.
BassStream* Playback::Stream() const { return player_->GetCurrentStream(); }

std::wstring Playback::StreamPath() const {
  const BassStream* stream = Stream();
  return stream ? stream->GetPath() : std::wstring();
}

std::uint32_t Playback::StreamState() const {
  const BassStream* stream = Stream();
  return stream ? stream->GetState() : 0;
}

// ---- The notification --------------------------------------------------------

void Playback::Subscribe(Observer observer) {
  CheckMainThread("Playback::Subscribe");
  observers_.push_back(std::move(observer));
}

PlaybackState Playback::Current() const {
  PlaybackState state;
  // Including the start counter makes each start a difference, even when the same file is started
  // again.
  state.shownFile = shownFile_;
  state.starts = starts_;
  state.volume = player_->GetVolume();
  state.muted = player_->IsMuted();
  state.modes = modes_;
  // Without a stream, the stream fields keep their defaults, which the comparison then sees as a
  // change when a stream goes away.
  if (const BassStream* stream = Stream()) {
    state.streamState = stream->GetState();
    state.path = stream->GetPath();
    state.stream = stream;
    state.channel = stream->GetChannel();
    state.lengthSeconds = stream->GetLengthSeconds();
    state.seeks = stream->SeekCount();
  }
  return state;
}

// An observer that changes playback itself (a seek from a redraw, say) is
// not told inside its own notification: the change is published after it.
void Playback::Changed() {
  CheckMainThread("Playback::Changed");
  // The change is not lost: EndStart and the destructor of the last Hold call Changed again.
  if (starting_ || holds_ > 0) return;
  // A call made from inside an observer only sets a flag; the outer loop takes a fresh snapshot
  // after the current round.
  if (publishing_) {
    changedWhilePublishing_ = true;
    return;
  }
  publishing_ = true;
  do {
    changedWhilePublishing_ = false;
    PlaybackState state = Current();
    // The first snapshot is always sent. After that, an equal snapshot ends the loop even when the
    // flag was set, since there is nothing new to tell.
    if (everPublished_ && state == published_) break;
    published_ = std::move(state);
    everPublished_ = true;
    for (const Observer& observer : observers_) observer(published_);
  } while (changedWhilePublishing_);
  publishing_ = false;
}

// ---- Starts, pause, stop -------------------------------------------------------

void Playback::BeginStart(const std::wstring& path) {
  shownFile_ = path;
  ++starts_;
  // Suppresses notifications until EndStart, so the new file name and the counter are told
  // together with the new stream.
  starting_ = true;
}

void Playback::EndStart() {
  starting_ = false;
  Changed();
}

void Playback::ClearShownFile() {
  shownFile_.clear();
  Changed();
}

bool Playback::Pause() {
  const bool paused = player_->Pause();
  Changed();
  return paused;
}

bool Playback::Resume() {
  const bool resumed = player_->Resume(false);
  Changed();
  return resumed;
}

int Playback::PauseOrResume() {
  BassStream* stream = Stream();
  int result = -1;
  // Without a channel the player is not called and the result stays -1, but Changed still runs.
  if (stream && stream->HasChannel()) {
    if (stream->IsPaused())
      result = player_->Resume(false) ? 0 : -1;
    else
      result = player_->Pause() ? 1 : -1;
  }
  Changed();
  return result;
}

void Playback::Stop() {
  player_->Stop();
  // The fade state is reset after the player stops.
  fades_->ResetFade();
  Changed();
}

void Playback::FreeStreams() {
  player_->FreeStreams();
  Changed();
}

// ---- Modes -----------------------------------------------------------------------

void Playback::SetAdvanceMode(int mode) {
  modes_.advance = mode;
  Changed();
}

void Playback::SetStopMode(int mode) {
  modes_.stop = mode;
  Changed();
}

void Playback::SetPlayMode(int mode) {
  modes_.play = mode;
  // The loop flag reaches the current stream at once, in addition to the stored mode.
  if (BassStream* stream = Stream()) stream->SetLoop(mode == 1);
  Changed();
}

void Playback::SetRepeatMode(int mode) {
  modes_.repeat = mode;
  Changed();
}

void Playback::SetABState(int state) {
  modes_.ab = state;
  Changed();
}

void Playback::SetDimmed(bool dimmed) {
  modes_.dimmed = dimmed;
  Changed();
}

}  // namespace mainwin
