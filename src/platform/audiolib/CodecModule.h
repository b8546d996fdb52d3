// The decoders as a module of their own: everything of the library that
// needs FFmpeg (stream decoding, the format gate and its plug-ins, the
// mixer's resampler, the spectrum's FFT) is built as qva_codecs.so, which
// the program loads with dlopen. FFmpeg's libraries and the hundred or so
// they pull in are then mapped off the path to the window's first frame.
//
// Both sides are built from the same sources in the same build; the table
// below is all that crosses, the module's objects (sources, resamplers)
// are used through their virtual calls, and the module is never unloaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audiolib/AudioLib.h"
#include "platform/audiolib/Formats.h"
#include "platform/audiolib/Source.h"

namespace audiolib::detail {

// Raised whenever the table, Source or Resampler changes shape.
constexpr uint32_t kCodecModuleAbi = 1;
constexpr const char kCodecModuleFile[] = "qva_codecs.so";
constexpr const char kCodecModuleEntry[] = "qva_codecs_open";

// Converts interleaved float frames from one rate and channel count to
// stereo at another.
class Resampler {
 public:
  virtual ~Resampler() = default;
  // Takes inFrames frames (in may be null with 0 to drain) and writes up to
  // outFrames; returns the frames written, or < 0 on an error.
  virtual int Convert(float* out, int outFrames, const float* in, int inFrames) = 0;
};

// What the program lends the module: the library's one handle counter,
// the calling thread's error text and the plug-ins' pairs.
struct CodecHost {
  uint32_t abi = kCodecModuleAbi;
  Handle (*newHandle)() = nullptr;
  void (*setErrorText)(const char* text) = nullptr;
  std::vector<FormatPair> (*pluginPairs)() = nullptr;
};

// What the module gives; each entry behaves as its declaration in
// FfmpegSource.h, Formats.h or Dsp.h says.
struct CodecModule {
  uint32_t abi = kCodecModuleAbi;
  std::unique_ptr<Source> (*openStream)(const FileProcs& procs, void* user, uint32_t flags,
                                        int* error, Handle* plugin);
  bool (*decodeMemory)(const void* data, size_t size, std::vector<float>& pcm, uint32_t* rate,
                       uint32_t* chans, uint32_t* ctype, int* error);
  // inChans frames at inRate to stereo at outRate; null when FFmpeg refuses.
  std::unique_ptr<Resampler> (*newResampler)(uint32_t inChans, uint32_t inRate, uint32_t outRate);
  bool (*spectrum)(const float* samples, size_t frames, uint32_t chans, float* out);
  bool (*checkFormat)(const std::string& demuxer, const std::string& codec, std::string* name);
};

// The module's one exported function. Returns null with a reason in error
// (size bytes, terminated) when the host's ABI or FFmpeg's libraries are
// not the ones the module was built for.
using CodecModuleOpenFn = const CodecModule* (*)(const CodecHost* host, char* error, size_t size);

// The program side (CodecLoader.cpp).
//
// Starts loading the module on a thread of its own; returns at once.
void StartLoadingCodecs();
// The module's table once it is loaded: waits for a load in progress, or
// loads it on the calling thread when nobody started it. Null when it
// cannot be loaded; ErrorGetText then says why (the error code is the
// caller's to set).
const CodecModule* Codecs();
// Never waits: null while the module is not (yet) loaded.
const CodecModule* CodecsIfLoaded();
// The mixer's resampler; null while the module is not loaded. Never waits
// (the device thread calls it).
std::unique_ptr<Resampler> NewResampler(uint32_t inChans, uint32_t inRate, uint32_t outRate);

}  // namespace audiolib::detail
