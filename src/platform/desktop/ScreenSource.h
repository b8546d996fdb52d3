// The monitor source over Qt's screens. Needs a QGuiApplication; the list is
// taken on the thread that calls it, which must be the main thread.
#pragma once

#include "core/MultiMonitor.h"

namespace desktop {

class QtScreenSource : public core::MonitorSource {
 public:
  core::displayInfoList_t ListDisplays() override;
};

}  // namespace desktop
