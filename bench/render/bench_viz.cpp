// Cost of one visualisation frame: the compositor drawing the cached
// waveform with the played shade, a selection, the cursor and both time
// labels, plus the paint that puts the frame on screen (fill black, draw
// the image), at two view sizes. Printed beside the 16.7 ms frame of a
// 60 Hz display ("pct_of_frame"); aim: under 2 ms. The level-meter and
// analyzer work of the same tick is printed too, so one run shows the
// whole tick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include <QGuiApplication>
#include <QPainter>

#include "render/GoAnalyzer.h"
#include "render/GoLevelMeter.h"
#include "render/Theme.h"
#include "render/VizCompositor.h"
#include "render/WaveformRenderer.h"

using namespace render;
using namespace audio;

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;

// Same frame-share counter as in the renderer benchmarks: the clock starts at construction, after
// setup, and the destructor stores the wall time per iteration as a percentage of one 60 Hz frame.
class FrameShare {
 public:
  explicit FrameShare(benchmark::State& state)
      : state_(state), start_(std::chrono::steady_clock::now()) {}
  ~FrameShare() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double n = std::max<double>(1, double(state_.iterations()));
    state_.counters["pct_of_frame"] = seconds / n / kFrameSeconds * 100.0;
  }

 private:
  benchmark::State& state_;
  std::chrono::steady_clock::time_point start_;
};

// Built on first call and shared, so no timed loop includes a theme load.
const Theme& BuiltinTheme() {
  static Theme theme = [] {
    Theme t;
    t.Load(L"/nonexistent/theme.ini");
    return t;
  }();
  return theme;
}

// Built anew on each call, with the same seed each time: 735 points of flat noise with no
// envelope, maxima in 0.2 to 1.0, minima mirrored below zero.
PeakScanResult Song() {
  PeakScanResult s;
  s.channels = 2;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0.2f, 1.0f);
  for (int i = 0; i < 735; ++i) {
    peakDataItem_t p;
    p.Reset();
    p.position = float(i) / 734.0f;
    for (int c = 0; c < 2; ++c) {
      p.max[c] = u(rng);
      p.min[c] = -u(rng);
    }
    s.points.push_back(p);
  }
  return s;
}

// A three-minute file at 40 %, a selection, the pointer hovering.
VizFrame BusyFrame(const QImage* waveform) {
  VizFrame f;
  f.waveform = waveform;
  // 72 s is 40 % of 180 s, matching playFraction; both byte figures use the same per-second
  // factor, so they agree with the seconds.
  f.playFraction = 0.4;
  f.lengthSeconds = 180.0;
  f.positionSeconds = 72.0;
  f.lengthBytes = 180ull * 176400;
  f.playPositionBytes = 72.0 * 176400;
  f.shadeColour = 0x40FFFFFF;
  f.selectionStart = 0.6;
  f.selectionEnd = 0.8;
  f.hoverShown = true;
  f.hoverX = 300;
  return f;
}

// The waveform is drawn once before timing; each iteration times only composing over it and
// painting the result.
void BM_ComposeAndPaint(benchmark::State& state) {
  const int w = int(state.range(0));
  const int h = int(state.range(1));
  VizSettings settings;
  const PeakScanResult song = Song();
  QImage waveform = drawing::CreateSurface(w, h);
  DrawWaveformPicture(waveform, settings, BuiltinTheme(), &song);
  QImage frame = drawing::CreateSurface(w, h);
  QImage screen(w, h, QImage::Format_ARGB32_Premultiplied);
  VizCompositor compositor(BuiltinTheme());
  VizFrame f = BusyFrame(&waveform);
  int slot = 0;
  FrameShare share(state);
  for (auto _ : state) {
    // Moves the played shade 0.0001 per frame; starting at 0.4, it passes 0.9 after about 5,000
    // frames and then jumps back to 0.1.
    f.playFraction = f.playFraction < 0.9 ? f.playFraction + 0.0001 : 0.1;
    compositor.Draw(frame, f, slot);
    // A new painter each iteration, ended by its destructor at the end of the loop body, so each
    // frame's paint finishes inside the timing.
    QPainter paint(&screen);
    paint.fillRect(0, 0, w, h, Qt::black);
    paint.drawImage(0, 0, frame);
  }
}
BENCHMARK(BM_ComposeAndPaint)
    ->ArgNames({"w", "h"})
    ->Args({1280, 200})
    ->Args({2560, 400})
    ->Unit(benchmark::kMillisecond);

// Fixed at 48 kHz stereo; the other members work as in the renderer benchmarks' channel.
class FakeChannel : public ChannelDataSource {
 public:
  std::vector<float> fft;
  std::vector<float> samples = [] {
    std::vector<float> v(48000);
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = float(std::sin(double(k) * 0.01)) * 0.8f;
    return v;
  }();
  bool IsActive(Handle) const override { return true; }
  bool GetInfo(Handle, Info& info) const override {
    info.frequency = 48000;
    info.channels = 2;
    return true;
  }
  std::int64_t GetData(Handle, void* buffer, std::uint32_t length) override {
    float* out = static_cast<float*>(buffer);
    if (length & kDataFft256) {
      // Size from the flag's distance above kDataFft256: 128 values for kDataFft256 itself,
      // doubling per step; indexes past the stored fft read as 0.
      const std::size_t n = std::size_t(128) << (length - kDataFft256);
      for (std::size_t i = 0; i < n; ++i) out[i] = i < fft.size() ? fft[i] : 0.0f;
      return std::int64_t(n * 4);
    }
    // The kDataFloat bit is cleared and the rest taken as bytes, 4 per float, clamped to the
    // 48,000 stored.
    const std::size_t n = std::min<std::size_t>((length & ~kDataFloat) / 4, samples.size());
    std::copy(samples.begin(), samples.begin() + std::ptrdiff_t(n), out);
    return std::int64_t(n * 4);
  }
  std::uint64_t SecondsToBytes(Handle, double seconds) const override {
    return std::uint64_t(seconds * 48000) * 2 * 4;
  }
};

// The tick's other work: event A renders the analyzer and the meter, event
// B fetches their data.
void BM_LevelMeterTick(benchmark::State& state) {
  // The fft vector stays empty here.
  FakeChannel ch;
  GoLevelMeter m(BuiltinTheme(), &ch);
  m.SetChannel(1);
  m.Resize(40, 200, false);
  FrameShare share(state);
  for (auto _ : state) {
    m.Update();
    benchmark::DoNotOptimize(m.Render());
  }
}
BENCHMARK(BM_LevelMeterTick)->Unit(benchmark::kMicrosecond);

void BM_AnalyzerTick(benchmark::State& state) {
  FakeChannel ch;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(0.0f, 0.3f);
  // FFT values fall with the index, a draw divided by 1 + 0.01 i.
  for (int i = 0; i < 4096; ++i) ch.fft.push_back(u(rng) / (1.0f + i * 0.01f));
  GoAnalyzer a(BuiltinTheme(), &ch);
  a.SetChannel(1);
  // Sized like the view in each run, so the tick's figures line up with the frame at the same
  // size.
  a.Resize(int(state.range(0)), int(state.range(1)), false);
  FrameShare share(state);
  for (auto _ : state) {
    a.FetchData();
    benchmark::DoNotOptimize(a.Render());
  }
}
// The same two view sizes as the composed frame.
BENCHMARK(BM_AnalyzerTick)
    ->ArgNames({"w", "h"})
    ->Args({1280, 200})
    ->Args({2560, 400})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Set before the application object exists, so Qt starts with no display.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::AddCustomContext("frame", "16.7 ms (60 Hz); pct_of_frame = % of it per frame");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
