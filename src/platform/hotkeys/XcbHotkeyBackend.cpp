/*
 * Registers global hotkeys as passive key grabs on the root window of its own X connection, and
 * turns the key presses it reads back into hotkey ids. The constructor opens the connection and
 * finds which modifier carries Num Lock. Register maps a stored key and its modifier bits to
 * keycodes and a mask, grabs each one under every lock variant, and records the result both ways:
 * byId_ maps an id to its grabs and held_ maps a grab to its id. Unregister and the destructor
 * undo these grabs. Poll drains events, matches presses against held_ and rereads the keyboard
 * mapping when the server reports a change.
 */
#include "platform/hotkeys/XcbHotkeyBackend.h"

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <set>

#include "platform/hotkeys/VirtualKeys.h"

namespace hotkeys {

namespace {

constexpr std::uint32_t kNumLockKeysym = 0xff7f;
// The modifiers a hotkey can carry; everything else in a key event's state
// (lock keys, mouse buttons, groups) is ignored when matching.
constexpr std::uint16_t kHotkeyMods =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

}  // namespace

// On any failure connection_ stays null, so Connected() is false and Register, Poll and the
// destructor take their no-connection paths.
XcbHotkeyBackend::XcbHotkeyBackend(const std::string& displayName) {
  int screenIndex = 0;
  xcb_connection_t* c =
      xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenIndex);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  // Steps to the screen that xcb_connect chose; if the setup lists fewer screens, the iterator
  // runs out and the connection is dropped.
  for (int i = 0; i < screenIndex && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(c);
    return;
  }
  connection_ = c;
  root_ = it.data->root;
  symbols_ = xcb_key_symbols_alloc(connection_);
  ReadModifierMap();
}

XcbHotkeyBackend::~XcbHotkeyBackend() {
  if (!connection_) return;
  for (const auto& [id, grabs] : byId_) UngrabAll(grabs);
  xcb_flush(connection_);
  if (symbols_) xcb_key_symbols_free(symbols_);
  xcb_disconnect(connection_);
}

void XcbHotkeyBackend::ReadModifierMap() {
  numLockMask_ = 0;
  const std::vector<std::uint8_t> numLock = KeycodesFor(kNumLockKeysym);
  if (numLock.empty()) return;
  xcb_get_modifier_mapping_reply_t* reply = xcb_get_modifier_mapping_reply(
      connection_, xcb_get_modifier_mapping(connection_), nullptr);
  if (!reply) return;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
  const int perModifier = reply->keycodes_per_modifier;
  // Takes the first of the eight modifiers (Shift, Lock, Control, Mod1-Mod5) that holds any Num
  // Lock keycode; slots of 0 are unused. For example, Num Lock in Mod2 (index 4) gives the mask
  // 16.
  for (int mod = 0; mod < 8 && !numLockMask_; ++mod) {
    for (int k = 0; k < perModifier; ++k) {
      const xcb_keycode_t code = codes[mod * perModifier + k];
      for (std::uint8_t n : numLock) {
        if (code != 0 && code == n) numLockMask_ = std::uint16_t(1u << mod);
      }
    }
  }
  std::free(reply);
}

std::vector<std::uint8_t> XcbHotkeyBackend::KeycodesFor(std::uint32_t keysym) {
  std::vector<std::uint8_t> out;
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
  if (!codes) return out;
  std::set<std::uint8_t> unique;
  // The returned list ends with XCB_NO_SYMBOL; a keysym that sits on several levels can repeat a
  // keycode, hence the set.
  for (xcb_keycode_t* p = codes; *p != XCB_NO_SYMBOL; ++p) unique.insert(*p);
  std::free(codes);
  out.assign(unique.begin(), unique.end());
  return out;
}

std::vector<std::uint16_t> XcbHotkeyBackend::LockVariants() const {
  // A set, so the variants collapse when Num Lock is unmapped: with numLockMask_ at 0 only 0 and 2
  // remain, while with Mod2 (16) there are four: 0, 2, 16 and 18.
  std::set<std::uint16_t> v = {0, XCB_MOD_MASK_LOCK, numLockMask_,
                               std::uint16_t(XCB_MOD_MASK_LOCK | numLockMask_)};
  return {v.begin(), v.end()};
}

