// The real program from exec to its main window's first frame on a real X
// server, warm (the second and later starts of the same home, files in the
// page cache), beside a bare Qt Widgets program that opens an empty window
// of the same size. Both run on one display (a fresh Xvfb unless $DISPLAY
// is set; without Xvfb the benchmark says so and ends).
//
// Per start: exec to the window mapped (MapNotify seen on the root window
// by our own X connection) and to the first frame (the window's first paint
// event, which the program prints with QV_STARTUP_TRACE set, as it prints
// each construction phase). Rounds alternate which side starts first; the
// best start of each side is printed with the ratio, and ours phase by
// phase (mean over the rounds).
//
//   bench_first_frame                 the comparison
//   bench_first_frame --empty W H     the bare program (child)
#include <xcb/xcb.h>

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QWidget>

#include "mainwin/RealX.h"

namespace {

constexpr int kScreenW = 1280, kScreenH = 1024;
constexpr int kRounds = 5;
constexpr double kGoalRatio = 3.0, kGoalMs = 500.0;

double NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// ---- The bare program -------------------------------------------------------------

class EmptyWindow : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    if (painted_) return;
    painted_ = true;
    std::fprintf(stderr, "qv-startup first frame %.3f\n", NowMs());
    std::fflush(stderr);
  }

 private:
  bool painted_ = false;
};

int RunEmpty(char** argv) {
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  EmptyWindow window;
  window.resize(std::atoi(argv[2]), std::atoi(argv[3]));
  window.show();
  return app.exec();
}

// ---- The parent ---------------------------------------------------------------------

// Sees top-level windows map on a display.
class MapWatch {
 public:
  explicit MapWatch(const std::string& display) {
    c_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c_)) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
    ok_ = true;
  }
  ~MapWatch() { xcb_disconnect(c_); }
  bool Ok() const { return ok_; }
  // Times (monotonic ms) of the maps that have arrived.
  void Collect(std::vector<double>& maps) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) maps.push_back(NowMs());
      std::free(e);
    }
  }

 private:
  xcb_connection_t* c_ = nullptr;
  bool ok_ = false;
};

struct Start {
  double mappedMs = -1, frameMs = -1;
  std::vector<std::pair<std::string, double>> phases;  // since exec
};

// One start of a program: exec, its trace lines up to the first frame,
// the map seen on the display; then SIGTERM and its end.
Start StartOnce(const std::vector<std::string>& args, const std::vector<std::string>& env,
                const std::string& display) {
  Start s;
  MapWatch watch(display);
  if (!watch.Ok()) return s;
  realx::Child child;
  const double exec = NowMs();
  if (!child.Start(args, env, true)) return s;
  // The splash screen may map first: the main window is the last map
  // before the first frame.
  std::vector<double> maps;
  const double until = exec + 60000;
  while (NowMs() < until && !child.Ended()) {
    watch.Collect(maps);
    const std::string line = child.ReadLine(std::chrono::milliseconds(2));
    if (line.rfind("qv-startup ", 0) != 0) continue;
    const size_t last = line.rfind(' ');
    const std::string what = line.substr(11, last - 11);
    const double at = std::stod(line.substr(last + 1)) - exec;
    s.phases.emplace_back(what, at);
    if (what == "first frame") {
      s.frameMs = at;
      break;
    }
  }
  watch.Collect(maps);
  for (double m : maps)
    if (m - exec <= s.frameMs + 5) s.mappedMs = m - exec;
  if (s.mappedMs < 0 && !maps.empty()) s.mappedMs = maps.front() - exec;
  child.Signal(SIGTERM);
  child.Stop();
  return s;
}

int RunParent() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
#ifndef QUORVEL_EXE
  std::printf("bench_first_frame: skipped: built without the program\n");
  return 0;
