// Pictures of the renderers drawn headless from fake data: waveform, events
// view, analyzer, level meter and their drawing surface. Pixels are sampled
// inside fills and on aliased lines, never on anti-aliased edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <thread>
#include <vector>

#include <QGuiApplication>

#include "RenderFixtures.h"
#include "render/GoAnalyzer.h"
#include "render/GoLevelMeter.h"
#include "render/GraphicsObject.h"
#include "render/WaveformRenderer.h"

using namespace core;
using namespace render;
using namespace audio;

using namespace renderfix;

namespace {

// ---- Graphics objects -------------------------------------------------------

class Probe : public GraphicsObject {
 public:
  // Probe is a minimal concrete GraphicsObject whose Render only reports IsReady, so the base
  // class's surface, size and hover state can be checked on their own. Resources are created in
  // the constructor and freed in the destructor, which keeps GdiplusObject::InstanceCount balanced
  // over its lifetime.
  explicit Probe(const Theme& t) : GraphicsObject(t) { CreateResources(); }
  ~Probe() override { FreeResources(); }
  bool Render() override { return IsReady(); }
};

// Instance counts are compared against a snapshot rather than zero, so objects from other tests do
// not matter. Each live object adds one, and leaving the inner scope must restore the snapshot.
TEST(GraphicsObject, ResizeClampsAndKeepsTheSurfaceWhenNothingChanges) {
  auto theme = LoadTheme();
  const int before = GdiplusObject::InstanceCount();
  {
    Probe g(*theme);
    GoWaveform w(*theme);
    EXPECT_EQ(GdiplusObject::InstanceCount(), before + 2);
    // Before any Resize there is no surface, so the object is not ready, Render fails and
    // ResizeSurface has nothing to resize.
    EXPECT_FALSE(g.IsReady());
    EXPECT_FALSE(g.Render());
    EXPECT_FALSE(g.ResizeSurface(5, 5));  // no surface yet

    // Zero and negative sizes are accepted and clamped to one pixel in each direction; the height
    // is then 1 in both its integer and float forms.
    EXPECT_TRUE(g.Resize(0, -5, true));
    EXPECT_EQ(g.GetWidth(), 1);
    EXPECT_EQ(g.GetHeight(), 1);
    EXPECT_FLOAT_EQ(g.GetHeightF(), 1.0f);

    ASSERT_TRUE(g.Resize(20, 10, false));
    // The buffer address is kept so that the unchanged Resize below can be shown to reuse the same
    // pixels instead of reallocating.
    const uchar* bits = g.GetSurface().constBits();
    EXPECT_FALSE(g.Resize(20, 10, true));
    EXPECT_EQ(g.GetSurface().constBits(), bits);
    EXPECT_TRUE(g.Resize(30, 10, true));
    EXPECT_EQ(g.GetWidth(), 30);

    // SetHover stores the mouse position; ResetHover clears hovering and puts the x coordinate
    // back to -1.
    g.SetHover(4, 5);
    EXPECT_TRUE(g.IsHovering());
    EXPECT_EQ(g.GetMouseX(), 4);
    g.ResetHover();
    EXPECT_FALSE(g.IsHovering());
    EXPECT_EQ(g.GetMouseX(), -1);

    // A GoWaveform with no peak data still renders on a 4 by 4 surface, and its centre pixel reads
    // the theme's WaveLower colour.
    ASSERT_TRUE(w.Resize(4, 4, false));
    EXPECT_TRUE(w.Render());
    EXPECT_TRUE(PixelIs(w.GetSurface(), 2, 2, kGreen));
  }
  EXPECT_EQ(GdiplusObject::InstanceCount(), before);
}

// ---- Waveform ----------------------------------------------------------------

peakDataItem_t Point(float position, std::vector<std::pair<float, float>> minMax) {
  // Reset runs first, so channels not given in minMax keep their reset values; pairs beyond the
  // eighth are ignored because the arrays hold eight channels.
  peakDataItem_t p;
  p.Reset();
  p.position = position;
  for (std::size_t c = 0; c < minMax.size() && c < 8; ++c) {
    p.min[c] = minMax[c].first;
    p.max[c] = minMax[c].second;
  }
  return p;
}

// A result whose points all carry the same extents.
PeakScanResult Flat(int channels, float lo, float hi, int count = 3) {
  PeakScanResult r;
  r.channels = uint32_t(channels);
  // One min/max pair per channel, capped at eight to match Point; with 12 channels the points
  // carry 8 pairs.
  std::vector<std::pair<float, float>> mm(std::size_t(std::min(channels, 8)), {lo, hi});
  // Positions spread evenly from 0 to 1: three points sit at 0, 0.5 and 1.
  for (int i = 0; i < count; ++i) r.points.push_back(Point(float(i) / (count - 1), mm));
  return r;
}

// kWaveformSolidBg is always added, so the background is the flat WaveSolidBg grey that the pixel
// checks compare against.
VizSettings Solid(int style, uint32_t flags = 0) {
  VizSettings s;
  s.waveformStyle = style;
  s.waveformFlags = flags | kWaveformSolidBg;
  return s;
}

// A fresh premultiplied ARGB image is drawn into and returned; its initial pixels are never
// cleared here, so every check relies on the renderer painting the whole background.
QImage Draw(const VizSettings& s, const Theme& t, const PeakScanResult* r, int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  DrawWaveformPicture(image, s, t, r, 0.0, 1.0, false);
  return image;
}

TEST(Waveform, StylesFillTheirColumns) {
  auto theme = LoadTheme();
  const PeakScanResult r = Flat(1, -0.5f, 0.5f);
  // H 64, one lane: centre 32, extents 32 * 0.5 - 1 = 15.
  const QImage classic = Draw(Solid(wfsClassic), *theme, &r, 40, 64);
  // Columns 4 to 35 keep clear of the image's left and right edges. Row 25 lies inside the upper
  // extent (rows 17 to 32) and row 40 inside the lower one (32 to 47).
  for (int x = 4; x < 36; ++x) {
    const bool even = x % 2 == 0;
    // Classic alternates columns: even columns draw the upper half in WaveUpper red, odd columns
    // the lower half in WaveLower green.
    EXPECT_TRUE(PixelIs(classic, x, 25, even ? kRed : kGrey));
    EXPECT_TRUE(PixelIs(classic, x, 40, even ? kGrey : kGreen));
  }
  const QImage plain = Draw(Solid(wfsPlain), *theme, &r, 40, 64);
  const QImage interlace = Draw(Solid(wfsInterlace), *theme, &r, 40, 64);
  const QImage outline = Draw(Solid(wfsOutline), *theme, &r, 40, 64);
  // Plain fills both halves red; interlace keeps only even columns in the lower half; outline
  // leaves the inside grey and, as the count below shows, uses neither red nor green.
  for (int x = 4; x < 36; ++x) {
    EXPECT_TRUE(PixelIs(plain, x, 25, kRed));
    EXPECT_TRUE(PixelIs(plain, x, 40, kRed));
    EXPECT_TRUE(PixelIs(interlace, x, 40, x % 2 == 0 ? kRed : kGrey));
    EXPECT_TRUE(PixelIs(outline, x, 25, kGrey));
    EXPECT_TRUE(PixelIs(outline, x, 40, kGrey));
  }
  EXPECT_EQ(CountPixels(outline, kRed) + CountPixels(outline, kGreen), 0);
}

TEST(Waveform, MergeIsTheUnionAndMixTheAverage) {
  auto theme = LoadTheme();
  PeakScanResult r;
  r.channels = 2;
  for (float pos : {0.0f, 1.0f}) r.points.push_back(Point(pos, {{-0.1f, 0.5f}, {-0.5f, 0.1f}}));
  // Plain fills from centre - U to centre + L. Merge: U = L = 15; mix:
  // U = L = 32 * 0.3 - 1 = 8.6.
  const QImage merged = Draw(Solid(wfsPlain, kWaveformMonoMerge), *theme, &r, 20, 64);
  const QImage mixed = Draw(Solid(wfsPlain, kWaveformMonoMix), *theme, &r, 20, 64);
  for (int x = 3; x < 17; ++x) {
    // Merge takes the union [-0.5, 0.5]; mix averages the maxima (0.5 + 0.1) / 2 = 0.3 and the
    // minima to -0.3. Row 20 is 12 above centre: inside 15, outside 8.6; row 26 is 6 above, inside
    // 8.6.
    EXPECT_TRUE(PixelIs(merged, x, 32 - 12, kRed));
    EXPECT_TRUE(PixelIs(merged, x, 32 + 12, kRed));
    EXPECT_TRUE(PixelIs(mixed, x, 32 - 12, kGrey));
    EXPECT_TRUE(PixelIs(mixed, x, 32 + 12, kGrey));
    EXPECT_TRUE(PixelIs(mixed, x, 32 - 6, kRed));
  }
  // Two channels without merge: two lanes of half height.
  const QImage stereo = Draw(Solid(wfsPlain), *theme, &r, 20, 64);
  // Each lane is 32 high with centre 16: the upper extent 16 * 0.5 - 1 = 7 reaches row 9, while
  // the lower 16 * 0.1 - 1 = 0.6 stays above row 19.
  EXPECT_TRUE(PixelIs(stereo, 10, 16 - 5, kRed));
  EXPECT_TRUE(PixelIs(stereo, 10, 16 + 3, kGrey));  // channel 0 lower is only 0.1
}

TEST(Waveform, LanesAndSilence) {
  // Twelve channels are capped at 8 lanes, mixing gives one lane, and zero channels still give one
  // lane.
  EXPECT_EQ(WaveformLaneCount(12, 0), 8);
  EXPECT_EQ(WaveformLaneCount(2, kWaveformMonoMix), 1);
  EXPECT_EQ(WaveformLaneCount(0, 0), 1);

  auto theme = LoadTheme();
  const PeakScanResult twelve = Flat(12, -0.5f, 0.5f);
  // 160 rows over 8 lanes give 20 per lane, half-height 10 and extents 10 * 0.5 - 1 = 4. Lane
  // centres are 10 + 20 * lane, so 2 above centre is red and the row 9 above centre is background.
  const QImage lanes = Draw(Solid(wfsPlain), *theme, &twelve, 20, 160);  // h 10
  for (int lane = 0; lane < 8; ++lane) {
    EXPECT_TRUE(PixelIs(lanes, 10, 10 + 20 * lane - 2, kRed)) << lane;
    EXPECT_TRUE(PixelIs(lanes, 10, 20 * lane + 1, kGrey)) << lane;
  }

  // Below 2^-12 everywhere: one flat aliased WaveSolid line per lane centre.
  const PeakScanResult quiet = Flat(2, -0.0002f, 0.0002f);
  // 0.0002 is below 2^-12, about 0.000244. With two lanes of 32 the lines lie at rows 16 and 48,
  // and rows three pixels away stay grey.
  const QImage q = Draw(Solid(wfsClassic), *theme, &quiet, 20, 64);
  for (int x = 2; x < 18; ++x) {
    EXPECT_TRUE(PixelIs(q, x, 16, kBlue));
    EXPECT_TRUE(PixelIs(q, x, 48, kBlue));
    EXPECT_TRUE(PixelIs(q, x, 13, kGrey));
    EXPECT_TRUE(PixelIs(q, x, 19, kGrey));
  }
  EXPECT_EQ(CountPixels(q, kRed) + CountPixels(q, kGreen), 0);

  // Damaged values draw as silence, not as garbage.
  PeakScanResult bad = Flat(1, -0.5f, 0.5f);
  // A NaN maximum and an infinite minimum in every point must give the blue silence line at the
  // centre and no red waveform fill.
  for (peakDataItem_t& p : bad.points) {
    p.max[0] = std::numeric_limits<float>::quiet_NaN();
    p.min[0] = -std::numeric_limits<float>::infinity();
  }
  const QImage b = Draw(Solid(wfsPlain), *theme, &bad, 20, 64);
  EXPECT_TRUE(PixelIs(b, 10, 32, kBlue));
  EXPECT_EQ(CountPixels(b, kRed), 0);
}

TEST(Waveform, ZoomIsLimitedAndNonFiniteZoomIsOne) {
  auto theme = LoadTheme();
  const PeakScanResult r = Flat(1, -0.5f, 0.5f);
  VizSettings s = Solid(wfsPlain);
  s.vertZoom = 20.0f;  // 0.5 * 20 is held at 0.99: U = 32 * 0.99 - 1 = 30.68
  const QImage z = Draw(s, *theme, &r, 20, 64);
  // Row 3 is 29 above centre and row 60 is 28 below, both inside 30.68.
  EXPECT_TRUE(PixelIs(z, 10, 3, kRed));
  EXPECT_TRUE(PixelIs(z, 10, 60, kRed));
  EXPECT_TRUE(PixelIs(z, 10, 0, kGrey));  // the anti-aliased edge ends in row 1
  // NaN zoom acts as 1: extents 15, so row 20 (12 above centre) is filled and row 14 (18 above) is
  // background.
  s.vertZoom = std::numeric_limits<float>::quiet_NaN();
  const QImage n = Draw(s, *theme, &r, 20, 64);
  EXPECT_TRUE(PixelIs(n, 10, 20, kRed));
  EXPECT_TRUE(PixelIs(n, 10, 14, kGrey));
}

TEST(Waveform, GuideLinesOnlyWhenTheThemeDefinesThem) {
  auto theme = LoadTheme("Wave6dBLine = #ff00ff\nWave0dBLine = #ffff00\n");
  const PeakScanResult r = Flat(1, 0.0f, 0.0f);
  // A one-lane image of height 42 has half-height 21 and no 6 dB line, while height 44
  // (half-height 22) draws it; a theme without Wave6dBLine never draws it.
  const QImage low = Draw(Solid(wfsOutline), *theme, &r, 20, 42);   // h 21
  const QImage high = Draw(Solid(wfsOutline), *theme, &r, 20, 44);  // h 22
  EXPECT_EQ(CountPixels(low, 0xFFFF00FF), 0);
  EXPECT_GT(CountPixels(high, 0xFFFF00FF), 0);
  EXPECT_GT(CountPixels(high, 0xFFFFFF00), 0);  // the 0 dB line over the centre
  auto plain = LoadTheme();
  EXPECT_EQ(CountPixels(Draw(Solid(wfsOutline), *plain, &r, 20, 44), 0xFFFF00FF), 0);

  // The border between lanes, only where the theme has WaveChannelLine.
  auto lined = LoadTheme("WaveChannelLine = #ffff00\n");
  const PeakScanResult two = Flat(2, 0.0f, 0.0f);
  const QImage img = Draw(Solid(wfsOutline), *lined, &two, 20, 64);
  EXPECT_TRUE(PixelIs(img, 5, 32, 0xFFFFFF00));
  EXPECT_TRUE(PixelIs(Draw(Solid(wfsOutline), *plain, &two, 20, 64), 5, 32, kGrey));
}

TEST(Waveform, EventsInRowsWithVelocityAlpha) {
  auto theme = LoadTheme();
  PeakScanResult r = Flat(2, -0.5f, 0.5f);
  // Fields are read as position, pitch, velocity and instrument, so positions 0.25, 0.5 and 0.75
  // land at x 25, 50 and 75 in a 100-wide image.
  r.notes = {{0.25f, 60, 64, 0},
             {0.5f, 64, 0, 0},
             {0.75f, 67, 127, 1},
             {0.375f, 200, 64, 0},
             {0.625f, 60, 64, 99}};  // the last two are damaged
  VizSettings s = Solid(wfsClassic);
  s.vizType = vizEvents;
  s.eventsMode = kEventsByPitch;
  // Three valid pitches (60, 64, 67) make three rows of 20, lowest pitch on top, so their centres
  // are rows 10, 30 and 50.
  const QImage img = Draw(s, *theme, &r, 100, 60);  // rows of 20 by pitch
  EXPECT_TRUE(PixelIs(img, 25, 10, kGreen));        // 60 on top, alpha 255
  EXPECT_TRUE(PixelIs(img, 25, 30, kGrey));
  // Velocity 0: alpha 175 over the grey background.
  EXPECT_TRUE(PixelIs(img, 50, 30, qRgb(40, 215, 40), 2));
  EXPECT_TRUE(PixelIs(img, 50, 10, kGrey));
  EXPECT_TRUE(PixelIs(img, 75, 50, kGreen));
  // The damaged notes at positions 0.375 and 0.625 would land near x 37 and 62; those columns stay
  // grey in every row.
  for (int x : {36, 37, 38, 61, 62, 63}) {  // pitch 200, instrument 99: skipped
    for (int y : {10, 30, 50}) EXPECT_TRUE(PixelIs(img, x, y, kGrey));
  }
  EXPECT_EQ(CountPixels(img, kRed), 0);  // no waveform

  // By track: two instrument rows of 30 with a gap of one pixel.
  s.eventsMode = kEventsByTrack;
  const QImage track = Draw(s, *theme, &r, 100, 60);
  // Instrument 0 (x 25 and 50) takes the top row centred at 15 and instrument 1 (x 75) the bottom
  // one centred at 45.
  EXPECT_TRUE(PixelIs(track, 25, 15, kGreen));
  EXPECT_TRUE(PixelIs(track, 75, 45, kGreen));
  EXPECT_TRUE(PixelIs(track, 75, 15, kGrey));

  // The events view falls back to the waveform without notes.
  r.notes.clear();
  EXPECT_GT(CountPixels(Draw(s, *theme, &r, 100, 60), kRed), 0);
}

TEST(Waveform, InterpolationAndPositions) {
  std::vector<peakDataItem_t> pts = {Point(0.2f, {{-0.2f, 0.2f}}), Point(0.6f, {{-0.6f, 1.0f}})};
  peakDataItem_t out;
  // Points sit at 0.2 and 0.6. Halfway at 0.4 the max is (0.2 + 1.0) / 2 = 0.6 and the min (-0.2 -
  // 0.6) / 2 = -0.4; positions before the first or at or after the last return false, as does an
  // empty list.
  ASSERT_TRUE(InterpolatePeak(pts, 0.2, out, false, 1));  // at a point
  EXPECT_FLOAT_EQ(out.max[0], 0.2f);
  ASSERT_TRUE(InterpolatePeak(pts, 0.4, out, false, 1));  // halfway
  EXPECT_NEAR(out.max[0], 0.6f, 1e-6);
  EXPECT_NEAR(out.min[0], -0.4f, 1e-6);
  EXPECT_NEAR(out.position, 0.4f, 1e-6);
  ASSERT_TRUE(InterpolatePeak(pts, 0.2039, out, false, 1));  // within 1 %: copied
  EXPECT_FLOAT_EQ(out.max[0], 0.2f);
  EXPECT_FALSE(InterpolatePeak(pts, 0.1, out, false, 1));  // before the first
  EXPECT_FALSE(InterpolatePeak(pts, 0.6, out, false, 1));  // at the last
  EXPECT_FALSE(InterpolatePeak(pts, 0.7, out, false, 1));
  EXPECT_FALSE(InterpolatePeak({}, 0.5, out, false, 1));

  bool clamped = true;
  // The position is start + x / width * (end - start): 50 / 200 = 0.25, and 0.2 + 100 / 200 * 0.4
  // = 0.4. An x past the width gives 1.0 and sets the clamped flag; zero width or an empty range
  // gives 0.
  EXPECT_DOUBLE_EQ(XToPosition(50, 200, 0, 1, &clamped), 0.25);
  EXPECT_FALSE(clamped);
  EXPECT_DOUBLE_EQ(XToPosition(300, 200, 0, 1, &clamped), 1.0);
  EXPECT_TRUE(clamped);
  EXPECT_DOUBLE_EQ(XToPosition(50, 0), 0.0);
  EXPECT_DOUBLE_EQ(XToPosition(50, 200, 0.5, 0.5), 0.0);
  EXPECT_DOUBLE_EQ(XToPosition(100, 200, 0.2, 0.6), 0.4);
}

// Render takes a force flag, a cid and a size. It fails for cid 0, for zero width, and unforced
// while the peak event is not signalled.
TEST(Waveform, RendererLocksFindsAndResetsTheEventOnlyWhenUnforced) {
  auto theme = LoadTheme();
  PeakResults peaks;
  VizSettings s = Solid(wfsPlain);
  WaveformRenderer renderer(s, *theme, peaks);
  EXPECT_FALSE(renderer.Render(true, 0, 20, 20));   // no cid
  EXPECT_FALSE(renderer.Render(true, 7, 0, 20));    // no surface
  EXPECT_FALSE(renderer.Render(false, 7, 20, 20));  // no event

  // Forced without data: background only.
  ASSERT_TRUE(renderer.Render(true, 7, 20, 64));
  // Forced with no data for cid 7, every one of the 20 * 64 pixels is background.
  EXPECT_EQ(CountPixels(renderer.GetPicture(), kGrey), 20 * 64);

  PublishAndSignal(peaks, [](PeakResultMap& m) { m[7] = Flat(1, -0.5f, 0.5f); });
  ASSERT_TRUE(renderer.Render(true, 7, 20, 64));
  EXPECT_TRUE(PixelIs(renderer.GetPicture(), 10, 25, kRed));
  // A forced render draws without consuming the event; the unforced one consumes it, after which a
  // second unforced render has nothing to do.
  EXPECT_TRUE(peaks.IsSignaled());  // a forced render leaves the event
  ASSERT_TRUE(renderer.Render(false, 7, 20, 64));
  EXPECT_FALSE(peaks.IsSignaled());
  EXPECT_FALSE(renderer.Render(false, 7, 20, 64));

  // Another file's data signals, but this cid has none: wait for it.
  PublishAndSignal(peaks, [](PeakResultMap& m) { m[8].channels = 0; });
  // An entry with zero channels counts as no data: the unforced render fails and leaves the event
  // signalled, and a forced one draws only background.
  EXPECT_FALSE(renderer.Render(false, 8, 20, 64));
  EXPECT_TRUE(peaks.IsSignaled());
  ASSERT_TRUE(renderer.Render(true, 8, 20, 64));  // forced: background
  EXPECT_EQ(CountPixels(renderer.GetPicture(), kRed), 0);
}

// ---- The playing channel, faked -----------------------------------------------

class FakeChannel : public ChannelDataSource {
 public:
  // IsActive also needs a nonzero handle, so handle 0 is never active.
  bool active = true;
  // Setting infoOk to false makes GetInfo fail, which the analyzer checks reset to default count
  // and rate 0.
  bool infoOk = true;
  int frequency = 48000;
  int channels = 2;
  // Sample k of a float read; NaN-free unless a test says otherwise.
  std::function<float(std::size_t)> sample = [](std::size_t) { return 0.0f; };
  std::size_t shortRead = 0;  // when nonzero, at most this many bytes per read
  std::vector<float> fft;     // FFT values; missing ones read as 0
  bool fftFails = false;
  // The read counters let checks see whether a fetch actually called GetData.
  int fftReads = 0;
  int floatReads = 0;