bool XcbHotkeyBackend::Register(int id, std::uint32_t vk, std::uint32_t modifiers) {
  affinity_.Check("XcbHotkeyBackend");
  if (!connection_) return false;
  // Re-registering an id first releases its old grabs, so a refusal below leaves the id
  // unregistered.
  Unregister(id);
  std::uint16_t mask = 0;
  const std::uint32_t keysym = KeysymForVirtualKey(vk);
  if (keysym == 0 || !XModifiersForHotkey(modifiers, mask)) return false;
  std::vector<Grab> grabs;
  for (std::uint8_t code : KeycodesFor(keysym)) {
    const Grab g{code, mask};
    // Returns before any grab is made, so nothing needs undoing.
    if (held_.count(g)) return false;  // this process holds it already
    grabs.push_back(g);
  }
  if (grabs.empty() || !GrabAll(grabs)) return false;
  byId_[id] = grabs;
  for (const Grab& g : grabs) held_[g] = id;
  return true;
}

bool XcbHotkeyBackend::GrabAll(const std::vector<Grab>& grabs) {
  std::vector<xcb_void_cookie_t> cookies;
  for (const Grab& g : grabs) {
    for (std::uint16_t lock : LockVariants()) {
      // All requests go out before the first check waits, so the waits overlap instead of adding
      // up.
      cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, g.mask | lock, g.keycode,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
  }
  bool ok = true;
  for (xcb_void_cookie_t cookie : cookies) {
    if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
      ok = false;  // BadAccess: another client holds it
      std::free(error);
    }
  }
  if (!ok) {
    // Ungrabbing what another client holds does nothing to its grab.
    UngrabAll(grabs);
    xcb_flush(connection_);
  }
  return ok;
}

void XcbHotkeyBackend::UngrabAll(const std::vector<Grab>& grabs) {
  for (const Grab& g : grabs) {
    for (std::uint16_t lock : LockVariants())
      xcb_ungrab_key(connection_, g.keycode, root_, g.mask | lock);
  }
}

void XcbHotkeyBackend::Unregister(int id) {
  auto it = byId_.find(id);
  if (it == byId_.end()) return;
  UngrabAll(it->second);
  xcb_flush(connection_);
  for (const Grab& g : it->second) held_.erase(g);
  byId_.erase(it);
}

void XcbHotkeyBackend::Dispatch(std::uint8_t keycode, std::uint16_t state,
                                std::vector<int>& pressed) const {
  // Matches on Shift, Control, Mod1 and Mod4 only: a press with state Control|Lock|Mod2 (4|2|16 =
  // 22) masks to 4 and finds the grab stored with mask 4.
  const auto it = held_.find(Grab{keycode, std::uint16_t(state & kHotkeyMods)});
  if (it != held_.end()) pressed.push_back(it->second);
}

void XcbHotkeyBackend::Poll(int timeoutMs, std::vector<int>& pressed) {
  affinity_.Check("XcbHotkeyBackend");
  if (!connection_ || xcb_connection_has_error(connection_)) {
    // The server went away: nothing more will arrive; keep the pace.
    WaitReadable(-1, timeoutMs);
    return;
  }
  xcb_generic_event_t* event = xcb_poll_for_event(connection_);
  // Events already queued are taken first; only an empty queue waits on the socket, for at most
  // timeoutMs.
  if (!event && WaitReadable(xcb_get_file_descriptor(connection_), timeoutMs))
    event = xcb_poll_for_event(connection_);
  for (; event; event = xcb_poll_for_event(connection_)) {
    // The top bit marks events sent by another client; clearing it lets those match too.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS) {
      const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
      Dispatch(key->detail, key->state, pressed);
    } else if (type == XCB_MAPPING_NOTIFY) {
      xcb_refresh_keyboard_mapping(symbols_,
                                   reinterpret_cast<xcb_mapping_notify_event_t*>(event));
      // A mapping change can move Num Lock to another modifier; grabs made earlier keep the lock
      // masks they were made with.
      ReadModifierMap();
    }
    std::free(event);
  }
}

}  // namespace hotkeys
