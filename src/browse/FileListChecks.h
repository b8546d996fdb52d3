// Preconditions of the file list code that comments state ("main thread
// only") are checked in debug and sanitizer builds: a failed check prints
// where and aborts, so a test run under the sanitizers stops at the caller
// that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "platform/threads/Thread.h"

#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
#define QV_FILELIST_CHECK(condition)                                                         \
  ((condition)                                                                               \
       ? void(0)                                                                             \
       : (std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition), \
          std::abort()))
#else
#define QV_FILELIST_CHECK(condition) ((void)0)
#endif

#define QV_FILELIST_MAIN_THREAD() QV_FILELIST_CHECK(threads::IsMainThread())
