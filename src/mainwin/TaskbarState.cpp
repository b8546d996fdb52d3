/*
 * Maps stream state bits to a taskbar progress state, checking error before paused before playing;
 * with progress hidden or none of them set, it shows none.
 */
#include "mainwin/TaskbarState.h"

#include "core/StreamStates.h"

namespace mainwin {

using namespace core;

int TaskbarProgressState(bool progressShown, std::uint32_t streamState) {
  if (!progressShown) return kTaskbarNoProgress;
  if (streamState & kStreamError) return kTaskbarError;
  if (streamState & kStreamPaused) return kTaskbarPaused;
  if (streamState & kStreamPlaying) return kTaskbarNormal;
  return kTaskbarNoProgress;
}

}  // namespace mainwin
