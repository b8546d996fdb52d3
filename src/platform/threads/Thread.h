// Worker threads with synchronised calls into the main thread.
//
// A worker derives from TThread, overrides Execute and loops until it is
// terminated or the global quit event is set. When it must touch something
// that belongs to the main thread (a view, the main window) it hands a short
// function to Synchronize: the main thread runs it while the worker waits.
//
// The main thread runs pending synchronised calls
//   - from the Qt event loop, when a QCoreApplication exists (each request
//     posts a wake-up to it);
//   - inside TThread::WaitFor, so waiting for a worker that is itself
//     waiting in Synchronize can never deadlock;
//   - whenever it calls threads::CheckSynchronize.
//
// Shut-down: once the quit event is set, Synchronize returns false at once
// without running its function, and a request still waiting is cancelled,
// so a worker can always reach the end of Execute while the main thread
// waits for it. Nothing here holds a lock while a synchronised function runs.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/SharedObjects.h"

namespace threads {

enum TThreadPriority {
  tpIdle,
  tpLowest,
  tpLower,
  tpNormal,
  tpHigher,
  tpHighest,
  tpTimeCritical,
};

class TThread : core::NonCopyable {
 public:
  TThread();
  // Terminates and waits when the thread still runs. A derived class whose
  // Execute uses its own members must stop the thread in its own destructor
  // (StopThread does it), since those members are gone by the time this
  // one runs.
  virtual ~TThread();

  // Starts Execute on a new thread. False when already started or when the
  // system refuses a new thread. The priority set so far is applied first,
  // on a best-effort basis.
  bool Start();

  // Asks Execute to end; it looks at Terminated() in its loop. A thread
  // asleep in WaitForWork wakes at once.
  void Terminate() {
    terminated_.store(true, std::memory_order_release);
    terminateEvent_.Set();
  }
  bool Terminated() const { return terminated_.load(std::memory_order_acquire); }

  bool Started() const { return started_.load(std::memory_order_acquire); }
  bool Finished() const { return finished_.load(std::memory_order_acquire); }

  // Blocks until Execute has returned and gives its return value. On the
  // main thread it runs pending synchronised calls while it waits. Returns
  // at once for a thread never started; -1 when called from the thread
  // itself (it would wait for ever).
  int WaitFor();

  // Best effort: a change the system refuses is reported (false) and
  // changes nothing else; the thread keeps running either way.
  bool SetPriority(TThreadPriority priority);
  TThreadPriority GetPriority() const { return priority_.load(std::memory_order_acquire); }

  // The kernel's id of the running thread; 0 before Start and once Execute
  // has returned.
  pid_t ThreadId() const { return tid_.load(std::memory_order_acquire); }

  // An exception that escaped Execute, kept for the owner; null otherwise.
  std::exception_ptr FatalException() const;

  // Runs fn on the main thread and waits for it; on the main thread itself
  // it runs fn directly. Returns false, without running fn, when the quit
  // event is set (before or while waiting). An exception thrown by fn is
  // rethrown here, in the caller's thread.
  static bool Synchronize(const std::function<void()>& fn);

  // Replaces how priorities reach the system (tests use it to refuse them).
  // The function gets the kernel thread id; null restores the default.
  using PriorityApplier = bool (*)(pid_t tid, TThreadPriority priority);
  static void SetPriorityApplier(PriorityApplier applier);

 protected:
  virtual void Execute() = 0;
  // The idle wait of a worker loop: sleeps until `work` is set, Terminate
  // is called, the quit event is set or `timeout` passes, whichever comes
  // first, so an idle worker costs no wake-ups. True when `work` is set.
  bool WaitForWork(const core::SharedEvent& work, std::chrono::milliseconds timeout) const;
  // Set by Terminate; for a loop that sleeps on something else (an
  // EventFdWatch over poll()).
  core::SharedEventHandle TerminateHandle() const { return terminateEvent_.GetHandle(); }
  void SetReturnValue(int value) { returnValue_.store(value, std::memory_order_release); }
  int ReturnValue() const { return returnValue_.load(std::memory_order_acquire); }

 private:
  void Run();

  std::thread thread_;
  std::mutex startMutex_;  // serialises Start, WaitFor's join and the destructor
  std::atomic<bool> started_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> terminated_{false};
  core::SharedEvent terminateEvent_;  // set with terminated_, wakes WaitForWork
  std::atomic<int> returnValue_{0};
  std::atomic<TThreadPriority> priority_{tpNormal};
  std::atomic<bool> priorityChanged_{false};
  std::mutex priorityMutex_;  // keeps tid_ valid while a priority is applied
  std::atomic<pid_t> tid_{0};
  mutable std::mutex fatalMutex_;
  std::exception_ptr fatal_;
};

// The thread that runs synchronised calls. By default the thread that
// started the process; an application that runs its event loop elsewhere
// names that thread once, before any worker starts.
void SetMainThread();
bool IsMainThread();

// Runs every synchronised call pending now (main thread only; elsewhere it
// does nothing). Returns true when at least one ran. Once the quit event is
// set it cancels them instead.
bool CheckSynchronize();

bool HasPendingSynchronize();

// Terminates the thread, waits for it (running synchronised calls) and
// destroys it.
template <class T>
void StopThread(std::unique_ptr<T>& thread) {
  if (!thread) return;
  thread->Terminate();
  thread->WaitFor();
  thread.reset();
}

}  // namespace threads
