// Preconditions of the file list code that comments state ("main thread
// only") are checked in debug and sanitizer builds: a failed check prints
// where and aborts, so a test run under the sanitizers stops at the caller
// that broke it.
#pragma once

#include "core/Precondition.h"
#include "platform/threads/Thread.h"

#define QV_FILELIST_CHECK(condition) QV_CHECK(condition, "check failed: %s", #condition)

#define QV_FILELIST_MAIN_THREAD() QV_FILELIST_CHECK(threads::IsMainThread())
