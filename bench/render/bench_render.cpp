// Frame costs of the visualisation renderers, each printed beside the
// 16.7 ms frame of a 60 Hz display ("pct_of_frame": the share of one frame
// a render takes).
// Aims: waveform styles and the events view under 1 ms, an analyzer frame
// under 0.5 ms (also with its FFT read from a channel playing noise in the
// audio library, on the manual output clock), a level-meter tick under
// 0.1 ms, the built-in theme under 5 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <QGuiApplication>

#include "platform/audiolib/AudioLib.h"
#include "platform/audiolib/Testing.h"

#include "render/GoAnalyzer.h"
#include "render/GoLevelMeter.h"
#include "render/Theme.h"
#include "render/WaveformRenderer.h"

using namespace audiolib;
using namespace render;
using namespace audio;

namespace {

// One 60 Hz frame, about 16.67 ms.
constexpr double kFrameSeconds = 1.0 / 60.0;

// Wall time per iteration as a percentage of one 60 Hz frame, as a plain
// number (a rate counter would print it with a unit of seconds).
class FrameShare {
 public:
  // The clock starts here, so each benchmark builds this after its setup, and the image, theme and
  // channel creation stay out of the share.
  explicit FrameShare(benchmark::State& state)
      : state_(state), start_(std::chrono::steady_clock::now()) {}
  // Runs when the benchmark function returns, after the loop. Example: 3,000 iterations taking 0.5
  // s give 0.167 ms each, that is 1 % of a frame; the max with 1 keeps a run with no iterations
  // from dividing by zero.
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

// Built on the first call only, as a function-local static, and shared by every benchmark, so no
// render timing includes a theme load; the path given does not exist.
const Theme& BuiltinTheme() {
  static Theme theme = [] {
    Theme t;
    t.Load(L"/nonexistent/theme.ini");
    return t;
  }();
  return theme;
}

// 735 points of two channels of a decaying noise burst.
const PeakScanResult& Song() {
  // Built once with a fixed seed, so every run draws the same data. Positions run from 0 at i = 0
  // to 1 at i = 734; the envelope 0.3 + 0.7·|sin(0.02 i)| lies in 0.3 to 1.0 (near 1.0 at i = 78,
  // where 0.02 i is about 1.56), and each maximum is drawn in 0.2 to 1.0 of it, each minimum
  // mirrored below zero.
  static PeakScanResult r = [] {
    PeakScanResult s;
    s.channels = 2;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.2f, 1.0f);
    for (int i = 0; i < 735; ++i) {
      peakDataItem_t p;
      p.Reset();
      p.position = float(i) / 734.0f;
      const float env = 0.3f + 0.7f * std::fabs(std::sin(i * 0.02f));
      for (int c = 0; c < 2; ++c) {
        p.max[c] = env * u(rng);
        p.min[c] = -env * u(rng);
      }
      s.points.push_back(p);
    }
    // 5,000 notes at evenly spaced positions in [0, 1), with pitch 24 to 96, velocity 0 to 127 and
    // instrument 0 to 15; inside braces the draws happen left to right, so the sequence is the
    // same every run.
    std::uniform_int_distribution<int> pitch(24, 96), inst(0, 15), vel(0, 127);
    for (int i = 0; i < 5000; ++i)
      s.notes.push_back(
          {float(i) / 5000.0f, uint32_t(pitch(rng)), uint32_t(vel(rng)), uint32_t(inst(rng))});
    return s;
  }();
  return r;
}

// Draws with no peak data, so only the background part of the picture is timed.
void BM_WaveformBackground(benchmark::State& state) {
  VizSettings s;
  QImage image(1000, 200, QImage::Format_ARGB32_Premultiplied);
  FrameShare share(state);
  for (auto _ : state) DrawWaveformPicture(image, s, BuiltinTheme(), nullptr);
}
BENCHMARK(BM_WaveformBackground)->Unit(benchmark::kMillisecond);

void BM_WaveformStyle(benchmark::State& state) {
  VizSettings s;
  s.waveformStyle = int(state.range(0));
  s.waveformFlags = uint32_t(state.range(1));
  QImage image(1000, 200, QImage::Format_ARGB32_Premultiplied);
  FrameShare share(state);
  for (auto _ : state) DrawWaveformPicture(image, s, BuiltinTheme(), &Song());
}
// Each of the six styles with no flags, then the classic style with each flag alone.
BENCHMARK(BM_WaveformStyle)
    ->ArgNames({"style", "flags"})
    ->Args({wfsClassic, 0})
    ->Args({wfsInterlace, 0})
    ->Args({wfsPlain, 0})
    ->Args({wfsSolid, 0})
    ->Args({wfsSolidLevels, 0})
    ->Args({wfsOutline, 0})
    ->Args({wfsClassic, kWaveformMonoMerge})
    ->Args({wfsClassic, kWaveformSymmetric})
    ->Unit(benchmark::kMillisecond);

void BM_EventsView(benchmark::State& state) {
  VizSettings s;
  s.vizType = vizEvents;
  s.eventsMode = int(state.range(0));
  QImage image(1000, 200, QImage::Format_ARGB32_Premultiplied);
  FrameShare share(state);
  for (auto _ : state) DrawWaveformPicture(image, s, BuiltinTheme(), &Song());
}
BENCHMARK(BM_EventsView)
    ->ArgName("mode")
    ->Arg(kEventsByTrack)
    ->Arg(kEventsByPitch)
    ->Unit(benchmark::kMillisecond);

// Serves the renderers fixed data in place of a playing channel; every handle is treated the same.
class FakeChannel : public ChannelDataSource {
 public:
  int frequency = 48000;
  int channels = 2;
  std::vector<float> fft;
  // One second at 48 kHz of a sine with amplitude 0.8, 0.01 radians per sample.
  std::vector<float> samples = [] {
    std::vector<float> v(48000);
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = float(std::sin(double(k) * 0.01)) * 0.8f;
    return v;
  }();
  bool IsActive(Handle) const override { return true; }
  bool GetInfo(Handle, Info& info) const override {
    info.frequency = frequency;
    info.channels = channels;
    return true;
  }
  std::int64_t GetData(Handle, void* buffer, std::uint32_t length) override {
    float* out = static_cast<float*>(buffer);
    // An FFT request: n = 128 << (length − kDataFft256), so kDataFft256 itself gives 128 values
    // and one above it gives 256; indexes past the stored fft read as 0, and the return is in
    // bytes.
    if (length & kDataFft256) {
      const std::size_t n = std::size_t(128) << (length - kDataFft256);
      for (std::size_t i = 0; i < n; ++i) out[i] = i < fft.size() ? fft[i] : 0.0f;
      return std::int64_t(n * 4);
    }
    // A sample request: the kDataFloat bit is cleared and the rest read as bytes, 4 per float,
    // clamped to the 48,000 stored; e.g. 8,192 bytes give 2,048 floats.
    const std::size_t n = std::min<std::size_t>((length & ~kDataFloat) / 4, samples.size());
    std::copy(samples.begin(), samples.begin() + std::ptrdiff_t(n), out);
    return std::int64_t(n * 4);
  }
  std::uint64_t SecondsToBytes(Handle, double seconds) const override {
    // Truncated frames times channels times 4 bytes: 0.1 s at 48 kHz stereo gives 4,800 × 2 × 4 =
    // 38,400.
    return std::uint64_t(seconds * frequency) * std::uint64_t(channels) * 4;
  }
};

void BM_AnalyzerFrame(benchmark::State& state) {
  FakeChannel ch;
  ch.frequency = 96000;  // 4096 values
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(0.0f, 0.3f);
  // FFT values fall with the index: a draw is divided by 1 + 0.01 i, so at index 100 it is halved.
  for (int i = 0; i < 4096; ++i) ch.fft.push_back(u(rng) / (1.0f + i * 0.01f));
  GoAnalyzer a(BuiltinTheme(), &ch);
  a.SetChannel(1);
  a.SetLinearAxis(state.range(0) != 0);
  a.SetStyle(int(state.range(1)));
  a.Resize(1000, 200, false);
  FrameShare share(state);
  // Fetch and render together make one analyzer frame.
  for (auto _ : state) {
    a.FetchData();
    benchmark::DoNotOptimize(a.Render());
  }
}
BENCHMARK(BM_AnalyzerFrame)
    ->ArgNames({"linear", "style"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// A 96 kHz stereo WAV of noise held in memory, played by the audio library;
// the analyzer reads its FFT straight from the playing channel.
class EngineChannel : public ChannelDataSource {
 public:
  // Builds 10 s of 96 kHz 16-bit stereo PCM as a WAV image in memory: 960,000 frames, 3,840,000
  // data bytes, a 44-byte header; put writes the low byte first (little endian).
  EngineChannel() {
    constexpr std::uint32_t kRate = 96000, kFrames = kRate * 10;
    auto put = [this](std::uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) wav_.push_back(char(v >> (8 * i)));
    };
    auto tag = [this](const char* four) {
      for (int i = 0; i < 4; ++i) wav_.push_back(four[i]);
    };
    wav_.reserve(44 + std::size_t(kFrames) * 4);
    tag("RIFF");
    put(36 + kFrames * 4, 4);
    tag("WAVE");
    tag("fmt ");
    // The fmt chunk: 16 bytes long, format 1 (PCM), 2 channels, the rate, 384,000 bytes a second,
    // 4-byte frames, 16 bits a sample.
    put(16, 4), put(1, 2), put(2, 2), put(kRate, 4), put(kRate * 4, 4), put(4, 2), put(16, 2);
    tag("data");
    put(kFrames * 4, 4);
    std::mt19937 rng(5);
    // Two samples per frame; the unsigned difference wraps, so the cast to 16 bits gives signed
    // values from −10000 to 9999.
    for (std::uint32_t i = 0; i < kFrames * 2; ++i) put(std::uint16_t(rng() % 20000 - 10000), 2);
    // The manual clock is switched on before Init; the destructor undoes the steps in reverse
    // order.
    audiolib::testing::SetManualClock(true);
    audiolib::Init(0, kRate, 0, nullptr);
    // Close, length, read and seek callbacks over wav_; read copies at most what remains from pos_
    // (0 at the end) and seek refuses offsets past the end.
    const audiolib::FileProcs procs{
        [](void*) {},
        [](void* u) { return std::uint64_t(static_cast<EngineChannel*>(u)->wav_.size()); },
        [](void* b, std::uint32_t n, void* u) {
          auto* self = static_cast<EngineChannel*>(u);
          std::size_t left = self->wav_.size() - self->pos_;
          std::uint32_t take = std::uint32_t(std::min<std::size_t>(n, left));
          std::memcpy(b, self->wav_.data() + self->pos_, take);
          self->pos_ += take;
          return take;
        },
        [](std::uint64_t o, void* u) {
          auto* self = static_cast<EngineChannel*>(u);
          if (o > self->wav_.size()) return false;
          self->pos_ = std::size_t(o);
          return true;
        }};
    handle_ = audiolib::StreamCreateFileUser(0, 0, procs, this);
    audiolib::ChannelPlay(handle_, false);
    // Moves the manual output clock on by kRate / 2 before any frame is measured.
    audiolib::testing::AdvanceOutput(kRate / 2);
  }
  ~EngineChannel() override {
    audiolib::StreamFree(handle_);
    audiolib::Free();
    audiolib::testing::SetManualClock(false);
  }
  // A zero handle means stream creation failed, and the benchmark then skips.
  bool Playing() const { return handle_ != 0; }
  bool IsActive(Handle) const override { return true; }
  bool GetInfo(Handle, Info& info) const override {
    info.frequency = 96000;
    info.channels = 2;
    return true;
  }
  std::int64_t GetData(Handle, void* buffer, std::uint32_t length) override {
    std::uint32_t got = audiolib::ChannelGetData(handle_, buffer, length);
    // The library's failure value becomes −1; anything else is the byte count.
    return got == audiolib::kDataFailed ? -1 : std::int64_t(got);
  }
  std::uint64_t SecondsToBytes(Handle, double seconds) const override {
    return std::uint64_t(seconds * 96000) * 2 * 4;
  }

 private:
  // The callbacks reach wav_ and pos_ through this as the user pointer, so the object must stay at
  // its address while the stream exists.
  std::vector<char> wav_;
  std::size_t pos_ = 0;
  audiolib::Handle handle_ = 0;
};

// Each run builds its own channel, so the audio library is started and freed once per run, outside
// the timing.
void BM_AnalyzerFrameFromEngine(benchmark::State& state) {
  EngineChannel ch;
  if (!ch.Playing()) return state.SkipWithError("the audio library refused the stream");
  GoAnalyzer a(BuiltinTheme(), &ch);
  a.SetChannel(1);
  a.SetStyle(int(state.range(0)));
  a.Resize(1000, 200, false);
  FrameShare share(state);
  for (auto _ : state) {
    a.FetchData();
    benchmark::DoNotOptimize(a.Render());
  }
}
BENCHMARK(BM_AnalyzerFrameFromEngine)
    ->ArgNames({"style"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

void BM_LevelMeterTick(benchmark::State& state) {
  FakeChannel ch;
  // Reports eight channels while serving the same mono-length sample block.
  ch.channels = 8;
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

void BM_ThemeLoadBuiltin(benchmark::State& state) {
  Theme t;
  FrameShare share(state);
  // One Theme reused, so each iteration is a reload into the same object.
  for (auto _ : state) benchmark::DoNotOptimize(t.Load(L"/nonexistent/theme.ini"));
}
BENCHMARK(BM_ThemeLoadBuiltin)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Set before the application object exists, since Qt picks its platform then; the 1 overwrites
  // any value already present.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Printed in the report's header, to read pct_of_frame by.
  benchmark::AddCustomContext("frame", "16.7 ms (60 Hz); pct_of_frame = % of it per render");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
