// Space: a tap toggles pause, a hold dims the output while the key is down.
//
// The main window owns one SpaceKeyMachine with a SpaceKeySink onto its own
// operations (PlayFocusedFile, TogglePause, SetDimmed) and a 50 ms timer
// (keyHoldTimer) whose tick calls Tick. The key row SpaceTapHold calls
// Press with the stream's state. Whether Space is down comes from
// SpaceKeyFilter, an application event filter that sees presses and
// releases (auto-repeat ignored) and counts losing the application's focus
// as a release, so a dim never sticks. Time is a PerfTimer, so tests run it
// on a ManualPerfCounter.
//
// Main thread only.
#pragma once

#include <QObject>

#include "core/ThreadAffinity.h"
#include "core/Timers.h"

namespace commands {

class SpaceKeySink {
 public:
  virtual ~SpaceKeySink() = default;
  virtual void PlayFocusedFile() = 0;
  virtual void TogglePause() = 0;
  virtual void SetDimmed(bool dimmed) = 0;
  // The 50 ms hold timer.
  virtual void SetHoldTimerEnabled(bool enabled) = 0;
};

struct SpaceStreamState {
  bool stopped = false;  // state bit 4
  bool playing = false;  // state bit 1
  bool dimmed = false;   // the player is dimmed
};

inline constexpr int kSpaceHoldTimerMs = 50;
inline constexpr double kSpaceHoldSeconds = 0.25;
inline constexpr float kSpaceDimDecibels = -20.0f;

class SpaceKeyMachine {
 public:
  explicit SpaceKeyMachine(SpaceKeySink& sink) : sink_(sink) {}

  void Press(const SpaceStreamState& stream);
  void Tick();
  // A middle click on the visualisation toggles pause as a tap would: a
  // hold being measured counts from now on. A stopwatch at rest stays at
  // rest, or the next press would be taken for a key repeat.
  void RestartHoldMeasure();

  void SetSpaceDown(bool down) { spaceDown_ = down; }
  bool SpaceDown() const { return spaceDown_; }
  bool Measuring() const { return stopwatch_.IsRunning(); }

 private:
  // The dim tracker: true only on a change.
  bool ChangeDimmed(bool value);

  SpaceKeySink& sink_;
  core::PerfTimer stopwatch_;
  bool dimmedByHold_ = false;
  bool spaceDown_ = false;
  core::ThreadAffinity affinity_;
};

// Tracks the physical Space key for a machine. Install it on the
// application (qApp->installEventFilter); it never consumes an event.
class SpaceKeyFilter : public QObject {
 public:
  explicit SpaceKeyFilter(SpaceKeyMachine& machine, QObject* parent = nullptr);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SpaceKeyMachine& machine_;
};

}  // namespace commands
