// Where global hotkeys come from: a backend grabs a key combination for an
// id and reports the ids of the combinations pressed.
//
// The control thread owns one backend and uses it from its own thread only:
// it is created there (MakeHotkeyBackend's factory is called on that
// thread), registers and polls there and is destroyed there. The main
// window picks the factory with ChooseHotkeyBackendFactory, on the main
// thread: the X11 backend under the xcb platform, the null one elsewhere
// (Wayland, offscreen).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hotkeys {

class HotkeyBackend {
 public:
  virtual ~HotkeyBackend() = default;
  // Grabs vk with the stored modifier bits for id. False when the key has no
  // equivalent here, when another client holds the combination, or when
  // this process already holds it under another id.
  virtual bool Register(int id, std::uint32_t vk, std::uint32_t modifiers) = 0;
  virtual void Unregister(int id) = 0;
  // Waits at most timeoutMs for input, or until the wake-up descriptor
  // becomes readable, and appends the ids pressed.
  virtual void Poll(int timeoutMs, std::vector<int>& pressed) = 0;

  // A descriptor whose readability ends a Poll early (an eventfd the owner
  // writes to); -1: none. The owner reads it empty after each Poll.
  void SetWakeFd(int fd) { wakeFd_ = fd; }
  int WakeFd() const { return wakeFd_; }

 protected:
  // Waits at most timeoutMs until fd (skipped when -1) or the wake-up
  // descriptor is readable; true when fd is.
  bool WaitReadable(int fd, int timeoutMs) const;

 private:
  int wakeFd_ = -1;
};

// Grabs nothing: every Register is refused; Poll just waits.
class NullHotkeyBackend : public HotkeyBackend {
 public:
  bool Register(int, std::uint32_t, std::uint32_t) override { return false; }
  void Unregister(int) override {}
  void Poll(int timeoutMs, std::vector<int>&) override;
};

using HotkeyBackendFactory = std::function<std::unique_ptr<HotkeyBackend>()>;

// Main thread, after the QGuiApplication exists: the X11 backend on the
// application's display when the platform is "xcb", else the null backend.
HotkeyBackendFactory ChooseHotkeyBackendFactory();

}  // namespace hotkeys
