// Pieces shared by the library's own files.
#pragma once

#include <cstdint>

#include "platform/audiolib/AudioLib.h"

namespace qva::detail {

// Every object (channel, sample, sync, DSP, effect, plug-in) draws from one
// counter, so a handle is never reused while the process lives and a stale
// one can never name a newer object.
Handle NewHandle();

// The calling thread's error code.
void SetError(int code);
int GetError();

// FFmpeg logs nothing; called before any FFmpeg use.
void QuietFfmpeg();

}  // namespace qva::detail
