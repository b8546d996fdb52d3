#include "platform/drawing/SystemColors.h"

#include <QGuiApplication>
#include <QPalette>

namespace drawing {

using namespace canvas;

namespace {

struct RoleOf {
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
  TColor fallback;  // 0x00BBGGRR, used without a QGuiApplication
};

// Indexed by SystemColorIndex. Borders and frames take Shadow, captions the
// selection colours, menus the window colours.
constexpr RoleOf kRoles[kSysColorCount] = {
    /* 0 scroll bar */ {QPalette::Active, QPalette::Button, 0xC8C8C8},
    /* 1 background */ {QPalette::Active, QPalette::Dark, 0x000000},
    /* 2 active caption */ {QPalette::Active, QPalette::Highlight, 0xD1B499},
    /* 3 inactive caption */ {QPalette::Inactive, QPalette::Mid, 0xDBCDBF},
    /* 4 menu */ {QPalette::Active, QPalette::Window, 0xF0F0F0},
    /* 5 window */ {QPalette::Active, QPalette::Base, 0xFFFFFF},
    /* 6 window frame */ {QPalette::Active, QPalette::Shadow, 0x646464},
    /* 7 menu text */ {QPalette::Active, QPalette::WindowText, 0x000000},
    /* 8 window text */ {QPalette::Active, QPalette::Text, 0x000000},
    /* 9 caption text */ {QPalette::Active, QPalette::HighlightedText, 0x000000},
    /* 10 active border */ {QPalette::Active, QPalette::Shadow, 0xB4B4B4},
    /* 11 inactive border */ {QPalette::Inactive, QPalette::Shadow, 0xFCF7F4},
    /* 12 app workspace */ {QPalette::Active, QPalette::Dark, 0xABABAB},
    /* 13 highlight */ {QPalette::Active, QPalette::Highlight, 0xD77800},
    /* 14 highlight text */ {QPalette::Active, QPalette::HighlightedText, 0xFFFFFF},
    /* 15 button face */ {QPalette::Active, QPalette::Button, 0xF0F0F0},
    /* 16 button shadow */ {QPalette::Active, QPalette::Mid, 0xA0A0A0},
    /* 17 grey text */ {QPalette::Disabled, QPalette::Text, 0x6D6D6D},
    /* 18 button text */ {QPalette::Active, QPalette::ButtonText, 0x000000},
    /* 19 inactive caption text */ {QPalette::Inactive, QPalette::HighlightedText, 0x000000},
    /* 20 button highlight */ {QPalette::Active, QPalette::Light, 0xFFFFFF},
    /* 21 3D dark shadow */ {QPalette::Active, QPalette::Shadow, 0x696969},
    /* 22 3D light */ {QPalette::Active, QPalette::Midlight, 0xE3E3E3},
    /* 23 tooltip text */ {QPalette::Active, QPalette::ToolTipText, 0x000000},
    /* 24 tooltip */ {QPalette::Active, QPalette::ToolTipBase, 0xE1FFFF},
    /* 25 unused */ {QPalette::Active, QPalette::Button, 0xB5B5B5},
    /* 26 hot light */ {QPalette::Active, QPalette::Link, 0xCC6600},
    /* 27 gradient active caption */ {QPalette::Active, QPalette::Highlight, 0xEAD1B9},
    /* 28 gradient inactive caption */ {QPalette::Inactive, QPalette::Midlight, 0xF2E4D7},
    /* 29 menu highlight */ {QPalette::Active, QPalette::Highlight, 0xFF9933},
    /* 30 menu bar */ {QPalette::Active, QPalette::Window, 0xF0F0F0},
};

}  // namespace

TColor PaletteSystemColors::GetSysColor(int index) const {
  if (index < 0 || index >= kSysColorCount) return 0;
  const RoleOf& r = kRoles[index];
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return r.fallback;
  return canvas::FromQColor(QGuiApplication::palette().color(r.group, r.role));
}

const SystemColorProvider& DefaultSystemColors() {
  static const PaletteSystemColors provider;
  return provider;
}

}  // namespace drawing
