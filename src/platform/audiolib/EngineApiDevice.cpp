// The public calls for versions, options, devices, errors and plug-ins.
#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/TextCodec.h"
#include "platform/audiolib/EngineState.h"
#include "platform/audiolib/Formats.h"

#include <libopenmpt/libopenmpt.h>

namespace audiolib {

using namespace core;

using namespace detail;

// ---- versions and options ---------------------------------------------------

uint32_t GetVersion() {
  // Checks the runtime libopenmpt major version (the top byte of its library version) and the
  // runtime SDL major version against the headers this was built with. It returns the fixed
  // constant only when both match and 0 otherwise, and sets kOk in either case.
  SDL_version sdl;
  SDL_GetVersion(&sdl);
  // FFmpeg's versions are the decoder module's to check when it loads.
  bool same = (openmpt_get_library_version() >> 24) == OPENMPT_API_VERSION_MAJOR &&
              sdl.major == SDL_MAJOR_VERSION;
  SetError(kOk);
  return same ? 0x02040000u : 0u;
}

// Reports the same check as GetVersion.
uint32_t MixerGetVersion() { return GetVersion(); }

bool PreloadDecoders() {
  // The outcome of starting the codec load is not looked at; the call ends with Ok() whatever
  // happens.
  StartLoadingCodecs();
  return Ok();
}

bool SetConfig(uint32_t option, uint32_t value) {
  // Only these five options are stored, keyed by option under the engine mutex, and their values
  // are not range-checked here. Any other option fails with kErrIllegalType and leaves config
  // untouched.
  switch (option) {
    case kConfigCurveVol:
    case kConfigFloatDsp:
    case kConfigUpdateThreads:
    case kConfigDevDefault:
    case kConfigUnicode: {
      std::lock_guard<std::recursive_mutex> g(E().mutex);
      E().config[option] = value;
      return Ok();
    }
    default:
      return Fail(kErrIllegalType, false);
  }
}

bool SetConfigText(uint32_t option, const std::wstring& value) {
  // Only kConfigNetAgent gets past this check; any other option fails with kErrIllegalType.
  if (option != kConfigNetAgent) return Fail(kErrIllegalType, false);
  return Ok();
}

// ---- devices ---------------------------------------------------------------

bool Init(int device, uint32_t rate, uint32_t flags, void* owner) {
  Engine& e = E();
  // Maps device numbers to slots: 0 goes to slot 0, -1 or 1 goes to slot 1, and anything else (for
  // example 2) gives -1 and kErrDevice.
  int index = device == 0 ? 0 : (device == -1 || device == 1) ? 1 : -1;
  if (index < 0) return Fail(kErrDevice, false);
  std::lock_guard<std::recursive_mutex> g(e.mutex);
  Device& dev = e.devices[index];
  if (dev.inited) return Fail(kErrAlready, false);
  // A rate of 0 falls back to 44100 before the range check, so 0 never fails it.
  dev.rate = rate ? rate : 44100;
  if (dev.rate < kMinRate || dev.rate > kMaxRate) return Fail(kErrIllegalParam, false);
  const char* env = std::getenv("QV_AUDIO_OUTPUT");
  // Slot 0 always gets null output, and QV_AUDIO_OUTPUT=null forces null output on slot 1 as well.
  // Manual mode takes precedence over both.
  bool nullOut = index == 0 || (env && std::strcmp(env, "null") == 0);
  if (e.manual) {
    dev.output = OutputKind::Manual;
  } else if (nullOut) {
    dev.output = OutputKind::Null;
  } else {
    dev.output = OutputKind::Sdl;
    // Before SDL's first init: SDL must not install signal handlers of its
    // own (the program handles SIGTERM itself).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      SetErrorText((std::string("SDL: ") + SDL_GetError()).c_str());
      return Fail(kErrDriver, false);
    }
  }
  // On failure, the SDL audio subsystem started above is quit again, so each SDL init is paired
  // with a quit. inited stays false, so Init can be tried again.
  if (!OpenOutput(dev)) {
    if (dev.output == OutputKind::Sdl) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    dev.output = OutputKind::None;
    return Fail(kErrDevice, false);
  }
  dev.inited = true;
  // Worker threads start only outside manual mode. The new slot becomes both this thread's device
  // and the engine's last device.
  if (!e.manual) StartThreads();
  t_device = index;
  e.lastDevice = index;
  return Ok();
}

