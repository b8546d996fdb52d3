// The application object for a test program of the form layer, made before
// the first test and deleted after the last, input helpers that deliver
// events the way the toolkit would, and the leak report suppressions that
// Qt's font stack needs under LeakSanitizer. Include it from exactly one
// source file of a test program.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "platform/forms/Forms.h"

using namespace forms;

// fontconfig keeps its configuration caches for the life of the process and
// frees them in no exit path; those blocks are not ours to fix.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libfreetype.so\n";
}

namespace formstest {

class AppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "quorvel_forms_test";
    static char* argv[] = {name, nullptr};
    app_ = new TApplication(argc, argv);
    app_->setApplicationName(QStringLiteral("Quorvel"));
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  TApplication* app_ = nullptr;
};

inline ::testing::Environment* const kAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

inline void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton,
                  Qt::MouseButtons held = Qt::NoButton, Qt::KeyboardModifiers mods = {}) {
  QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, held, mods);
  QApplication::sendEvent(w, &e);
}

inline void Press(QWidget* w, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
  Mouse(w, QEvent::MouseButtonPress, p, button, button);
}

inline void Release(QWidget* w, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
  Mouse(w, QEvent::MouseButtonRelease, p, button, Qt::NoButton);
}

inline void Click(QWidget* w, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
  Press(w, p, button);
  Release(w, p, button);
}

inline void Move(QWidget* w, QPoint p, Qt::MouseButtons held = Qt::NoButton) {
  Mouse(w, QEvent::MouseMove, p, Qt::NoButton, held);
}

inline void Enter(QWidget* w, QPoint at = QPoint(1, 1)) {
  const QPointF local(at);
  QEnterEvent e(local, local, QPointF(w->mapToGlobal(at)));
  QApplication::sendEvent(w, &e);
}

inline void Leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}

inline bool Key(QWidget* w, int key, Qt::KeyboardModifiers mods = {}) {
  QKeyEvent e(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(w, &e);
  return e.isAccepted();
}

inline void Wheel(QWidget* w, int delta, Qt::KeyboardModifiers mods = {}) {
  const QPoint p(2, 2);
  QWheelEvent e(QPointF(p), QPointF(w->mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton,
                mods, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

// Runs posted events and timers that are due.
inline void Pump() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace formstest
