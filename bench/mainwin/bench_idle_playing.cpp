// CPU the main window costs on a real X server, idle and while a 10-minute
// FLAC plays with the waveform and the level meter shown, beside the least
// such a window must do: a bare Qt Widgets program of the same window size
// that repaints a level-meter-sized region 60 times a second and a
// time-display-sized text 10 times a second.
//
// Each side runs as a child process of this program on its own display (a
// fresh Xvfb unless $DISPLAY is set; without Xvfb the benchmark says so and
// ends) with the null audio output in real time and a temporary home. The
// parent reads the child's CPU time (every thread) and the X server's from
// /proc over 10 s, and each thread's wake-ups (voluntary context switches).
// Two rounds alternate which side runs first; the best round of each side
// is printed with the ratio (process + X server).
//
//   bench_idle_playing                 the comparison (parent)
//   bench_idle_playing --ours FILE     the window (child)
//   bench_idle_playing --peer W H MW MH TW TH   the bare program (child)
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "audio/PeakTypes.h"
#include "core/Paths.h"
#include "core/SharedObjects.h"
#include "core/TextCodec.h"
#include "mainwin/RealX.h"
#include "mainwin/VizPacer.h"
#include "mainwin/WindowBench.h"
#include "support/MainWindowDriver.h"

using namespace core;
using namespace forms;
using namespace audio;
using namespace mainwin;

namespace {

constexpr auto kMeasure = std::chrono::milliseconds(10000);
constexpr int kScreenW = 1280, kScreenH = 1024;
constexpr double kGoalRatio = 1.5;
constexpr double kGoalPlaying = 0.04, kGoalIdle = 0.003;

// ---- Children ------------------------------------------------------------------

void Say(const std::string& line) {
  std::cout << line << std::endl;
}

// Runs the event loop until the parent writes a line (returned) or closes
// our stdin (empty). A socket notifier: no timer wakes the loop.
std::string AwaitParent() {
  QSocketNotifier notifier(0, QSocketNotifier::Read);
  QEventLoop loop;
  std::string line;
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    char c = 0;
    while (::read(0, &c, 1) == 1 && c != '\n') line.push_back(c);
    loop.quit();
  });
  loop.exec();
  return line;
}

// The peak scan's state for key; kPeakStateNew while it has none.
int32_t ScanStateOf(uint64_t key) {
  PeakResults& results = GetPeakResults();
  results.Lock();
  const auto it = results.Get().find(key);
  const int32_t state = it != results.Get().end() ? it->second.state : int32_t(kPeakStateNew);
  results.Unlock();
  return state;
}

// The program loads its plug-ins (FLAC among them) from plugins/ beside its
// executable. A copy of this benchmark run from elsewhere uses the build's;
// false when there are none either.
bool FindPlugins(std::string& error) {
  if (IsDirectory(GetAppPath(L"plugins"))) return true;
#ifdef QV_BENCH_BUILD_FOLDER
  const std::wstring build = text::FileNameToWide(QV_BENCH_BUILD_FOLDER);
  if (IsDirectory(build + L"/plugins")) {
    SetExecutablePathOverride(build + L"/bench_idle_playing");
    return true;
  }
#endif
  error = "no plug-ins beside the program (" + text::FileNameFromWide(GetAppPath(L"plugins")) +
          ") nor in the build: the FLAC cannot play";
  return false;
}

int RunOurs(const std::string& file) {
  windowbench::Setting setting{"bench_idle_playing"};
  setting.platform = "xcb";
  return windowbench::RunInWindowSetting(setting, [&] {
    if (std::string error; !FindPlugins(error)) {
      Say("error " + error);
      return;
    }
    auto* form = new TfrmMain();
    Application->SetMainForm(form);
    if (!QTest::qWaitForWindowExposed(form, 10000)) Say("error window not exposed");
    const testsupport::MainWindowDriver ui(*form);
    Say("size " + std::to_string(form->width()) + " " + std::to_string(form->height()) + " " +
        std::to_string(ui.Find("pbLevelMeter")->width()) + " " +
        std::to_string(ui.Find("pbLevelMeter")->height()) + " " +
        std::to_string(ui.Find("pbTransportTime")->width()) + " " +
        std::to_string(ui.Find("pbTransportTime")->height()));
    QTest::qWait(int(VizPacer::kSettleMs) + 1000);  // past the settling time
    Say("idle");
    AwaitParent();
    if (!form->PlayFile(text::FileNameToWide(file), 1, 0, 0.0)) Say("error the file did not play");
    auto scanEnded = [&] { return ScanStateOf(form->PlayingKey()) >= kPeakStateFailed; };
    if (!QTest::qWaitFor(scanEnded, 120000))
      Say("error peak scan did not finish");
    else if (ScanStateOf(form->PlayingKey()) != kPeakStateDone)
      Say("error peak scan failed");
    QTest::qWait(2000);
    Say("playing");
    AwaitParent();
    form->Close();
    Application->SetMainForm(nullptr);
    delete form;
  });
}

