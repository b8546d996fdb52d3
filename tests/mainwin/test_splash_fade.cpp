/*
 * Checks which splash picture each calendar day gets, and how the splash fade is paced on a manual
 * clock. SplashFade::OnTimer returns a step with an optional alpha, a close flag and an optional
 * new timer interval. The fade starts only after RequestFade.
 */
#include "mainwin/SplashFade.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/Timers.h"

using namespace core;
using namespace mainwin;

namespace {

// The special pictures apply on Jan 1–2 and Dec 24–25 only; the neighbouring days Jan 3, Dec 23
// and Dec 26 fall back to the plain picture.
TEST(SplashPicture, SeasonalDates) {
  EXPECT_EQ(mainwin::SplashPictureFor(1, 1), "splash_bmp_ny");
  EXPECT_EQ(mainwin::SplashPictureFor(1, 2), "splash_bmp_ny");
  EXPECT_EQ(mainwin::SplashPictureFor(1, 3), "splash_bmp");
  EXPECT_EQ(mainwin::SplashPictureFor(12, 23), "splash_bmp");
  EXPECT_EQ(mainwin::SplashPictureFor(12, 24), "splash_bmp_xm");
  EXPECT_EQ(mainwin::SplashPictureFor(12, 25), "splash_bmp_xm");
  EXPECT_EQ(mainwin::SplashPictureFor(12, 26), "splash_bmp");
}

// Ticks come every 10 ms, finer than the 30 ms pace, so OnTimer must throttle by elapsed clock
// time and not by call count.
TEST(SplashFade, HoldsOneSecondThenFadesInStepsOfThirtyMs) {
  ManualPerfCounter clock;
  ScopedPerfCounterSource source(&clock);
  mainwin::SplashFade fade;

  // Before 11000 the timer does nothing.
  for (int i = 0; i < 20; ++i) {
    clock.AdvanceMs(100);
    const auto step = fade.OnTimer();
    EXPECT_FALSE(step.alpha || step.close || step.timerIntervalMs);
  }

  fade.RequestFade();
  const auto first = fade.OnTimer();
  EXPECT_EQ(first.timerIntervalMs, mainwin::kSplashFadeIntervalMs);

  struct Update {
    int ms, alpha;
  };
  std::vector<Update> updates;
  int closedAt = -1;
  // The loop stops at the first close or at 2500 ms.
  for (int ms = 10; ms <= 2500 && closedAt < 0; ms += 10) {
    clock.AdvanceMs(10);
    const auto step = fade.OnTimer();
    if (step.alpha) updates.push_back({ms, *step.alpha});
    if (step.close) closedAt = ms;
  }
  ASSERT_FALSE(updates.empty());
  EXPECT_GE(updates.front().ms, 1000);  // opaque for a full second
  EXPECT_EQ(updates.back().alpha, 0);
  EXPECT_GE(closedAt, 2000);
  EXPECT_LE(closedAt, 2040);
  for (std::size_t i = 1; i < updates.size(); ++i) {
    EXPECT_GE(updates[i].ms - updates[i - 1].ms, 30) << "two updates under 30 ms apart";
    EXPECT_LT(updates[i].alpha, updates[i - 1].alpha);
  }
}

}  // namespace
