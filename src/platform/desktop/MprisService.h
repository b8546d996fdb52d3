// The desktop's media controls (media keys, sound menus, lock screens) reach
// the program through the MPRIS interfaces on the session bus.
//
// The main window creates one MprisService after start-up and gives it its
// calls: the player methods (each runs what the matching button or key of
// the window runs), the volume (through the volume bar's routine), the
// position and Raise. Whenever its state, file or volume may have changed
// the window publishes a PlayerState; the service announces what differs
// with PropertiesChanged, and Seeked after each seek the window made.
// Without a session bus, or when neither name can be had, there is simply
// no service: Start returns false and nothing is reported.
//
// Main thread only: bus calls are handled on the thread that started it.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/ThreadAffinity.h"

namespace desktop {

// Which bus new services use; process-wide, for tests. nullopt (the
// default): the desktop's session bus. An address: that bus. An empty
// address: no bus at all.
void SetMprisBusAddress(std::optional<QString> address);

class MprisObject;

class MprisService {
 public:
  static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.quorvel";
  static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
  static constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
  static constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

  enum class Status { Stopped, Playing, Paused };
  enum class Command { Next, Previous, Play, Pause, PlayPause, Stop };

  // The file the player holds; an empty path when none.
  struct Track {
    std::string path;        // the file name's bytes
    std::int64_t lengthUs = 0;
    QString title;           // the tag's title; empty: the file name stands in
    QString artist;
    QString album;
    bool operator==(const Track&) const = default;
  };

  struct PlayerState {
    Status status = Status::Stopped;
    Track track;
    double volume = 1.0;
    // Whether Next and Previous find a row to go to.
    bool canGoNext = true;
    bool canGoPrevious = true;
    bool operator==(const PlayerState&) const = default;
  };

  struct Calls {
    std::function<void(Command)> command;
    // A volume in [0, 1]; the service clamps and refuses NaN before.
    std::function<void(double volume)> setVolume;
    // The position of the file that plays or is paused; 0 when stopped.
    std::function<std::int64_t()> positionUs;
    // Brings the published state up to date (Publish) before a property
    // is read.
    std::function<void()> refresh;
    std::function<void()> raise;
  };

  explicit MprisService(Calls calls);
  ~MprisService();
  MprisService(const MprisService&) = delete;
  MprisService& operator=(const MprisService&) = delete;

  // Connects, publishes the object and takes the name (or the name +
  // ".instance<pid>" when another player of ours holds it).
  bool Start();
  bool Active() const { return active_; }
  QString ServiceName() const { return serviceName_; }

  // Announces what changed with one PropertiesChanged; no signal when
  // nothing did.
  void Publish(const PlayerState& state);
  const PlayerState& State() const { return state_; }
  // The Seeked signal with the position after a seek.
  void AnnounceSeek(std::int64_t positionUs);

 private:
  friend class MprisObject;
  void Stop();

  Calls calls_;
  std::unique_ptr<MprisObject> object_;
  std::optional<QDBusConnection> connection_;
  QString connectionName_;
  QString serviceName_;
  PlayerState state_;
  bool active_ = false;
  core::ThreadAffinity affinity_;
};

// The Metadata map of a track: trackid, length, url, title, artist, album.
QVariantMap MprisMetadata(const MprisService::Track& track);
// A file URI of the path's bytes, every byte outside the unreserved set
// and "/" percent-encoded, so names that are not UTF-8 survive.
QString FileUriOfBytes(const std::string& path);

}  // namespace desktop
