/*
 * Keeps the sleep timer's countdown, builds its panel text, and parses the custom minutes entry.
 * Start stores the deadline and restarts the stopwatch. Each Tick compares the elapsed time with
 * the deadline and reports in a SleepTick what the window must do. Abort only stops the stopwatch,
 * and the next Tick sees that and reports the teardown.
 */
#include "mainwin/SleepTimer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/StrUtils.h"
#include "i18n/Formatting.h"

namespace mainwin {

using namespace core;
using namespace i18n;

namespace {

constexpr double kFadeLeadSeconds = 65.0;  // the fade starts this long before the deadline
constexpr double kFadeSeconds = 60.0;      // and ends 5 s before it
constexpr double kShortestFadeSeconds = 0.1;

// The whole text as one number, independent of the locale.
std::optional<double> ParseWholeNumber(std::wstring_view text) {
  std::string ascii;
  for (wchar_t c : text) {
    // Any non-ASCII character, or a NUL, rejects the whole text, so narrowing each wchar_t to char
    // never alters a character.
    if (c <= 0 || c >= 0x80) return std::nullopt;
    ascii += static_cast<char>(c);
  }
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  // from_chars does not accept a leading '+', so one is skipped here.
  if (first != last && *first == '+') ++first;
  double value = 0.0;
  const auto [end, error] = std::from_chars(first, last, value);
  // end != last rejects trailing text such as "5min"; first == last rejects "" and a lone "+".
  if (error != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

}  // namespace

std::wstring SleepMethodWord(std::int32_t method) {
  switch (method) {
    case kSleepStop:
      return L"Stopping";
    case kSleepExit:
      return L"Exiting";
    case kSleepSuspend:
      return L"Suspending";
    case kSleepHibernate:
      return L"Hibernating";
    case kSleepPowerOff:
      return L"Powering off";
    case kSleepLogOff:
      return L"Logging off";
    case kSleepLock:
      return L"Locking";
    default:
      return L"";
  }
}

std::optional<double> ParseSleepMinutes(std::wstring_view text) {
  std::wstring number(text);
  str::Trim(number);
  // Runs after trimming; "1,5" becomes "1.5" and parses as 1.5.
  std::replace(number.begin(), number.end(), L',', L'.');
  const std::optional<double> minutes = ParseWholeNumber(number);
  // Rejects infinity and NaN, which from_chars can parse. Zero and negative values pass through
  // for the caller to ignore.
  if (!minutes || !std::isfinite(*minutes) || *minutes > kMaxSleepMinutes)
    return std::nullopt;
  return minutes;
}

std::wstring SleepMinutesError(std::wstring_view text) {
  return L"'" + std::wstring(text) + L"' is not a valid floating point value.";
}

void SleepTimer::Start(std::int32_t method, double seconds) {
  deadline_ = static_cast<float>(seconds);
  method_ = method;
  fadeStarted_ = false;
  // Reset before Start, so elapsed time counts from zero even when a timer was already running.
  stopwatch_.Reset();
  stopwatch_.Start();
  active_ = true;
}

void SleepTimer::Abort() {
  stopwatch_.Stop();
  fadeStarted_ = false;
}

SleepTick SleepTimer::Tick(bool panelVisible) {
  SleepTick tick;
  if (!active_) return tick;
  // A stopped stopwatch means an abort or a due tick. The first such tick tears down and clears
  // active_, so later ticks return an empty result.
  if (!stopwatch_.IsRunning()) {
    active_ = false;
    tick.tearDown = true;
    return tick;
  }
  const double t = stopwatch_.ElapsedSeconds();
  // The fade is asked for at most once per Start.
  if (!fadeStarted_ && method_ != kSleepLock) {
    const double fadeStart = deadline_ - kFadeLeadSeconds;
    if (t >= fadeStart) {
      // A late tick shortens the fade so it still ends 5 s before the deadline. With deadline 300
      // the fade starts at 235; a tick at 250 gives 60 - 15 = 45 s, ending at 295. From 295 on the
      // result would be 0 or less, so 0.1 is used.
      tick.fadeSeconds = std::max(kShortestFadeSeconds, kFadeSeconds - (t - fadeStart));
      fadeStarted_ = true;
    }
  }
  // Stopping here makes the following tick report the teardown.
  if (t >= deadline_) {
    stopwatch_.Stop();
    tick.due = true;
  }
  tick.showPanel = !panelVisible;
  // Whole seconds left, truncated: 12.7 s gives 12, formatted from 12000 ms. With 0 or less left,
  // the text says "now".
  const double left = std::trunc(deadline_ - t);
  tick.text = SleepMethodWord(method_);
  if (left > 0) {
    std::wstring duration;
    FormatDurationText(duration, static_cast<int>(left * 1000.0), true);
    tick.text += L" in " + duration;
  } else {
    tick.text += L" now";
  }
  return tick;
}

}  // namespace mainwin
