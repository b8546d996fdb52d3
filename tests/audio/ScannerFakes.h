// Fakes shared by the scanner tests: a message recorder and a file list
// view recorder. Both may be called from a worker thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "support/WaitUntil.h"

#include "audio/AppMessagePoster.h"
#include "audio/FolderThread.h"

using namespace audio;

class RecordingPoster : public AppMessagePoster {
 public:
  void Post(uint32_t message, uintptr_t, intptr_t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(message);
    cv_.notify_all();
  }
  std::vector<uint32_t> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  int Count(uint32_t message) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (uint32_t m : messages_) n += m == message;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
  }
  // Waits until `message` was posted at least `times` times.
  bool WaitFor(uint32_t message, int times = 1,
               std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] {
      int n = 0;
      for (uint32_t m : messages_) n += m == message;
      return n >= times;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<uint32_t> messages_;
};

using testsupport::WaitUntil;

class RecordingView : public FileListViewSink {
 public:
  void BeginUpdate() override { Add("begin"); }
  void Clear() override { Add("clear"); }
  void SetRootNodeCount(uint32_t count) override { Add("count " + std::to_string(count)); }
  void EndUpdate() override { Add("end"); }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  void Add(std::string s) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(s));
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// Runs a synchronised call on the caller's thread.
inline bool InlineSync(const std::function<void()>& fn) {
  fn();
  return true;
}
