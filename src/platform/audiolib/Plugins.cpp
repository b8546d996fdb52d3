// The loaded format plug-ins (Formats.h). Their data is read at once, with
// no FFmpeg; whether FFmpeg has the demuxer and decoder each pair names is
// checked by the decoder module: at the load when the module is there,
// else before the first open's gate, which leaves out a plug-in that fails.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/audiolib/CodecModule.h"
#include "platform/audiolib/Formats.h"
#include "platform/audiolib/Internal.h"
#include "platform/audiolib/PluginAbi.h"

namespace audiolib::detail {
namespace {

struct Plugin {
  void* dl = nullptr;
  std::string path;
  PluginInfo info;
  std::vector<FormatPair> pairs;  // codec names as the plug-in gave them until checked
  bool checked = false;
};

std::mutex& PluginMutex() {
  static std::mutex m;
  return m;
}
std::map<Handle, Plugin>& Plugins() {
  static std::map<Handle, Plugin> p;
  return p;
}

// Reads the plug-in's formats; the error code, or kOk.
int ReadFormats(const QvPluginInfo* info, Handle handle, Plugin& plugin) {
  if (!info || info->abi != QV_PLUGIN_ABI) return kErrVersion;
  if (info->formatCount < 1 || info->formatCount > QV_PLUGIN_MAX_FORMATS || !info->formats)
    return kErrFormat;
  plugin.info.version = info->version;
  auto text = [](const char* s) -> const char* { return s && strnlen(s, 256) < 256 ? s : nullptr; };
  for (uint32_t i = 0; i < info->formatCount; ++i) {
    const QvPluginFormat& f = info->formats[i];
    const char* name = text(f.name);
    const char* exts = text(f.exts);
    const char* demuxer = text(f.demuxer);
    const char* codec = text(f.codec);
    if (!f.ctype || !name || !exts || !demuxer || !codec) return kErrFormat;
    plugin.pairs.push_back({demuxer, codec, f.ctype, handle});
    bool listed = false;
    for (auto& pf : plugin.info.formats) listed = listed || pf.ctype == f.ctype;
    if (!listed) plugin.info.formats.push_back({f.ctype, name, exts});
  }
  return kOk;
}

// FFmpeg's own names for the pairs; false when it lacks one of them.
bool CheckPairs(const CodecModule& codecs, std::vector<FormatPair>& pairs) {
  for (FormatPair& p : pairs) {
    std::string codec;
    if (!codecs.checkFormat(p.demuxer, p.codec, &codec)) return false;
    p.codec = codec;
  }
  return true;
}

}  // namespace

Handle LoadPlugin(const std::string& path, int* error) {
  *error = kErrFileOpen;
  // Only absolute paths: a bare name would make the loader search
  // LD_LIBRARY_PATH and the system folders for something of that name.
  if (path.empty() || path[0] != '/') return 0;
  struct stat st {};
  // dlopen of a FIFO would block; anything but a regular file is refused.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  {
    std::lock_guard<std::mutex> lock(PluginMutex());
    for (auto& [h, p] : Plugins()) {
      if (p.path == path) {
        *error = kErrAlready;
        return 0;
      }
    }
  }
  void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) return 0;
  auto fail = [&](int code) {
    dlclose(dl);
    *error = code;
    return Handle{0};
  };
  auto fn = reinterpret_cast<QvPluginInfoFn>(dlsym(dl, QV_PLUGIN_ENTRY));
  if (!fn) return fail(kErrFormat);
  Plugin plugin;
  plugin.path = path;
  Handle handle = NewHandle();
  if (int code = ReadFormats(fn(QV_PLUGIN_ABI), handle, plugin); code != kOk) return fail(code);
  if (const CodecModule* codecs = CodecsIfLoaded()) {
    if (!CheckPairs(*codecs, plugin.pairs)) return fail(kErrFormat);
    plugin.checked = true;
  }
  // Everything the plug-in said is copied: it is only data, and the library
  // may be unloaded while streams it enabled still play.
  plugin.dl = dl;
  std::lock_guard<std::mutex> lock(PluginMutex());
  Plugins().emplace(handle, std::move(plugin));
  *error = kOk;
  return handle;
}

std::vector<FormatPair> PluginPairs() {
  const CodecModule* codecs = CodecsIfLoaded();
  std::vector<FormatPair> pairs;
  std::vector<void*> dropped;
  {
    std::lock_guard<std::mutex> lock(PluginMutex());
    for (auto it = Plugins().begin(); it != Plugins().end();) {
      Plugin& plugin = it->second;
      if (!plugin.checked && codecs) {
        if (!CheckPairs(*codecs, plugin.pairs)) {
          std::fprintf(stderr, "qva: %s names a format FFmpeg lacks; it is left out\n",
                       plugin.path.c_str());
          dropped.push_back(plugin.dl);
          it = Plugins().erase(it);
          continue;
        }
        plugin.checked = true;
      }
      if (plugin.checked) pairs.insert(pairs.end(), plugin.pairs.begin(), plugin.pairs.end());
      ++it;
    }
  }
  for (void* dl : dropped) dlclose(dl);
  return pairs;
}

bool GetPluginInfo(Handle plugin, PluginInfo& info) {
  std::lock_guard<std::mutex> lock(PluginMutex());
  auto it = Plugins().find(plugin);
  if (it == Plugins().end()) return false;
  info = it->second.info;
  return true;
}

bool FreePlugin(Handle plugin) {
  std::map<Handle, Plugin> gone;
  {
    std::lock_guard<std::mutex> lock(PluginMutex());
    if (plugin == 0) {
      gone.swap(Plugins());
    } else {
      auto it = Plugins().find(plugin);
      if (it == Plugins().end()) return false;
      gone.insert(Plugins().extract(it));
    }
  }
  for (auto& [h, p] : gone) dlclose(p.dl);
  return true;
}

void FreeAllPlugins() { FreePlugin(0); }

}  // namespace audiolib::detail
