/*
 * Remembers the last reported byte position, so Update reports only real moves, together with a
 * taskbar value computed from the same reading.
 */
#include "audio/PlayPosition.h"

#include "audio/BassStream.h"
#include "audio/PlayInfo.h"

namespace audio {

using namespace core;

std::optional<PlayPositionTracker::Change> PlayPositionTracker::Update(const BassStream& stream,
                                                                       bool force) {
  std::uint64_t position = 0;
  // A stopped stream skips the read and reports 0; otherwise a failed read returns nothing and
  // leaves both fields as they were.
  if (!stream.HasStateFlags(kStreamStopped) && !stream.GetPosition(position)) return std::nullopt;
  if (!force && position == lastReported_) return std::nullopt;
  shown_ = static_cast<double>(position);
  lastReported_ = position;
  const bool error = (stream.GetState() & kStreamError) != 0;
  return Change{position, ProgressPermille(position, stream.GetLengthBytes64(), error)};
}

}  // namespace audio
