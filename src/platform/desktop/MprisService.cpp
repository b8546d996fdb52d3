#include "platform/desktop/MprisService.h"

#include <unistd.h>

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDBusVariant>
#include <QMutex>
#include <QVariantMap>

namespace {

QMutex busMutex;
std::optional<QString> busAddress;

constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kIntrospectable = "org.freedesktop.DBus.Introspectable";

// Thumbnail buttons and app commands the player methods stand for.
constexpr int kThumbPrevious = 0;
constexpr int kThumbPlay = 1;
constexpr int kThumbPlayPause = 2;
constexpr int kThumbStop = 3;
constexpr int kThumbNext = 4;
constexpr int kAppCommandPause = 47;

QString StatusText(MprisService::Status s) {
  switch (s) {
    case MprisService::Status::Playing: return QStringLiteral("Playing");
    case MprisService::Status::Paused: return QStringLiteral("Paused");
    default: return QStringLiteral("Stopped");
  }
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
  explicit MprisObject(MprisService& service) : service_(service) {}

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

  QVariantMap RootProperties() const;
  QVariantMap PlayerProperties() const;

 private:
  bool HandleProperties(const QDBusMessage& message, const QDBusConnection& connection);
  bool HandleRoot(const QDBusMessage& message, const QDBusConnection& connection);
  bool HandlePlayer(const QDBusMessage& message, const QDBusConnection& connection);

  MprisService& service_;
};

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

QVariantMap MprisObject::PlayerProperties() const {
  return {
      {"PlaybackStatus", StatusText(service_.status_)},
      {"Rate", 1.0},
      {"MinimumRate", 1.0},
      {"MaximumRate", 1.0},
      {"Metadata", QVariantMap()},
      {"Volume", 1.0},
      {"Position", qlonglong(0)},
      {"CanGoNext", true},
      {"CanGoPrevious", true},
      {"CanPlay", true},
      {"CanPause", true},
      {"CanSeek", false},
      {"CanControl", true},
  };
}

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
  if (message.type() != QDBusMessage::MethodCallMessage) return false;
  const QString iface = message.interface();
  if (iface == QLatin1String(kPropertiesInterface)) return HandleProperties(message, connection);
  if (iface == QLatin1String(MprisService::kRootInterface)) return HandleRoot(message, connection);
  if (iface == QLatin1String(MprisService::kPlayerInterface))
    return HandlePlayer(message, connection);
  return false;
}

bool MprisObject::HandleProperties(const QDBusMessage& message, const QDBusConnection& connection) {
  const QList<QVariant> args = message.arguments();
  const QString iface = args.value(0).toString();
  QVariantMap props;
  if (iface == QLatin1String(MprisService::kRootInterface))
    props = RootProperties();
  else if (iface == QLatin1String(MprisService::kPlayerInterface))
    props = PlayerProperties();
  else if (message.member() != QLatin1String("Set"))
    return connection.send(message.createErrorReply(QDBusError::UnknownInterface, iface)), true;

  if (message.member() == QLatin1String("GetAll")) {
    connection.send(message.createReply(QVariant::fromValue(props)));
  } else if (message.member() == QLatin1String("Get")) {
    const QString name = args.value(1).toString();
    if (!props.contains(name))
      connection.send(message.createErrorReply(QDBusError::UnknownProperty, name));
    else
      connection.send(message.createReply(QVariant::fromValue(QDBusVariant(props.value(name)))));
  } else if (message.member() == QLatin1String("Set")) {
    // Rate and Volume are fixed here: a write is accepted and changes nothing.
    connection.send(message.createReply());
  } else {
    return false;
  }
  return true;
}

bool MprisObject::HandleRoot(const QDBusMessage& message, const QDBusConnection& connection) {
  const QString member = message.member();
  if (member == QLatin1String("Raise")) {
    if (service_.calls_.raise) service_.calls_.raise();
  } else if (member != QLatin1String("Quit")) {  // CanQuit is false: Quit does nothing
    return false;
  }
  connection.send(message.createReply());
  return true;
}

bool MprisObject::HandlePlayer(const QDBusMessage& message, const QDBusConnection& connection) {
  const QString m = message.member();
  auto thumb = [&](int button) {
    if (service_.calls_.thumbButton) service_.calls_.thumbButton(button);
  };
  if (m == QLatin1String("Next")) thumb(kThumbNext);
  else if (m == QLatin1String("Previous")) thumb(kThumbPrevious);
  else if (m == QLatin1String("Play")) thumb(kThumbPlay);
  else if (m == QLatin1String("PlayPause")) thumb(kThumbPlayPause);
  else if (m == QLatin1String("Stop")) thumb(kThumbStop);
  else if (m == QLatin1String("Pause")) {
    if (service_.calls_.appCommand) service_.calls_.appCommand(kAppCommandPause);
  } else if (m == QLatin1String("OpenUri")) {
    connection.send(message.createErrorReply(QDBusError::NotSupported,
                                             QStringLiteral("Opening addresses is not supported")));
    return true;
  } else if (m != QLatin1String("Seek") && m != QLatin1String("SetPosition")) {
    return false;  // CanSeek is false: the two seeks do nothing
  }
  connection.send(message.createReply());
  return true;
}

MprisService::MprisService(Calls calls) : calls_(std::move(calls)) {}

MprisService::~MprisService() { Stop(); }

bool MprisService::Start() {
  affinity_.Check("MprisService");
  if (active_) return true;
  std::optional<QString> address;
  {
    QMutexLocker lock(&busMutex);
    address = busAddress;
  }
  if (address && address->isEmpty()) return false;
  if (address) {
    connectionName_ = QStringLiteral("quorvel-mpris-%1").arg(quintptr(this), 0, 16);
    connection_ = QDBusConnection::connectToBus(*address, connectionName_);
  } else {
    connection_ = QDBusConnection::sessionBus();
  }
  if (!connection_->isConnected()) {
    Stop();
    return false;
  }
  object_ = std::make_unique<MprisObject>(*this);
  if (!connection_->registerVirtualObject(kObjectPath, object_.get(),
                                          QDBusConnection::SingleNode)) {
    Stop();
    return false;
  }
  const QString base = QLatin1String(kServiceName);
  const QString instance = base + QStringLiteral(".instance%1").arg(::getpid());
  if (connection_->registerService(base))
    serviceName_ = base;
  else if (connection_->registerService(instance))
    serviceName_ = instance;
  else {
    Stop();
    return false;
  }
  active_ = true;
  return true;
}

void MprisService::Stop() {
  if (connection_) {
    if (!serviceName_.isEmpty()) connection_->unregisterService(serviceName_);
    if (object_) connection_->unregisterObject(kObjectPath);
  }
  connection_.reset();
  if (!connectionName_.isEmpty()) QDBusConnection::disconnectFromBus(connectionName_);
  connectionName_.clear();
  serviceName_.clear();
  object_.reset();
  active_ = false;
}

void MprisService::SetPlaybackStatus(Status status) {
  affinity_.Check("MprisService");
  if (status == status_) return;
  status_ = status;
  if (!active_) return;
  QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kPropertiesInterface,
                                                   QStringLiteral("PropertiesChanged"));
  signal << QString::fromLatin1(kPlayerInterface)
         << QVariantMap{{"PlaybackStatus", StatusText(status)}} << QStringList();
  connection_->send(signal);
}
