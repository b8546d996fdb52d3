/*
 * Publishes the player on D-Bus under the MPRIS root and player interfaces. MprisService owns the
 * connection and registrations. MprisObject, a virtual object at kObjectPath, answers calls and
 * property reads by hand from the service's cached state_ and calls back into the program through
 * calls_. Start connects, registers the object, then claims a bus name, and Stop undoes whatever
 * part of that exists. Publish and AnnounceSeek send signals, and incoming calls are checked
 * against a signature table before dispatch.
 */
#include "platform/desktop/MprisService.h"

#include <unistd.h>

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDBusVariant>
#include <QMutex>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <utility>

namespace desktop {

namespace {

// Guards busAddress, which Start copies once under the lock.
QMutex busMutex;
// Unset means the session bus. An address for which isEmpty() holds makes Start fail without
// connecting, and any other address opens a private connection.
std::optional<QString> busAddress;

constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kIntrospectable = "org.freedesktop.DBus.Introspectable";

// Any status other than Playing or Paused is reported as "Stopped".
QString StatusText(MprisService::Status s) {
  switch (s) {
    case MprisService::Status::Playing: return QStringLiteral("Playing");
    case MprisService::Status::Paused: return QStringLiteral("Paused");
    default: return QStringLiteral("Stopped");
  }
}

// The player methods without arguments and the commands they stand for.
std::optional<MprisService::Command> CommandOf(const QString& member) {
  using C = MprisService::Command;
  // Seek, SetPosition and OpenUri are absent, so CommandOf returns nullopt for them and
  // HandlePlayer treats them separately.
  static const std::pair<const char*, C> kMethods[] = {
      {"Next", C::Next},   {"Previous", C::Previous},   {"Play", C::Play},
      {"Pause", C::Pause}, {"PlayPause", C::PlayPause}, {"Stop", C::Stop},
  };
  for (const auto& [name, command] : kMethods)
    if (member == QLatin1String(name)) return command;
  return std::nullopt;
}

// The interfaces whose methods the object answers itself; the bus library
// answers the others (introspection among them).
bool IsOwnInterface(const QString& iface) {
  // Consulted only when SignatureOf finds nothing. An unknown member on these interfaces gets an
  // UnknownMethod error, while any other interface, introspection among them, returns false and is
  // left to Qt.
  return iface == QLatin1String(kPropertiesInterface) ||
         iface == QLatin1String(MprisService::kRootInterface) ||
         iface == QLatin1String(MprisService::kPlayerInterface);
}

// The argument signature each method takes; nullptr for an unknown method.
const char* SignatureOf(const QString& iface, const QString& member) {
  // Signatures are compared exactly with the message's signature. An empty string means no
  // arguments, and "ox" for SetPosition means an object path followed by a 64-bit integer.
  static const struct {
    const char* iface;
    const char* member;
    const char* signature;
  } kSignatures[] = {
      {kPropertiesInterface, "Get", "ss"},
      {kPropertiesInterface, "GetAll", "s"},
      {kPropertiesInterface, "Set", "ssv"},
      {MprisService::kRootInterface, "Raise", ""},
      {MprisService::kRootInterface, "Quit", ""},
      {MprisService::kPlayerInterface, "Next", ""},
      {MprisService::kPlayerInterface, "Previous", ""},
      {MprisService::kPlayerInterface, "Play", ""},
      {MprisService::kPlayerInterface, "Pause", ""},
      {MprisService::kPlayerInterface, "PlayPause", ""},
      {MprisService::kPlayerInterface, "Stop", ""},
      {MprisService::kPlayerInterface, "Seek", "x"},
      {MprisService::kPlayerInterface, "SetPosition", "ox"},
      {MprisService::kPlayerInterface, "OpenUri", "s"},
  };
  for (const auto& s : kSignatures)
    if (iface == QLatin1String(s.iface) && member == QLatin1String(s.member)) return s.signature;
  return nullptr;
}

}  // namespace

void SetMprisBusAddress(std::optional<QString> address) {
  QMutexLocker lock(&busMutex);
  busAddress = std::move(address);
}

// The object at /org/mpris/MediaPlayer2: both interfaces and their
// properties, answered by hand.
class MprisObject : public QDBusVirtualObject {
 public:
  // Start creates this object and Stop, which the destructor also calls, destroys it, so it never
  // outlives the service it refers to.
  explicit MprisObject(MprisService& service) : service_(service) {}

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

  QVariantMap RootProperties() const;
  QVariantMap PlayerProperties() const;

