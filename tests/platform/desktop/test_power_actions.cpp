// The logind power backend against mock login1 and screen-saver objects on a
// private bus (never the machine's system bus). The mocks live on a thread of
// their own, because the backend blocks its caller's thread while it waits.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include "platform/desktop/PowerActions.h"
#include "support/PrivateBusTest.h"

namespace {

// What the mocks were asked, in order, from any thread.
struct CallLog {
  // Safe to call from the mock thread while the test thread may be reading.
  void Add(const QString& call) {
    QMutexLocker lock(&mutex);
    calls << call;
  }
  // Returns the calls so far and empties the log, so each expectation covers only the calls made
  // since the previous Take.
  QStringList Take() {
    QMutexLocker lock(&mutex);
    return std::exchange(calls, {});
  }
  QMutex mutex;
  QStringList calls;
};

// QDBusContext supplies sendErrorReply, which lets a slot answer with a D-Bus error instead of its
// return value.
class MockManager : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
 public:
  explicit MockManager(CallLog& log) : log_(log) {}
  // Every Can* slot returns this string; the tests set it to "challenge", "no", "na" or empty to
  // see which answers the backend acts on.
  QString canAnswer = QStringLiteral("yes");
  // The request is logged before the AccessDenied reply, so a refused call still shows up in the
  // log.
  bool refuseCalls = false;
  // When false, GetSessionByPID replies with an error and the path it returns is ignored.
  bool hasSession = true;

 public slots:
  QString CanSuspend() { return Can(QStringLiteral("Suspend")); }
  QString CanHibernate() { return Can(QStringLiteral("Hibernate")); }
  QString CanPowerOff() { return Can(QStringLiteral("PowerOff")); }
  void Suspend(bool interactive) { Act(QStringLiteral("Suspend"), interactive); }
  void Hibernate(bool interactive) { Act(QStringLiteral("Hibernate"), interactive); }
  void PowerOff(bool interactive) { Act(QStringLiteral("PowerOff"), interactive); }
  // Logs the pid it was given, so the tests can check that the backend passes its own pid (4242).
  QDBusObjectPath GetSessionByPID(uint pid) {
    log_.Add(QStringLiteral("GetSessionByPID(%1)").arg(pid));
    if (!hasSession)
      sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                     QStringLiteral("none"));
    // Same path as the MockSession registration in PublishMocks, so the backend's session calls
    // reach that mock.
    return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/_32"));
  }

 private:
  QString Can(const QString& what) {
    log_.Add(QStringLiteral("Can") + what);
    return canAnswer;
  }
  void Act(const QString& what, bool interactive) {
    // Produces log entries such as "Suspend(false)", which show the interactive flag the backend
    // sent.
    log_.Add(QStringLiteral("%1(%2)").arg(what, interactive ? "true" : "false"));
    if (refuseCalls)
      sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                     QStringLiteral("no"));
  }
  CallLog& log_;
};

// Never answers with an error, so it needs no QDBusContext.
class MockSession : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
 public:
  explicit MockSession(CallLog& log) : log_(log) {}
 public slots:
  void Terminate() { log_.Add(QStringLiteral("Session.Terminate")); }
  void Lock() { log_.Add(QStringLiteral("Session.Lock")); }

 private:
  CallLog& log_;
};

class MockScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
 public:
  explicit MockScreenSaver(CallLog& log) : log_(log) {}
 public slots:
  void Lock() { log_.Add(QStringLiteral("ScreenSaver.Lock")); }

 private:
  CallLog& log_;
};

class PowerBus : public testsupport::PrivateBusTest {
 protected:
  // The service thread is stopped before the mocks are deleted, so no slot can run on a freed
  // object; deleting a null screenSaver_ does nothing.
  void TearDown() override {
    StopServiceThread();
    delete manager_;
    delete session_;
    delete screenSaver_;
    PrivateBusTest::TearDown();
  }

  // Publishes the mocks; withScreenSaver false leaves the desktop service out.
  void PublishMocks(bool withScreenSaver) {
    QDBusConnection mocks = Connect("mocks");
    ASSERT_TRUE(mocks.isConnected());
    manager_ = new MockManager(log_);
    session_ = new MockSession(log_);
    // Served from their own thread, because the backend blocks the test thread while it waits for
    // a reply.
    ServeOnThread(*manager_);
    ServeOnThread(*session_);
    const auto exportAll = QDBusConnection::ExportAllSlots;
    // Both objects are registered before the login1 name is claimed.
    ASSERT_TRUE(mocks.registerObject("/org/freedesktop/login1", manager_, exportAll));
    ASSERT_TRUE(mocks.registerObject("/org/freedesktop/login1/session/_32", session_, exportAll));
    ASSERT_TRUE(mocks.registerService("org.freedesktop.login1"));
    // When false, nobody owns the ScreenSaver name, so Lock must fall back to logind.
    if (withScreenSaver) {
      screenSaver_ = new MockScreenSaver(log_);
      ServeOnThread(*screenSaver_);
      ASSERT_TRUE(mocks.registerObject("/org/freedesktop/ScreenSaver", screenSaver_, exportAll));
      ASSERT_TRUE(mocks.registerService("org.freedesktop.ScreenSaver"));
    }
  }

