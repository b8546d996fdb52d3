// Volume fades and the experimental reverb on the player's current stream.
//
// Two kinds of fade. The sample fade is a DSP on the channel that scales
// the samples along a cosine curve; it serves the long fades (the sleep
// timer's minute, the fade-stop button) and ends a fade-out by asking for
// playback to stop. The slide fade moves the channel's volume attribute
// with the engine's slide and queues a follow-up action when it ends; it
// serves the short fades (fade actions, closing the window, the stop click
// in the waveform).
//
// The engine calls the DSP and the slide-end sync on its own threads. They
// never touch a window: they hand actions to a FadeActionSink and wake the
// main thread through it. The controller is their user value and removes
// both before it goes away.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "config/FlexibleParm.h"
#include "core/ActionIds.h"
#include "platform/audiolib/AudioLib.h"

namespace audio {

class BassPlayer;

// Where the fades put their follow-up actions. Both calls come from the
// engine's threads (DSP, sync) and must not block: no waiting on the main
// thread, no event pumping.
class FadeActionSink {
 public:
  virtual ~FadeActionSink() = default;
  // Queues an action at the front of the action queue.
  virtual void PushFront(int actionType, const config::FlexibleParmMap& params) = 0;
  // Asks the main thread to run the action queue.
  virtual void Wake() = 0;
};

// Action types the fades queue, and the parameter key of a volume.
enum : int {
  kFadeActionStop = core::kActStop,             // transport.stop
  kFadeActionStopAndFree = core::kActStopFree,  // stop and free the streams
  kFadeActionSetVolume = core::kActVolume,      // volume by parameter 4
  kFadeParamVolume = 4,
};

// The slide fades the program makes (mode, action now, action after, ms).
struct SlideFadeCall {
  int mode;
  int actionNow;
  int actionAfter;
  int ms;
};
inline constexpr int kDefaultSlideFadeMs = 250;
inline constexpr SlideFadeCall kCloseWindowFade{0, 0, kFadeActionStopAndFree, 80};
inline constexpr SlideFadeCall kShortcutStopFade{0, 0, kFadeActionStopAndFree, 250};
inline constexpr SlideFadeCall kWaveformStopFade{0, 0, kFadeActionStop, 55};

// The sample fade's ramp on its own, without a channel.
//
// x runs from 0 (silent) to 1 (full level) by step per frame, and the gain
// is (1 - cos(pi x^2)) / 2: slow at the quiet end, where the ear is most
// sensitive. x and step are doubles: in float a minute's step of
// 1/2,646,000 loses enough to land a 60 s fade at 61.4 s.
class SampleFade {
 public:
  // Fading while another fade runs continues from the level reached.
  void Start(bool fadeIn, double seconds, uint32_t rate, uint32_t channels);
  // Passes audio unchanged from now on.
  void Reset();
  // Scales count interleaved samples in place. Each frame takes the gain at
  // the current x, then x moves on. Returns true when a fade-out finished in
  // this buffer; from then on every buffer is silent until Start or Reset,
  // so the full level cannot burst out while the stop is still queued.
  bool Process(float* samples, size_t count);

  static float GainAt(double x);

  double Position() const { return x_; }
  double Step() const { return step_; }
  bool IsRunning() const { return step_ != 0.0; }
  bool IsHoldingSilence() const { return hold_; }
  uint32_t Channels() const { return channels_; }

 private:
  double x_ = 0.0;
  double step_ = 0.0;
  uint32_t channels_ = 1;
  bool hold_ = false;
};

class FadeController {
 public:
  // sink and playStateHook may be null / empty until the main window wires
  // them; set them before the first fade.
  FadeController(BassPlayer& player, FadeActionSink* sink, std::function<void()> playStateHook);
  ~FadeController();
  FadeController(const FadeController&) = delete;
  FadeController& operator=(const FadeController&) = delete;

  void SetSink(FadeActionSink* sink) { sink_ = sink; }
  void SetPlayStateHook(std::function<void()> hook) { playStateHook_ = std::move(hook); }

  // Installs the fade DSP on channel and starts a sample fade. False for
  // channel 0, seconds not above 0, or a channel the engine no longer has.
  bool StartFade(audiolib::Handle channel, bool fadeIn, float seconds);
  void ResetFade();
  // The sample fade as it stands (for display and checks).
  const SampleFade& CurrentFade() const { return fade_; }

  // The slide fade on the current stream; see SlideFadeCall. Mode 1 fades
  // in from silence to the output volume, any other mode fades out to 0.
  // Only a playing or paused stream with ms > 0 fades; the play-state hook
  // runs in every case.
  void RampVolumeThenQueue(int mode, int actionNow, int actionAfter, int ms);
  void RampVolumeThenQueue(const SlideFadeCall& call) {
    RampVolumeThenQueue(call.mode, call.actionNow, call.actionAfter, call.ms);
  }

  // The reverb item: on adds the effect to the current channel (replacing
  // one added before), off removes it.
  bool SetReverb(bool on);

  // A copy of the fade state, taken under the channel lock.
  SampleFade GetFadeState() const;
  audiolib::Handle GetFadeDsp() const { return dsp_; }
  audiolib::Handle GetFadeChannel() const { return dspChannel_; }
  audiolib::Handle GetSlideSync() const { return slideSync_.load(); }
  audiolib::Handle GetReverbFx() const { return reverbFx_; }

  static void FadeDspProc(audiolib::Handle dsp, audiolib::Handle channel, void* buffer,
                          uint32_t length, void* user);
  static void OnSlideEnd(audiolib::Handle sync, audiolib::Handle channel, uint32_t data,
                         void* user);

 private:
  void RemoveFadeDsp();
  void RemoveSlideSync();

  BassPlayer& player_;
  FadeActionSink* sink_;
  std::function<void()> playStateHook_;

  // Guarded by the lock of dspChannel_, which the engine holds while the
  // DSP runs.
  SampleFade fade_;
  audiolib::Handle dsp_ = 0;
  audiolib::Handle dspChannel_ = 0;

  // The slide record. The sync reads it; the main thread writes it only
  // after the previous sync was removed, when no sync can be running.
  std::atomic<int> followUp_{0};
  std::atomic<float> savedVolume_{0.0f};
  std::atomic<audiolib::Handle> slideSync_{0};
  audiolib::Handle slideChannel_ = 0;

  audiolib::Handle reverbFx_ = 0;
};

}  // namespace audio