 private:
  bool HandleProperties(const QDBusMessage& message, const QDBusConnection& connection);
  QDBusMessage SetProperty(const QDBusMessage& message);
  bool HandleRoot(const QDBusMessage& message, const QDBusConnection& connection);
  bool HandlePlayer(const QDBusMessage& message, const QDBusConnection& connection);

  MprisService& service_;
};

// Fixed values: CanQuit is false because Quit does nothing, and both lists are empty because
// OpenUri is refused.
QVariantMap MprisObject::RootProperties() const {
  return {
      {"CanQuit", false},
      {"CanRaise", true},
      {"HasTrackList", false},
      {"Identity", QStringLiteral("Quorvel")},
      {"DesktopEntry", QStringLiteral("quorvel")},
      {"SupportedUriSchemes", QStringList()},
      {"SupportedMimeTypes", QStringList()},
  };
}

// Everything except Position comes from state_ as of the last Publish. Position is read from the
// positionUs callback at each call, or is 0 when no callback is set.
QVariantMap MprisObject::PlayerProperties() const {
  const MprisService::PlayerState& state = service_.state_;
  const auto position = service_.calls_.positionUs ? service_.calls_.positionUs() : 0;
  return {
      {"PlaybackStatus", StatusText(state.status)},
      {"Rate", 1.0},
      {"MinimumRate", 1.0},
      {"MaximumRate", 1.0},
      {"Metadata", MprisMetadata(state.track)},
      {"Volume", state.volume},
      {"Position", qlonglong(position)},
      {"CanGoNext", state.canGoNext},
      {"CanGoPrevious", state.canGoPrevious},
      {"CanPlay", true},
      {"CanPause", true},
      {"CanSeek", false},
      {"CanControl", true},
  };
}

// The path argument is ignored because the object is registered as a single node.
QString MprisObject::introspect(const QString&) const {
  return QStringLiteral(
      "<interface name=\"org.mpris.MediaPlayer2\">"
      "<method name=\"Raise\"/><method name=\"Quit\"/>"
      "<property name=\"CanQuit\" type=\"b\" access=\"read\"/>"
      "<property name=\"CanRaise\" type=\"b\" access=\"read\"/>"
      "<property name=\"HasTrackList\" type=\"b\" access=\"read\"/>"
      "<property name=\"Identity\" type=\"s\" access=\"read\"/>"
      "<property name=\"DesktopEntry\" type=\"s\" access=\"read\"/>"
      "<property name=\"SupportedUriSchemes\" type=\"as\" access=\"read\"/>"
      "<property name=\"SupportedMimeTypes\" type=\"as\" access=\"read\"/>"
      "</interface>"
      "<interface name=\"org.mpris.MediaPlayer2.Player\">"
      "<method name=\"Next\"/><method name=\"Previous\"/><method name=\"Pause\"/>"
      "<method name=\"PlayPause\"/><method name=\"Stop\"/><method name=\"Play\"/>"
      "<method name=\"Seek\"><arg direction=\"in\" type=\"x\" name=\"Offset\"/></method>"
      "<method name=\"SetPosition\"><arg direction=\"in\" type=\"o\" name=\"TrackId\"/>"
      "<arg direction=\"in\" type=\"x\" name=\"Position\"/></method>"
      "<method name=\"OpenUri\"><arg direction=\"in\" type=\"s\" name=\"Uri\"/></method>"
      "<signal name=\"Seeked\"><arg type=\"x\" name=\"Position\"/></signal>"
      "<property name=\"PlaybackStatus\" type=\"s\" access=\"read\"/>"
      "<property name=\"Rate\" type=\"d\" access=\"readwrite\"/>"
      "<property name=\"MinimumRate\" type=\"d\" access=\"read\"/>"
      "<property name=\"MaximumRate\" type=\"d\" access=\"read\"/>"
      "<property name=\"Metadata\" type=\"a{sv}\" access=\"read\"/>"
      "<property name=\"Volume\" type=\"d\" access=\"readwrite\"/>"
      "<property name=\"Position\" type=\"x\" access=\"read\"/>"
      "<property name=\"CanGoNext\" type=\"b\" access=\"read\"/>"
      "<property name=\"CanGoPrevious\" type=\"b\" access=\"read\"/>"
      "<property name=\"CanPlay\" type=\"b\" access=\"read\"/>"
      "<property name=\"CanPause\" type=\"b\" access=\"read\"/>"
      "<property name=\"CanSeek\" type=\"b\" access=\"read\"/>"
      "<property name=\"CanControl\" type=\"b\" access=\"read\"/>"
      "</interface>");
}

bool MprisObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  // Signals and replies return false, which leaves them to Qt.
  if (message.type() != QDBusMessage::MethodCallMessage) return false;
  const QString iface = message.interface();
  const char* signature = SignatureOf(iface, message.member());
  if (!signature) {
    if (!IsOwnInterface(iface)) return false;
    connection.send(message.createErrorReply(
        QDBusError::UnknownMethod,
        QStringLiteral("%1 has no method %2").arg(iface, message.member())));
    return true;
  }
  // A mismatch such as Seek sent with "i" instead of "x" gets an InvalidArgs reply naming both
  // signatures. Past this point the handlers can rely on the argument count and types.
  if (message.signature() != QLatin1String(signature)) {
    connection.send(message.createErrorReply(
        QDBusError::InvalidArgs, QStringLiteral("%1 takes arguments \"%2\", not \"%3\"")
                                     .arg(message.member(), QLatin1String(signature),
                                          message.signature())));
    return true;
  }
  if (iface == QLatin1String(kPropertiesInterface)) return HandleProperties(message, connection);
  if (iface == QLatin1String(MprisService::kRootInterface)) return HandleRoot(message, connection);
  return HandlePlayer(message, connection);
}

