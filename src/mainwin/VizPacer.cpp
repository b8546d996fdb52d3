/*
 * Tracks whether the visualisation timers are parked. A tick with playback or blinking unparks
 * them, the first idle tick starts the settle stopwatch, and an idle tick at least kSettleMs later
 * parks them once.
 */
#include "mainwin/VizPacer.h"

namespace mainwin {

VizPacer::Change VizPacer::AfterTick(const TickState& state) {
  if (state.playing || state.blinking) {
    settling_ = false;
    return Unpark();
  }
  if (!settling_) {
    settling_ = true;
    settle_.Start();
    return Change::kNone;
  }
  if (parked_ || settle_.ElapsedMs() < kSettleMs) return Change::kNone;
  parked_ = true;
  return Change::kPark;
}

VizPacer::Change VizPacer::Wake() {
  settling_ = true;
  settle_.Start();
  return Unpark();
}

VizPacer::Change VizPacer::Unpark() {
  if (!parked_) return Change::kNone;
  parked_ = false;
  return Change::kWake;
}

}  // namespace mainwin
