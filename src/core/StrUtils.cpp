#include "core/StrUtils.h"

#include <QChar>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cwchar>
#include <limits>
#include <locale>
#include <sstream>

#include <locale.h>

#include "core/TextCodec.h"

namespace core {

namespace str {
namespace {

constexpr std::wstring_view kTrimSet = L" \t\n\r";

// Both locale objects are made once and never freed; newlocale() is
// thread-safe and the objects are read-only afterwards.
locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// Numbers as in "C", but narrow arguments of FormatString read as UTF-8
// rather than as 7-bit ASCII.
locale_t FormatLocale() {
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l ? l : CLocale();
  }();
  return loc;
}

template <class Int>
Int ParseIntegral(std::wstring_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  // Accumulate toward the sign so that the most negative value is reachable.
  Int value = 0;
  bool saturated = false;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    const Int digit = static_cast<Int>(text[i] - L'0');
    if (saturated) continue;
    if (negative) {
      if (value < (std::numeric_limits<Int>::min() + digit) / 10) {
        value = std::numeric_limits<Int>::min();
        saturated = true;
      } else {
        value = value * 10 - digit;
      }
    } else {
      if (value > (std::numeric_limits<Int>::max() - digit) / 10) {
        value = std::numeric_limits<Int>::max();
        saturated = true;
      } else {
        value = value * 10 + digit;
      }
    }
  }
  return value;
}

template <class Char>
void ReplaceAllImpl(std::basic_string<Char>& text, std::basic_string_view<Char> search,
                    std::basic_string_view<Char> replacement) {
  if (text.empty() || search.empty()) return;
  std::size_t pos = text.find(search);
  if (pos == std::basic_string<Char>::npos) return;
  // Built in one pass: replacing in place moves the tail once per match,
  // which is quadratic on a long line full of matches.
  std::basic_string<Char> out;
  out.reserve(text.size());
  std::size_t from = 0;
  do {
    out.append(text, from, pos - from);
    out.append(replacement);
    from = pos + search.size();
    pos = text.find(search, from);
  } while (pos != std::basic_string<Char>::npos);
  out.append(text, from, std::basic_string<Char>::npos);
  text = std::move(out);
}

// The wide-format conventions of the original platform rewritten for glibc,
// where "%s" in a wide format means a narrow argument.
std::wstring TranslateFormat(const wchar_t* format) {
  std::wstring out;
  const std::size_t n = std::wcslen(format);
  out.reserve(n + 8);
  for (std::size_t i = 0; i < n;) {
    if (format[i] != L'%') {
      out += format[i++];
      continue;
    }
    out += format[i++];
    if (i < n && format[i] == L'%') {
      out += format[i++];
      continue;
    }
    // Flags, width, precision: copied as they stand.
    while (i < n && std::wcschr(L"-+ #0123456789.*'$", format[i]) != nullptr) out += format[i++];
    if (i + 2 < n && format[i] == L'I' && format[i + 1] == L'6' && format[i + 2] == L'4') {
      out += L"ll";
      i += 3;
    } else if (i + 2 < n && format[i] == L'I' && format[i + 1] == L'3' && format[i + 2] == L'2') {
      i += 3;
    } else if (i + 1 < n && format[i] == L'I' && std::wcschr(L"diouxX", format[i + 1]) != nullptr) {
      out += L'z';
      ++i;
    }
    if (i >= n) break;
    const wchar_t c = format[i];
    if (c == L's' || c == L'c') {
      out += L'l';
      out += c;
      ++i;
    } else if (c == L'S' || c == L'C') {
      out += static_cast<wchar_t>(c == L'S' ? L's' : L'c');
      ++i;
    } else if (c == L'h' && i + 1 < n && (format[i + 1] == L's' || format[i + 1] == L'c')) {
      out += format[i + 1];
      i += 2;
    } else if (c == L'w' && i + 1 < n && (format[i + 1] == L's' || format[i + 1] == L'c')) {
      out += L'l';
      out += format[i + 1];
      i += 2;
    }
    // Anything else (length modifiers and conversions glibc knows) follows
    // unchanged on the next turns of the loop.
  }
  return out;
}

bool WildcardMatchImpl(std::wstring_view pattern, std::wstring_view text, bool noCase) {
  const auto same = [noCase](wchar_t a, wchar_t b) {
    return a == b || (noCase && ToUpperChar(a) == ToUpperChar(b));
  };
  std::size_t p = 0, t = 0;
  // Up to the first "*" every character must match in place.
  while (t < text.size() && (p >= pattern.size() || pattern[p] != L'*')) {
    if (p >= pattern.size() || (pattern[p] != L'?' && !same(pattern[p], text[t]))) return false;
    ++p;
    ++t;
  }
  // One backtrack point: the pattern after the last "*" seen and the next
  // text position to retry it from.
  std::size_t starP = 0, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      if (++p == pattern.size()) return true;
      starP = p;
      starT = t + 1;
    } else if (p < pattern.size() && (pattern[p] == L'?' || same(pattern[p], text[t]))) {
      ++p;
      ++t;
    } else {
      p = starP;
      t = starT++;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

}  // namespace

// ---- Case table -------------------------------------------------------------

namespace detail {

// wchar_t is signed here: negative values and values beyond Unicode are no
// characters and map to themselves.
wchar_t ToUpperNonAscii(wchar_t c) {
  if (c < 0 || c > 0x10FFFF) return c;
  return static_cast<wchar_t>(QChar::toUpper(static_cast<char32_t>(c)));
}

wchar_t ToLowerNonAscii(wchar_t c) {
  if (c < 0 || c > 0x10FFFF) return c;
  return static_cast<wchar_t>(QChar::toLower(static_cast<char32_t>(c)));
}

}  // namespace detail

std::wstring ToUpperCopy(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = ToUpperChar(c);
  return out;
}

std::wstring ToLowerCopy(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = ToLowerChar(c);
  return out;
}

bool IsSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// ---- Trimming, splitting, replacing -----------------------------------------

void TrimWhitespace(std::wstring& text) {
  const std::size_t last = text.find_last_not_of(kTrimSet);
  if (last == std::wstring::npos) return;
  text.erase(last + 1);
  text.erase(0, text.find_first_not_of(kTrimSet));
}

void Trim(std::wstring& text) {
  const std::size_t last = text.find_last_not_of(kTrimSet);
  if (last == std::wstring::npos) {
    text.clear();
    return;
  }
  text.erase(last + 1);
  text.erase(0, text.find_first_not_of(kTrimSet));
}

void TrimRightInPlace(wchar_t* buffer) {
  if (buffer == nullptr || *buffer == 0) return;
  std::size_t n = std::wcslen(buffer);
  while (n > 0 && IsSpace(buffer[n - 1])) buffer[--n] = 0;
}

void TrimLeftInPlace(wchar_t* buffer) {
  if (buffer == nullptr || *buffer == 0) return;
  std::size_t skip = 0;
  while (buffer[skip] != 0 && IsSpace(buffer[skip])) ++skip;
  if (skip == 0) return;
  const std::size_t rest = std::wcslen(buffer + skip);
  std::wmemmove(buffer, buffer + skip, rest + 1);
}

bool SplitAt(std::wstring_view text, std::wstring_view separators, std::wstring& left,
             std::wstring& right) {
  left.clear();
  right.clear();
  const std::size_t pos = text.find_first_of(separators);
  if (pos == std::wstring_view::npos) return false;
  left.assign(text.substr(0, pos));
  right.assign(text.substr(pos + 1));
  return true;
}

void StripQuotes(std::wstring& text) {
  if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') {
    text.pop_back();
    text.erase(0, 1);
  }
}

