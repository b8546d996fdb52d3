// Objects that must be used from one thread only ("main thread only",
// "control thread only") hold a ThreadAffinity and call Check in their
// entry points. The check runs in the sanitizer build, where a use from
// another thread aborts with the object's name; elsewhere it costs nothing.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_THREAD_AFFINITY_CHECKS 1
#else
#define QV_THREAD_AFFINITY_CHECKS 0
#endif

class ThreadAffinity {
 public:
  // Bound to the constructing thread; Rebind moves it (for objects built on
  // one thread and handed to another before first use).
  ThreadAffinity() = default;
  void Rebind() { owner_ = std::this_thread::get_id(); }

  void Check(const char* what) const {
#if QV_THREAD_AFFINITY_CHECKS
    if (owner_ != std::this_thread::get_id()) {
      std::fprintf(stderr, "%s used from a thread that does not own it\n", what);
      std::abort();
    }
#else
    (void)what;
#endif
  }

 private:
  std::thread::id owner_ = std::this_thread::get_id();
};
