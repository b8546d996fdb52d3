// The program's side of the calls that live in the decoder module
// (CodecModule.h): each waits for the module where the caller may wait,
// and fails with kErrNotAvail when it cannot be loaded.
#include "platform/audiolib/CodecModule.h"
#include "platform/audiolib/Dsp.h"
#include "platform/audiolib/FfmpegSource.h"

namespace audiolib::detail {

std::unique_ptr<Source> OpenFfmpegSource(const FileProcs& procs, void* user, uint32_t flags,
                                         int* error, Handle* plugin) {
  *plugin = 0;
  const CodecModule* codecs = Codecs();
  if (!codecs) {
    *error = kErrNotAvail;
    return nullptr;
  }
  return codecs->openStream(procs, user, flags, error, plugin);
}

bool DecodeMemory(const void* data, size_t size, std::vector<float>& pcm, uint32_t* rate,
                  uint32_t* chans, uint32_t* ctype, int* error) {
  const CodecModule* codecs = Codecs();
  if (!codecs) {
    *error = kErrNotAvail;
    return false;
  }
  return codecs->decodeMemory(data, size, pcm, rate, chans, ctype, error);
}

bool SpectrumMagnitudes(const float* samples, size_t frames, uint32_t chans, float* out) {
  const CodecModule* codecs = Codecs();
  return codecs && codecs->spectrum(samples, frames, chans, out);
}

std::unique_ptr<Resampler> NewResampler(uint32_t inChans, uint32_t inRate, uint32_t outRate) {
  const CodecModule* codecs = CodecsIfLoaded();
  return codecs ? codecs->newResampler(inChans, inRate, outRate) : nullptr;
}

}  // namespace audiolib::detail
