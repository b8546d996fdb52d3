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
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

#include <cmath>
#include <optional>
#include <vector>

#include "commands/Actions.h"
#include "commands/MediaCommands.h"
#include "platform/desktop/MprisService.h"
#include "support/PrivateBus.h"
#include "platform/messages/AppMessages.h"

using namespace desktop;
using namespace commands;

namespace {

class Mpris : public ::testing::Test {
 protected:
  // Creates a QCoreApplication once if none exists. argc and argv are static because Qt requires
  // them to outlive the application object.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  // Starts a private bus and points the service at it through SetMprisBusAddress. It also
  // registers a main-window target that counts WM_MAIN_PROCESS_ACTIONS messages in wakeUps_.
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

  // The service goes first, while the bus address is still set. The client is disconnected by name
  // so that the next test's connectToBus("client") opens a fresh connection instead of reusing
  // this one.
  void TearDown() override {
    service_.reset();
    dispatcher_.reset();
    GetPendingActions().Clear();
    SetMprisBusAddress(std::nullopt);
    client_.reset();
    QDBusConnection::disconnectFromBus("client");
  }

  // The window's side: the commands and volumes it was asked to run.
  void StartService() {
    // positionUs always answers 1234567, which NamesAndProperties reads back as the Position
    // property.
    MprisService::Calls calls;
    calls.command = [this](MprisService::Command c) { commands_.push_back(c); };
    calls.setVolume = [this](double v) { volumes_.push_back(v); };
    calls.positionUs = [] { return std::int64_t(1234567); };
    calls.raise = [this] { ++raised_; };
    service_ = std::make_unique<MprisService>(calls);
    ASSERT_TRUE(service_->Start());
  }

  // Sends the call asynchronously and spins the event loop until the reply arrives, so the
  // service, living on this same thread, can answer. The reply may be an error message, and tests
  // check its type.
  QDBusMessage Call(const char* iface, const char* method, const QList<QVariant>& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(service_->ServiceName(),
                                                    MprisService::kObjectPath, iface, method);
    m.setArguments(args);
    QDBusPendingCall pending = client_->asyncCall(m, 5000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 10000));
    return pending.reply();
  }
  // Unwraps the variant in a Properties.Get reply. An error reply or one with no arguments yields
  // an empty QVariant.
  QVariant Property(const char* iface, const char* name) {
    const QDBusMessage r = Call("org.freedesktop.DBus.Properties", "Get", {iface, name});
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return {};
    return r.arguments().first().value<QDBusVariant>().variant();
  }
  // Drains the pending actions, returning each as its id and its flags parameter, with 0 when no
  // flags are set.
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
  std::vector<MprisService::Command> commands_;
  std::vector<double> volumes_;
  int wakeUps_ = 0;
  int raised_ = 0;
};

constexpr const char* kPlayer = MprisService::kPlayerInterface;

