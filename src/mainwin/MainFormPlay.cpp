// The play routine's side of the window: the current stream as the views
// see it, and the fades the window forwards. The routine itself lands here.
#include "audio/BassPlayer.h"
#include "commands/Actions.h"
#include "mainwin/MainForm.h"

bool TfrmMain::PlayFile(const std::wstring&, int, int, double) { return false; }

std::wstring TfrmMain::CurrentStreamPath() const {
  const BassStream* stream = player_ ? player_->GetCurrentStream() : nullptr;
  return stream ? stream->GetPath() : std::wstring();
}

uint32_t TfrmMain::CurrentStreamState() const {
  const BassStream* stream = player_ ? player_->GetCurrentStream() : nullptr;
  return stream ? stream->GetState() : 0;
}

void TfrmMain::PushActionFrontAndRun(int type) {
  EnqueueAction(type, true);
  ProcessActionQueue();
}

void TfrmMain::FreeStreams() {
  StopPlayback();
  player_->FreeStreams();
}

void TfrmMain::RefreshHeaderState() {}

bool TfrmMain::StartFade(uint32_t channel, bool fadeIn, float seconds) {
  return fades_->StartFade(channel, fadeIn, seconds);
}

void TfrmMain::ResetFade() { fades_->ResetFade(); }

void TfrmMain::RampVolumeThenQueue(int mode, int actionNow, int actionAfter, int ms) {
  fades_->RampVolumeThenQueue(mode, actionNow, actionAfter, ms);
}

void TfrmMain::transTimeTimerTimer(TObject*) {}
void TfrmMain::blinkTimerTimer(TObject*) {}
