/*
 * Turns the playing channel's FFT magnitudes into a filled spectrum curve on the object's surface.
 * FetchData copies one block of FFT values from the source into buffer_, and Render reduces that
 * buffer to 511 column peaks, smooths them, places each column on a logarithmic or linear axis and
 * fills or strokes the resulting path. Both take mutex_ only if it is free. SetChannel picks the
 * FFT size from the sample rate through SetFftBins, which also sets the data flag FetchData passes
 * to the source; a failed read clears that flag, so later fetches only zero the buffer.
 */
#include "render/GoAnalyzer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include <QPainter>
#include <QPainterPath>

#include "platform/drawing/Drawing.h"
#include "render/Theme.h"

namespace render {

namespace {

// Index k gives the data flag kDataFft256 + k; 2048 sits at index 4, the fallback flag in
// SetFftBins.
constexpr int kFftCounts[] = {128, 256, 512, 1024, 2048, 4096, 8192};

// Screen coordinates must be finite and near the surface before they are
// truncated; the logarithmic axis gives -inf for a centre of 0.
double Coordinate(double v, double low, double high) {
  // NaN is caught here too, since clamp's comparisons would pass it through.
  if (!std::isfinite(v)) return low;
  return std::clamp(v, low, high);
}

}  // namespace

// With mouseX 50 and a text 60 wide, x = -18, so the box moves to 54, right of the pointer; the
// box pads the text by 2 px on each side.
HoverLabelLayout LayoutHoverLabel(float mouseX, QSizeF textSize) {
  HoverLabelLayout l;
  qreal x = mouseX - textSize.width() - 8;
  const qreal y = 4;
  if (x <= 0) x = mouseX + 4;
  l.box = QRectF(x, y, textSize.width() + 4, textSize.height() + 4);
  l.textTopLeft = QPointF(x + 2, y + 2);
  return l;
}

// to_chars ignores the locale; 1234.56 gives "1234.6 Hz". Any error from to_chars gives the fixed
// "0.0 Hz".
std::wstring FormatHoverHz(double hz) {
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer - 4, hz, std::chars_format::fixed, 1);
  if (ec != std::errc()) return L"0.0 Hz";
  return std::wstring(buffer, end) + L" Hz";
}

// SetChannel(0) returns before choosing a size, so the explicit SetFftBins(2048) is what allocates
// buffer_ before the first FetchData.
GoAnalyzer::GoAnalyzer(const Theme& theme, ChannelDataSource* source)
    : GraphicsObject(theme), source_(source) {
  points_.reserve(2048);
  outline_.reserve(4096);
  CreateResources();
  SetChannel(0);
  SetFftBins(2048, false);
  SetSmoothing(0.9f);
}

GoAnalyzer::~GoAnalyzer() { FreeResources(); }

bool GoAnalyzer::CreateResources() {
  labelFont_ = drawing::MakeFont({"Tahoma", "DejaVu Sans"}, 10);
  return true;
}

// For x = 16 and b = 2: bits 0x41800000 minus kOne is 0x02000000, shifted right by 1 is
// 0x01000000, plus kOne is 0x40800000, which is 4.0. A b of 1 or less shifts by 0 and returns x
// unchanged.
float GoAnalyzer::FastRoot(float x, int b) {
  constexpr std::int64_t kOne = 0x3F800000;
  std::int32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  // In 64 bits: a negative input must not overflow the subtraction.
  const std::int64_t shifted = ((std::int64_t(bits) - kOne) >> std::max(0, b - 1)) + kOne;
  const std::int32_t out = std::int32_t(std::uint32_t(shifted));
  float result;
  std::memcpy(&result, &out, sizeof result);
  return result;
}

// With 2048 values at 44100 Hz: 16050 * 2 * 2047 / 44100 = 1489.99, truncated to 1489. At 22050 Hz
// the result would pass 2047 and is capped.
int GoAnalyzer::LinearMaxBin(int count, int rate) {
  if (count < 2) return 0;
  if (rate <= 0) return count - 1;
  const double bin = std::trunc(kLinearTopHz * 2.0 * (count - 1) / rate);
  return int(std::min(bin, double(count - 1)));
}

