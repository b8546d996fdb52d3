// The level meter: one vertical bar per channel of the playing stream (at
// most 8) on a -65..0 dB scale. Update reads the last 50 ms of samples and
// smooths each channel's positive peak in decibels; Render draws the bars.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "render/ChannelData.h"
#include "render/GraphicsObject.h"

namespace render {

struct ChannelLevel {
  float peak = 0.0f;   // linear, 0 or more
  float db = -150.0f;  // -150 = silence
  float jump = 0.0f;   // |new dB - previous dB| of the last update
  Smoother smoothed{0.95f, -150.0f};
  Smoother spare{0.95f, 0.0f};  // kept for the layout; nothing reads it

  // Negative, NaN and infinite samples count as 0.
  void AddSample(float sample) {
    if (sample > peak && sample <= 3.4e38f) peak = sample;
  }
  void Update();
};

class GoLevelMeter : public GraphicsObject {
 public:
  static constexpr int kMaxChannels = 8;
  static constexpr float kFloorDb = -65.0f;

  GoLevelMeter(const Theme& theme, ChannelDataSource* source);
  ~GoLevelMeter() override;

  // The playing channel; false (and no channel) without one or when it has
  // no channels.
  bool SetChannel(ChannelDataSource::Handle channel);
  // One smoothing step towards silence for every bar.
  void ResetLevels();
  bool Update();
  bool Render() override;

  // The leveler's remains: the target is kept (0..1) and the gain is
  // always 1.0, so choosing a leveler setting sets the volume to 100 %.
  void SetLevelerTarget(float target);
  float GetLevelerTarget() const { return levelerTarget_; }
  float GetLevelerGain() const { return levelerGain_; }

  const std::vector<ChannelLevel>& GetLevels() const { return levels_; }

 private:
  ChannelDataSource* source_;
  std::vector<ChannelLevel> levels_;
  std::vector<float> buffer_;
  ChannelDataSource::Handle channel_ = 0;
  float levelerGain_ = 1.0f;
  float levelerTarget_ = 0.5f;
};

}  // namespace render