  // Separate system and desktop connections to the private bus; the pid 4242 shows up in every
  // GetSessionByPID entry.
  desktop::LogindPowerActions Backend() {
    return desktop::LogindPowerActions(Connect("system"), Connect("desktop"), 4242);
  }

  CallLog log_;
  MockManager* manager_ = nullptr;
  MockSession* session_ = nullptr;
  MockScreenSaver* screenSaver_ = nullptr;
};

// Each action first asks Can*, and only then makes the request, always with interactive false.
TEST_F(PowerBus, AsksFirstThenRequestsWithoutInteraction) {
  PublishMocks(true);
  auto backend = Backend();
  EXPECT_TRUE(backend.Suspend());
  EXPECT_TRUE(backend.Hibernate());
  EXPECT_TRUE(backend.PowerOff());
  EXPECT_EQ(log_.Take(), QStringList({"CanSuspend", "Suspend(false)", "CanHibernate",
                                      "Hibernate(false)", "CanPowerOff", "PowerOff(false)"}));

  // "challenge" counts as permission, so the request is still sent.
  manager_->canAnswer = QStringLiteral("challenge");  // polkit will decide: still asked
  EXPECT_TRUE(backend.Suspend());
  EXPECT_EQ(log_.Take(), QStringList({"CanSuspend", "Suspend(false)"}));
}

// "no", "na" and an empty answer each return false without any request being made; a request that
// logind rejects also returns false.
TEST_F(PowerBus, RefusalsAreFalse) {
  PublishMocks(true);
  auto backend = Backend();
  for (const char* answer : {"no", "na", ""}) {
    manager_->canAnswer = QString::fromLatin1(answer);
    EXPECT_FALSE(backend.PowerOff()) << answer;
    EXPECT_EQ(log_.Take(), QStringList({"CanPowerOff"})) << "not requested after " << answer;
  }
  manager_->canAnswer = QStringLiteral("yes");
  manager_->refuseCalls = true;
  EXPECT_FALSE(backend.Suspend());
  EXPECT_EQ(log_.Take(), QStringList({"CanSuspend", "Suspend(false)"}));
}

// Lock goes straight to the screen saver, which is why the log has only one GetSessionByPID.
TEST_F(PowerBus, LogOffEndsOwnLoginAndLockPrefersTheScreenSaver) {
  PublishMocks(true);
  auto backend = Backend();
  EXPECT_TRUE(backend.LogOff());
  EXPECT_TRUE(backend.Lock());
  EXPECT_EQ(log_.Take(),
            QStringList({"GetSessionByPID(4242)", "Session.Terminate", "ScreenSaver.Lock"}));

  // With no session for the pid, LogOff returns false and never calls Terminate.
  manager_->hasSession = false;
  EXPECT_FALSE(backend.LogOff());
  EXPECT_EQ(log_.Take(), QStringList({"GetSessionByPID(4242)"}));
}

// Without the screen saver, Lock looks up the session by pid and locks it through logind.
TEST_F(PowerBus, LockFallsBackToLogindWithoutScreenSaver) {
  PublishMocks(false);
  auto backend = Backend();
  EXPECT_TRUE(backend.Lock());
  EXPECT_EQ(log_.Take(), QStringList({"GetSessionByPID(4242)", "Session.Lock"}));
}

// Connections made from an unused name are not connected, so every request must fail rather than
// block.
TEST(PowerActionsNoBus, EveryRequestIsFalse) {
  desktop::LogindPowerActions backend{QDBusConnection(QStringLiteral("none")),
                                      QDBusConnection(QStringLiteral("none")), 1};
  EXPECT_FALSE(backend.Suspend());
  EXPECT_FALSE(backend.Hibernate());
  EXPECT_FALSE(backend.PowerOff());
  EXPECT_FALSE(backend.LogOff());
  EXPECT_FALSE(backend.Lock());
  // Nothing installed: the process-wide object refuses everything.
  EXPECT_FALSE(desktop::GetPowerActions().Suspend());
}

}  // namespace

#include "test_power_actions.moc"
