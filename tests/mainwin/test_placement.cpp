/*
 * Tests the main window's placement rules as pure functions. PlaceWindow turns stored settings,
 * the remember option, the work area and the union of the monitors into a rectangle or a centred
 * fallback. FitPanels caps the stored panel sizes against the client area, and ScaleToWorkArea
 * scales one work-area side by a clamped fraction. Each table case is checked field by field under
 * a trace label that names it.
 */
#include "mainwin/Placement.h"

#include <gtest/gtest.h>

#include <string>

using namespace core;
using namespace mainwin;

namespace {

using mainwin::RememberPosition;
using mainwin::StoredPlacement;

constexpr mainwin::WorkArea kWork{800, 600};
// The union is given as left, top, right, bottom. The second-monitor case {-1920, 0, 800, 600}
// only contains the stored centre x of -1500 + 1000 / 2 = -1000 when 800 is read as the right
// edge.
constexpr monitorRect_t kUnion{0, 0, 800, 600};

// Starts from the defaults so that the panel sizes and every other field keep their default
// values, and only the rectangle and the maximized flag differ.
StoredPlacement Stored(int left, int top, unsigned width, unsigned height, bool maximized = false) {
  StoredPlacement s = mainwin::DefaultPlacement(kWork);
  s.left = left;
  s.top = top;
  s.width = width;
  s.height = height;
  s.maximized = maximized;
  return s;
}

TEST(Placement, WindowRectangleTable) {
  struct Case {
    std::string what;
    StoredPlacement stored;
    RememberPosition remember;
    monitorRect_t screens;
    mainwin::WindowPlacement want;
  };
  // Defaults give 800 x 0.88 = 704 and 600 x 0.88 = 528. In the edge case the centre x is 450 +
  // 700 / 2 = 800, equal to the union's right edge, so it counts as outside. In the top case the
  // centre y is -400 + 500 / 2 = -150, above the union.
  const Case cases[] = {
      {"empty settings: 0.88 of the work area, centred", mainwin::DefaultPlacement(kWork),
       RememberPosition::On, kUnion, {true, 0, 0, 704, 528, false}},
      {"remembered position inside the screens", Stored(10, 20, 700, 500), RememberPosition::On,
       kUnion, {false, 10, 20, 700, 500, false}},
      {"remember off: size and maximized kept, centred", Stored(10, 20, 700, 500, true),
       RememberPosition::Off, kUnion, {true, 0, 0, 700, 500, true}},
      {"closed maximized: normal rectangle, then maximized", Stored(10, 20, 700, 500, true),
       RememberPosition::On, kUnion, {false, 10, 20, 700, 500, true}},
      {"centre on a removed right-hand monitor", Stored(1900, 20, 700, 500), RememberPosition::On,
       kUnion, {true, 0, 0, 700, 500, false}},
      {"centre exactly on the union's edge is outside", Stored(450, 20, 700, 500),
       RememberPosition::On, kUnion, {true, 0, 0, 700, 500, false}},
      {"centre above the screens", Stored(10, -400, 700, 500), RememberPosition::On, kUnion,
       {true, 0, 0, 700, 500, false}},
      {"wider and taller than the union: 0.88 of the work area", Stored(0, 0, 2000, 1500),
       RememberPosition::On, kUnion, {false, 0, 0, 704, 528, false}},
      {"second monitor at the left keeps a position there", Stored(-1500, 100, 1000, 500),
       RememberPosition::On, monitorRect_t{-1920, 0, 800, 600},
       {false, -1500, 100, 1000, 500, false}},
      {"minimum size 640 x 400", Stored(10, 20, 300, 200), RememberPosition::On, kUnion,
       {false, 10, 20, 640, 400, false}},
      {"a negative stored width compares signed and gets the minimum",
       Stored(-1, -1, static_cast<unsigned>(-50), 500), RememberPosition::On, kUnion,
       {true, 0, 0, 640, 500, false}},
      {"a position near the int limit does not overflow", Stored(2147483000, 20, 700, 500),
       RememberPosition::On, kUnion, {true, 0, 0, 700, 500, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = mainwin::PlaceWindow(c.stored, c.remember, kWork, c.screens);
    EXPECT_EQ(got.centred, c.want.centred);
    // For a centred result, the left and top values are not compared.
    if (!c.want.centred) {
      EXPECT_EQ(got.left, c.want.left);
      EXPECT_EQ(got.top, c.want.top);
    }
    EXPECT_EQ(got.width, c.want.width);
    EXPECT_EQ(got.height, c.want.height);
    EXPECT_EQ(got.maximized, c.want.maximized);
  }
}

TEST(Placement, PanelsAreCutToThreeQuartersOfTheClient) {
  struct Case {
    std::string what;
    unsigned viz, left, right;
    int clientWidth, clientHeight;
    mainwin::PanelSizes want;
  };
  const StoredPlacement defaults = mainwin::DefaultPlacement(kWork);
  // 528 x 3 / 4 = 396 caps a viz height of 500. 701 x 3 / 4 = 525.75 truncates to 525 for both
  // side panels, whose -5 and -1 read as huge unsigned values. A zero client area yields zero for
  // all three.
  const Case cases[] = {
      {"empty settings on 800 x 600", defaults.vizHeight, defaults.leftPanelWidth,
       defaults.rightPanelWidth, 704, 528, {102, 136, 112}},
      {"viz height above three quarters is cut", 500, 100, 100, 704, 528, {396, 100, 100}},
      {"negative side widths read huge: three quarters", 100, static_cast<unsigned>(-5),
       static_cast<unsigned>(-1), 701, 528, {100, 525, 525}},
      {"no client area", 100, 100, 100, 0, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoredPlacement s = defaults;
    s.vizHeight = c.viz;
    s.leftPanelWidth = c.left;
    s.rightPanelWidth = c.right;
    const auto got = mainwin::FitPanels(s, c.clientWidth, c.clientHeight);
    EXPECT_EQ(got.vizHeight, c.want.vizHeight);
    EXPECT_EQ(got.leftPanelWidth, c.want.leftPanelWidth);
    EXPECT_EQ(got.rightPanelWidth, c.want.rightPanelWidth);
  }
}

TEST(Placement, ScaleToWorkAreaClampsTheFraction) {
  // 0.88 x 801 = 704.88 truncates to 704; a fraction above 1 acts as 1 and one below 0 acts as 0.
  EXPECT_EQ(mainwin::ScaleToWorkArea(0.88, 801), 704);  // truncated
  EXPECT_EQ(mainwin::ScaleToWorkArea(1.5, 800), 800);
  EXPECT_EQ(mainwin::ScaleToWorkArea(-0.5, 800), 0);
  EXPECT_EQ(mainwin::ScaleToWorkArea(0.5, 0), 0);
}

}  // namespace
