// Signal helpers of the library: the spectrum and the reverb effect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audiolib/AudioLib.h"

namespace audiolib::detail {

// frames interleaved frames of chans channels, mixed to mono, Hann window,
// real-input FFT of frames points (a power of two, 256..16384); writes
// frames / 2 magnitudes |X| * 2 / frames, so a full-scale sine reads about
// 0.5 at its bin. Returns false for an unsupported size.
bool SpectrumMagnitudes(const float* samples, size_t frames, uint32_t chans, float* out);
// |X| * scale for each of count bins (libavutil's AVComplexFloat layout:
// re, im), four at a time where the processor has SSE.
struct ComplexBin {
  float re, im;
};
void Magnitudes(const ComplexBin* bins, size_t count, float scale, float* out);

// A Freeverb-style reverb: eight damped combs and four all-passes per
// channel, comb feedback set from the reverb time (RT60).
class Reverb {
 public:
  Reverb(uint32_t rate, uint32_t chans);
  void SetParams(const ReverbParams& p);
  const ReverbParams& Params() const { return params_; }
  void Process(float* samples, size_t frames);

 private:
  struct Line {
    std::vector<float> buf;
    size_t pos = 0;
    float feedback = 0;
    float store = 0;
  };
  struct Bank {
    Line combs[8];
    Line allpasses[4];
  };
  uint32_t rate_, chans_;
  ReverbParams params_;
  std::vector<Bank> banks_;
  float dry_ = 1, wet_ = 0, damp_ = 0;
};

}  // namespace audiolib::detail
