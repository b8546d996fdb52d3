// The one check for stated preconditions ("main thread only", "call with the
// lock held"). QV_CHECK(condition, format, ...) runs in the debug, ASan and
// TSan builds (the build defines QUORVEL_CHECKS for those): when the
// condition is false it prints the place and the printf-style message and
// aborts, so a test run stops at the caller that broke it. Elsewhere the
// condition is not evaluated and costs nothing.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace core {

[[noreturn]] __attribute__((format(printf, 3, 4))) inline void PreconditionFailed(
    const char* file, int line, const char* format, ...) {
  std::fprintf(stderr, "%s:%d: ", file, line);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::abort();
}

#if defined(QUORVEL_CHECKS)
#define QV_CHECK(condition, ...) \
  ((condition) ? void(0) : ::core::PreconditionFailed(__FILE__, __LINE__, __VA_ARGS__))
#else
// Unevaluated, so the names in it still count as used.
#define QV_CHECK(condition, ...) ((void)sizeof((condition) ? 0 : std::printf(__VA_ARGS__)))
#endif

}  // namespace core
