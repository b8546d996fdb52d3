/*
 * Requests file-manager actions over D-Bus and opens URLs. ShowItems and ShowItemProperties both
 * go through Call, which sends one blocking method call to the FileManager1 service with the URI
 * list and an empty startup id string. Call reports success only for a normal reply.
 * OpenEncodedUrl prefers QDesktopServices and falls back to starting xdg-open.
 */
#include "platform/desktop/FileManager1.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace desktop {

namespace {

constexpr char kService[] = "org.freedesktop.FileManager1";
constexpr char kPath[] = "/org/freedesktop/FileManager1";

// Latin-1 turns each byte into one character, so the bytes of the encoded URLs reach the message
// unchanged.
QStringList UriList(const std::vector<std::string>& uris) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(uris.size()));
  // Encoded URLs are plain ASCII.
  for (const std::string& uri : uris) list << QString::fromLatin1(uri.data(), qsizetype(uri.size()));
  return list;
}

}  // namespace

bool DBusFileManager1::ShowItems(const std::vector<std::string>& uris) {
  return Call("ShowItems", uris);
}

bool DBusFileManager1::ShowItemProperties(const std::vector<std::string>& uris) {
  return Call("ShowItemProperties", uris);
}

bool DBusFileManager1::Call(const char* method, const std::vector<std::string>& uris) {
  // An empty list is refused before any bus traffic.
  if (uris.empty()) return false;
  if (!bus_.isConnected()) return false;
  QDBusMessage message = QDBusMessage::createMethodCall(
      QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kService),
      QString::fromLatin1(method));
  message << UriList(uris) << QString();
  // The call blocks for at most timeoutMs_. An error reply or a timeout comes back as an
  // ErrorMessage, so the result is false.
  QDBusMessage reply = bus_.call(message, QDBus::Block, timeoutMs_);
  return reply.type() == QDBusMessage::ReplyMessage;
}

bool OpenEncodedUrl(const std::string& url) {
  const QByteArray encoded(url.data(), qsizetype(url.size()));
  const QUrl qurl = QUrl::fromEncoded(encoded, QUrl::StrictMode);
  // QDesktopServices is used only if re-encoding the parsed URL gives back exactly the same bytes.
  // A URL that QUrl rejects or would rewrite goes to xdg-open as one argument.
  if (qurl.isValid() && qurl.toEncoded() == encoded) return QDesktopServices::openUrl(qurl);
  return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromLatin1(encoded)});
}

}  // namespace desktop
