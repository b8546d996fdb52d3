// Hand-overs through a library that ThreadSanitizer cannot see into. Qt's
// queue of posted events orders everything the poster wrote before posting
// before the delivery, but its lock waits on a futex the sanitizer does not
// see. The poster calls HandOver(event) just before posting; the receiving
// side calls TakeOver(event) before its first read of the event. Both cost
// nothing outside the ThreadSanitizer build, and TakeOver on an object that
// was never handed over orders nothing.
#pragma once

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace core {

inline void HandOver([[maybe_unused]] const void* object) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(const_cast<void*>(object));
#endif
}

inline void TakeOver([[maybe_unused]] const void* object) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(const_cast<void*>(object));
#endif
}

}  // namespace core
