// The monitor source over Qt's screens. Needs a QGuiApplication; the list is
// taken on the thread that calls it, which must be the main thread.
#pragma once

#include "core/MultiMonitor.h"

class QtScreenSource : public MonitorSource {
 public:
  displayInfoList_t ListDisplays() override;
};
