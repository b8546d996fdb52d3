// The display monitors and the unions of their rectangles and work areas,
// which the main window uses to keep its saved placement on screen.
//
// Rectangles are (left, top, right, bottom) in logical pixels with right and
// bottom exclusive: a 1920-wide screen at x 0 has right 1920. The screens
// come from a MonitorSource (the desktop layer gives the real one), so the
// union stays a pure computation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace core {

struct monitorRect_t {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  bool operator==(const monitorRect_t&) const = default;
};

inline constexpr unsigned kMonitorPrimary = 1;

struct displayInfo_t {
  std::uintptr_t handle = 0;  // the source's own id of the screen
  monitorRect_t monitor;
  monitorRect_t work;
  unsigned flags = 0;  // kMonitorPrimary
  std::wstring deviceName;
};

using displayInfoList_t = std::vector<displayInfo_t>;

class MonitorSource {
 public:
  virtual ~MonitorSource() = default;
  // The screens as they are now; a screen that cannot be read is left out.
  virtual displayInfoList_t ListDisplays() = 0;
};

struct MonitorUnion {
  monitorRect_t monitors;
  int monitorsWidth = 0;
  int monitorsHeight = 0;
  monitorRect_t work;
  int workWidth = 0;
  int workHeight = 0;
};

// Both unions start from (0, 0, 0, 0), so they always hold the origin;
// sizes are right - left and bottom - top, clamped to the int range.
MonitorUnion UniteDisplays(const displayInfoList_t& displays);

class MultiMonitor {
 public:
  // Without a source there are no screens and the unions are empty.
  explicit MultiMonitor(std::shared_ptr<MonitorSource> source = nullptr);

  // Lists the screens again and recomputes the unions.
  void Refresh();

  const displayInfoList_t& GetDisplays() const { return displays_; }
  const monitorRect_t& GetMonitorUnion() const { return union_.monitors; }
  const monitorRect_t& GetWorkAreaUnion() const { return union_.work; }
  int GetWidth() const { return union_.monitorsWidth; }
  int GetHeight() const { return union_.monitorsHeight; }
  int GetLeft() const { return union_.monitors.left; }
  int GetWorkAreaWidth() const { return union_.workWidth; }
  int GetWorkAreaHeight() const { return union_.workHeight; }

 private:
  std::shared_ptr<MonitorSource> source_;
  MonitorUnion union_;
  displayInfoList_t displays_;
};

}  // namespace core
