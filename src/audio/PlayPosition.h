// The play position the visualisation and the taskbar follow. Update reads
// the stream (0 while it is stopped, else its heard byte position) and
// reports a change, or every time when forced; an unreadable position
// changes nothing.
//
// The main window keeps one tracker: UpdatePlayPosition(force) calls
// Update and, when it reports a change and the taskbar progress is shown,
// sends progress as the taskbar value; PlayFile calls ResetShown for a new
// file (the cursor's position is unknown until the first update).
#pragma once

#include <cstdint>
#include <optional>

namespace audio {

class BassStream;

class PlayPositionTracker {
 public:
  struct Change {
    std::uint64_t position;  // bytes
    int progress;            // thousandths, 1000 for a stream in error
  };

  std::optional<Change> Update(const BassStream& stream, bool force);

  // The position the visualisation shows, in bytes; -1 until known.
  double Shown() const { return shown_; }
  void ResetShown() { shown_ = -1.0; }

 private:
  double shown_ = -1.0;
  std::uint64_t lastReported_ = ~std::uint64_t{0};
};

}  // namespace audio
