// One resolved theme colour: the colour, its alpha ("ridiv") and its line
// style. The layout is what the rest of the program hands around; keep the
// field order.
#pragma once

#include <cstdint>

#include "platform/canvas/Color.h"

namespace render {

struct themeColor_t {
  std::uint8_t set = 0;  // the record holds a colour
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t ridiv = 255;  // alpha; 255 when the colour text gives none
  std::uint32_t style = 0;   // 1 dotted, 2 dashed

  static constexpr themeColor_t Make(int r, int g, int b, int a = 255) {
    themeColor_t c;
    c.set = 1;
    c.red = std::uint8_t(r);
    c.green = std::uint8_t(g);
    c.blue = std::uint8_t(b);
    c.ridiv = std::uint8_t(a);
    return c;
  }
  // Not set, black, opaque, no style.
  void Clear() { *this = themeColor_t(); }

  // 0x00BBGGRR; the alpha is dropped.
  constexpr canvas::TColor ToColorRef() const { return canvas::RGBToColor(red, green, blue); }
  // 0xAARRGGBB.
  constexpr std::uint32_t ToArgb() const {
    return std::uint32_t(ridiv) << 24 | std::uint32_t(red) << 16 | std::uint32_t(green) << 8 |
           std::uint32_t(blue);
  }
  friend constexpr bool operator==(const themeColor_t&, const themeColor_t&) = default;
};

// Line-style bits of themeColor_t::style.
inline constexpr std::uint32_t kStyleDotted = 1;
inline constexpr std::uint32_t kStyleDashed = 2;

}  // namespace render
