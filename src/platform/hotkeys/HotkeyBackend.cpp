/*
 * Holds the shared wait that hotkey backends poll with, and picks a backend from the Qt platform
 * name.
 */
#include "platform/hotkeys/HotkeyBackend.h"

#include <poll.h>

#include <QGuiApplication>

#include "platform/hotkeys/XcbHotkeyBackend.h"

namespace hotkeys {

bool HotkeyBackend::WaitReadable(int fd, int timeoutMs) const {
  pollfd fds[2];
  nfds_t count = 0;
  if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
  if (wakeFd_ >= 0) fds[count++] = pollfd{wakeFd_, POLLIN, 0};
  // A negative timeout becomes 0, a single check, because poll would wait forever on -1. With no
  // descriptors, poll just sleeps for the timeout.
  if (::poll(count ? fds : nullptr, count, timeoutMs < 0 ? 0 : timeoutMs) <= 0) return false;
  // fds[0] holds fd only when fd was added, and readiness of the wake descriptor alone gives
  // false.
  return fd >= 0 && (fds[0].revents & POLLIN) != 0;
}

void NullHotkeyBackend::Poll(int timeoutMs, std::vector<int>&) { WaitReadable(-1, timeoutMs); }

HotkeyBackendFactory ChooseHotkeyBackendFactory() {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    return [] { return std::make_unique<NullHotkeyBackend>(); };
  return []() -> std::unique_ptr<HotkeyBackend> {
    auto xcb = std::make_unique<XcbHotkeyBackend>(std::string());
    // The X connection is tried when the factory runs; if it fails, the null backend is returned
    // instead.
    if (!xcb->Connected()) return std::make_unique<NullHotkeyBackend>();
    return xcb;
  };
}

}  // namespace hotkeys
