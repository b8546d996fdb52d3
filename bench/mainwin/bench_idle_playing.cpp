// CPU the window costs while a file plays with its waveform shown: the real
// main window offscreen, the null output in real time, a 60 s WAV, 10 s
// measured as process CPU time (every thread: device, timers, scanners,
// the main thread's ticks and frames). Beside it the same window idle (no
// file), the bare engine playing the same file on the same null output
// (no window), and a bare 60 Hz QTimer that does nothing, the floor of a
// loop woken at the display's rate. Printed as a share of one core, with
// the ratio playing / bare timer, and per thread: its share and how often
// it went to sleep (voluntary context switches a second: its wake-ups).
// The measurement runs the application's own event loop, as the program
// does, so the main thread sleeps until something wakes it.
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

#include <fcntl.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "mainwin/WindowBench.h"
#include "app/Boot.h"
#include "core/SharedObjects.h"
#include "core/TextCodec.h"
#include "mainwin/MainForm.h"
#include "mainwin/VizPacer.h"
#include "platform/audiolib/AudioLib.h"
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

struct ThreadUse {
  double cpuSeconds = 0;
  double sleeps = 0;  // voluntary context switches
};

// Reads one number after `key` in /proc/.../status text.
double StatusField(const std::string& status, const std::string& key) {
  const size_t at = status.find(key);
  return at == std::string::npos ? 0.0 : std::stod(status.substr(at + key.size()));
}

// CPU seconds and sleeps per thread ("name/tid") from /proc/self/task.
std::map<std::string, ThreadUse> ThreadCpuSeconds() {
  std::map<std::string, ThreadUse> out;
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
    // Nanoseconds on a CPU, where the kernel keeps them (finer than ticks).
    std::ifstream schedFile(base + "/schedstat");
    double onCpuNs = -1;
    if (!(schedFile >> onCpuNs)) onCpuNs = -1;
    std::ifstream statusFile(base + "/status");
    const std::string status((std::istreambuf_iterator<char>(statusFile)), {});
    std::string name = stat.substr(stat.find('(') + 1, close - stat.find('(') - 1);
    if (std::to_string(::getpid()) == entry->d_name) name = "main";
    out[name + "/" + entry->d_name] = {onCpuNs >= 0 ? onCpuNs * 1e-9 : (utime + stime) / tick,
                                       StatusField(status, "voluntary_ctxt_switches:")};
  }
  ::closedir(dir);
  return out;
}

struct ThreadShare {
  double share = 0;        // of one core
  double wakesPerSecond = 0;
  std::string name;
  bool operator<(const ThreadShare& o) const {
    return share != o.share ? share < o.share : wakesPerSecond < o.wakesPerSecond;
  }
};

// CPU share of one core while the application's event loop runs for
// kMeasureMs; every thread that ran goes to `top` when given, busiest
// first.
double MeasureShare(std::vector<ThreadShare>* top = nullptr) {
  const auto threads0 = ThreadCpuSeconds();
  const double cpu0 = ProcessCpuSeconds();
  QElapsedTimer wall;
  wall.start();
  QEventLoop loop;
  QTimer::singleShot(kMeasureMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
  const double seconds = double(wall.elapsed()) / 1000.0;
  const double cpu = ProcessCpuSeconds() - cpu0;
  if (top) {
    for (const auto& [name, use] : ThreadCpuSeconds()) {
      const auto before = threads0.find(name);
      const ThreadUse start = before == threads0.end() ? ThreadUse{} : before->second;
      const double used = use.cpuSeconds - start.cpuSeconds;
      const double sleeps = use.sleeps - start.sleeps;
      if (used > 0 || sleeps > 0) top->push_back({used / seconds, sleeps / seconds, name});
    }
    std::sort(top->rbegin(), top->rend());
  }
  return cpu / seconds;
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
  double playing = 0, idle = 0, engine = 0, timer = 0;
  std::vector<ThreadShare> idleTop, playingTop, engineTop;
};

// The bare engine on its own null output, playing the file through plain
// file procedures: the floor under the window's playing figure.
struct Fd {
  int fd = -1;
};
const qva::FileProcs kFdProcs{
    [](void* u) { ::close(static_cast<Fd*>(u)->fd); },
    [](void* u) -> uint64_t {
      struct stat st {};
      return ::fstat(static_cast<Fd*>(u)->fd, &st) == 0 ? uint64_t(st.st_size) : 0;
    },
    [](void* b, uint32_t n, void* u) -> uint32_t {
      const ssize_t r = ::read(static_cast<Fd*>(u)->fd, b, n);
      return r < 0 ? qva::kDataFailed : uint32_t(r);
    },
    [](uint64_t o, void* u) { return ::lseek(static_cast<Fd*>(u)->fd, off_t(o), SEEK_SET) >= 0; },
};

double MeasureBareEngine(const std::string& wav, std::vector<ThreadShare>* top) {
  const bool ownDevice = qva::Init(-1, 44100, 0, nullptr);
  Fd fd;
  fd.fd = ::open(wav.c_str(), O_RDONLY | O_CLOEXEC);
  const qva::Handle stream = qva::StreamCreateFileUser(0, 0, kFdProcs, &fd);
  if (!stream || !qva::ChannelPlay(stream, false)) std::fprintf(stderr, "engine did not play\n");
  QTest::qWait(500);
  const double share = MeasureShare(top);
  if (stream) qva::StreamFree(stream);
  if (ownDevice) qva::Free();
  return share;
}

Shares Run(const std::string& wav) {
  Shares shares;
  for (int i = 0; i < kGlobalEventCount; ++i) GetGlobalEvent(i).Reset();
  auto* form = new TfrmMain();
  Application->SetMainForm(form);
  if (!QTest::qWaitForWindowExposed(form, 5000)) std::fprintf(stderr, "window not exposed\n");
  // An idle window as it stays: past the visualisation's settling time.
  QTest::qWait(int(VizPacer::kSettleMs) + 1000);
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

  shares.engine = MeasureBareEngine(wav, &shares.engineTop);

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
  std::printf("  bare engine playing:   %.2f %%\n", shares.engine * 100);
  std::printf("  bare 60 Hz QTimer:     %.2f %%\n", shares.timer * 100);
  std::printf("  playing / bare timer:  ratio %.2f\n",
              shares.timer > 0 ? shares.playing / shares.timer : 0.0);
  auto threads = [](const char* title, const auto& top) {
    std::printf("  threads, %s (share of a core, wake-ups a second):\n", title);
    for (const auto& t : top)
      std::printf("    %-28s %6.2f %%  %7.1f /s\n", t.name.c_str(), t.share * 100,
                  t.wakesPerSecond);
  };
  threads("window idle", shares.idleTop);
  threads("window playing", shares.playingTop);
  threads("bare engine playing", shares.engineTop);
}
BENCHMARK(BM_IdlePlaying)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return windowbench::RunRegisteredBenchmarks(argc, argv, "bench_idle_playing");
}
