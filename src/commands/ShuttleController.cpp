/*
 * Loads the jog/shuttle vendor library from the executable's folder, registers its button
 * callback, and turns each button event into a queued action. ShuttleSDKDLL resolves the library's
 * register and unregister entry points by name, records each successful registration, and replays
 * them in reverse through UnregisterAll before the library is unloaded. The callback runs on the
 * library's threads: it checks the global start-up and quit events, maps the event through
 * ShuttleActionFor using the shared atomic flags, queues the result at the front and posts a
 * wake-up to the main form.
 */
#include "commands/ShuttleController.h"

#include "commands/Actions.h"
#include "core/Paths.h"
#include "core/SharedObjects.h"
#include "core/TextCodec.h"
#include "platform/forms/VclUtils.h"

namespace commands {

using namespace core;
using namespace config;

namespace {

using RegisterFn = int (*)(ShuttleCallback, std::uint32_t, std::uint32_t);
using UnregisterCallbackFn = int (*)(std::uint32_t, std::uint32_t);
using UnregisterWindowFn = int (*)(std::uintptr_t, std::uint32_t, std::uint32_t);

constexpr char kRegisterGlobal[] = "Shuttle_Register_Callback_Global";
constexpr char kRegister[] = "Shuttle_Register_Callback";
constexpr char kUnregisterCallback[] = "Shuttle_Unregister_Callback";
constexpr char kUnregisterWindow[] = "Shuttle_Unregister_Window";

}  // namespace

// Trailing slashes are stripped so the appended "/plugins/..." paths have a single separator;
// "/opt/app//" becomes "/opt/app", and a lone "/" is kept.
ShuttleSDKDLL::ShuttleSDKDLL(std::wstring exeDir)
    : exeDir_(exeDir.empty() ? GetAppPath(L"") : std::move(exeDir)),
      dll_(std::make_unique<forms::DLL>()) {
  while (exeDir_.size() > 1 && exeDir_.back() == L'/') exeDir_.pop_back();
}

ShuttleSDKDLL::~ShuttleSDKDLL() {
  // The unregister entry points are resolved from the loaded library, so unregistering has to
  // happen before Unload.
  UnregisterAll();
  dll_->Unload();
}

bool ShuttleSDKDLL::Open() {
  // The plugins folder is tried first; the second path is opened only when the first fails.
  return OpenPath(exeDir_ + L"/plugins/ShuttleSDK.so") || OpenPath(exeDir_ + L"/ShuttleSDK.so");
}

bool ShuttleSDKDLL::OpenPath(const std::wstring& path) {
  // State is reset before the checks, so a failed attempt leaves nothing loaded, no recorded
  // registrations and an empty LoadedPath.
  registered_.clear();
  dll_->Unload();
  loaded_.clear();
  // A relative path is refused before IsFile, so nothing is resolved against the working folder.
  if (path.empty() || path.front() != L'/' || !IsFile(path)) return false;
  if (!dll_->Load(text::FileNameFromWide(path))) return false;
  loaded_ = path;
  return true;
}

bool ShuttleSDKDLL::IsLoaded() const { return dll_->IsLoaded(); }

void* ShuttleSDKDLL::Entry(const char* name) { return dll_->Resolve(name); }

int ShuttleSDKDLL::RegisterCallback(ShuttleCallback callback, std::uint16_t a, std::uint16_t b,
                                    bool global) {
  // The global flag chooses which exported register function is called; a library without it gives
  // kShuttleMissingEntry and nothing is recorded.
  auto fn = reinterpret_cast<RegisterFn>(Entry(global ? kRegisterGlobal : kRegister));
  if (!fn) return kShuttleMissingEntry;
  const int result = fn(callback, a, b);
  // Only a zero result is recorded, with no window, so UnregisterAll later takes the callback
  // branch for it.
  if (result == 0) registered_.push_back({callback, 0, a, b, global});
  return result;
}

int ShuttleSDKDLL::UnregisterCallback(std::uint16_t a, std::uint16_t b) {
  auto fn = reinterpret_cast<UnregisterCallbackFn>(Entry(kUnregisterCallback));
  return fn ? fn(a, b) : kShuttleMissingEntry;
}

int ShuttleSDKDLL::UnregisterWindow(std::uintptr_t window, std::uint16_t a, std::uint16_t b) {
  auto fn = reinterpret_cast<UnregisterWindowFn>(Entry(kUnregisterWindow));
  return fn ? fn(window, a, b) : kShuttleMissingEntry;
}

void ShuttleSDKDLL::UnregisterAll() {
  // Each record uses the unregister call matching how it was registered, callback or window; the
  // list is cleared even when an unregister call fails.
  for (const Registration& r : registered_) {
    if (r.callback)
      UnregisterCallback(r.a, r.b);
    else if (r.window)
      UnregisterWindow(r.window, r.a, r.b);
  }
  registered_.clear();
}

ShuttleFlags& GetShuttleFlags() {
  // A function-local static, initialised once even when the first call comes from one of the
  // library's threads.
  static ShuttleFlags flags;
  return flags;
}

namespace {

QueuedAction KindOneAction(ShuttleFlags& flags, std::uint32_t code, bool pressed, std::int32_t key6) {
  // Shift is read before code 65 updates it; presses of 64 and 66 to 68 then choose their shifted
  // action, e.g. 66 with 65 held queues kActPlay, without it kActPauseToggle.
  const bool shift = flags.shift.load();
  if (code == 65) {
    flags.shift.store(pressed);
    return {};
  }
  // Releases change nothing except the shift flag.
  if (!pressed) return {};
  switch (code) {
    case 64: return {shift ? kActBrowserPlayPrevious : kActPlaylistPlayPrevious, key6};
    case 66: return {shift ? kActPlay : kActPauseToggle, key6};
    case 67: return {shift ? kActStop : kActMuteToggle, key6};
    case 68: return {shift ? kActBrowserPlayNext : kActPlaylistPlayNext, key6};
    default: return {};
  }
}

QueuedAction JogKindAction(ShuttleFlags& flags, std::uint32_t code, bool pressed, std::int32_t key6) {
  // Codes 73 and 74 both hold the jog flag and step once on the press; holding 74 queues the next
  // track, and every code-1 press while it is held queues another.
  if (code == 73 || code == 74) {
    flags.jog.store(pressed);
    if (!pressed) return {};
    return {code == 73 ? kActPlaylistPlayPrevious : kActPlaylistPlayNext, key6};
  }
  if (!pressed) return {};
  switch (code) {
    // Jog steps (codes 0 and 1) act only while 73 or 74 is held and carry no flags.
    case 0: return flags.jog.load() ? QueuedAction{kActPlaylistPlayPrevious, 0} : QueuedAction{};
    case 1: return flags.jog.load() ? QueuedAction{kActPlaylistPlayNext, 0} : QueuedAction{};
    case 64: return {kActBrowserPlayPrevious, key6};
    case 65: return {kActPlay, key6};
    case 66: return {kActPauseToggle, key6};
    case 67: return {kActStop, key6};
    case 68: return {kActBrowserPlayNext, key6};
    default: return {};
  }
}

}  // namespace

QueuedAction ShuttleActionFor(ShuttleFlags& flags, std::uint32_t code, bool pressed,
                              std::uint16_t kind) {
  // Releases get 0, though only the flag-setting codes act on a release, and those return no
  // action.
  const std::int32_t key6 = pressed ? kActFlagFromController : 0;
  if (kind == 1) return KindOneAction(flags, code, pressed, key6);
  if (kind == 2 || kind == 3) return JogKindAction(flags, code, pressed, key6);
  // Other kinds return no action and leave both flags unchanged.
  return {};
}

bool MainFormHasWindow() {
  return GetGlobalEvent(kEventMainReady).IsSet() && !GetGlobalEvent(kEventQuit).IsSet();
}

void ShuttleButtonCallback(std::uint32_t code, std::uint8_t pressed, std::uint16_t kind,
                           std::uint32_t) {
  // Checked before ShuttleActionFor so a dropped event leaves the shift and jog flags unchanged.
  if (!MainFormHasWindow()) return;
  const QueuedAction action = ShuttleActionFor(GetShuttleFlags(), code, pressed != 0, kind);
  if (action.id == 0) return;
  EnqueueAction(action.id, true, FlexibleInt32(kActParamFlags, action.flags));
  // The wake-up is needed because the callback is off the main thread and cannot run the processor
  // itself.
  PostActionWakeupToMainForm();
}

}  // namespace commands
