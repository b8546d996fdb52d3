// The media-player service on a private bus: the desktop's calls become the
// taskbar buttons' actions, the names and properties are the ones desktops
// read, and no bus means no service.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

#include "commands/Actions.h"
#include "commands/MediaCommands.h"
#include "platform/desktop/MprisService.h"
#include "support/PrivateBus.h"
#include "platform/messages/AppMessages.h"

namespace {

class Mpris : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  void SetUp() override {
    ASSERT_TRUE(testsupport::PrivateBus::Available()) << "dbus-daemon is not installed";
    ASSERT_TRUE(bus_.Start());
    address_ = bus_.Address();
    client_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "client"));
    ASSERT_TRUE(client_->isConnected());
    SetMprisBusAddress(address_);

    GetPendingActions().Clear();
    dispatcher_ = std::make_unique<messages::MessageDispatcher>();
    dispatcher_->RegisterTarget(messages::MessageTarget::MainWindow, nullptr,
                                [this](const messages::AppMessage& m) {
                                  if (m.message == messages::WM_MAIN_PROCESS_ACTIONS) ++wakeUps_;
                                  return intptr_t(0);
                                });
  }

  void TearDown() override {
    service_.reset();
    dispatcher_.reset();
    GetPendingActions().Clear();
    SetMprisBusAddress(std::nullopt);
    client_.reset();
    QDBusConnection::disconnectFromBus("client");
  }

  // The window's wiring: buttons and commands queue at the front and wake it.
  void StartService() {
    MprisService::Calls calls;
    calls.thumbButton = [](int button) {
      if (EnqueueQueuedAction(MapThumbButton(button, /*advanceRandom=*/false)))
        PostActionWakeupToMainForm();
    };
    calls.appCommand = [](int command) {
      if (EnqueueQueuedAction(MapAppCommand(command).action)) PostActionWakeupToMainForm();
    };
    calls.raise = [this] { ++raised_; };
    service_ = std::make_unique<MprisService>(calls);
    ASSERT_TRUE(service_->Start());
  }

  QDBusMessage Call(const char* iface, const char* method, const QList<QVariant>& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(service_->ServiceName(),
                                                    MprisService::kObjectPath, iface, method);
    m.setArguments(args);
    QDBusPendingCall pending = client_->asyncCall(m, 5000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 10000));
    return pending.reply();
  }
  QVariant Property(const char* iface, const char* name) {
    const QDBusMessage r = Call("org.freedesktop.DBus.Properties", "Get", {iface, name});
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return {};
    return r.arguments().first().value<QDBusVariant>().variant();
  }
  std::vector<std::pair<int, int>> Queue() {
    std::vector<std::pair<int, int>> out;
    GetPendingActions().RunPass(
        [&](ActItem& item) { out.push_back({item.id, item.params.GetInt(kActParamFlags, 0)}); });
    return out;
  }

  QTemporaryDir dir_;
  testsupport::PrivateBus bus_;
  QString address_;
  std::unique_ptr<QDBusConnection> client_;
  std::unique_ptr<messages::MessageDispatcher> dispatcher_;
  std::unique_ptr<MprisService> service_;
  int wakeUps_ = 0;
  int raised_ = 0;
};

constexpr const char* kPlayer = MprisService::kPlayerInterface;

