// The real program as a user meets it: spawn to the first acknowledged
// hand-over (the window is up and listening), SIGTERM to exit (settings
// saved), and a second start with a file until it ends having handed the
// file over, beside a bare process spawn (/bin/true) as the floor. Runs
// offscreen with silent output on temporary XDG folders and HOME. The
// program is build/<type>/quorvel, or $QV_BENCH_EXE.
#include <signal.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/process/HandOverClient.h"
#include "platform/process/HandOverServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Holds what every benchmark needs: the program's path, the temporary home, the socket path that
// WaitForAcknowledgement connects to, and the environment each child gets; main fills it and
// points g_setup at it before any benchmark runs, then resets g_setup to null.
struct Setup {
  std::string exe;
  std::string home;
  std::string socket;
  QProcessEnvironment env;
};
Setup* g_setup = nullptr;

// mkdtemp replaces the six X characters in place, which is why the string's own buffer is passed;
// the returned path has no trailing slash, so callers append "/run" and the like.
std::string MakeHome() {
  std::string pattern = "/tmp/quorvel-bench-home-XXXXXX";
  if (!::mkdtemp(pattern.data())) std::abort();
  return pattern;
}

// Every child gets the same environment, so all starts share one run folder and one socket;
// ForwardedChannels passes the child's output straight through instead of buffering it here. A
// start that fails within 30 s aborts the whole run.
std::unique_ptr<QProcess> Spawn(const QStringList& args) {
  auto p = std::make_unique<QProcess>();
  p->setProcessEnvironment(g_setup->env);
  p->setProcessChannelMode(QProcess::ForwardedChannels);
  p->start(QString::fromStdString(g_setup->exe), args);
  if (!p->waitForStarted(30000)) std::abort();
  return p;
}

// Until the running instance acknowledges a hand-over; false after 60 s.
bool WaitForAcknowledgement() {
  // Before the window listens, each try fails and the loop sleeps 2 ms and tries again; each try
  // sends a bare argument with no file, using the pair of timeouts {200, 2000}.
  const QDeadlineTimer deadline(60000);
  while (!deadline.hasExpired()) {
    if (process::SendHandOver(g_setup->socket, L"quorvel", {200, 2000}) ==
        process::HandOverResult::Acknowledged)
      return true;
    ::usleep(2000);
  }
  return false;
}

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Manual time makes the iteration time only spawn to acknowledgement; the SIGTERM-to-exit time is
// summed apart and reported as a counter.
void BM_SpawnToFirstHandOver(benchmark::State& state) {
  double exitSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto first = Spawn({});
    // The child is killed and reaped so that no instance outlives the benchmark and keeps the
    // socket for the next run.
    if (!WaitForAcknowledgement()) {
      state.SkipWithError("no acknowledgement");
      first->kill();
      first->waitForFinished();
      return;
    }
    state.SetIterationTime(Seconds(t0));
    const auto t1 = Clock::now();
    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    first->waitForFinished(60000);
    exitSeconds += Seconds(t1);
  }
  // Average per iteration, e.g. 1.5 s of exit time over the five iterations gives 300 ms.
  state.counters["sigterm_to_exit_ms"] = 1000.0 * exitSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SpawnToFirstHandOver)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// One first instance stays up for all ten iterations; each timed step spawns a second start with a
// file path under the temporary home and waits for it to end.
void BM_SecondStartHandsOver(benchmark::State& state) {
  auto first = Spawn({});
  if (!WaitForAcknowledgement()) {
    state.SkipWithError("no acknowledgement");
    first->kill();
    first->waitForFinished();
    return;
  }
  for (auto _ : state) {
    auto second = Spawn({QString::fromStdString(g_setup->home + "/a.flac")});
    second->waitForFinished(60000);
    // The code expects status 3 from a start that handed over; any other status marks the run as
    // failed, but the loop goes on.
    if (second->exitCode() != 3) state.SkipWithError("the second start did not end with status 3");
  }
  ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
  first->waitForFinished(60000);
}
BENCHMARK(BM_SecondStartHandsOver)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_PeerBareSpawn(benchmark::State& state) {
  for (auto _ : state) {
    QProcess p;
    p.start("/bin/true", {});
    p.waitForFinished(30000);
  }
}
BENCHMARK(BM_PeerBareSpawn)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Setup setup;
  // QV_BENCH_EXE, when set, takes the place of the build-time default path.
  const char* override = std::getenv("QV_BENCH_EXE");
  setup.exe = override ? override : QUORVEL_EXE;
  // A missing program ends the run with status 0 and no figures.
  if (!std::filesystem::exists(setup.exe)) {
    std::printf("%s is not built; nothing measured\n", setup.exe.c_str());
    return 0;
  }
  setup.home = MakeHome();
  for (const char* sub : {"/run", "/data", "/config", "/cache"})
    std::filesystem::create_directories(setup.home + sub);
  // The runtime folder gets owner-only access (0700), as the XDG base directory specification asks
  // of XDG_RUNTIME_DIR.
  std::filesystem::permissions(setup.home + "/run", std::filesystem::perms::owner_all);
  setup.socket = setup.home + "/run/quorvel/" + process::kHandOverSocketName;
  setup.env = QProcessEnvironment::systemEnvironment();
  setup.env.insert("HOME", QString::fromStdString(setup.home));
  setup.env.insert("XDG_RUNTIME_DIR", QString::fromStdString(setup.home + "/run"));
  setup.env.insert("XDG_DATA_HOME", QString::fromStdString(setup.home + "/data"));
  setup.env.insert("XDG_CONFIG_HOME", QString::fromStdString(setup.home + "/config"));
  setup.env.insert("XDG_CACHE_HOME", QString::fromStdString(setup.home + "/cache"));
  // The offscreen platform and the null audio output let the program start with no display and no
  // sound device.
  setup.env.insert("QT_QPA_PLATFORM", "offscreen");
  setup.env.insert("QV_AUDIO_OUTPUT", "null");
  g_setup = &setup;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  g_setup = nullptr;
  // Removed only after every benchmark, so the settings written on each SIGTERM stay in place
  // until then.
  std::filesystem::remove_all(setup.home);
  return 0;
}
