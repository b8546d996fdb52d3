// The timer thread is real, so these tests avoid any assumption about how
// soon it runs: positive checks wait generously for what must happen, and
// negative checks look once the thread has settled (its wait hook says it
// blocks until a tick 1000 s away, or until SetRate). Rates are chosen so
// that the tick under test is the only one possible (a period of 1000 s) or
// so that any number of ticks is acceptable.
#include "core/EventRealTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

#include "core/CoalescedTick.h"
#include "core/SharedObjects.h"
#include "support/WaitUntil.h"

using namespace core;

namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 20s;          // for what must happen
constexpr auto kNothingHappens = 100ms;  // for what must not
constexpr float kGlacial = 0.001f;       // one tick per 1000 s

// What the timer thread last blocked for: the seconds to its next tick,
// infinity while it waits for a rate. Forget() before the call whose
// outcome a test waits for.
class Settling {
 public:
  explicit Settling(EventRealTimer& t) {
    t.SetWaitHookForTesting([this](double seconds) { last_ = seconds; });
  }
  void Forget() { last_ = kUnknown; }
  // Until the thread blocks with its next tick at least 500 s away.
  bool UntilGlacial() {
    return testsupport::WaitUntil([&] {
      const double s = last_.load();
      return s >= 500.0 && s != kForever;
    }, kPatience);
  }
  // Until the thread blocks waiting for SetRate.
  bool UntilIdle() {
    return testsupport::WaitUntil([&] { return last_.load() == kForever; }, kPatience);
  }

 private:
  static constexpr double kUnknown = -1.0;
  static constexpr double kForever = std::numeric_limits<double>::infinity();
  std::atomic<double> last_{kUnknown};
};

