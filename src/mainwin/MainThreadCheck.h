// The window's members run on the main thread only. The debug and sanitizer
// builds check it where a call from a worker would do the most harm (building,
// closing, starting a listing); other builds trust the callers.
#pragma once

#include "core/Precondition.h"
#include "platform/threads/Thread.h"

namespace mainwin {

inline void CheckMainThread(const char* what) {
  QV_CHECK(threads::IsMainThread(), "%s: called off the main thread", what);
}

}  // namespace mainwin
