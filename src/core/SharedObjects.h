// Locks, events and guarded objects shared between the main thread and the
// worker threads.
//
// Every piece of state that crosses threads goes through these types: a
// re-entrant critical section with scope and try locks, a manual-reset
// event, and SharedObject, which bundles a guarded value with its lock and a
// "changed" event. The eight process-wide events (quit, main window ready,
// the peak scanner's controls and two settings held as events) live here
// too, at fixed indexes that the rest of the program relies on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace core {

class NonCopyable {
 protected:
  NonCopyable() = default;
  ~NonCopyable() = default;

 public:
  NonCopyable(const NonCopyable&) = delete;
  NonCopyable& operator=(const NonCopyable&) = delete;
};

// Re-entrant for the owning thread: a main-thread handler that pushes to a
// queue whose lock the same thread already holds must not deadlock.
class CriticalSection : NonCopyable {
 public:
  CriticalSection() = default;
  ~CriticalSection() = default;

  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  bool TryEnter() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

class CriticalSectionLock : NonCopyable {
 public:
  explicit CriticalSectionLock(CriticalSection* cs) : cs_(cs) {
    if (cs_) cs_->Enter();
  }
  explicit CriticalSectionLock(CriticalSection& cs) : CriticalSectionLock(&cs) {}
  ~CriticalSectionLock() {
    if (cs_) cs_->Leave();
  }

 private:
  CriticalSection* cs_;
};

// Exactly one attempt, made by the constructor. Painters use it to skip a
// frame rather than wait on a producer.
class CriticalSectionTryLock : NonCopyable {
 public:
  explicit CriticalSectionTryLock(CriticalSection* cs)
      : cs_(cs), acquired_(cs != nullptr && cs->TryEnter()) {}
  explicit CriticalSectionTryLock(CriticalSection& cs) : CriticalSectionTryLock(&cs) {}
  ~CriticalSectionTryLock() { Release(); }

  bool Failed() const { return !acquired_; }
  void Release() {
    if (acquired_) {
      acquired_ = false;
      cs_->Leave();
    }
  }

 private:
  CriticalSection* cs_;
  bool acquired_;
};

namespace detail {
// A thread in WaitForAnyEvent: every event it waits on wakes it.
struct EventWaiter {
  std::mutex mutex;
  std::condition_variable cv;
  int fd = -1;  // >= 0: an EventFdWatch, woken through this eventfd instead
};
struct EventState {
  std::atomic<bool> flag{false};
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<EventWaiter*> waiters;  // under mutex
};
}  // namespace detail

class SharedEventHandle;

// Sleeps until one of the events is set or the deadline passes, without
// polling: setting any of them wakes the caller. Returns the index of the
// first event found set, -1 at the deadline. Null handles never wake it.
int WaitForAnyEvent(std::initializer_list<SharedEventHandle> events,
                    std::chrono::steady_clock::time_point deadline);

// What a SharedEvent hands out in place of a kernel handle: a copyable
// reference to the event's state that another object (the real-time timer)
// can keep and set. It keeps the state alive, so setting it after the event
// was closed or re-created is harmless; it simply no longer reaches the
// event's current state. A default-constructed handle is null and every
// operation on it does nothing (waits return false at once).
class SharedEventHandle {
 public:
  SharedEventHandle() = default;

  explicit operator bool() const { return state_ != nullptr; }
  bool operator==(const SharedEventHandle& other) const { return state_ == other.state_; }

  void Set() const;
  void Reset() const;
  bool IsSet() const { return state_ && state_->flag.load(std::memory_order_acquire); }
  // True when the event is (or becomes) set before the timeout or deadline.
  bool WaitFor(std::chrono::nanoseconds timeout) const;
  bool WaitUntil(std::chrono::steady_clock::time_point deadline) const;
  void Wait() const;  // until set; returns at once on a null handle

 private:
  friend class SharedEvent;
  friend int WaitForAnyEvent(std::initializer_list<SharedEventHandle>,
                             std::chrono::steady_clock::time_point);
  friend class EventFdWatch;
  explicit SharedEventHandle(std::shared_ptr<detail::EventState> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::EventState> state_;
};

// Manual reset: once set it stays set, for every poller and every waiter,
// until somebody resets it. IsSet is a single atomic load and never blocks.
class SharedEvent : NonCopyable {
 public:
  SharedEvent() { Create(false); }
  ~SharedEvent() { Close(); }

  // Drops the old state (outstanding handles keep theirs) and starts afresh.
  bool Create(bool initialState);
  void Close();

