#include "core/SharedObjects.h"

#include <array>
#include <stdexcept>

void SharedEventHandle::Set() const {
  if (!state_) return;
  {
    // The store happens under the mutex so that a waiter between its check
    // and its sleep cannot miss the notification.
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->flag.store(true, std::memory_order_release);
  }
  state_->cv.notify_all();
}

void SharedEventHandle::Reset() const {
  if (!state_) return;
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->flag.store(false, std::memory_order_release);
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