#else
  if (!realx::DisplayAvailable()) {
    std::printf("bench_first_frame: skipped: no $DISPLAY and no Xvfb on the PATH\n");
    return 0;
  }
  realx::Display display;
  std::string error;
  if (!display.Open(kScreenW, kScreenH, error)) {
    std::printf("bench_first_frame: skipped: %s\n", error.c_str());
    return 0;
  }
  QTemporaryDir home;
  const std::string h = home.path().toStdString();
  realx::SessionBus bus(h);
  const std::vector<std::string> env = {bus.Env(),
      "DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb", "HOME=" + h,
      "XDG_DATA_HOME=" + h + "/data", "XDG_CONFIG_HOME=" + h + "/config",
      "XDG_CACHE_HOME=" + h + "/cache", "XDG_RUNTIME_DIR=" + h, "QV_AUDIO_OUTPUT=null",
      "QV_STARTUP_TRACE=1", "ASAN_OPTIONS=detect_leaks=0"};
  const std::vector<std::string> ours = {QUORVEL_EXE};
  std::printf("Exec to first frame on a real X server, warm, best of %d starts\n", kRounds);
  std::printf("  load average at start: %s\n", realx::LoadAverage().c_str());
  // The first start makes the home's databases and settings; its window
  // size is the bare program's.
  Start first = StartOnce(ours, env, display.Name());
  if (first.frameMs < 0) {
    std::printf("bench_first_frame: the program showed no frame\n");
    return 1;
  }
  std::printf("  first start (empty home): mapped %.1f ms, first frame %.1f ms\n", first.mappedMs,
              first.frameMs);
  const std::vector<std::string> empty = {realx::SelfExe(), "--empty",
                                          std::to_string(int(kScreenW * 0.88)),
                                          std::to_string(int(kScreenH * 0.88))};
  StartOnce(empty, env, display.Name());  // warms the bare side too
  Start bestOurs, bestPeer;
  std::map<std::string, double> phaseSum;
  std::vector<std::string> phaseOrder;
  int ourRuns = 0;
  auto keep = [](Start& best, const Start& s) {
    if (s.frameMs >= 0 && (best.frameMs < 0 || s.frameMs < best.frameMs)) best = s;
  };
  for (int round = 0; round < kRounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool oursNow = (round + turn) % 2 == 0;
      const Start s = StartOnce(oursNow ? ours : empty, env, display.Name());
      keep(oursNow ? bestOurs : bestPeer, s);
      if (!oursNow || s.frameMs < 0) continue;
      ++ourRuns;
      for (const auto& [what, at] : s.phases) {
        if (!phaseSum.count(what)) phaseOrder.push_back(what);
        phaseSum[what] += at;
      }
    }
  }
  if (bestOurs.frameMs < 0 || bestPeer.frameMs < 0) {
    std::printf("bench_first_frame: a side showed no frame\n");
    return 1;
  }
  std::printf("  ours, phases since exec (mean of %d starts):\n", ourRuns);
  for (const std::string& what : phaseOrder)
    std::printf("    %-24s %8.1f ms\n", what.c_str(), phaseSum[what] / ourRuns);
  std::printf("  exec to window mapped:  ours %8.1f ms   peer %8.1f ms   ratio %5.2f\n",
              bestOurs.mappedMs, bestPeer.mappedMs, bestOurs.mappedMs / bestPeer.mappedMs);
  std::printf("  exec to first frame:    ours %8.1f ms   peer %8.1f ms   ratio %5.2f "
              "(goal <= %.2f; ours goal < %.0f ms on a quiet machine)   "
              "[peer: bare Qt Widgets, empty window]\n",
              bestOurs.frameMs, bestPeer.frameMs, bestOurs.frameMs / bestPeer.frameMs, kGoalRatio,
              kGoalMs);
  std::printf("  load average at end: %s\n", realx::LoadAverage().c_str());
  return 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::string(argv[1]) == "--empty") return RunEmpty(argv);
  return RunParent();
}
