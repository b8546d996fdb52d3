// Global hotkeys on X11: key grabs on the root window over a connection of
// our own, so the grabbing thread reads its key presses directly.
//
// Each combination is grabbed four times (as stored, with Caps Lock, with
// Num Lock, with both), so hotkeys keep working whatever the lock keys
// show; a press matches ignoring those two. X reports a combination held by
// another client as BadAccess, and that registration is refused with its
// partial grabs undone; X accepts a second grab of a combination this
// connection already holds without complaint, so the backend refuses that
// itself, which leaves the second hotkey to be retried like any refusal.
//
// One thread only: construct, use and destroy it on the thread that polls.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/ThreadAffinity.h"
#include "platform/hotkeys/HotkeyBackend.h"

struct xcb_connection_t;
struct _XCBKeySymbols;  // xcb_key_symbols_t

namespace hotkeys {

class XcbHotkeyBackend : public HotkeyBackend {
 public:
  // displayName empty: the DISPLAY of the environment.
  explicit XcbHotkeyBackend(const std::string& displayName);
  ~XcbHotkeyBackend() override;
  XcbHotkeyBackend(const XcbHotkeyBackend&) = delete;
  XcbHotkeyBackend& operator=(const XcbHotkeyBackend&) = delete;

  bool Connected() const { return connection_ != nullptr; }
  // The mask of the modifier that carries Num_Lock (0 when none does).
  std::uint16_t NumLockMask() const { return numLockMask_; }

  bool Register(int id, std::uint32_t vk, std::uint32_t modifiers) override;
  void Unregister(int id) override;
  void Poll(int timeoutMs, std::vector<int>& pressed) override;

 private:
  struct Grab {
    std::uint8_t keycode;
    std::uint16_t mask;  // without the lock variants
    bool operator<(const Grab& o) const {
      return keycode != o.keycode ? keycode < o.keycode : mask < o.mask;
    }
  };

  void ReadModifierMap();
  std::vector<std::uint8_t> KeycodesFor(std::uint32_t keysym);
  std::vector<std::uint16_t> LockVariants() const;
  bool GrabAll(const std::vector<Grab>& grabs);
  void UngrabAll(const std::vector<Grab>& grabs);
  void Dispatch(std::uint8_t keycode, std::uint16_t state, std::vector<int>& pressed) const;

  xcb_connection_t* connection_ = nullptr;
  _XCBKeySymbols* symbols_ = nullptr;
  std::uint32_t root_ = 0;
  std::uint16_t numLockMask_ = 0;
  std::map<int, std::vector<Grab>> byId_;
  std::map<Grab, int> held_;
  core::ThreadAffinity affinity_;
};

}  // namespace hotkeys
