/*
 * Three steps of starting playback on a BassStream. CaptureMaintainedPosition may fill the pending
 * fraction, which StartOpenedStream reads when neither the selection nor the request supplies a
 * position.
 */
#include "audio/PlayStart.h"

#include "audio/BassStream.h"

namespace audio {

bool TryRestartInPlace(BassStream& stream, const std::wstring& path, double pendingPosition) {
  if (pendingPosition > 0.0 || path.empty() || stream.GetPath() != path) return false;
  return stream.Play(true);
}

void CaptureMaintainedPosition(bool maintainDown, const BassStream& stream,
                               double& pendingPosition) {
  if (!maintainDown || pendingPosition > 0.0 || !stream.HasChannel()) return;
  if (!stream.IsPlaying() && !stream.IsPaused()) return;
  double ratio = 0.0;
  // A ratio of 0 is not captured, so the next file starts from its own beginning.
  if (stream.GetPositionRatio(ratio) && ratio > 0.0) pendingPosition = ratio;
}

bool StartOpenedStream(BassStream& stream, const StreamStart& request) {
  // A non-zero fade-in in the request wins; 0 falls through to the pending fade-in.
  const int fadeIn = request.fadeInMs != 0 ? request.fadeInMs : request.pendingFadeInMs;
  if (fadeIn > 0) FadeInChannel(stream.GetChannel(), static_cast<uint32_t>(fadeIn));
  // Position order: selection start, then the request's position, then the pending position when
  // the chosen value is 0 or below.
  double position = request.selectionStart.value_or(request.position);
  if (position <= 0.0) position = request.pendingPosition;
  if (request.pendingFlags & kStartPaused) {
    // Moved without starting, then paused in place: not a sample is heard.
    if (position > 0.0) SeekChannelToRatio(stream.GetChannel(), position);
    return stream.Pause();
  }
  // Playing seeks through the stream itself, while the paused start above seeks the channel
  // directly.
  if (position > 0.0) stream.SeekToRatio(position);
  return stream.Play(false);
}

}  // namespace audio
