#include "audio/FadeController.h"

#include <algorithm>
#include <cmath>

#include "audio/BassPlayer.h"
#include "audio/BassStream.h"

namespace audio {

using namespace core;
using namespace config;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Below this level the rest of a buffer is written as silence rather than
// scaled by a gain nobody can hear.
constexpr double kSilentX = 1e-7;

// Holds a channel's lock for a scope when the channel still exists. A freed
// channel has no lock, but then its DSP can no longer run either.
class ChannelLockGuard {
 public:
  explicit ChannelLockGuard(audiolib::Handle channel)
      : channel_(channel), locked_(channel != 0 && audiolib::ChannelLock(channel, true)) {}
  ~ChannelLockGuard() {
    if (locked_) audiolib::ChannelLock(channel_, false);
  }
  bool Locked() const { return locked_; }
  ChannelLockGuard(const ChannelLockGuard&) = delete;
  ChannelLockGuard& operator=(const ChannelLockGuard&) = delete;

 private:
  audiolib::Handle channel_;
  bool locked_;
};

}  // namespace

// ---- SampleFade -----------------------------------------------------------------

float SampleFade::GainAt(double x) {
  const double gain = (1.0 - std::cos(kPi * x * x)) * 0.5;
  return static_cast<float>(std::clamp(gain, 0.0, 1.0));
}

void SampleFade::Start(bool fadeIn, double seconds, uint32_t rate, uint32_t channels) {
  if (rate == 0) rate = 1;
  if (channels == 0) channels = 1;
  const double step = 1.0 / seconds / static_cast<double>(rate);
  if (fadeIn) {
    if (step_ == 0.0) x_ = 0.0;
    step_ = step;
  } else {
    if (step_ == 0.0) x_ = 1.0;
    step_ = -step;
  }
  channels_ = channels;
  hold_ = false;
}

void SampleFade::Reset() {
  x_ = 0.0;
  step_ = 0.0;
  hold_ = false;
}

bool SampleFade::Process(float* samples, size_t count) {
  if (samples == nullptr || count == 0) return false;
  if (hold_) {
    std::fill(samples, samples + count, 0.0f);
    return false;
  }
  if (step_ == 0.0) return false;
  const size_t chans = channels_ > 0 ? channels_ : 1;
  bool finishedOut = false;
  size_t i = 0;
  while (i < count) {
    const float gain = GainAt(x_);
    const size_t frameEnd = std::min(count, i + chans);
    for (; i < frameEnd; ++i) samples[i] *= gain;
    // Gain first, then step, then test: testing first would end a fade-out
    // from x = 1 before its first frame and jump a fade-in from 0 to full.
    x_ += step_;
    if (x_ <= 0.0 || x_ >= 1.0) {
      if (step_ < 0.0) {
        finishedOut = true;
        x_ = 0.0;
        hold_ = true;
      } else {
        x_ = 1.0;
      }
      step_ = 0.0;
      break;
    }
  }
  if (x_ <= kSilentX) std::fill(samples + i, samples + count, 0.0f);
  return finishedOut;
}

// ---- FadeController -------------------------------------------------------------

FadeController::FadeController(BassPlayer& player, FadeActionSink* sink,
                               std::function<void()> playStateHook)
    : player_(player), sink_(sink), playStateHook_(std::move(playStateHook)) {}

FadeController::~FadeController() {
  // Once removed, neither procedure runs again, so nothing on an engine
  // thread can reach this object after it is gone.
  RemoveSlideSync();
  RemoveFadeDsp();
}

void FadeController::RemoveFadeDsp() {
  if (dsp_ != 0) audiolib::ChannelRemoveDSP(dspChannel_, dsp_);
  dsp_ = 0;
  dspChannel_ = 0;
}

void FadeController::RemoveSlideSync() {
  const audiolib::Handle sync = slideSync_.exchange(0);
  if (sync != 0) audiolib::ChannelRemoveSync(slideChannel_, sync);
  slideChannel_ = 0;
}

bool FadeController::StartFade(audiolib::Handle channel, bool fadeIn, float seconds) {
  if (channel == 0 || !(seconds > 0.0f)) return false;
  audiolib::ChannelInfo info;
  if (!audiolib::ChannelGetInfo(channel, info)) return false;
  // The DSP may still sit on a channel of an earlier file; take it off there
  // first so that only one procedure ever reads the fade state.
  if (dsp_ != 0 && dspChannel_ != channel) RemoveFadeDsp();
  ChannelLockGuard lock(channel);
  if (!lock.Locked()) return false;
  fade_.Start(fadeIn, seconds, info.freq, info.chans);
  if (dsp_ != 0) audiolib::ChannelRemoveDSP(channel, dsp_);
  dsp_ = audiolib::ChannelSetDSP(channel, &FadeController::FadeDspProc, this, 0);
  if (dsp_ == 0) {
    fade_.Reset();
    dspChannel_ = 0;
    return false;
  }
  dspChannel_ = channel;
  return true;
}

