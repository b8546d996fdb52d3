/*
 * Prints startup checkpoints with monotonic milliseconds when QV_STARTUP_TRACE is set.
 * TraceFirstPaint hooks a one-shot event filter on the window that logs its first paint and then
 * removes and frees itself.
 */
#include "mainwin/StartupTrace.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace mainwin {

namespace {

class FirstPaint : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      TraceStartup("first frame");
      watched->removeEventFilter(this);
      deleteLater();
    }
    // Returning false lets the paint event still reach the window.
    return false;
  }
};

}  // namespace

bool StartupTraceOn() {
  // The environment is read once, on the first call; later changes to it have no effect.
  static const bool on = std::getenv("QV_STARTUP_TRACE") != nullptr;
  return on;
}

void TraceStartup(std::string_view what) {
  if (!StartupTraceOn()) return;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "qv-startup %.*s %.3f\n", int(what.size()), what.data(),
               double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6);
  std::fflush(stderr);
}

void TraceFirstPaint(QWidget* window) {
  if (!StartupTraceOn() || !window) return;
  window->installEventFilter(new FirstPaint(window));
}

}  // namespace mainwin
