// The state code of a playing stream, one enum for every layer that reads
// it: the audio layer's streams set it, and the displays (header, time
// display, taskbar, the file list's play-on-focus), the action processor and
// its advance rule read it. Bits and fixed combinations; the numbers are
// fixed.
#pragma once

#include <cstdint>

namespace core {

enum StreamStateBits : std::uint32_t {
  kStreamPlaying = 0x1,
  kStreamPaused = 0x2,
  kStreamStopped = 0x4,
  kStreamFreed = 0x8,
  kStreamEnded = 0x10,
  kStreamSeek = 0x20,
  kStreamRestart = 0x40,
  kStreamFadingOut = 0x100,
  kStreamFadingIn = 0x200,
  kStreamIdle = 0x10000000,
  kStreamIdleFreed = 0x10000008,
  kStreamOpening = 0x20000000,
  kStreamOpened = 0x40000004,
  kStreamError = 0x80000000u,
};

}  // namespace core
