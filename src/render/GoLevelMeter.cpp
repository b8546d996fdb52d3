/*
 * Measures the peak level of each channel of the playing stream and draws one bar per channel.
 * SetChannel must come first: it sizes levels_ from the stream's channel count. Update asks the
 * source for about 50 ms of interleaved float samples, hands each to its channel's ChannelLevel,
 * then lets every level turn its peak into smoothed decibels; any failed read only steps the bars
 * towards silence. Render maps each smoothed value onto the -65..0 dB scale.
 */
#include "render/GoLevelMeter.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "platform/drawing/Drawing.h"
#include "render/Theme.h"

namespace render {

namespace {
constexpr float kSilenceDb = -150.0f;
constexpr float kTinyPeak = 1.0f / 33554432.0f;    // 2^-25
constexpr double kDbPerNeper = 8.685889638065037;  // 20 / ln(10)
// A request is a byte count below the flag bits; this is far above what
// 50 ms of 8 channels at any real rate needs.
constexpr std::uint64_t kMaxRequestBytes = 0x01000000;
}  // namespace

// Peak 1 gives 0 dB, peak 0.5 gives ln 0.5 * 8.686 = -6.02 dB. A zero peak leaves jump at its last
// value. The peak then keeps 55 % for the next block, so a block of 1.0 followed by a quieter one
// reads -5.2 dB; a change over 9 dB switches the coefficient to 0.35.
void ChannelLevel::Update() {
  peak = std::fabs(peak);
  if (peak == 0.0f) {
    db = kSilenceDb;
  } else {
    float next = peak < kTinyPeak ? kSilenceDb : float(std::log(double(peak)) * kDbPerNeper);
    next = std::max(next, kSilenceDb);
    jump = std::fabs(next - db);
    db = next;
  }
  peak *= 0.55f;
  smoothed.SetCoefficient(jump > 9.0f ? 0.35f : 0.55f);
  smoothed.Update(db);
}

GoLevelMeter::GoLevelMeter(const Theme& theme, ChannelDataSource* source)
    : GraphicsObject(theme), source_(source) {
  buffer_.reserve(8192);
  CreateResources();
}

GoLevelMeter::~GoLevelMeter() { FreeResources(); }

// channel_ is cleared first so a failed call leaves no channel. A stream reporting 0 channels
// leaves levels_ empty, so Update only resets.
bool GoLevelMeter::SetChannel(ChannelDataSource::Handle channel) {
  channel_ = 0;
  if (channel == 0 || source_ == nullptr) return false;
  ChannelDataSource::Info info;
  if (!source_->GetInfo(channel, info)) return false;
  channel_ = channel;
  const int count = std::clamp(info.channels, 0, kMaxChannels);
  levels_.resize(std::size_t(count));
  return count != 0;
}

void GoLevelMeter::ResetLevels() {
  for (ChannelLevel& level : levels_) level.smoothed.Update(kSilenceDb);
}

bool GoLevelMeter::Update() {
  if (levels_.empty() || source_ == nullptr || channel_ == 0 || !source_->IsActive(channel_)) {
    ResetLevels();
    return false;
  }
  for (ChannelLevel& level : levels_) level.db = kSilenceDb;

  // Rounded down to whole floats: 17641 bytes become 17640, that is 4410 floats. The byte count
  // shares the flag word with kDataFloat.
  const std::uint64_t bytes =
      std::min(source_->SecondsToBytes(channel_, 0.05), kMaxRequestBytes) & ~std::uint64_t(3);
  const std::size_t floats = std::size_t(bytes / 4);
  if (buffer_.size() < floats) buffer_.resize(floats);
  const std::int64_t got =
      floats == 0 ? 0
                  : source_->GetData(channel_, buffer_.data(),
                                     std::uint32_t(bytes) | ChannelDataSource::kDataFloat);
  if (got <= 0) {
    ResetLevels();
    return false;
  }
  // Only what this read delivered: a short read must not hand out samples
  // of an earlier block.
  const std::size_t count = std::min(std::size_t(got) / 4, floats);
  const std::size_t channels = levels_.size();
  // Frame by frame rather than k mod channels: no division per sample.
  const std::size_t whole = count - count % channels;
  const float* sample = buffer_.data();
  for (std::size_t k = 0; k < whole; k += channels)
    for (std::size_t c = 0; c < channels; ++c) levels_[c].AddSample(sample[k + c]);
  for (std::size_t k = whole; k < count; ++k) levels_[k - whole].AddSample(sample[k]);
  for (ChannelLevel& level : levels_) level.Update();
  return true;
}

// f is the smoothed dB over -65: -65 dB or lower gives an empty bar, 0 dB or more a full H - 1,
// -13 dB a bar 0.8 * (H - 1) high; a non-finite f also gives an empty bar. The peak line marks
// each bar's top.
bool GoLevelMeter::Render() {
  if (!IsReady()) return false;
  QPainter p(&surface_);
  drawing::Clear(p, theme_.GetArgb(ThemeElement::LevelMeterBg));
  if (levels_.empty()) return true;

  const qreal W = widthF_, H = heightF_;
  const qreal barWidth = W / qreal(levels_.size());
  QBrush brush;
  if (theme_.IsDefined(ThemeElement::LevelMeterBarBg2)) {
    const qreal mid = std::trunc(W / 2);
    brush = drawing::LinearGradient(QPointF(mid, 1), QPointF(mid, H),
                                    theme_.GetArgb(ThemeElement::LevelMeterBarBg2),
                                    theme_.GetArgb(ThemeElement::LevelMeterBarBg));
  } else {
    brush = QBrush(drawing::ToQColor(theme_.GetArgb(ThemeElement::LevelMeterBarBg)));
  }
  const QPen peakPen = drawing::MakePen(theme_.GetArgb(ThemeElement::LevelMeterPeak));
  const QPen dividerPen = drawing::MakePen(theme_.GetArgb(ThemeElement::LevelMeterDivider));
  drawing::SetAntiAlias(p, false);
  for (std::size_t i = 0; i < levels_.size(); ++i) {
    float f = levels_[i].smoothed.value / kFloorDb;
    f = std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 1.0f;
    const qreal h = (H - 1) * (1 - f);
    const qreal left = qreal(i) * barWidth;
    const qreal top = 1 + (H - 1) - h;
    drawing::FillRect(p, QRectF(left, top, barWidth, h), brush);
    p.setPen(peakPen);
    drawing::DrawLine(p, left, top, left + barWidth, top);
    if (i > 0) {
      p.setPen(dividerPen);
      drawing::DrawLine(p, left, 0, left, H);
    }
  }
  p.setPen(dividerPen);
  drawing::DrawLine(p, 0, 0, W, 0);
  return true;
}

void GoLevelMeter::SetLevelerTarget(float target) {
  // The negated comparison turns NaN as well as negatives into 0.
  if (!(target >= 0.0f)) target = 0.0f;
  levelerTarget_ = std::min(target, 1.0f);
}

}  // namespace render
