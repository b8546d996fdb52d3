// The desktop's media controls: the MPRIS service made after start-up, its
// buttons queued like the taskbar's, and the playback status it shows.
#include "audio/BassStream.h"
#include "commands/MediaCommands.h"
#include "mainwin/MainForm.h"
#include "platform/desktop/MprisService.h"

void TfrmMain::StartMediaControls() {
  MprisService::Calls calls;
  calls.thumbButton = [this](int button) {
    if (EnqueueQueuedAction(MapThumbButton(button, AdvanceMode() == 1))) ProcessActionQueue();
    UpdateMediaStatus();
  };
  calls.appCommand = [this](int command) {
    HandleAppCommand(command);
    UpdateMediaStatus();
  };
  calls.raise = [this] { ActivateFromOtherInstance(); };
  auto service = std::make_unique<MprisService>(std::move(calls));
  if (service->Start()) mediaControls_.reset(service.release());
}

void TfrmMain::UpdateMediaStatus() {
  if (!mediaControls_) return;
  const uint32_t state = CurrentStreamState();
  MprisService::Status status = MprisService::Status::Stopped;
  if (state != 0 && !(state & kStreamStopped))
    status = (state & kStreamPlaying) ? MprisService::Status::Playing : MprisService::Status::Paused;
  mediaControls_->SetPlaybackStatus(status);
}

void TfrmMain::MediaControlsDeleter::operator()(MprisService* service) const { delete service; }
