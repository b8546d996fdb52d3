// Colours as the rest of the program passes them: a TColor is 0x00BBGGRR
// (red in the lowest byte). Values with the top bit set name a system colour
// that is looked up in the application palette when drawn.
#pragma once

#include <cstdint>

#include <QColor>

namespace canvas {

using TColor = std::uint32_t;

// "No colour": a brush or font of this colour is not drawn.
inline constexpr TColor clNone = 0x1FFFFFFF;
// "Whatever the control would use"; drawn as the palette's window text.
inline constexpr TColor clDefault = 0x20000000;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;

// System colours (0x80000000 | index), resolved through QPalette.
inline constexpr TColor clSystemColor = 0x80000000;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;

constexpr TColor RGBToColor(int r, int g, int b) {
  return TColor(r & 0xFF) | TColor(g & 0xFF) << 8 | TColor(b & 0xFF) << 16;
}
constexpr int GetRValue(TColor c) { return int(c & 0xFF); }
constexpr int GetGValue(TColor c) { return int((c >> 8) & 0xFF); }
constexpr int GetBValue(TColor c) { return int((c >> 16) & 0xFF); }

// System colours and clDefault become plain 0x00BBGGRR values (from the
// application palette when a QGuiApplication exists, fixed defaults
// otherwise); plain values pass unchanged. clNone stays clNone.
TColor ColorToRGB(TColor color);

// Opaque QColor of the colour; clNone gives a fully transparent colour.
QColor ToQColor(TColor color);
// The alpha channel is dropped.
TColor FromQColor(const QColor& color);

}  // namespace canvas
