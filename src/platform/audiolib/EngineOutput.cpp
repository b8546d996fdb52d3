// Who pulls the mix and when: an SDL device's callback, the real-time null
// device's thread, or the caller on the manual clock; and the update thread
// that keeps the playing channels' rings filled.
#include <SDL2/SDL.h>
#include <pthread.h>

#include <algorithm>
#include <string>

#include "platform/audiolib/EngineState.h"

namespace audiolib::detail {

namespace {

// Renders a real-time device's block and shows it to a benchmark's tap.
void RenderOut(Device& dev, float* out, size_t frames) {
  Render(dev, out, frames);
  Engine& e = E();
  if (testing::OutputTap tap = e.tap.load()) tap(out, uint32_t(frames), e.tapUser.load());
}

void SdlCallback(void* user, Uint8* stream, int len) {
  auto* dev = static_cast<Device*>(user);
  RenderOut(*dev, reinterpret_cast<float*>(stream), size_t(len) / (2 * sizeof(float)));
}

}  // namespace

// Other outputs than the null device pull at their own pace.
void WakeDevice(Device& dev) {
  if (dev.output != OutputKind::Null) return;
  {
    std::lock_guard<std::mutex> g(dev.wakeMutex);
    dev.wake = true;
  }
  dev.wakeCv.notify_all();
}

namespace {

// Waits for the end of the period or a wake-up; true when woken early.
bool WaitNullPeriod(Device& dev, Clock::time_point until) {
  std::unique_lock<std::mutex> g(dev.wakeMutex);
  bool woken = dev.wakeCv.wait_until(g, until, [&dev] { return dev.quit || dev.wake; });
  dev.wake = false;
  return woken;
}

// Frames of real time since the period's tick, at most one period.
uint64_t FramesIntoPeriod(const Device& dev, Clock::time_point tick) {
  auto into = std::clamp<Clock::duration>(Clock::now() - tick, Clock::duration::zero(),
                                          kUpdatePeriod);
  return uint64_t(std::chrono::duration<double>(into).count() * dev.rate);
}

// True while a channel of dev plays or slides its volume (a slide runs on
// device time also while its channel is paused or stopped).
bool HasSomethingToRender(Device& dev) {
  std::lock_guard<std::mutex> g(dev.renderMutex);
  for (auto& ch : dev.channels) {
    std::lock_guard<std::mutex> r(ch->ringMutex);
    if (ch->state == kPlaying || ch->slide.active) return true;
  }
  return false;
}

// Sleeps until a wake-up (a play, a seek, a slide) or the quit. The wake
// flag stays set, so the period wait after it renders at once.
void WaitForWork(Device& dev) {
  std::unique_lock<std::mutex> g(dev.wakeMutex);
  dev.wakeCv.wait(g, [&dev] { return dev.quit || dev.wake; });
}

void NullThread(Device* dev) {
  pthread_setname_np(pthread_self(), "qva-null-dev");
  // Pulls the mix at real-time pace, one block per period. A wake-up
  // renders at once what lies up to one period ahead of real time, so the
  // device is never further ahead than a period. Falling far behind (a
  // stalled machine) resets the clock rather than rendering a burst. With
  // nothing to render the thread sleeps until woken, and the clock starts
  // afresh from there; what it skipped was silence.
  auto next = Clock::now() + kUpdatePeriod;
  uint64_t ticks = 0, rendered = 0;
  std::vector<float> buf;
  while (!dev->quit) {
    if (!HasSomethingToRender(*dev)) {
      WaitForWork(*dev);
      next = Clock::now() + kUpdatePeriod;
      ticks = rendered = 0;
    }
    uint64_t due;
    if (WaitNullPeriod(*dev, next)) {
      if (dev->quit) break;
      due = ticks * dev->rate / 100 + FramesIntoPeriod(*dev, next - kUpdatePeriod) +
            dev->rate / 100;
    } else {
      ++ticks;
      due = ticks * dev->rate / 100;
      next += kUpdatePeriod;
      auto now = Clock::now();
      if (now - next > std::chrono::milliseconds(200)) next = now;
    }
    if (due <= rendered) continue;
    size_t frames = size_t(due - rendered);
    rendered = due;
    if (dev->lost || !dev->started) continue;
    buf.resize(frames * 2);
    RenderOut(*dev, buf.data(), frames);
  }
}

}  // namespace

bool UpdatePass() {
  Engine& e = E();
  std::vector<std::shared_ptr<Channel>> playing;
  {
    std::lock_guard<std::recursive_mutex> g(e.mutex);
    for (auto& [h, ch] : e.channels) {
      if (ch->device && ch->state == kPlaying) playing.push_back(ch);
    }
    for (auto& dev : e.devices) {
      if (dev.inited && dev.output == OutputKind::Sdl && dev.started && !dev.lost &&
          SDL_GetAudioDeviceStatus(dev.sdlDevice) == SDL_AUDIO_STOPPED) {
        dev.lost = true;
      }
    }
  }
  for (auto& ch : playing) {
    // A channel that someone holds locked (Lock 1) is skipped this round.
    if (!ch->lock.try_lock()) continue;
    if (!ch->dead && ch->state == kPlaying) Fill(*ch, ch->capFrames);
    ch->lock.unlock();
  }
  return !playing.empty();
}

namespace {

void UpdateThread() {
  pthread_setname_np(pthread_self(), "qva-update");
  Engine& e = E();
  std::unique_lock<std::mutex> g(e.updMutex);
  bool playing = false;
  while (!e.updQuit) {
    // Nothing playing: a play or seek wakes the thread (WakeUpdater).
    const auto period = playing ? kRefillPeriod : kIdleUpdatePeriod;
    e.updCv.wait_for(g, period, [&e] { return e.updQuit || e.updWake; });
    if (e.updQuit) break;
    e.updWake = false;
    g.unlock();
    playing = UpdatePass();
    g.lock();
  }
}

}  // namespace

void StartThreads() {
  Engine& e = E();
  if (!e.updater.joinable()) {
    e.updQuit = false;
    e.updater = std::thread(UpdateThread);
  }
  if (!e.syncer.joinable()) {
    e.syncQuit = false;
    e.syncer = std::thread(SyncThread);
  }
}

void StopThreads() {
  Engine& e = E();
  if (e.updater.joinable() && e.updater.get_id() != std::this_thread::get_id()) {
    {
      std::lock_guard<std::mutex> g(e.updMutex);
      e.updQuit = true;
    }
    e.updCv.notify_all();
    e.updater.join();
  }
  if (e.syncer.joinable() && e.syncer.get_id() != std::this_thread::get_id()) {
    {
      std::lock_guard<std::mutex> g(e.syncMutex);
      e.syncQuit = true;
    }
    e.syncCv.notify_all();
    e.syncer.join();
  }
}

bool OpenOutput(Device& dev) {
  if (dev.output == OutputKind::Sdl) {
    SDL_AudioSpec want{}, have{};
    want.freq = int(dev.rate);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = dev.rate > 48000 ? 2048 : 1024;
    want.callback = &SdlCallback;
    want.userdata = &dev;
    // NULL asks for the system default, which SDL follows when it changes.
    dev.sdlDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev.sdlDevice == 0) {
      SetErrorText((std::string("SDL: ") + SDL_GetError()).c_str());
      return false;
    }
    dev.bufferFrames = have.samples;
    SDL_PauseAudioDevice(dev.sdlDevice, 0);
  } else if (dev.output == OutputKind::Null) {
    dev.quit = false;
    dev.nullThread = std::thread(NullThread, &dev);
    dev.bufferFrames = dev.rate / 100;
  } else {
    dev.bufferFrames = dev.rate / 100;
  }
  dev.lost = false;
  dev.started = true;
  return true;
}

void CloseOutput(Device& dev) {
  if (dev.output == OutputKind::Sdl && dev.sdlDevice) {
    SDL_CloseAudioDevice(dev.sdlDevice);  // waits for a running callback
    dev.sdlDevice = 0;
  } else if (dev.output == OutputKind::Null && dev.nullThread.joinable()) {
    {
      std::lock_guard<std::mutex> g(dev.wakeMutex);
      dev.quit = true;
    }
    dev.wakeCv.notify_all();
    dev.nullThread.join();
  }
  dev.started = false;
}

}  // namespace audiolib::detail
