/*
 * Checks the client for the desktop file manager's D-Bus interface against a fake service on a
 * private bus. The fake records each call as one line of text. It is served on a thread of its
 * own, so the client's blocking call can be answered, which is why a mutex guards the list the
 * test reads. The fixture connects a client and a service connection in SetUp, but only Offer
 * registers the object and the name. That lets a test call before any file manager is on the bus
 * and expect failure.
 */
#include "platform/desktop/FileManager1.h"
#include "support/PrivateBusTest.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

// A file manager on a private bus, living on a thread of its own so that
// the client's blocking call can be answered.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  // Returns a copy under the lock, because the serving thread may still append while the test
  // reads.
  QStringList Calls() {
    QMutexLocker lock(&mutex_);
    return calls_;
  }

 public slots:
  // Each call is recorded as its method, the URIs joined by spaces, and the startup id in
  // brackets. An empty id shows as "[]".
  void ShowItems(const QStringList& uris, const QString& startupId) {
    Record(QStringLiteral("ShowItems ") + uris.join(' ') + " [" + startupId + "]");
  }
  void ShowItemProperties(const QStringList& uris, const QString& startupId) {
    Record(QStringLiteral("ShowItemProperties ") + uris.join(' ') + " [" + startupId + "]");
  }

 private:
  void Record(const QString& call) {
    QMutexLocker lock(&mutex_);
    calls_ << call;
  }
  QMutex mutex_;
  QStringList calls_;
};

namespace {

class FileManager1Bus : public testsupport::PrivateBusTest {
 protected:
  void SetUp() override {
    PrivateBusTest::SetUp();
    // The base class can skip the test or fail it fatally; SetUp stops there and connects nothing.
    if (IsSkipped() || HasFatalFailure()) return;
    client_ = std::make_unique<QDBusConnection>(Connect("client"));
    service_ = std::make_unique<QDBusConnection>(Connect("service"));
    ASSERT_TRUE(client_->isConnected());
    ASSERT_TRUE(service_->isConnected());
    ServeOnThread(fake_);
  }
  // The serving thread is stopped before the connections it answers on are destroyed.
  void TearDown() override {
    StopServiceThread();
    client_.reset();
    service_.reset();
    PrivateBusTest::TearDown();
  }
  void Offer() {
    ASSERT_TRUE(service_->registerObject("/org/freedesktop/FileManager1", &fake_,
                                         QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service_->registerService("org.freedesktop.FileManager1"));
  }

  std::unique_ptr<QDBusConnection> client_, service_;
  FakeFileManager fake_;
};

TEST_F(FileManager1Bus, CallsCarryTheEncodedUrisAndAbsentServiceFails) {
  desktop::DBusFileManager1 manager(*client_, 5000);
  EXPECT_FALSE(manager.ShowItems({"file:///m/a.wav"})) << "no file manager on the bus";
  Offer();
  EXPECT_TRUE(manager.ShowItems({"file:///m/caf%E9.wav", "file:///m/b%20c.wav"}));
  EXPECT_TRUE(manager.ShowItemProperties({"file:///m"}));
  // An empty list fails on the client side. Only two calls reach the fake, so it sends nothing.
  EXPECT_FALSE(manager.ShowItems({})) << "nothing to show";
  EXPECT_EQ(fake_.Calls(),
            (QStringList{"ShowItems file:///m/caf%E9.wav file:///m/b%20c.wav []",
                         "ShowItemProperties file:///m []"}));
}

}  // namespace

#include "test_file_manager1.moc"
