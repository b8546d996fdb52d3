/*
 * Turns numbers, times, durations, byte counts and file times into display text. The time
 * formatters all go through SecondsToMilliseconds and SplitMilliseconds. FormatByteSize rounds
 * through RoundForDisplay and then lets the QLocale choose digits and separators. FormatFileTime
 * rewrites the locale's short date and time formats before use.
 */
#include "i18n/Formatting.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include <QDateTime>
#include <QTimeZone>

namespace i18n {

namespace {

// Two characters per number from 00 to 99, so number n is at offsets 2n and 2n+1.
const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

// Digits are written from the end of the buffer, two at a time. For example, 1234 writes "34",
// then "12". Ten digits are enough for any uint32, so 16 slots are ample.
std::wstring UIntToText(std::uint32_t value) {
  wchar_t buffer[16];
  wchar_t* end = buffer + 16;
  wchar_t* p = end;
  while (value >= 100) {
    const unsigned pair = (value % 100) * 2;
    value /= 100;
    *--p = static_cast<wchar_t>(kDigitPairs[pair + 1]);
    *--p = static_cast<wchar_t>(kDigitPairs[pair]);
  }
  if (value >= 10) {
    *--p = static_cast<wchar_t>(kDigitPairs[value * 2 + 1]);
    *--p = static_cast<wchar_t>(kDigitPairs[value * 2]);
  } else {
    *--p = static_cast<wchar_t>(L'0' + value);
  }
  return std::wstring(p, end);
}

std::wstring PadLeftZeros(const std::wstring& text, int width) {
  if (width <= 0 || text.size() >= static_cast<std::size_t>(width)) return text;
  return std::wstring(static_cast<std::size_t>(width) - text.size(), L'0') + text;
}

std::wstring Int64ToUnicodeString(std::int64_t value) {
  char buffer[24];
  // Twenty characters cover the longest int64, the minimum with its sign, so the 24-byte buffer
  // cannot be overrun.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::wstring(buffer, result.ptr);
}

int SecondsToMilliseconds(double seconds) {
  // Adding a half and truncating rounds halves upward for positive input: 1.2345 s gives 1234.5 +
  // 0.5 = 1235. Out-of-range results clamp to the int limits, and NaN gives 0.
  const double ms = seconds * 1000.0 + 0.5;
  if (std::isnan(ms)) return 0;
  if (ms >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (ms <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(ms);
}

SplitTime SplitMilliseconds(int milliseconds) {
  SplitTime split;
  // Widening to int64 lets INT_MIN be negated without overflow.
  std::int64_t ms = milliseconds;
  split.negative = ms < 0;
  if (ms < 0) ms = -ms;
  // For example, 3725042 ms splits into 1 h, 2 min, 5 s and 42 ms.
  split.hours = ms / 3600000;
  split.minutes = static_cast<int>(ms / 60000 % 60);
  split.seconds = static_cast<int>(ms / 1000 % 60);
  split.milliseconds = static_cast<int>(ms % 1000);
  return split;
}

void FormatTime(double seconds, std::wstring& text, bool sign, bool forceHours, bool forceFraction,
                bool milliseconds) {
  const SplitTime t = SplitMilliseconds(SecondsToMilliseconds(seconds));
  // The minus sign comes only from the sign argument; the split values are magnitudes.
  text.assign(sign ? L"-" : L"");
  // Minutes are zero-padded only when hours come before them. For example, 65.5 s gives "1:05",
  // and forced hours give "0:01:05".
  if (t.hours > 0 || forceHours) {
    text += Int64ToUnicodeString(t.hours);
    text += L':';
    text += PadLeftZeros(UIntToText(t.minutes), 2);
  } else {
    text += UIntToText(t.minutes);
  }
  text += L':';
  text += PadLeftZeros(UIntToText(t.seconds), 2);
  // A fraction is added for any value below one second, and when forced. With milliseconds false
  // it is tenths, so 65.5 s forced gives "1:05,5".
  if (seconds < 1.0 || forceFraction) {
    text += L',';
    if (milliseconds)
      text += PadLeftZeros(UIntToText(t.milliseconds), 3);
    else
      text += UIntToText(t.milliseconds / 100);
  }
}

void FormatDurationText(std::wstring& text, int milliseconds, bool spaced, bool withMilliseconds) {
  const SplitTime t = SplitMilliseconds(milliseconds);
  text.assign(t.negative ? L"-" : L"");
  bool first = true;
  auto part = [&](std::int64_t value, const wchar_t* unit) {
    // Zero parts are skipped entirely. For example, 3605000 ms spaced gives "1h 5s", and 0 ms
    // gives an empty string.
    if (value == 0) return;
    if (!first && spaced) text += L' ';
    text += Int64ToUnicodeString(value);
    text += unit;
    first = false;
  };
  part(t.hours, L"h");
  part(t.minutes, L"m");
  part(t.seconds, L"s");
  if (withMilliseconds) part(t.milliseconds, L"ms");
}

namespace {

// One rounding of value at whichever comes first: five significant digits
// or the given number of decimals. The decimal conversion of to_chars is
// exact and ignores the process locale.
double RoundForDisplay(float value, int decimals) {
  const double v = value;
  if (!std::isfinite(v) || v == 0.0) return v;
  char buffer[64];
  // Four decimals in scientific form means five significant digits. The exponent after 'e' is
  // parsed next, skipping a '+' because from_chars does not accept one.
  auto sci = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific, 4);
  if (sci.ec != std::errc()) return v;
  int exponent = 0;
  for (const char* p = buffer; p < sci.ptr; ++p) {
    if (*p == 'e') {
      std::from_chars(p + 1 + (p[1] == '+'), sci.ptr, exponent);
      break;
    }
  }
  const char* end = sci.ptr;
  // Fixed notation is used when the requested decimals do not exceed the five-digit precision. For
  // 1234.5678 with 1 decimal, the exponent is 3 and 4-3 >= 1 holds, so the fixed form "1234.6" is
  // used. For 12345.67 the exponent is 4, so the scientific form gives 12346.
  if (4 - exponent >= decimals) {
    auto fixed =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    if (fixed.ec != std::errc()) return v;
    end = fixed.ptr;
  }
  double rounded = v;
  std::from_chars(buffer, end, rounded);
  return rounded;
}

std::wstring SizeText(std::int64_t bytes, double scale, int decimals, const wchar_t* unit,
                      const QLocale& locale) {
  const float value = static_cast<float>(static_cast<double>(bytes) * scale);
  const QString number = locale.toString(RoundForDisplay(value, decimals), 'f', decimals);
  return number.toStdWString() + unit;
}

}  // namespace

std::wstring FormatByteSize(std::int64_t bytes, const QLocale& locale) {
  // Each limit is inclusive: 1000 gives "1000 B" and 1500 gives "1.5 kB". Gigabytes use two
  // decimals and the smaller units one.
  if (bytes <= 1000) return Int64ToUnicodeString(bytes) + L" B";
  if (bytes <= 1000000) return SizeText(bytes, 0.001, 1, L" kB", locale);
  if (bytes <= 1000000000) return SizeText(bytes, 0.000001, 1, L" MB", locale);
  return SizeText(bytes, 0.000000001, 2, L" GB", locale);
}

namespace {

// Qt's short formats often carry a two-digit year; a file list spanning
// decades needs the century. Widen every run of exactly two 'y' outside
// quoted literals.
QString WidenYear(const QString& format) {
  QString out;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size();) {
    const QChar c = format[i];
    if (c == u'\'') {
      quoted = !quoted;
      out += c;
      ++i;
      continue;
    }
    if (!quoted && c == u'y') {
      qsizetype run = 0;
      while (i + run < format.size() && format[i + run] == u'y') ++run;
      // Only a run of exactly two becomes four: "d/M/yy" becomes "d/M/yyyy". A single y and yyyy
      // are kept as they are.
      out += QString(run == 2 ? 4 : run, u'y');
      i += run;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// Some locales' short time (C and POSIX among them: "HH:mm:ss") carries
// seconds, which a file list never shows. Drops every run of 's' outside
// quoted literals with the separator before it, and fractions after it.
QString DropSeconds(const QString& format) {
  QString out;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size();) {
    const QChar c = format[i];
    if (c == u'\'') quoted = !quoted;
    if (quoted || c != u's') {
      out += c;
      ++i;
      continue;
    }
    // This drops one ':' or '.' just before the seconds run. For example, "HH:mm:ss" becomes
    // "HH:mm", and "h:mm:ss.zzz AP" becomes "h:mm AP".
    if (!out.isEmpty() && (out.back() == u':' || out.back() == u'.')) out.chop(1);
    while (i < format.size() && (format[i] == u's' || format[i] == u'z')) ++i;
    if (i < format.size() && (format[i] == u'.' || format[i] == u',') && i + 1 < format.size() &&
        format[i + 1] == u'z') {
      ++i;
      while (i < format.size() && format[i] == u'z') ++i;
    }
  }
  return out;
}

}  // namespace

bool FormatFileTime(std::uint64_t fileTime, std::wstring& text, const QLocale& locale) {
  text.clear();
  // The input counts 100-ns ticks since 1601-01-01 UTC. A set top bit would turn negative as
  // qint64, so such a value is refused.
  if (fileTime >> 63) return false;
  static const QDateTime kEpoch(QDate(1601, 1, 1), QTime(0, 0), QTimeZone::utc());
  // Dividing by 10000 turns ticks into milliseconds. The result stays in UTC, so the date and time
  // shown are UTC.
  const QDateTime when = kEpoch.addMSecs(static_cast<qint64>(fileTime / 10000));
  if (!when.isValid()) return false;
  const QString date =
      locale.toString(when.date(), WidenYear(locale.dateFormat(QLocale::ShortFormat)));
  const QString time =
      locale.toString(when.time(), DropSeconds(locale.timeFormat(QLocale::ShortFormat)));
  if (date.isEmpty() && time.isEmpty()) return false;
  text = (date + u' ' + time).toStdWString();
  return true;
}

}  // namespace i18n
