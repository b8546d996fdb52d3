// The window's playback: the player with its current stream, the fades, the
// transport modes, the pending start and the file the window last started.
// Every change of what the window shows about playback goes through here and
// ends in one "playback changed" notification; the header, the caption with
// the tray hint, the time display, the taskbar and the media controls
// subscribe to it once, at construction.
//
// Main thread only (checked in the sanitizer and debug builds): workers and
// audio callbacks reach playback through the action queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mainwin/StartRequest.h"

namespace audio {
class BassPlayer;
class BassStream;
class FadeActionSink;
class FadeController;
}  // namespace audio

namespace mainwin {

// The transport modes, each 0 or 1 (A-B: 0..3).
struct PlaybackModes {
  int advance = 0;  // 0 sequential, 1 random
  int stop = 0;     // 1: stop after the current file
  int play = 0;     // 1: loop the current file
  int repeat = 0;
  int ab = 0;
  bool dimmed = false;
  bool operator==(const PlaybackModes&) const = default;
};

// What one notification tells: the stream's state and file, where the
// position is read from, the volume and the modes.
struct PlaybackState {
  std::uint32_t streamState = 0;  // the stream's state bits; 0 without a stream
  std::wstring path;              // the stream's file
  // The file the window names (header, caption, tray): set by a start,
  // cleared by a stop.
  std::wstring shownFile;
  std::uint32_t starts = 0;  // the window's starts so far: each is a change
  // The position source: the current stream, its channel, its length in
  // seconds and its seek count (a seek is a change).
  const audio::BassStream* stream = nullptr;
  std::uint32_t channel = 0;
  double lengthSeconds = 0.0;
  std::uint32_t seeks = 0;
  float volume = 1.0f;  // the user's volume, 0..1
  bool muted = false;
  PlaybackModes modes;
  bool operator==(const PlaybackState&) const = default;
};

class Playback {
 public:
  using Observer = std::function<void(const PlaybackState&)>;

  // The fades push their follow-up actions into sink (the window's queue).
  explicit Playback(audio::FadeActionSink* sink);
  ~Playback();
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  audio::BassPlayer& Player() { return *player_; }
  const audio::BassPlayer& Player() const { return *player_; }
  audio::FadeController& Fades() { return *fades_; }
  audio::BassStream* Stream() const;
  std::wstring StreamPath() const;
  std::uint32_t StreamState() const;

  // ---- The notification ----------------------------------------------------
  // Observers are told in the order they subscribed.
  void Subscribe(Observer observer);
  // The window's teardown: its controls go, nobody is told any more.
  void UnsubscribeAll() { observers_.clear(); }
  // Tells every observer once when what they show differs from the last
  // notification (or none was sent yet); cheap when nothing changed, so a
  // poll may call it.
  void Changed();
  const PlaybackState& LastPublished() const { return published_; }
  // Holds the notification while it lives: what changes meanwhile is told
  // once, when the last hold ends.
  class Hold {
   public:
    explicit Hold(Playback& playback) : playback_(playback) { ++playback_.holds_; }
    ~Hold() {
      if (--playback_.holds_ == 0) playback_.Changed();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    Playback& playback_;
  };

  // ---- Starts, pause, stop ---------------------------------------------------
  // The window starts `path` (whether or not it opens): nothing is told
  // until EndStart, so no observer sees the new file with the old stream.
  void BeginStart(const std::wstring& path);
  void EndStart();
  // A stop: the window names no file any more.
  void ClearShownFile();
  // True only after a successful pause.
  bool Pause();
  bool Resume();
  // -1 no channel or failure, 0 resumed, 1 paused.
  int PauseOrResume();
  void Stop();
  void FreeStreams();

  // ---- Modes -------------------------------------------------------------------
  const PlaybackModes& Modes() const { return modes_; }
  void SetAdvanceMode(int mode);
  void SetStopMode(int mode);
  void SetPlayMode(int mode);  // the current stream loops with it
  void SetRepeatMode(int mode);
  void SetABState(int state);
  void SetDimmed(bool dimmed);

  // ---- The pending start -----------------------------------------------------
  mainwin::PendingStart& Pending() { return pendingStart_; }
  const mainwin::PendingStart& Pending() const { return pendingStart_; }

 private:
  PlaybackState Current() const;

  std::unique_ptr<audio::BassPlayer> player_;
  std::unique_ptr<audio::FadeController> fades_;
  PlaybackModes modes_;
  mainwin::PendingStart pendingStart_;
  std::wstring shownFile_;
  std::uint32_t starts_ = 0;
  std::vector<Observer> observers_;
  PlaybackState published_;
  bool everPublished_ = false;
  bool publishing_ = false;
  bool starting_ = false;
  int holds_ = 0;
  bool changedWhilePublishing_ = false;
};

}  // namespace mainwin
