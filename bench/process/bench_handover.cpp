// What a second start costs before it can end: taking (or finding) the
// instance lock, then connecting to the running instance and getting its
// acknowledgement for the two frames. The peer is a bare local-socket round
// trip (connect, one byte there, one byte back) to a server on the same
// kind of thread: the floor any hand-over over a local socket pays. Target
// for lock + hand-over: under 5 ms.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/process/HandOverClient.h"
#include "platform/process/HandOverServer.h"
#include "platform/process/InstanceLock.h"

namespace {

const std::wstring kCommandLine = L"\"/usr/bin/quorvel\" \"/home/ann/Music/Album/01 - Track.flac\"";

// The runtime folder is a tmpfs ($XDG_RUNTIME_DIR); /dev/shm is one too.
// On a disk file system, writing the pid into the lock file costs a
// journal write (milliseconds on ext4).
std::string MakeTempFolder() {
  std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  pattern += "/quorvel-bench-XXXXXX";
  if (!::mkdtemp(pattern.data())) std::abort();
  return pattern + "/";
}

struct Fixture {
  std::string folder = MakeTempFolder();
  std::string ourSocket = folder + process::kHandOverSocketName;
  std::string bareSocket = folder + "bare";
  QThread thread;
  process::HandOverServer* server = nullptr;
  QLocalServer* bare = nullptr;

  Fixture() {
    thread.start();
    server = new process::HandOverServer;
    server->moveToThread(&thread);
    QMetaObject::invokeMethod(server, [this] {
      process::HandOverServer::Options o;
      o.socketPath = ourSocket;
      o.expectedUid = ::geteuid();
      process::HandOverServer::Handlers h;
      h.activate = [] {};
      h.copyData = [](uint32_t, const std::wstring& text) { return !text.empty(); };
      server->Listen(o, h);
      bare = new QLocalServer;
      bare->listen(QString::fromStdString(bareSocket));
      QObject::connect(bare, &QLocalServer::newConnection, bare, [this] {
        while (QLocalSocket* s = bare->nextPendingConnection()) {
          QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
            s->write(s->readAll());
            s->disconnectFromServer();
          });
          QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
      });
    }, Qt::BlockingQueuedConnection);
  }
  ~Fixture() {
    QMetaObject::invokeMethod(server, [this] {
      delete bare;
      delete server;
    }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    std::filesystem::remove_all(folder);
  }
};

Fixture* g_fixture = nullptr;

void LockAndHandOver() {
  process::InstanceLock lock(g_fixture->folder);  // busy: the first start holds it
  if (process::SendHandOver(g_fixture->ourSocket, kCommandLine) != process::HandOverResult::Acknowledged)
    std::abort();
}

void BareRoundTrip() {
  QLocalSocket s;
  s.connectToServer(QString::fromStdString(g_fixture->bareSocket));
  if (!s.waitForConnected(1000)) std::abort();
  s.write("x", 1);
  s.waitForBytesWritten(1000);
  while (s.bytesAvailable() < 1)
    if (!s.waitForReadyRead(1000)) std::abort();
}

void BM_LockTaken(benchmark::State& state) {
  for (auto _ : state) {
    process::InstanceLock lock(g_fixture->folder + "own-");
    benchmark::DoNotOptimize(lock.held());
  }
}
BENCHMARK(BM_LockTaken);

void BM_LockAndHandOver(benchmark::State& state) {
  for (auto _ : state) LockAndHandOver();
}
BENCHMARK(BM_LockAndHandOver)->Unit(benchmark::kMicrosecond);

void BM_PeerBareSocketRoundTrip(benchmark::State& state) {
  for (auto _ : state) BareRoundTrip();
}
BENCHMARK(BM_PeerBareSocketRoundTrip)->Unit(benchmark::kMicrosecond);

double MedianMs(const std::function<void()>& fn, int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Fixture fixture;
  g_fixture = &fixture;
  process::InstanceLock first(fixture.folder);  // the running instance's
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const double ours = MedianMs(LockAndHandOver, 200);
  const double peer = MedianMs(BareRoundTrip, 200);
  std::printf("hand-over (lock, connect, frames, ack): median %.3f ms (target < 5 ms); "
              "bare local-socket round trip %.3f ms; ratio %.2f\n",
              ours, peer, peer > 0 ? ours / peer : 0.0);
  g_fixture = nullptr;
  return 0;
}
