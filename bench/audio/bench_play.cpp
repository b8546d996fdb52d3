// Start latency of the play routine below the window: open the file, set
// its end sync, start it (the pending-start rules included), until the
// first output buffer holds the file's samples; beside the bare engine's
// open and play of the same file in the same run. Ten minutes of 44.1 kHz
// stereo as WAV, FLAC and MP3, warm (the file was read before), the best
// of three, on the engine's manual clock so no device timing adds in.
// Aim: under 20 ms each, our own part ("overhead_ms") under 2 ms.
//
// Then the same play routine on the real-time null device, as the program
// plays a file the user focused: from the routine's call to the moment the
// device rendered the first buffer that sounds, median and max of 20,
// beside the bare libav floor (open and decode the first frame) in the
// same rounds. Aim: max under 20 ms, median under 10 ms.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "audio/BassPlayer.h"
#include "audio/EndSync.h"
#include "audio/FadeController.h"
#include "audio/PlayStart.h"
#include "core/TextCodec.h"
#include "platform/audiolib/Testing.h"
#ifdef QV_BENCH_HAS_FIXTURES
#include "AudioFixtures.h"
#endif
#include "audiolib/TimeToSound.h"

using namespace core;
using namespace config;
using namespace audio;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kFrames = 44100ull * 600;
constexpr std::uint32_t kBlock = 512;

struct BenchRoot {
  std::string path = (fs::temp_directory_path() / ("qv_bench_play_" + std::to_string(getpid()))).string();
  BenchRoot() { fs::create_directories(path); }
  ~BenchRoot() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const std::string& Root() {
  static BenchRoot root;
  return root.path;
}

void PutLE(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
}

std::int16_t SineSample(std::uint64_t f, std::uint32_t c) {
  return std::int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * (440.0 + 110.0 * c) * double(f) / 44100.0)));
}

bool WriteSineWav(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  const std::uint32_t dataBytes = std::uint32_t(kFrames * 4);
  std::string h = "RIFF";
  PutLE(h, 36 + dataBytes, 4);
  h += "WAVEfmt ";
  PutLE(h, 16, 4);
  PutLE(h, 1, 2);
  PutLE(h, 2, 2);
  PutLE(h, 44100, 4);
  PutLE(h, 44100 * 4, 4);
  PutLE(h, 4, 2);
  PutLE(h, 16, 2);
  h += "data";
  PutLE(h, dataBytes, 4);
  out << h;
  std::string block;
  for (std::uint64_t f = 0; f < kFrames; ++f) {
    PutLE(block, std::uint16_t(SineSample(f, 0)), 2);
    PutLE(block, std::uint16_t(SineSample(f, 1)), 2);
    if (block.size() >= (1 << 20)) {
      out << block;
      block.clear();
    }
  }
  out << block;
  return bool(out);
}

bool MakeFile(const std::string& path, const char* ext, std::string& reason) {
  if (fs::exists(path)) return true;
  if (std::string(ext) == "wav") return WriteSineWav(path);
#ifdef QV_BENCH_HAS_FIXTURES
  const bool flac = std::string(ext) == "flac";
  return fixtures::Encode(
      path, flac ? "flac" : "mp3", flac ? "flac" : "libmp3lame", 44100, 2, kFrames,
      [](std::uint64_t f, std::uint32_t c) { return fixtures::Sine(f, 440 + c * 110, 44100, 0.5); },
      &reason);
#else
  // Without the test fixtures, the ffmpeg tool encodes the WAV.
  const std::string wav = Root() + "/long.wav";
  if (!fs::exists(wav) && !WriteSineWav(wav)) return false;
  const std::string codec = std::string(ext) == "flac" ? "flac" : "libmp3lame";
  const std::string cmd = "ffmpeg -v quiet -y -i '" + wav + "' -c:a " + codec + " '" + path + "' </dev/null";
  if (std::system(cmd.c_str()) == 0 && fs::exists(path)) return true;
  reason = "needs the test fixtures or the ffmpeg tool";
  return false;
#endif
}

// Renders blocks until one holds a sample that is not silence; false when
// none comes within a second.
bool WaitForSound() {
  for (int i = 0; i < 100; ++i) {
    if (!audiolib::testing::AdvanceOutput(kBlock)) return false;
    const std::vector<float> out = audiolib::testing::TakeCapturedOutput();
    if (std::any_of(out.begin(), out.end(), [](float v) { return v != 0.0f; })) return true;
  }
  return false;
}

class NullSink : public FadeActionSink {
 public:
  void PushFront(int, const FlexibleParmMap&) override {}
  void Wake() override {}
};

// Before the player exists, so its device takes the manual clock.
struct ManualClock {
  ManualClock() { audiolib::testing::SetManualClock(true); }
};

// The player set up as the program does, with every decoder plug-in loaded.
bool InitPlayer(BassPlayer& player) {
  player.Setup(nullptr);
  const bool ok = player.Init(-1, 44100, 2, false);
#ifdef QV_BENCH_PLUGIN_DIR
  for (const auto& e : fs::directory_iterator(QV_BENCH_PLUGIN_DIR))
    if (e.path().extension() == ".so")
      audiolib::PluginLoad(text::FileNameToWide(e.path().string()), 0);
#endif
  return ok;
}

