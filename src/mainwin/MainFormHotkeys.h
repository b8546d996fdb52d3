// Where the main window's control thread gets its hotkey backend.
#pragma once

#include "platform/hotkeys/HotkeyBackend.h"

namespace mainwin {

// The backend factory the next window's control thread uses; null (the
// default) picks it by platform. Main thread; for tests.
void SetHotkeyBackendFactory(hotkeys::HotkeyBackendFactory factory);

}  // namespace mainwin