bool MprisObject::HandleProperties(const QDBusMessage& message, const QDBusConnection& connection) {
  const QList<QVariant> args = message.arguments();
  const QString iface = args.value(0).toString();
  if (message.member() == QLatin1String("Set")) {
    connection.send(SetProperty(message));
    return true;
  }
  // refresh runs, when set, before the maps are built for Get and GetAll, but not for Set.
  if (service_.calls_.refresh) service_.calls_.refresh();
  QVariantMap props;
  if (iface == QLatin1String(MprisService::kRootInterface))
    props = RootProperties();
  else if (iface == QLatin1String(MprisService::kPlayerInterface))
    props = PlayerProperties();
  else
    return connection.send(message.createErrorReply(QDBusError::UnknownInterface, iface)), true;

  if (message.member() == QLatin1String("GetAll")) {
    connection.send(message.createReply(QVariant::fromValue(props)));
    return true;
  }
  const QString name = args.value(1).toString();
  if (!props.contains(name))
    connection.send(message.createErrorReply(QDBusError::UnknownProperty, name));
  else
    connection.send(message.createReply(QVariant::fromValue(QDBusVariant(props.value(name)))));
  return true;
}

// Volume goes to the window's volume bar; Rate stays 1.0 (a number is
// accepted and changes nothing); every other property is read-only.
QDBusMessage MprisObject::SetProperty(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  const QString iface = args.value(0).toString();
  const QString name = args.value(1).toString();
  // Set's third argument arrives as a D-Bus variant and is unwrapped to its contained value.
  const QVariant value = args.value(2).value<QDBusVariant>().variant();
  const bool player = iface == QLatin1String(MprisService::kPlayerInterface);
  // The map serves only to test whether the name exists. An unknown interface is rejected on the
  // next line.
  const QVariantMap props = player ? PlayerProperties() : RootProperties();
  if (!player && iface != QLatin1String(MprisService::kRootInterface))
    return message.createErrorReply(QDBusError::UnknownInterface, iface);
  if (!props.contains(name)) return message.createErrorReply(QDBusError::UnknownProperty, name);
  // Existence is checked before writability: Set on the root interface with "CanQuit" gives
  // PropertyReadOnly, while "Foo" gives UnknownProperty.
  if (!player || (name != QLatin1String("Volume") && name != QLatin1String("Rate")))
    return message.createErrorReply(QDBusError::PropertyReadOnly, name);
  // Only a D-Bus double is accepted, so an integer 1 sent for Volume is refused.
  if (value.metaType().id() != QMetaType::Double)
    return message.createErrorReply(QDBusError::InvalidArgs, name + QStringLiteral(" is a double"));
  const double number = value.toDouble();
  if (std::isnan(number))
    return message.createErrorReply(QDBusError::InvalidArgs, name + QStringLiteral(" is not a number"));
  if (name == QLatin1String("Volume") && service_.calls_.setVolume)
    service_.calls_.setVolume(std::clamp(number, 0.0, 1.0));
  return message.createReply();
}

bool MprisObject::HandleRoot(const QDBusMessage& message, const QDBusConnection& connection) {
  // CanQuit is false: Quit does nothing.
  if (message.member() == QLatin1String("Raise") && service_.calls_.raise) service_.calls_.raise();
  // Both Raise and Quit get an empty reply.
  connection.send(message.createReply());
  return true;
}

