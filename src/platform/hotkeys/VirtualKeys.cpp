/*
 * Translates virtual-key codes into X keysyms, and the modifier bits of stored hotkeys into X
 * modifier masks, for grabbing keys. A code with no entry maps to 0.
 */
#include "platform/hotkeys/VirtualKeys.h"

namespace hotkeys {

namespace {

// X keysym values (X11/keysymdef.h, XF86keysym.h).
constexpr std::uint32_t XK_space = 0x20;
constexpr std::uint32_t XK_0 = 0x30;
constexpr std::uint32_t XK_a = 0x61;
constexpr std::uint32_t XK_Pause = 0xff13;
constexpr std::uint32_t XK_Home = 0xff50;
constexpr std::uint32_t XK_Left = 0xff51;
constexpr std::uint32_t XK_Up = 0xff52;
constexpr std::uint32_t XK_Right = 0xff53;
constexpr std::uint32_t XK_Down = 0xff54;
constexpr std::uint32_t XK_Prior = 0xff55;
constexpr std::uint32_t XK_Next = 0xff56;
constexpr std::uint32_t XK_End = 0xff57;
constexpr std::uint32_t XK_Insert = 0xff63;
constexpr std::uint32_t XK_Delete = 0xffff;
constexpr std::uint32_t XK_KP_Multiply = 0xffaa;
constexpr std::uint32_t XK_KP_Add = 0xffab;
constexpr std::uint32_t XK_KP_Separator = 0xffac;
constexpr std::uint32_t XK_KP_Subtract = 0xffad;
constexpr std::uint32_t XK_KP_Decimal = 0xffae;
constexpr std::uint32_t XK_KP_Divide = 0xffaf;
constexpr std::uint32_t XK_KP_0 = 0xffb0;
constexpr std::uint32_t XK_F1 = 0xffbe;

constexpr std::uint32_t XF86AudioLowerVolume = 0x1008ff11;
constexpr std::uint32_t XF86AudioMute = 0x1008ff12;
constexpr std::uint32_t XF86AudioRaiseVolume = 0x1008ff13;
constexpr std::uint32_t XF86AudioPlay = 0x1008ff14;
constexpr std::uint32_t XF86AudioStop = 0x1008ff15;
constexpr std::uint32_t XF86AudioPrev = 0x1008ff16;
constexpr std::uint32_t XF86AudioNext = 0x1008ff17;

}  // namespace

std::uint32_t KeysymForVirtualKey(std::uint32_t vk) {
  // Letter codes map to lowercase keysyms; for example 'C' (0x43) gives XK_a + 2 = 0x63.
  if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
  // Function keys run contiguously in both sets; for example 0x74 (F5) gives 0xffbe + 4 = 0xffc2.
  if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);  // F1-F24
  // Keypad digits 0x60 to 0x69 map onto XK_KP_0 onward; for example 0x63 gives 0xffb3.
  if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60);
  // The remaining keys form no contiguous run and are listed one by one, with the media keys
  // mapped to XF86 keysyms.
  switch (vk) {
    case 0x6A: return XK_KP_Multiply;
    case 0x6B: return XK_KP_Add;
    case 0x6C: return XK_KP_Separator;
    case 0x6D: return XK_KP_Subtract;
    case 0x6E: return XK_KP_Decimal;
    case 0x6F: return XK_KP_Divide;
    case 0x13: return XK_Pause;
    case 0x20: return XK_space;
    case 0x21: return XK_Prior;
    case 0x22: return XK_Next;
    case 0x23: return XK_End;
    case 0x24: return XK_Home;
    case 0x25: return XK_Left;
    case 0x26: return XK_Up;
    case 0x27: return XK_Right;
    case 0x28: return XK_Down;
    case 0x2D: return XK_Insert;
    case 0x2E: return XK_Delete;
    case 0xAD: return XF86AudioMute;
    case 0xAE: return XF86AudioLowerVolume;
    case 0xAF: return XF86AudioRaiseVolume;
    case 0xB0: return XF86AudioNext;
    case 0xB1: return XF86AudioPrev;
    case 0xB2: return XF86AudioStop;
    case 0xB3: return XF86AudioPlay;
    default: return 0;
  }
}

bool XModifiersForHotkey(std::uint32_t modifiers, std::uint16_t& mask) {
  mask = 0;
  // Any bit outside kModAll makes the whole set invalid. mask was cleared above, so on failure it
  // reads 0.
  if (modifiers > kModAll) return false;
  // For example, kModCtrl | kModShift gives 4 | 1 = 5.
  if (modifiers & kModShift) mask |= 1;   // XCB_MOD_MASK_SHIFT
  if (modifiers & kModCtrl) mask |= 4;    // XCB_MOD_MASK_CONTROL
  if (modifiers & kModAlt) mask |= 8;     // XCB_MOD_MASK_1
  if (modifiers & kModWin) mask |= 64;    // XCB_MOD_MASK_4
  return true;
}

}  // namespace hotkeys