  void Set() { handle_.Set(); }
  void Reset() { handle_.Reset(); }
  bool IsSet() const { return handle_.IsSet(); }
  bool WaitFor(std::chrono::nanoseconds timeout) const { return handle_.WaitFor(timeout); }
  bool WaitUntil(std::chrono::steady_clock::time_point deadline) const {
    return handle_.WaitUntil(deadline);
  }
  void Wait() const { handle_.Wait(); }

  // Null once closed.
  SharedEventHandle GetHandle() const { return handle_; }

 private:
  SharedEventHandle handle_;
};

// For a thread that sleeps in poll() rather than on events: while the
// watch lives, setting any of the events writes 1 to the eventfd `fd`, and
// an event already set when the watch begins writes at once. The owner
// reads the descriptor empty after each wait. Null handles are skipped.
class EventFdWatch : NonCopyable {
 public:
  EventFdWatch(std::initializer_list<SharedEventHandle> events, int fd);
  ~EventFdWatch();

 private:
  std::vector<SharedEventHandle> events_;
  detail::EventWaiter waiter_;
};

// A value, its lock and its change signal. Get() is only meaningful while
// the caller holds the lock.
template <class T>
class SharedObject : NonCopyable {
 public:
  template <class... Args>
  explicit SharedObject(Args&&... args) : object_(std::forward<Args>(args)...) {}

  bool Lock() {
    cs_.Enter();
    return true;
  }
  void Unlock() { cs_.Leave(); }

  T& Get() { return object_; }
  const T& Get() const { return object_; }

  void Signal() { event_.Set(); }
  bool IsSignaled() const { return event_.IsSet(); }
  void ResetSignal() { event_.Reset(); }

  CriticalSection& GetLock() { return cs_; }
  SharedEvent& GetEvent() { return event_; }

 private:
  // Declaration order is construction order: value, lock, event.
  T object_;
  CriticalSection cs_;
  SharedEvent event_;
};

template <class T>
class SharedObjectLock : NonCopyable {
 public:
  explicit SharedObjectLock(SharedObject<T>* obj) : obj_(obj) {
    if (obj_) obj_->Lock();
  }
  explicit SharedObjectLock(SharedObject<T>& obj) : SharedObjectLock(&obj) {}
  ~SharedObjectLock() {
    if (obj_) obj_->Unlock();
  }

 private:
  SharedObject<T>* obj_;
};

// The change-signal hand-over, in the one order that cannot lose an update.
//
// The writer changes the value under the lock and signals before letting go
// of it. The reader, having seen the signal, takes the lock, copies, and
// resets the signal before it unlocks. Resetting after unlocking would wipe
// out a signal for a change that landed in between, and that change would
// never be drawn.
template <class T, class Fn>
void PublishAndSignal(SharedObject<T>& obj, Fn&& publish) {
  SharedObjectLock<T> lock(obj);
  publish(obj.Get());
  obj.Signal();
}

// Returns false, without locking, when nothing changed since the last call.
template <class T, class Fn>
bool CopyIfSignaled(SharedObject<T>& obj, Fn&& copy) {
  if (!obj.IsSignaled()) return false;
  SharedObjectLock<T> lock(obj);
  copy(static_cast<const T&>(obj.Get()));
  obj.ResetSignal();
  return true;
}

// Process-wide log lines. Nothing adds lines yet; the main window drains
// the list when asked to flush its log.
using SharedMessageList = SharedObject<std::vector<std::wstring>>;
SharedMessageList& GetSharedMessageList();

// The workers' progress logger. It records nothing: the workers keep their
// calls so that a real sink can be put here without touching them.
class SharedMessageLogger {
 public:
  void Log(const std::wstring& line) {}
  void Flush() {}

 private:
  uint32_t reserved_[3] = {0, 0, 0};
  std::vector<std::wstring> lines_;
  std::wstring prefix_;
};

// Indexes of the process-wide events. Stored settings and other modules
// refer to them by number, so the numbers never change.
enum GlobalEventIndex : int {
  kEventMainReady = 0,         // start-up complete; set once, never reset
  kEventQuit = 1,              // the program is shutting down; worker loops end
  kEventPeakAbort = 2,         // abort the peak scan in progress
  kEventPeakFlush = 3,         // clear the published peak results
  kEventPeakCacheOn = 4,       // the peak cache setting is on
  kEventAccuratePrescans = 5,  // the accurate pre-scan setting is on
  kEventReserved6 = 6,
  kEventReserved7 = 7,
  kGlobalEventCount = 8,
};

// Throws std::out_of_range for an index outside 0..7.
SharedEvent& GetGlobalEvent(int index);

inline bool QuitRequested() { return GetGlobalEvent(kEventQuit).IsSet(); }

}  // namespace core
