// The desktop's media controls: the MPRIS service made after start-up, its
// calls run as the window's own buttons and keys, and the player's state it
// shows (status, file, volume, seeks), told by the playback notification.
#include <array>
#include <cmath>

#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "audio/PlayInfo.h"
#include "audio/TagReader.h"
#include "commands/ActionProcessor.h"
#include "commands/Actions.h"
#include "commands/MediaCommands.h"
#include "core/TextCodec.h"
#include "mainwin/MainForm.h"
#include "platform/desktop/MprisService.h"
#include "platform/qvlib/Tags.h"

namespace mainwin {

using namespace core;
using namespace desktop;
using namespace qvlib;
using namespace audio;
using namespace commands;

// The service and what the window last told it: the file whose tags were
// read, and the stream and seek count a Seeked signal is measured from.
class MediaControls {
 public:
  explicit MediaControls(MprisService::Calls calls) : service(std::move(calls)) {}
  MprisService service;
  std::wstring taggedPath;
  MprisService::Track track;
  const BassStream* stream = nullptr;
  std::uint32_t seekCount = 0;
};

namespace {

// What a sound menu shows for each stream state.
MprisService::Status MediaStatusOf(std::uint32_t streamState) {
  switch (ClassifyPlayState(streamState)) {
    case HeaderState::kPlaying: return MprisService::Status::Playing;
    case HeaderState::kPaused: return MprisService::Status::Paused;
    default: return MprisService::Status::Stopped;  // stopped, ended, error, idle, none
  }
}

QString TagText(TagReader& reader, int field) {
  std::array<wchar_t, kTagBufferSize> buffer{};
  reader.GetString(field, buffer.data(), kTagBufferSize);
  return QString::fromUtf8(text::WideToUtf8(buffer.data()));
}

// The tags of a regular file (none for anything else), read once per file.
MprisService::Track ReadTrack(const std::wstring& path) {
  MprisService::Track track;
  track.path = text::FileNameFromWide(path);
  const std::unique_ptr<TagReader> reader = MakeSupportLibraryTagReader();
  if (reader->Open(path)) {
    track.title = TagText(*reader, kTagFieldTitle);
    track.artist = TagText(*reader, kTagFieldArtist);
    track.album = TagText(*reader, kTagFieldAlbum);
  }
  reader->Close();
  return track;
}

std::int64_t Microseconds(double seconds) {
  return std::isfinite(seconds) && seconds > 0 ? std::llround(seconds * 1e6) : 0;
}

}  // namespace

void TfrmMain::StartMediaControls() {
  MprisService::Calls calls;
  calls.command = [this](MprisService::Command command) { RunMediaCommand(command); };
  calls.setVolume = [this](double volume) { SetVolumeSliding(volume); };
  calls.positionUs = [this] { return MediaPositionUs(); };
  calls.refresh = [this] { UpdateMediaStatus(); };
  calls.raise = [this] { ActivateFromOtherInstance(); };
  auto controls = std::make_unique<MediaControls>(std::move(calls));
  if (!controls->service.Start()) return;
  mediaControls_.reset(controls.release());
  UpdateMediaStatus();
}

// Each call runs what the window's own control runs: the taskbar buttons
// for next, previous, play and stop, the pause media command, and the
// Play/Pause key. Play while playing and Pause while not playing change
// nothing.
void TfrmMain::RunMediaCommand(MprisService::Command command) {
  auto thumb = [this](int button) {
    if (EnqueueQueuedAction(MapThumbButton(button, AdvanceMode() == 1))) ProcessActionQueue();
  };
  const bool playing = MediaStatusOf(CurrentStreamState()) == MprisService::Status::Playing;
  if ((command == MprisService::Command::Play && playing) ||
      (command == MprisService::Command::Pause && !playing))
    return;
  switch (command) {
    case MprisService::Command::Next: thumb(kThumbNext); break;
    case MprisService::Command::Previous: thumb(kThumbPrevious); break;
    case MprisService::Command::Play: thumb(kThumbPlay); break;
    case MprisService::Command::Stop: thumb(kThumbStop); break;
    case MprisService::Command::Pause: HandleAppCommand(kAppCmdPause); break;
    case MprisService::Command::PlayPause: PressPlayPause(); break;
  }
}

// The Play/Pause key: a stopped player plays the current file, a playing
// one pauses, a paused one resumes; it never starts a file again.
void TfrmMain::PressPlayPause() {
  if (MediaStatusOf(CurrentStreamState()) == MprisService::Status::Stopped)
    RunAtFront(kActPlay);
  else
    TogglePause();
}

// A stopped file starts again from its beginning: its position is 0.
std::int64_t TfrmMain::MediaPositionUs() const {
  if (MediaStatusOf(CurrentStreamState()) == MprisService::Status::Stopped) return 0;
  const BassStream* stream = player_ ? player_->GetCurrentStream() : nullptr;
  double ratio = 0.0;
  if (!stream || !stream->GetPositionRatio(ratio)) return 0;
  return Microseconds(ratio * stream->GetLengthSeconds());
}

// Whether Next and Previous find a row changes with the list too (a
// listing, a re-sort), not only with playback: it is asked afresh.
void TfrmMain::UpdateMediaStatus() {
  playback_->Changed();
  if (mediaControls_) ShowPlaybackInMediaControls(playback_->LastPublished());
}

// The media controls' observer of playback. The tags are read once per file.
void TfrmMain::ShowPlaybackInMediaControls(const mainwin::PlaybackState& state) {
  if (!mediaControls_) return;
  MediaControls& media = *mediaControls_;
  if (state.path != media.taggedPath) {
    media.taggedPath = state.path;
    media.track = state.path.empty() ? MprisService::Track{} : ReadTrack(state.path);
    media.stream = nullptr;  // a new file starts where it starts: no seek
  }
  if (!state.path.empty()) media.track.lengthUs = Microseconds(state.lengthSeconds);

  MprisService::PlayerState published;
  published.status = MediaStatusOf(state.streamState);
  published.track = media.track;
  published.volume = double(state.volume);
  // Next and Previous run the taskbar's buttons: in random order both go to
  // a random row.
  const bool random = AdvanceMode() == 1;
  published.canGoNext = Processor().Reaches(random ? ActionProcessor::RowStep::kRandom
                                                   : ActionProcessor::RowStep::kNext);
  published.canGoPrevious = Processor().Reaches(random ? ActionProcessor::RowStep::kRandom
                                                       : ActionProcessor::RowStep::kPrevious);
  media.service.Publish(published);

  if (state.stream && state.stream == media.stream && state.seeks != media.seekCount)
    media.service.AnnounceSeek(MediaPositionUs());
  media.stream = state.stream;
  media.seekCount = state.seeks;
}

void TfrmMain::MediaControlsDeleter::operator()(MediaControls* controls) const { delete controls; }

}  // namespace mainwin
