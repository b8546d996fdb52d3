// Small text formatters shared by the displays: play times, durations, byte
// sizes and file dates.
//
// Times and durations are locale-free (their ',' is part of the clock
// format); byte sizes and dates follow the locale given, by default the
// user's, and are meant for display only.
#pragma once

#include <cstdint>
#include <string>

#include <QLocale>

namespace i18n {

// Decimal text of an unsigned value, no padding, no sign.
std::wstring UIntToText(std::uint32_t value);

// '0' characters in front of text until it is at least width characters.
std::wstring PadLeftZeros(const std::wstring& text, int width);

// Decimal text of a signed 64-bit value.
std::wstring Int64ToUnicodeString(std::int64_t value);

// seconds x 1000 + 0.5, truncated toward zero. NaN gives 0; values beyond
// the int range are clamped to it.
int SecondsToMilliseconds(double seconds);

struct SplitTime {
  bool negative = false;
  std::int64_t hours = 0;
  int minutes = 0;
  int seconds = 0;
  int milliseconds = 0;
};

// The parts of the absolute value (taken wide, so INT_MIN is fine) and its
// sign.
SplitTime SplitMilliseconds(int milliseconds);

// Clock text such as "1:02:05" or "0:00,5". The leading "-" comes from sign
// alone; the fraction (tenths, or three digits with milliseconds) is written
// when the value is below one second or forceFraction is set.
void FormatTime(double seconds, std::wstring& text, bool sign = false, bool forceHours = false,
                bool forceFraction = false, bool milliseconds = false);

// Unit text such as "1h 5s": every part that is not zero, spaced or not.
// Zero gives an empty text.
void FormatDurationText(std::wstring& text, int milliseconds, bool spaced,
                        bool withMilliseconds = false);

// "1000 B", "1.0 kB", "1.5 MB", "2.50 GB" with the locale's separators.
std::wstring FormatByteSize(std::int64_t bytes, const QLocale& locale = QLocale::system());

// A file time (100 ns ticks since 1601-01-01) shown as it is, without time
// zone conversion: the locale's short date with a four-digit year, a blank,
// the locale's short time without seconds (under every locale, C included).
// False and an empty text for a value with the top bit set.
bool FormatFileTime(std::uint64_t fileTime, std::wstring& text,
                    const QLocale& locale = QLocale::system());

}  // namespace i18n
