/*
 * Converts TColor values to plain 0x00BBGGRR numbers and to and from QColor. ColorToRGB first
 * handles clNone and clDefault, then strips the top byte of plain colours. It resolves system
 * colours through kSystemColors: the application palette when one exists, else the table's fixed
 * fallback. ToQColor and FromQColor build on it to cross between the BGR layout and Qt's colour
 * type.
 */
#include "platform/canvas/Color.h"

#include <QGuiApplication>
#include <QPalette>

namespace canvas {

namespace {

// One system colour, the palette group and role it is read from, and the value returned when no
// QGuiApplication exists.
struct SystemColor {
  TColor color;
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
  TColor fallback;
};

// Fallbacks matter only without a QGuiApplication (core tools, some tests).
constexpr SystemColor kSystemColors[] = {
    {clWindow, QPalette::Active, QPalette::Base, 0xFFFFFF},
    {clWindowText, QPalette::Active, QPalette::Text, 0x000000},
    {clHighlight, QPalette::Active, QPalette::Highlight, 0xD77800},
    {clHighlightText, QPalette::Active, QPalette::HighlightedText, 0xFFFFFF},
    {clBtnFace, QPalette::Active, QPalette::Button, 0xF0F0F0},
    {clBtnShadow, QPalette::Active, QPalette::Dark, 0xA0A0A0},
    {clGrayText, QPalette::Disabled, QPalette::Text, 0x6D6D6D},
    {clBtnText, QPalette::Active, QPalette::ButtonText, 0x000000},
    {clBtnHighlight, QPalette::Active, QPalette::Light, 0xFFFFFF},
    {clInfoText, QPalette::Active, QPalette::ToolTipText, 0x000000},
    {clInfoBk, QPalette::Active, QPalette::ToolTipBase, 0xE1FFFF},
};

}  // namespace

TColor ColorToRGB(TColor color) {
  if (color == clNone) return clNone;
  if (color == clDefault) color = clWindowText;
  // Without the system bit only the top byte is dropped, so 0x120000FF gives 0x0000FF.
  if ((color & clSystemColor) == 0) return color & 0x00FFFFFF;
  for (const SystemColor& s : kSystemColors) {
    if (s.color != color) continue;
    // A plain QCoreApplication, or none at all, has no GUI palette, so the cast fails and the
    // table's fallback is used.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return s.fallback;
    return FromQColor(QGuiApplication::palette().color(s.group, s.role));
  }
  // A set system bit with an index missing from the table, such as clSystemColor | 6, gives black.
  return 0x000000;  // an unknown system colour index
}

QColor ToQColor(TColor color) {
  // This must come before ColorToRGB, which returns clNone unchanged; its low bytes would
  // otherwise make an opaque white.
  if (color == clNone) return QColor(0, 0, 0, 0);
  TColor c = ColorToRGB(color);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor FromQColor(const QColor& color) {
  QColor rgb = color.toRgb();
  return RGBToColor(rgb.red(), rgb.green(), rgb.blue());
}

}  // namespace canvas
