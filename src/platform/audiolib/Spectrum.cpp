// The spectrum: FFmpeg's real-input FFT over a mono, Hann-windowed mix.
// Part of the decoder module (CodecModule.h).
#include <cmath>
#include <cstddef>
#include <vector>

#include "platform/audiolib/Dsp.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

namespace audiolib::detail {
namespace {

// One transform per size and thread: an FFT context keeps scratch memory
// and must not be shared between threads.
struct FftCache {
  struct Entry {
    AVTXContext* ctx = nullptr;
    av_tx_fn fn = nullptr;
    std::vector<float> window;
    // The transform's SIMD code wants FFmpeg's alignment. A real-input
    // transform: n samples in, n/2+1 bins out.
    float* in = nullptr;
    AVComplexFloat* out = nullptr;
  };
  Entry entries[7];
  ~FftCache() {
    for (auto& e : entries) {
      av_tx_uninit(&e.ctx);
      av_freep(&e.in);
      av_freep(&e.out);
    }
  }
  Entry* Get(size_t n) {
    int k = -1;
    for (int i = 0; i <= 6; ++i) {
      if (size_t(256) << i == n) k = i;
    }
    if (k < 0) return nullptr;
    Entry& e = entries[k];
    if (!e.ctx) {
      float scale = 1.0f;
      if (av_tx_init(&e.ctx, &e.fn, AV_TX_FLOAT_RDFT, 0, int(n), &scale, 0) < 0) return nullptr;
      e.window.resize(n);
      for (size_t i = 0; i < n; ++i) {
        e.window[i] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n)));
      }
      e.in = static_cast<float*>(av_malloc_array(n + 2, sizeof(float)));
      e.out = static_cast<AVComplexFloat*>(av_malloc_array(n / 2 + 1, sizeof(AVComplexFloat)));
      if (!e.in || !e.out) {
        av_tx_uninit(&e.ctx);
        av_freep(&e.in);
        av_freep(&e.out);
        return nullptr;
      }
    }
    return &e;
  }
};

}  // namespace

namespace {

// Mixed to mono and windowed: (sum of the frame's samples) / chans * window,
// in that order of operations. Mono and stereo get loops of their own that
// the compiler turns into vector code; the sums are the same.
void MixAndWindow(const float* samples, size_t frames, uint32_t chans, const float* window,
                  float* in) {
  const float norm = 1.0f / float(chans);
  if (chans == 1) {
    for (size_t i = 0; i < frames; ++i) in[i] = samples[i] * norm * window[i];
  } else if (chans == 2) {
    for (size_t i = 0; i < frames; ++i)
      in[i] = (samples[2 * i] + samples[2 * i + 1]) * norm * window[i];
  } else {
    for (size_t i = 0; i < frames; ++i) {
      float sum = samples[i * chans];
      for (uint32_t c = 1; c < chans; ++c) sum += samples[i * chans + c];
      in[i] = sum * norm * window[i];
    }
  }
}

}  // namespace

// Magnitudes reads the transform's output as ComplexBin.
static_assert(sizeof(ComplexBin) == sizeof(AVComplexFloat) &&
              offsetof(ComplexBin, im) == offsetof(AVComplexFloat, im));

bool SpectrumMagnitudes(const float* samples, size_t frames, uint32_t chans, float* out) {
  thread_local FftCache cache;
  FftCache::Entry* e = cache.Get(frames);
  if (!e || chans == 0) return false;
  MixAndWindow(samples, frames, chans, e->window.data(), e->in);
  e->fn(e->ctx, e->out, e->in, sizeof(float));
  Magnitudes(reinterpret_cast<const ComplexBin*>(e->out), frames / 2, 2.0f / float(frames), out);
  return true;
}

}  // namespace audiolib::detail
