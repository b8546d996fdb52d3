// How the play routine starts a file, below the window: the in-place
// restart of the file already loaded, the position "maintain position"
// carries to the next file, and the start of a freshly opened stream with
// the pending start that the command line, the resume or the maintained
// position left for it.
//
// The main window's PlayFile(path, mode, fadeInMs, start) runs, with its
// own pending start (fraction, flags, fade-in):
//   if (mode == 0) {
//     if (TryRestartInPlace(stream, path, pending.fraction)) return true;
//     CaptureMaintainedPosition(maintainDown, stream, pending.fraction);
//   }
//   ... reset the header, open the stream, set the end sync ...
//   StartOpenedStream(stream, {fadeInMs, start, selectionStart,
//                              pending.fraction, pending.flags, pending.fadeInMs});
//   ... clear the pending start ...
#pragma once

#include <optional>
#include <string>

namespace audio {

class BassStream;

// Pending-start flag: open paused.
inline constexpr int kStartPaused = 2;

// Mode 0 on the file already in the stream plays it again from the start
// without reopening. Not while a start position is pending (a second
// instance asked for a place in this very file): the caller then takes the
// full open path, which honours it. True when the restart happened.
bool TryRestartInPlace(BassStream& stream, const std::wstring& path, double pendingPosition);

// With "maintain position" down and the stream playing or paused, its
// position (when above 0) becomes the pending start position, unless one
// is pending already.
void CaptureMaintainedPosition(bool maintainDown, const BassStream& stream,
                               double& pendingPosition);

struct StreamStart {
  int fadeInMs = 0;                      // 0: the pending fade-in
  double position = 0.0;                 // 0 or below: the pending position
  std::optional<double> selectionStart;  // a carried-over loop starts here
  double pendingPosition = 0.0;
  int pendingFlags = 0;
  int pendingFadeInMs = 0;
};

// Starts a stream that has just opened: the fade-in, the start position,
// then paused in place when the pending flags ask for it (not a sample is
// heard before the resume), else playing. Returns what the play or pause
// reported.
bool StartOpenedStream(BassStream& stream, const StreamStart& request);

}  // namespace audio
