// A theme of saturated colours, one per element, and a player to drive the
// painted controls in tests.
#pragma once

#include <vector>

#include <QColor>
#include <QImage>

#include "controls/ColorSource.h"
#include "controls/PlayerView.h"

using namespace canvas;
using namespace controls;

namespace controlstest {

// Every element gets its own colour, derived from its number, so that a
// pixel tells which element painted it.
class SaturatedTheme : public TColorSource {
 public:
  TColor GetColor(int element) const override {
    return RGBToColor((element * 53) % 256, (element * 97) % 256, (element * 151) % 256);
  }
  bool IsDefined(int) const override { return true; }
  QColor Q(int element) const { return ToQColor(GetColor(element)); }
};

class FakePlayer : public TPlayerView {
 public:
  float volume = 1.0f;
  float muteVolume = 1.0f;
  bool muted = false;
  float dim = 1.0f;
  bool active = false;
  double position = 0;
  double length = 0;
  std::vector<int> applied;  // ApplyVolume's ms, in order

  float GetVolume() const override { return volume; }
  float GetMuteVolume() const override { return muteVolume; }
  bool IsMuted() const override { return muted; }
  float GetDim() const override { return dim; }
  float GetOutputVolume() const override { return muted ? 0.0f : volume * dim; }
  void SetVolume(float v, bool relative) override { volume = relative ? volume + v : v; }
  void ApplyVolume(int ms) override { applied.push_back(ms); }
  void SetMuteVolume(float v) override { muteVolume = v; }
  void SetMuted(bool m) override { muted = m; }
  bool StreamActive() const override { return active; }
  bool StreamPosition(double& seconds) const override {
    seconds = position;
    return active;
  }
  double StreamLength() const override { return length; }
};

inline QColor At(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

}  // namespace controlstest
