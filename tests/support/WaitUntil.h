// Waiting for another thread in a test: poll a condition until it holds.
#pragma once

#include <chrono>
#include <thread>

namespace testsupport {

// Polls every millisecond until condition() holds; returns whether it did.
// The deadline only guards against a hang, so it is seconds long and never
// what a test measures.
template <class Condition>
bool WaitUntil(Condition&& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace testsupport
