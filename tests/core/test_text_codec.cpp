/*
 * Checks conversions between wide strings, UTF-16 (in memory and as little-endian bytes), UTF-8
 * and file-name bytes, both by round trip and against exact expected units. Strict UTF-8 decoding
 * must reject overlong, surrogate, out-of-range, cut and stray sequences while still producing
 * replacement text. File names must survive any byte sequence unchanged.
 */
#include "core/TextCodec.h"

#include <gtest/gtest.h>

using namespace core::text;

TEST(TextCodec, Utf16RoundTripIncludingSurrogatePairs) {
  const std::wstring s = L"a\u00e4\u20ac\U0001F600z";
  const std::u16string u = WideToUtf16(s);
  // Five characters make six units, because the one above U+FFFF becomes a surrogate pair at
  // indexes 3 and 4.
  ASSERT_EQ(u.size(), 6u);
  EXPECT_EQ(u[3], 0xD83D);
  EXPECT_EQ(u[4], 0xDE00);
  EXPECT_EQ(Utf16ToWide(u), s);
  EXPECT_EQ(WideToUtf16LE(L"A\u20ac"), std::string("A\0\xac\x20", 4));
  EXPECT_EQ(Utf16LEToWide(WideToUtf16LE(s)), s);
}

TEST(TextCodec, LoneSurrogateUnitsSurvive) {
  const std::u16string u = {0xD800, u'x', 0xDC00};
  EXPECT_EQ(WideToUtf16(Utf16ToWide(u)), u);
}

TEST(TextCodec, Utf8StrictDecoding) {
  struct Case {
    std::string bytes;
    std::wstring text;
    bool valid;
  } cases[] = {
      {"abc", L"abc", true},
      {"\xE2\x82\xAC", L"\u20ac", true},
      {"\xF0\x9F\x98\x80", L"\U0001F600", true},
      {"\xC0\xAF", L"\uFFFD\uFFFD", false},                      // overlong
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD", false},            // encoded surrogate
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD", false},  // above U+10FFFF
      {"a\xE2\x82", L"a\uFFFD\uFFFD", false},                    // cut sequence
      {"\x80z", L"\uFFFDz", false},                              // stray continuation
  };
  for (const auto& c : cases) {
    std::wstring out;
    EXPECT_EQ(Utf8ToWideStrict(c.bytes, out), c.valid) << c.bytes;
    EXPECT_EQ(out, c.text) << c.bytes;
  }
  EXPECT_EQ(WideToUtf8(L"\u20ac\U0001F600"), "\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(TextCodec, FileNamesRoundTripLosslessly) {
  const std::string names[] = {
      "plain.mp3",
      "caf\xC3\xA9.flac",
      "latin1-\xE9t\xE9.wav",
      "\xFF\xFE",
      "\xED\xB2\x80",
      "\xC0\xAF",
      std::string("emoji-\xF0\x9F\x98\x80", 10),
  };
  for (const auto& n : names) {
    const std::wstring w = FileNameToWide(n);
    EXPECT_EQ(FileNameFromWide(w), n);
  }
  // A byte that starts no valid UTF-8 sequence maps to 0xDC00 plus the byte, so 0xE9 becomes
  // 0xDCE9 and converts back to the same byte.
  EXPECT_EQ(FileNameToWide("a\xE9"), L"a\xDCE9");
  EXPECT_EQ(FileNameToWide("caf\xC3\xA9"), L"caf\u00e9");
}
