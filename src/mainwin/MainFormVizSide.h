// What the main window keeps for drawing its visualisation: the
// compositor, the two image boxes, the timers' coalesced tick, the play
// position the frame shows, the kind colours and the blink phases. It is
// also the tick's host. Only the window's visualisation files include it;
// main thread only, except the tick's Signal (timer threads).
#pragma once

#include <array>
#include <vector>

#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "audio/PlayPosition.h"
#include "controls/ImageBox.h"
#include "core/CoalescedTick.h"
#include "core/EventRealTimer.h"
#include "core/SharedObjects.h"
#include "core/Timers.h"
#include "mainwin/MainForm.h"
#include "mainwin/VizPacer.h"
#include "platform/messages/AppMessages.h"
#include "render/GoAnalyzer.h"
#include "render/GoLevelMeter.h"
#include "render/VizCompositor.h"
#include "render/VizTick.h"

namespace mainwin {

// What the window keeps for drawing; it is also the tick's host.
class TfrmMain::VizSide : public render::VizTickHost {
 public:
  explicit VizSide(TfrmMain& form)
      : form_(form),
        compositor(*form.theme_),
        vizBox(form.pbViz),
        meterBox(form.pbLevelMeter, controls::TImageBox::Repaint::kChangedPixels),
        tick([] { messages::PostToMainWindow(messages::WM_MAIN_VIZ_TICK); }) {}

  // The timers call the hook on their threads; only the tick is captured.
  // Only A posts: B runs at A's rate and C at a third of it, and a tick
  // polls all three events, so their work is done on A's next tick, one
  // wake-up of the main thread a frame instead of up to three.
  void HookTimers() {
    if (core::EventRealTimer* timer = Timers()[0]) timer->SetTickHook([t = &tick] { t->Signal(); });
  }
  void UnhookTimers() {
    for (core::EventRealTimer* timer : Timers())
      if (timer) timer->SetTickHook({});
  }

  bool QuitRequested() const override { return core::GetGlobalEvent(core::kEventQuit).IsSet(); }
  bool StreamStopped() const override {
    const audio::BassStream* stream = form_.player_->GetCurrentStream();
    return !stream || !stream->IsActive();
  }
  void UpdatePlayPosition() override { form_.UpdatePlayPosition(false); }
  void ComposeVisualization() override { form_.ComposeVisualization(); }
  void RenderAnalyzer() override { form_.RenderAnalyzer(); }
  void DrawLevelMeter() override { form_.DrawLevelMeter(); }
  bool LevelMeterVisible() const override { return form_.IsLevelMeterVisible(); }
  void UpdateLevelMeter() override {
    if (form_.levelMeter_) form_.levelMeter_->Update();
  }
  bool AnalyzerShown() const override { return form_.viz_.vizType == 3 || form_.viz_.vizType == 4; }
  void FetchAnalyzerData() override {
    if (form_.analyzer_) form_.analyzer_->FetchData();
  }

  bool StreamPaused() const {
    const audio::BassStream* stream = form_.player_->GetCurrentStream();
    return stream && stream->HasChannel() && stream->IsPaused();
  }

  // Parks the timers at the pacer's watch rate, or brings back the rates
  // they had. C's event stays set once set, so C ticks only until then.
  void Pace(VizPacer::Change change) {
    if (change == VizPacer::Change::kNone) return;
    const bool park = change == VizPacer::Change::kPark;
    const auto timers = Timers();
    for (size_t i = 0; i < timers.size(); ++i) {
      if (!timers[i] || (i == 2 && cStopped_)) continue;
      if (park) fullRates_[i] = timers[i]->GetRate();
      timers[i]->SetRate(park ? VizPacer::kWatchHz : fullRates_[i]);
    }
  }
  // Timer C has set its event for good: its thread need not wake again.
  void StopTimerCOnceSet() {
    core::EventRealTimer* c = form_.timerC_.get();
    if (!c || cStopped_ || !form_.eventC_ || !form_.eventC_->IsSet()) return;
    c->SetRate(0);
    fullRates_[2] = 0;
    cStopped_ = true;
  }
  // The time display (20 Hz) and the taskbar and media status (10 Hz) ride
  // the timers' ticks instead of waking the main thread on timers of their
  // own; parked, the watch tick runs them.
  void StopOwnTimers() {
    for (forms::TTimer* timer : {form_.transTimeTimer.data(), form_.windowTimer.data()})
      if (timer) timer->SetEnabled(false);
  }
  void RunOwnTimers(bool parked) {
    if (parked || timePace.Poll()) form_.transTimeTimerTimer(nullptr);
    if (parked || windowPace.Poll()) form_.windowTimerTimer(nullptr);
  }
  core::FastDebounce timePace{50, true};
  core::FastDebounce windowPace{100, true};
  // The waveform shape's pace: the tick looks at it every 50 ms.
  static constexpr int kShapeMs = 50;
  core::FastDebounce shapePace{kShapeMs, true};

  // The next meter picture is drawn whatever its bars (new colours).
  void ForgetMeter() { meterShown_ = false; }
  // True when the meter's bars or size differ from the last picture drawn;
  // its box then repaints only the pixels that differ from those shown.
  bool MeterChanged(const render::GoLevelMeter& meter) {
    std::vector<float> levels;
    levels.reserve(meter.GetLevels().size());
    for (const render::ChannelLevel& level : meter.GetLevels())
      levels.push_back(level.smoothed.value);
    const bool same = meterShown_ && levels == meterLevels_ && meterWidth_ == meter.GetWidth() &&
                      meterHeight_ == meter.GetHeight();
    meterLevels_ = std::move(levels);
    meterWidth_ = meter.GetWidth();
    meterHeight_ = meter.GetHeight();
    meterShown_ = true;
    return !same;
  }

 private:
  std::array<core::EventRealTimer*, 3> Timers() const {
    return {form_.timerA_.get(), form_.timerB_.get(), form_.timerC_.get()};
  }
  TfrmMain& form_;

 public:
  render::VizCompositor compositor;
  controls::TImageBox vizBox;
  controls::TImageBox meterBox;
  core::CoalescedTick tick;
  audio::PlayPositionTracker position;
  VizPacer pacer;
  render::KindColours kind;
  bool abBlinkOn = false;

 private:
  std::array<float, 3> fullRates_{};
  bool cStopped_ = false;
  bool meterShown_ = false;
  std::vector<float> meterLevels_;
  int meterWidth_ = 0;
  int meterHeight_ = 0;
};

}  // namespace mainwin
