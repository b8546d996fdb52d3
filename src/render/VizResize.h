// The debug command that resizes the visualisation to an asked size by
// growing the window one pixel at a time. The growing stops as soon as a
// step no longer enlarges the view (the window reached its largest size)
// and after a fixed number of steps, so an unreachable size cannot hang
// the program.
//
// A caller asks for the size, sets the form to its minimum size and calls
// GrowViewTo twice: once growing the form's width while measuring pbViz's
// width, once growing the panel's height while measuring its height.
#pragma once

#include <functional>

namespace render {

inline constexpr int kMaxResizeSteps = 10000;

// Grows while measure() <= want: grow(), then measure again. Stops when a
// step left the measure unchanged, or after maxSteps. Returns the steps
// taken.
int GrowViewTo(int want, const std::function<int()>& measure, const std::function<void()>& grow,
               int maxSteps = kMaxResizeSteps);

}  // namespace render
