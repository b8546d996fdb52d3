// Text handling shared by the ini reader, the language loader, the
// command-line parser, the SQLite value conversions and the views.
//
// Nothing here depends on the process locale. Qt calls setlocale(LC_ALL, "")
// at start-up, which would otherwise change what towupper(), wcstod() and
// vswprintf() do; a language file or a stored number must read the same on
// every machine. So case folding goes through one fixed table (Unicode simple
// case mappings), numbers are parsed and printed as the C locale does, and
// "white space" means the six ASCII space characters.
//
// None of these functions throws on bad input; failures are results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

namespace str {

// ---- The fixed case table ---------------------------------------------------
//
// One mapping per character, the same in every locale. Use these (never
// towupper/towlower or std::toupper with a locale) wherever text is compared
// without regard to case. Values that are not Unicode scalar values come back
// unchanged.
namespace detail {
wchar_t ToUpperNonAscii(wchar_t c);
wchar_t ToLowerNonAscii(wchar_t c);
}  // namespace detail

// Inline for ASCII: the ini reader's maps compare names through these.
inline wchar_t ToUpperChar(wchar_t c) {
  if (static_cast<std::uint32_t>(c) >= 0x80) return detail::ToUpperNonAscii(c);
  return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - (L'a' - L'A')) : c;
}
inline wchar_t ToLowerChar(wchar_t c) {
  if (static_cast<std::uint32_t>(c) >= 0x80) return detail::ToLowerNonAscii(c);
  return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
}
std::wstring ToUpperCopy(std::wstring_view text);
std::wstring ToLowerCopy(std::wstring_view text);

// Space, tab, line feed, vertical tab, form feed, carriage return.
bool IsSpace(wchar_t c);

// ---- Trimming, splitting, replacing -----------------------------------------

// Removes " \t\n\r" from the end, then from the start. A text made only of
// those characters is left as it is (callers rely on that: three blanks stay
// three blanks). Use Trim for a trim that can end empty.
void TrimWhitespace(std::wstring& text);

// Removes " \t\n\r" from both ends; a text made only of them becomes empty.
void Trim(std::wstring& text);

// NUL-terminated buffers. A buffer of nothing but white space becomes empty;
// otherwise trailing white space is overwritten with NULs (right) or the text
// after the leading white space moves to the start (left). Null is ignored.
void TrimRightInPlace(wchar_t* buffer);
void TrimLeftInPlace(wchar_t* buffer);

// Splits at the first character of text that is in separators; the separator
// itself goes to neither side. Both outs are cleared first; false when no
// separator occurs.
bool SplitAt(std::wstring_view text, std::wstring_view separators, std::wstring& left,
             std::wstring& right);

// Drops one enclosing pair of double quotes ("...") when both are there.
void StripQuotes(std::wstring& text);

// Replaces every occurrence of search, left to right, continuing after each
// inserted replacement, so a replacement that contains search is not
// searched again. An empty search does nothing.
void ReplaceAll(std::wstring& text, std::wstring_view search, std::wstring_view replacement);
void ReplaceAll(std::string& text, std::string_view search, std::string_view replacement);

// Takes bytes from position on into line. A line feed ends the line: true,
// position after it. Carriage returns are dropped wherever they stand. A NUL
// byte or the end of the buffer ends it with false; the bytes collected so
// far stay in line, so a last line without a line feed comes back with false.
bool ReadLine(const char* text, std::size_t length, std::size_t& position, std::string& line);

// ---- Comparison and matching ------------------------------------------------

// -1, 0 or 1, comparing character by character after upper-casing both
// through the fixed table; when one is a prefix of the other the shorter is
// smaller. The order is by unsigned character value.
int CompareNoCase(std::wstring_view a, std::wstring_view b);

// Orders names as people read them: case is ignored through the fixed table,
// and a run of ASCII digits compares as one number of any length ("Disc 2"
// before "Disc 10"; leading zeros do not change the value). Names that are
// equal that way are ordered by code point, so the order is total and stable
// sorts give one answer. -1, 0 or 1.
int NaturalCompare(std::wstring_view a, std::wstring_view b);

// Compares at most count characters without regard to case. 0 when both are
// empty, -1 when only a is, 1 when only b is. When either text ends before
// count characters were compared the result is 1 (also for two equal short
// texts); callers only test for 0 after a prefix of known length.
int CompareNoCaseN(std::wstring_view a, std::wstring_view b, std::size_t count);

// "*" matches any run of characters (also none), "?" exactly one; the whole
// text must match. The no-case form compares through the fixed table.
bool WildcardMatch(std::wstring_view pattern, std::wstring_view text);
bool WildcardMatchNoCase(std::wstring_view pattern, std::wstring_view text);

