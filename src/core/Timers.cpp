/*
 * Reads a process-wide tick counter and builds stopwatches and polled debouncers on it. g_source,
 * when set, replaces CLOCK_MONOTONIC for every reader; the acquire loads pair with the acq_rel
 * exchange in SetPerfCounterSource. PerfTimer turns tick differences into milliseconds and seconds
 * using the frequency read at construction. FastDebounce and OneShotDebounce restart or stop that
 * stopwatch to mark periods. A FastDebounce runs from construction, and after Reset it stays
 * silent until SetInterval or Start.
 */
#include "core/Timers.h"

#include <time.h>

namespace core {

namespace {

std::atomic<PerfCounterSource*> g_source{nullptr};

}  // namespace

std::int64_t QueryPerformanceNow() {
  if (PerfCounterSource* source = g_source.load(std::memory_order_acquire)) return source->Now();
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Whole seconds are scaled to nanoseconds to match the fixed frequency of 10^9 below.
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

std::int64_t QueryPerformanceFrequencyValue() {
  if (PerfCounterSource* source = g_source.load(std::memory_order_acquire))
    return source->Frequency();
  return 1'000'000'000;
}

PerfCounterSource* SetPerfCounterSource(PerfCounterSource* source) {
  return g_source.exchange(source, std::memory_order_acq_rel);
}

void ManualPerfCounter::AdvanceMs(std::int64_t ms) {
  const std::int64_t perMs = frequency_.load() / 1000;
  // At the default frequency of 10^9, one millisecond is 10^6 ticks. At a frequency of 500, perMs
  // would be 0, so each millisecond moves one tick instead.
  Advance(ms * (perMs > 0 ? perMs : 1));
}

PerfTimer::PerfTimer(bool start) {
  const std::int64_t frequency = QueryPerformanceFrequencyValue();
  if (frequency > 0) {
    secondsPerTick_ = 1.0 / static_cast<double>(frequency);
    // A counter slower than 1 kHz would give 0 ticks per millisecond and a
    // division by zero in ElapsedMs; such a counter counts whole ms instead.
    ticksPerMs_ = frequency / 1000 > 0 ? frequency / 1000 : 1;
  }
  PerfTimer::Reset();
  if (start) PerfTimer::Start();
  // This assignment runs whether or not start was given, so elapsed time counts from construction
  // until the first Start.
  lastStart_ = QueryPerformanceNow();
}

void PerfTimer::Reset() {
  firstStart_ = 0;
  lastStart_ = 0;
  stop_ = 0;
  running_ = false;
}

void PerfTimer::Start() {
  lastStart_ = QueryPerformanceNow();
  if (firstStart_ == 0) firstStart_ = lastStart_;
  stop_ = lastStart_;
  running_ = true;
}

void PerfTimer::Stop() {
  stop_ = QueryPerformanceNow();
  running_ = false;
}

std::int64_t PerfTimer::ElapsedMs() const {
  return (QueryPerformanceNow() - lastStart_) / ticksPerMs_;
}

double PerfTimer::ElapsedSeconds() const {
  return static_cast<double>(QueryPerformanceNow() - lastStart_) * secondsPerTick_;
}

FastDebounce::FastDebounce(std::uint32_t intervalMs, bool fired) : PerfTimer(false) {
  SetInterval(intervalMs);
  fired_ = fired;
}

void FastDebounce::SetInterval(std::uint32_t intervalMs) {
  intervalMs_ = intervalMs;
  PerfTimer::Start();
}

bool FastDebounce::Poll() {
  if (!running_) return false;
  // With a 250 ms interval, a poll at 100 ms returns false. A poll at 260 ms restarts the period
  // and returns true. A Trigger skips the wait once.
  if (!fired_ && static_cast<std::uint32_t>(ElapsedMs()) < intervalMs_) return false;
  PerfTimer::Start();
  fired_ = false;
  return true;
}

void FastDebounce::Reset() {
  PerfTimer::Reset();
  fired_ = false;
}

// Stop clears running_, so Check returns false until Start or StartWithTimeout.
OneShotDebounce::OneShotDebounce() : PerfTimer(false) { Stop(); }

void OneShotDebounce::Start() {
  fired_ = false;
  PerfTimer::Start();
}

void OneShotDebounce::StartWithTimeout(std::uint32_t timeoutMs) {
  timeoutMs_ = timeoutMs;
  fired_ = false;
  PerfTimer::Start();
}

void OneShotDebounce::Reset() {
  PerfTimer::Reset();
  fired_ = false;
}

bool OneShotDebounce::Check() {
  if (fired_) return true;
  if (!running_) return false;
  if (static_cast<std::uint32_t>(ElapsedMs()) < timeoutMs_) return false;
  // Stop makes the latch permanent: later calls return true through fired_ without reading the
  // clock.
  Stop();
  fired_ = true;
  return true;
}

float GetDisplayRefreshRate(float reportedHz, float minHz, float maxHz) {
  float rate = reportedHz;
  // NaN fails every comparison, so the negated test sends it to minHz as well. For example, with
  // limits 30 and 120, a reported 144 gives 120 and a reported 1 gives 30.
  if (!(rate >= minHz)) rate = minHz;  // NaN too
  if (rate > maxHz) rate = maxHz;
  return rate;
}

}  // namespace core
