/*
 * Picks the splash picture by date and turns timer ticks into fade steps: the first tick after
 * RequestFade starts the stopwatch and asks for the faster interval, ticks within the hold second
 * change nothing, and later ticks report a falling alpha.
 */
#include "mainwin/SplashFade.h"

#include <algorithm>
#include <cmath>

namespace mainwin {

namespace {

constexpr double kHoldSeconds = 1.0;
constexpr double kFadeSeconds = 1.0;
constexpr unsigned kStepMs = 30;

}  // namespace

std::string SplashPictureFor(int month, int day) {
  if (month == 1 && (day == 1 || day == 2)) return "splash_bmp_ny";
  if (month == 12 && (day == 24 || day == 25)) return "splash_bmp_xm";
  return "splash_bmp";
}

SplashFade::SplashFade() : steps_(kStepMs) { steps_.Reset(); }

SplashStep SplashFade::OnTimer() {
  SplashStep step;
  if (!requested_) return step;
  if (!stopwatch_.IsRunning()) {
    stopwatch_.Start();
    steps_.SetInterval(kStepMs);
    step.timerIntervalMs = kSplashFadeIntervalMs;
  }
  const double t = stopwatch_.ElapsedSeconds();
  if (t < kHoldSeconds) return step;
  const double d = std::min((t - kHoldSeconds) / kFadeSeconds, 1.0);
  if (!steps_.Poll()) return step;
  // At t = 1.5 s, d is 0.5 and alpha trunc(127.5) = 127; from t = 2 s on, d is clamped to 1, so
  // alpha is 0 and close is set.
  step.alpha = static_cast<int>(std::trunc((1.0 - d) * 255.0));
  step.close = *step.alpha == 0;
  return step;
}

}  // namespace mainwin
