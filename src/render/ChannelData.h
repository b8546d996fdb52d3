// The playing channel as the analyzer and the level meter read it. The
// engine adapter implements it over the player's stream; tests feed fakes.
#pragma once

#include <cstdint>

namespace render {

class ChannelDataSource {
 public:
  using Handle = std::uint32_t;  // 0 = no channel

  // GetData length flags. With kDataFloat the low bits are a byte count of
  // 32-bit float samples (interleaved). kDataFft256 + k asks for 128 << k
  // FFT magnitudes (k = 0..6): |X| * 2 / N of a Hann-windowed FFT of N =
  // 256 << k frames, channels averaged, so a full-scale sine reads about
  // 0.5. Exactly that many floats are written.
  static constexpr std::uint32_t kDataFloat = 0x40000000u;
  static constexpr std::uint32_t kDataFft256 = 0x80000000u;

  struct Info {
    int frequency = 0;  // Hz
    int channels = 0;
  };

  virtual ~ChannelDataSource() = default;
  // Playing (not stopped); false for a handle that is not a channel.
  virtual bool IsActive(Handle channel) const = 0;
  virtual bool GetInfo(Handle channel, Info& info) const = 0;
  // Bytes written into buffer; 0 or less for nothing or an error.
  virtual std::int64_t GetData(Handle channel, void* buffer, std::uint32_t length) = 0;
  virtual std::uint64_t SecondsToBytes(Handle channel, double seconds) const = 0;
};

// value := x * (1 - s) + value * s, the coefficient held in 0..1.
struct Smoother {
  float s = 0.9f;
  float oneMinusS = 0.1f;
  float value = 0.0f;

  Smoother() = default;
  Smoother(float coefficient, float initial) : value(initial) { SetCoefficient(coefficient); }
  void SetCoefficient(float coefficient) {
    if (!(coefficient >= 0.0f)) coefficient = 0.0f;  // NaN too
    if (coefficient > 1.0f) coefficient = 1.0f;
    s = coefficient;
    oneMinusS = 1.0f - coefficient;
  }
  float Update(float x) {
    value = x * oneMinusS + value * s;
    return value;
  }
};

}  // namespace render
