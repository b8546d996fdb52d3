// What the window benchmarks need to measure a program on a real X server:
// a display (the caller's $DISPLAY, or a private Xvfb started here when none
// is set), child processes spoken to by lines on their stdin and stdout,
// and the CPU time and wake-ups of a process (every thread) and of the X
// server, read from /proc.
//
// The X server's CPU is known only for an Xvfb started here; on the
// caller's display it prints as unknown.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/XvfbServer.h"

extern char** environ;

namespace realx {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The 1, 5 and 15 minute load averages, as /proc/loadavg prints them.
inline std::string LoadAverage() {
  std::istringstream in(ReadFile("/proc/loadavg"));
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// User + system CPU seconds of a process, all its threads; -1 when gone.
inline double ProcessCpuSeconds(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  return (utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

struct ThreadUse {
  std::string name;
  double cpuSeconds = 0;  // on a CPU (schedstat)
  double sleeps = 0;      // voluntary context switches: its wake-ups
};

// tid -> use, for every thread of the process.
inline std::map<std::string, ThreadUse> Threads(pid_t pid) {
  std::map<std::string, ThreadUse> out;
  const std::string root = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(root.c_str());
  if (!dir) return out;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string base = root + "/" + entry->d_name;
    ThreadUse use;
    use.name = ReadFile(base + "/comm");
    if (!use.name.empty() && use.name.back() == '\n') use.name.pop_back();
    if (std::to_string(pid) == entry->d_name) use.name = "main";
    std::istringstream sched(ReadFile(base + "/schedstat"));
    double ns = 0;
    if (sched >> ns) use.cpuSeconds = ns * 1e-9;
    const std::string status = ReadFile(base + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    const size_t at = status.find("\n" + key);
    if (at != std::string::npos) use.sleeps = std::stod(status.substr(at + 1 + key.size()));
    out[entry->d_name] = use;
  }
  ::closedir(dir);
  return out;
}

// A display for one side: the caller's, or a fresh Xvfb of the given size.
class Display {
 public:
  bool Open(int width, int height, std::string& error) {
    if (const char* d = std::getenv("DISPLAY"); d && *d) {
      name_ = d;
      return true;
    }
    server_ = std::make_unique<testsupport_x11::XvfbServer>();
    if (!server_->Start(error, width, height)) return false;
    name_ = server_->Display();
    return true;
  }
  const std::string& Name() const { return name_; }
  // 0 when the server is not ours.
  pid_t ServerPid() const { return server_ ? server_->Pid() : 0; }

 private:
  std::string name_;
  std::unique_ptr<testsupport_x11::XvfbServer> server_;
};

// True when a display can be had: $DISPLAY set or Xvfb on the PATH.
inline bool DisplayAvailable() {
  if (const char* d = std::getenv("DISPLAY"); d && *d) return true;
  return std::system("command -v Xvfb >/dev/null 2>&1") == 0;
}

// A child process with a pipe to its stdin and one from its stdout.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Stop(); }

  // With withStderr its stderr comes through the same pipe as its stdout.
  bool Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
             bool withStderr = false) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (withStderr) posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const std::string& e : extraEnv) env.push_back(e);
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> a = args;
    for (std::string& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    if (rc != 0) pid_ = 0;
    return rc == 0;
  }

  pid_t Pid() const { return pid_; }

  // The next line the child prints; empty after the deadline (0: only what
  // has arrived) or its end.
  std::string ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (size_t nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      if (ended_) return {};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{fromChild_, POLLIN, 0};
      const int ready = ::poll(&p, 1, int(std::max<long long>(0, left.count())));
      if (ready <= 0) {
        if (left.count() <= 0) return {};
        continue;
      }
      char chunk[256];
      const ssize_t n = ::read(fromChild_, chunk, sizeof chunk);
      if (n <= 0) {
        ended_ = true;
        continue;
      }
      buffer_.append(chunk, size_t(n));
    }
  }
  bool Ended() const { return ended_; }

  void WriteLine(const std::string& line) {
    const std::string l = line + "\n";
    if (::write(toChild_, l.data(), l.size()) < 0) std::perror("write to child");
  }

  void Signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
  }

  // Closes its stdin (the child's signal to end) and waits; kills it after 20 s.
  void Stop() {
    if (pid_ <= 0) return;
    ::close(toChild_);
    int status = 0;
    for (int i = 0; i < 200; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) break;
      if (i == 199) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
      ::usleep(100000);
    }
    ::close(fromChild_);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::string buffer_;
  bool ended_ = false;
};

// A private session bus for the programs measured, as a desktop session
// has one: without any, Qt's first session-bus connection would start
// dbus-launch and a daemon of its own inside the start being timed. When
// dbus-daemon is missing the address names a socket that is not there, so
// the connection fails at once.
class SessionBus {
 public:
  explicit SessionBus(const std::string& folder) {
    const std::string socket = folder + "/bus";
    if (daemon_.Start({"dbus-daemon", "--session", "--nofork", "--print-address",
                       "--address=unix:path=" + socket},
                      {}))
      address_ = daemon_.ReadLine(std::chrono::seconds(10));
    if (address_.empty()) address_ = "unix:path=" + socket + ".none";
  }
  ~SessionBus() { daemon_.Signal(SIGTERM); }
  std::string Env() const { return "DBUS_SESSION_BUS_ADDRESS=" + address_; }

 private:
  Child daemon_;
  std::string address_;
};

// One measured span of a child on its display.
struct Span {
  double seconds = 0;
  double processShare = 0;  // of one core
  double serverShare = -1;  // -1: unknown (not our server)
  struct Thread {
    std::string name;
    double share = 0;
    double wakesPerSecond = 0;
  };
  std::vector<Thread> threads;  // busiest first
  double Total() const { return processShare + (serverShare > 0 ? serverShare : 0); }
};

inline Span Measure(pid_t child, pid_t server, std::chrono::milliseconds length) {
  const auto threads0 = Threads(child);
  const double cpu0 = ProcessCpuSeconds(child);
  const double x0 = server ? ProcessCpuSeconds(server) : 0;
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(length);
  Span s;
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  s.processShare = (ProcessCpuSeconds(child) - cpu0) / s.seconds;
  if (server) s.serverShare = (ProcessCpuSeconds(server) - x0) / s.seconds;
  for (const auto& [tid, use] : Threads(child)) {
    const auto before = threads0.find(tid);
    const ThreadUse b = before == threads0.end() ? ThreadUse{} : before->second;
    const double cpu = (use.cpuSeconds - b.cpuSeconds) / s.seconds;
    const double wakes = (use.sleeps - b.sleeps) / s.seconds;
    if (cpu > 0 || wakes > 0) s.threads.push_back({use.name + "/" + tid, cpu, wakes});
  }
  std::sort(s.threads.begin(), s.threads.end(),
            [](const Span::Thread& a, const Span::Thread& b) { return a.share > b.share; });
  return s;
}

inline void PrintThreads(const Span& s) {
  for (const Span::Thread& t : s.threads)
    std::printf("      %-28s %6.2f %%  %7.1f wake-ups/s\n", t.name.c_str(), t.share * 100,
                t.wakesPerSecond);
}

inline std::string ServerText(const Span& s) {
  if (s.serverShare < 0) return "X server: unknown (not ours)";
  char text[64];
  std::snprintf(text, sizeof text, "X server %.2f %%", s.serverShare * 100);
  return text;
}

inline std::string SelfExe() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : std::string();
}

}  // namespace realx
