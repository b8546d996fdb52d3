// Hooks for tests: a manual output clock, captured output and a lost device.
//
// With the manual clock on (set before Init), the library starts no thread
// that touches a channel (a tracker module's shelf builder still renders
// ahead, see TrackerShelf.h): AdvanceOutput does on the caller's thread
// what the update thread, the device and the sync thread would do, in a
// fixed order, so tests need no timing assumptions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audiolib::testing {

// Takes effect for devices initialised afterwards. Call with all devices
// freed.
void SetManualClock(bool on);
bool ManualClock();

// Renders frames of output on the calling thread's device: keeps the
// playing channels' buffers filled, mixes, captures the mix (interleaved
// stereo float), then delivers pending syncs on the caller's thread.
bool AdvanceOutput(uint32_t frames);

// The captured mix since the last call, and drops it.
std::vector<float> TakeCapturedOutput();

// Delivers syncs waiting for the sync thread (manual clock only).
void RunPendingSyncs();

// Called on a real-time device's own thread (the null device or SDL) after
// every block it renders, with the mix (interleaved stereo float). For
// benchmarks that time sound on a real-time device: the procedure must
// return at once and never call the library. Clear it (nullptr) before
// setting another.
using OutputTap = void (*)(const float* mix, uint32_t frames, void* user);
void SetOutputTap(OutputTap tap, void* user);

// Called on a thread that is about to wait for another one: for a
// channel's lock another thread holds, or for a sync procedure running
// elsewhere to return (a removal, a free). Lets a test know that a call has
// begun to wait instead of guessing it from time. The procedure must return
// at once and never call the library; nullptr clears it.
using WaitTap = void (*)(void* user);
void SetWaitTap(WaitTap tap, void* user);

// The calling thread's device loses its output: plays fail with error 9
// until Start reopens it.
void LoseOutput();

// Looks for the decoder module at path only (instead of beside the program
// and in the build). For a load not yet begun: call it first in a process.
void SetDecoderModulePath(const std::string& path);

}  // namespace audiolib::testing