void FadeController::ResetFade() {
  ChannelLockGuard lock(dspChannel_);
  fade_.Reset();
}

SampleFade FadeController::GetFadeState() const {
  ChannelLockGuard lock(dspChannel_);
  return fade_;
}

void FadeController::FadeDspProc(audiolib::Handle dsp, audiolib::Handle channel, void* buffer,
                                 uint32_t length, void* user) {
  auto* self = static_cast<FadeController*>(user);
  if (self == nullptr || buffer == nullptr) return;
  // The engine runs DSPs on float samples whatever the channel's format.
  const bool finished = self->fade_.Process(static_cast<float*>(buffer), length / sizeof(float));
  if (finished && self->sink_ != nullptr) {
    self->sink_->PushFront(kFadeActionStop, FlexibleParmMap());
    self->sink_->Wake();
  }
}

void FadeController::RampVolumeThenQueue(int mode, int actionNow, int actionAfter, int ms) {
  BassStream* stream = player_.GetCurrentStream();
  // A negative time would become a slide of weeks; it is treated like 0.
  if (stream != nullptr && stream->HasChannel() && stream->IsActive() && ms > 0) {
    const audiolib::Handle channel = stream->GetChannel();
    // The old sync goes before the record changes: a removed sync is not
    // running and never runs, so it cannot queue the new follow-up early.
    RemoveSlideSync();
    followUp_.store(actionAfter);
    savedVolume_.store(player_.GetVolume());
    if (mode == 1) {
      stream->SetAttribute(audiolib::kAttribVol, 0.0f);
      stream->AddStateFlags(kStreamFadingIn);
      player_.SetVolume(savedVolume_.load(), false);
      player_.ApplyVolume(ms);
    } else {
      stream->AddStateFlags(kStreamFadingOut);
      stream->SlideAttribute(audiolib::kAttribVol, 0.0f, static_cast<uint32_t>(ms));
    }
    slideChannel_ = channel;
    slideSync_.store(audiolib::ChannelSetSync(
        channel, audiolib::kSyncOneTime | audiolib::kSyncMixTime | audiolib::kSyncSlide, 0,
        &FadeController::OnSlideEnd, this));
    if (actionNow != 0 && sink_ != nullptr) {
      sink_->PushFront(actionNow, FlexibleParmMap());
      sink_->Wake();
    }
  }
  if (playStateHook_) playStateHook_();
}

void FadeController::OnSlideEnd(audiolib::Handle sync, audiolib::Handle channel, uint32_t data,
                                void* user) {
  auto* self = static_cast<FadeController*>(user);
  if (self == nullptr) return;
  const int followUp = self->followUp_.load();
  if (data == audiolib::kAttribVol && followUp != 0 && self->sink_ != nullptr) {
    // Pushed to the front in reverse: the volume comes back before the
    // follow-up (a stop, a pause) runs, so the next file is not silent.
    self->sink_->PushFront(followUp, FlexibleParmMap());
    FlexibleParmMap volume;
    volume.SetFloat(kFadeParamVolume, self->savedVolume_.load());
    self->sink_->PushFront(kFadeActionSetVolume, volume);
    self->sink_->Wake();
  }
  audiolib::ChannelRemoveSync(channel, sync);
  audiolib::Handle expected = sync;
  self->slideSync_.compare_exchange_strong(expected, 0);
}

bool FadeController::SetReverb(bool on) {
  BassStream* stream = player_.GetCurrentStream();
  const audiolib::Handle channel = stream != nullptr ? stream->GetChannel() : 0;
  if (!on) {
    const bool removed = reverbFx_ != 0 && audiolib::ChannelRemoveFX(channel, reverbFx_);
    reverbFx_ = 0;
    return removed;
  }
  // An effect added to an earlier file's channel went with that channel;
  // removing its handle here is harmless.
  if (reverbFx_ != 0) audiolib::ChannelRemoveFX(channel, reverbFx_);
  reverbFx_ = audiolib::ChannelSetFX(channel, audiolib::kFxReverb, 0);
  if (reverbFx_ == 0) return false;
  const audiolib::ReverbParams params{0.0f, -12.0f, 1500.0f, 0.15f};
  return audiolib::FXSetParameters(reverbFx_, &params);
}

}  // namespace audio