struct Player : ManualClock {
  Player() {
    ok = InitPlayer(player);
  }
  BassPlayer player;
  bool ok = false;
};

void BM_PlayToFirstBuffer(benchmark::State& state, const char* ext) {
  const std::string file = Root() + "/long." + ext;
  std::string reason;
  if (!MakeFile(file, ext, reason)) {
    state.SkipWithError(reason.c_str());
    return;
  }
  Player p;
  if (!p.ok) {
    state.SkipWithError("no output device");
    return;
  }
  const std::wstring wfile = text::FileNameToWide(file);
  BassStream& s = *p.player.GetCurrentStream();
  NullSink sink;
  double ours = std::numeric_limits<double>::max();
  double bare = std::numeric_limits<double>::max();
  // Warm: the file has been read once.
  if (!s.OpenFile(wfile, false) || !s.Play(false) || !WaitForSound()) {
    state.SkipWithError("the file does not play");
    return;
  }
  s.Free();
  for (auto _ : state) {
    auto start = Clock::now();
    const bool opened = s.OpenFile(wfile, false);
    if (opened) {
      SetEndSync(s.GetChannel(), &sink);
      StartOpenedStream(s, {});
    }
    const bool heard = opened && WaitForSound();
    ours = std::min(ours, std::chrono::duration<double>(Clock::now() - start).count());
    state.PauseTiming();
    s.Free();
    start = Clock::now();
    const audiolib::Handle h = CreateFileStream(
        wfile, 0, nullptr,
        {.pattern = FileReadPattern::Random, .buffering = FileBuffering::Buffered});
    const bool bareHeard = h != 0 && audiolib::ChannelPlay(h, false) && WaitForSound();
    bare = std::min(bare, std::chrono::duration<double>(Clock::now() - start).count());
    if (h != 0) audiolib::StreamFree(h);
    audiolib::testing::TakeCapturedOutput();
    if (!heard || !bareHeard) state.SkipWithError("no sound within a second");
    state.ResumeTiming();
  }
  state.counters["best_ms"] = ours * 1000;
  state.counters["bare_best_ms"] = bare * 1000;
  state.counters["overhead_ms"] = (ours - bare) * 1000;
}
BENCHMARK_CAPTURE(BM_PlayToFirstBuffer, wav, "wav")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlayToFirstBuffer, flac, "flac")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlayToFirstBuffer, mp3, "mp3")->Iterations(3)->Unit(benchmark::kMillisecond);

// The player on the real-time null device (no manual clock).
struct RealTimePlayer {
  RealTimePlayer() {
    audiolib::testing::SetManualClock(false);
    ::setenv("QV_AUDIO_OUTPUT", "null", 1);
    ok = InitPlayer(player);
  }
  BassPlayer player;
  bool ok = false;
};

void BM_PlayToFirstSampleRealTime(benchmark::State& state, const char* ext) {
  const std::string file = Root() + "/long." + ext;
  std::string reason;
  if (!MakeFile(file, ext, reason)) {
    state.SkipWithError(reason.c_str());
    return;
  }
  RealTimePlayer p;
  if (!p.ok) {
    state.SkipWithError("no output device");
    return;
  }
  const std::wstring wfile = text::FileNameToWide(file);
  BassStream& s = *p.player.GetCurrentStream();
  NullSink sink;
  timetosound::SoundWatch watch;
  std::vector<double> ours, peer;
  for (auto _ : state) {
    for (int i = -1; i < 20; ++i) {  // -1 warms up
      watch.Arm(timetosound::SoundWatch::Want::Sound);
      const auto start = Clock::now();
      const bool opened = s.OpenFile(wfile, false);
      if (opened) {
        SetEndSync(s.GetChannel(), &sink);
        StartOpenedStream(s, {});
      }
      Clock::time_point at;
      const bool heard = opened && watch.Wait(&at);
      s.Free();
      timetosound::LibavFloor floor;
      const auto p0 = Clock::now();
      const bool decoded = floor.OpenToFirstFrame(file);
      const double peerMs = timetosound::Ms(Clock::now() - p0);
      if (!heard || !decoded) {
        state.SkipWithError(heard ? "libav could not decode" : "no sound within two seconds");
        return;
      }
      if (i < 0) continue;
      ours.push_back(timetosound::Ms(at - start));
      peer.push_back(peerMs);
    }
  }
  const auto o = timetosound::Spread::Of(ours), b = timetosound::Spread::Of(peer);
  state.counters["ours_median_ms"] = o.median;
  state.counters["ours_max_ms"] = o.max;
  state.counters["libav_median_ms"] = b.median;
  state.counters["libav_max_ms"] = b.max;
  state.counters["ratio_median"] = b.median > 0 ? o.median / b.median : 0;
  state.counters["ratio_max"] = b.max > 0 ? o.max / b.max : 0;
}
BENCHMARK_CAPTURE(BM_PlayToFirstSampleRealTime, wav, "wav")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlayToFirstSampleRealTime, flac, "flac")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlayToFirstSampleRealTime, mp3, "mp3")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
