/*
 * Tests the wide and narrow string helpers: trimming, splitting, quote stripping, replacing, line
 * reading, case-insensitive and natural comparison, wildcards, tokenizing and joining command
 * lines, formatting, parsing and UTF-8 decoding. Most tests are tables of cases run in a loop that
 * echoes the input in the failure message. Outputs are preset to junk or a "kept" entry, so each
 * case shows whether the helper overwrites or appends. A last test checks that the results do not
 * depend on the process locale.
 */
#include "core/StrUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/TestSupport.h"

using namespace core;

namespace {

using Tokens = std::vector<std::wstring>;

TEST(StrTrim, Table) {
  struct Case {
    std::wstring in, whitespace, trim;
  };
  // TrimWhitespace and Trim differ only on all-blank input. Both strip only space, tab, CR and LF,
  // so a vertical tab survives.
  const Case cases[] = {
      {L"  inner text \r\n", L"inner text", L"inner text"},
      {L"   ", L"   ", L""},  // all blank: TrimWhitespace keeps it, Trim empties it
      {L"", L"", L""},
      {L"\tx", L"x", L"x"},
      {L"x\v", L"x\v", L"x\v"},  // only " \t\n\r" are trimmed
  };
  for (const Case& c : cases) {
    std::wstring a = c.in, b = c.in;
    str::TrimWhitespace(a);
    str::Trim(b);
    EXPECT_EQ(a, c.whitespace) << "in: [" << c.in << "]";
    EXPECT_EQ(b, c.trim) << "in: [" << c.in << "]";
  }
}

// The in-place versions work on NUL-terminated buffers and shorten them by moving the terminator
// or the text. A buffer that is all blanks ends up empty either way, and a null pointer is
// accepted.
TEST(StrTrim, NulTerminatedBuffers) {
  wchar_t a[] = L"  ab c \t ";
  str::TrimRightInPlace(a);
  EXPECT_STREQ(a, L"  ab c");
  str::TrimLeftInPlace(a);
  EXPECT_STREQ(a, L"ab c");
  wchar_t blank[] = L" \t ";
  str::TrimLeftInPlace(blank);
  EXPECT_STREQ(blank, L"");
  wchar_t blank2[] = L" \t ";
  str::TrimRightInPlace(blank2);
  EXPECT_STREQ(blank2, L"");
  str::TrimLeftInPlace(nullptr);
  str::TrimRightInPlace(nullptr);
}

// SplitAt splits at the first character that belongs to any member of seps, not at the first
// member of seps. In "a b=c" the space at index 1 comes before '=', so "b=c" stays whole on the
// right.
TEST(StrSplit, Table) {
  struct Case {
    std::wstring text, seps;
    bool ok;
    std::wstring left, right;
  };
  const Case cases[] = {
      {L"key=value", L"=", true, L"key", L"value"},
      {L"a=b=c", L"=", true, L"a", L"b=c"},
      {L"a b=c", L"= ", true, L"a", L"b=c"},  // first character in the set wins
      {L"=x", L"=", true, L"", L"x"},
      {L"word", L"=", false, L"", L""},
  };
  for (const Case& c : cases) {
    // Both outputs start as "junk", so the "word" case proves that a failed split clears them to
    // empty.
    std::wstring left = L"junk", right = L"junk";
    EXPECT_EQ(str::SplitAt(c.text, c.seps, left, right), c.ok) << c.text;
    EXPECT_EQ(left, c.left) << c.text;
    EXPECT_EQ(right, c.right) << c.text;
  }
}

TEST(StrQuotesAndReplace, Table) {
  struct Quote {
    std::wstring in, out;
  };
  // Quotes are removed only when a quote both starts and ends the text and there are at least two
  // characters, so a lone quote or a one-sided quote is left as it is.
  for (const Quote& q : {Quote{L"\"a b\"", L"a b"}, Quote{L"\"\"", L""}, Quote{L"\"", L"\""},
                         Quote{L"\"a", L"\"a"}, Quote{L"a\"", L"a\""}}) {
    std::wstring t = q.in;
    str::StripQuotes(t);
    EXPECT_EQ(t, q.out) << q.in;
  }

  struct Replace {
    std::wstring text, search, with, out;
  };
  // Scanning resumes after the inserted text, so "aaa" with a→aa gives six a's instead of looping.
  // An empty search string returns the text unchanged.
  const Replace cases[] = {
      {L"aaa", L"a", L"aa", L"aaaaaa"},  // replacement holding the search is not searched again
      {L"{App} Preferences", L"{App}", L"Quorvel", L"Quorvel Preferences"},
      {L"abc", L"", L"x", L"abc"},  // empty search: nothing, and no endless loop
      {L"", L"a", L"b", L""},
      {L"xyxyx", L"xy", L"", L"x"},
      {L"{app}", L"{App}", L"Q", L"{app}"},  // exact case
  };
  for (const Replace& c : cases) {
    std::wstring t = c.text;
    str::ReplaceAll(t, c.search, c.with);
    EXPECT_EQ(t, c.out) << c.text << " / " << c.search;
  }
  // The narrow overload follows the same rules, including the empty search.
  std::string narrow = "a\\nb\\n";
  str::ReplaceAll(narrow, "\\n", "\n");
  EXPECT_EQ(narrow, "a\nb\n");
  std::string same = "ab";
  str::ReplaceAll(same, "", "zz");
  EXPECT_EQ(same, "ab");
}

TEST(StrReadLine, Table) {
  struct Case {
    std::string bytes;
    std::vector<std::pair<std::string, bool>> lines;
  };
  // ReadLine drops every CR, even one inside a line, so "x\ry" reads as "xy". It returns true
  // while a newline ended the line, and false for the final piece, which may be empty. A NUL ends
  // the text, so "ab\0cd\n" yields "ab" with false.
  const Case cases[] = {
      {"a\r\nb", {{"a", true}, {"b", false}}},
      {"a\n", {{"a", true}, {"", false}}},
      {"x\ry\n\n", {{"xy", true}, {"", true}, {"", false}}},
      {std::string("ab\0cd\n", 6), {{"ab", false}}},  // NUL ends the text
      {"", {{"", false}}},
  };
  for (const Case& c : cases) {
    // pos carries on from one call to the next; line is overwritten on each call.
    std::size_t pos = 0;
    std::string line = "junk";
    for (const auto& [expected, more] : c.lines) {
      EXPECT_EQ(str::ReadLine(c.bytes.data(), c.bytes.size(), pos, line), more);
      EXPECT_EQ(line, expected);
    }
  }
}

TEST(StrCompare, NoCaseOrderAndPrefixes) {
  struct Case {
    std::wstring a, b;
    int result;
  };
  // CompareNoCase upper-cases one character at a time and returns -1, 0 or 1. In "straße" against
  // "STRASSE", ß has no one-character uppercase, and ß (0xDF) against 'S' (0x53) gives 1. '_'
  // against 'a' compares 0x5F against 'A' (0x41), which also gives 1.
  const Case cases[] = {
      {L"abc", L"ABC", 0}, {L"abc", L"abd", -1},       {L"abd", L"ABC", 1},
      {L"ab", L"abc", -1}, {L"abc", L"AB", 1},         {L"", L"", 0},
      {L"ä", L"Ä", 0},     {L"straße", L"STRASSE", 1},  // simple mappings: ß stays one character
      {L"_", L"a", 1},  // upper-cased: '_' (0x5F) sorts after 'A' (0x41), before 'a'
  };
  for (const Case& c : cases) {
    EXPECT_EQ(str::CompareNoCase(c.a, c.b), c.result) << c.a << " vs " << c.b;
  }

  struct CaseN {
    std::wstring a, b;
    std::size_t n;
    int result;
  };
  // At most n characters are compared, so "HKCU\\x" equals "hkcu" for n = 4; this is the form used
  // to match a root prefix. An empty string sorts before a non-empty one.
  const CaseN casesN[] = {
      {L"", L"", 4, 0},         {L"", L"x", 4, -1},
      {L"x", L"", 4, 1},        {L"HKCU\\x", L"hkcu", 4, 0},
      {L"HKLM", L"hkcu", 4, 1}, {L"ab", L"ab", 4, 1},
  };
  for (const CaseN& c : casesN) {
    EXPECT_EQ(str::CompareNoCaseN(c.a, c.b, c.n), c.result) << c.a << " vs " << c.b;
  }
}

TEST(StrCompare, NaturalOrder) {
  struct Case {
    std::wstring a, b;
    int result;
  };
  // NaturalCompare compares digit runs by value, even beyond 64 bits, so "Disc 2" sorts before
  // "Disc 10". When values and case-folded text are equal, code points decide: "file01" < "file1"
  // because '0' (0x30) < '1' (0x31), and "A" < "a".
  const Case cases[] = {
      {L"Disc 2", L"Disc 10", -1},
      {L"a2b", L"a10b", -1},
      {L"track9", L"TRACK10", -1},                      // case ignored, numbers by value
      {L"x99999999999999999999999", L"x100000000000000000000000", -1},  // beyond 64 bits
      {L"file01", L"file1", -1},                        // equal values: code points decide
      {L"A", L"a", -1},                                 // equal ignoring case: code points
      {L"a", L"a", 0},
      {L"", L"a", -1},
      {L"abc", L"abd", -1},
      {L"ab", L"ab1", -1},
      {L"1", L"a", -1},
      {L"a0", L"a00", -1},
      {L"\xDCE9", L"e", 1},                            // undecodable byte: a code point like any other
  };
  for (const Case& c : cases) {
    EXPECT_EQ(str::NaturalCompare(c.a, c.b), c.result) << c.a << " vs " << c.b;
    // Swapping the operands must negate the result, which checks that the order is antisymmetric.
    EXPECT_EQ(str::NaturalCompare(c.b, c.a), -c.result) << c.b << " vs " << c.a;
  }
}

TEST(StrWildcard, Table) {
  struct Case {
    std::wstring pattern, text;
    bool exact, noCase;
  };
  // In WildcardMatch, '*' matches any run, including an empty one, and '?' matches exactly one
  // character. The whole text must match. "*ab" on "aab" needs a retry: the star first takes
  // nothing, 'b' then fails against the second 'a', and the star grows by one. The NoCase form
  // also folds non-ASCII letters such as Ä and ä.
  const Case cases[] = {
      {L"*.mp3", L"song.MP3", false, true},
      {L"*.mp3", L"song.mp3", true, true},
      {L"a?c", L"abc", true, true},
      {L"a?c", L"ac", false, false},
      {L"a?c", L"abbc", false, false},
      {L"*", L"", true, true},
      {L"", L"", true, true},
      {L"", L"x", false, false},
      {L"*a*b", L"xaxxb", true, true},
      {L"*ab", L"aab", true, true},  // needs the backtrack
      {L"a*b*c", L"abbbc", true, true},
      {L"a*", L"b", false, false},
      {L"**x", L"yx", true, true},
      {L"abc", L"ab", false, false},
      {L"ab", L"abc", false, false},
      {L"*.Ä*", L"x.äb", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(str::WildcardMatch(c.pattern, c.text), c.exact) << c.pattern << " ~ " << c.text;
    EXPECT_EQ(str::WildcardMatchNoCase(c.pattern, c.text), c.noCase)
        << c.pattern << " ~ " << c.text;
  }
}

TEST(StrTokenize, Table) {
  struct Case {
    std::wstring text;
    unsigned max;
    Tokens tokens;
  };
  // A nonzero max caps the number of tokens. The last token takes the rest of the text as it
  // stands, so the trailing space in "three " is kept. A quoted token ends at its closing quote
  // even when text follows, and an empty pair of quotes counts as a token only when it stands
  // alone.
  const Case cases[] = {
      {L"prog \"C:/My Music/a.mp3\" --x=1", 0, {L"prog", L"C:/My Music/a.mp3", L"--x=1"}},
      {L"--opt=\"a b\"", 0, {L"a b"}},  // a word directly followed by quotes: only the quoted part
      {L"  a \t b  ", 0, {L"a", L"b"}},
      {L"\"x\\\"y\"", 0, {L"x\"y"}},        // escaped quote inside quotes
      {L"a\\\"b c", 0, {L"a\\\"b", L"c"}},  // outside quotes backslash and quote stay
      {L"\"ab\"cd", 0, {L"ab", L"cd"}},     // the closing quote ends the token
      {L"\"unclosed text", 0, {L"unclosed text"}},
      {L"\"\"", 0, {L""}},  // an empty argument standing alone
      {L"a \"\" b", 0, {L"a", L"", L"b"}},
      {L"x\"\"", 0, {}},  // but not one glued to a word
      {L"\"", 0, {}},
      {L"\"C:\\dir\\\\\" next", 0, {L"C:\\dir\\", L"next"}},  // even run before the quote
      {L"\"a\\b\"", 0, {L"a\\b"}},
      {L"one two three four", 2, {L"one", L"two three four"}},
      {L"one   two three ", 3, {L"one", L"two", L"three "}},
      {L"\"q 1\" rest of it", 2, {L"q 1", L"rest of it"}},
      {L"", 0, {}},
  };
  for (const Case& c : cases) {
    // Tokenize appends to out and returns how many tokens it added, which the preset "kept" entry
    // lets the test check.
    Tokens out = {L"kept"};
    const std::size_t added = str::Tokenize(c.text, out, c.max, L'"');
    Tokens expected = {L"kept"};
    expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
    EXPECT_EQ(out, expected) << c.text;
    EXPECT_EQ(added, c.tokens.size()) << c.text;
  }
}

TEST(StrJoinCommandLine, RoundTripsThroughTokenize) {
  // The arguments cover what quoting must survive: empty strings, lone and doubled quotes, runs of
  // backslashes before a quote or at the end, whitespace, a newline and characters beyond the
  // basic plane.
  const Tokens args = {
      L"/usr/bin/quorvel",
      L"plain",
      L"with space",
      L"",
      L"tab\there",
      L"quote\"inside",
      L"\"",
      L"\"\"",
      L"trailing\\",
      L"trailing two\\\\",
      L"\\\"",
      L"a\\\\\"b",
      L"\\\\server\\share\\",
      L"--start-fract=0.5",
      L"-5",
      L"line\nfeed",
      L"ümlaut 😀",
      L" ",
      L"\\",
  };
  const std::wstring line = str::JoinCommandLine(args);
  Tokens back;
  str::Tokenize(line, back, 0, L'"');
  EXPECT_EQ(back, args) << line;

  // One at a time too, so a failure names the argument.
  for (const std::wstring& arg : args) {
    Tokens one;
    str::Tokenize(str::JoinCommandLine(Tokens{arg}), one, 0, L'"');
    EXPECT_EQ(one, Tokens{arg}) << "[" << arg << "]";
  }

  // main()'s byte arguments, including one that is not valid UTF-8.
  const char* argv[] = {"quorvel", "/home/u/a b.flac", "/tmp/\xff.mp3"};
  Tokens fromArgv;
  str::Tokenize(str::JoinCommandLine(3, argv), fromArgv, 0, L'"');
  EXPECT_EQ(fromArgv, (Tokens{L"quorvel", L"/home/u/a b.flac",
                              std::wstring(L"/tmp/") + L'\xDCFF' + L".mp3"}));
}

TEST(StrFormat, ConventionsAndGrowth) {
  // %s takes a wide string, %hs and %S take narrow UTF-8, %c takes a wide character, and %I64d
  // takes a 64-bit value; 1 << 40 prints as 1099511627776.
  EXPECT_EQ(str::FormatString(L"%d file%s, ", 3, L"s"), L"3 files, ");
  EXPECT_EQ(str::FormatString(L"%02d - %s", 7, L"/home/ü"), L"07 - /home/ü");
  EXPECT_EQ(str::FormatString(L"%ls|%hs|%S|%c", L"wide", "narrow ä", "n", L'€'),
            L"wide|narrow ä|n|€");
  EXPECT_EQ(str::FormatString(L"%I64d %x%%", static_cast<long long>(1) << 40, 255u),
            L"1099511627776 ff%");
  EXPECT_EQ(str::FormatString(L"QuorvelHotkey%x%x%x%x", 0xabu, 0u, 0x41u, 3u),
            L"QuorvelHotkeyab0413");

  // A 5000-character argument checks that the output grows past any fixed first buffer.
  const std::wstring longText(5000, L'x');
  EXPECT_EQ(str::FormatString(L"<%s>", longText.c_str()), L"<" + longText + L">");

  // A narrow argument that is not UTF-8 stops the output where it failed.
  EXPECT_EQ(str::FormatString(L"ab%hscd", "\xff"), L"ab");
}

TEST(StrFormat, Numbers) {
  // Padding zeros go before the sign, so -5 at width 4 gives "00-5". A width smaller than the
  // number is ignored. FormatDouble keeps six significant digits, so 1e6 prints as "1e+06".
  EXPECT_EQ(str::IntToDecimal(42, 0), L"42");
  EXPECT_EQ(str::IntToDecimal(42, 5), L"00042");
  EXPECT_EQ(str::IntToDecimal(-5, 4), L"00-5");  // stream fill before the sign
  EXPECT_EQ(str::IntToDecimal(123456, 3), L"123456");
  EXPECT_EQ(str::IntToHex(0xBEEF, 8, true), L"0000BEEF");
  EXPECT_EQ(str::IntToHex(0xBEEF, 0, false), L"beef");
  EXPECT_EQ(str::IntToHex(0, 0, false), L"0");
  EXPECT_EQ(str::IntToHex(UINT64_MAX, 0, true), L"FFFFFFFFFFFFFFFF");
  EXPECT_EQ(str::FormatInt64(INT64_MIN), L"-9223372036854775808");
  EXPECT_EQ(str::FormatDouble(1e6), L"1e+06");
  EXPECT_EQ(str::FormatDouble(1.0 / 3), L"0.333333");
  EXPECT_EQ(str::DoubleToStringFixed(2.5, 3), "2.500");
}

TEST(StrParse, Table) {
  struct Case {
    std::wstring text;
    int integer;
    double stringToFloat;
  };
  // ParseInt skips leading blanks, reads an optional sign and digits, stops at the first other
  // character, and clamps overflow to the int limits. StringToFloat also reads exponents and hex
  // ("0x10" gives 16). Only '.' is a decimal point, so "1,5" gives 1. A space after the sign, as
  // in "- 1", gives 0.
  const Case cases[] = {
      {L"12", 12, 12},
      {L"  -7abc", -7, -7},
      {L"+3", 3, 3},
      {L"0.5", 0, 0.5},
      {L"1e5", 1, 1e5},
      {L"abc", 0, 0},
      {L"", 0, 0},
      {L"- 1", 0, 0},
      {L"99999999999", std::numeric_limits<int>::max(), 99999999999.0},
      {L"-99999999999", std::numeric_limits<int>::min(), -99999999999.0},
      {L"0x10", 0, 16},
      {L"1,5", 1, 1},  // never the German decimal comma
  };
  for (const Case& c : cases) {
    EXPECT_EQ(str::ParseInt(c.text), c.integer) << c.text;
    EXPECT_DOUBLE_EQ(str::StringToFloat(c.text), c.stringToFloat) << c.text;
  }
  EXPECT_EQ(str::ParseInt64(L"-9223372036854775808"), INT64_MIN);
  // One past the largest 64-bit value clamps to INT64_MAX.
  EXPECT_EQ(str::ParseInt64(L"9223372036854775808"), INT64_MAX);
  EXPECT_DOUBLE_EQ(str::ParseDouble(L" 2.25x"), 2.25);
  EXPECT_DOUBLE_EQ(str::ParseDouble(L"x"), 0.0);
  // Values too large for a float become infinity with the same sign.
  EXPECT_EQ(str::NarrowToFloat(1e300), std::numeric_limits<float>::infinity());
  EXPECT_EQ(str::NarrowToFloat(-1e300), -std::numeric_limits<float>::infinity());
}

TEST(StrUtf8, Table) {
  struct Case {
    std::string bytes;
    bool ok;
    std::wstring text;
  };
  // Utf8ToWide stops at the first sequence it rejects and returns false, keeping what it decoded
  // before. It rejects 4-byte forms, overlong forms, encoded surrogates, stray continuation bytes
  // and cut sequences. A byte order mark is kept as U+FEFF, and an embedded NUL ends the text with
  // success.
  const Case cases[] = {
      {"abc", true, L"abc"},
      {"\xE2\x82\xAC", true, L"\u20AC"},
      {"\xC3\xA4x", true, L"\u00E4x"},
      {"\xF0\x9F\x98\x80", false, L""},  // 4-byte forms are not read
      {"a\xE4"
       "b",
       false, L"a"},         // Latin-1: stops, keeps what came before
      {"\x80", false, L""},  // stray continuation byte
      {"\xC3", false, L""},  // cut sequence
      {"\xE2\x82", false, L""},
      {"\xC0\xAF", false, L""},              // overlong "/"
      {"\xE0\x80\xAF", false, L""},          // overlong "/", 3 bytes
      {"ok\xED\xA0\x80", false, L"ok"},      // encoded surrogate
      {"\xED\x9F\xBF", true, L"\uD7FF"},     // just below the surrogates
      {"\xEF\xBB\xBFx", true, L"\uFEFFx"},   // a mark is just a character here
      {std::string("a\0b", 3), true, L"a"},  // NUL ends the text
  };
  for (const Case& c : cases) {
    std::wstring out = L"junk";
    EXPECT_EQ(str::Utf8ToWide(c.bytes, out), c.ok) << testing::PrintToString(c.bytes);
    EXPECT_EQ(out, c.text) << testing::PrintToString(c.bytes);
  }
  std::wstring out = L"junk";
  // A null pointer gives false and an empty result rather than leaving the old contents.
  EXPECT_FALSE(str::Utf8ToWide(static_cast<const char*>(nullptr), out));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(str::Utf8ToWide("\xE2\x82\xAC", out));
  EXPECT_EQ(out, L"\u20AC");

  EXPECT_TRUE(str::MultiByteToWide("Quorvel \xC3\xA4", out));
  EXPECT_EQ(out, L"Quorvel \u00E4");
}

// Everything that is parsed, printed or compared must come out the same
// whatever locale the process runs in (Qt switches to the user's).
std::vector<std::wstring> LocaleSensitiveResults() {
  std::vector<std::wstring> r;
  r.push_back(str::FormatString(L"%.2f|%g|%d", 0.5, 1234.5, 1234567));
  r.push_back(str::FormatDouble(0.25));
  const std::string narrow = str::FormatDoubleA(1.5) + "|" + str::DoubleToStringFixed(0.5, 2);
  r.push_back(std::wstring(narrow.begin(), narrow.end()));
  r.push_back(str::FormatInt64(1234567));
  r.push_back(str::FormatDouble(str::StringToFloat(L"0.75")));
  r.push_back(str::FormatDouble(str::ParseDouble(L"0.125")));
  r.push_back(str::FormatDouble(str::StringToFloat(L"1,5")));
  r.push_back(str::ToUpperCopy(L"iäöüßı"));
  r.push_back(str::ToLowerCopy(L"IÄÖÜİ"));
  r.push_back(std::to_wstring(str::CompareNoCase(L"straße", L"STRASSE")));
  r.push_back(std::to_wstring(str::WildcardMatchNoCase(L"*.ÄÖ", L"x.äö")));
  Tokens tokens;
  // Only ordinary blanks separate tokens, so this gives two tokens, not three.
  str::Tokenize(L"a\u00A0b c", tokens, 0, L'"');  // a no-break space is not a separator
  r.push_back(std::to_wstring(tokens.size()));
  return r;
}

TEST(StrLocale, SameResultsUnderCAndGerman) {
  // The C-locale results are pinned first, so a German run that matches them is checked against
  // known values and not just against itself.
  const std::vector<std::wstring> inC = LocaleSensitiveResults();
  EXPECT_EQ(inC[0], L"0.50|1234.5|1234567");
  EXPECT_EQ(inC[4], L"0.75");
  EXPECT_EQ(inC[6], L"1");
  EXPECT_EQ(inC[7], L"IÄÖÜßI");
  testsupport::GermanLocale german;
  // The comparison needs an installed German locale; without one the test is skipped rather than
  // failed.
  if (!german.ok()) GTEST_SKIP() << "no German locale installed";
  EXPECT_EQ(LocaleSensitiveResults(), inC);
}

}  // namespace
