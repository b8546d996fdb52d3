// The control thread: system-wide hotkeys and the jog/shuttle controller
// turned into queued actions.
//
// The main window creates it at construction (priority tpLower, after the
// other workers) with ControlThreadDeps: the hotkey backend factory it
// chose on the main thread (hotkeys::ChooseHotkeyBackendFactory), the
// settings reader for stored hotkeys (ConfigStorage::GetHotkey) and the
// executable's folder for the controller library; it stops it in
// StopThreads between the timer and the service thread. RequestReload
// re-reads the stored hotkeys on the thread's next turn (message 11501).
//
// The loop, until the quit event or Terminate: reload when asked, wait for
// key presses, queue the action of each hotkey pressed at the front and
// wake the main window, and every 4 s try again the hotkeys that were
// refused. Presses are dropped while the main window does not exist.
//
// The wait sleeps in poll() on the backend's input (the X connection) and
// the thread's own eventfd, which Wake writes to (RequestReload, the
// destructor and the window's stop call it) and which Terminate and the
// quit event write to through an EventFdWatch, so an idle thread costs
// nothing between turns. While a refused hotkey waits for its retry a
// wait lasts at most maxWaitMs and never past the retry's time; with
// nothing to retry it lasts up to idleWaitMs. The jog/shuttle library
// calls back on its own threads and needs nothing from this loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/hotkeys/HotkeyBackend.h"
#include "platform/threads/Thread.h"

namespace core {
class FastDebounce;
}

namespace commands {

class HotkeyMapper;

struct ControlThreadDeps {
  // Called on the control thread; null: no hotkeys.
  hotkeys::HotkeyBackendFactory makeBackend;
  // The stored hotkey of an action: found, key, modifiers.
  std::function<bool(const std::wstring& name, int& key, int& modifiers)> readHotkey;
  // Where the controller library may be; empty: the executable's folder.
  std::wstring shuttleDir;
  bool useShuttle = true;
  // Defaults: MainFormHasWindow and PostActionWakeupToMainForm.
  std::function<bool()> hasMainWindow;
  std::function<void()> wake;
  // The longest single wait while a refused hotkey waits for its retry
  // (the retry is timed on the performance counter, which tests replace).
  int maxWaitMs = 100;
  // The longest single wait with nothing to retry.
  int idleWaitMs = 60000;
  std::uint32_t retryMs = 4000;
};

class TControlThread : public threads::TThread {
 public:
  explicit TControlThread(ControlThreadDeps deps);
  ~TControlThread() override;

  // Any thread.
  void RequestReload();
  // Any thread: ends the current wait at once (after Terminate or a quit).
  void Wake();
  // How many hotkeys were registered after the last pass of the loop;
  // for tests and diagnostics.
  int RegisteredCount() const { return registered_.load(std::memory_order_acquire); }
  int EntryCount() const { return entries_.load(std::memory_order_acquire); }
  // Bumped once per loop turn.
  std::uint64_t Turns() const { return turns_.load(std::memory_order_acquire); }

 protected:
  void Execute() override;

 private:
  void ReadHotkeys(HotkeyMapper& mapper);
  void ReloadHotkeys(HotkeyMapper& mapper);
  void OnHotkey(HotkeyMapper& mapper, int id);
  void Publish(const HotkeyMapper& mapper);
  bool Running() const;
  // How long the next wait for input may last.
  int WaitMs(const HotkeyMapper& mapper, const core::FastDebounce& retry) const;
  void DrainWake();

  ControlThreadDeps deps_;
  int wakeFd_ = -1;
  std::atomic<bool> reload_{false};
  std::atomic<int> registered_{0};
  std::atomic<int> entries_{0};
  std::atomic<std::uint64_t> turns_{0};
};

}  // namespace commands
