// The main window's first frame: work that can wait until it is out, and
// the start-up trace. With QV_STARTUP_TRACE set in the environment, the
// window's construction checkpoints and its first frame print
// "qv-startup <what> <ms>" on stderr, <ms> on the system's monotonic clock,
// so that a program which started this one can time each phase from its
// exec; otherwise the trace prints nothing.
#pragma once

#include <functional>
#include <string_view>

class QWidget;

namespace mainwin {

bool StartupTraceOn();
void TraceStartup(std::string_view what);
// Runs `work` once the first pass that painted the window (and its flush
// to the window system) is over; "first frame" goes to the trace then.
// Nothing runs when the window goes first.
void AfterFirstFrame(QWidget* window, std::function<void()> work);

}  // namespace mainwin
