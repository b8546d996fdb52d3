/*
 * Runs a worker thread that turns global hotkey presses into queued actions for the main window.
 * The constructor fills in default dependencies and opens a non-blocking eventfd. Execute builds
 * the backend and the HotkeyMapper on this thread, loads the stored hotkeys, optionally opens the
 * jog/shuttle library, and then loops on the backend's poll. Other threads reach the loop only
 * through the reload_ flag and the eventfd. Publish copies the counts into atomics for readers
 * elsewhere.
 */
#include "commands/ControlThread.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "commands/Actions.h"
#include "commands/HotkeyMapper.h"
#include "commands/ShuttleController.h"
#include "core/SharedObjects.h"
#include "core/Timers.h"
#include "platform/hotkeys/VirtualKeys.h"

namespace commands {

using namespace core;

TControlThread::TControlThread(ControlThreadDeps deps) : deps_(std::move(deps)) {
  // This default means Execute always has a backend it can dereference.
  if (!deps_.makeBackend) deps_.makeBackend = [] { return std::make_unique<hotkeys::NullHotkeyBackend>(); };
  if (!deps_.hasMainWindow) deps_.hasMainWindow = MainFormHasWindow;
  if (!deps_.wake) deps_.wake = PostActionWakeupToMainForm;
  // If eventfd fails, wakeFd_ is -1, and Wake and DrainWake then do nothing.
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

TControlThread::~TControlThread() {
  // Terminate comes first so Running is false when the wait ends, and Wake ends the wait. WaitFor
  // returns before close, so the fd is not closed while the thread still polls it.
  Terminate();
  Wake();
  WaitFor();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void TControlThread::RequestReload() {
  reload_.store(true, std::memory_order_release);
  Wake();
}

void TControlThread::Wake() {
  if (wakeFd_ < 0) return;
  const std::uint64_t one = 1;
  // Writes add to the eventfd counter, so several wakes before one read leave a single readable
  // state. A write that fails is ignored.
  [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void TControlThread::DrainWake() {
  std::uint64_t count = 0;
  if (wakeFd_ < 0) return;
  // One read resets the counter to zero, so the next poll sleeps again. When nothing was written,
  // the non-blocking read fails and is ignored.
  [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
}

int TControlThread::WaitMs(const HotkeyMapper& mapper, const FastDebounce& retry) const {
  // When every entry is registered there is nothing to retry, so the long idle wait applies.
  // Otherwise the wait runs until the retry is due, capped at maxWaitMs: with 4000 ms, 3950
  // elapsed and a cap of 100, it waits 50 ms. Once the retry is overdue, the wait is 0.
  if (mapper.CountRegistered() >= static_cast<int>(mapper.Size())) return deps_.idleWaitMs;
  const std::int64_t left = std::int64_t(deps_.retryMs) - retry.ElapsedMs();
  return static_cast<int>(std::clamp<std::int64_t>(left, 0, deps_.maxWaitMs));
}

bool TControlThread::Running() const { return !Terminated() && !QuitRequested(); }

void TControlThread::Execute() {
  // The backend and the mapper are built here so both live on this thread, where HotkeyMapper's
  // affinity checks expect them.
  std::unique_ptr<hotkeys::HotkeyBackend> backend = deps_.makeBackend();
  backend->SetWakeFd(wakeFd_);
  HotkeyMapper mapper(*backend);
  FastDebounce retry(deps_.retryMs);
  ReloadHotkeys(mapper);

  std::unique_ptr<ShuttleSDKDLL> shuttle;
  if (deps_.useShuttle) {
    shuttle = std::make_unique<ShuttleSDKDLL>(deps_.shuttleDir);
    if (shuttle->Open()) {
      shuttle->RegisterCallback(ShuttleButtonCallback, 1, 1, true);
      shuttle->RegisterCallback(ShuttleButtonCallback, 3, 1, true);
    }
  }

  // Terminate and the quit event end a wait as Wake does.
  const EventFdWatch stopWatch({TerminateHandle(), GetGlobalEvent(kEventQuit).GetHandle()},
                               wakeFd_);
  std::vector<int> pressed;
  while (Running()) {
    // Exchange clears the flag, so several requests before a turn cause one reload. A request made
    // during the reload sets the flag again for the next turn.
    if (reload_.exchange(false, std::memory_order_acq_rel)) ReloadHotkeys(mapper);
    pressed.clear();
    backend->Poll(WaitMs(mapper, retry), pressed);
    DrainWake();
    // A wake from Terminate or the quit event ends the loop before that turn's presses are
    // handled.
    if (!Running()) break;
    for (int id : pressed) OnHotkey(mapper, id);
    // A retry happens only while some entry is unregistered. Publish then refreshes the counts
    // that RegisteredCount and EntryCount return.
    if (retry.Poll() && mapper.CountRegistered() < static_cast<int>(mapper.Size())) {
      mapper.RetryUnregistered();
      Publish(mapper);
    }
    turns_.fetch_add(1, std::memory_order_acq_rel);
  }

  // The mapper unregisters its hotkeys here, while the backend still exists.
  mapper.UnregisterAll();
  if (shuttle && shuttle->IsLoaded()) shuttle->UnregisterAll();
}

void TControlThread::ReadHotkeys(HotkeyMapper& mapper) {
  // Lock order: the registry, then the settings store.
  ActionRegistry& registry = GetActionRegistry();
  SharedObjectLock<ActionRegistryMap> lock(registry);
  for (const auto& [name, entry] : registry.Get()) {
    // Only entries marked kActEntryHotkey get a stored hotkey looked up.
    if (!(entry.flags & kActEntryHotkey)) continue;
    int key = 0;
    int modifiers = 0;
    const bool found = deps_.readHotkey && deps_.readHotkey(name, key, modifiers);
    // Rows this platform cannot grab (key 0, an unmapped key, unknown
    // modifier bits) leave no entry.
    const bool usable = found && key > 0 && modifiers >= 0 &&
                        hotkeys::IsUsableHotkey(std::uint32_t(key), std::uint32_t(modifiers));
    // Set leaves an entry even when it fails, so Remove runs in both failing cases. An action with
    // no usable hotkey ends with no entry at all.
    if (!usable || !mapper.Set(name, std::uint32_t(key), std::uint32_t(modifiers)))
      mapper.Remove(name);
  }
}

void TControlThread::ReloadHotkeys(HotkeyMapper& mapper) {
  ReadHotkeys(mapper);
  // Set leaves every entry unregistered, so registration follows the read.
  mapper.RegisterAll();
  Publish(mapper);
}

void TControlThread::Publish(const HotkeyMapper& mapper) {
  entries_.store(static_cast<int>(mapper.Size()), std::memory_order_release);
  registered_.store(mapper.CountRegistered(), std::memory_order_release);
}

void TControlThread::OnHotkey(HotkeyMapper& mapper, int id) {
  // Presses are dropped while the main window does not exist.
  if (!deps_.hasMainWindow()) return;
  std::wstring name;
  if (!mapper.FindNameById(id, name)) return;
  // A press is queued at the front, ahead of items already waiting, and the main window is woken
  // only if the name was found.
  if (EnqueueActionByName(name, true) != 0) deps_.wake();
}

}  // namespace commands
