/*
 * Keeps the process-wide registry of named actions and the queue of action items waiting for the
 * main thread. A producer on any thread builds an ActItem with state 1 and its parameters in
 * EnqueueAction, and Push adds it to the queue. EnqueueActionByName first looks the id up under
 * the registry lock. PostActionWakeup then asks a window to run a pass. RunPass moves items one at
 * a time out of the shared lists under the mutex and calls the handler with no lock held.
 */
#include "commands/Actions.h"

#include "platform/messages/AppMessages.h"

namespace commands {

using namespace core;
using namespace config;

namespace {

// One row of the built-in table. RegisterBuiltinActions ORs kActEntryBuiltin into its flags, and
// rows with bit 0x1 are the ones ReadHotkeys looks up a stored hotkey for.
struct BuiltinAction {
  std::int32_t id;
  const wchar_t* name;
  std::int32_t flags;
};

// Names are what stored hotkey rows refer to: never rename one.
const BuiltinAction kBuiltinActions[] = {
    {1, L"transport.play", 1},
    {2, L"transport.restart", 1},
    {3, L"transport.pause.toggle", 1},
    {4, L"transport.pause", 0},
    {5, L"transport.unpause", 0},
    {6, L"transport.stop", 1},
    {9, L"transport.fadeout", 1},
    {11, L"transport.fadeout.stop", 1},
    {14, L"transport.seek.fwd", 1},
    {15, L"transport.seek.fwd.large", 1},
    {16, L"transport.seek.bwd", 1},
    {17, L"transport.seek.bwd.large", 1},
    {18, L"transport.seek.random", 9},
    {20, L"transport.volume.up", 1},
    {21, L"transport.volume.down", 1},
    {22, L"transport.volume.mute.toggle", 1},
    {23, L"transport.volume.mute", 0},
    {24, L"transport.volume.unmute", 0},
    {25, L"transport.volume.dim.toggle", 1},
    {26, L"transport.volume.dim", 0},
    {27, L"transport.volume.undim", 0},
    {28, L"transport.loop.toggle", 1},
    {29, L"transport.autostop", 1},
    {30, L"transport.autostop.toggle", 1},
    {31, L"transport.advance", 4},
    {32, L"playlist.play.next", 1},
    {33, L"playlist.play.previous", 1},
    {34, L"playlist.play.random", 1},
    {35, L"playlist.focus.next", 1},
    {36, L"playlist.focus.previous", 1},
    {37, L"playlist.focus.random", 1},
    {38, L"playlist.selection_clear", 0},
    {39, L"browser.play.next", 1},
    {40, L"browser.play.previous", 1},
    {41, L"browser.focus.next", 1},
    {42, L"browser.focus.previous", 1},
    {43, L"browser.folderselect", 0},
    {44, L"clipboard.copy.playing.text", 0},
    {45, L"viz.show.waveform", 0},
    {46, L"viz.show.analyzer.linear", 0},
    {47, L"viz.show.analyzer.logarithmic", 0},
    {48, L"preferences.show", 1},
    {49, L"app.show", 0},
    {50, L"app.show.toggle", 1},
    {51, L"app.hide", 0},
    {52, L"app.quit", 1},
};

}  // namespace

// A function-local static is built on first use from any thread, and the language makes that
// thread-safe. So registration and lookup need no set-up order.
ActionRegistry& GetActionRegistry() {
  static ActionRegistry registry;
  return registry;
}

PendingActions& GetPendingActions() {
  static PendingActions queue;
  return queue;
}

// ---- Queue --------------------------------------------------------------------

void PendingActions::Push(ActItem item, bool atFront) {
  // A front push always lands in waiting_, so during a pass it runs only in the next pass. A back
  // push during a pass joins the end of current_ and runs in that same pass.
  std::lock_guard<std::mutex> lock(mutex_);
  if (atFront)
    waiting_.push_front(std::move(item));
  else if (inPass_)
    current_.push_back(std::move(item));
  else
    waiting_.push_back(std::move(item));
}

std::size_t PendingActions::RunPass(const Handler& handler) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A nested call from inside a handler takes nothing, so the outer pass keeps its order and its
    // inPass_ state.
    if (inPass_) return 0;
    inPass_ = true;
    // Everything waiting so far joins the end of the pass, in order.
    current_.splice(current_.end(), waiting_);
  }
  std::size_t taken = 0;
  std::list<ActItem> one;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      one.clear();
      if (current_.empty()) {
        inPass_ = false;
        return taken;
      }
      // The item moves into the local one-element list, so the handler gets a reference that stays
      // valid while other threads push and splice. The item is destroyed at the next clear, after
      // its handler returns.
      one.splice(one.begin(), current_, current_.begin());
    }
    ++taken;
    ActItem& item = one.front();
    // Items not in state 1, or every item when handler is empty, are still counted in taken and
    // then dropped.
    if (item.state != 1 || !handler) continue;
    try {
      handler(item);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      // The items not yet reached go ahead of anything pushed meanwhile; the item that threw stays
      // in one and is not put back. Example: a pass over A B C where B throws moves C to the front
      // of waiting_.
      waiting_.splice(waiting_.begin(), current_);
      inPass_ = false;
      throw;
    }
  }
}

