/*
 * Computes spectrum bin magnitudes and runs a Freeverb-style reverb over interleaved float frames.
 * Magnitudes handles four bins at a time under SSE and finishes the rest with a scalar loop. The
 * Reverb constructor sizes each channel's comb and all-pass lines for the sample rate, then calls
 * SetParams so that Process can run at once. Process keeps each line's position and filter state
 * between calls, so blocks must be fed in order.
 */
#include "platform/audiolib/Dsp.h"

#include <cstddef>

#include <algorithm>
#include <cmath>
#include <memory>

#if defined(__SSE__)
#include <immintrin.h>
#endif

namespace audiolib::detail {

// The square root is exact in vector form too, and the vector form needs
// no check of errno for negative inputs.
void Magnitudes(const ComplexBin* bins, size_t count, float scale, float* out) {
  size_t i = 0;
#if defined(__SSE__)
  const __m128 s = _mm_set1_ps(scale);
  // Four bins per pass; the scalar loop takes what is left (count 10: SSE does bins 0..7, the
  // scalar loop does 8 and 9).
  for (; i + 4 <= count; i += 4) {
    // re0 im0 re1 im1 | re2 im2 re3 im3 -> re0 re1 re2 re3, im0 im1 im2 im3
    const __m128 a = _mm_loadu_ps(&bins[i].re);
    const __m128 b = _mm_loadu_ps(&bins[i + 2].re);
    const __m128 re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 power = _mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im));
    _mm_storeu_ps(out + i, _mm_mul_ps(_mm_sqrt_ps(power), s));
  }
#endif
  for (; i < count; ++i) {
    const float re = bins[i].re, im = bins[i].im;
    out[i] = std::sqrt(re * re + im * im) * scale;
  }
}

namespace {
// Line lengths in samples at 44100 Hz; the constructor scales them by rate_ / 44100.
const int kCombTuning[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
const int kAllpassTuning[4] = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;
constexpr float kFixedGain = 0.015f;
}  // namespace

Reverb::Reverb(uint32_t rate, uint32_t chans)
    : rate_(rate ? rate : 44100), chans_(chans ? chans : 1) {
  banks_.resize(chans_);
  double scale = double(rate_) / 44100.0;
  for (uint32_t c = 0; c < chans_; ++c) {
    // Odd channels get lines kStereoSpread samples longer than even ones, so the two sides of a
    // pair differ.
    int spread = (c % 2) ? kStereoSpread : 0;
    for (int i = 0; i < 8; ++i) {
      // At least one slot, so the wrap of pos in Process never indexes an empty buffer; at 48000
      // Hz comb 0 gets 1214.
      banks_[c].combs[i].buf.assign(size_t(std::max(1.0, (kCombTuning[i] + spread) * scale)), 0.0f);
    }
    for (int i = 0; i < 4; ++i) {
      banks_[c].allpasses[i].buf.assign(size_t(std::max(1.0, (kAllpassTuning[i] + spread) * scale)),
                                        0.0f);
      banks_[c].allpasses[i].feedback = 0.5f;
    }
  }
  SetParams(ReverbParams{});
}

void Reverb::SetParams(const ReverbParams& p) {
  params_ = p;
  params_.reverbTime = std::clamp(p.reverbTime, 0.001f, 3000000.0f);
  params_.highFreqRtRatio = std::clamp(p.highFreqRtRatio, 0.001f, 0.999f);
  // dB to linear, capped at unity: -6 dB gives about 0.501.
  dry_ = std::pow(10.0f, std::min(p.inGain, 0.0f) / 20.0f);
  wet_ = std::pow(10.0f, std::min(p.reverbMix, 0.0f) / 20.0f);
  // High frequencies die away ratio times faster than the rest: a one-pole
  // low-pass in each comb's feedback path.
  damp_ = std::clamp(1.0f - params_.highFreqRtRatio, 0.0f, 0.95f);
  double seconds = params_.reverbTime / 1000.0;
  for (auto& bank : banks_) {
    for (auto& comb : bank.combs) {
      double delay = double(comb.buf.size()) / rate_;
      // A trip around the comb decays by delay/seconds of 60 dB: 1116 samples at 44100 Hz with a
      // 1000 ms reverb time gives about 0.84.
      comb.feedback = float(std::pow(10.0, -3.0 * delay / seconds));
    }
  }
}

void Reverb::Process(float* samples, size_t frames) {
  for (size_t i = 0; i < frames; ++i) {
    for (uint32_t c = 0; c < chans_; ++c) {
      float& s = samples[i * chans_ + c];
      float input = s * kFixedGain;
      float acc = 0;
      for (auto& comb : banks_[c].combs) {
        float out = comb.buf[comb.pos];
        // One-pole low-pass of the comb output; damp_ 0 leaves it unchanged.
        comb.store = out * (1.0f - damp_) + comb.store * damp_;
        comb.buf[comb.pos] = input + comb.store * comb.feedback;
        if (++comb.pos == comb.buf.size()) comb.pos = 0;
        acc += out;
      }
      for (auto& ap : banks_[c].allpasses) {
        float buffered = ap.buf[ap.pos];
        float out = buffered - acc;
        ap.buf[ap.pos] = acc + buffered * ap.feedback;
        if (++ap.pos == ap.buf.size()) ap.pos = 0;
        acc = out;
      }
      // Mixed in place: the dry sample plus the wet result.
      s = s * dry_ + acc * wet_;
    }
  }
}

}  // namespace audiolib::detail
