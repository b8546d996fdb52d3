// Input to the action queue.
//
//  - A key press through the shortcut table, the push and one processor
//    pass, beside Qt's own shortcut matching (QKeySequence::matches over a
//    table of the same size); target under 1 ms.
//  - A global hotkey on a private Xvfb: XTest press to the action at the
//    front of the queue, median and p99 over 200 presses (targets 10 and
//    20 ms), beside a bare xcb client that grabs the same key and only
//    reads the event.
//  - The idle control thread's CPU over 10 s (target under 0.5 % of a core),
//    with no X server and on a private Xvfb, beside a thread that only
//    sleeps 5 ms a turn.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <QKeySequence>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "commands/Actions.h"
#include "commands/ControlThread.h"
#include "commands/KeyShortcuts.h"
#include "core/SharedObjects.h"
#include "platform/hotkeys/XcbHotkeyBackend.h"
#include "support/XvfbServer.h"

using namespace core;
using namespace canvas;
using namespace threads;
using namespace commands;

namespace {

using Clock = std::chrono::steady_clock;

void BM_KeyMatchPushPass(benchmark::State& state) {
  KeyContext context;
  int ran = 0;
  for (auto _ : state) {
    const KeyMatch m = MatchShortCut(Qt::Key_Right, TShiftState(ssCtrl), context);
    EnqueueKeyRow(m.row);
    GetPendingActions().RunPass([&](ActItem& item) { ran += item.id; });
  }
  benchmark::DoNotOptimize(ran);
}
BENCHMARK(BM_KeyMatchPushPass);

// Qt's peer: a table of 40 sequences, matched in order like QShortcut's map.
void BM_QKeySequencePeer(benchmark::State& state) {
  std::vector<QKeySequence> table;
  const int keys[] = {Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Space, Qt::Key_F4, Qt::Key_F5,
                      Qt::Key_F12,    Qt::Key_L,   Qt::Key_Return, Qt::Key_Pause, Qt::Key_I};
  const Qt::KeyboardModifiers mods[] = {Qt::NoModifier, Qt::ControlModifier, Qt::AltModifier,
                                        Qt::ControlModifier | Qt::AltModifier};
  for (Qt::KeyboardModifiers m : mods)
    for (int k : keys) table.emplace_back(QKeyCombination(m, Qt::Key(k)));
  const QKeySequence pressed(QKeyCombination(Qt::ControlModifier, Qt::Key_Right));
  int found = 0;
  for (auto _ : state) {
    for (const QKeySequence& s : table) {
      if (s.matches(pressed) == QKeySequence::ExactMatch) ++found;
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_QKeySequencePeer);

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

constexpr int kPresses = 200;
constexpr std::uint32_t kVkF9 = 0x78;

// XTest press to the action at the front of the queue, through the control
// thread and the X11 backend.
std::vector<double> HotkeyLatencies(const std::string& display) {
  using namespace testsupport_x11;
  XTestKeyboard keyboard(display);
  keyboard.MakePlainKey(kXkF9);
  RegisterBuiltinActions();
  GetGlobalEvent(kEventMainReady).Set();
  std::atomic<int> wakes{0};
  ControlThreadDeps deps;
  deps.makeBackend = [display] { return std::make_unique<hotkeys::XcbHotkeyBackend>(display); };
  deps.readHotkey = [](const std::wstring& name, int& key, int& mods) {
    if (name != L"transport.volume.mute.toggle") return false;
    key = int(kVkF9);
    mods = 3;
    return true;
  };
  deps.useShuttle = false;
  deps.wake = [&] { wakes.fetch_add(1); };
  TControlThread thread(deps);
  thread.Start();
  while (thread.RegisteredCount() != 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  std::vector<double> ms;
  for (int i = 0; i < kPresses; ++i) {
    const int before = wakes.load();
    const auto t0 = Clock::now();
    keyboard.Chord({kXkControlL, kXkAltL, kXkF9});
    while (wakes.load() == before) std::this_thread::yield();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    GetPendingActions().Clear();
  }
  thread.Terminate();
  thread.WaitFor();
  GetGlobalEvent(kEventMainReady).Reset();
  return ms;
}

// The peer: a client that grabs the key itself and blocks on its socket.
std::vector<double> RawXLatencies(const std::string& display) {
  using namespace testsupport_x11;
  XTestKeyboard keyboard(display);
  keyboard.MakePlainKey(kXkF9);
  XTestKeyboard listener(display);
  if (!listener.GrabAsOtherClient(kXkF9, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1)) return {};
  std::vector<double> ms;
  for (int i = 0; i < kPresses; ++i) {
    const auto t0 = Clock::now();
    keyboard.Chord({kXkControlL, kXkAltL, kXkF9});
    // A press that never arrives is left out rather than waited for.
    bool seen = false;
    while (!seen && Clock::now() - t0 < std::chrono::seconds(1)) {
      xcb_generic_event_t* e = xcb_poll_for_event(listener.Connection());
      if (!e) {
        pollfd fd{xcb_get_file_descriptor(listener.Connection()), POLLIN, 0};
        ::poll(&fd, 1, 50);
        continue;
      }
      seen = (e->response_type & 0x7f) == XCB_KEY_PRESS;
      std::free(e);
    }
    if (seen) ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  listener.UngrabAll();
  return ms;
}

// utime + stime of one thread of this process, in seconds.
double ThreadCpuSeconds(pid_t tid) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(f, line);
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

class SleepOnly : public TThread {
 protected:
  void Execute() override {
    while (!Terminated()) ::poll(nullptr, 0, 5);
  }
};

double IdlePercent(TThread& thread, double seconds) {
  thread.Start();
  while (thread.ThreadId() == 0) std::this_thread::yield();
  const double c0 = ThreadCpuSeconds(thread.ThreadId());
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double c1 = ThreadCpuSeconds(thread.ThreadId());
  thread.Terminate();
  thread.WaitFor();
  return 100.0 * (c1 - c0) / seconds;
}

void PrintXFigures() {
  testsupport_x11::XvfbServer server;
  std::string error;
  if (!server.Start(error)) {
    std::printf("\nhotkey latency: skipped (%s)\n", error.c_str());
    return;
  }
  const std::vector<double> ours = HotkeyLatencies(server.Display());
  const std::vector<double> raw = RawXLatencies(server.Display());
  std::printf("\n%-28s %10s %10s   (XTest press -> front of the queue, %d presses)\n", "",
              "median ms", "p99 ms", kPresses);
  std::printf("%-28s %10.3f %10.3f   target < 10 / < 20\n", "control thread",
              Percentile(ours, 0.5), Percentile(ours, 0.99));
  std::printf("%-28s %10.3f %10.3f   (%zu of %d presses seen)\n", "peer: bare xcb client",
              Percentile(raw, 0.5), Percentile(raw, 0.99), raw.size(), kPresses);
  std::printf("%-28s %10.2f %10.2f\n", "ratio", Percentile(ours, 0.5) / Percentile(raw, 0.5),
              Percentile(ours, 0.99) / Percentile(raw, 0.99));
}

void PrintIdleRow(const char* what, double ours, double bare) {
  std::printf("%-28s %10.3f   ratio to the sleep loop %.2f\n", what, ours,
              bare > 0 ? ours / bare : 0.0);
}

void PrintIdleFigures() {
  RegisterBuiltinActions();
  ControlThreadDeps deps;
  deps.useShuttle = false;
  TControlThread control(deps);
  SleepOnly peer;
  const double ours = IdlePercent(control, 10.0);
  const double bare = IdlePercent(peer, 10.0);
  std::printf("\n%-28s %10s   (idle CPU over 10 s, target < 0.5 %%)\n", "", "% core");
  std::printf("%-28s %10.3f\n", "peer: 5 ms sleep loop", bare);
  PrintIdleRow("control thread, no X", ours, bare);

  testsupport_x11::XvfbServer server;
  std::string error;
  if (!server.Start(error)) {
    std::printf("control thread on X: skipped (%s)\n", error.c_str());
    return;
  }
  ControlThreadDeps onX = deps;
  const std::string display = server.Display();
  onX.makeBackend = [display] { return std::make_unique<hotkeys::XcbHotkeyBackend>(display); };
  TControlThread xControl(onX);
  PrintIdleRow("control thread on Xvfb", IdlePercent(xControl, 10.0), bare);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintXFigures();
  PrintIdleFigures();
  return 0;
}
