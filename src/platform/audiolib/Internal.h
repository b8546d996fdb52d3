// Pieces shared by the library's own files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/Precondition.h"
#include "platform/audiolib/AudioLib.h"

// Preconditions the engine's comments state ("call with the lock held")
// are checked in debug and sanitizer builds (QV_CHECK): a failed check
// prints where and aborts, so a test run stops at the caller that broke it.
#define QVA_CHECK(condition) QV_CHECK(condition, "check failed: %s", #condition)

namespace audiolib::detail {

// Output rates a device or a channel may be given, and the highest rate a
// file may declare. Buffers are sized by the rate, so anything beyond is
// refused rather than allocated.
constexpr uint32_t kMinRate = 1000;
constexpr uint32_t kMaxRate = 768000;

// Every object (channel, sample, sync, DSP, effect, plug-in) draws from one
// counter, so a handle is never reused while the process lives and a stale
// one can never name a newer object.
Handle NewHandle();

// The calling thread's error code. kOk also clears the error text.
void SetError(int code);
int GetError();
// The calling thread's last error text from a library below (FFmpeg,
// libopenmpt, SDL), kept beside the code for callers and test messages.
void SetErrorText(const char* text);
// In the decoder module only (CodecModule.h), as is QuietFfmpeg.
void SetFfmpegErrorText(int averror);
const std::string& GetErrorText();

// FFmpeg logs nothing; called before any FFmpeg use.
void QuietFfmpeg();

}  // namespace audiolib::detail