bool MprisObject::HandlePlayer(const QDBusMessage& message, const QDBusConnection& connection) {
  const QString m = message.member();
  // Seek and SetPosition fall through to the empty reply below without any callback.
  if (const auto command = CommandOf(m)) {
    if (service_.calls_.command) service_.calls_.command(*command);
  } else if (m == QLatin1String("OpenUri")) {
    connection.send(message.createErrorReply(QDBusError::NotSupported,
                                             QStringLiteral("Opening addresses is not supported")));
    return true;
  }  // CanSeek is false: Seek and SetPosition do nothing
  connection.send(message.createReply());
  return true;
}

MprisService::MprisService(Calls calls) : calls_(std::move(calls)) {}

// Stopping here removes the registrations before the object and connection are destroyed.
MprisService::~MprisService() { Stop(); }

bool MprisService::Start() {
  affinity_.Check("MprisService");
  // A second Start while active returns true without reconnecting.
  if (active_) return true;
  std::optional<QString> address;
  {
    QMutexLocker lock(&busMutex);
    address = busAddress;
  }
  if (address && address->isEmpty()) return false;
  if (address) {
    // The name includes this object's address in hex, so each service gets its own private
    // connection. Stop uses the same name to disconnect it.
    connectionName_ = QStringLiteral("quorvel-mpris-%1").arg(quintptr(this), 0, 16);
    connection_ = QDBusConnection::connectToBus(*address, connectionName_);
  } else {
    // The shared session connection leaves connectionName_ empty, so Stop never disconnects it.
    connection_ = QDBusConnection::sessionBus();
  }
  // Each failure path calls Stop to clear whatever this call has set up so far.
  if (!connection_->isConnected()) {
    Stop();
    return false;
  }
  object_ = std::make_unique<MprisObject>(*this);
  // SingleNode makes the object answer only at kObjectPath itself.
  if (!connection_->registerVirtualObject(kObjectPath, object_.get(),
                                          QDBusConnection::SingleNode)) {
    Stop();
    return false;
  }
  const QString base = QLatin1String(kServiceName);
  const QString instance = base + QStringLiteral(".instance%1").arg(::getpid());
  // When the plain name is taken, a second instance claims the name with its process id appended,
  // such as ".instance4242".
  if (connection_->registerService(base))
    serviceName_ = base;
  else if (connection_->registerService(instance))
    serviceName_ = instance;
  else {
    Stop();
    return false;
  }
  // active_ is set only after the connection, object and name have all succeeded.
  active_ = true;
  return true;
}

void MprisService::Stop() {
  // The name and object are unregistered while the connection still exists.
  if (connection_) {
    if (!serviceName_.isEmpty()) connection_->unregisterService(serviceName_);
    if (object_) connection_->unregisterObject(kObjectPath);
  }
  connection_.reset();
  // Only a private connection, one whose name was set in Start, is disconnected.
  if (!connectionName_.isEmpty()) QDBusConnection::disconnectFromBus(connectionName_);
  connectionName_.clear();
  serviceName_.clear();
  object_.reset();
  active_ = false;
}

// Each field is compared with the cached state to collect only changed properties.
void MprisService::Publish(const PlayerState& state) {
  affinity_.Check("MprisService");
  QVariantMap changed;
  if (state.status != state_.status) changed.insert("PlaybackStatus", StatusText(state.status));
  if (state.track != state_.track) changed.insert("Metadata", MprisMetadata(state.track));
  if (state.volume != state_.volume) changed.insert("Volume", state.volume);
  if (state.canGoNext != state_.canGoNext) changed.insert("CanGoNext", state.canGoNext);
  if (state.canGoPrevious != state_.canGoPrevious)
    changed.insert("CanGoPrevious", state.canGoPrevious);
  // state_ is updated even while inactive, so later property reads and a later Start see the
  // newest state.
  state_ = state;
  // No signal is sent when nothing changed or the service is not started.
  if (!active_ || changed.isEmpty()) return;
  QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kPropertiesInterface,
                                                   QStringLiteral("PropertiesChanged"));
  // The PropertiesChanged arguments are the interface name, the changed values, and an empty list
  // of invalidated names.
  signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
  connection_->send(signal);
}

void MprisService::AnnounceSeek(std::int64_t positionUs) {
  affinity_.Check("MprisService");
  // While inactive the Seeked signal is dropped.
  if (!active_) return;
  QDBusMessage signal =
      QDBusMessage::createSignal(kObjectPath, kPlayerInterface, QStringLiteral("Seeked"));
  signal << qlonglong(positionUs);
  connection_->send(signal);
}

}  // namespace desktop
