// What a sound menu shows of the playing file: the Metadata map.
#include <QCryptographicHash>
#include <QDBusObjectPath>
#include <QStringList>

#include "core/Paths.h"
#include "platform/desktop/MprisService.h"

namespace desktop {

namespace {

// An object path of its own for every file name.
QDBusObjectPath TrackId(const std::string& path) {
  // An empty path gets the MPRIS "no track" path, and MprisMetadata then returns a map holding
  // only this id.
  if (path.empty()) return QDBusObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack");
  const QByteArray hash =
      QCryptographicHash::hash(QByteArray::fromStdString(path), QCryptographicHash::Sha1);
  // The same path always gives the same id, and the hex digest contributes only 0-9 and a-f to the
  // path element.
  return QDBusObjectPath("/org/quorvel/Track/f" + QString::fromLatin1(hash.toHex()));
}

// Takes the text after the last slash, or the whole path when there is none: "/music/a.ogg" gives
// "a.ogg", and "/music/" gives an empty name.
QString FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

QString FileUriOfBytes(const std::string& path) {
  return QString::fromLatin1("file://" + core::PercentEncodePath(path));
}

QVariantMap MprisMetadata(const MprisService::Track& track) {
  QVariantMap map{{"mpris:trackid", QVariant::fromValue(TrackId(track.path))}};
  if (track.path.empty()) return map;
  // A length of zero or less is left out rather than published.
  if (track.lengthUs > 0) map.insert("mpris:length", qlonglong(track.lengthUs));
  map.insert("xesam:url", FileUriOfBytes(track.path));
  // An empty title falls back to the file's base name.
  map.insert("xesam:title", track.title.isEmpty() ? FileNameOf(track.path) : track.title);
  // xesam:artist is a list of strings, so the single artist is wrapped in a one-element list.
  if (!track.artist.isEmpty()) map.insert("xesam:artist", QStringList{track.artist});
  if (!track.album.isEmpty()) map.insert("xesam:album", track.album);
  return map;
}

}  // namespace desktop