bool WaitForTicks(const EventRealTimer& t, std::uint64_t n) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (t.TickCount() < n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(EventRealTimer, NoTickBeforeTheFirstRate) {
  SharedEvent event;
  EventRealTimer t;
  Settling settling(t);
  t.SetTargetEvent(event.GetHandle());
  ASSERT_TRUE(t.Start(EventRealTimer::kPriorityNormal));
  ASSERT_TRUE(settling.UntilIdle());
  EXPECT_FALSE(event.IsSet());
  EXPECT_EQ(t.TickCount(), 0u);
}

TEST(EventRealTimer, EverySetRateTicksOnceAtOnce) {
  SharedEvent event;
  EventRealTimer t;
  Settling settling(t);
  t.SetTargetEvent(event.GetHandle());
  ASSERT_TRUE(t.Start(EventRealTimer::kPriorityNormal));

  t.SetRate(kGlacial);
  ASSERT_TRUE(event.WaitFor(kPatience));
  ASSERT_TRUE(settling.UntilGlacial());  // the next one is 1000 s away
  EXPECT_EQ(t.TickCount(), 1u);
  event.Reset();

  t.SetRate(kGlacial);  // a rate change ticks again
  ASSERT_TRUE(event.WaitFor(kPatience));
  EXPECT_EQ(t.TickCount(), 2u);
}

TEST(EventRealTimer, TicksRepeatedlyAtItsRate) {
  SharedEvent event;
  EventRealTimer t;
  t.SetTargetEvent(event.GetHandle());
  ASSERT_TRUE(t.Start(EventRealTimer::kPriorityNormal));
  t.SetRate(1000.0f);
  EXPECT_TRUE(WaitForTicks(t, 5));
  EXPECT_TRUE(event.IsSet());
}

// A new rate replaces the schedule: a timer sped up keeps ticking, one slowed
// down stops. After SetRate returns, at most two more ticks can come at the
// old rate's pace: one the thread was already making and the immediate one.
TEST(EventRealTimer, ANewRateTakesEffect) {
  EventRealTimer t;
  Settling settling(t);
  ASSERT_TRUE(t.Start(EventRealTimer::kPriorityNormal));
  t.SetRate(kGlacial);
  ASSERT_TRUE(WaitForTicks(t, 1));

  t.SetRate(1000.0f);
  EXPECT_TRUE(WaitForTicks(t, 50));

  settling.Forget();
  t.SetRate(kGlacial);
  const std::uint64_t after = t.TickCount();
  ASSERT_TRUE(settling.UntilGlacial());
  EXPECT_LE(t.TickCount(), after + 2);
}

TEST(EventRealTimer, SecondStartFailsAndLeavesTheFirstThreadRunning) {
  EventRealTimer t;
  ASSERT_TRUE(t.Start(EventRealTimer::kPriorityNormal));
  EXPECT_FALSE(t.Start(EventRealTimer::kPriorityNormal));
  EXPECT_TRUE(t.IsStarted());
  t.SetRate(kGlacial);
  EXPECT_TRUE(WaitForTicks(t, 1));
}

TEST(EventRealTimer, StopJoinsTheThread) {
  EventRealTimer t;
  Settling settling(t);
  EXPECT_FALSE(t.Stop());  // never started: nothing to stop, nothing to wait for

  SharedEvent event;
  t.SetTargetEvent(event.GetHandle());
  ASSERT_TRUE(t.Start(EventRealTimer::kPriorityNormal));
  t.SetRate(1000.0f);
  ASSERT_TRUE(WaitForTicks(t, 1));
  EXPECT_TRUE(t.Stop());
  EXPECT_FALSE(t.IsStarted());

  // Once Stop has returned the thread is gone: no tick can follow.
  const std::uint64_t ticks = t.TickCount();
  event.Reset();
  t.SetRate(1000.0f);
  EXPECT_FALSE(event.WaitFor(kNothingHappens));
  EXPECT_EQ(t.TickCount(), ticks);
  EXPECT_FALSE(t.Stop());

  // It can run again.
  settling.Forget();
  ASSERT_TRUE(t.Start(EventRealTimer::kPriorityNormal));
  ASSERT_TRUE(settling.UntilIdle());  // waiting for its first rate
  EXPECT_FALSE(event.IsSet());
  t.SetRate(kGlacial);
  EXPECT_TRUE(event.WaitFor(kPatience));
}

TEST(EventRealTimer, DestroyingANeverStartedTimerReturnsAtOnce) {
  const auto before = std::chrono::steady_clock::now();
  {
    EventRealTimer t;
    t.SetRate(60.0f);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - before, kPatience);
}

TEST(EventRealTimer, DestroyingARunningTimerStopsIt) {
  SharedEvent event;
  {
    EventRealTimer t;
    t.SetTargetEvent(event.GetHandle());
    ASSERT_TRUE(t.Start(EventRealTimer::kPriorityNormal));
    t.SetRate(1000.0f);
    ASSERT_TRUE(event.WaitFor(kPatience));
  }
  event.Reset();
  EXPECT_FALSE(event.WaitFor(kNothingHappens));
}

// Raising a priority is refused without a privilege; the thread must run
// anyway. Lowering is allowed. Either way it ticks.
TEST(EventRealTimer, RunsWhateverBecomesOfItsPriority) {
  for (int priority : {EventRealTimer::kPriorityTimeCritical, EventRealTimer::kPriorityAboveNormal,
                       EventRealTimer::kPriorityIdle}) {
    SCOPED_TRACE(priority);
    SharedEvent event;
    EventRealTimer t;
    t.SetTargetEvent(event.GetHandle());
    ASSERT_TRUE(t.Start(priority));
    t.SetRate(kGlacial);
    EXPECT_TRUE(event.WaitFor(kPatience));
    EXPECT_TRUE(t.Stop());
  }
}

// Rates without a usable period still tick on SetRate and never spin or
// hang the thread.
TEST(EventRealTimer, RatesWithoutAPeriodTickOnlyOnSetRate) {
  for (float hz : {0.0f, -60.0f, std::numeric_limits<float>::quiet_NaN(),
                   std::numeric_limits<float>::infinity(), 1e-30f}) {
    SCOPED_TRACE(hz);
    SharedEvent event;
    EventRealTimer t;
    Settling settling(t);
    t.SetTargetEvent(event.GetHandle());
    ASSERT_TRUE(t.Start(EventRealTimer::kPriorityNormal));
    ASSERT_TRUE(settling.UntilIdle());
    settling.Forget();
    t.SetRate(hz);
    ASSERT_TRUE(event.WaitFor(kPatience));
    ASSERT_TRUE(settling.UntilIdle());  // blocked until the next SetRate
    EXPECT_EQ(t.TickCount(), 1u);
    EXPECT_TRUE(t.Stop());
  }
}

TEST(EventRealTimer, TargetCanChangeWhileRunning) {
  SharedEvent first, second;
  EventRealTimer t;
  t.SetTargetEvent(first.GetHandle());
  ASSERT_TRUE(t.Start(EventRealTimer::kPriorityNormal));
  t.SetRate(kGlacial);
  ASSERT_TRUE(first.WaitFor(kPatience));

  t.SetTargetEvent(second.GetHandle());
  first.Reset();
  t.SetRate(kGlacial);
  EXPECT_TRUE(second.WaitFor(kPatience));
  EXPECT_FALSE(first.IsSet());

  t.SetTargetEvent(SharedEventHandle());  // none: ticks still count
  t.SetRate(kGlacial);
  EXPECT_TRUE(WaitForTicks(t, 3));
}

// The tick hook runs on the timer thread after the event is set. Through a
// CoalescedTick a consumer that does not come round (a blocked main thread)
// finds exactly one wake-up waiting however many ticks passed, and the next
// tick after it takes that one posts again.
TEST(EventRealTimer, TickHookPostsOneCoalescedWakeUp) {
  SharedEvent event;
  std::atomic<int> posts{0};
  std::atomic<int> hookCalls{0};
  std::atomic<bool> eventSetBeforeHook{true};
  CoalescedTick wake([&] { posts.fetch_add(1); });
  EventRealTimer t;
  t.SetTargetEvent(event.GetHandle());
  t.SetTickHook([&] {
    if (!event.IsSet()) eventSetBeforeHook = false;
    hookCalls.fetch_add(1);
    wake.Signal();
  });
  ASSERT_TRUE(t.Start(EventRealTimer::kPriorityNormal));
  t.SetRate(1000.0f);

  ASSERT_TRUE(WaitForTicks(t, 50));
  EXPECT_GE(hookCalls.load(), 2);
  EXPECT_EQ(posts.load(), 1);  // no backlog
  EXPECT_TRUE(wake.IsPending());
  EXPECT_TRUE(eventSetBeforeHook.load());

  EXPECT_TRUE(wake.Take());
  EXPECT_FALSE(wake.Take());
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (posts.load() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(posts.load(), 2);

  // Removed: once SetTickHook returns the old hook never runs again.
  t.SetTickHook({});
  const int calls = hookCalls.load();
  ASSERT_TRUE(WaitForTicks(t, t.TickCount() + 20));
  EXPECT_EQ(hookCalls.load(), calls);
}

TEST(CoalescedTick, ManyThreadsSignallingPostOnce) {
  std::atomic<int> posts{0};
  CoalescedTick wake([&] { posts.fetch_add(1); });
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int n = 0; n < 1000; ++n) wake.Signal();
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(posts.load(), 1);
  EXPECT_TRUE(wake.Take());
  EXPECT_TRUE(wake.Signal());
  EXPECT_EQ(posts.load(), 2);
}

}  // namespace
