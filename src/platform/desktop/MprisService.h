// The desktop's media controls (media keys, sound menus, lock screens) reach
// the program through the MPRIS interfaces on the session bus.
//
// The main window creates one MprisService after start-up and gives it
// three calls: a thumbnail button (Previous, Play, PlayPause, Stop, Next
// are buttons 0-4, queued and run like the taskbar's buttons), an app
// command (Pause is 47) and Raise (the same as message 10020). Where the
// taskbar state is updated it calls SetPlaybackStatus. Without a session
// bus, or when neither name can be had, there is simply no service: Start
// returns false and nothing is reported.
//
// Main thread only: bus calls are handled on the thread that started it.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/ThreadAffinity.h"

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

  struct Calls {
    std::function<void(int button)> thumbButton;
    std::function<void(int command)> appCommand;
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

  // Announces a change with PropertiesChanged; no signal when unchanged.
  void SetPlaybackStatus(Status status);
  Status PlaybackStatus() const { return status_; }

 private:
  friend class MprisObject;
  void Stop();

  Calls calls_;
  std::unique_ptr<MprisObject> object_;
  std::optional<QDBusConnection> connection_;
  QString connectionName_;
  QString serviceName_;
  Status status_ = Status::Stopped;
  bool active_ = false;
  ThreadAffinity affinity_;
};