// rate_ is cleared first so an unreadable channel shows rate 0; channel 0 leaves the FFT size as
// it was.
void GoAnalyzer::SetChannel(ChannelDataSource::Handle channel) {
  channel_ = channel;
  rate_ = 0;
  if (channel == 0) return;
  ChannelDataSource::Info info;
  int frequency = 0;
  if (source_ != nullptr && source_->GetInfo(channel, info)) {
    rate_ = info.frequency;
    frequency = info.frequency;
  }
  // 48000 Hz gets 2048 values, 96000 Hz gets 4096.
  SetFftBins(frequency < 48001 ? 2048 : 4096, false);
}

// Unlike FetchData and Render this waits for the lock. Without force the buffer only grows, so a
// smaller count keeps the larger allocation.
bool GoAnalyzer::SetFftBins(int count, bool force) {
  std::lock_guard<std::mutex> lock(mutex_);
  bool ok = false;
  std::uint32_t flag = ChannelDataSource::kDataFft256 + 4;
  for (int k = 0; k < int(std::size(kFftCounts)); ++k) {
    if (kFftCounts[k] == count) {
      flag = ChannelDataSource::kDataFft256 + std::uint32_t(k);
      ok = true;
    }
  }
  if (!ok) count = 2048;
  fftCount_ = count;
  fftFlag_ = flag;
  // An allocation of exactly the count: a read past it is a heap overflow
  // that the sanitizer sees, not a silent read of spare capacity.
  if (force || buffer_.size() < std::size_t(count))
    std::vector<float>(std::size_t(count)).swap(buffer_);
  return ok;
}

void GoAnalyzer::SetSmoothing(float coefficient) {
  for (Smoother& s : smoothers_) s.SetCoefficient(coefficient);
}

// A busy lock skips this tick. After a failed read the zeroed buffer makes Render draw a flat
// curve.
void GoAnalyzer::FetchData() {
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  if (channel_ == 0 || source_ == nullptr || !source_->IsActive(channel_)) return;
  if (fftFlag_ != 0 && source_->GetData(channel_, buffer_.data(), fftFlag_) < 1) fftFlag_ = 0;
  if (fftFlag_ == 0) std::fill(buffer_.begin(), buffer_.end(), 0.0f);
}

