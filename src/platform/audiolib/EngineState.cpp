// Handles, the calling thread's error, the one engine and its look-ups.
#include "platform/audiolib/EngineState.h"

#include <atomic>
#include <string>

namespace audiolib::detail {

namespace {
std::atomic<uint32_t> g_nextHandle{0x100};
thread_local int t_error = 0;
thread_local std::string t_errorText;
}  // namespace

// When the counter wraps, it passes 0, and that value is skipped, so 0 is never handed out.
Handle NewHandle() {
  Handle h;
  do {
    h = g_nextHandle.fetch_add(1);
  } while (h == 0);
  return h;
}

void SetError(int code) {
  t_error = code;
  // Only kOk clears the text. Other codes keep whatever SetErrorText set on this thread.
  if (code == kOk) t_errorText.clear();
}
int GetError() { return t_error; }

void SetErrorText(const char* text) { t_errorText = text != nullptr ? text : ""; }
const std::string& GetErrorText() { return t_errorText; }

Engine& E() {
  static Engine* engine = new Engine;
  return *engine;
}

thread_local int t_device = -1;

Device* CurrentDevice() {
  Engine& e = E();
  std::lock_guard<std::recursive_mutex> g(e.mutex);
  // The thread's own choice wins; otherwise the last initialised device is used. An uninitialised
  // slot gives nullptr.
  int index = t_device >= 0 ? t_device : e.lastDevice;
  if (index < 0 || !e.devices[index].inited) return nullptr;
  return &e.devices[index];
}

std::shared_ptr<Channel> FindChannel(Handle h) {
  Engine& e = E();
  std::lock_guard<std::recursive_mutex> g(e.mutex);
  auto it = e.channels.find(h);
  // The returned shared_ptr keeps the channel alive even after FreeChannel erases it from the map.
  return it == e.channels.end() ? nullptr : it->second;
}

}  // namespace audiolib::detail
