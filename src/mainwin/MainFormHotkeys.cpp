// The control thread: stored global hotkeys and the jog/shuttle turned into
// queued actions. Started last at construction, stopped between the timer
// and the service thread.
#include "mainwin/MainFormHotkeys.h"

#include "commands/ControlThread.h"
#include "mainwin/MainForm.h"
#include "mainwin/MainThreadCheck.h"
#include "storage/Storages.h"

namespace mainwin {

using namespace threads;
using namespace storage;
using namespace commands;

namespace {

// A function-local static, empty until set; an empty factory means no override.
hotkeys::HotkeyBackendFactory& FactoryOverride() {
  static hotkeys::HotkeyBackendFactory factory;
  return factory;
}

}  // namespace

// Replaces any earlier override; an empty factory restores the platform choice.
void SetHotkeyBackendFactory(hotkeys::HotkeyBackendFactory factory) {
  CheckMainThread("mainwin::SetHotkeyBackendFactory");
  FactoryOverride() = std::move(factory);
}

void TfrmMain::StartControlThread() {
  ControlThreadDeps deps;
  // An override wins whenever it is non-empty; otherwise the backend is picked by platform.
  deps.makeBackend = mainwin::FactoryOverride() ? mainwin::FactoryOverride()
                                                : hotkeys::ChooseHotkeyBackendFactory();
  // Reads the stored hotkey from the configuration on every call, so a reload sees the current
  // settings.
  deps.readHotkey = [](const std::wstring& name, int& key, int& modifiers) {
    return Database::Config().GetHotkey(name, key, modifiers);
  };
  auto thread = std::make_unique<TControlThread>(std::move(deps));
  // The priority is lowered after starting, and the thread is stored in `controlThread_` only once
  // both steps are done.
  thread->Start();
  thread->SetPriority(tpLower);
  Checkpoint("start:control:lower");
  controlThread_ = std::move(thread);
}

void TfrmMain::ReloadHotkeys() {
  // Does nothing when no control thread is held.
  if (auto* control = dynamic_cast<TControlThread*>(controlThread_.get())) control->RequestReload();
}

void TfrmMain::WakeControlThread() {
  if (auto* control = dynamic_cast<TControlThread*>(controlThread_.get())) control->Wake();
}

}  // namespace mainwin
