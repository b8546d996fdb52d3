// Stored hotkeys name their key by the original platform's virtual-key code
// and their modifiers by its bits (1 Alt, 2 Ctrl, 4 Shift, 8 Win). These
// are the X11 equivalents: keysyms and modifier masks.
#pragma once

#include <cstdint>

namespace hotkeys {

enum HotkeyModifier : std::uint32_t {
  kModAlt = 1,
  kModCtrl = 2,
  kModShift = 4,
  kModWin = 8,
  kModAll = 15,
};

// The keysym of a virtual-key code: A-Z, 0-9, F1-F24, the numeric keypad
// (0x60-0x6F), Pause, Space, the arrows, Home, End, Page Up/Down, Insert,
// Delete and the media keys 0xAD-0xB3. 0 for any other code.
std::uint32_t KeysymForVirtualKey(std::uint32_t vk);

// X modifier masks (Shift 1, Control 4, Mod1 8, Mod4 64) of stored bits;
// false for bits above 15.
bool XModifiersForHotkey(std::uint32_t modifiers, std::uint16_t& mask);

// A stored row names a key this platform can grab.
inline bool IsUsableHotkey(std::uint32_t vk, std::uint32_t modifiers) {
  std::uint16_t mask = 0;
  return KeysymForVirtualKey(vk) != 0 && XModifiersForHotkey(modifiers, mask);
}

}  // namespace hotkeys