// The level meter's stand-in: two bars whose heights follow a sine.
class PeerMeter : public QWidget {
 public:
  using QWidget::QWidget;
  double level = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const int h = int(height() * (0.5 + 0.5 * std::sin(level)));
    p.fillRect(2, height() - h, width() / 2 - 3, h, QColor(40, 200, 60));
    p.fillRect(width() / 2 + 1, height() - h, width() / 2 - 3, h, QColor(40, 200, 60));
  }
};

class PeerTime : public QWidget {
 public:
  using QWidget::QWidget;
  QString text;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(30, 30, 30));
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, text);
  }
};

int RunPeer(int argc, char** argv) {
  const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
  const int mw = std::atoi(argv[4]), mh = std::atoi(argv[5]);
  const int tw = std::atoi(argv[6]), th = std::atoi(argv[7]);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QWidget window;
  window.resize(w, h);
  auto* meter = new PeerMeter(&window);
  meter->setGeometry(w - mw - 8, 40, mw, mh);
  auto* time = new PeerTime(&window);
  time->setGeometry(8, h - th - 8, tw, th);
  QFont font = time->font();
  font.setPixelSize(std::max(8, th * 2 / 3));
  time->setFont(font);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window, 10000)) Say("error window not exposed");
  QElapsedTimer clock;
  clock.start();
  QTimer meterTimer, timeTimer;
  meterTimer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&meterTimer, &QTimer::timeout, [&] {
    meter->level = double(clock.elapsed()) / 300.0;
    meter->update();
  });
  QObject::connect(&timeTimer, &QTimer::timeout, [&] {
    const qint64 tenths = clock.elapsed() / 100;
    time->text = QString::asprintf("%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60, tenths % 10);
    time->update();
  });
  meterTimer.start(1000 / 60);
  timeTimer.start(100);
  QTest::qWait(1000);
  Say("ready");
  AwaitParent();
  (void)argc;
  return 0;
}

// ---- Parent ----------------------------------------------------------------------

// A 10-minute stereo FLAC of pink noise under a slowly swelling tone, made
// with ffmpeg; empty when that fails.
std::string MakeFlac(const std::string& folder) {
  const std::string path = folder + "/ten-minutes.flac";
  const std::string command =
      "ffmpeg -nostdin -loglevel error -f lavfi -i "
      "\"anoisesrc=c=pink:a=0.15:d=600:r=44100\" -f lavfi -i "
      "\"aevalsrc=0.4*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*t/9)):d=600:s=44100\" "
      "-filter_complex \"[0][1]amix=inputs=2:normalize=0,aformat=channel_layouts=stereo\" "
      "-c:a flac -y \"" + path + "\"";
  return std::system(command.c_str()) == 0 ? path : std::string();
}

struct Sizes {
  std::vector<std::string> peerArgs;
};

struct Figures {
  realx::Span idle, playing;
  bool ok = false;
};

realx::SessionBus* g_bus = nullptr;

std::vector<std::string> ChildEnv() { return {"ASAN_OPTIONS=detect_leaks=0", g_bus->Env()}; }

Figures MeasureOurs(const std::string& flac, Sizes& sizes) {
  Figures f;
  realx::Display display;
  std::string error;
  if (!display.Open(kScreenW, kScreenH, error)) {
    std::printf("  ours: no display: %s\n", error.c_str());
    return f;
  }
  realx::Child child;
  std::vector<std::string> env = ChildEnv();
  env.push_back("DISPLAY=" + display.Name());
  if (!child.Start({realx::SelfExe(), "--ours", flac}, env)) return f;
  std::string line = child.ReadLine(std::chrono::seconds(60));
  if (line.rfind("size ", 0) != 0) {
    std::printf("  ours: %s\n", line.empty() ? "no window" : line.c_str());
    return f;
  }
  std::istringstream in(line.substr(5));
  sizes.peerArgs.clear();
  for (std::string v; in >> v;) sizes.peerArgs.push_back(v);
  if (child.ReadLine(std::chrono::seconds(60)) != "idle") return f;
  f.idle = realx::Measure(child.Pid(), display.ServerPid(), kMeasure);
  child.WriteLine("play");
  line = child.ReadLine(std::chrono::seconds(180));
  if (line != "playing") {
    std::printf("  ours: %s\n", line.empty() ? "did not play" : line.c_str());
    return f;
  }
  f.playing = realx::Measure(child.Pid(), display.ServerPid(), kMeasure);
  f.ok = true;
  return f;
}

