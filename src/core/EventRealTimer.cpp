#include "core/EventRealTimer.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

namespace core {

namespace {

using Clock = std::chrono::steady_clock;

// Longest period that is still scheduled. Beyond it the deadline arithmetic
// would leave the clock's range; such a timer only ticks on SetRate.
constexpr double kMaxPeriodSeconds = 1e9;

// 0 when the rate gives no usable schedule.
double PeriodFor(float hz) {
  if (!(hz > 0.0f) || !std::isfinite(hz)) return 0.0;
  const double period = 1.0 / static_cast<double>(hz);
  return std::isfinite(period) && period <= kMaxPeriodSeconds ? period : 0.0;
}

// Linux threads have a nice value of their own. Each step of the priority
// scale is five nice steps, so "above normal" is nice -5 from where the
// thread started and the extremes reach the ends of the range. Raising a
// priority is usually refused without CAP_SYS_NICE; the thread then simply
// keeps running where it was, which is all a timer that only sets events
// needs.
void ApplyPriority(int priority) {
  if (priority == 0) return;
  const id_t tid = static_cast<id_t>(gettid());
  errno = 0;
  const int base = getpriority(PRIO_PROCESS, tid);
  if (base == -1 && errno != 0) return;
  const int nice = std::clamp(base - priority * 5, -20, 19);
  (void)setpriority(PRIO_PROCESS, tid, nice);
}

}  // namespace

EventRealTimer::~EventRealTimer() { Stop(); }

bool EventRealTimer::Start(int priority) {
  if (thread_.joinable()) return false;
  command_.store(kCommandNone);
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    wakeSignaled_ = false;
  }
  try {
    thread_ = std::thread(&EventRealTimer::Run, this, priority);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void EventRealTimer::SetTargetEvent(SharedEventHandle event) {
  CriticalSectionLock lock(targetLock_);
  target_ = std::move(event);
}

void EventRealTimer::SetTickHook(std::function<void()> hook) {
  CriticalSectionLock lock(targetLock_);
  hook_ = std::move(hook);
}

void EventRealTimer::SetRate(float hz) {
  rate_.store(hz);
  rateCounter_.fetch_add(1);
  command_.store(kCommandRun);
  Wake();
}

bool EventRealTimer::Stop() {
  if (!thread_.joinable()) return false;
  command_.store(kCommandQuit);
  Wake();
  thread_.join();
  return true;
}

void EventRealTimer::Wake() {
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    wakeSignaled_ = true;
  }
  wakeCv_.notify_one();
}

void EventRealTimer::Tick() {
  ticks_.fetch_add(1);
  CriticalSectionLock lock(targetLock_);
  target_.Set();  // a null handle does nothing
  if (hook_) hook_();
}

void EventRealTimer::Run(int priority) {
  pthread_setname_np(pthread_self(), "qv-rt-timer");
  ApplyPriority(priority);

  Clock::time_point start = Clock::now();
  double period = PeriodFor(rate_.load());
  std::uint64_t tickCount = 0;
  std::uint32_t lastSeenCounter = 0;
  int state = kCommandNone;

  while (state != kCommandQuit) {
    // Until the first SetRate only the wake event counts; after it, the
    // wake event or the deadline of the next tick, whichever comes first.
    std::optional<Clock::time_point> deadline;
    if (state == kCommandRun && period > 0.0) {
      const std::chrono::duration<double> due(period * static_cast<double>(tickCount + 1));
      deadline = start + std::chrono::duration_cast<Clock::duration>(due);
    }
    {
      std::unique_lock<std::mutex> lock(wakeMutex_);
      if (waitHook_ && !wakeSignaled_) {
        waitHook_(deadline ? std::chrono::duration<double>(*deadline - Clock::now()).count()
                           : std::numeric_limits<double>::infinity());
      }
      if (deadline)
        wakeCv_.wait_until(lock, *deadline, [this] { return wakeSignaled_; });
      else
        wakeCv_.wait(lock, [this] { return wakeSignaled_; });
      wakeSignaled_ = false;
    }

    state = command_.load();
    if (state != kCommandRun) continue;

    Tick();
    ++tickCount;

    const std::uint32_t counter = rateCounter_.load();
    if (counter != lastSeenCounter) {
      period = PeriodFor(rate_.load());
      start = Clock::now();
      tickCount = 0;
      lastSeenCounter = counter;
    }
  }
}

}  // namespace core
