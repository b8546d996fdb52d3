/*
 * Drives the timers from a manual counter that each fixture installs through a scoped source, so
 * elapsed time comes only from explicit Advance calls. PerfTimer is checked for whole-millisecond
 * truncation and odd counter frequencies. The two debounce classes are checked for when Poll or
 * Check report true across start, trigger, reset and restart. The refresh-rate helper is checked
 * for clamping, and the last test expects the real monotonic nanosecond clock when no fake counter
 * is installed.
 */
#include "core/Timers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace core;

namespace {

// Every test runs on a counter that moves only when the test moves it.
class FakeClock : public testing::Test {
 protected:
  ManualPerfCounter clock_;
  // Declared after clock_ so the counter exists before the scoped source points at it, and is
  // destroyed after it.
  ScopedPerfCounterSource scoped_{&clock_};
};

using PerfTimerTest = FakeClock;
using FastDebounceTest = FakeClock;
using OneShotDebounceTest = FakeClock;

TEST_F(PerfTimerTest, MeasuresFromTheLastStartOrFromConstruction) {
  PerfTimer idle(false);
  clock_.AdvanceMs(250);
  EXPECT_FALSE(idle.IsRunning());
  EXPECT_EQ(idle.ElapsedMs(), 250);

  PerfTimer t(true);
  EXPECT_TRUE(t.IsRunning());
  clock_.Advance(1'999'999);  // just under 2 ms: whole milliseconds only
  // At this counter's frequency, 1,999,999 ticks truncate to 1 ms, while seconds keep the full
  // fraction.
  EXPECT_EQ(t.ElapsedMs(), 1);
  EXPECT_DOUBLE_EQ(t.ElapsedSeconds(), 0.001999999);

  t.Stop();
  clock_.AdvanceMs(10);
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(t.ElapsedMs(), 11);  // from the last start, stopped or not

  t.Start();
  clock_.AdvanceMs(3);
  EXPECT_EQ(t.ElapsedMs(), 3);
}

TEST_F(PerfTimerTest, SlowOrZeroFrequencyCountsOneTickPerMillisecond) {
  struct Case {
    std::int64_t frequency;
    std::int64_t ticks;
    std::int64_t ms;
    double seconds;
  };
  // Below 1 kHz the ms column equals the ticks, while seconds still divide by the frequency (7 /
  // 500 = 0.014), or by 1 when the frequency is zero. At 10 MHz, 25,000 ticks are 2.5 ms, which
  // truncates to 2.
  const Case cases[] = {
      {0, 5, 5, 5.0},      // no counter: 1 tick per ms, 1 s per tick
      {500, 7, 7, 0.014},  // below 1 kHz: no division by zero
      {1000, 1500, 1500, 1.5},
      {10'000'000, 25'000, 2, 0.0025},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    clock_.SetFrequency(c.frequency);
    PerfTimer t(true);
    clock_.Advance(c.ticks);
    EXPECT_EQ(t.ElapsedMs(), c.ms);
    EXPECT_DOUBLE_EQ(t.ElapsedSeconds(), c.seconds);
  }
}

TEST_F(FastDebounceTest, FiresOncePerInterval) {
  FastDebounce d(100);
  EXPECT_TRUE(d.IsRunning());
  EXPECT_FALSE(d.Poll());
  clock_.AdvanceMs(99);
  EXPECT_FALSE(d.Poll());
  clock_.AdvanceMs(1);
  EXPECT_TRUE(d.Poll());
  EXPECT_FALSE(d.Poll());  // the period restarted when it fired
  clock_.AdvanceMs(250);   // a late poll fires once, not once per interval missed
  EXPECT_TRUE(d.Poll());
  EXPECT_FALSE(d.Poll());
}

TEST_F(FastDebounceTest, IntervalZeroFiresOnEveryPoll) {
  // With a zero interval no time needs to pass, so each poll fires even right after the previous
  // one.
  FastDebounce d(0);
  EXPECT_TRUE(d.Poll());
  EXPECT_TRUE(d.Poll());
  EXPECT_TRUE(d.Poll());
}

TEST_F(FastDebounceTest, ConstructedFiredFiresAtOnceThenWaitsAFullInterval) {
  FastDebounce d(400, true);
  EXPECT_TRUE(d.Poll());
  clock_.AdvanceMs(399);
  EXPECT_FALSE(d.Poll());
  clock_.AdvanceMs(1);
  EXPECT_TRUE(d.Poll());
}

TEST_F(FastDebounceTest, TriggerForcesTheNextPollAndRestartsThePeriod) {
  FastDebounce d(100);
  clock_.AdvanceMs(60);
  d.Trigger();
  EXPECT_TRUE(d.Poll());
  clock_.AdvanceMs(60);  // 120 ms since start, 60 since the trigger
  EXPECT_FALSE(d.Poll());
  clock_.AdvanceMs(40);
  EXPECT_TRUE(d.Poll());
}

TEST_F(FastDebounceTest, ResetSilencesItUntilStartedAgain) {
  FastDebounce d(10, true);
  d.Reset();
  clock_.AdvanceMs(1000);
  d.Trigger();
  // Reset stops the debounce, so even a standing trigger does not fire until something starts it
  // again.
  EXPECT_FALSE(d.Poll());

  d.SetInterval(10);  // restarts; the trigger still stands
  EXPECT_TRUE(d.Poll());
  d.Reset();
  EXPECT_FALSE(d.Poll());
  d.Start();
  // Start begins a new 10 ms period without firing at once, unlike a trigger.
  EXPECT_FALSE(d.Poll());
  clock_.AdvanceMs(10);
  EXPECT_TRUE(d.Poll());
}

TEST_F(OneShotDebounceTest, LatchesOnceTheTimeoutHasPassed) {
  OneShotDebounce d;
  clock_.AdvanceMs(20'000);
  EXPECT_FALSE(d.Check());  // never started

  d.StartWithTimeout(10'000);
  clock_.AdvanceMs(9'999);
  EXPECT_FALSE(d.Check());
  clock_.AdvanceMs(1);
  // Fires at exactly the timeout, stops running, and keeps answering true until it is restarted or
  // reset.
  EXPECT_TRUE(d.Check());
  EXPECT_FALSE(d.IsRunning());
  clock_.AdvanceMs(1);
  EXPECT_TRUE(d.Check());
  EXPECT_TRUE(d.Check());

  d.Start();  // same timeout, new period
  EXPECT_FALSE(d.Check());
  clock_.AdvanceMs(10'000);
  EXPECT_TRUE(d.Check());

  d.Reset();
  clock_.AdvanceMs(20'000);
  EXPECT_FALSE(d.Check());
}

TEST(DisplayRefreshRate, IsClampedToTheGivenRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float reported;
    float expected;
  } cases[] = {{0, 59}, {1, 59}, {-5, 59}, {nan, 59}, {59, 59}, {60, 60}, {75, 60}, {144, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reported);
    // Values below the minimum, whether zero, negative or NaN, become 59, and anything above the
    // maximum is cut to 60.
    EXPECT_EQ(GetDisplayRefreshRate(c.reported, 59, 60), c.expected);
  }
}

TEST(PerformanceCounter, IsTheMonotonicClockInNanosecondsWithoutAHook) {
  EXPECT_EQ(QueryPerformanceFrequencyValue(), 1'000'000'000);
  const std::int64_t a = QueryPerformanceNow();
  const std::int64_t b = QueryPerformanceNow();
  EXPECT_GT(a, 0);
  EXPECT_GE(b, a);
}

}  // namespace
