// The hooks of Testing.h: the manual clock, captured output, a lost device
// and the benchmarks' output tap.
#include <SDL2/SDL.h>

#include "platform/audiolib/EngineState.h"

namespace audiolib {

using namespace detail;

namespace testing {

// Drives output by hand for tests: AdvanceOutput renders the current device in slices into its
// capture buffer and then delivers queued syncs on the calling thread, TakeCapturedOutput hands
// that buffer over, LoseOutput marks the device lost, and the tap setters install callbacks.
void SetManualClock(bool on) {
  std::lock_guard<std::recursive_mutex> g(E().mutex);
  E().manual = on;
}

bool ManualClock() { return E().manual; }

bool AdvanceOutput(uint32_t frames) {
  Device* dev = CurrentDevice();
  if (!dev || dev->output != OutputKind::Manual) return Fail(kErrInit, false);
  // One hundredth of a second per pass, at least one frame: at 48000 Hz, 1000 frames run as three
  // slices of 480, 480 and 40.
  const uint32_t slice = std::max<uint32_t>(1, dev->rate / 100);
  std::vector<float> buf;
  while (frames > 0) {
    uint32_t n = std::min(frames, slice);
    UpdatePass();
    // A lost or stopped device still advances time, but captures nothing.
    if (!dev->lost && dev->started) {
      buf.resize(size_t(n) * 2);
      Render(*dev, buf.data(), n);
      dev->capture.insert(dev->capture.end(), buf.begin(), buf.end());
    }
    frames -= n;
  }
  DrainQueue();
  return Ok();
}

std::vector<float> TakeCapturedOutput() {
  Device* dev = CurrentDevice();
  std::vector<float> out;
  if (dev) out.swap(dev->capture);
  return out;
}

void RunPendingSyncs() { DrainQueue(); }

void SetOutputTap(OutputTap tap, void* user) {
  Engine& e = E();
  if (tap) e.tapUser = user;
  e.tap = tap;
}

void SetWaitTap(WaitTap tap, void* user) {
  Engine& e = E();
  // The user value is stored before the tap, so NoteWait, which loads the tap first, finds that
  // tap's user; a null tap keeps the old user.
  if (tap) e.waitTapUser = user;
  e.waitTap = tap;
}

void LoseOutput() {
  Device* dev = CurrentDevice();
  if (!dev) return;
  dev->lost = true;
  if (dev->output == OutputKind::Sdl && dev->sdlDevice) SDL_PauseAudioDevice(dev->sdlDevice, 1);
}

}  // namespace testing

}  // namespace audiolib
