// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed terminal) turned
// into a call on the main thread: the handler only writes the signal's
// number into a pipe, and a socket notifier reads it in the event loop.
// One at a time per process (a second one is refused and says so); the
// handler runs in the event loop of the thread that made it, the main
// thread in the program.
#pragma once

#include <signal.h>

#include <QObject>
#include <functional>
#include <initializer_list>
#include <vector>

class QSocketNotifier;

namespace process {

class SignalPipe : public QObject {
 public:
  using Handler = std::function<void(int signo)>;

  explicit SignalPipe(Handler handler, std::initializer_list<int> signalNumbers = {SIGTERM, SIGINT, SIGHUP},
                      QObject* parent = nullptr);
  // Puts the previous dispositions back.
  ~SignalPipe() override;
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  bool ok() const { return notifier_ != nullptr; }

 private:
  void Drain();

  Handler handler_;
  int fds_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
  std::vector<int> signals_;
  std::vector<struct sigaction> previous_;
};

}  // namespace process
