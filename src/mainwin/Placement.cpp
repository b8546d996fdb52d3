/*
 * Turns the stored window and panel sizes into what the form applies at start-up. The work area
 * and the union of the monitors limit them. DefaultPlacement scales fixed fractions of the work
 * area. PlaceWindow replaces oversized sizes and picks between the stored position and centring.
 * FitPanels caps each panel at three quarters of the client area.
 */
#include "mainwin/Placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace mainwin {

using namespace core;

namespace {

constexpr double kWindowFraction = 0.88;
constexpr double kVizFraction = 0.17;
constexpr double kLeftPanelFraction = 0.17;
constexpr double kRightPanelFraction = 0.14;
constexpr double kPanelLimit = 0.75;

// Both ends are excluded, so a centre lying exactly on the union's edge counts as outside and the
// window is centred.
bool StrictlyBetween(std::int64_t value, int low, int high) {
  return value > low && value < high;
}

// A negative client extent gives 0 rather than wrapping to a huge unsigned cap.
unsigned ThreeQuarters(int clientExtent) {
  return static_cast<unsigned>(std::max(0, static_cast<int>(clientExtent * kPanelLimit)));
}

}  // namespace

int ScaleToWorkArea(double fraction, int extent) {
  if (!(fraction > 0.0)) return 0;  // also NaN
  fraction = std::min(fraction, 1.0);
  // 0.88 times 1920 is 1689.6, truncated to 1689.
  return static_cast<int>(std::trunc(fraction * extent));
}

StoredPlacement DefaultPlacement(WorkArea work) {
  StoredPlacement p;
  p.width = static_cast<unsigned>(ScaleToWorkArea(kWindowFraction, work.width));
  p.height = static_cast<unsigned>(ScaleToWorkArea(kWindowFraction, work.height));
  p.vizHeight = static_cast<unsigned>(ScaleToWorkArea(kVizFraction, work.height));
  p.leftPanelWidth = static_cast<unsigned>(ScaleToWorkArea(kLeftPanelFraction, work.width));
  p.rightPanelWidth = static_cast<unsigned>(ScaleToWorkArea(kRightPanelFraction, work.width));
  return p;
}

WindowPlacement PlaceWindow(const StoredPlacement& stored, RememberPosition remember,
                            WorkArea work, const monitorRect_t& monitorUnion) {
  // With remembering off, both coordinates become -1, and the centred test below treats that as no
  // position.
  const bool useStored = remember == RememberPosition::On;
  const int left = useStored ? stored.left : -1;
  const int top = useStored ? stored.top : -1;
  // The sizes are stored unsigned and compared signed, as the form's size
  // properties are int.
  int width = static_cast<int>(stored.width);
  int height = static_cast<int>(stored.height);
  // Each axis is checked on its own: a stored width of 3000 on a 1920-wide union with a 1920-wide
  // work area becomes 1689, while the height stays as stored.
  if (monitorUnion.right - monitorUnion.left < width)
    width = ScaleToWorkArea(kWindowFraction, work.width);
  if (monitorUnion.bottom - monitorUnion.top < height)
    height = ScaleToWorkArea(kWindowFraction, work.height);

  WindowPlacement out;
  // The minimum is applied after the fallback, so even a tiny work area still gives at least 640
  // by 400.
  out.width = std::max(width, kMinWindowWidth);
  out.height = std::max(height, kMinWindowHeight);
  out.maximized = stored.maximized;

  // 64-bit: a stored position near the int limits must not overflow.
  const std::int64_t cx = std::int64_t{left} + width / 2;
  const std::int64_t cy = std::int64_t{top} + height / 2;
  out.centred = left == -1 || top == -1 ||
                !StrictlyBetween(cx, monitorUnion.left, monitorUnion.right) ||
                !StrictlyBetween(cy, monitorUnion.top, monitorUnion.bottom);
  if (!out.centred) {
    out.left = left;
    out.top = top;
  }
  return out;
}

PanelSizes FitPanels(const StoredPlacement& stored, int clientWidth, int clientHeight) {
  // The height cap only limits the visualisation; both side panels share the width cap.
  const unsigned maxHeight = ThreeQuarters(clientHeight);
  const unsigned maxWidth = ThreeQuarters(clientWidth);
  PanelSizes out;
  out.vizHeight = static_cast<int>(std::min(stored.vizHeight, maxHeight));
  out.leftPanelWidth = static_cast<int>(std::min(stored.leftPanelWidth, maxWidth));
  out.rightPanelWidth = static_cast<int>(std::min(stored.rightPanelWidth, maxWidth));
  return out;
}

}  // namespace mainwin
