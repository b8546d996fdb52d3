#pragma once
// A private D-Bus daemon for one test, never the machine's system or desktop
// bus. Tests that need a bus start one in SetUp and connect to Address().

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class PrivateBus {
 public:
  static bool Available() { return !QStandardPaths::findExecutable("dbus-daemon").isEmpty(); }

  // Starts the daemon on a socket in a temporary folder; false when it did
  // not start or print its address within five seconds.
  bool Start() {
    if (!dir_.isValid()) return false;
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address",
                                  "--address=unix:path=" + dir_.filePath("bus")});
    if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) return false;
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    return !address_.isEmpty();
  }
  const QString& Address() const { return address_; }

  ~PrivateBus() {
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.terminate();
      daemon_.waitForFinished(5000);
    }
  }

 private:
  QTemporaryDir dir_;
  QProcess daemon_;
  QString address_;
};

}  // namespace testsupport
