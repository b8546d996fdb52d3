#include "mainwin/FirstFrame.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <QEvent>
#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

namespace mainwin {

namespace {

// Watches the whole application for the first paint of a widget in the
// window; once that pass (and its flush to the window system) is over, the
// frame is out.
class FirstPaint : public QObject {
 public:
  FirstPaint(QWidget* window, std::function<void()> work)
      : QObject(window), window_(window), work_(std::move(work)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || done_) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window_) return false;
    done_ = true;
    QTimer::singleShot(0, this, [this] {
      TraceStartup("first frame");
      qApp->removeEventFilter(this);
      if (work_) work_();
      deleteLater();
    });
    return false;
  }

 private:
  QWidget* window_;
  std::function<void()> work_;
  bool done_ = false;
};

}  // namespace

bool StartupTraceOn() {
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

void AfterFirstFrame(QWidget* window, std::function<void()> work) {
  if (window) qApp->installEventFilter(new FirstPaint(window, std::move(work)));
}

}  // namespace mainwin
