// What the volume bar and the time display need from the player.
#pragma once

namespace controls {

class TPlayerView {
 public:
  virtual ~TPlayerView() = default;

  virtual float GetVolume() const = 0;      // the user's volume, 0..1
  virtual float GetMuteVolume() const = 0;  // the volume remembered while muted
  virtual bool IsMuted() const = 0;
  virtual float GetDim() const = 0;           // below 1 while dimmed
  virtual float GetOutputVolume() const = 0;  // what is heard: volume, dim, mute
  virtual void SetVolume(float volume, bool relative) = 0;
  // Applies the volume set, sliding over ms (0: at once).
  virtual void ApplyVolume(int ms) = 0;
  virtual void SetMuteVolume(float volume) = 0;
  virtual void SetMuted(bool muted) = 0;

  virtual bool StreamActive() const = 0;
  // The play position of the current stream; false when there is none or
  // it is unknown.
  virtual bool StreamPosition(double& seconds) const = 0;
  virtual double StreamLength() const = 0;  // seconds
};

}  // namespace controls
