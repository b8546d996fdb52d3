// CPU the window costs while a file plays with its waveform shown: the real
// main window offscreen, the null output in real time, a 60 s WAV, 10 s
// measured as process CPU time (every thread: device, timers, scanners,
// the main thread's ticks and frames). Beside it the same window idle (no
// file) and a bare 60 Hz QTimer that does nothing, the floor of a loop
// woken at the display's rate. Printed as a share of one core, with the
// ratio playing / bare timer.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "mainwin/WindowBench.h"
#include "app/Boot.h"
#include "core/SharedObjects.h"
#include "core/TextCodec.h"
#include "mainwin/MainForm.h"
#include "platform/forms/Dialogs.h"
#include "platform/messages/AppMessages.h"
#include "platform/qvlib/QvLib.h"
#include "platform/threads/Thread.h"
#include "storage/Storages.h"

namespace {

constexpr int kMeasureMs = 10000;
constexpr double kGoalShare = 0.02;

double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds per thread ("name/tid") from /proc/self/task.
std::map<std::string, double> ThreadCpuSeconds() {
  std::map<std::string, double> out;
  const double tick = double(::sysconf(_SC_CLK_TCK));
  DIR* dir = ::opendir("/proc/self/task");
  if (!dir) return out;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string base = std::string("/proc/self/task/") + entry->d_name;
    std::ifstream statFile(base + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), {});
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stod(field);
      if (i == 15) stime = std::stod(field);
    }
    std::string name = stat.substr(stat.find('(') + 1, close - stat.find('(') - 1);
    if (std::to_string(::getpid()) == entry->d_name) name = "main";
    out[name + "/" + entry->d_name] = (utime + stime) / tick;
  }
  ::closedir(dir);
  return out;
}

// CPU share of one core while the event loop runs for kMeasureMs; the
// busiest threads go to `top` when given.
double MeasureShare(std::vector<std::pair<double, std::string>>* top = nullptr) {
  const auto threads0 = ThreadCpuSeconds();
  const double cpu0 = ProcessCpuSeconds();
  QElapsedTimer wall;
  wall.start();
  while (wall.elapsed() < kMeasureMs) QTest::qWait(50);
  const double seconds = double(wall.elapsed()) / 1000.0;
  if (top) {
    for (const auto& [name, cpu] : ThreadCpuSeconds()) {
      const auto before = threads0.find(name);
      const double used = cpu - (before == threads0.end() ? 0.0 : before->second);
      if (used > 0) top->emplace_back(used / seconds, name);
    }
    std::sort(top->rbegin(), top->rend());
    if (top->size() > 6) top->resize(6);
  }
  return (ProcessCpuSeconds() - cpu0) / seconds;
}

// A 60 s stereo 44.1 kHz sine, written once.
std::string WriteWav(const std::string& folder) {
  const std::string path = folder + "/sine60.wav";
  const std::uint32_t frames = 60 * 44100, channels = 2, bytes = frames * channels * 2;
  std::ofstream out(path, std::ios::binary);
  auto le = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.put(char((v >> (8 * i)) & 0xFF));
  };
  out << "RIFF";
  le(36 + bytes, 4);
  out << "WAVEfmt ";
  le(16, 4), le(1, 2), le(channels, 2), le(44100, 4), le(44100 * channels * 2, 4);
  le(channels * 2, 2), le(16, 2);
  out << "data";
  le(bytes, 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto s = std::int16_t(12000 * std::sin(i * 2 * 3.14159265358979 * 220 / 44100));
    le(std::uint16_t(s), 2);
    le(std::uint16_t(s), 2);
  }
  return path;
}

struct Shares {
  double playing = 0, idle = 0, timer = 0;
  std::vector<std::pair<double, std::string>> idleTop, playingTop;
};

Shares Run(const std::string& wav) {
  Shares shares;
  for (int i = 0; i < kGlobalEventCount; ++i) GetGlobalEvent(i).Reset();
  auto* form = new TfrmMain();
  Application->SetMainForm(form);
  if (!QTest::qWaitForWindowExposed(form, 5000)) std::fprintf(stderr, "window not exposed\n");
  QTest::qWait(1000);
  shares.idle = MeasureShare(&shares.idleTop);

  form->PlayFile(text::FileNameToWide(wav), 1, 0, 0.0);
  // Until the peak scan drew the waveform, then a little more.
  if (!QTest::qWaitFor([&] { return !form->VizImageShown().isNull(); }, 5000))
    std::fprintf(stderr, "no waveform drawn\n");
  QTest::qWait(2000);
  shares.playing = MeasureShare(&shares.playingTop);
  form->Close();
  Application->SetMainForm(nullptr);
  delete form;

  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [] {});
  timer.start(16);
  shares.timer = MeasureShare();
  return shares;
}

void BM_IdlePlaying(benchmark::State& state) {
  QTemporaryDir folder;
  const std::string wav = WriteWav(folder.path().toStdString());
  Shares shares;
  for (auto _ : state) shares = Run(wav);
  std::printf("\nWindow CPU, share of one core over %d s\n", kMeasureMs / 1000);
  std::printf("  playing with waveform: %.2f %%  goal %.1f %%\n", shares.playing * 100,
              kGoalShare * 100);
  std::printf("  same window idle:      %.2f %%\n", shares.idle * 100);
  std::printf("  bare 60 Hz QTimer:     %.2f %%\n", shares.timer * 100);
  std::printf("  playing / bare timer:  ratio %.2f\n",
              shares.timer > 0 ? shares.playing / shares.timer : 0.0);
  auto threads = [](const char* title, const auto& top) {
    std::printf("  busiest threads, %s:", title);
    for (const auto& [share, name] : top) std::printf("  %s %.2f %%", name.c_str(), share * 100);
    std::printf("\n");
  };
  threads("idle", shares.idleTop);
  threads("playing", shares.playingTop);
}
BENCHMARK(BM_IdlePlaying)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return windowbench::RunRegisteredBenchmarks(argc, argv, "bench_idle_playing");
}
