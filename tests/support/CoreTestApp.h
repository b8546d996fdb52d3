// One QCoreApplication for a test program that needs Qt's event loop but no
// windows, made on first use and kept to the program's end: Qt allows one
// application per process, and a suite's objects may outlive its fixture.
// Programs with widgets use QtTestApp.h instead.
#pragma once

#include <QCoreApplication>

namespace testsupport_qt {

inline QCoreApplication* EnsureCoreApp() {
  if (QCoreApplication* existing = QCoreApplication::instance()) return existing;
  static int argc = 1;
  static char name[] = "quorvel_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return app;
}

}  // namespace testsupport_qt
