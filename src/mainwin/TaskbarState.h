#pragma once
// When the taskbar shows playback, and which progress state it shows.

#include <cstdint>

namespace mainwin {

// The taskbar's progress states as the support library takes them.
enum TaskbarProgress : int {
  kTaskbarNoProgress = 0,
  kTaskbarNormal = 2,
  kTaskbarError = 4,
  kTaskbarPaused = 8,
};

// Playback shows on the taskbar only while the window is not the visible
// foreground window (a stay-on-top window counts as foreground).
inline bool IsTaskbarProgressShown(bool foreground, bool visible) {
  return !(foreground && visible);
}

// Error over paused over playing: an error state carries the paused bit too.
int TaskbarProgressState(bool progressShown, std::uint32_t streamState);

}  // namespace mainwin