void ClampInPlace(float& value, const float& low, const float& high);

// ---- Tokenizer and command lines --------------------------------------------

// Splits text at runs of white space and appends the tokens to out; returns
// how many were appended.
//
// A quote character not directly preceded by a backslash opens a quoted
// token: what was collected for the current token is dropped and everything
// up to the closing quote is taken as it stands, white space included.
// Inside quotes, a run of backslashes directly before a quote is halved; an
// odd run leaves the quote as a literal character, an even one lets it close
// the token (a single backslash before a quote is therefore the escaped
// quote). Backslashes elsewhere are literal. A quoted token is added when it
// is not empty, or when it stands alone between white space or the ends of
// the text (an empty argument, ""). A character right after the closing
// quote starts a new token. Outside quotes, a backslash before a quote is
// kept together with the quote.
//
// When maxTokens is nonzero and maxTokens - 1 tokens have been added, the
// next unquoted token takes the whole rest of the text verbatim.
std::size_t Tokenize(std::wstring_view text, std::vector<std::wstring>& out, unsigned maxTokens = 0,
                     wchar_t quote = L'"');

// Quotes every argument and joins them with blanks, so that Tokenize (quote
// ", no limit) gives back exactly these arguments: blanks, quotes,
// backslashes and empty arguments included.
std::wstring JoinCommandLine(const std::vector<std::wstring>& args);
// The same for main()'s arguments. They are bytes: each is decoded as a file
// name (invalid UTF-8 bytes survive as U+DC80..U+DCFF).
std::wstring JoinCommandLine(int argc, const char* const* argv);

// ---- Formatting -------------------------------------------------------------

// printf-style formatting into a growing buffer, with the wide-format
// conventions of the original platform: "%s" and "%c" take wide arguments
// (const wchar_t*, wchar_t) and "%hs"/"%hc" or "%S"/"%C" narrow ones; "%ls"
// and "%lc" stay wide; "%I64d" and friends are 64-bit. Numbers are printed as
// in the C locale and narrow arguments are read as UTF-8. Output that cannot
// be formatted (an encoding error) or that would exceed 16 Mi characters ends
// the call with what was formatted so far.
std::wstring FormatString(const wchar_t* format, ...);

// Decimal, zero-filled on the left to width characters when width is
// nonzero (a sign counts as a character and the zeros go before it, as a
// stream with fill "0" writes it).
std::wstring IntToDecimal(int value, int width = 0);
// Hex digits without prefix, zero-filled on the left to width when nonzero.
std::wstring IntToHex(std::uint64_t value, int width = 0, bool upperCase = false);

// As a default wide stream writes them in the C locale: a double in general
// notation with 6 significant digits ("0.5", "1e+06").
std::wstring FormatInt64(std::int64_t value);
std::wstring FormatDouble(double value);
std::string FormatInt64A(std::int64_t value);
std::string FormatDoubleA(double value);
std::string IntToString(int value);
// Fixed notation with precision digits after the point.
std::string DoubleToStringFixed(double value, int precision);

// ---- Parsing ----------------------------------------------------------------

// Leading white space skipped, an optional sign, decimal digits; 0 when no
// digit can be read. Values beyond the type saturate at its limits.
int ParseInt(std::wstring_view text);
std::int64_t ParseInt64(std::wstring_view text);
// A decimal number as a stream reads it in the C locale (no "inf", "nan" or
// hexadecimal); 0 when none can be read.
double ParseDouble(std::wstring_view text);

// The C library's text-to-double in the C locale: leading white space
// skipped, the longest valid prefix (also "inf", "nan", hexadecimal), 0 when
// there is none.
double StringToFloat(std::wstring_view text);

// A double narrowed to float without undefined behaviour: values beyond the
// float range become infinities, as the hardware conversion gives them.
float NarrowToFloat(double value);

// ---- Decoding ---------------------------------------------------------------

// The reader of language and ini text: 1- to 3-byte UTF-8 forms only. A byte
// that does not continue valid text -- a stray continuation byte, a missing
// one, a 4-byte form, an overlong form or an encoded surrogate -- ends the
// decoding with false, keeping what was decoded before it. Decoding stops at
// a NUL or at the end of the bytes. False for a null pointer.
bool Utf8ToWide(const char* text, std::wstring& out);
bool Utf8ToWide(std::string_view bytes, std::wstring& out);

// Narrow program texts (the application name and the like) are UTF-8;
// invalid bytes become U+FFFD. Independent of the locale. False for null.
bool MultiByteToWide(const char* text, std::wstring& out);

}  // namespace str

}  // namespace core
