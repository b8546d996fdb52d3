// Finds and loads the decoder module (CodecModule.h) once per process: on
// a thread of its own when the program asks early, else on the first
// thread that needs it. Whoever needs it meanwhile waits for that load.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audiolib/CodecModule.h"
#include "platform/audiolib/Formats.h"
#include "platform/audiolib/Internal.h"
#include "platform/audiolib/Testing.h"

namespace audiolib::detail {

namespace {

struct Loader {
  std::mutex mutex;
  std::condition_variable done;
  bool started = false;
  bool finished = false;
  std::atomic<const CodecModule*> table{nullptr};
  std::string error;     // why it could not be loaded
  std::string onlyPath;  // a test's SetDecoderModulePath
};

Loader& L() {
  static Loader* loader = new Loader;  // outlives a load still running at exit
  return *loader;
}

const CodecHost& Host() {
  static const CodecHost host{kCodecModuleAbi, &NewHandle, &SetErrorText, &PluginPairs};
  return host;
}

// Beside the executable (the program and its installed layout), then where
// this build put it (tests and benchmarks live in sub-folders).
std::vector<std::string> Candidates() {
  std::vector<std::string> paths;
  {
    std::lock_guard<std::mutex> lock(L().mutex);
    if (!L().onlyPath.empty()) return {L().onlyPath};
  }
  char exe[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string dir(exe, size_t(n));
    dir.resize(dir.rfind('/') + 1);
    paths.push_back(dir + kCodecModuleFile);
  }
#ifdef QVA_CODEC_MODULE_BUILT
  paths.push_back(QVA_CODEC_MODULE_BUILT);
#endif
  return paths;
}

const CodecModule* Open(std::string& error) {
  void* dl = nullptr;
  std::string tried;
  for (const std::string& path : Candidates()) {
    tried += (tried.empty() ? "" : ", ") + path;
    if (::access(path.c_str(), F_OK) != 0) continue;
    dl = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (dl) break;
    const char* why = ::dlerror();
    error = why ? why : path + ": not loadable";
    return nullptr;
  }
  if (!dl) {
    error = "not found at " + tried;
    return nullptr;
  }
  auto open = reinterpret_cast<CodecModuleOpenFn>(::dlsym(dl, kCodecModuleEntry));
  if (!open) {
    error = std::string(kCodecModuleFile) + " has no entry " + kCodecModuleEntry;
    return nullptr;
  }
  char why[256] = {};
  const CodecModule* table = open(&Host(), why, sizeof why);
  if (!table) error = std::string(kCodecModuleFile) + ": " + why;
  // Loaded for good: its objects live in the channels until the end.
  return table;
}

void Load() {
  Loader& l = L();
  std::string error;
  const CodecModule* table = Open(error);
  if (!table) std::fprintf(stderr, "qva: the decoders cannot be loaded: %s\n", error.c_str());
  std::lock_guard<std::mutex> lock(l.mutex);
  if (!table) l.error = "the decoders cannot be loaded: " + error;
  l.table.store(table, std::memory_order_release);
  l.finished = true;
  l.done.notify_all();
}

}  // namespace

void StartLoadingCodecs() {
  Loader& l = L();
  std::lock_guard<std::mutex> lock(l.mutex);
  if (l.started) return;
  l.started = true;
  std::thread(Load).detach();
}

const CodecModule* CodecsIfLoaded() { return L().table.load(std::memory_order_acquire); }

const CodecModule* Codecs() {
  if (const CodecModule* table = CodecsIfLoaded()) return table;
  Loader& l = L();
  std::unique_lock<std::mutex> lock(l.mutex);
  if (!l.started) {
    l.started = true;
    lock.unlock();
    Load();
    lock.lock();
  }
  l.done.wait(lock, [&] { return l.finished; });
  const CodecModule* table = l.table.load(std::memory_order_acquire);
  if (!table) SetErrorText(l.error.c_str());
  return table;
}

}  // namespace audiolib::detail

namespace audiolib::testing {

void SetDecoderModulePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(detail::L().mutex);
  detail::L().onlyPath = path;
}

}  // namespace audiolib::testing
