/*
 * Runs the Space key's tap-or-hold logic from three inputs: Press from the key row, Tick from the
 * 50 ms timer, and the physical key state written by SpaceKeyFilter. Press decides at once for a
 * stopped, paused or already dimmed stream, otherwise starts the stopwatch and the timer; Tick
 * then reads the stopwatch and the key state to choose pause, dim or undim.
 */
#include "commands/SpaceKey.h"

#include <QEvent>
#include <QKeyEvent>

namespace commands {

void SpaceKeyMachine::Press(const SpaceStreamState& stream) {
  affinity_.Check("SpaceKeyMachine");
  if (stream.stopped) {
    sink_.PlayFocusedFile();
    return;
  }
  // Dimmed without a hold being measured, or not playing: a press toggles pause straight away and
  // any measurement is dropped.
  if ((stream.dimmed && !Measuring()) || !stream.playing) {
    sink_.TogglePause();
    stopwatch_.Stop();
    return;
  }
  // While the stopwatch runs, further presses are auto-repeats of the same hold and change
  // nothing.
  if (Measuring()) return;  // key repeat during a hold
  dimmedByHold_ = false;
  stopwatch_.Start();
  sink_.SetHoldTimerEnabled(true);
}

void SpaceKeyMachine::Tick() {
  affinity_.Check("SpaceKeyMachine");
  if (!Measuring()) {
    // The timer stays enabled after the release tick, and this next tick turns it off.
    sink_.SetHoldTimerEnabled(false);
    return;
  }
  const double t = stopwatch_.ElapsedSeconds();
  if (!spaceDown_) {
    stopwatch_.Stop();
    // Released within 0.25 s counts as a tap; a longer hold only lifts the dim it set. Example:
    // released at 0.10 s toggles pause; released at 0.40 s undims.
    if (t < kSpaceHoldSeconds)
      sink_.TogglePause();
    else if (ChangeDimmed(false))
      sink_.SetDimmed(false);
    return;
  }
  // Ticks come every 50 ms, so a hold dims at the first tick past 0.25 s, around 0.30 s;
  // ChangeDimmed keeps later ticks from calling SetDimmed again.
  if (t > kSpaceHoldSeconds && ChangeDimmed(true)) sink_.SetDimmed(true);
}

void SpaceKeyMachine::RestartHoldMeasure() {
  affinity_.Check("SpaceKeyMachine");
  if (Measuring()) stopwatch_.Start();
}

bool SpaceKeyMachine::ChangeDimmed(bool value) {
  if (dimmedByHold_ == value) return false;
  dimmedByHold_ = value;
  return true;
}

SpaceKeyFilter::SpaceKeyFilter(SpaceKeyMachine& machine, QObject* parent)
    : QObject(parent), machine_(machine) {}

bool SpaceKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Space && !key->isAutoRepeat())
        machine_.SetSpaceDown(event->type() == QEvent::KeyPress);
      break;
    }
    case QEvent::ApplicationDeactivate:
      machine_.SetSpaceDown(false);
      break;
    default:
      break;
  }
  // Always passes the event on, so Space still reaches the focused control and the key table.
  return QObject::eventFilter(watched, event);
}

}  // namespace commands