TEST_F(Mpris, PlayerMethodsBecomeTheWindowsCommands) {
  StartService();
  EXPECT_EQ(service_->ServiceName(), QString("org.mpris.MediaPlayer2.quorvel"));
  using C = MprisService::Command;
  const std::pair<const char*, C> cases[] = {
      {"Next", C::Next}, {"Previous", C::Previous},   {"Play", C::Play},
      {"Pause", C::Pause}, {"PlayPause", C::PlayPause}, {"Stop", C::Stop},
  };
  for (const auto& [method, command] : cases) {
    SCOPED_TRACE(method);
    commands_.clear();
    // Each player method must produce exactly one command, the matching one, and a normal reply.
    EXPECT_EQ(Call(kPlayer, method).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(commands_, std::vector<C>{command});
  }
  // Seeking is not offered, OpenUri is refused, Raise raises.
  commands_.clear();
  // Seek replies normally but runs nothing, matching CanSeek being false.
  EXPECT_EQ(Call(kPlayer, "Seek", {qlonglong(1000)}).type(), QDBusMessage::ReplyMessage);
  EXPECT_TRUE(commands_.empty());
  const QDBusMessage open = Call(kPlayer, "OpenUri", {QString("file:///tmp/a.wav")});
  EXPECT_EQ(open.type(), QDBusMessage::ErrorMessage);
  EXPECT_EQ(open.errorName(), QString("org.freedesktop.DBus.Error.NotSupported"));
  EXPECT_EQ(Call(MprisService::kRootInterface, "Raise").type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(raised_, 1);
  // A method the player lacks is refused as unknown; introspection, which
  // the bus library answers, still is.
  EXPECT_EQ(Call(kPlayer, "Rewind").errorName().toStdString(),
            "org.freedesktop.DBus.Error.UnknownMethod");
  EXPECT_TRUE(commands_.empty());
  const QDBusMessage xml = Call("org.freedesktop.DBus.Introspectable", "Introspect");
  ASSERT_EQ(xml.type(), QDBusMessage::ReplyMessage);
  EXPECT_TRUE(xml.arguments().value(0).toString().contains(kPlayer));
}

// Wrong argument counts or types, including a plain double where Set wants a variant, must all
// give InvalidArgs. None of them may reach the command, volume or raise callbacks.
TEST_F(Mpris, CallsWithWrongArgumentsAreErrorsAndRunNothing) {
  StartService();
  constexpr const char* kProps = "org.freedesktop.DBus.Properties";
  struct {
    const char* iface;
    const char* method;
    QList<QVariant> args;
  } cases[] = {
      {kPlayer, "Seek", {QString("abc")}},
      {kPlayer, "Seek", {}},
      {kPlayer, "SetPosition", {qlonglong(5)}},
      {kPlayer, "Play", {QString("now")}},
      {kPlayer, "Next", {1}},
      {MprisService::kRootInterface, "Raise", {true}},
      {kProps, "Set", {}},
      {kProps, "Set", {QString(kPlayer), QString("Volume"), 0.5}},  // not a variant
      {kProps, "Set", {QString(kPlayer), QString("Volume"), QVariant::fromValue(QDBusVariant("x"))}},
      {kProps, "Get", {QString(kPlayer)}},
      {kProps, "GetAll", {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.args.size()));
    const QDBusMessage reply = Call(c.iface, c.method, c.args);
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), QString("org.freedesktop.DBus.Error.InvalidArgs"));
  }
  EXPECT_TRUE(commands_.empty());
  EXPECT_TRUE(volumes_.empty());
  EXPECT_EQ(raised_, 0);
}

