/*
 * Installs one handler for each listed signal that writes the signal number as a single byte into
 * a non-blocking pipe, and a socket notifier on the read end calls Drain in the event loop, which
 * passes each byte to the handler. The write end sits in a process-wide atomic, so while one
 * instance is active a second one leaves it alone. The destructor restores the saved dispositions
 * before clearing it.
 */
#include "platform/process/SignalPipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <cstdio>

namespace process {

namespace {

std::atomic<int> g_writeFd{-1};

extern "C" void OnSignal(int signo) {
  // write may change errno, and the interrupted code must see its errno unchanged.
  const int saved = errno;
  const int fd = g_writeFd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signo);
    // Non-blocking: with the pipe full the signal is already pending there.
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

SignalPipe::SignalPipe(Handler handler, std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), signals_(signalNumbers) {
  if (g_writeFd.load() >= 0) {
    std::fprintf(stderr, "quorvel: a second signal pipe was refused\n");
    return;
  }
  if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_writeFd.store(fds_[1]);
  notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
  for (int signo : signals_) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction old {};
    ::sigaction(signo, &action, &old);
    previous_.push_back(old);
  }
}

SignalPipe::~SignalPipe() {
  if (!notifier_) return;
  // previous_ holds one saved disposition per signal, in the order the constructor pushed them.
  for (size_t i = 0; i < signals_.size(); ++i) ::sigaction(signals_[i], &previous_[i], nullptr);
  g_writeFd.store(-1);
  delete notifier_;
  ::close(fds_[0]);
  ::close(fds_[1]);
}

void SignalPipe::Drain() {
  unsigned char bytes[64];
  for (;;) {
    // Reads until the non-blocking pipe is empty or closed, so one notification handles every byte
    // queued so far.
    const ssize_t n = ::read(fds_[0], bytes, sizeof bytes);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i)
      if (handler_) handler_(bytes[i]);
  }
}

}  // namespace process
