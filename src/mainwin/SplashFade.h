#pragma once
// The splash screen's picture choice and its fade-out: once the main window
// is ready (message 11000) the picture stays opaque for one second, then its
// opacity steps down to 0 over one second, at most one step per 30 ms, and
// the splash closes. The splash form calls OnTimer from its timer and applies
// what comes back. Main thread only; time comes from the performance counter.

#include <optional>
#include <string>

#include "core/Timers.h"

namespace mainwin {

// The picture resource for a local date: "splash_bmp_ny" on 1 and 2 January,
// "splash_bmp_xm" on 24 and 25 December, else "splash_bmp".
std::string SplashPictureFor(int month, int day);

inline constexpr int kSplashIdleIntervalMs = 100;  // the timer before the fade
inline constexpr int kSplashFadeIntervalMs = 10;   // and during it

struct SplashStep {
  // Set the timer to this interval.
  std::optional<int> timerIntervalMs;
  // Show the picture with this opacity (0..255).
  std::optional<int> alpha;
  // Stop the timer and close the splash.
  bool close = false;
};

class SplashFade {
 public:
  SplashFade();
  // Message 11000: the main window is ready.
  void RequestFade() { requested_ = true; }
  bool FadeRequested() const { return requested_; }
  SplashStep OnTimer();

 private:
  bool requested_ = false;
  core::PerfTimer stopwatch_;
  core::FastDebounce steps_;
};

}  // namespace mainwin
