// With QV_STARTUP_TRACE set in the environment, the window's construction
// checkpoints and its first paint print "qv-startup <what> <ms>" on stderr,
// <ms> on the system's monotonic clock, so that a program which started
// this one can time each phase from its exec. Otherwise nothing.
#pragma once

#include <string_view>

class QWidget;

namespace mainwin {

bool StartupTraceOn();
void TraceStartup(std::string_view what);
// "first frame" once, when the first pass that painted the window is over.
void TraceFirstPaint(QWidget* window);

}  // namespace mainwin
