// A test on a private D-Bus daemon (PrivateBus.h): the core application, the
// daemon started by SetUp (the test is skipped where dbus-daemon is not
// installed), named connections that TearDown closes, and a thread that
// services answer on, so that a client's blocking call made on the test's
// thread gets its reply.
#pragma once

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QThread>

#include "support/CoreTestApp.h"
#include "support/PrivateBus.h"

namespace testsupport {

class PrivateBusTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testsupport_qt::EnsureCoreApp(); }
  void SetUp() override {
    if (!PrivateBus::Available()) GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(bus_.Start());
  }
  // A fixture that deletes its service objects stops their thread first.
  void TearDown() override {
    StopServiceThread();
    for (const QString& name : connections_) QDBusConnection::disconnectFromBus(name);
  }

  const QString& Address() const { return bus_.Address(); }
  // The connection named `name` to the private bus; TearDown closes it.
  QDBusConnection Connect(const QString& name) {
    if (!connections_.contains(name)) connections_ << name;
    return QDBusConnection::connectToBus(Address(), name);
  }
  // Moves `service` to the thread that answers its calls, started on first use.
  void ServeOnThread(QObject& service) {
    if (!serviceThread_.isRunning()) serviceThread_.start();
    service.moveToThread(&serviceThread_);
  }
  void StopServiceThread() {
    serviceThread_.quit();
    serviceThread_.wait();
  }

 private:
  PrivateBus bus_;
  QThread serviceThread_;
  QStringList connections_;
};

}  // namespace testsupport
