// A thread that sets an event at a steady rate.
//
// The visualisation is paced by these rather than by the message loop's
// coarse timers: the main window runs two at the display's refresh rate and
// one at 20 Hz, each setting one of its own manual-reset events, which the
// visualisation tick polls. A tick does nothing but set the event, so a slow
// consumer never delays the timer.
//
// Ticks are scheduled on absolute steady-clock deadlines counted from the
// last (re)start of the schedule: tick n is due at start + n / rate. A late
// wake-up therefore shortens the next wait instead of pushing every later
// tick back, and the average rate holds. A wake-up later than a whole period
// makes the next tick due at once.
//
// The thread does nothing until the first SetRate. Every SetRate ticks once
// at once and restarts the schedule at the new rate.
//
// Start, SetRate, Stop and the destructor belong to the controlling thread;
// SetTargetEvent and SetTickHook may be called from any thread, also while
// the timer runs.
//
// The tick hook runs on the timer thread right after the event is set. It
// must never block: the main window's hook only raises a CoalescedTick
// (core/CoalescedTick.h), which posts at most one wake-up at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "core/SharedObjects.h"

namespace core {

class EventRealTimer : NonCopyable {
 public:
  // Thread priorities on the scale the rest of the program uses.
  enum Priority : int {
    kPriorityIdle = -15,
    kPriorityLowest = -2,
    kPriorityBelowNormal = -1,
    kPriorityNormal = 0,
    kPriorityAboveNormal = 1,
    kPriorityHighest = 2,
    kPriorityTimeCritical = 15,
  };

  EventRealTimer() = default;
  // Stops the thread; returns at once when it was never started.
  ~EventRealTimer();

  // Starts the thread, waiting for its first SetRate. False when the thread
  // is already running (it goes on untouched) or cannot be created. A
  // nonzero priority is applied as far as the system allows: raising it
  // usually needs a privilege, and a refused change leaves the thread
  // running at its inherited priority.
  bool Start(int priority);
  // Every tick sets this event; a null handle sets none.
  void SetTargetEvent(SharedEventHandle event);
  // Runs after the event on every tick; an empty function removes it.
  // Once this returns, a hook it replaced is not running and never runs.
  void SetTickHook(std::function<void()> hook);
  // Rates that are not a positive finite number of Hz (or so small that a
  // period would outlast the process) tick only when SetRate is called.
  void SetRate(float hz);
  // Ends the thread and waits for it. False when no thread runs. The timer
  // may be started again afterwards.
  bool Stop();

  // For tests that must know the thread has settled instead of guessing it
  // from time: runs on the timer thread each time it is about to block with
  // no SetRate or Stop pending, with the seconds until its next tick is due
  // (infinity: it waits for SetRate). Must not block. Set before Start.
  void SetWaitHookForTesting(std::function<void(double seconds)> hook) {
    waitHook_ = std::move(hook);
  }

  bool IsStarted() const { return thread_.joinable(); }
  float GetRate() const { return rate_.load(); }
  // Ticks since construction, over every run.
  std::uint64_t TickCount() const { return ticks_.load(); }

 private:
  enum Command : int { kCommandNone = 0, kCommandRun = 1, kCommandQuit = 2 };

  void Run(int priority);
  void Tick();
  void Wake();

  // Guards the target event and the tick hook.
  CriticalSection targetLock_;
  SharedEventHandle target_;
  std::function<void()> hook_;
  std::function<void(double)> waitHook_;

  // The wake event: auto-reset, consumed by the wait that sees it.
  std::mutex wakeMutex_;
  std::condition_variable wakeCv_;
  bool wakeSignaled_ = false;

  std::thread thread_;

  // Written by the controlling thread before it wakes the timer thread,
  // read by the timer thread without a lock.
  std::atomic<float> rate_{1.0f};
  std::atomic<std::uint32_t> rateCounter_{0};
  std::atomic<int> command_{kCommandNone};

  std::atomic<std::uint64_t> ticks_{0};
};

}  // namespace core