TEST_F(Mpris, VolumeIsClampedNaNAndReadOnlyPropertiesRefused) {
  StartService();
  auto set = [&](const char* iface, const char* name, const QVariant& value) {
    return Call("org.freedesktop.DBus.Properties", "Set",
                {QString(iface), QString(name), QVariant::fromValue(QDBusVariant(value))});
  };
  EXPECT_EQ(set(kPlayer, "Volume", 0.25).type(), QDBusMessage::ReplyMessage);
  // Out-of-range volumes are clamped rather than refused: -1.0 arrives as 0.0 and 3.0 as 1.0,
  // while NaN is refused and never reaches setVolume.
  EXPECT_EQ(set(kPlayer, "Volume", -1.0).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(set(kPlayer, "Volume", 3.0).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(set(kPlayer, "Volume", std::nan("")).errorName(),
            QString("org.freedesktop.DBus.Error.InvalidArgs"));
  EXPECT_EQ(volumes_, (std::vector<double>{0.25, 0.0, 1.0}));
  // Setting Rate is accepted but sets no volume, as the final count of three shows.
  EXPECT_EQ(set(kPlayer, "Rate", 1.0).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(set(kPlayer, "PlaybackStatus", QString("Playing")).errorName(),
            QString("org.freedesktop.DBus.Error.PropertyReadOnly"));
  EXPECT_EQ(set(MprisService::kRootInterface, "Identity", QString("x")).errorName(),
            QString("org.freedesktop.DBus.Error.PropertyReadOnly"));
  EXPECT_EQ(set(kPlayer, "NoSuchThing", 1.0).errorName(),
            QString("org.freedesktop.DBus.Error.UnknownProperty"));
  EXPECT_EQ(volumes_.size(), 3u);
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
  EXPECT_EQ(Property(kPlayer, "Position").toLongLong(), 1234567);
  // Publish turns the status into Playing and the volume into 0.5. Its fourth and fifth fields,
  // false and true, show up as CanGoNext false and CanGoPrevious true.
  service_->Publish({MprisService::Status::Playing, {}, 0.5, false, true});
  EXPECT_EQ(Property(kPlayer, "PlaybackStatus").toString(), QString("Playing"));
  EXPECT_EQ(Property(kPlayer, "Volume").toDouble(), 0.5);
  EXPECT_EQ(Property(kPlayer, "CanGoNext"), QVariant(false));
  EXPECT_EQ(Property(kPlayer, "CanGoPrevious"), QVariant(true));
  const QDBusMessage all = Call("org.freedesktop.DBus.Properties", "GetAll", {QString(kPlayer)});
  ASSERT_EQ(all.type(), QDBusMessage::ReplyMessage);
  // GetAll answers with a single argument holding the whole property map.
  EXPECT_EQ(all.arguments().size(), 1);
  const QDBusMessage unknown = Call("org.freedesktop.DBus.Properties", "Get",
                                    {QString(kPlayer), QString("NoSuchThing")});
  EXPECT_EQ(unknown.type(), QDBusMessage::ErrorMessage);
}

TEST_F(Mpris, FileUrisKeepEveryByteOfTheName) {
  // Every byte that is a space, a percent sign or above 0x7F is percent-encoded on its own in
  // uppercase hex, so the two UTF-8 bytes of é become %C3%A9 and the invalid \xff stays as %FF.
  EXPECT_EQ(FileUriOfBytes("/music/a b/\xe9t\xff%.wav"),
            QString("file:///music/a%20b/%E9t%FF%25.wav"));
  EXPECT_EQ(FileUriOfBytes("/m/caf\xc3\xa9.mp3"), QString("file:///m/caf%C3%A9.mp3"));
  const QVariantMap none = MprisMetadata({});
  // With no track the metadata holds only the track id.
  EXPECT_EQ(none.keys(), QStringList{"mpris:trackid"});
  MprisService::Track a{"/m/x.wav", 2500000, "", "", ""};
  MprisService::Track b{"/m/y.wav", 2500000, "", "", ""};
  // Two tracks that differ only in path must get different track ids.
  EXPECT_NE(MprisMetadata(a).value("mpris:trackid").value<QDBusObjectPath>().path(),
            MprisMetadata(b).value("mpris:trackid").value<QDBusObjectPath>().path());
  // With the text fields empty, the title falls back to the file's name and the artist key is left
  // out.
  EXPECT_EQ(MprisMetadata(a).value("xesam:title").toString(), QString("x.wav"));
  EXPECT_FALSE(MprisMetadata(a).contains("xesam:artist"));
}

TEST_F(Mpris, ATakenNameFallsBackToTheInstanceName) {
  // The client takes the well-known name first, so the service must register under the name
  // suffixed with instance and the process id. Destroying the service must then release that name.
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
  // An empty bus address means no service: Start and Active are false, and Publish and
  // AnnounceSeek must still be callable. A socket path where no bus listens also makes Start fail.
  SetMprisBusAddress(QString());
  MprisService none({});
  EXPECT_FALSE(none.Start());
  EXPECT_FALSE(none.Active());
  none.Publish({MprisService::Status::Paused, {}, 1.0});  // harmless
  none.AnnounceSeek(5);

  SetMprisBusAddress(QString("unix:path=") + dir_.filePath("no-such-bus"));
  MprisService unreachable({});
  EXPECT_FALSE(unreachable.Start());
}

}  // namespace
