#include "platform/hotkeys/HotkeyBackend.h"

#include <poll.h>

#include <QGuiApplication>

#include "platform/hotkeys/XcbHotkeyBackend.h"

namespace hotkeys {

void NullHotkeyBackend::Poll(int timeoutMs, std::vector<int>&) {
  if (timeoutMs > 0) ::poll(nullptr, 0, timeoutMs);
}

HotkeyBackendFactory ChooseHotkeyBackendFactory() {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    return [] { return std::make_unique<NullHotkeyBackend>(); };
  return []() -> std::unique_ptr<HotkeyBackend> {
    auto xcb = std::make_unique<XcbHotkeyBackend>(std::string());
    if (!xcb->Connected()) return std::make_unique<NullHotkeyBackend>();
    return xcb;
  };
}

}  // namespace hotkeys
