// How the play routine starts a file, below the window: the pending start
// that the command line, the resume and "maintain position" leave for the
// next open, the in-place restart of the file already loaded, and the
// start of a freshly opened stream.
//
// The main window's PlayFile(path, mode, fadeInMs, start) runs:
//   if (mode == 0) {
//     if (TryRestartInPlace(stream, path, pending)) return true;
//     CaptureMaintainedPosition(maintainDown, stream, pending);
//   }
//   ... reset the header, open the stream, set the end sync ...
//   StartOpenedStream(stream, {fadeInMs, start, selectionStart}, pending);
//   pending.Clear();
#pragma once

#include <optional>
#include <string>

class BassStream;

struct PendingStart {
  static constexpr int kFlagPaused = 2;

  double position = 0.0;  // fraction; 0 = none
  int flags = 0;
  int fadeInMs = 0;  // 0 = none

  bool HasPosition() const { return position > 0.0; }
  bool Any() const { return position > 0.0 || flags != 0 || fadeInMs != 0; }
  void Clear() { *this = PendingStart{}; }
};

// Mode 0 on the file already in the stream plays it again from the start
// without reopening. Not while a start is pending (a second instance asked
// for a place in this very file): the caller then takes the full open
// path, which honours it. True when the restart happened.
bool TryRestartInPlace(BassStream& stream, const std::wstring& path,
                       const PendingStart& pending);

// With "maintain position" down and the stream playing or paused, its
// position (when above 0) becomes the pending start, unless a start is
// already pending.
void CaptureMaintainedPosition(bool maintainDown, const BassStream& stream,
                               PendingStart& pending);

struct StartRequest {
  int fadeInMs = 0;                     // 0: the pending fade-in
  double position = 0.0;                // 0 or below: the pending position
  std::optional<double> selectionStart; // a carried-over loop starts here
};

// Starts a stream that has just opened: the fade-in, the start position
// (sought when above 0), then paused when the pending flags ask for it,
// else playing. Returns what the play or pause reported.
bool StartOpenedStream(BassStream& stream, const StartRequest& request,
                       const PendingStart& pending);