TEST_F(Mpris, PlayerMethodsQueueTheButtonsActionsAtTheFrontAndWakeTheWindow) {
  StartService();
  EXPECT_EQ(service_->ServiceName(), QString("org.mpris.MediaPlayer2.quorvel"));
  struct {
    const char* method;
    int id;
    int flags;
  } cases[] = {
      {"Next", kActPlaylistPlayNext, kActFlagCentreReached},
      {"Previous", kActPlaylistPlayPrevious, kActFlagCentreReached},
      {"Play", kActPlay, 0},
      {"PlayPause", kActPauseToggle, 0},
      {"Stop", kActStop, 0},
      {"Pause", kActPause, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    const int before = wakeUps_;
    EnqueueAction(kActAdvance, false);  // already waiting
    EXPECT_EQ(Call(kPlayer, c.method).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(QTest::qWaitFor([&] { return wakeUps_ == before + 1; }, 10000));
    EXPECT_EQ(Queue(), (std::vector<std::pair<int, int>>{{c.id, c.flags}, {kActAdvance, 0}}));
  }
  // Seeking is not offered, OpenUri is refused, Raise raises.
  EXPECT_EQ(Call(kPlayer, "Seek", {qlonglong(1000)}).type(), QDBusMessage::ReplyMessage);
  const QDBusMessage open = Call(kPlayer, "OpenUri", {QString("file:///tmp/a.wav")});
  EXPECT_EQ(open.type(), QDBusMessage::ErrorMessage);
  EXPECT_EQ(open.errorName(), QString("org.freedesktop.DBus.Error.NotSupported"));
  EXPECT_EQ(Call(MprisService::kRootInterface, "Raise").type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(raised_, 1);
  EXPECT_EQ(GetPendingActions().Size(), 0u);
}

TEST_F(Mpris, NamesAndProperties) {
  StartService();
  const char* root = MprisService::kRootInterface;
  EXPECT_EQ(Property(root, "Identity").toString(), QString("Quorvel"));
  EXPECT_EQ(Property(root, "DesktopEntry").toString(), QString("quorvel"));
  EXPECT_EQ(Property(root, "CanQuit"), QVariant(false));
  EXPECT_EQ(Property(root, "CanRaise"), QVariant(true));
  for (const char* can : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanControl"})
    EXPECT_EQ(Property(kPlayer, can), QVariant(true)) << can;
  EXPECT_EQ(Property(kPlayer, "CanSeek"), QVariant(false));
  EXPECT_EQ(Property(kPlayer, "PlaybackStatus").toString(), QString("Stopped"));
  service_->SetPlaybackStatus(MprisService::Status::Playing);
  EXPECT_EQ(Property(kPlayer, "PlaybackStatus").toString(), QString("Playing"));
  const QDBusMessage all = Call("org.freedesktop.DBus.Properties", "GetAll", {QString(kPlayer)});
  ASSERT_EQ(all.type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(all.arguments().size(), 1);
  const QDBusMessage unknown = Call("org.freedesktop.DBus.Properties", "Get",
                                    {QString(kPlayer), QString("NoSuchThing")});
  EXPECT_EQ(unknown.type(), QDBusMessage::ErrorMessage);
}

TEST_F(Mpris, ATakenNameFallsBackToTheInstanceName) {
  ASSERT_TRUE(client_->registerService("org.mpris.MediaPlayer2.quorvel"));
  StartService();
  EXPECT_EQ(service_->ServiceName(),
            QString("org.mpris.MediaPlayer2.quorvel.instance%1").arg(::getpid()));
  EXPECT_TRUE(client_->interface()->isServiceRegistered(service_->ServiceName()).value());
  EXPECT_EQ(Property(MprisService::kRootInterface, "Identity").toString(), QString("Quorvel"));
  service_.reset();
  EXPECT_FALSE(client_->interface()
                   ->isServiceRegistered("org.mpris.MediaPlayer2.quorvel.instance" +
                                         QString::number(::getpid()))
                   .value());
}

TEST_F(Mpris, NoBusNoServiceNoError) {
  SetMprisBusAddress(QString());
  MprisService none({});
  EXPECT_FALSE(none.Start());
  EXPECT_FALSE(none.Active());
  none.SetPlaybackStatus(MprisService::Status::Paused);  // harmless

  SetMprisBusAddress(QString("unix:path=") + dir_.filePath("no-such-bus"));
  MprisService unreachable({});
  EXPECT_FALSE(unreachable.Start());
}

}  // namespace
