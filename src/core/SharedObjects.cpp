#include "core/SharedObjects.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include <unistd.h>

namespace core {

namespace detail {
namespace {
void WriteEventFd(int fd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}
}  // namespace
}  // namespace detail

void SharedEventHandle::Set() const {
  if (!state_) return;
  {
    // The store happens under the mutex so that a waiter between its check
    // and its sleep cannot miss the notification.
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->flag.store(true, std::memory_order_release);
    // Each waiter checks the flags under its own mutex before it sleeps:
    // passing through that mutex after the store means it either saw the
    // flag or is asleep and gets the notification.
    for (detail::EventWaiter* waiter : state_->waiters) {
      if (waiter->fd >= 0) {
        detail::WriteEventFd(waiter->fd);
        continue;
      }
      { std::lock_guard<std::mutex> waiterLock(waiter->mutex); }
      waiter->cv.notify_all();
    }
  }
  state_->cv.notify_all();
}

void SharedEventHandle::Reset() const {
  if (!state_) return;
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->flag.store(false, std::memory_order_release);
}

EventFdWatch::EventFdWatch(std::initializer_list<SharedEventHandle> events, int fd)
    : events_(events) {
  waiter_.fd = fd;
  if (fd < 0) return;
  bool anySet = false;
  for (const SharedEventHandle& event : events_) {
    if (!event.state_) continue;
    std::lock_guard<std::mutex> lock(event.state_->mutex);
    event.state_->waiters.push_back(&waiter_);
    anySet = anySet || event.IsSet();
  }
  if (anySet) detail::WriteEventFd(fd);
}

EventFdWatch::~EventFdWatch() {
  if (waiter_.fd < 0) return;
  for (const SharedEventHandle& event : events_) {
    if (!event.state_) continue;
    std::lock_guard<std::mutex> lock(event.state_->mutex);
    auto& list = event.state_->waiters;
    if (auto it = std::find(list.begin(), list.end(), &waiter_); it != list.end()) list.erase(it);
  }
}

bool SharedEventHandle::WaitUntil(std::chrono::steady_clock::time_point deadline) const {
  if (!state_) return false;
  if (state_->flag.load(std::memory_order_acquire)) return true;
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->cv.wait_until(lock, deadline,
                               [&] { return state_->flag.load(std::memory_order_acquire); });
}

bool SharedEventHandle::WaitFor(std::chrono::nanoseconds timeout) const {
  if (timeout <= std::chrono::nanoseconds::zero()) return IsSet();
  return WaitUntil(std::chrono::steady_clock::now() + timeout);
}

void SharedEventHandle::Wait() const {
  if (!state_) return;
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->cv.wait(lock, [&] { return state_->flag.load(std::memory_order_acquire); });
}

int WaitForAnyEvent(std::initializer_list<SharedEventHandle> events,
                    std::chrono::steady_clock::time_point deadline) {
  detail::EventWaiter waiter;
  for (const SharedEventHandle& event : events) {
    if (!event.state_) continue;
    std::lock_guard<std::mutex> lock(event.state_->mutex);
    event.state_->waiters.push_back(&waiter);
  }
  int found = -1;
  auto anySet = [&] {
    int index = 0;
    for (const SharedEventHandle& event : events) {
      if (event.IsSet()) {
        found = index;
        return true;
      }
      ++index;
    }
    return false;
  };
  {
    std::unique_lock<std::mutex> lock(waiter.mutex);
    waiter.cv.wait_until(lock, deadline, anySet);
  }
  // Once unlisted under each event's mutex, no Set touches the waiter.
  for (const SharedEventHandle& event : events) {
    if (!event.state_) continue;
    std::lock_guard<std::mutex> lock(event.state_->mutex);
    auto& list = event.state_->waiters;
    if (auto it = std::find(list.begin(), list.end(), &waiter); it != list.end()) list.erase(it);
  }
  return found;
}

bool SharedEvent::Create(bool initialState) {
  Close();
  auto state = std::make_shared<detail::EventState>();
  state->flag.store(initialState, std::memory_order_release);
  handle_ = SharedEventHandle(std::move(state));
  return true;
}

void SharedEvent::Close() { handle_ = SharedEventHandle(); }

namespace {

struct Globals {
  // Built in this order: the message list, then the events by index.
  SharedMessageList messages;
  std::array<SharedEvent, kGlobalEventCount> events;
};

// Never destroyed: worker threads and objects with static lifetime in other
// files may still test the quit event while the process exits, and a
// destroyed event would turn that test into a use after free.
Globals& TheGlobals() {
  static Globals* globals = new Globals;
  return *globals;
}

}  // namespace

SharedMessageList& GetSharedMessageList() { return TheGlobals().messages; }

SharedEvent& GetGlobalEvent(int index) {
  if (index < 0 || index >= kGlobalEventCount)
    throw std::out_of_range("global event index out of range");
  return TheGlobals().events[static_cast<size_t>(index)];
}

}  // namespace core
