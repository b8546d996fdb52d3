// The window's members run on the main thread only. The sanitizer build
// checks it where a call from a worker would do the most harm (building,
// closing, starting a listing); other builds trust the callers.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "platform/threads/Thread.h"

namespace mainwin {

inline void CheckMainThread(const char* what) {
#if defined(__SANITIZE_ADDRESS__)
  if (!threads::IsMainThread()) {
    std::fprintf(stderr, "%s: called off the main thread\n", what);
    std::abort();
  }
#else
  (void)what;
#endif
}

}  // namespace mainwin