void ReplaceAll(std::wstring& text, std::wstring_view search, std::wstring_view replacement) {
  ReplaceAllImpl<wchar_t>(text, search, replacement);
}

void ReplaceAll(std::string& text, std::string_view search, std::string_view replacement) {
  ReplaceAllImpl<char>(text, search, replacement);
}

bool ReadLine(const char* text, std::size_t length, std::size_t& position, std::string& line) {
  line.clear();
  if (text == nullptr) return false;
  while (position < length) {
    const char c = text[position];
    if (c == '\0') return false;
    ++position;
    if (c == '\n') return true;
    if (c != '\r') line += c;
  }
  return false;
}

// ---- Comparison and matching ------------------------------------------------

int CompareNoCase(std::wstring_view a, std::wstring_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<std::uint32_t>(ToUpperChar(a[i]));
    const auto cb = static_cast<std::uint32_t>(ToUpperChar(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

namespace {

bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Compares the digit runs starting at ia and ib by value and moves both past
// their runs.
int CompareDigitRuns(std::wstring_view a, std::size_t& ia, std::wstring_view b, std::size_t& ib) {
  while (ia < a.size() && a[ia] == L'0' && ia + 1 < a.size() && IsAsciiDigit(a[ia + 1])) ++ia;
  while (ib < b.size() && b[ib] == L'0' && ib + 1 < b.size() && IsAsciiDigit(b[ib + 1])) ++ib;
  std::size_t ea = ia, eb = ib;
  while (ea < a.size() && IsAsciiDigit(a[ea])) ++ea;
  while (eb < b.size() && IsAsciiDigit(b[eb])) ++eb;
  int result = 0;
  if (ea - ia != eb - ib) {
    result = ea - ia < eb - ib ? -1 : 1;
  } else {
    const int order = a.substr(ia, ea - ia).compare(b.substr(ib, eb - ib));
    result = order < 0 ? -1 : (order > 0 ? 1 : 0);
  }
  ia = ea;
  ib = eb;
  return result;
}

int CompareByCodePoint(std::wstring_view a, std::wstring_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<std::uint32_t>(a[i]);
    const auto cb = static_cast<std::uint32_t>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

int NaturalCompare(std::wstring_view a, std::wstring_view b) {
  std::size_t ia = 0, ib = 0;
  while (ia < a.size() && ib < b.size()) {
    if (IsAsciiDigit(a[ia]) && IsAsciiDigit(b[ib])) {
      const int order = CompareDigitRuns(a, ia, b, ib);
      if (order != 0) return order;
      continue;
    }
    const auto ca = static_cast<std::uint32_t>(ToUpperChar(a[ia]));
    const auto cb = static_cast<std::uint32_t>(ToUpperChar(b[ib]));
    if (ca != cb) return ca < cb ? -1 : 1;
    ++ia;
    ++ib;
  }
  if (ia < a.size()) return 1;
  if (ib < b.size()) return -1;
  return CompareByCodePoint(a, b);
}

int CompareNoCaseN(std::wstring_view a, std::wstring_view b, std::size_t count) {
  if (a.empty() && b.empty()) return 0;
  if (a.empty()) return -1;
  if (b.empty()) return 1;
  for (std::size_t i = 0; i < count; ++i) {
    if (i >= a.size() || i >= b.size()) return 1;
    const auto ca = static_cast<std::uint32_t>(ToUpperChar(a[i]));
    const auto cb = static_cast<std::uint32_t>(ToUpperChar(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

bool WildcardMatch(std::wstring_view pattern, std::wstring_view text) {
  return WildcardMatchImpl(pattern, text, false);
}

bool WildcardMatchNoCase(std::wstring_view pattern, std::wstring_view text) {
  return WildcardMatchImpl(pattern, text, true);
}

void ClampInPlace(float& value, const float& low, const float& high) {
  if (value < low) {
    value = low;
  } else if (value > high) {
    value = high;
  }
}

// ---- Tokenizer and command lines --------------------------------------------

std::size_t Tokenize(std::wstring_view text, std::vector<std::wstring>& out, unsigned maxTokens,
                     wchar_t quote) {
  const std::size_t n = text.size();
  std::size_t added = 0;
  std::size_t i = 0;
  std::wstring token;
  bool inToken = false;
  const auto escaped = [&](std::size_t k) { return k > 0 && text[k - 1] == L'\\'; };
  const auto flush = [&] {
    if (inToken && !token.empty()) {
      out.push_back(std::move(token));
      ++added;
    }
    token.clear();
    inToken = false;
  };
  while (i < n) {
    const wchar_t c = text[i];
    if (!inToken && IsSpace(c)) {
      ++i;
      continue;
    }
    if (!inToken && maxTokens != 0 && added + 1 >= maxTokens && c != quote) {
      out.emplace_back(text.substr(i));
      return added + 1;
    }
    if (c == quote && !escaped(i)) {
      const bool standsAlone = !inToken && (i == 0 || IsSpace(text[i - 1]));
      token.clear();
      ++i;
      // Collect up to the closing quote; a run of backslashes before a quote
      // is halved and an odd run makes the quote literal.
      bool closed = false;
      while (i < n) {
        if (text[i] == L'\\') {
          std::size_t run = 0;
          while (i + run < n && text[i + run] == L'\\') ++run;
          if (i + run < n && text[i + run] == quote) {
            token.append(run / 2, L'\\');
            i += run;
            if (run % 2 == 1) {
              token += quote;
              ++i;
            }
          } else {
            token.append(run, L'\\');
            i += run;
          }
          continue;
        }
        if (text[i] == quote) {
          closed = true;
          ++i;
          break;
        }
        token += text[i++];
      }
      const bool emptyAlone =
          closed && token.empty() && standsAlone && (i == n || IsSpace(text[i]));
      if (!token.empty() || emptyAlone) {
        out.push_back(std::move(token));
        ++added;
      }
      token.clear();
      inToken = false;
      continue;
    }
    if (IsSpace(c)) {
      flush();
      ++i;
      continue;
    }
    inToken = true;
    token += c;
    ++i;
  }
  flush();
  return added;
}

std::wstring JoinCommandLine(const std::vector<std::wstring>& args) {
  std::wstring line;
  for (const std::wstring& arg : args) {
    if (!line.empty()) line += L' ';
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      if (c == L'"') {
        // 2k+1 backslashes before a quote read back as k and a literal quote.
        line.append(backslashes * 2 + 1, L'\\');
      } else {
        line.append(backslashes, L'\\');
      }
      backslashes = 0;
      line += c;
    }
    // A trailing run must be doubled or it would escape the closing quote.
    line.append(backslashes * 2, L'\\');
    line += L'"';
  }
  return line;
}

std::wstring JoinCommandLine(int argc, const char* const* argv) {
  std::vector<std::wstring> args;
  for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
    args.push_back(text::FileNameToWide(argv[i]));
  }
  return JoinCommandLine(args);
}

// ---- Formatting -------------------------------------------------------------

std::wstring FormatString(const wchar_t* format, ...) {
  if (format == nullptr) return {};
  const std::wstring fmt = TranslateFormat(format);
  // The growth loop stops here: nothing the program formats comes near it,
  // and an argument that never fits must not take all memory.
  constexpr std::size_t kMaxUnits = std::size_t{1} << 24;
  std::wstring buffer(1024, L'\0');
  const locale_t saved = uselocale(FormatLocale());
  std::wstring result;
  for (;;) {
    va_list args;
    va_start(args, format);
    errno = 0;
    const int count = std::vswprintf(buffer.data(), buffer.size(), fmt.c_str(), args);
    const int err = errno;
    va_end(args);
    if (count >= 0 && static_cast<std::size_t>(count) < buffer.size()) {
      result.assign(buffer.data(), static_cast<std::size_t>(count));
      break;
    }
    // glibc gives -1 both for "does not fit" and for an encoding error; only
    // the latter sets EILSEQ, and then the buffer is terminated where the
    // output stopped.
    if (err == EILSEQ || buffer.size() >= kMaxUnits) {
      result.assign(buffer.data(), wcsnlen(buffer.data(), buffer.size()));
      break;
    }
    buffer.assign(std::min(buffer.size() * 2, kMaxUnits), L'\0');
  }
  uselocale(saved);
  return result;
}

std::wstring IntToDecimal(int value, int width) {
  std::wstring digits = FormatInt64(value);
  if (width > 0 && digits.size() < static_cast<std::size_t>(width)) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), L'0');
  }
  return digits;
}

std::wstring IntToHex(std::uint64_t value, int width, bool upperCase) {
  const wchar_t* digitSet = upperCase ? L"0123456789ABCDEF" : L"0123456789abcdef";
  std::wstring out;
  do {
    out.insert(out.begin(), digitSet[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  if (width > 0 && out.size() < static_cast<std::size_t>(width)) {
    out.insert(0, static_cast<std::size_t>(width) - out.size(), L'0');
  }
  return out;
}

std::wstring FormatInt64(std::int64_t value) {
  std::wstring out;
  const std::string narrow = FormatInt64A(value);
  out.assign(narrow.begin(), narrow.end());
  return out;
}

std::wstring FormatDouble(double value) {
  std::wostringstream stream;
  stream.imbue(std::locale::classic());
  stream << value;
  return stream.str();
}

std::string FormatInt64A(std::int64_t value) {
  // Through the unsigned magnitude so that the most negative value works.
  std::uint64_t magnitude =
      value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  char digits[24];
  char* p = digits + sizeof digits;
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  return std::string(p, digits + sizeof digits);
}

std::string FormatDoubleA(double value) {
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  stream << value;
  return stream.str();
}

std::string IntToString(int value) { return FormatInt64A(value); }

std::string DoubleToStringFixed(double value, int precision) {
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  stream.setf(std::ios::fixed, std::ios::floatfield);
  stream.precision(precision < 0 ? 0 : precision);
  stream << value;
  return stream.str();
}

// ---- Parsing ----------------------------------------------------------------

int ParseInt(std::wstring_view text) { return ParseIntegral<int>(text); }

std::int64_t ParseInt64(std::wstring_view text) { return ParseIntegral<std::int64_t>(text); }

double ParseDouble(std::wstring_view text) {
  std::wistringstream stream{std::wstring(text)};
  stream.imbue(std::locale::classic());
  double value = 0;
  stream >> value;
  // A stream that overflows stores the largest value and fails; anything
  // else that fails read nothing.
  if (stream.fail() && std::fabs(value) != std::numeric_limits<double>::max()) return 0;
  return value;
}

double StringToFloat(std::wstring_view text) {
  // Most texts handed in are words. A number (or "inf", "nan") can only
  // start with one of these characters, and wcstod is the slow part of
  // parsing an ini file.
  std::size_t first = 0;
  while (first < text.size() && IsSpace(text[first])) ++first;
  if (first == text.size() || std::wcschr(L"+-.0123456789iInN", text[first]) == nullptr) return 0;
  // wcstod needs a terminator; a NUL inside the view ends the number anyway.
  const std::wstring copy(text.substr(first));
  return wcstod_l(copy.c_str(), nullptr, CLocale());
}

float NarrowToFloat(double value) {
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
    return value > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(value);
}

// ---- Decoding ---------------------------------------------------------------

bool Utf8ToWide(std::string_view bytes, std::wstring& out) {
  out.clear();
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const auto cont = [&](std::size_t k) { return k < bytes.size() && (at(k) & 0xC0) == 0x80; };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = at(i);
    if (lead == 0) return true;
    if (lead < 0x80) {
      out += static_cast<wchar_t>(lead);
      ++i;
    } else if ((lead & 0xE0) == 0xC0) {
      if (!cont(i + 1)) return false;
      const char32_t cp = (char32_t{lead} & 0x1F) << 6 | (at(i + 1) & 0x3F);
      if (cp < 0x80) return false;  // overlong
      out += static_cast<wchar_t>(cp);
      i += 2;
    } else if ((lead & 0xF0) == 0xE0) {
      if (!cont(i + 1) || !cont(i + 2)) return false;
      const char32_t cp =
          (char32_t{lead} & 0x0F) << 12 | (char32_t{at(i + 1)} & 0x3F) << 6 | (at(i + 2) & 0x3F);
      if (cp < 0x800) return false;                    // overlong
      if (cp >= 0xD800 && cp <= 0xDFFF) return false;  // encoded surrogate
      out += static_cast<wchar_t>(cp);
      i += 3;
    } else {
      // A stray continuation byte, a 4-byte form or a byte UTF-8 never uses.
      return false;
    }
  }
  return true;
}

bool Utf8ToWide(const char* text, std::wstring& out) {
  if (text == nullptr) {
    out.clear();
    return false;
  }
  return Utf8ToWide(std::string_view(text), out);
}

bool MultiByteToWide(const char* text, std::wstring& out) {
  if (text == nullptr) {
    out.clear();
    return false;
  }
  out = text::Utf8ToWideLenient(text);
  return true;
}

}  // namespace str

}  // namespace core
