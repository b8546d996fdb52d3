/*
 * Runs the bounded grow-then-measure loop declared in the header.
 */
#include "render/VizResize.h"

namespace render {

int GrowViewTo(int want, const std::function<int()>& measure, const std::function<void()>& grow,
               int maxSteps) {
  int steps = 0;
  int now = measure();
  while (now <= want && steps < maxSteps) {
    grow();
    ++steps;
    const int after = measure();
    // A step that changed nothing is still counted in steps.
    if (after == now) break;
    now = after;
  }
  return steps;
}

}  // namespace render
