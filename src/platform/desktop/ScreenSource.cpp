/*
 * Lists Qt's screens as the core monitor list. Each screen's handle is its QScreen address, and
 * its monitor and work rectangles come from the geometry and the available geometry with exclusive
 * right and bottom edges. The primary screen is flagged. Without a QGuiApplication the list is
 * empty.
 */
#include "platform/desktop/ScreenSource.h"

#include <cstdint>

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

namespace desktop {

using namespace core;

namespace {

// x + width, never QRect::right(), which is one pixel short.
monitorRect_t ToRect(const QRect& r) {
  monitorRect_t out;
  out.left = r.x();
  out.top = r.y();
  // A screen at x 0, width 1920 gives right 1920, where QRect::right() would give 1919.
  out.right = r.x() + r.width();
  out.bottom = r.y() + r.height();
  return out;
}

}  // namespace

displayInfoList_t QtScreenSource::ListDisplays() {
  displayInfoList_t list;
  // A plain QCoreApplication has no screens to ask.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return list;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (!screen) continue;
    displayInfo_t info;
    info.handle = reinterpret_cast<std::uintptr_t>(screen);
    info.monitor = ToRect(screen->geometry());
    info.work = ToRect(screen->availableGeometry());
    info.flags = screen == primary ? kMonitorPrimary : 0;
    info.deviceName = screen->name().toStdWString();
    list.push_back(std::move(info));
  }
  return list;
}

}  // namespace desktop
