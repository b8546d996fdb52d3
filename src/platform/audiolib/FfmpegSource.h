// Streams decoded by FFmpeg over the caller's file procedures.
#pragma once

#include <memory>

#include "platform/audiolib/AudioLib.h"
#include "platform/audiolib/Source.h"

namespace audiolib::detail {

// Opens a stream of a gated format, decoding one frame before it returns.
// On failure returns nullptr with *error set; the procedures are not closed
// here (the caller owns that).
std::unique_ptr<Source> OpenFfmpegSource(const FileProcs& procs, void* user, uint32_t flags,
                                         int* error, Handle* plugin);

// Decodes a whole file in memory to floats (samples from memory).
bool DecodeMemory(const void* data, size_t size, std::vector<float>& pcm, uint32_t* rate,
                  uint32_t* chans, uint32_t* ctype, int* error);

}  // namespace audiolib::detail
