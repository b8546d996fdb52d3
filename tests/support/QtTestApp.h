// One QApplication for a test program, made on first use, and the leak
// report suppressions that Qt's font stack needs under LeakSanitizer.
// Include it from exactly one source file of a test program.
#pragma once

#include <QApplication>

// fontconfig keeps its configuration caches for the life of the process and
// frees them in no exit path; those blocks are not ours to fix.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libfreetype.so\n";
}

namespace testsupport_qt {

inline QApplication* EnsureApp() {
  static int argc = 1;
  static char name[] = "quorvel_test";
  static char* argv[] = {name, nullptr};
  if (QApplication* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
    return existing;
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

}  // namespace testsupport_qt