bool GoAnalyzer::Render() {
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  // No drawing at all when the lock is busy or no surface exists.
  if (!lock.owns_lock() || !IsReady()) return false;

  const double W = widthF_, H = heightF_;
  QPainter p(&surface_);
  drawing::Clear(p, theme_.GetArgb(ThemeElement::AnalyzerSolidBg));
  if (!(flags_ & kFlagSolidBg)) {
    drawing::FillRect(p, QRectF(0, 0, W, H),
                      drawing::LinearGradient(QPointF(0, 0), QPointF(0, H),
                                              theme_.GetArgb(ThemeElement::AnalyzerGradientBg),
                                              theme_.GetArgb(ThemeElement::AnalyzerGradientBg2)));
  }
  drawing::SetAntiAlias(p, !(flags_ & kFlagHighSpeed));
  if (bandWidth_ > 0 && H < 512)
    drawing::FillRect(p, QRectF(0, 0, bandWidth_, H), QBrush(drawing::ToQColor(bandColor_)));
  // Above 192000 Hz only the background and band are drawn.
  if (rate_ > kMaxRate) return false;

  double hoverHz = -1;
  const bool playing = channel_ != 0 && source_ != nullptr && source_->IsActive(channel_);
  if (!playing) {
    // Nothing plays: every smoother takes one step towards 0, and no curve is drawn.
    for (int j = 0; j <= kColumns; ++j) smoothers_[std::size_t(j)].Update(0.0f);
  } else {
    const int count = fftCount_;
    int maxBin = count - 1;
    double fraction = 1;
    // On the linear axis only bins up to 16050 Hz are spread over the columns; at 44100 Hz with
    // 2048 values maxBin is 1489 and fraction 0.727. Fewer than 684 such bins draws nothing.
    if (linear_ && rate_ > 0) {
      maxBin = LinearMaxBin(count, rate_);
      if (maxBin < kMinLinearBins) return false;
      fraction = double(maxBin) / (count - 1);
    }
    const double perColumn = double(maxBin) / kColumns;
    const double lnMax = std::log(double(maxBin));
    const bool hovering = hover_ && mouseX_ >= 0 && W > 0;
    if (hovering) {
      const double rel = mouseX_ / W;
      if (linear_) {
        hoverHz = rel * rate_ * 0.5;
        if (fraction < 1) hoverHz *= fraction;
      } else {
        // The frequency of bin maxBin^rel: rel 1 gives rate / 2.
        hoverHz = rate_ * std::pow(double(maxBin), rel) / (double(maxBin) * 2);
      }
    }

    points_.clear();
    points_.emplace_back(0, std::trunc(H));
    QPainterPath path;
    int i = 0;
    // Each column takes the peak of bins i+1..end, end being its target bin d, at least one past i
    // and never past count - 1; i then advances so bins are consumed left to right. centre, midway
    // between the previous end and d, places the column on the logarithmic axis.
    for (int j = 0; j < kColumns; ++j) {
      const int d = int(j * perColumn);
      const double centre = i + (d - i) * 0.5;
      int end = std::min(d, maxBin);
      if (i >= end) end = i + 1;
      // Fewer values than columns: the step of one per column would run
      // past the buffer.
      end = std::min(end, count - 1);
      float peak = 0;
      for (int k = i + 1; k <= end; ++k) {
        const float v = buffer_[std::size_t(k)];
        // NaN and infinities are skipped; negative values never beat the starting 0.
        if (v > peak && std::isfinite(v)) peak = v;
      }
      i = std::max(i, end);

      // m is about sqrt(2 * peak): peak 0.5 gives exactly 1. The linear reshaping keeps 0, 0.5 and
      // 1 fixed (2 * 0.125 - 3 * 0.25 + 1 = 0.5).
      float m = FastRoot(2 * peak, 2);
      if (linear_) m = 2 * m * m * m - 3 * m * m + 2 * m;
      if (!std::isfinite(m)) m = 1.0f;
      Smoother& s = smoothers_[std::size_t(j)];
      // A higher value is taken at once; a lower one is approached with weight s on the old value.
      if (s.value < m)
        s.value = m;
      else
        s.value = s.oneMinusS * m + s.s * s.value;
      const double v = std::min(s.value, 1.0f);
      const double extent = std::min(H * v - 4, H);

      double x = 0;
      if (j > 0) x = linear_ ? W * j / kColumns : W * std::log(centre) / lnMax;
      x = Coordinate(x, 0, W);
      // The bottom-left origin and the first 128 columns become one cardinal spline, added once at
      // j == 127; the later columns extend it with straight segments.
      if (j < 128) {
        points_.emplace_back(std::trunc(x), std::trunc(H - extent));
        if (j == 127) drawing::AddCardinalSpline(path, points_.data(), points_.size());
      } else {
        path.lineTo(x, H - extent);
      }
    }
    // Closing along the bottom turns the curve into a fillable area.
    path.lineTo(W, H);
    path.lineTo(0, H);
    path.closeSubpath();

    const drawing::Argb solid = theme_.GetArgb(ThemeElement::AnalyzerSolid);
    if (style_ == kStyleOutline) {
      p.setPen(drawing::MakePen(solid));
      drawing::StrokePath(p, path);
    } else if (style_ == kStyleGradient && H != 0) {
      p.fillPath(path, drawing::BellGradient(QPointF(0, 9983), QPointF(0, H),
                                             theme_.GetArgb(ThemeElement::AnalyzerGradientBg2),
                                             solid, 1.0, 1.0));
    } else if (flags_ & kFlagHighSpeed) {
      p.fillPath(path, drawing::ToQColor(solid));
    } else {
      // Flattened and filled in one pass of our own: on the linear axis
      // the curve's steep edges overflow the scan converter's cell pool,
      // which then goes over the outline again band by band.
      outline_.clear();
      drawing::FlattenPath(path, outline_);
      filler_.Fill(p, outline_.data(), outline_.size(), solid);
    }
  }

  drawing::SetAntiAlias(p, false);
  // The cursor line shows whenever hovering, even with nothing playing; the readout only when
  // hoverHz was computed, -1 meaning none.
  if (hover_) {
    p.setPen(drawing::MakePen(theme_.GetArgb(ThemeElement::HoverCursorLine), 2));
    drawing::DrawLine(p, mouseX_, 0, mouseX_, H);
  }
  if (hoverHz != -1) {
    const QString text = drawing::ToQString(FormatHoverHz(hoverHz));
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const HoverLabelLayout l =
        LayoutHoverLabel(float(mouseX_), drawing::FontTextMeasurer(labelFont_).Measure(text));
    drawing::FillRect(p, l.box,
                      QBrush(drawing::ToQColor(theme_.GetArgb(ThemeElement::HoverCursorTimeBg))));
    drawing::DrawText(p, labelFont_, l.textTopLeft, text,
                      theme_.GetArgb(ThemeElement::HoverCursorTimeText));
  }
  return true;
}

}  // namespace render
