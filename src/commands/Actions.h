// Actions: numbered commands with a small bag of typed parameters, queued
// from any thread and run on the main thread; and the registry of named
// actions that stored hotkeys refer to.
//
// The queue never makes a producer wait for the main thread. Its lock is
// held only around each list operation; a pass over the queue takes the
// items it is to run out of the list and runs each handler without any lock,
// so an audio callback that pushes while the main thread is inside a
// handler (which may itself be waiting on the audio library) cannot
// deadlock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <list>
#include <map>
#include <string>
#include <type_traits>

#include "config/FlexibleParm.h"
#include "core/ActionIds.h"
#include "core/SharedObjects.h"

namespace commands {

// Keys of ActItem::params, with the defaults their readers use.
enum ActionParamKey : unsigned {
  kActParamFollowUp = 1,  // int32: action queued when a fade starts or ends; 0 none
  kActParamSeek = 3,      // float, read as double: position or signed step (0..1)
  kActParamVolume = 4,    // float: volume or signed step (0..1)
  kActParamFadeMs = 5,    // int32: fade length
  kActParamFlags = 6,     // int32: ActionFlag bits
};
inline constexpr float kActDefaultVolume = 0.5f;
inline constexpr std::int32_t kActDefaultFadeMs = 250;

// Bits of parameter key 6.
enum ActionFlag : std::int32_t {
  kActFlagToggle = 0x1,
  kActFlagOn = 0x2,
  kActFlagOff = 0x4,
  kActFlagRelative = 0x10,
  kActFlagFromController = 0x1000,   // confirmation beep before it runs
  kActFlagPlayReached = 0x10000,     // play the row or folder reached, not only focus it
  kActFlagCentreReached = 0x20000,   // centre the row reached when scrolling to it
  kActFlagFreeStreams = 0x10000000,  // stopping also frees the streams
};

// Bits of ActItem::flags on registry entries.
enum ActionEntryFlag : std::int32_t {
  kActEntryHotkey = 0x1,   // may be bound to a global hotkey
  kActEntryBuiltin = 0x2,  // added by RegisterBuiltinActions
};

struct ActItem {
  std::int32_t id = 0;
  std::wstring name;  // registry entries only
  std::int32_t flags = 0;
  config::FlexibleParmMap params;
  std::uint8_t state = 0;  // 1: to be run
};

using ActionRegistryMap = std::map<std::wstring, ActItem>;
using ActionRegistry = core::SharedObject<ActionRegistryMap>;

// The process-wide queue of actions waiting for the main thread.
class PendingActions : core::NonCopyable {
 public:
  using Handler = std::function<void(ActItem&)>;

  void Push(ActItem item, bool atFront);

  // Runs handler for every item that is to be run (state 1) and drops the
  // others, front to back, and returns how many items were taken. Items
  // pushed to the back while the pass runs are run in it; items pushed to
  // the front wait for the next pass (their producer posts a wake-up). A
  // pass started from inside a handler returns 0 at once. No lock is held
  // while the handler runs. Should a handler throw, the items not yet
  // reached go back to the front of the queue and the exception passes on.
  std::size_t RunPass(const Handler& handler);

  std::size_t Size() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::list<ActItem> waiting_;  // for the next pass
  std::list<ActItem> current_;  // the remainder of the pass that runs
  bool inPass_ = false;
};

ActionRegistry& GetActionRegistry();
PendingActions& GetPendingActions();

// Registers name with id (0: the registry's size + 56) and flags. Returns
// the id; 0 for an empty name or a name already registered with a non-zero
// id (the first entry stays).
std::int32_t RegisterAction(const std::wstring& name, std::int32_t id, std::int32_t flags);
// Registers the 46 built-in actions, each with kActEntryBuiltin added, and
// returns how many were new.
std::int32_t RegisterBuiltinActions();

// Queues action id with its parameters: 1, or 0 (nothing queued) for id 0.
// Parameters are read up to the first one of tag 0 (FlexibleEnd) or with no
// value; a later one of the same key wins. Wakes nobody.
std::int32_t EnqueueAction(std::int32_t id, bool atFront,
                           std::initializer_list<config::FlexibleParm> parms);
inline std::int32_t EnqueueAction(std::int32_t id, bool atFront) {
  return EnqueueAction(id, atFront, std::initializer_list<config::FlexibleParm>{});
}
template <typename... Parms>
requires(sizeof...(Parms) > 0 &&
         (std::is_base_of_v<config::FlexibleParm, Parms> && ...)) std::int32_t
    EnqueueAction(std::int32_t id, bool atFront, const Parms&... parms) {
  return EnqueueAction(id, atFront, {static_cast<const config::FlexibleParm&>(parms)...});
}
// Looks the name up and queues its id; 0 for a name not registered.
std::int32_t EnqueueActionByName(const std::wstring& name, bool atFront,
                                 std::initializer_list<config::FlexibleParm> parms = {});

}  // namespace commands

namespace messages {
enum class MessageTarget : int;
}

namespace commands {

// Posts WM_MAIN_PROCESS_ACTIONS to target, from any thread. Dropped when the
// target has no handler (not built yet, or gone).
void PostActionWakeup(messages::MessageTarget target);
// The same for the main window.
void PostActionWakeupToMainForm();

}  // namespace commands
