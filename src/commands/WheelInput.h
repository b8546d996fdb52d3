// The main window's wheel vocabulary: which control is under the mouse and
// the modifiers give a row; turns over the controls that step (volume,
// seek, zoom, previous/next) are summed so that a fine wheel or a touchpad
// acts once per notch.
//
// TfrmMain keeps the hovered control (written by the enter handlers of the
// controls in WheelControl) and one WheelAccumulator. FormMouseWheel asks
// MatchWheel; tree rows scroll by the raw delta; the other rows feed the
// delta to the accumulator and act once per whole step it returns, through
// EnqueueWheelRow for the rows that queue and the form's own operations
// for zoom and volume.
#pragma once

#include <cstdint>

#include "platform/canvas/ShiftState.h"

namespace commands {

enum class WheelControl : std::uint8_t {
  Other,
  FolderTree,
  FileList,
  LibraryTree,
  VertZoomPanel,  // panVertZoomFactor
  TimeDisplay,    // the transport time display
  VolumeArea,     // visualisation box, volume bar, header, footer, info bar, transport panel
};

enum class WheelRow : std::uint8_t {
  None,                // not consumed
  Swallow,             // consumed, nothing (a stream is opening)
  BrowserPrevNext,     // Alt over the folder tree: 40 up, 39 down
  FileListPrevNext,    // Alt over the file list: 33 up, 32 down
  FileListRandom,      // Ctrl+Alt over the file list: 34 with centre
  ScrollFolderTree,    // raw delta
  ScrollFileList,
  ScrollLibraryTree,
  Zoom,
  Seek,                // 13, relative, backwards for up
  Volume,              // only while transport.volume_type is 0; consumed either way
};

struct WheelContext {
  bool folderTreeActive = false;
  bool fileListActive = false;
  bool libraryTreeActive = false;
  bool streamOpening = false;  // state bit kStreamOpening
};

struct WheelMatch {
  WheelRow row = WheelRow::None;
  bool consumed = false;
};

WheelMatch MatchWheel(WheelControl control, canvas::TShiftState shift, const WheelContext& context);
// Trees scroll by the raw delta; every other row steps.
bool WheelRowSteps(WheelRow row);

// Queues the action of a queueing row for one step (up: away from the user)
// and returns true; false for the other rows.
bool EnqueueWheelRow(WheelRow row, bool up);

inline constexpr double kWheelVolumeStep = 0.035;
inline constexpr int kWheelVolumeRampMs = 50;
inline constexpr float kWheelSeekStep = 0.035f;
// The vertical zoom's step for the factor it starts from.
double WheelZoomStep(double factor);

// Sums deltas of one control in one direction and gives whole steps of 120:
// positive up, negative down. A zero delta (touchpad phase events) is
// ignored; a new control or a turn the other way starts a new sum.
class WheelAccumulator {
 public:
  static constexpr int kNotch = 120;
  int Add(WheelControl control, int delta);
  void Reset() { sum_ = 0; }

 private:
  WheelControl control_ = WheelControl::Other;
  int sum_ = 0;
};

}  // namespace commands
