// Which (demuxer, codec) pairs may be opened, and the channel type each
// gives: a few built in, the rest enabled by loaded plug-ins. The gate is
// the decoder module's (Formats.cpp), the plug-ins are the program's
// (Plugins.cpp), so that they load before the module does.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audiolib/AudioLib.h"

struct AVCodecParameters;

namespace audiolib::detail {

struct FormatPair {
  std::string demuxer;  // a demuxer short name ("mov", "ogg")
  std::string codec;    // a codec descriptor name ("aac"); "" = any the
                        // container's own rule allows (WAV, AIFF)
  uint32_t ctype = 0;
  Handle plugin = 0;
};

struct Gate {
  std::vector<FormatPair> pairs;
  // Comma lists for FFmpeg's own whitelists.
  std::string demuxers;
};

// A consistent view of what may be opened right now.
Gate CurrentGate();

// The pair that lets this demuxer (FFmpeg's name list, "mov,mp4,...") open
// this stream, or nullptr. ctype is filled in for the built-in containers
// whose type depends on the stream (WAV tags).
const FormatPair* MatchPair(const Gate& gate, const char* demuxerNames,
                            const AVCodecParameters& par, uint32_t* ctype);

// The decoder names FFmpeg may open for the pairs of this demuxer.
std::string DecoderWhitelist(const Gate& gate, const char* demuxerNames);

// Whether FFmpeg has this demuxer and an audio decoder for this codec;
// name gets the codec's own name.
bool CheckFormat(const std::string& demuxer, const std::string& codec, std::string* name);

// The pairs of the loaded plug-ins, each checked with CheckFormat once the
// decoder module is loaded (and only then part of the gate). A plug-in a
// check fails is dropped, as its load would have failed with the module
// there.
std::vector<FormatPair> PluginPairs();

Handle LoadPlugin(const std::string& path, int* error);
bool GetPluginInfo(Handle plugin, PluginInfo& info);
bool FreePlugin(Handle plugin);  // 0: all
void FreeAllPlugins();

}  // namespace audiolib::detail
