#pragma once
// The sleep timer's clock and text: it counts down to a deadline, asks for a
// fade-out 65 s before it (so playback ends 5 s early; never for Lock), and
// says when the chosen method is due. The main window owns one, calls Tick
// from its one-second tick timer (and once after Start and Abort), and does
// what the result asks: start the fade, show or hide the panel, set the text,
// carry out the method. Main thread only; time comes from the performance
// counter, so tests drive it with a ManualPerfCounter.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Timers.h"

namespace mainwin {

enum SleepMethod : std::int32_t {
  kSleepStop = 1,
  kSleepExit = 2,
  kSleepSuspend = 3,
  kSleepHibernate = 4,
  kSleepPowerOff = 5,
  kSleepLogOff = 6,
  kSleepLock = 7,
};

// "Stopping" ... "Locking"; any other value has no word (empty).
std::wstring SleepMethodWord(std::int32_t method);

// The longest custom entry, in minutes: its milliseconds still fit an int.
inline constexpr double kMaxSleepMinutes = 35791.0;

// The custom entry: a number in the C locale, ',' also taken as the decimal
// point, surrounding blanks ignored. A finite number up to kMaxSleepMinutes
// gives its value, and the caller starts a timer only for one above 0 (0
// or less starts nothing, without a word); anything else gives nothing and
// the caller shows SleepMinutesError.
std::optional<double> ParseSleepMinutes(std::wstring_view text);
// "'abc' is not a valid floating point value."
std::wstring SleepMinutesError(std::wstring_view text);

struct SleepTick {
  // Start a fade-out of the current channel over this many seconds.
  std::optional<double> fadeSeconds;
  // The panel was hidden: size the Abort label to its text plus 10 px and show it.
  bool showPanel = false;
  // Carry out the method now; when that fails, the error notice.
  bool due = false;
  // The timer is over: free the tick timer, hide the panel, empty the text.
  bool tearDown = false;
  // The panel's text while running.
  std::wstring text;
};

class SleepTimer {
 public:
  // Replaces a running timer: deadline and method stored, fade flag cleared,
  // stopwatch restarted. The caller creates its tick timer and ticks once.
  void Start(std::int32_t method, double seconds);
  // Stops the count; the next Tick tears the display down. A fade already
  // started goes on.
  void Abort();
  SleepTick Tick(bool panelVisible);

  // True from Start until the tick that tears the display down.
  bool Active() const { return active_; }
  std::int32_t Method() const { return method_; }

 private:
  std::int32_t method_ = kSleepSuspend;
  float deadline_ = 0.0f;
  core::PerfTimer stopwatch_;
  bool fadeStarted_ = false;
  bool active_ = false;
};

}  // namespace mainwin
