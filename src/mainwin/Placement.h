// Where the main window goes at start-up: its size and position from the
// stored placement, fitted to the screens that exist now, and the sizes of
// the visualisation box and the side panels. Pure: the form reads the keys
// and the screens, calls these and applies the result.
#pragma once

#include "core/MultiMonitor.h"

namespace mainwin {

// The primary screen's work area (the desktop minus panels and docks).
struct WorkArea {
  int width = 0;
  int height = 0;
};

// fraction clamped to [0, 1] times extent, truncated toward zero.
int ScaleToWorkArea(double fraction, int extent);

// The placement keys as their readers return them (left and top as int,
// the sizes as unsigned).
struct StoredPlacement {
  int left = -1;
  int top = -1;
  unsigned width = 0;
  unsigned height = 0;
  bool maximized = false;
  unsigned vizHeight = 0;
  unsigned leftPanelWidth = 0;
  unsigned rightPanelWidth = 0;
};

// What an empty settings database gives: no position, 0.88 of the work area
// for the window, 0.17 of its height for the visualisation, 0.17 and 0.14
// of its width for the left and right panels. The same numbers are the
// defaults the form passes when it reads the keys.
StoredPlacement DefaultPlacement(WorkArea work);

inline constexpr int kMinWindowWidth = 640;
inline constexpr int kMinWindowHeight = 400;

enum class RememberPosition { Off, On };

struct WindowPlacement {
  // Centred on the screen; left and top are then meaningless.
  bool centred = true;
  int left = 0;
  int top = 0;
  // After the minimum size.
  int width = 0;
  int height = 0;
  // Show the normal rectangle first, then maximize.
  bool maximized = false;
};

// The window's rectangle. Without a remembered position the stored size and
// maximized state still apply and the window is centred. A size wider or
// taller than the union of the monitors falls back to 0.88 of the work
// area; a centre outside that union (a monitor removed since) centres.
WindowPlacement PlaceWindow(const StoredPlacement& stored, RememberPosition remember, WorkArea work,
                            const core::monitorRect_t& monitorUnion);

struct PanelSizes {
  int vizHeight = 0;
  int leftPanelWidth = 0;
  int rightPanelWidth = 0;
};

// Each stored size is cut to three quarters of the form's client size. The
// comparison is unsigned: a negative stored width reads as a huge value and
// the panel gets the three quarters.
PanelSizes FitPanels(const StoredPlacement& stored, int clientWidth, int clientHeight);

}  // namespace mainwin
