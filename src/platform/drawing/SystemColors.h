// The desktop's colours by the classic system-colour numbers that theme
// files name (window, button face, highlight, ...). The real provider reads
// QGuiApplication::palette(); tests pass a fake.
#pragma once

#include "platform/canvas/Color.h"

namespace drawing {

// The numbers theme variables refer to. Gaps are numbers no variable uses.
enum SystemColorIndex : int {
  kSysScrollBar = 0,
  kSysBackground = 1,
  kSysActiveCaption = 2,
  kSysInactiveCaption = 3,
  kSysMenu = 4,
  kSysWindow = 5,
  kSysWindowFrame = 6,
  kSysMenuText = 7,
  kSysWindowText = 8,
  kSysCaptionText = 9,
  kSysActiveBorder = 10,
  kSysInactiveBorder = 11,
  kSysAppWorkspace = 12,
  kSysHighlight = 13,
  kSysHighlightText = 14,
  kSysBtnFace = 15,
  kSysBtnShadow = 16,
  kSysGrayText = 17,
  kSysBtnText = 18,
  kSysInactiveCaptionText = 19,
  kSysBtnHighlight = 20,
  kSys3DDarkShadow = 21,
  kSys3DLight = 22,
  kSysInfoText = 23,
  kSysInfoBk = 24,
  kSysHotLight = 26,
  kSysGradientActiveCaption = 27,
  kSysGradientInactiveCaption = 28,
  kSysMenuHighlight = 29,
  kSysMenuBar = 30,
  kSysColorCount = 31,
};

class SystemColorProvider {
 public:
  virtual ~SystemColorProvider() = default;
  // 0x00BBGGRR; black for a number outside the table.
  virtual canvas::TColor GetSysColor(int index) const = 0;
};

// Each number mapped to the nearest palette role of the running
// application; fixed light-theme values when there is no QGuiApplication.
class PaletteSystemColors : public SystemColorProvider {
 public:
  canvas::TColor GetSysColor(int index) const override;
};

// A process-wide instance of PaletteSystemColors.
const SystemColorProvider& DefaultSystemColors();

}  // namespace drawing
