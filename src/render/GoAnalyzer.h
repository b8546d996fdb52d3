// The spectrum analyzer: 511 columns of smoothed FFT magnitudes of the
// playing channel over a logarithmic or linear frequency axis, a played
// band at the left and a frequency readout under the mouse pointer.
//
// FetchData (about 60 times a second) and Render both run on the main
// thread but take the lock only if it is free, so neither ever waits; the
// FFT size is changed under the lock.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <QFont>
#include <QRectF>
#include <QSizeF>

#include "platform/drawing/Drawing.h"
#include "render/ChannelData.h"
#include "render/GraphicsObject.h"

namespace render {

// The readout box for a label of textSize at the pointer: left of the
// pointer line, or right of it when it would leave the surface.
struct HoverLabelLayout {
  QRectF box;
  QPointF textTopLeft;
};
HoverLabelLayout LayoutHoverLabel(float mouseX, QSizeF textSize);
// "%.1f Hz" with a point whatever the locale.
std::wstring FormatHoverHz(double hz);

class GoAnalyzer : public GraphicsObject {
 public:
  static constexpr int kColumns = 511;
  static constexpr int kSmoothers = 513;
  static constexpr int kMaxRate = 192000;
  static constexpr double kLinearTopHz = 16050.0;
  static constexpr int kMinLinearBins = 684;

  enum Style : int { kStyleSolid = 0, kStyleOutline = 1, kStyleGradient = 2 };
  static constexpr std::uint32_t kFlagHighSpeed = 0x1;
  static constexpr std::uint32_t kFlagSolidBg = 0x100;

  GoAnalyzer(const Theme& theme, ChannelDataSource* source);
  ~GoAnalyzer() override;

  bool CreateResources() override;

  // The playing channel (0: none). Chooses 2048 FFT values up to 48000 Hz
  // and 4096 above (an unreadable rate counts as 0 Hz).
  void SetChannel(ChannelDataSource::Handle channel);
  // 128, 256, ..., 8192 values; anything else gives 2048 and false.
  bool SetFftBins(int count, bool force);
  void SetSmoothing(float coefficient);
  void SetLinearAxis(bool linear) { linear_ = linear; }
  bool IsLinearAxis() const { return linear_; }
  void SetStyle(int style) { style_ = style; }
  int GetStyle() const { return style_; }
  void SetFlags(std::uint32_t flags) { flags_ = flags; }
  std::uint32_t GetFlags() const { return flags_; }
  void SetBandWidth(float width) { bandWidth_ = width; }
  void SetBandColor(std::uint32_t argb) { bandColor_ = argb; }

  void FetchData();
  bool Render() override;

  int GetFftCount() const { return fftCount_; }
  std::uint32_t GetFftFlag() const { return fftFlag_; }
  int GetSampleRate() const { return rate_; }
  float GetSmootherValue(int column) const { return smoothers_[std::size_t(column)].value; }

  // Square root and friends by moving the exponent bits: the float's bit
  // pattern minus 1.0's, shifted right by b - 1, plus 1.0's. Exact at the
  // powers of 4 for b = 2.
  static float FastRoot(float x, int b);
  // The highest bin the linear axis shows: 16050 Hz, at most count - 1.
  static int LinearMaxBin(int count, int rate);

  // Held by tests to show that the other side skips instead of waiting.
  std::mutex& Lock() { return mutex_; }

 private:
  ChannelDataSource* source_;
  ChannelDataSource::Handle channel_ = 0;
  int rate_ = 0;
  bool linear_ = false;
  float bandWidth_ = -1.0f;
  std::uint32_t bandColor_ = 0xFF000000u;
  std::mutex mutex_;
  int fftCount_ = 2048;
  std::uint32_t fftFlag_ = 0;
  std::vector<float> buffer_;
  std::array<Smoother, kSmoothers> smoothers_;
  int style_ = kStyleSolid;
  std::uint32_t flags_ = 0;
  std::vector<QPointF> points_;
  std::vector<QPointF> outline_;  // the flattened curve of a solid fill
  drawing::PolygonFiller filler_;
  QFont labelFont_;
};

}  // namespace render
