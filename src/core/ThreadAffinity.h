// Objects that must be used from one thread only ("main thread only",
// "control thread only") hold a ThreadAffinity and call Check in their
// entry points. The check is a QV_CHECK (core/Precondition.h): in the debug
// and sanitizer builds a use from another thread aborts with the object's
// name; elsewhere it costs nothing.
#pragma once

#include <thread>

#include "core/Precondition.h"

namespace core {

class ThreadAffinity {
 public:
  // Bound to the constructing thread; Rebind moves it (for objects built on
  // one thread and handed to another before first use).
  ThreadAffinity() = default;
  void Rebind() { owner_ = std::this_thread::get_id(); }

  void Check(const char* what) const {
    QV_CHECK(owner_ == std::this_thread::get_id(), "%s used from a thread that does not own it",
             what);
  }

 private:
  std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace core
