/*
 * Parses and applies small colour expressions of theme values. ParseColor reads a colour word into
 * bytes, and SplitColorValue and StripComment cut a value into a name and its parameter text.
 * ColorParms::Parse turns parameter text into per-channel operations plus named flags. Apply then
 * runs those operations on a themeColor_t, going through RgbToHsv and HsvToRgb when any item
 * targets h, s or v.
 */
#include "render/ColorExpr.h"

#include <algorithm>
#include <cmath>

#include "core/StrUtils.h"

namespace render {

using namespace core;

namespace gui {

namespace {

bool IsTrimChar(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

std::wstring Trimmed(std::wstring_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsTrimChar(text[b])) ++b;
  while (e > b && IsTrimChar(text[e - 1])) --e;
  return std::wstring(text.substr(b, e - b));
}

bool IsOperatorChar(wchar_t c) {
  return c == L'=' || c == L'*' || c == L'+' || c == L'-' || c == L'/';
}

std::uint8_t OperatorOf(wchar_t c) {
  switch (c) {
    case L'=':
      return kOpSet;
    case L'*':
      return kOpMultiply;
    case L'+':
      return kOpAdd;
    case L'-':
      return kOpSubtract;
    case L'/':
      return kOpDivide;
    default:
      return kOpNone;
  }
}

std::uint8_t ChannelOf(const std::wstring& name) {
  static const std::pair<const wchar_t*, std::uint8_t> kNames[] = {
      {L"rgb", kChannelRgb}, {L"r", kChannelR}, {L"g", kChannelG},
      {L"b", kChannelB},     {L"a", kChannelA}, {L"h", kChannelH},
      {L"s", kChannelS},     {L"v", kChannelV}, {L"invert", kChannelInvert}};
  for (const auto& [n, channel] : kNames)
    if (name == n) return channel;
  return kChannelNone;
}

double Operate(double value, const ColorParm& p) {
  switch (p.op) {
    case kOpSet:
      return p.operand;
    case kOpMultiply:
      return value * p.operand;
    case kOpAdd:
      return value + p.operand;
    case kOpSubtract:
      return value - p.operand;
    case kOpDivide:
      // Dividing by zero leaves the value unchanged, since the divisor becomes 1.
      return value / (p.operand == 0.0 ? 1.0 : p.operand);
    default:
      return value;
  }
}

// Operands are finite, but a product can still overflow to infinity; clamp
// in double so that the truncation below always has a representable value.
std::uint8_t ToChannel(double value) {
  if (std::isnan(value)) return 0;
  // Clamping before the cast keeps the truncation defined. 300.7 gives 255, and -4 gives 0.
  value = std::clamp(value, 0.0, 255.0);
  return std::uint8_t(value);
}

void ApplyByte(std::uint8_t& channel, const ColorParm& p) {
  channel = ToChannel(Operate(double(channel), p));
}

// NaN becomes 0. Any other value is held to 0..high, so a hue of 400 is stored as 360, which
// HsvToRgb's fmod then maps back to 0.
double ClampUnit(double value, double high) {
  if (std::isnan(value)) return 0.0;
  return std::clamp(value, 0.0, high);
}

}  // namespace

// Each item is a name, an optional operator and operand, then ',' or ';'. For example, "R*0.5,
// h+30; note" yields r multiply 0.5 and h add 30, and parsing stops at ';'. Names are lowercased;
// only leading whitespace is skipped. Returns the number of kept items.
std::size_t ColorParms::Parse(std::wstring_view text, const NamedFlags* flags) {
  items_.clear();
  flags_ = 0;
  std::size_t pos = 0;
  const std::size_t n = text.size();
  while (pos < n) {
    while (pos < n && str::IsSpace(text[pos])) ++pos;
    if (pos >= n) break;
    std::wstring name;
    while (pos < n && !IsOperatorChar(text[pos]) && text[pos] != L',' && text[pos] != L';')
      name += str::ToLowerChar(text[pos++]);
    ColorParm parm;
    if (pos < n && IsOperatorChar(text[pos])) {
      parm.op = OperatorOf(text[pos++]);
      std::size_t end = pos;
      while (end < n && text[end] != L',' && text[end] != L';') ++end;
      parm.operand = str::StringToFloat(text.substr(pos, end - pos));
      pos = end;
    }
    // A name that is not a channel is looked up in flags, and any match is ORed into flags_.
    // Unmatched names are dropped without error.
    parm.channel = ChannelOf(name);
    if (parm.channel != kChannelNone) {
      // A NaN would pass every clamp; an infinity has no place on a
      // channel either. Such an item is ignored as a whole.
      if (std::isfinite(parm.operand)) items_.push_back(parm);
    } else if (flags != nullptr && !flags->empty()) {
      auto it = flags->find(name);
      if (it != flags->end()) flags_ |= it->second;
    }
    if (pos < n && text[pos] == L';') break;  // the rest is a comment
    if (pos < n && text[pos] == L',') ++pos;
  }
  return items_.size();
}

// Returns false only when Parse kept no items, and the colour is then untouched.
bool ColorParms::Apply(themeColor_t& color) const {
  if (items_.empty()) return false;
  bool anyHsv = false, anyRgb = false;
  for (const ColorParm& p : items_) {
    if (p.channel >= kChannelH && p.channel <= kChannelV)
      anyHsv = true;
    else
      anyRgb = true;
  }
  // Every h, s and v item runs before any RGB item, whatever their order in the text. So "r=0,
  // v*0.5" halves the value first and then zeroes red. The HSV round trip rewrites red, green and
  // blue even when an item leaves the values as they were.
  if (anyHsv) {
    double h, s, v;
    RgbToHsv(color.red, color.green, color.blue, h, s, v);
    for (const ColorParm& p : items_) {
      switch (p.channel) {
        case kChannelH:
          h = ClampUnit(Operate(h, p), 360.0);
          break;
        case kChannelS:
          s = ClampUnit(Operate(s, p), 1.0);
          break;
        case kChannelV:
          v = ClampUnit(Operate(v, p), 1.0);
          break;
        default:
          break;
      }
    }
    int r, g, b;
    // Example: pure red (255,0,0) with h+30 gives hue 30. HsvToRgb then returns (255,128,0).
    HsvToRgb(h, s, v, r, g, b);
    color.red = ToChannel(r);
    color.green = ToChannel(g);
    color.blue = ToChannel(b);
  }
  if (anyRgb) {
    for (const ColorParm& p : items_) {
      switch (p.channel) {
        case kChannelRgb:
          ApplyByte(color.red, p);
          ApplyByte(color.green, p);
          ApplyByte(color.blue, p);
          break;
        case kChannelR:
          ApplyByte(color.red, p);
          break;
        case kChannelG:
          ApplyByte(color.green, p);
          break;
        case kChannelB:
          ApplyByte(color.blue, p);
          break;
        case kChannelA:
          ApplyByte(color.ridiv, p);
          break;
        // Invert ignores any operator or operand and leaves ridiv alone.
        case kChannelInvert:
          color.red = std::uint8_t(255 - color.red);
          color.green = std::uint8_t(255 - color.green);
          color.blue = std::uint8_t(255 - color.blue);
          break;
        default:
          break;
      }
    }
  }
  return true;
}

// Keeps everything before the first ';'. A text without one is returned whole.
std::wstring_view StripComment(std::wstring_view text) {
  const std::size_t semicolon = text.find(L';');
  return semicolon == std::wstring_view::npos ? text : text.substr(0, semicolon);
}

// Splits at the first ',' or ':' and trims both sides. "Window: r*0.9" gives name "Window" and
// parameters "r*0.9". Returns false when the name is empty after trimming.
bool SplitColorValue(std::wstring_view text, std::wstring& name, std::wstring& parameters) {
  const std::size_t split = text.find_first_of(L",:");
  if (split == std::wstring_view::npos) {
    name = Trimmed(text);
    parameters.clear();
  } else {
    name = Trimmed(text.substr(0, split));
    parameters = Trimmed(text.substr(split + 1));
  }
  return !name.empty();
}

// A character that is not a hex digit reads as 0, so malformed digits never fail a parse.
int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return int(c - L'0');
  if (c >= L'a' && c <= L'f') return int(c - L'a') + 10;
  if (c >= L'A' && c <= L'F') return int(c - L'A') + 10;
  return 0;
}

// Only the first space- or tab-delimited word is read. Every path returns true for non-empty text,
// and an unrecognised word leaves black with ridiv 255.
bool ParseColor(std::wstring_view text, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue,
                std::uint8_t& ridiv) {
  red = green = blue = 0;
  ridiv = 255;
  if (text.empty()) return false;
  // Every digit position read below is smaller than n, and n never exceeds
  // the text's length.
  std::size_t n = text.find_first_of(L" \t");
  if (n == std::wstring_view::npos) n = text.size();
  const std::wstring_view word = text.substr(0, n);
  auto pair = [&](std::size_t at) {
    return std::uint8_t(HexDigit(word[at]) * 16 + HexDigit(word[at + 1]));
  };
  auto doubled = [&](std::size_t at) { return std::uint8_t(HexDigit(word[at]) * 17); };

  // Worked cases: "#1a2b3c" gives 26,43,60; "#abc" doubles each digit to 170,187,204. "#7f" sets
  // all three to 127, and "#7" sets all three to 119. A lone "#" stays black.
  if (n > 0 && word[0] == L'#') {
    if (n >= 7) {
      red = pair(1);
      green = pair(3);
      blue = pair(5);
      if (n >= 9) ridiv = pair(7);
    } else if (n >= 4) {
      red = doubled(1);
      green = doubled(2);
      blue = doubled(3);
      if (n >= 5) ridiv = doubled(4);
    } else if (n == 3) {
      red = green = blue = pair(1);
    } else if (n == 2) {
      red = green = blue = doubled(1);
    }
    return true;
  }
  // A word long enough for the "x" form reads after its two-character
  // prefix; one that is only long enough for the "h" form (seven
  // characters holding both letters) reads from its first character.
  const bool xForm = n >= 8 && word.find_first_of(L"xX") != std::wstring_view::npos;
  const bool hForm = n >= 7 && word.find_first_of(L"hH") != std::wstring_view::npos;
  // These forms store bytes in the order ridiv, blue, green, red. "0x11223344" gives ridiv 0x11,
  // blue 0x22, green 0x33, red 0x44. "223344h" gives blue 0x22, green 0x33, red 0x44. The x or h
  // may sit anywhere in the word.
  if (xForm || hForm) {
    std::size_t at = xForm ? 2 : 0;
    const bool withAlpha = xForm ? n >= 10 : n >= 9;
    if (withAlpha) {
      ridiv = pair(at);
      at += 2;
    }
    blue = pair(at);
    green = pair(at + 2);
    red = pair(at + 4);
    return true;
  }
  // The same byte order as the x form, with ridiv always present after the '$'.
  if (n >= 9 && word[0] == L'$') {
    ridiv = pair(1);
    blue = pair(3);
    green = pair(5);
    red = pair(7);
    return true;
  }
  return true;  // an unknown word: opaque black
}

// Value and saturation come out in 0..1 and hue in 0..360. A grey (max equal to min) gets hue 0.
void RgbToHsv(int red, int green, int blue, double& hue, double& saturation, double& value) {
  const int mx = std::max({red, green, blue});
  const int mn = std::min({red, green, blue});
  value = mx / 255.0;
  saturation = mx == 0 ? 0.0 : double(mx - mn) / mx;
  hue = 0.0;
  if (mx == mn) return;
  const double range = double(mx - mn);
  // Green is tested before red, so a tie between them takes this branch. For (255,255,0) it gives
  // 60*(0-255)/255+120 = 60, which matches the red formula's answer.
  if (green == mx) {
    hue = 60.0 * (blue - red) / range + 120.0;
  } else if (red == mx) {
    hue = 60.0 * (green - blue) / range;
    if (hue < 0) hue += 360.0;
  } else {
    hue = 60.0 * (red - green) / range + 240.0;
  }
}

void HsvToRgb(double hue, double saturation, double value, int& red, int& green, int& blue) {
  if (!std::isfinite(hue)) hue = 0.0;
  saturation = ClampUnit(saturation, 1.0);
  value = ClampUnit(value, 1.0);
  // The +0.5 is carried into p, q and t. The int casts at the end therefore round to nearest
  // instead of truncating.
  const double vp = value * 255.0 + 0.5;
  if (saturation == 0.0) {
    red = green = blue = int(vp);
    return;
  }
  double h = std::fmod(hue, 360.0);
  if (h < 0) h += 360.0;
  h /= 60.0;
  // The clamp keeps the sector in 0..5 when wrapping a tiny negative hue lands exactly on 360.
  const int k = std::clamp(int(h), 0, 5);
  const double f = h - k;
  const double d = saturation * value * 255.0;
  const double p = vp - d, q = vp - d * f, t = p + d * f;
  double r, g, b;
  switch (k) {
    case 0:
      r = vp, g = t, b = p;
      break;
    case 1:
      r = q, g = vp, b = p;
      break;
    case 2:
      r = p, g = vp, b = t;
      break;
    case 3:
      r = p, g = q, b = vp;
      break;
    case 4:
      r = t, g = p, b = vp;
      break;
    default:
      r = vp, g = p, b = q;
      break;
  }
  red = int(r);
  green = int(g);
  blue = int(b);
}

}  // namespace gui

}  // namespace render