std::size_t PendingActions::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_.size() + current_.size();
}

void PendingActions::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  waiting_.clear();
  current_.clear();
}

// ---- Registry -----------------------------------------------------------------

std::int32_t RegisterAction(const std::wstring& name, std::int32_t id, std::int32_t flags) {
  // An empty name returns before the registry lock is taken.
  if (name.empty()) return 0;
  ActionRegistry& registry = GetActionRegistry();
  SharedObjectLock<ActionRegistryMap> lock(registry);
  ActionRegistryMap& map = registry.Get();
  // An automatic id comes from the map's size. With the 46 built-ins present, the next one is 46 +
  // 56 = 102.
  if (id == 0) id = static_cast<std::int32_t>(map.size()) + 56;
  const auto it = map.find(name);
  // An existing entry with id 0 is overwritten. An entry with any other id keeps the name, so
  // registering the same name a second time returns 0.
  if (it != map.end() && it->second.id != 0) return 0;
  ActItem entry;
  entry.id = id;
  entry.name = name;
  entry.flags = flags;
  map[name] = std::move(entry);
  return id;
}

std::int32_t RegisterBuiltinActions() {
  ActionRegistry& registry = GetActionRegistry();
  SharedObjectLock<ActionRegistryMap> lock(registry);
  std::int32_t added = 0;
  for (const BuiltinAction& row : kBuiltinActions) {
    // Only rows that RegisterAction accepts are counted, so a second call returns 0 because every
    // name already has a non-zero id.
    if (RegisterAction(row.name, row.id, row.flags | kActEntryBuiltin) != 0) ++added;
  }
  return added;
}

std::int32_t EnqueueAction(std::int32_t id, bool atFront,
                           std::initializer_list<FlexibleParm> parms) {
  // Id 0 is also what EnqueueActionByName passes for a name it did not find.
  if (id == 0) return 0;
  ActItem item;
  item.id = id;
  item.state = 1;
  for (const FlexibleParm& parm : parms) {
    // Reading stops at the first end tag or empty value; every parameter after it is ignored, even
    // a valid one.
    if (parm.GetTag() == FlexibleParm::kEnd || parm.GetValue().empty()) break;
    item.params.Set(parm);
  }
  // Nothing is woken here; the caller posts the wake-up when it wants one.
  GetPendingActions().Push(std::move(item), atFront);
  return 1;
}

std::int32_t EnqueueActionByName(const std::wstring& name, bool atFront,
                                 std::initializer_list<FlexibleParm> parms) {
  std::int32_t id = 0;
  {
    // Released before the queue is touched: the two locks are never held
    // together.
    ActionRegistry& registry = GetActionRegistry();
    SharedObjectLock<ActionRegistryMap> lock(registry);
    const auto it = registry.Get().find(name);
    if (it != registry.Get().end()) id = it->second.id;
  }
  // Id is still 0 when the name was not found, so nothing is queued and 0 comes back.
  return EnqueueAction(id, atFront, parms);
}

void PostActionWakeup(messages::MessageTarget target) {
  // Both message parameters are 0: the message only signals that the queue may hold items.
  messages::MessageDispatcher::Post(target, messages::WM_MAIN_PROCESS_ACTIONS, 0, 0);
}

void PostActionWakeupToMainForm() { PostActionWakeup(messages::MessageTarget::MainWindow); }

}  // namespace commands