realx::Span MeasurePeer(const Sizes& sizes, bool& ok) {
  ok = false;
  realx::Display display;
  std::string error;
  if (!display.Open(kScreenW, kScreenH, error)) return {};
  realx::Child child;
  std::vector<std::string> args = {realx::SelfExe(), "--peer"};
  args.insert(args.end(), sizes.peerArgs.begin(), sizes.peerArgs.end());
  std::vector<std::string> env = ChildEnv();
  env.push_back("DISPLAY=" + display.Name());
  if (!child.Start(args, env) || child.ReadLine(std::chrono::seconds(60)) != "ready") return {};
  ok = true;
  return realx::Measure(child.Pid(), display.ServerPid(), kMeasure);
}

void PrintSide(const char* what, const realx::Span& s) {
  std::printf("  %-34s process %6.2f %%   %s   together %6.2f %% of a core\n", what,
              s.processShare * 100, realx::ServerText(s).c_str(), s.Total() * 100);
}

int RunParent() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!realx::DisplayAvailable()) {
    std::printf("bench_idle_playing: skipped: no $DISPLAY and no Xvfb on the PATH\n");
    return 0;
  }
  QTemporaryDir folder;
  realx::SessionBus bus(folder.path().toStdString());
  g_bus = &bus;
  const std::string flac = MakeFlac(folder.path().toStdString());
  if (flac.empty()) {
    std::printf("bench_idle_playing: skipped: ffmpeg could not make the 10-minute FLAC\n");
    return 0;
  }
  std::printf("Window CPU on a real X server, %lld s per figure, share of one core\n",
              static_cast<long long>(kMeasure.count() / 1000));
  std::printf("  load average at start: %s\n", realx::LoadAverage().c_str());
  Sizes sizes;
  Figures best;
  realx::Span bestPeer;
  bool havePeer = false;
  auto keepOurs = [&](const Figures& f) {
    if (!f.ok) return;
    if (!best.ok || f.playing.Total() < best.playing.Total()) best.playing = f.playing;
    if (!best.ok || f.idle.Total() < best.idle.Total()) best.idle = f.idle;
    best.ok = true;
  };
  auto runPeer = [&](int round) {
    bool ok = false;
    realx::Span s = MeasurePeer(sizes, ok);
    if (!ok) return;
    std::printf("  round %d peer: %.2f %% + X %.2f %%\n", round, s.processShare * 100,
                s.serverShare * 100);
    if (!havePeer || s.Total() < bestPeer.Total()) bestPeer = s;
    havePeer = true;
  };
  auto runOurs = [&](int round) {
    Figures f = MeasureOurs(flac, sizes);
    if (f.ok)
      std::printf("  round %d ours: playing %.2f %% + X %.2f %%, idle %.2f %% + X %.2f %%\n", round,
                  f.playing.processShare * 100, f.playing.serverShare * 100,
                  f.idle.processShare * 100, f.idle.serverShare * 100);
    keepOurs(f);
  };
  // The peer needs our window's sizes, so the first round starts with ours.
  runOurs(0);
  runPeer(0);
  runPeer(1);
  runOurs(1);
  if (!best.ok || !havePeer) {
    std::printf("bench_idle_playing: a side did not run\n");
    return 1;
  }
  std::printf("\nBest of 2 rounds (window %s x %s; level meter %s x %s, time display %s x %s)\n",
              sizes.peerArgs[0].c_str(), sizes.peerArgs[1].c_str(), sizes.peerArgs[2].c_str(),
              sizes.peerArgs[3].c_str(), sizes.peerArgs[4].c_str(), sizes.peerArgs[5].c_str());
  PrintSide("ours, playing the FLAC:", best.playing);
  PrintSide("peer, meter 60/s + time 10/s:", bestPeer);
  PrintSide("ours, idle window:", best.idle);
  std::printf("  playing (process + X) ours / peer: ratio %.2f (goal <= %.2f); "
              "ours %.2f %% (goal < %.1f %% on a quiet machine)\n",
              best.playing.Total() / bestPeer.Total(), kGoalRatio, best.playing.Total() * 100,
              kGoalPlaying * 100);
  std::printf("  idle window %.2f %% (goal < %.1f %%)\n", best.idle.Total() * 100,
              kGoalIdle * 100);
  std::printf("  threads, ours playing:\n");
  realx::PrintThreads(best.playing);
  std::printf("  threads, ours idle:\n");
  realx::PrintThreads(best.idle);
  std::printf("  threads, peer:\n");
  realx::PrintThreads(bestPeer);
  std::printf("  load average at end: %s\n", realx::LoadAverage().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--ours" && argc > 2) return RunOurs(argv[2]);
  if (mode == "--peer" && argc > 7) return RunPeer(argc, argv);
  return RunParent();
}
