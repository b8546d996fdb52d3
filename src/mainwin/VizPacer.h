// How fast the visualisation timers run. While a stream plays or is paused,
// while something blinks, and for a settling time after the stream stopped
// (the level meter and the analyzer fall back to rest), they run at their
// own rates. Once the stream has stayed stopped that long the window parks
// them at a slow watch rate, so an idle window wakes a few times a second
// instead of 140; the watch tick still notices a stream that started or a
// blink that began by a path nobody reported. Anything that changes what
// the visualisation shows (a compose, new colours, a resize) wakes them at
// once and starts the settling time afresh.
//
// The pacer only decides; the window applies the change (rates, the blink
// and waveform-shape timers). Its clock is the performance counter, so
// tests drive it with a ManualPerfCounter. Main thread only.
#pragma once

#include <cstdint>

#include "core/Timers.h"

class VizPacer {
 public:
  static constexpr std::int64_t kSettleMs = 3000;
  static constexpr float kWatchHz = 2.0f;

  enum class Change { kNone, kPark, kWake };

  struct TickState {
    bool streamStopped = true;
    bool blinking = false;  // a paused cursor, an A-B glyph, a hover line
  };

  // After each visualisation tick.
  Change AfterTick(const TickState& state);
  // Something changed what the visualisation shows.
  Change Wake();
  bool Parked() const { return parked_; }

 private:
  Change Unpark();

  bool parked_ = false;
  bool settling_ = false;  // the stream is stopped and nothing blinks
  PerfTimer settle_;
};
