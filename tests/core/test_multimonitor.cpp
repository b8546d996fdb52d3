/*
 * Tests how display rectangles are combined into union bounds and how MultiMonitor takes them from
 * a MonitorSource. Display builds one displayInfo_t. ListSource returns a list the test can edit
 * and counts each query, which shows when MultiMonitor asks for displays.
 */
#include "core/MultiMonitor.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

using namespace core;

namespace {

displayInfo_t Display(monitorRect_t monitor, monitorRect_t work, unsigned flags = 0) {
  displayInfo_t d;
  d.monitor = monitor;
  d.work = work;
  d.flags = flags;
  return d;
}

class ListSource : public MonitorSource {
 public:
  displayInfoList_t list;
  int calls = 0;
  // Returns the current list and counts each call.
  displayInfoList_t ListDisplays() override {
    ++calls;
    return list;
  }
};

TEST(MultiMonitor, UnionsAlwaysHoldTheOrigin) {
  displayInfoList_t displays = {Display({0, 0, 1920, 1080}, {0, 40, 1920, 1080}, kMonitorPrimary)};
  MonitorUnion u = UniteDisplays(displays);
  // The work area's top of 40 becomes 0 because the union reaches the origin.
  EXPECT_EQ(u.work, (monitorRect_t{0, 0, 1920, 1080}));
  EXPECT_EQ(u.workWidth, 1920);
  EXPECT_EQ(u.workHeight, 1080);

  displays.push_back(Display({-1280, 0, 0, 1024}, {-1280, 0, 0, 984}));
  u = UniteDisplays(displays);
  // Width is right minus left: 1920 - (-1280) = 3200.
  EXPECT_EQ(u.monitors, (monitorRect_t{-1280, 0, 1920, 1080}));
  EXPECT_EQ(u.monitorsWidth, 3200);
  EXPECT_EQ(u.monitorsHeight, 1080);

  // A screen away from the origin still stretches the union to it.
  u = UniteDisplays({Display({100, 200, 900, 800}, {100, 200, 900, 800})});
  EXPECT_EQ(u.monitors, (monitorRect_t{0, 0, 900, 800}));

  u = UniteDisplays({});
  EXPECT_EQ(u.monitors, (monitorRect_t{}));
  EXPECT_EQ(u.monitorsWidth, 0);

  // Extreme coordinates clamp rather than overflow.
  u = UniteDisplays({Display({INT_MIN, 0, INT_MAX, 10}, {0, 0, 0, 0})});
  // INT_MAX - INT_MIN does not fit in an int; the width stops at INT_MAX.
  EXPECT_EQ(u.monitorsWidth, INT_MAX);
}

TEST(MultiMonitor, RefreshAsksTheSourceAgain) {
  auto source = std::make_shared<ListSource>();
  source->list = {Display({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, kMonitorPrimary)};
  MultiMonitor monitors(source);
  // Construction queries the source exactly once.
  EXPECT_EQ(source->calls, 1);
  EXPECT_EQ(monitors.GetWidth(), 1920);
  EXPECT_EQ(monitors.GetLeft(), 0);
  ASSERT_EQ(monitors.GetDisplays().size(), 1u);

  source->list.push_back(Display({-1280, 0, 0, 1024}, {-1280, 0, 0, 1024}));
  // Refresh queries the source again, picking up the screen added on the left.
  monitors.Refresh();
  EXPECT_EQ(monitors.GetWidth(), 3200);
  EXPECT_EQ(monitors.GetLeft(), -1280);
  EXPECT_EQ(monitors.GetDisplays().size(), 2u);

  // Built without a source: no displays and zero size.
  MultiMonitor none;
  EXPECT_TRUE(none.GetDisplays().empty());
  EXPECT_EQ(none.GetHeight(), 0);
}

}  // namespace