bool GetInfo(DeviceInfo& info) {
  Device* dev = CurrentDevice();
  if (!dev) return Fail(kErrInit, false);
  // Cleared first, so any field not set below keeps its default. Latency is computed with integer
  // division: 2048 buffer frames at 44100 Hz give 46 ms.
  info = DeviceInfo{};
  info.freq = dev->rate;
  info.speakers = 2;
  info.initialised = true;
  info.latencyMs = dev->bufferFrames * 1000 / dev->rate;
  info.minBufferMs = 10;
  return Ok();
}

bool SetDevice(int device) {
  // Uses the same number-to-slot mapping as Init. It changes only the calling thread's device, and
  // only to a slot that is already inited.
  int index = device == 0 ? 0 : (device == -1 || device == 1) ? 1 : -1;
  if (index < 0) return Fail(kErrDevice, false);
  std::lock_guard<std::recursive_mutex> g(E().mutex);
  if (!E().devices[index].inited) return Fail(kErrInit, false);
  t_device = index;
  return Ok();
}

int GetDevice() {
  Device* dev = CurrentDevice();
  if (!dev) return Fail(kErrInit, -1);
  SetError(kOk);
  return dev->index == 0 ? 0 : 1;
}

bool Start() {
  Engine& e = E();
  std::lock_guard<std::recursive_mutex> g(e.mutex);
  Device* dev = CurrentDevice();
  if (!dev) return Fail(kErrInit, false);
  // Does nothing on a running device that is not lost. Otherwise it closes and reopens the output,
  // which is how a lost device is brought back.
  if (dev->started && !dev->lost) return Ok();
  CloseOutput(*dev);
  if (!OpenOutput(*dev)) return Fail(kErrDevice, false);
  return Ok();
}

bool Free() {
  Engine& e = E();
  std::unique_lock<std::recursive_mutex> g(e.mutex);
  Device* dev = CurrentDevice();
  if (!dev) return Fail(kErrInit, false);
  // The device's channels are collected under the engine mutex, but they are freed after the mutex
  // is released. Its samples, however, are erased while it is still held.
  std::vector<std::shared_ptr<Channel>> gone;
  for (auto& [h, ch] : e.channels) {
    if (ch->device == dev) gone.push_back(ch);
  }
  for (auto it = e.samples.begin(); it != e.samples.end();) {
    it = it->second->device == dev ? e.samples.erase(it) : std::next(it);
  }
  g.unlock();
  bool freed = true;
  // FreeChannel is called before the && test, so every channel is attempted even after one fails.
  // On any failure the call returns kErrBusy and the device stays open and inited, with its
  // samples already removed.
  for (auto& ch : gone) freed = FreeChannel(ch) && freed;
  gone.clear();
  if (!freed) return Fail(kErrBusy, false);
  g.lock();
  CloseOutput(*dev);
  if (dev->output == OutputKind::Sdl) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  dev->output = OutputKind::None;
  dev->inited = false;
  dev->capture.clear();
  bool any = e.devices[0].inited || e.devices[1].inited;
  // If this slot was the last device, lastDevice moves to slot 0 when it is inited, else to slot
  // 1, or to -1 when neither is.
  if (e.lastDevice == dev->index) e.lastDevice = any ? (e.devices[0].inited ? 0 : 1) : -1;
  if (!any) {
    // When no device remains, the threads are stopped with the engine mutex released, and then the
    // sync queue is emptied under syncMutex.
    g.unlock();
    StopThreads();
    std::lock_guard<std::mutex> q(e.syncMutex);
    e.queue.clear();
  }
  return Ok();
}

int ErrorGetCode() { return GetError(); }
std::string ErrorGetText() { return GetErrorText(); }

// ---- plug-ins ----------------------------------------------------------------

Handle PluginLoad(const std::wstring& path, uint32_t flags) {
  int error = kOk;
  // The error from LoadPlugin becomes the thread's error even when it is kOk.
  Handle h = LoadPlugin(text::FileNameFromWide(path), &error);
  SetError(error);
  return h;
}

bool PluginGetInfo(Handle plugin, PluginInfo& info) {
  if (!GetPluginInfo(plugin, info)) return Fail(kErrHandle, false);
  return Ok();
}

bool PluginFree(Handle plugin) {
  if (!FreePlugin(plugin)) return Fail(kErrHandle, false);
  return Ok();
}

}  // namespace audiolib
