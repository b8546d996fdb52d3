/*
 * Draws the waveform picture into a reusable image from one peak-scan result, which is read from
 * the shared map under its lock. Render picks the result for a cid, and DrawWaveformPicture paints
 * the background and chooses notes or wave. DrawWave maps each pixel column to a file position
 * through XToPosition and interpolates the peaks there with InterpolatePeak. It can fold the
 * channels with MergeChannels or MixChannels, then collects fill lines, flat silent stretches and
 * anti-aliased edge runs per lane and draws them in batches. DrawNotes lays out note events in
 * rows numbered in order of first appearance.
 */
#include "render/WaveformRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QPainter>

#include "platform/drawing/Drawing.h"
#include "render/Theme.h"

namespace render {

using namespace core;
using namespace audio;

namespace {

// A column is silent when both its peaks are below this value: its bar collapses and the lane
// shows a flat line there.
constexpr float kSilence = 1.0f / 4096.0f;  // 2^-12
// The dashed guide lines sit at this fraction of the lane's half height, plus one pixel, above and
// below each centre.
constexpr double kSixDbFactor = 0.5012;
// Zoomed peaks stop just below full scale so the envelope stays inside its lane.
constexpr float kMaxZoomedPeak = 0.99f;
// These are the sizes of the row tables in DrawNotes; notes or instruments at or above these
// counts are skipped.
constexpr int kPitchCount = 128;
constexpr int kInstrumentCount = 64;

// A damaged cache entry may hold anything; such values draw as silence.
float Magnitude(float v) { return std::isfinite(v) ? std::fabs(v) : 0.0f; }

// Per-lane state carried from one column to the next: the previous column's x and pixel extents
// start each new edge run, so a run continues from where the flat line ended.
struct LaneEdge {
  double prevX = 0;
  double prevU = 0;
  double prevL = 0;
  std::vector<QPointF> upper;  // the current anti-aliased run
  std::vector<QPointF> lower;
};

// With the solid-background flag only that colour fills; otherwise the image is cleared to zero
// and a gradient mirrored at half height is painted over it.
void DrawBackground(QPainter& p, const Theme& theme, std::uint32_t flags, int width, int height) {
  if (flags & kWaveformSolidBg) {
    drawing::Clear(p, theme.GetArgb(ThemeElement::WaveSolidBg));
    return;
  }
  drawing::Clear(p, 0);
  drawing::FillRect(p, QRectF(0, 0, width, height),
                    drawing::ReflectedGradient(QPointF(0, 0), QPointF(0, std::trunc(height * 0.5)),
                                               theme.GetArgb(ThemeElement::WaveGradientBg),
                                               theme.GetArgb(ThemeElement::WaveGradientBg2)));
}

void DrawWave(QPainter& p, const VizSettings& s, const Theme& theme, const PeakScanResult& r,
              int channels, int lanes, double start, double end, bool withRms) {
  const int width = p.device()->width();
  const double W = width;
  const double H = p.device()->height();
  // h is half a lane's height, and lane i is centred at (2i+1)h. Example: height 200 with 2 lanes
  // gives h 50, centres at 50 and 150, and a channel border at 100.
  const double h = H / (2.0 * lanes);
  auto centre = [h](int lane) { return (2 * lane + 1) * h; };

  // Guide lines.
  drawing::SetAntiAlias(p, false);
  // The -6 dB lines appear only in lanes taller than 42 pixels (h above 21).
  const bool sixDb = h > 21 && theme.IsDefined(ThemeElement::Wave6dBLine);
  const bool channelLine = theme.IsDefined(ThemeElement::WaveChannelLine);
  if (sixDb || channelLine) {
    const double d6 = h * kSixDbFactor + 1;
    std::vector<QLineF> six, borders;
    for (int i = 0; i < lanes; ++i) {
      if (sixDb) {
        six.emplace_back(0, centre(i) - d6, W, centre(i) - d6);
        six.emplace_back(0, centre(i) + d6, W, centre(i) + d6);
      }
      // The first lane gets no border; each other lane gets one at its top edge, 2ih.
      if (channelLine && i > 0) {
        const double y = std::trunc(centre(i) - h);
        borders.emplace_back(0, y, std::trunc(W), y);
      }
    }
    if (!six.empty()) {
      p.setPen(drawing::MakePatternPen(theme.GetArgb(ThemeElement::Wave6dBLine), 1, {2, 3}));
      drawing::DrawLines(p, six);
    }
    if (!borders.empty()) {
      drawing::LineStyle style = drawing::LineStyle::kSolid;
      if (theme.HasStyle(ThemeElement::WaveChannelLine, kStyleDotted))
        style = drawing::LineStyle::kDot;
      else if (theme.HasStyle(ThemeElement::WaveChannelLine, kStyleDashed))
        style = drawing::LineStyle::kDash;
      p.setPen(drawing::MakePen(theme.GetArgb(ThemeElement::WaveChannelLine), 1, style));
      drawing::DrawLines(p, borders);
    }
  }

  float zoom = s.vertZoom;
  if (!std::isfinite(zoom)) zoom = 1.0f;
  const bool merge = (s.waveformFlags & kWaveformMonoMerge) != 0;
  // With both mono flags set, merge wins.
  const bool mix = !merge && (s.waveformFlags & kWaveformMonoMix) != 0;
  const bool symmetric = (s.waveformFlags & kWaveformSymmetric) != 0;
  const int style = s.waveformStyle;

  std::vector<QLineF> upperFill, lowerFill, flat;
  upperFill.reserve(std::size_t(width) * lanes);
  lowerFill.reserve(std::size_t(width) * lanes / 2 + 1);
  std::vector<std::vector<QPointF>> runs;  // finished anti-aliased edge runs
  std::vector<LaneEdge> edges(lanes);
  for (int i = 0; i < lanes; ++i) edges[i].prevX = i == 0 ? -1 : 0;
  auto endRun = [&runs](std::vector<QPointF>& run) {
    if (run.size() >= 2) runs.push_back(std::move(run));
    run.clear();
  };

  peakDataItem_t point;
  for (int x = 0; x < width; ++x) {
    // Each pixel column is sampled at its own file position; a column without points on both sides
    // draws as silence.
    const double pos = XToPosition(x, W, start, end);
    const bool have = InterpolatePeak(r.points, pos, point, withRms, channels);
    if (have) {
      if (merge)
        MergeChannels(point, withRms, channels);
      else if (mix)
        MixChannels(point, withRms, channels);
    }
    const bool even = (x & 1) == 0;
    for (int i = 0; i < lanes; ++i) {
      // Only the first lanes channels are read; with merge or mix there is one lane, and channel 0
      // holds the combined values.
      float upper = have ? Magnitude(point.max[i]) : 0.0f;
      float lower = have ? Magnitude(point.min[i]) : 0.0f;
      if (zoom != 1.0f) {
        // Example: a peak of 0.6 at zoom 2 gives 1.2, which is capped to 0.99.
        upper = std::clamp(upper * zoom, 0.0f, kMaxZoomedPeak);
        lower = std::clamp(lower * zoom, 0.0f, kMaxZoomedPeak);
      }
      // Symmetric mode mirrors the larger side onto both sides.
      if (symmetric) upper = lower = std::max(upper, lower);
      // Extents are in pixels, one short of the scaled value: with h 50, a peak of 0.5 reaches 24
      // pixels from the centre.
      double U = h * upper - 1;
      double L = h * lower - 1;
      const bool silent = upper < kSilence && lower < kSilence;
      if (silent) U = L = 0;
      const double c = centre(i);

      // Outline draws only the edges, Interlace a full bar on even columns and Plain a full bar on
      // every column; the other styles draw the upper half on even columns and the lower half on
      // odd ones.
      switch (style) {
        case wfsOutline:
          break;
        case wfsInterlace:
          if (even) upperFill.emplace_back(x, c - U, x, c + L);
          break;
        case wfsPlain:
          upperFill.emplace_back(x, c - U, x, c + L);
          break;
        default:  // Classic, Solid and Solid levels look alike
          if (even)
            upperFill.emplace_back(x, c - U, x, c);
          else
            lowerFill.emplace_back(x, c, x, c + L);
          break;
      }

      LaneEdge& e = edges[i];
      // A silent column closes both edge runs and adds a flat piece along the centre from the
      // previous column.
      if (silent) {
        endRun(e.upper);
        endRun(e.lower);
        flat.emplace_back(e.prevX, c, x, c);
      } else {
        // A new run starts at the previous column's point, so the edge leaves from where the flat
        // line stopped.
        if (e.upper.empty()) e.upper.emplace_back(e.prevX, c - e.prevU);
        if (e.lower.empty()) e.lower.emplace_back(e.prevX, c + e.prevL);
        e.upper.emplace_back(x, c - U);
        e.lower.emplace_back(x, c + L);
      }
      e.prevX = x;
      e.prevU = U;
      e.prevL = L;
    }
  }
  // Runs still open at the right edge are kept too; endRun drops any run with fewer than two
  // points.
  for (LaneEdge& e : edges) {
    endRun(e.upper);
    endRun(e.lower);
  }

  // Fills and the silent stretches without smoothing, the edges smoothed.
  p.setPen(drawing::MakePen(theme.GetArgb(ThemeElement::WaveUpper)));
  drawing::DrawLines(p, upperFill);
  p.setPen(drawing::MakePen(theme.GetArgb(ThemeElement::WaveLower)));
  drawing::DrawLines(p, lowerFill);
  const QPen solid = drawing::MakePen(theme.GetArgb(ThemeElement::WaveSolid));
  p.setPen(solid);
  drawing::DrawLines(p, flat);
  drawing::SetAntiAlias(p, true);
  for (const std::vector<QPointF>& run : runs) drawing::DrawPolyline(p, run);

  drawing::SetAntiAlias(p, false);
  if (theme.IsDefined(ThemeElement::Wave0dBLine)) {
    std::vector<QLineF> zero;
    for (int i = 0; i < lanes; ++i) zero.emplace_back(0, centre(i), W, centre(i));
    p.setPen(drawing::MakePen(theme.GetArgb(ThemeElement::Wave0dBLine)));
    drawing::DrawLines(p, zero);
  }
  // Anti-aliasing is left on, as DrawWaveformPicture set it before the call.
  drawing::SetAntiAlias(p, true);
}

void DrawNotes(QPainter& p, const VizSettings& s, const Theme& theme, const PeakScanResult& r) {
  const double W = p.device()->width();
  const double H = p.device()->height();
  // Rows in order of first appearance. Pitches above 127 and instruments
  // above 63 only come from a damaged cache entry and have no row.
  std::array<int, kPitchCount> pitchRow;
  std::array<int, kInstrumentCount> instrumentRow;
  pitchRow.fill(-1);
  instrumentRow.fill(-1);
  int pitchRows = 0, instrumentRows = 0;
  auto usable = [](const noteDataItem_t& n) {
    return n.note < kPitchCount && n.instrument < kInstrumentCount && std::isfinite(n.time);
  };
  for (const noteDataItem_t& n : r.notes) {
    if (!usable(n)) continue;
    // Rows are numbered in the order the notes first use a pitch or instrument, not by its value.
    if (pitchRow[n.note] < 0) pitchRow[n.note] = pitchRows++;
    if (instrumentRow[n.instrument] < 0) instrumentRow[n.instrument] = instrumentRows++;
  }
  // With no usable note, nothing is drawn over the background.
  if (pitchRows == 0 || instrumentRows == 0) return;

  const double instrumentHeight = H / instrumentRows;
  const double pitchHeight = H / pitchRows;
  const bool byTrack = s.eventsMode != kEventsByPitch;
  double gap = 0;
  if (byTrack) {
    p.setPen(drawing::MakePen(theme.GetArgb(ThemeElement::WaveTrackLine)));
    // Track separator lines, and the one-pixel gap above and below each note line, appear only
    // when rows are at least 5 pixels tall.
    if (instrumentHeight >= 5) {
      std::vector<QLineF> lines;
      for (double y = 0; y < H; y += instrumentHeight) lines.emplace_back(0, y, W, y);
      drawing::DrawLines(p, lines);
      gap = 1;
    }
  }

  drawing::SetAntiAlias(p, false);
  const double rowHeight = byTrack ? instrumentHeight : pitchHeight;
  // Each note line takes the row height truncated to whole pixels, but at least 2 pixels.
  const double lineHeight = std::max(2.0, std::trunc(rowHeight));
  // One batch per alpha value: velocity 0..64 maps onto 175..255.
  std::array<std::vector<QLineF>, 256> byAlpha;
  for (const noteDataItem_t& n : r.notes) {
    if (!usable(n)) continue;
    // time is a fraction of the whole width.
    const double x = double(n.time) * W;
    const double y =
        byTrack ? instrumentRow[n.instrument] * instrumentHeight : pitchRow[n.note] * pitchHeight;
    // Example: velocity 0 gives 175, 32 gives 215, and 64 or more gives 255; negative values clamp
    // to 175.
    const int alpha = int(std::clamp(n.velocity / 64.0, 0.0, 1.0) * 80 + 175);
    byAlpha[alpha].emplace_back(x, y + gap, x, y + lineHeight - gap);
  }
  const drawing::Argb lower = theme.GetArgb(ThemeElement::WaveLower);
  // The pen changes once per alpha in use rather than once per note.
  for (int alpha = 0; alpha < 256; ++alpha) {
    if (byAlpha[alpha].empty()) continue;
    p.setPen(drawing::MakePen(drawing::WithAlpha(lower, alpha)));
    drawing::DrawLines(p, byAlpha[alpha]);
  }
  drawing::SetAntiAlias(p, true);
}

}  // namespace

double XToPosition(double x, double width, double start, double end, bool* clamped) {
  if (clamped) *clamped = false;
  // The test !(width > 0) also catches a NaN width.
  if (!(width > 0) || start == end) return 0.0;
  // Example: column 50 of 100, showing 0.2..0.6, gives 0.4.
  double pos = start + (end - start) * x / width;
  // A NaN from a non-finite range becomes 0.
  if (std::isnan(pos)) pos = 0.0;
  if (pos < 0.0 || pos > 1.0) {
    if (clamped) *clamped = true;
    pos = std::clamp(pos, 0.0, 1.0);
  }
  return pos;
}

bool InterpolatePeak(const std::vector<peakDataItem_t>& points, double position,
                     peakDataItem_t& out, bool withRms, int channels) {
  if (points.empty()) return false;
  channels = std::clamp(channels, 0, kPeakMaxChannels);
  // Positions are floats: compare in float, so that a position asked for
  // exactly (as a double) is "at" its point.
  const float key = float(position);
  // lower_bound finds the first point at or after the position; a point at exactly the key becomes
  // the lower neighbour.
  auto it = std::lower_bound(points.begin(), points.end(), key,
                             [](const peakDataItem_t& p, float k) { return p.position < k; });
  if (it == points.end()) return false;
  const peakDataItem_t *lo, *hi;
  if (it->position > key) {
    if (it == points.begin()) return false;
    hi = &*it;
    lo = &*(it - 1);
  } else {
    // At exactly the last point there is no upper neighbour, so the call fails.
    if (it + 1 == points.end()) return false;
    lo = &*it;
    hi = &*(it + 1);
  }
  const double span = double(hi->position) - double(lo->position);
  // Example: neighbours at 0.2 and 0.4 with position 0.3 give f 0.5; duplicate positions give a
  // zero span and f 0.
  const double f = span == 0.0 ? 0.0 : (position - lo->position) / span;
  out.Reset();
  // Within 1 % of the span from the lower point, its values are copied rather than blended.
  if (std::fabs(f) < 0.01) {
    for (int c = 0; c < channels; ++c) {
      out.min[c] = lo->min[c];
      out.max[c] = lo->max[c];
      if (withRms) out.rms[c] = lo->rms[c];
    }
  } else {
    const float ff = float(f);
    for (int c = 0; c < channels; ++c) {
      out.min[c] = lo->min[c] + (hi->min[c] - lo->min[c]) * ff;
      out.max[c] = lo->max[c] + (hi->max[c] - lo->max[c]) * ff;
      if (withRms) out.rms[c] = lo->rms[c] + (hi->rms[c] - lo->rms[c]) * ff;
    }
  }
  // The output carries the asked position, not the position of either point.
  out.position = float(position);
  return true;
}

void MergeChannels(peakDataItem_t& point, bool withRms, int channels) {
  channels = std::clamp(channels, 0, kPeakMaxChannels);
  for (int c = 1; c < channels; ++c) {
    // Example: mins of -0.3 and -0.8 and maxes of 0.5 and 0.2 leave channel 0 with -0.8..0.5.
    point.min[0] = std::min(point.min[0], point.min[c]);
    point.max[0] = std::max(point.max[0], point.max[c]);
    if (withRms) point.rms[0] = std::max(point.rms[0], point.rms[c]);
  }
}

void MixChannels(peakDataItem_t& point, bool withRms, int channels) {
  channels = std::clamp(channels, 0, kPeakMaxChannels);
  if (channels == 0) return;
  float mn = 0, mx = 0, rms = 0;
  for (int c = 0; c < channels; ++c) {
    mn += point.min[c];
    mx += point.max[c];
    // RMS is summed even without withRms, but only stored with it.
    rms += point.rms[c];
  }
  // Example: maxes of 0.6 and 0.2 mix to 0.4.
  point.min[0] = std::clamp(mn / channels, -1.0f, 1.0f);
  point.max[0] = std::clamp(mx / channels, -1.0f, 1.0f);
  if (withRms) point.rms[0] = std::clamp(rms / channels, -1.0f, 1.0f);
}

int WaveformLaneCount(std::uint32_t channels, std::uint32_t waveformFlags) {
  if (waveformFlags & (kWaveformMonoMerge | kWaveformMonoMix)) return 1;
  // Zero channels still give one lane, and more than kPeakMaxChannels are cut to that many.
  return int(std::clamp<std::uint32_t>(channels, 1, kPeakMaxChannels));
}

void DrawWaveformPicture(QImage& image, const VizSettings& settings, const Theme& theme,
                         const PeakScanResult* result, double start, double end, bool withRms) {
  if (image.isNull()) return;
  QPainter p(&image);
  // The background is drawn before the result is checked, so a missing result leaves only the
  // background.
  DrawBackground(p, theme, settings.waveformFlags, image.width(), image.height());
  if (result == nullptr || result->channels == 0) return;
  const int channels = int(std::min<std::uint32_t>(result->channels, kPeakMaxChannels));
  const int lanes = WaveformLaneCount(result->channels, settings.waveformFlags);
  drawing::SetAntiAlias(p, true);
  // The events view falls back to the waveform when the result has no notes.
  if (settings.vizType == vizEvents && !result->notes.empty())
    DrawNotes(p, settings, theme, *result);
  else if (!result->points.empty())
    DrawWave(p, settings, theme, *result, channels, lanes, start, end, withRms);
}

bool WaveformRenderer::Render(bool force, std::uint64_t cid, int width, int height) {
  // cid 0 is never looked up.
  if (cid == 0 || width < 1 || height < 1) return false;
  if (!force && !peaks_.IsSignaled()) return false;
  // The lock is held to the end of Render, so the result pointer stays valid while drawing.
  SharedObjectLock<PeakResultMap> lock(peaks_);
  const PeakResultMap& map = peaks_.Get();
  auto it = map.find(cid);
  const bool found = it != map.end();
  // An unforced render needs a result with channels; a forced one draws the background without
  // one.
  if (!force && !(found && it->second.channels != 0)) return false;
  const PeakScanResult* result = (found && it->second.channels != 0) ? &it->second : nullptr;

  // The image is recreated only when the size changes; otherwise the old one is painted over.
  if (picture_.width() != width || picture_.height() != height)
    picture_ = drawing::CreateSurface(width, height);
  if (picture_.isNull()) return false;
  DrawWaveformPicture(picture_, settings_, theme_, result, start_, end_, rms_);
  // A forced render leaves the event set, so the next unforced one still picks up the published
  // change.
  if (!force) peaks_.ResetSignal();
  return true;
}

}  // namespace render
