/*
 * Turns one wheel event into an action: MatchWheel picks a row from the hovered control, the exact
 * modifiers and the context; WheelRowSteps tells whether that row goes through a WheelAccumulator;
 * EnqueueWheelRow queues the action for each whole step.
 */
#include "commands/WheelInput.h"

#include "commands/Actions.h"

namespace commands {

using namespace core;
using namespace canvas;
using namespace config;

namespace {

WheelMatch Consume(WheelRow row) { return {row, true}; }

// An active control yields the empty match, row None and not consumed; otherwise the scroll row is
// returned consumed.
WheelMatch ScrollUnlessActive(bool active, WheelRow row) {
  return active ? WheelMatch{} : Consume(row);
}

}  // namespace

WheelMatch MatchWheel(WheelControl control, TShiftState shift, const WheelContext& c) {
  // Modifiers are compared exactly, so Alt+Shift counts as neither alt nor ctrlAlt and the turn
  // falls through to scrolling.
  const std::uint8_t mods = shift.Keys().Bits();
  const bool alt = mods == ssAlt;
  const bool ctrlAlt = mods == (std::uint8_t(ssCtrl) | std::uint8_t(ssAlt));
  switch (control) {
    case WheelControl::FolderTree:
      if (alt) return Consume(WheelRow::BrowserPrevNext);
      return ScrollUnlessActive(c.folderTreeActive, WheelRow::ScrollFolderTree);
    case WheelControl::FileList:
      if (alt || ctrlAlt) {
        if (c.streamOpening) return Consume(WheelRow::Swallow);
        return Consume(alt ? WheelRow::FileListPrevNext : WheelRow::FileListRandom);
      }
      return ScrollUnlessActive(c.fileListActive, WheelRow::ScrollFileList);
    case WheelControl::LibraryTree:
      return ScrollUnlessActive(c.libraryTreeActive, WheelRow::ScrollLibraryTree);
    case WheelControl::VertZoomPanel: return Consume(WheelRow::Zoom);
    case WheelControl::TimeDisplay: return Consume(WheelRow::Seek);
    case WheelControl::VolumeArea: return Consume(WheelRow::Volume);
    case WheelControl::Other: break;
  }
  return {};
}

bool WheelRowSteps(WheelRow row) {
  switch (row) {
    case WheelRow::ScrollFolderTree:
    case WheelRow::ScrollFileList:
    case WheelRow::ScrollLibraryTree:
    case WheelRow::None:
    case WheelRow::Swallow:
      return false;
    default:
      return true;
  }
}

bool EnqueueWheelRow(WheelRow row, bool up) {
  switch (row) {
    case WheelRow::BrowserPrevNext:
      return EnqueueAction(up ? kActBrowserPlayPrevious : kActBrowserPlayNext, true) != 0;
    case WheelRow::FileListPrevNext:
      return EnqueueAction(up ? kActPlaylistPlayPrevious : kActPlaylistPlayNext, true) != 0;
    case WheelRow::FileListRandom:
      return EnqueueAction(kActPlaylistPlayRandom, true,
                           FlexibleInt32(kActParamFlags, kActFlagCentreReached)) != 0;
    case WheelRow::Seek:
      return EnqueueAction(kActSeek, true,
                           FlexibleFloat(kActParamSeek, up ? -kWheelSeekStep : kWheelSeekStep),
                           FlexibleInt32(kActParamFlags, kActFlagRelative)) != 0;
    // Zoom and Volume step but are not queued here, so they return false like the scroll rows.
    default:
      return false;
  }
}

// Example: a factor of 0.9 steps by 0.05; a factor of 1.0 or more steps by 0.15.
double WheelZoomStep(double factor) { return factor < 1.0 ? 0.05 : 0.15; }

int WheelAccumulator::Add(WheelControl control, int delta) {
  // A zero delta leaves control_ and sum_ untouched, so it does not break a sum in progress.
  if (delta == 0) return 0;
  // Example: 60 left over from turning up, then -60 down, resets first and keeps -60 instead of
  // cancelling to 0.
  if (control != control_ || (sum_ > 0 && delta < 0) || (sum_ < 0 && delta > 0)) {
    control_ = control;
    sum_ = 0;
  }
  // Summed in 64 bits so that a large delta cannot overflow int.
  const long long sum = static_cast<long long>(sum_) + delta;
  const long long steps = sum / kNotch;  // truncates towards zero both ways
  // Example: 100 plus 150 gives 2 steps and keeps 10; -100 plus -150 gives -2 steps and keeps -10,
  // so the remainder keeps the sign of the turn.
  sum_ = static_cast<int>(sum - steps * kNotch);
  return static_cast<int>(steps);
}

}  // namespace commands
