/*
 * Checks that QtScreenSource reports no displays before a QGuiApplication exists, and that a
 * MultiMonitor built on it then lists one display per Qt screen, with the first screen's geometry
 * as right and bottom edges that are exclusive and the primary flag set.
 */
#include "platform/desktop/ScreenSource.h"

#include <gtest/gtest.h>

#include <memory>

#include <QGuiApplication>
#include <QScreen>

using namespace core;
using namespace desktop;

namespace {

TEST(ScreenSource, ListsTheScreensWithExclusiveEdges) {
  // Before the application exists there is nothing to ask.
  EXPECT_TRUE(QtScreenSource().ListDisplays().empty());

  // QGuiApplication keeps a reference to argc, so argc and argv must outlive app.
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);  // offscreen platform
  ASSERT_FALSE(QGuiApplication::screens().isEmpty());

  MultiMonitor monitors(std::make_shared<QtScreenSource>());
  ASSERT_EQ(monitors.GetDisplays().size(),
            static_cast<std::size_t>(QGuiApplication::screens().size()));
  const displayInfo_t& first = monitors.GetDisplays().front();
  const QRect g = QGuiApplication::screens().front()->geometry();
  EXPECT_EQ(first.monitor.left, g.x());
  // Exclusive edge: a screen at x 0 and 800 wide gives right 800.
  EXPECT_EQ(first.monitor.right, g.x() + g.width());
  EXPECT_EQ(first.monitor.bottom, g.y() + g.height());
  EXPECT_EQ(first.flags, kMonitorPrimary);
  EXPECT_GE(monitors.GetWidth(), g.width());
}

}  // namespace
