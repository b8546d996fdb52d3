/*
 * Builds the bounding rectangle of all screens and of all work areas, and keeps both with the
 * screen list in MultiMonitor, which reads them from its MonitorSource at construction and again
 * on each Refresh.
 */
#include "core/MultiMonitor.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

namespace core {

namespace {

void Extend(monitorRect_t& u, const monitorRect_t& r) {
  u.left = std::min(u.left, r.left);
  u.top = std::min(u.top, r.top);
  u.right = std::max(u.right, r.right);
  u.bottom = std::max(u.bottom, r.bottom);
}

int Span(int from, int to) {
  // Widening to 64 bits keeps the difference exact before clamping: Span(INT_MIN, INT_MAX) gives
  // INT_MAX.
  const std::int64_t span = static_cast<std::int64_t>(to) - from;
  return static_cast<int>(std::clamp<std::int64_t>(span, INT_MIN, INT_MAX));
}

}  // namespace

MonitorUnion UniteDisplays(const displayInfoList_t& displays) {
  MonitorUnion u;
  for (const displayInfo_t& display : displays) {
    // Screens (0,0,1920,1080) and (1920,0,3840,1080) give (0,0,3840,1080) and width 3840.
    Extend(u.monitors, display.monitor);
    Extend(u.work, display.work);
  }
  u.monitorsWidth = Span(u.monitors.left, u.monitors.right);
  u.monitorsHeight = Span(u.monitors.top, u.monitors.bottom);
  u.workWidth = Span(u.work.left, u.work.right);
  u.workHeight = Span(u.work.top, u.work.bottom);
  return u;
}

MultiMonitor::MultiMonitor(std::shared_ptr<MonitorSource> source) : source_(std::move(source)) {
  Refresh();
}

void MultiMonitor::Refresh() {
  displays_ = source_ ? source_->ListDisplays() : displayInfoList_t();
  union_ = UniteDisplays(displays_);
}

}  // namespace core
