#include "mainwin/SleepTimer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/Timers.h"

using namespace core;
using namespace mainwin;

namespace {

using mainwin::SleepTick;
using mainwin::SleepTimer;

// Runs a timer on a clock that only moves when told, one tick a second.
class SleepClock : public ::testing::Test {
 protected:
  // Ticks every second from the current time up to and including `second`;
  // returns the ticks at which something other than the text happened.
  void RunTo(SleepTimer& timer, int second) {
    while (now_ < second) {
      ++now_;
      clock_.AdvanceMs(1000);
      Record(timer.Tick(panelVisible_));
    }
  }
  void Record(const SleepTick& tick) {
    if (tick.showPanel) panelVisible_ = true;
    if (tick.tearDown) {
      panelVisible_ = false;
      hiddenAt_ = now_;
    }
    if (tick.fadeSeconds) fades_.push_back({now_, *tick.fadeSeconds});
    if (tick.due) dueAt_ = now_;
    if (!tick.tearDown) text_ = tick.text;
  }

  ManualPerfCounter clock_;
  ScopedPerfCounterSource source_{&clock_};
  int now_ = 0;
  bool panelVisible_ = false;
  std::optional<int> hiddenAt_, dueAt_;
  std::vector<std::pair<int, double>> fades_;
  std::wstring text_;
};

TEST_F(SleepClock, StopAfterTenMinutesFadesInTheLastMinute) {
  SleepTimer timer;
  timer.Start(mainwin::kSleepStop, 600);
  Record(timer.Tick(panelVisible_));
  EXPECT_TRUE(panelVisible_);
  EXPECT_EQ(text_, L"Stopping in 10m");

  RunTo(timer, 534);
  EXPECT_TRUE(fades_.empty());
  RunTo(timer, 535);
  ASSERT_EQ(fades_.size(), 1u);
  EXPECT_DOUBLE_EQ(fades_[0].second, 60.0);  // ends 5 s before the deadline

  RunTo(timer, 599);
  EXPECT_EQ(text_, L"Stopping in 1s");
  EXPECT_FALSE(dueAt_);
  RunTo(timer, 600);
  EXPECT_EQ(dueAt_, 600);
  EXPECT_EQ(text_, L"Stopping now");
  RunTo(timer, 602);
  EXPECT_EQ(hiddenAt_, 601);  // the tick after the method ran takes the display down
  EXPECT_FALSE(timer.Active());
  EXPECT_EQ(fades_.size(), 1u);
}

TEST_F(SleepClock, LockNeverFades) {
  SleepTimer timer;
  timer.Start(mainwin::kSleepLock, 120);
  Record(timer.Tick(panelVisible_));
  RunTo(timer, 121);
  EXPECT_TRUE(fades_.empty());
  EXPECT_EQ(dueAt_, 120);
}

TEST_F(SleepClock, ShortTimerFadesAtOnceAndAbortLeavesTheFade) {
  SleepTimer timer;
  timer.Start(mainwin::kSleepStop, 30);  // "0.5" minutes
  Record(timer.Tick(panelVisible_));
  ASSERT_EQ(fades_.size(), 1u);
  EXPECT_EQ(fades_[0].first, 0);
  EXPECT_DOUBLE_EQ(fades_[0].second, 25.0);

  RunTo(timer, 20);
  timer.Abort();
  Record(timer.Tick(panelVisible_));
  EXPECT_EQ(hiddenAt_, 20);
  EXPECT_FALSE(panelVisible_);
  RunTo(timer, 40);
  EXPECT_FALSE(dueAt_);  // aborted: the method never runs (the fade was the caller's)
}

TEST_F(SleepClock, UnknownMethodHasNoWordAndStillFallsDue) {
  SleepTimer timer;
  timer.Start(0, 5);
  Record(timer.Tick(panelVisible_));
  EXPECT_EQ(text_, L" in 5s");
  RunTo(timer, 5);
  EXPECT_EQ(dueAt_, 5);  // the caller's ExecuteSleepMethod refuses it: error notice
  EXPECT_EQ(mainwin::SleepMethodWord(99), L"");
}

TEST_F(SleepClock, StartingAgainReplacesTheRunningTimer) {
  SleepTimer timer;
  timer.Start(mainwin::kSleepStop, 600);
  Record(timer.Tick(panelVisible_));
  RunTo(timer, 550);
  ASSERT_EQ(fades_.size(), 1u);
  timer.Start(mainwin::kSleepSuspend, 600);
  Record(timer.Tick(panelVisible_));
  EXPECT_EQ(text_, L"Suspending in 10m");
  RunTo(timer, 550 + 535);
  EXPECT_EQ(fades_.size(), 2u);  // the new timer fades again
}

TEST(SleepMinutes, CustomEntryTable) {
  struct Case {
    std::wstring text;
    std::optional<double> minutes;
  };
  const Case cases[] = {
      {L"10", 10.0}, {L"0.5", 0.5},       {L"0,5", 0.5}, {L" 2 ", 2.0},
      {L"+3", 3.0},  {L"35791", 35791.0}, {L"abc", {}},  {L"", {}},
      {L"-1", -1.0}, {L"0", 0.0},         {L"nan", {}},  {L"inf", {}},
      {L"1e9", {}},  {L"35791.5", {}},    {L"5min", {}}, {L"1.2.3", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mainwin::ParseSleepMinutes(c.text), c.minutes) << c.text;
  }
  EXPECT_EQ(mainwin::SleepMinutesError(L"abc"), L"'abc' is not a valid floating point value.");
}

}  // namespace
