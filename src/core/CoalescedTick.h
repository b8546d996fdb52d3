// A wake-up that never piles up. Any thread may Signal it as often as it
// likes; the first signal since the consumer last took it runs the post
// function (which must not block: a message post), every later one finds
// it pending and does nothing. The consumer calls Take before it does the
// work, so a signal arriving during the work posts again and nothing is
// lost, while a consumer that is blocked for a long time finds exactly one
// wake-up waiting, not a backlog.
//
// The main window gives one to the visualisation timers' tick hooks
// (EventRealTimer::SetTickHook); its post sends the visualisation-tick
// message, whose handler calls Take and then VisualizationTick.
#pragma once

#include <atomic>
#include <functional>
#include <utility>

namespace core {

class CoalescedTick {
 public:
  explicit CoalescedTick(std::function<void()> post) : post_(std::move(post)) {}
  CoalescedTick(const CoalescedTick&) = delete;
  CoalescedTick& operator=(const CoalescedTick&) = delete;

  // Any thread. True when this signal posted.
  bool Signal() {
    if (pending_.exchange(true)) return false;
    if (post_) post_();
    return true;
  }
  // The consumer's thread: true when a signal was pending; clears it.
  bool Take() { return pending_.exchange(false); }
  bool IsPending() const { return pending_.load(); }

 private:
  std::function<void()> post_;
  std::atomic<bool> pending_{false};
};

}  // namespace core
