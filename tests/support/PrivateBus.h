#pragma once
// A private D-Bus daemon for one test, never the machine's system or desktop
// bus. Tests that need a bus start one in SetUp and connect to Address().
//
// The daemon is started with posix_spawn, not QProcess: QProcess runs its
// child on the parent's memory before exec, and under ThreadSanitizer that
// child's calls land in the parent thread's sanitizer state, which then
// loses sight of the thread's later locks and reports races that are none.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

extern char** environ;

namespace testsupport {

class PrivateBus {
 public:
  static bool Available() { return !QStandardPaths::findExecutable("dbus-daemon").isEmpty(); }

  // Starts the daemon on a socket in a temporary folder; false when it did
  // not start or print its address within five seconds.
  bool Start() {
    if (!dir_.isValid() || pid_ > 0) return false;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    const std::string address = "--address=unix:path=" + dir_.filePath("bus").toStdString();
    char* argv[] = {const_cast<char*>("dbus-daemon"),   const_cast<char*>("--session"),
                    const_cast<char*>("--nofork"),      const_cast<char*>("--print-address"),
                    const_cast<char*>(address.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int rc = posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
      pid_ = -1;
      close(out[0]);
      return false;
    }
    address_ = QString::fromStdString(ReadLine(out[0]));
    close(out[0]);
    return !address_.isEmpty();
  }
  const QString& Address() const { return address_; }

  ~PrivateBus() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }

 private:
  // The first line the daemon prints, without its end; empty when none came
  // within five seconds.
  static std::string ReadLine(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string line;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      pollfd p{fd, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return {};
      char c;
      const ssize_t n = read(fd, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return {};
      if (c == '\n') return line;
      line += c;
    }
  }

  QTemporaryDir dir_;
  pid_t pid_ = -1;
  QString address_;
};

}  // namespace testsupport
