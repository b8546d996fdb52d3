#include "mainwin/TaskbarState.h"

namespace mainwin {

namespace {

constexpr std::uint32_t kPlaying = 1;
constexpr std::uint32_t kPaused = 2;
constexpr std::uint32_t kError = 0x80000000u;

}  // namespace

int TaskbarProgressState(bool progressShown, std::uint32_t streamState) {
  if (!progressShown) return kTaskbarNoProgress;
  if (streamState & kError) return kTaskbarError;
  if (streamState & kPaused) return kTaskbarPaused;
  if (streamState & kPlaying) return kTaskbarNormal;
  return kTaskbarNoProgress;
}

}  // namespace mainwin
