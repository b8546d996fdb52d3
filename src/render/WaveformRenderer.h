// The waveform picture of the file loaded for playback: an envelope of its
// peak points per channel lane in one of six styles, or, for tracker music
// in the events view, its note events as short lines in rows.
//
// The peak scanner publishes points into the shared PeakResults map while
// it scans; Render reads the map under its lock for the whole render and,
// when not forced, resets the map's event afterwards, so that a change
// published meanwhile waits for the lock and signals again. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include <QImage>

#include "audio/PeakTypes.h"
#include "render/VizSettings.h"

namespace render {

class Theme;

// Position in the file of column x of a view width pixels wide that shows
// [start, end]: clamped to 0..1 (clamped tells whether it had to be). 0 for
// a zero width or an empty range.
double XToPosition(double x, double width, double start = 0.0, double end = 1.0,
                   bool* clamped = nullptr);

// The peak values at position, interpolated linearly between the
// neighbouring points (copied from the lower one when within 1 % of it).
// False when there is no point at or after position, none before it, or
// position is exactly the last point's.
bool InterpolatePeak(const std::vector<audio::peakDataItem_t>& points, double position,
                     audio::peakDataItem_t& out, bool withRms, int channels);
// Channel 0 becomes the union of the channels' ranges.
void MergeChannels(audio::peakDataItem_t& point, bool withRms, int channels);
// Channel 0 becomes the average of the channels, clamped to -1..1.
void MixChannels(audio::peakDataItem_t& point, bool withRms, int channels);

// One lane per channel (at most 8), or one with mono merge or mix.
int WaveformLaneCount(std::uint32_t channels, std::uint32_t waveformFlags);

// Draws the whole picture into image (its size is the picture's). Without
// a result only the background is drawn.
void DrawWaveformPicture(QImage& image, const VizSettings& settings, const Theme& theme,
                         const audio::PeakScanResult* result, double start = 0.0, double end = 1.0,
                         bool withRms = false);

class WaveformRenderer {
 public:
  WaveformRenderer(const VizSettings& settings, const Theme& theme, audio::PeakResults& peaks)
      : settings_(settings), theme_(theme), peaks_(peaks) {}

  // Makes a new width x height picture of cid's peaks when force is true or
  // the map's event is set. Nothing happens for cid 0 or a size below 1;
  // an unforced render also waits for the cid to appear. Returns whether
  // the picture was replaced.
  bool Render(bool force, std::uint64_t cid, int width, int height);
  const QImage& GetPicture() const { return picture_; }
  void DropPicture() { picture_ = QImage(); }

  // The part of the file the view shows; 0..1 unless set.
  void SetVisibleRange(double start, double end) {
    start_ = start;
    end_ = end;
  }
  // Interpolates the RMS values too (nothing draws them).
  void SetRmsMode(bool on) { rms_ = on; }

 private:
  const VizSettings& settings_;
  const Theme& theme_;
  audio::PeakResults& peaks_;
  QImage picture_;
  double start_ = 0.0;
  double end_ = 1.0;
  bool rms_ = false;
};

}  // namespace render
