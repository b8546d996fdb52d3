// A jog/shuttle controller through its vendor library, when one is
// installed beside the program: its buttons queue actions at the front and
// wake the main window.
//
// The control thread owns one ShuttleSDKDLL for the life of its loop: Open,
// RegisterCallback(ShuttleButtonCallback, 1, 1, global) and (…, 3, 1,
// global), and UnregisterAll at the end. The library is looked for only at
// <exe dir>/plugins/ShuttleSDK.so and then <exe dir>/ShuttleSDK.so, regular
// files by absolute path: never the working folder or the loader's search
// path, which would let whatever folder the program starts in run code. The
// callback may run on any of the library's threads; it touches only the two
// atomic flags below and the action queue. Nothing here needs the main
// window; "has a main window" is the start-up-complete event set and the
// quit event clear.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commands/MediaCommands.h"

namespace forms {
class DLL;
}

namespace commands {

// void(code, pressed, kind, unused): the library's callback.
using ShuttleCallback = void (*)(std::uint32_t code, std::uint8_t pressed, std::uint16_t kind,
                                 std::uint32_t reserved);

inline constexpr int kShuttleMissingEntry = 5;

class ShuttleSDKDLL {
 public:
  // exeDir: absolute folder to look in; empty: the executable's folder.
  explicit ShuttleSDKDLL(std::wstring exeDir = std::wstring());
  ~ShuttleSDKDLL();
  ShuttleSDKDLL(const ShuttleSDKDLL&) = delete;
  ShuttleSDKDLL& operator=(const ShuttleSDKDLL&) = delete;

  bool Open();
  // One candidate: forgets the registrations, unloads, and loads path when
  // it is an absolute path to a regular file.
  bool OpenPath(const std::wstring& path);
  bool IsLoaded() const;
  // The path loaded, for the log; empty when none.
  const std::wstring& LoadedPath() const { return loaded_; }

  // The entry point's result (0 registered) or kShuttleMissingEntry.
  int RegisterCallback(ShuttleCallback callback, std::uint16_t a, std::uint16_t b, bool global);
  int UnregisterCallback(std::uint16_t a, std::uint16_t b);
  int UnregisterWindow(std::uintptr_t window, std::uint16_t a, std::uint16_t b);
  void UnregisterAll();
  std::size_t RegistrationCount() const { return registered_.size(); }

 private:
  struct Registration {
    ShuttleCallback callback = nullptr;
    std::uintptr_t window = 0;
    std::uint16_t a = 0;
    std::uint16_t b = 0;
    bool global = false;
  };
  void* Entry(const char* name);

  std::wstring exeDir_;
  std::unique_ptr<forms::DLL> dll_;
  std::wstring loaded_;
  std::vector<Registration> registered_;
};

// The shift flag (kind 1, code 65 held) and the jog flag (kinds 2 and 3,
// code 73 or 74 held), written by the callback on the library's threads.
struct ShuttleFlags {
  std::atomic<bool> shift{false};
  std::atomic<bool> jog{false};
};
ShuttleFlags& GetShuttleFlags();

// The action one button event maps to (id 0: none), updating the flags.
// Key 6 is 0x1000 (confirmation beep) on presses; jog steps carry 0.
QueuedAction ShuttleActionFor(ShuttleFlags& flags, std::uint32_t code, bool pressed,
                              std::uint16_t kind);

// The callback the control thread registers: dropped while the main window
// does not exist (flags unchanged), else queue at the front and wake it.
void ShuttleButtonCallback(std::uint32_t code, std::uint8_t pressed, std::uint16_t kind,
                           std::uint32_t reserved);

// Off the main thread: start-up complete and not quitting.
bool MainFormHasWindow();

}  // namespace commands
