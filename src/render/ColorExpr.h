// The colour expressions of theme files.
//
// A value is a base colour -- a literal or the name of another key -- and
// an optional list of modifiers after the first ',' or ':':
//
//   WaveLower = #677D91: v*1.4, s*0.3      ; HSV items act first
//   Divider   = WaveGradientBg: a=64, dashed
//
// Modifier items are "<channel><op><operand>" with the channels rgb r g b
// a h s v invert and the operators = * + - /, or a bare name that sets a
// style flag. Theme files are written by hand, so nothing here fails
// loudly: an unknown word is opaque black, an unknown item is ignored,
// division by zero divides by one and every result is clamped.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "render/ThemeColor.h"

namespace render {

namespace gui {

enum ColorChannel : std::uint8_t {
  kChannelNone = 0,
  kChannelRgb = 1,
  kChannelR = 2,
  kChannelG = 3,
  kChannelB = 4,
  kChannelA = 5,
  kChannelH = 6,
  kChannelS = 7,
  kChannelV = 8,
  kChannelInvert = 9,
};

enum ColorOperator : std::uint8_t {
  kOpNone = 0,
  kOpSet = 1,       // =
  kOpMultiply = 2,  // *
  kOpAdd = 3,       // +
  kOpSubtract = 4,  // -
  kOpDivide = 5,    // /
};

struct ColorParm {
  std::uint8_t channel = kChannelNone;
  std::uint8_t op = kOpNone;
  double operand = 0.0;
};

// Lower-case name -> style bit.
using NamedFlags = std::map<std::wstring, std::uint32_t>;

class ColorParms {
 public:
  // Reads a modifier list, replacing what was held. Style names are looked
  // up in flags when given. Returns the number of modifiers kept; an item
  // whose operand is not a finite number is dropped.
  std::size_t Parse(std::wstring_view text, const NamedFlags* flags);

  // Applies the modifiers to the colour: every h, s and v item first (in
  // HSV space), then the rest on the 8-bit channels. False when the list is
  // empty.
  bool Apply(themeColor_t& color) const;

  const std::vector<ColorParm>& Items() const { return items_; }
  std::uint32_t Flags() const { return flags_; }

 private:
  std::vector<ColorParm> items_;
  std::uint32_t flags_ = 0;
};

// The text before the first ';'.
std::wstring_view StripComment(std::wstring_view text);

// Splits at the first ',' or ':' into name and parameter text, both
// trimmed of blanks, tabs, CR and LF. Without either character the whole
// text is the name. False when the name comes out empty.
bool SplitColorValue(std::wstring_view text, std::wstring& name, std::wstring& parameters);

// A colour literal: #rgb, #rgba, #rrggbb, #rrggbbaa, #v, #vv, 0x[aa]bbggrr,
// [aa]bbggrrh, $aabbggrr; anything else is opaque black. The alpha starts
// at 255. False only for an empty text.
bool ParseColor(std::wstring_view text, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue,
                std::uint8_t& ridiv);

// 0..15; any character that is not a hexadecimal digit is 0.
int HexDigit(wchar_t c);

// Hexcone model: hue 0..360 (0 for a grey), saturation and value 0..1.
void RgbToHsv(int red, int green, int blue, double& hue, double& saturation, double& value);
void HsvToRgb(double hue, double saturation, double value, int& red, int& green, int& blue);

}  // namespace gui

}  // namespace render
