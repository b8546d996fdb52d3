// How fast the visualisation timers run. While a stream plays, while an
// A-B point or a hover line is shown, and for a settling time after the
// stream stopped or paused (the level meter and the analyzer fall back to
// rest), they run at their own rates. Once nothing has moved for that long
// the window parks them at a slow watch rate, so an idle or paused window
// wakes a few times a second instead of 140 (a paused cursor blinks on the
// blink timer, which keeps running); the watch tick still notices a stream
// that started or a blink that began by a path nobody reported. Anything
// that changes what the visualisation shows (a compose, new colours, a
// resize) wakes them at once and starts the settling time afresh.
//
// The pacer only decides; the window applies the change (rates, the blink
// and waveform-shape timers). Its clock is the performance counter, so
// tests drive it with a ManualPerfCounter. Main thread only.
#pragma once

#include <cstdint>

#include "core/Timers.h"

namespace mainwin {

class VizPacer {
 public:
  static constexpr std::int64_t kSettleMs = 3000;
  static constexpr float kWatchHz = 2.0f;

  enum class Change { kNone, kPark, kWake };

  struct TickState {
    bool playing = false;   // a stream plays (not paused)
    bool blinking = false;  // an A-B glyph, a hover line
  };

  // After each visualisation tick.
  Change AfterTick(const TickState& state);
  // Something changed what the visualisation shows.
  Change Wake();
  bool Parked() const { return parked_; }

 private:
  Change Unpark();

  bool parked_ = false;
  bool settling_ = false;  // nothing plays and nothing blinks
  core::PerfTimer settle_;
};

}  // namespace mainwin
