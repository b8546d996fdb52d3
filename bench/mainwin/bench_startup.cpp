// Start-up and shut-down of the main window, by phase: construction to the
// first exposed frame (offscreen, silent output; an empty settings store and
// a stored one), the close request to the end of the close (fade, settings
// transaction and thread joins), and the real program: spawn to its first
// acknowledged hand-over, SIGTERM to exit. Each figure is printed beside
// its target and the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include "app/Boot.h"
#include "core/SharedObjects.h"
#include "mainwin/Caption.h"
#include "mainwin/WindowBench.h"
#include "platform/forms/Dialogs.h"
#include "platform/messages/AppMessages.h"
#include "platform/qvlib/QvLib.h"
#include "platform/threads/Thread.h"
#include "storage/ConfigStorage.h"
#include "storage/Storages.h"
#include "support/MainWindowDriver.h"

using namespace core;
using namespace forms;
using namespace storage;
using namespace mainwin;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Phase name -> total milliseconds over the runs, and the run count.
struct PhaseTimes {
  std::vector<std::string> order;
  std::map<std::string, double> total;
  int runs = 0;
};

void ResetEvents() {
  for (int i = 0; i < kGlobalEventCount; ++i) GetGlobalEvent(i).Reset();
}

// One window from construction to its first exposed frame and its close.
void RunOnce(PhaseTimes& phases, double& closeMs) {
  ResetEvents();
  Application->ClearTerminated();
  Clock::time_point last = Clock::now();
  std::vector<std::pair<std::string, double>> marks;
  GetMainFormHooks().checkpoint = [&](std::string_view what) {
    if (what.rfind("start:", 0) == 0 || what.rfind("stop:", 0) == 0 ||
        what.rfind("message:", 0) == 0)
      return;
    const Clock::time_point now = Clock::now();
    marks.emplace_back(std::string(what), Ms(now - last));
    last = now;
  };
  auto* form = new TfrmMain();
  Application->SetMainForm(form);
  const bool exposed = QTest::qWaitForWindowExposed(form, 5000);
  marks.emplace_back(exposed ? "first frame" : "first frame (never exposed)",
                     Ms(Clock::now() - last));
  GetMainFormHooks().checkpoint = nullptr;
  const Clock::time_point closeStart = Clock::now();
  form->Close();
  closeMs += Ms(Clock::now() - closeStart);
  Application->SetMainForm(nullptr);
  delete form;
  for (const auto& [name, ms] : marks) {
    if (!phases.total.count(name)) phases.order.push_back(name);
    phases.total[name] += ms;
  }
  ++phases.runs;
}

void Report(const char* title, const PhaseTimes& phases, double closeMs) {
  double sum = 0;
  std::printf("\n%s (mean of %d runs)\n", title, phases.runs);
  for (const std::string& name : phases.order) {
    const double ms = phases.total.at(name) / phases.runs;
    sum += ms;
    std::printf("  %-20s %8.2f ms\n", name.c_str(), ms);
  }
  std::printf("  construction to first frame: %.1f ms  target 300 ms  ratio %.2f\n", sum,
              sum / 300.0);
  const double close = closeMs / phases.runs;
  std::printf("  close request to end of close: %.1f ms  target 200 ms  ratio %.2f\n", close,
              close / 200.0);
}

void BM_WindowEmptySettings(benchmark::State& state) {
  PhaseTimes phases;
  double closeMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Database::Config().ExecSql(L"DELETE FROM config");
    state.ResumeTiming();
    RunOnce(phases, closeMs);
  }
  Report("Empty settings", phases, closeMs);
}
BENCHMARK(BM_WindowEmptySettings)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_WindowStoredSettings(benchmark::State& state) {
  PhaseTimes phases;
  double closeMs = 0;
  RunOnce(phases, closeMs);  // leaves every key stored
  phases = {};
  closeMs = 0;
  for (auto _ : state) RunOnce(phases, closeMs);
  Report("Stored settings", phases, closeMs);
}
BENCHMARK(BM_WindowStoredSettings)->Iterations(5)->Unit(benchmark::kMillisecond);

#ifdef QUORVEL_EXE
// The real program in its own folders: spawn to the first hand-over a
// second start gets acknowledged (exit status 3), then SIGTERM to exit.
void BM_RealProgram(benchmark::State& state) {
  double spawnMs = 0, termMs = 0;
  int runs = 0;
  for (auto _ : state) {
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.path());
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QV_AUDIO_OUTPUT", "null");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    const Clock::time_point start = Clock::now();
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(QUORVEL_EXE), {});
    first.waitForStarted();
    // A second start before the socket exists would ask whether to close
    // the first: wait for the socket, then hand over.
    const QString socket = dir.filePath("quorvel/QuorvelWnd");
    while (!QFile::exists(socket) && Clock::now() - start < std::chrono::seconds(60))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (;;) {
      QProcess second;
      second.setProcessEnvironment(env);
      second.start(QStringLiteral(QUORVEL_EXE), {QStringLiteral("/tmp")});
      second.waitForFinished(20000);
      if (second.exitCode() == 3) break;
      if (Clock::now() - start > std::chrono::seconds(60)) break;
    }
    spawnMs += Ms(Clock::now() - start);
    const Clock::time_point term = Clock::now();
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    first.waitForFinished(30000);
    termMs += Ms(Clock::now() - term);
    ++runs;
  }
  std::printf("\nReal program (mean of %d runs)\n", runs);
  std::printf("  spawn to first acknowledged hand-over: %.1f ms\n", spawnMs / runs);
  std::printf("  SIGTERM to exit: %.1f ms\n", termMs / runs);
}
BENCHMARK(BM_RealProgram)->Iterations(3)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
  return windowbench::RunRegisteredBenchmarks(argc, argv, "bench_startup");
}