  bool IsActive(Handle h) const override { return h != 0 && active; }
  bool GetInfo(Handle h, Info& info) const override {
    if (!infoOk) return false;
    info.frequency = frequency;
    info.channels = channels;
    return true;
  }
  std::int64_t GetData(Handle h, void* buffer, std::uint32_t length) override {
    // A length carrying kDataFft256 is an FFT request for 128 << (length - kDataFft256) values, so
    // kDataFft256 + 4 writes 2048 floats and returns 8192 bytes; failure returns -1.
    if (length & kDataFft256) {
      ++fftReads;
      if (fftFails) return -1;
      const std::size_t n = std::size_t(128) << (length - kDataFft256);
      float* out = static_cast<float*>(buffer);
      for (std::size_t i = 0; i < n; ++i) out[i] = i < fft.size() ? fft[i] : 0.0f;
      return std::int64_t(n * 4);
    }
    ++floatReads;
    // Otherwise the kDataFloat bit is removed to get a byte count, capped by shortRead. The index
    // k runs across interleaved channels, so with two channels even k are left samples.
    std::size_t bytes = length & ~kDataFloat;
    if (shortRead != 0) bytes = std::min(bytes, shortRead);
    float* out = static_cast<float*>(buffer);
    for (std::size_t k = 0; k < bytes / 4; ++k) out[k] = sample(k);
    return std::int64_t(bytes);
  }
  std::uint64_t SecondsToBytes(Handle h, double seconds) const override {
    // Seconds become whole frames before scaling by channels and 4 bytes per float: 0.1 s at 48000
    // Hz in stereo is 4800 * 2 * 4 = 38400 bytes.
    return std::uint64_t(seconds * frequency) * std::uint64_t(channels) * 4;
  }
};

// ---- Level meter ----------------------------------------------------------------

std::unique_ptr<Theme> MeterTheme(const std::string& extra = "") {
  // The meter colours are kept apart: red shows where the bar is lit, green is the peak and blue
  // the dividers, so each can be counted separately.
  return LoadTheme(
      "LevelMeterBg = #808080\nLevelMeterBarBg = #f00\nLevelMeterPeak = #0f0\n"
      "LevelMeterDivider = #00f\n" +
      extra);
}

// A fresh mono meter gets one block of a constant amplitude; the returned smoothed value starts
// from the -150 floor, which the expected values below rely on.
float SmoothedAfterOneUpdate(float amplitude) {
  auto theme = MeterTheme();
  FakeChannel ch;
  ch.channels = 1;
  ch.sample = [amplitude](std::size_t) { return amplitude; };
  GoLevelMeter meter(*theme, &ch);
  EXPECT_TRUE(meter.SetChannel(1));
  EXPECT_TRUE(meter.Update());
  return meter.GetLevels()[0].smoothed.value;
}

TEST(LevelMeter, LevelsRiseAndFallOnTheDecibelScale) {
  auto theme = MeterTheme();
  FakeChannel ch;
  ch.channels = 1;
  ch.sample = [](std::size_t k) { return float(std::sin(double(k) * 0.3)); };
  GoLevelMeter meter(*theme, &ch);
  ASSERT_TRUE(meter.SetChannel(1));
  ASSERT_TRUE(meter.Resize(20, 41, false));
  // Eight blocks of a unit sine fill the 41-high bar, so rows 3 and 39 are both lit.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(meter.Update());
  ASSERT_TRUE(meter.Render());
  EXPECT_TRUE(PixelIs(meter.GetSurface(), 10, 3, kRed));  // a full bar
  EXPECT_TRUE(PixelIs(meter.GetSurface(), 10, 39, kRed));

  // -65 dBFS and below: an empty bar, however long it plays.
  const float quiet = float(std::pow(10.0, -65.0 / 20.0));
  ch.sample = [quiet](std::size_t) { return quiet; };
  GoLevelMeter low(*theme, &ch);
  ASSERT_TRUE(low.SetChannel(1));
  ASSERT_TRUE(low.Resize(20, 41, false));
  for (int i = 0; i < 50; ++i) low.Update();
  ASSERT_TRUE(low.Render());
  EXPECT_EQ(CountPixels(low.GetSurface(), kRed), 0);

  // Only negative samples: silence for that block.
  EXPECT_FLOAT_EQ(SmoothedAfterOneUpdate(-0.9f), -150.0f);
  // The fast coefficient 0.35 applies above -141 dBFS, 0.55 at and below.
  const float at141 = std::nextafter(float(std::pow(10.0, -141.0 / 20.0)), 0.0f);
  EXPECT_NEAR(SmoothedAfterOneUpdate(at141), -141 * 0.45 - 150 * 0.55, 1e-3);
  const float at140 = float(std::pow(10.0, -140.0 / 20.0));
  EXPECT_NEAR(SmoothedAfterOneUpdate(at140), -140 * 0.65 - 150 * 0.35, 1e-3);
  // NaN and infinite samples leave the level at the -150 floor.
  EXPECT_FLOAT_EQ(SmoothedAfterOneUpdate(std::numeric_limits<float>::quiet_NaN()), -150.0f);
  EXPECT_FLOAT_EQ(SmoothedAfterOneUpdate(std::numeric_limits<float>::infinity()), -150.0f);

  // Stopped: one smoothing step towards the floor per tick, with the
  // coefficient of the last update (0.35 after a jump from silence).
  ch.sample = [](std::size_t) { return 1.0f; };
  GoLevelMeter m(*theme, &ch);
  ASSERT_TRUE(m.SetChannel(1));
  ASSERT_TRUE(m.Update());
  const float before = m.GetLevels()[0].smoothed.value;
  // A constant 1.0 is 0 dB: 0 * 0.65 - 150 * 0.35 = -52.5.
  EXPECT_NEAR(before, -150 * 0.35, 1e-3);
  ch.active = false;
  // Once inactive, Update returns false but still steps: -150 * 0.65 - 52.5 * 0.35 = -115.875.
  EXPECT_FALSE(m.Update());
  EXPECT_NEAR(m.GetLevels()[0].smoothed.value, -150 * 0.65 + before * 0.35, 1e-3);
}

TEST(LevelMeter, ShortReadsUseOnlyTheSamplesDelivered) {
  auto theme = MeterTheme();
  FakeChannel ch;
  ch.channels = 2;
  ch.sample = [](std::size_t k) { return k % 2 == 0 ? 1.0f : 0.0f; };  // left full, right silent
  GoLevelMeter meter(*theme, &ch);
  ASSERT_TRUE(meter.SetChannel(1));
  ASSERT_TRUE(meter.Update());
  EXPECT_GT(meter.GetLevels()[0].smoothed.value, -60.0f);
  // Now a read of one frame only, right loud: the stale left samples of the
  // last block must not count again.
  ch.shortRead = 8;
  ch.sample = [](std::size_t k) { return k == 1 ? 1.0f : 0.0f; };
  ASSERT_TRUE(meter.Update());
  // 8.685889638065037 is 20 / ln 10, so the expected left value is 20 * log10(0.55), about -5.19
  // dB; the right reads 0 dB from its one full sample.
  EXPECT_FLOAT_EQ(meter.GetLevels()[0].db, float(std::log(0.55) * 8.685889638065037));
  EXPECT_FLOAT_EQ(meter.GetLevels()[1].db, 0.0f);
  ch.shortRead = 0;
}

TEST(LevelMeter, BarsAndDividersPerChannel) {
  auto theme = MeterTheme();
  FakeChannel ch;
  // Six channels give six bars and ten are capped at eight.
  for (auto [channels, bars] : {std::pair{6, 6}, std::pair{10, 8}}) {
    ch.channels = channels;
    GoLevelMeter meter(*theme, &ch);
    ASSERT_TRUE(meter.SetChannel(1));
    EXPECT_EQ(int(meter.GetLevels().size()), bars);
    const int W = 24 * bars;
    ASSERT_TRUE(meter.Resize(W, 40, false));
    ASSERT_TRUE(meter.Render());
    std::vector<int> dividers;
    for (int x = 0; x < W; ++x)
      if (meter.GetSurface().pixel(x, 20) == kBlue) dividers.push_back(x);
    std::vector<int> want;
    // With W = 24 * bars the dividers fall at i * W / bars, every 24 pixels: for 8 bars at 24, 48
    // and so on up to 168.
    for (int i = 1; i < bars; ++i) want.push_back(i * W / bars);
    EXPECT_EQ(dividers, want) << channels << " channels";
    EXPECT_TRUE(PixelIs(meter.GetSurface(), 5, 0, kBlue));  // along the top
  }
  GoLevelMeter none(*theme, &ch);
  // Handle 0 is rejected, and without a channel Update fails; Render fails for lack of a surface.
  // A channel reporting zero channels is rejected even with a valid handle.
  EXPECT_FALSE(none.SetChannel(0));
  EXPECT_FALSE(none.Update());
  EXPECT_FALSE(none.Render());  // no surface
  ch.channels = 0;
  EXPECT_FALSE(none.SetChannel(1));

  none.SetLevelerTarget(0.35f);
  EXPECT_FLOAT_EQ(none.GetLevelerTarget(), 0.35f);
  // A target of 7.0 is clamped to 1.0, and the gain stays 1.0.
  none.SetLevelerTarget(7.0f);
  EXPECT_FLOAT_EQ(none.GetLevelerTarget(), 1.0f);
  EXPECT_FLOAT_EQ(none.GetLevelerGain(), 1.0f);  // every leveler choice: 100 %
}

// ---- Analyzer ---------------------------------------------------------------------

constexpr QRgb kMagenta = 0xFFFF00FF;
constexpr QRgb kYellow = 0xFFFFFF00;

// The curve is magenta on grey and the hover line yellow, so each piece is separable by colour.
std::unique_ptr<Theme> AnalyzerTheme() {
  return LoadTheme(
      "AnalyzerSolid = #f0f\nAnalyzerSolidBg = #808080\nHoverCursorLine = #ff0\n"
      "HoverCursorTimeBg = #000\nHoverCursorTimeText = #fff\n");
}

TEST(Analyzer, FastRootAndBinChoices) {
  struct Case {
    float in, out;
  } roots[] = {{1.0f, 1.0f}, {4.0f, 2.0f}, {2.0f, 1.5f}, {0.5f, 0.75f}, {16.0f, 4.0f}};
  // FastRoot matches the square root at 1, 4 and 16 but approximates between: 1.5 for 2 and 0.75
  // for 0.5, against 1.414 and 0.707.
  for (const Case& c : roots) EXPECT_FLOAT_EQ(GoAnalyzer::FastRoot(c.in, 2), c.out) << c.in;

  auto theme = AnalyzerTheme();
  FakeChannel ch;
  GoAnalyzer a(*theme, &ch);
  EXPECT_EQ(a.GetFftCount(), 2048);
  // 1000 bins are refused and the count stays 2048. The flag's low bits hold log2(count / 128): 4
  // for 2048, 0 for 128 and 6 for 8192.
  EXPECT_FALSE(a.SetFftBins(1000, false));
  EXPECT_EQ(a.GetFftCount(), 2048);
  EXPECT_EQ(a.GetFftFlag(), 0x80000004u);
  EXPECT_TRUE(a.SetFftBins(128, false));
  EXPECT_EQ(a.GetFftFlag(), 0x80000000u);
  EXPECT_TRUE(a.SetFftBins(8192, false));
  EXPECT_EQ(a.GetFftFlag(), 0x80000006u);

  for (auto [rate, count] : {std::pair{44100, 2048}, std::pair{48000, 2048}, std::pair{48001, 4096},
                             std::pair{96000, 4096}}) {
    // SetChannel picks 2048 bins up to 48000 Hz and 4096 above; when GetInfo fails it falls back
    // to 2048 and a rate of 0.
    ch.frequency = rate;
    a.SetChannel(1);
    EXPECT_EQ(a.GetFftCount(), count) << rate;
    EXPECT_EQ(a.GetSampleRate(), rate);
  }
  ch.infoOk = false;
  a.SetChannel(1);
  EXPECT_EQ(a.GetFftCount(), 2048);
  EXPECT_EQ(a.GetSampleRate(), 0);

  EXPECT_EQ(GoAnalyzer::LinearMaxBin(2048, 44100), 1489);  // 1489.99..., truncated
  // At 8000 Hz and at rate 0 the last bin, 2047, is the limit.
  EXPECT_EQ(GoAnalyzer::LinearMaxBin(2048, 8000), 2047);
  EXPECT_EQ(GoAnalyzer::LinearMaxBin(2048, 0), 2047);
}

TEST(Analyzer, DrawsTheCurveInBothStyles) {
  auto theme = AnalyzerTheme();
  FakeChannel ch;
  ch.frequency = 44100;
  // With 0.5 in every bin, the solid curve covers the image centre and leaves row 1 as background.
  ch.fft.assign(2048, 0.5f);  // a full-scale reading in every bin
  for (bool linear : {false, true}) {
    GoAnalyzer a(*theme, &ch);
    a.SetFlags(GoAnalyzer::kFlagSolidBg);
    a.SetLinearAxis(linear);
    a.SetChannel(1);
    ASSERT_TRUE(a.Resize(200, 100, false));
    a.FetchData();
    ASSERT_TRUE(a.Render());
    EXPECT_TRUE(PixelIs(a.GetSurface(), 100, 50, kMagenta)) << linear;
    EXPECT_TRUE(PixelIs(a.GetSurface(), 100, 1, kGrey)) << linear;  // 4 px below the top
    a.SetStyle(GoAnalyzer::kStyleOutline);
    ASSERT_TRUE(a.Render());
    EXPECT_TRUE(PixelIs(a.GetSurface(), 100, 50, kGrey)) << linear;
    // The outline is anti-aliased: its top row reads near magenta.
    int top = 0;
    // Tolerance 48 accepts the near-magenta anti-aliased row 4; more than 120 of the 130 columns
    // checked must match.
    for (int x = 60; x < 190; ++x) top += PixelIs(a.GetSurface(), x, 4, kMagenta, 48) ? 1 : 0;
    EXPECT_GT(top, 120) << linear;
    a.SetStyle(GoAnalyzer::kStyleGradient);
    EXPECT_TRUE(a.Render());
  }
}

TEST(Analyzer, NothingToDrawForBadDataOrRates) {
  auto theme = AnalyzerTheme();
  FakeChannel ch;
  ch.frequency = 44100;
  GoAnalyzer a(*theme, &ch);
  a.SetFlags(GoAnalyzer::kFlagSolidBg);
  a.SetChannel(1);
  ASSERT_TRUE(a.Resize(200, 100, false));

  // Bin 0 is never read; NaN and infinite values count as 0.
  ch.fft.assign(2048, std::numeric_limits<float>::quiet_NaN());
  ch.fft[0] = 1e30f;
  ch.fft[5] = std::numeric_limits<float>::infinity();
  a.FetchData();
  ASSERT_TRUE(a.Render());
  // With bin 0 skipped and NaN and infinity read as 0, nothing is drawn and all 200 * 100 pixels
  // stay grey.
  EXPECT_EQ(CountPixels(a.GetSurface(), kGrey), 200 * 100);

  // Too high a rate, or too few bins below 16050 Hz on the linear axis:
  // background and band only, and the lock is released for the next fetch.
  ch.fft.assign(4096, 0.5f);
  a.SetBandWidth(30);
  a.SetBandColor(0xFF00FF00);
  for (auto [rate, linear] : {std::pair{192001, false}, std::pair{44100, true}}) {
    ch.frequency = rate;
    a.SetLinearAxis(linear);
    a.SetChannel(1);
    if (linear) a.SetFftBins(512, false);  // 371 bins below 16050 Hz
    // Render reports false, yet the 30-pixel green band at the left is still drawn and no curve
    // appears; the next FetchData performs exactly one read.
    EXPECT_FALSE(a.Render()) << rate;
    EXPECT_EQ(CountPixels(a.GetSurface(), kMagenta), 0);
    EXPECT_TRUE(PixelIs(a.GetSurface(), 10, 50, kGreen));
    EXPECT_TRUE(PixelIs(a.GetSurface(), 50, 50, kGrey));
    const int reads = ch.fftReads;
    a.FetchData();
    EXPECT_EQ(ch.fftReads, reads + 1);
  }

  // A failed read stops reading until the next channel.
  ch.frequency = 44100;
  a.SetChannel(1);
  ch.fftFails = true;
  // A failing FFT read clears the flag to 0 and stops later fetches from reading until SetChannel
  // is called again.
  a.FetchData();
  EXPECT_EQ(a.GetFftFlag(), 0u);
  const int reads = ch.fftReads;
  a.FetchData();
  EXPECT_EQ(ch.fftReads, reads);
  ch.fftFails = false;
  a.SetChannel(1);
  EXPECT_NE(a.GetFftFlag(), 0u);
}

TEST(Analyzer, SmallFftSizesStayInsideTheBuffer) {
  auto theme = AnalyzerTheme();
  FakeChannel ch;
  ch.fft.assign(256, 0.25f);
  for (int count : {128, 256}) {
    for (bool linear : {false, true}) {
      GoAnalyzer a(*theme, &ch);
      a.SetChannel(1);
      a.SetLinearAxis(linear);
      ASSERT_TRUE(a.SetFftBins(count, true));
      ASSERT_TRUE(a.Resize(100, 50, false));
      a.FetchData();
      a.SetHover(30, 10);
      // Both bin counts run on both axes with a hover position, so every drawing path indexes the
      // short value arrays.
      a.Render();  // under the address sanitizer a read past the values aborts
    }
  }
}

TEST(Analyzer, CurveVanishesOnStopWhileSmoothersDecay) {
  auto theme = AnalyzerTheme();
  FakeChannel ch;
  ch.frequency = 44100;
  ch.fft.assign(2048, 0.5f);
  GoAnalyzer a(*theme, &ch);
  a.SetFlags(GoAnalyzer::kFlagSolidBg);
  a.SetChannel(1);
  ASSERT_TRUE(a.Resize(200, 100, false));
  a.FetchData();
  ASSERT_TRUE(a.Render());
  const float v = a.GetSmootherValue(300);
  // One fetch of full-scale values brings smoother 300 to about 1.0.
  EXPECT_NEAR(v, 1.0f, 1e-6);
  ch.active = false;
  ASSERT_TRUE(a.Render());
  EXPECT_EQ(CountPixels(a.GetSurface(), kMagenta), 0);
  // While stopped each render drops the curve and multiplies the smoothers by 0.9: v * 0.9, then v
  // * 0.81.
  EXPECT_FLOAT_EQ(a.GetSmootherValue(300), v * 0.9f);
  ASSERT_TRUE(a.Render());
  EXPECT_NEAR(a.GetSmootherValue(300), v * 0.81f, 1e-6);

  // Playing again: falling values release slowly from the decayed level.
  ch.active = true;
  ch.fft.assign(2048, 0.0f);
  a.FetchData();
  ASSERT_TRUE(a.Render());
  // Zero input releases by one more 0.9 step from the decayed level: 0.9 * 0.81 * v.
  EXPECT_NEAR(a.GetSmootherValue(300), 0.9f * v * 0.81f, 1e-3);
}

TEST(Analyzer, HoverLineLabelAndTheTryLock) {
  // For x 100 and 40 by 12 text the box is 4 pixels larger each way and ends 4 left of x: left 100
  // - 4 - 44 = 52; the text sits 2 inside. When that left would be 0 or less the box goes 4 right
  // of x instead: 9 for x 5, 52 for x 48.
  EXPECT_EQ(LayoutHoverLabel(100, QSizeF(40, 12)).box, QRectF(52, 4, 44, 16));
  EXPECT_EQ(LayoutHoverLabel(100, QSizeF(40, 12)).textTopLeft, QPointF(54, 6));
  EXPECT_EQ(LayoutHoverLabel(5, QSizeF(40, 12)).box.left(), 9);    // flipped right
  EXPECT_EQ(LayoutHoverLabel(48, QSizeF(40, 12)).box.left(), 52);  // x 0 flips too
  {
    // Under a German locale the decimal mark stays a point, with one digit after it.
    testsupport::GermanLocale german;
    EXPECT_EQ(FormatHoverHz(1234.56), L"1234.6 Hz");
    EXPECT_EQ(FormatHoverHz(0), L"0.0 Hz");
  }

  auto theme = AnalyzerTheme();
  FakeChannel ch;
  GoAnalyzer a(*theme, &ch);
  a.SetFlags(GoAnalyzer::kFlagSolidBg);
  a.SetChannel(0);
  ASSERT_TRUE(a.Resize(200, 100, false));
  a.SetHover(120, 50);
  ASSERT_TRUE(a.Render());  // no channel: background and hover line
  // The one-pixel hover line may land on column 119 or 120, so either is accepted.
  const QRgb left = a.GetSurface().pixel(119, 80), right = a.GetSurface().pixel(120, 80);
  EXPECT_TRUE(left == kYellow || right == kYellow);

  // Held elsewhere: both sides skip this tick instead of waiting. The
  // holder unlocks in its own thread, as a mutex requires.
  ch.fft.assign(2048, 0.5f);
  a.SetChannel(1);
  std::promise<void> held, release;
  // The holder locks the analyzer's mutex in its own thread and keeps it until released, so both
  // FetchData and Render find it taken and skip rather than block.
  std::thread holder([&] {
    std::lock_guard<std::mutex> hold(a.Lock());
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  const int reads = ch.fftReads;
  a.FetchData();
  EXPECT_EQ(ch.fftReads, reads);
  EXPECT_FALSE(a.Render());
  release.set_value();
  holder.join();
  a.FetchData();
  EXPECT_EQ(ch.fftReads, reads + 1);
  EXPECT_TRUE(a.Render());
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is set before QGuiApplication is built, since the platform plugin is
  // chosen at construction; this lets Qt paint without a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
