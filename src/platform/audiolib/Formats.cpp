#include "platform/audiolib/Formats.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <set>

#include "platform/audiolib/Internal.h"
#include "platform/audiolib/PluginAbi.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
}

namespace audiolib::detail {
namespace {

struct Plugin {
  void* dl = nullptr;
  std::string path;
  PluginInfo info;
  std::vector<FormatPair> pairs;
};

std::mutex& PluginMutex() {
  static std::mutex m;
  return m;
}
std::map<Handle, Plugin>& Plugins() {
  static std::map<Handle, Plugin> p;
  return p;
}

const std::vector<FormatPair>& BuiltinPairs() {
  static const std::vector<FormatPair> pairs = {
      {"wav", "", 0, 0},           {"aiff", "", kTypeAiff, 0},  {"mp3", "mp1", kTypeMp1, 0},
      {"mp3", "mp2", kTypeMp2, 0}, {"mp3", "mp3", kTypeMp3, 0}, {"ogg", "vorbis", kTypeVorbis, 0},
  };
  return pairs;
}

bool StartsWith(const char* s, const char* prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// What the containers of the "" pairs may carry: plain and ADPCM audio.
// Compressed payloads in a WAV (MP3 in RIFF and the like) are not opened
// through the back door of the WAV pair.
bool ContainerCodecAllowed(const std::string& demuxer, const char* codec) {
  if (demuxer == "wav") {
    return StartsWith(codec, "pcm_") || StartsWith(codec, "adpcm_") ||
           std::strcmp(codec, "gsm_ms") == 0;
  }
  if (demuxer == "aiff") {
    return StartsWith(codec, "pcm_") || std::strcmp(codec, "adpcm_ima_qt") == 0;
  }
  return false;
}

bool DemuxerMatches(const std::string& demuxer, const char* names) {
  return av_match_list(names, demuxer.c_str(), ',') > 0;
}

bool PairAllowsCodec(const FormatPair& p, const char* codec) {
  return p.codec.empty() ? ContainerCodecAllowed(p.demuxer, codec) : p.codec == codec;
}

}  // namespace

Gate CurrentGate() {
  Gate gate;
  gate.pairs = BuiltinPairs();
  {
    std::lock_guard<std::mutex> lock(PluginMutex());
    for (auto& [h, plugin] : Plugins()) {
      gate.pairs.insert(gate.pairs.end(), plugin.pairs.begin(), plugin.pairs.end());
    }
  }
  std::set<std::string> seen;
  for (auto& p : gate.pairs) {
    if (!seen.insert(p.demuxer).second) continue;
    if (!gate.demuxers.empty()) gate.demuxers += ',';
    gate.demuxers += p.demuxer;
  }
  return gate;
}

const FormatPair* MatchPair(const Gate& gate, const char* demuxerNames,
                            const AVCodecParameters& par, uint32_t* ctype) {
  const char* codec = avcodec_get_name(par.codec_id);
  for (auto& p : gate.pairs) {
    if (!DemuxerMatches(p.demuxer, demuxerNames) || !PairAllowsCodec(p, codec)) continue;
    uint32_t type = p.ctype;
    if (p.demuxer == "wav") {
      uint32_t tag = par.codec_tag & 0xFFFF;
      bool isFloat = par.codec_id == AV_CODEC_ID_PCM_F32LE || par.codec_id == AV_CODEC_ID_PCM_F64LE;
      bool isInt = StartsWith(codec, "pcm_") && !isFloat && tag != 6 && tag != 7;
      // EXTENSIBLE (0xFFFE) reports through its sub-format.
      if (isFloat) {
        type = kTypeWaveFloat;
      } else if (isInt && (tag == 1 || tag == 0xFFFE)) {
        type = kTypeWavePcm;
      } else {
        type = kTypeWave | tag;
      }
    }
    *ctype = type;
    return &p;
  }
  return nullptr;
}

std::string DecoderWhitelist(const Gate& gate, const char* demuxerNames) {
  std::string list;
  void* it = nullptr;
  while (const AVCodec* c = av_codec_iterate(&it)) {
    if (!av_codec_is_decoder(c) || c->type != AVMEDIA_TYPE_AUDIO) continue;
    const char* codec = avcodec_get_name(c->id);
    for (auto& p : gate.pairs) {
      if (DemuxerMatches(p.demuxer, demuxerNames) && PairAllowsCodec(p, codec)) {
        if (!list.empty()) list += ',';
        list += c->name;
        break;
      }
    }
  }
  return list;
}

Handle LoadPlugin(const std::string& path, int* error) {
  QuietFfmpeg();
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
  const QvPluginInfo* info = fn(QV_PLUGIN_ABI);
  if (!info || info->abi != QV_PLUGIN_ABI) return fail(kErrVersion);
  if (info->formatCount < 1 || info->formatCount > QV_PLUGIN_MAX_FORMATS || !info->formats) {
    return fail(kErrFormat);
  }
  Plugin plugin;
  plugin.path = path;
  plugin.info.version = info->version;
  Handle handle = NewHandle();
  auto text = [](const char* s) -> const char* { return s && strnlen(s, 256) < 256 ? s : nullptr; };
  for (uint32_t i = 0; i < info->formatCount; ++i) {
    const QvPluginFormat& f = info->formats[i];
    const char* name = text(f.name);
    const char* exts = text(f.exts);
    const char* demuxer = text(f.demuxer);
    const char* codec = text(f.codec);
    if (!f.ctype || !name || !exts || !demuxer || !codec) return fail(kErrFormat);
    if (!av_find_input_format(demuxer)) return fail(kErrFormat);
    const AVCodecDescriptor* desc = avcodec_descriptor_get_by_name(codec);
    if (!desc || desc->type != AVMEDIA_TYPE_AUDIO || !avcodec_find_decoder(desc->id)) {
      return fail(kErrFormat);
    }
    plugin.pairs.push_back({demuxer, desc->name, f.ctype, handle});
    bool listed = false;
    for (auto& pf : plugin.info.formats) listed = listed || pf.ctype == f.ctype;
    if (!listed) plugin.info.formats.push_back({f.ctype, name, exts});
  }
  // Everything the plug-in said is copied: it is only data, and the library
  // may be unloaded while streams it enabled still play.
  plugin.dl = dl;
  std::lock_guard<std::mutex> lock(PluginMutex());
  Plugins().emplace(handle, std::move(plugin));
  *error = kOk;
  return handle;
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
