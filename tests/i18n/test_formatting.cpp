/*
 * Checks the text formatters against fixed tables: integers and zero padding, seconds rounded to
 * milliseconds and split into fields, clock-style times, spelled-out durations, locale-aware byte
 * sizes and file dates. Out-of-range, NaN and infinite inputs must give defined results.
 */
#include "i18n/Formatting.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "support/TestSupport.h"

using namespace i18n;

namespace {

TEST(Formatting, IntegerTexts) {
  EXPECT_EQ(UIntToText(0), L"0");
  EXPECT_EQ(UIntToText(7), L"7");
  EXPECT_EQ(UIntToText(10), L"10");
  EXPECT_EQ(UIntToText(100), L"100");
  EXPECT_EQ(UIntToText(4294967295u), L"4294967295");
  EXPECT_EQ(PadLeftZeros(L"5", 3), L"005");
  EXPECT_EQ(PadLeftZeros(L"1234", 3), L"1234");
  EXPECT_EQ(Int64ToUnicodeString(INT64_MIN), L"-9223372036854775808");
}

TEST(Formatting, MillisecondsAreDefinedForEveryDouble) {
  // Half a millisecond is added before truncating, so 1234.5 + 0.5 gives 1235.
  EXPECT_EQ(SecondsToMilliseconds(1.2345), 1235);
  EXPECT_EQ(SecondsToMilliseconds(-0.5), -499);  // -499.5 truncates toward zero
  EXPECT_EQ(SecondsToMilliseconds(std::nan("")), 0);
  // Out-of-range values saturate at the int limits instead of overflowing.
  EXPECT_EQ(SecondsToMilliseconds(1e12), INT_MAX);
  EXPECT_EQ(SecondsToMilliseconds(-std::numeric_limits<double>::infinity()), INT_MIN);

  // INT_MIN has a magnitude of 2,147,483,648 ms. The 596 hours take 2,145,600,000, leaving
  // 1,883,648, which is 31 min, 23 s and 648 ms.
  const SplitTime t = SplitMilliseconds(INT_MIN);
  EXPECT_TRUE(t.negative);
  EXPECT_EQ(t.hours, 596);
  EXPECT_EQ(t.minutes, 31);
  EXPECT_EQ(t.seconds, 23);
  EXPECT_EQ(t.milliseconds, 648);
}

TEST(Formatting, FormatTime) {
  struct Case {
    double seconds;
    bool sign, hours, fraction, ms;
    const wchar_t* text;
  } cases[] = {
      {0.5, false, false, false, false, L"0:00,5"},
      {65.3, false, false, false, false, L"1:05"},
      {3725, false, false, false, false, L"1:02:05"},
      {65.3, false, true, false, false, L"0:01:05"},
      {0.25, false, false, false, true, L"0:00,250"},
      {0.04, false, false, false, false, L"0:00,0"},
      {-1.5, false, false, false, false, L"0:01,4"},  // magnitude only, and a fraction
      {83.4, true, false, true, false, L"-1:23,4"},
      {std::nan(""), false, false, false, false, L"0:00"},
      {1e12, false, false, false, false, L"596:31:23"},
  };
  // The table shows that the tenth of a second appears under one minute even with fraction off. A
  // time of -1.5 s becomes -1499 ms and is shown by magnitude as 0:01,4. A value of 1e12 s
  // saturates to INT_MAX ms, giving 596:31:23. The text starts as "old" to show that FormatTime
  // replaces it.
  for (const Case& c : cases) {
    std::wstring text = L"old";
    FormatTime(c.seconds, text, c.sign, c.hours, c.fraction, c.ms);
    EXPECT_EQ(text, c.text) << c.seconds;
  }
}

TEST(Formatting, FormatDurationText) {
  struct Case {
    int ms;
    bool spaced, withMs;
    const wchar_t* text;
  } cases[] = {
      {330000, true, false, L"5m 30s"},      {300000, true, false, L"5m"},
      {45000, true, false, L"45s"},          {3605000, true, false, L"1h 5s"},
      {3605000, false, false, L"1h5s"},      {0, true, false, L""},
      {-61250, true, true, L"-1m 1s 250ms"}, {250, true, false, L""},
  };
  // Zero parts are left out, and a duration under one second without milliseconds gives an empty
  // text, as the 0 and 250 cases show.
  for (const Case& c : cases) {
    std::wstring text = L"old";
    FormatDurationText(text, c.ms, c.spaced, c.withMs);
    EXPECT_EQ(text, c.text) << c.ms;
  }
}

TEST(Formatting, FormatByteSizeFollowsTheLocale) {
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const QLocale de(QLocale::German, QLocale::Germany);
  struct Case {
    std::int64_t bytes;
    const wchar_t* us;
    const wchar_t* de;
  } cases[] = {
      {0, L"0 B", L"0 B"},
      {1000, L"1000 B", L"1000 B"},
      {1001, L"1.0 kB", L"1,0 kB"},
      // 1.05 as a float is 1.04999995: the value is narrowed before rounding.
      {1050, L"1.0 kB", L"1,0 kB"},
      {999950, L"1,000.0 kB", L"1.000,0 kB"},
      {1000000, L"1,000.0 kB", L"1.000,0 kB"},
      {1000001, L"1.0 MB", L"1,0 MB"},
      {1500000, L"1.5 MB", L"1,5 MB"},
      {1000000000, L"1,000.0 MB", L"1.000,0 MB"},
      {2500000000, L"2.50 GB", L"2,50 GB"},
      // Five significant digits win over the two decimals.
      {123456789012, L"123.46 GB", L"123,46 GB"},
      {1234567890123, L"1,234.60 GB", L"1.234,60 GB"},
  };
  // Up to 1000 bytes stay in B, up to a million in kB, and the next band is MB, each shown with
  // one decimal. Rounding stays in the band, so 999950 gives 1,000.0 kB. In GB the value is
  // rounded to five significant digits and printed with two decimals, so 1234.56789 becomes
  // 1234.6, shown as 1,234.60.
  for (const Case& c : cases) {
    EXPECT_EQ(FormatByteSize(c.bytes, us), c.us) << c.bytes;
    EXPECT_EQ(FormatByteSize(c.bytes, de), c.de) << c.bytes;
  }
  // The process locale never leaks in.
  testsupport::GermanLocale german;
  // With a German process locale active, the explicit US locale still decides the separators.
  EXPECT_EQ(FormatByteSize(1500000, us), L"1.5 MB");
}

TEST(Formatting, FormatFileTime) {
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const QLocale de(QLocale::German, QLocale::Germany);
  std::wstring text;
  // File times count 100-nanosecond ticks from 1601-01-01, so 0 is that midnight.
  ASSERT_TRUE(FormatFileTime(0, text, de));
  EXPECT_EQ(text, L"01.01.1601 00:00");
  ASSERT_TRUE(FormatFileTime(0, text, us));
  EXPECT_EQ(text.rfind(L"1/1/1601 12:00", 0), 0u) << QString::fromStdWString(text).toStdString();
  // The C locale's short time has seconds; file dates never show them.
  ASSERT_TRUE(FormatFileTime(0, text, QLocale::c()));
  EXPECT_EQ(text, L"1 Jan 1601 00:00");

  // 2020-02-29 13:45:59.9 UTC shown as it is; seconds are not written.
  const std::uint64_t leap = (13227457559ull * 10000000ull) + 9000000ull;
  ASSERT_TRUE(FormatFileTime(leap, text, de));
  EXPECT_EQ(text, L"29.02.2020 13:45");

  text = L"old";
  // A value with the top bit set fails and leaves the text empty, while the largest value below it
  // still formats.
  EXPECT_FALSE(FormatFileTime(0x8000000000000000ull, text, de));
  EXPECT_EQ(text, L"");
  EXPECT_TRUE(FormatFileTime(0x7FFFFFFFFFFFFFFFull, text, de));  // year 30828
}

}  // namespace
