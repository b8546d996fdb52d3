/*
 * Decides which demuxer and codec pairs FFmpeg may open, and which channel type each stream gets.
 * CurrentGate puts the built-in pairs ahead of the plug-in pairs and builds a comma list of their
 * distinct demuxers. MatchPair and DecoderWhitelist test each pair against FFmpeg's comma list of
 * demuxer names. A pair with an empty codec defers to its container's own rule.
 */
#include "platform/audiolib/Formats.h"

#include <cstring>
#include <set>

#include "platform/audiolib/Internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
}

namespace audiolib::detail {
namespace {

// The WAV pair's ctype 0 is never used as it stands, because MatchPair derives WAV types from the
// stream.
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

// Matches one name inside FFmpeg's list: "mov" matches "mov,mp4,m4a", while "mp4a" does not.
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
  const std::vector<FormatPair> plugins = PluginPairs();
  gate.pairs.insert(gate.pairs.end(), plugins.begin(), plugins.end());
  std::set<std::string> seen;
  for (auto& p : gate.pairs) {
    // The three "mp3" pairs add "mp3" only once, so the built-in pairs alone give
    // "wav,aiff,mp3,ogg".
    if (!seen.insert(p.demuxer).second) continue;
    if (!gate.demuxers.empty()) gate.demuxers += ',';
    gate.demuxers += p.demuxer;
  }
  return gate;
}

const FormatPair* MatchPair(const Gate& gate, const char* demuxerNames,
                            const AVCodecParameters& par, uint32_t* ctype) {
  const char* codec = avcodec_get_name(par.codec_id);
  // The first matching pair wins, so a built-in pair takes precedence over a plug-in pair for the
  // same stream.
  for (auto& p : gate.pairs) {
    if (!DemuxerMatches(p.demuxer, demuxerNames) || !PairAllowsCodec(p, codec)) continue;
    uint32_t type = p.ctype;
    if (p.demuxer == "wav") {
      // Only the low 16 bits of the tag are used, so 0xFFFE counts as EXTENSIBLE whatever the high
      // bits hold.
      uint32_t tag = par.codec_tag & 0xFFFF;
      bool isFloat = par.codec_id == AV_CODEC_ID_PCM_F32LE || par.codec_id == AV_CODEC_ID_PCM_F64LE;
      bool isInt = StartsWith(codec, "pcm_") && !isFloat && tag != 6 && tag != 7;
      // EXTENSIBLE (0xFFFE) reports through its sub-format.
      if (isFloat) {
        type = kTypeWaveFloat;
      } else if (isInt && (tag == 1 || tag == 0xFFFE)) {
        type = kTypeWavePcm;
      } else {
        // An ADPCM stream with tag 0x11 is not integer PCM, so it gets kTypeWave | 0x11.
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
        // The break lists each decoder once, even when several pairs allow its codec.
        break;
      }
    }
  }
  return list;
}

bool CheckFormat(const std::string& demuxer, const std::string& codec, std::string* name) {
  QuietFfmpeg();
  if (!av_find_input_format(demuxer.c_str())) return false;
  const AVCodecDescriptor* desc = avcodec_descriptor_get_by_name(codec.c_str());
  // The codec must be an audio codec that has a decoder; a name FFmpeg knows only as video, or
  // with no decoder, fails.
  if (!desc || desc->type != AVMEDIA_TYPE_AUDIO || !avcodec_find_decoder(desc->id)) return false;
  *name = desc->name;
  return true;
}

}  // namespace audiolib::detail
