// Stopwatches and debouncers over the performance counter.
//
// Periodic work is paced by polling: a loop or an idle handler asks a
// debouncer whether its interval has passed. The counter is CLOCK_MONOTONIC
// in nanoseconds (frequency 10^9). It can be replaced for the whole process
// by a PerfCounterSource, so that code built on these timers can be tested
// on a clock that only moves when the test says so.
#pragma once

#include <atomic>
#include <cstdint>

namespace core {

// The performance counter: raw ticks and ticks per second.
std::int64_t QueryPerformanceNow();
std::int64_t QueryPerformanceFrequencyValue();

class PerfCounterSource {
 public:
  virtual ~PerfCounterSource() = default;
  virtual std::int64_t Now() = 0;
  virtual std::int64_t Frequency() = 0;
};

// Replaces the counter for every thread; nullptr restores the monotonic
// clock. Returns the source it replaced. The source must stay alive until
// it has been replaced again and no timer reads it any more.
PerfCounterSource* SetPerfCounterSource(PerfCounterSource* source);

// Installs a source for a scope and puts the previous one back.
class ScopedPerfCounterSource {
 public:
  explicit ScopedPerfCounterSource(PerfCounterSource* source)
      : previous_(SetPerfCounterSource(source)) {}
  ~ScopedPerfCounterSource() { SetPerfCounterSource(previous_); }
  ScopedPerfCounterSource(const ScopedPerfCounterSource&) = delete;
  ScopedPerfCounterSource& operator=(const ScopedPerfCounterSource&) = delete;

 private:
  PerfCounterSource* previous_;
};

// A counter that moves only when told to. It starts at one second, because
// a stopwatch reads a count of 0 as "never started".
class ManualPerfCounter : public PerfCounterSource {
 public:
  explicit ManualPerfCounter(std::int64_t frequency = 1'000'000'000) : frequency_(frequency) {}

  std::int64_t Now() override { return now_.load(); }
  std::int64_t Frequency() override { return frequency_.load(); }

  void SetNow(std::int64_t ticks) { now_.store(ticks); }
  void Advance(std::int64_t ticks) { now_.fetch_add(ticks); }
  // Whole milliseconds at the current frequency (at least one tick per ms).
  void AdvanceMs(std::int64_t ms);
  void SetFrequency(std::int64_t frequency) { frequency_.store(frequency); }

 private:
  std::atomic<std::int64_t> now_{1'000'000'000};
  std::atomic<std::int64_t> frequency_;
};

// A stopwatch. Elapsed time counts from the last start, or from
// construction when it was never started, whether or not it runs.
class PerfTimer {
 public:
  explicit PerfTimer(bool start = false);
  virtual ~PerfTimer() = default;

  // Clears every count; not running.
  virtual void Reset();
  // Begins a new period now; the first start of the timer is kept.
  virtual void Start();
  void Stop();
  bool IsRunning() const { return running_; }

  std::int64_t ElapsedMs() const;
  double ElapsedSeconds() const;

 protected:
  bool running_ = false;
  double secondsPerTick_ = 1.0;
  std::int64_t ticksPerMs_ = 1;
  std::int64_t firstStart_ = 0;  // 0: not started since the last reset
  std::int64_t lastStart_ = 0;
  std::int64_t stop_ = 0;
};

// Fires at most once per interval, or on the next poll once triggered.
class FastDebounce : public PerfTimer {
 public:
  // Started at once; with fired the first poll fires.
  explicit FastDebounce(std::uint32_t intervalMs, bool fired = false);

  // Stores the interval and restarts the period now.
  void SetInterval(std::uint32_t intervalMs);
  std::uint32_t GetInterval() const { return intervalMs_; }
  void Trigger() { fired_ = true; }
  // True when triggered or a full interval has passed since the period
  // began; the period then restarts. Always false when not running.
  bool Poll();
  // Stops it until SetInterval or Start.
  void Reset() override;

 private:
  std::uint32_t intervalMs_ = 0;
  bool fired_ = false;
};

// Latches once a timeout has passed since its start.
class OneShotDebounce : public PerfTimer {
 public:
  OneShotDebounce();

  void SetTimeout(std::uint32_t timeoutMs) { timeoutMs_ = timeoutMs; }
  void Start() override;
  virtual void StartWithTimeout(std::uint32_t timeoutMs);
  void Reset() override;
  // False before a start and while the timeout runs; once it has passed,
  // true on every call until the next start or reset.
  bool Check();

 private:
  std::uint32_t timeoutMs_ = 0;
  bool fired_ = false;
};

// The rate the display reports, raised to min and lowered to max. The caller
// asks its screen for the rate; 0 or 1 (the hardware default) and NaN give
// min.
float GetDisplayRefreshRate(float reportedHz, float minHz, float maxHz);

}  // namespace core
