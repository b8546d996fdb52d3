// Label sizes remembered by text. The visualisation frame is drawn up to
// 66 times a second while its labels change at most ten times a second;
// asking the font for the same text's size each frame cost more than
// drawing the label. One cache wraps one measurer, which holds one font,
// so an entry stands for its text in that font.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <QSizeF>
#include <QString>

#include "platform/drawing/Drawing.h"

namespace render {

class CachedTextMeasurer : public drawing::TextMeasurer {
 public:
  // The texts remembered; the oldest one gives way to a new one.
  static constexpr std::size_t kCapacity = 8;

  explicit CachedTextMeasurer(std::unique_ptr<drawing::TextMeasurer> inner);
  // Not safe to call from two threads at once (the compositor's is main
  // thread only).
  QSizeF Measure(const QString& text) const override;

 private:
  std::unique_ptr<drawing::TextMeasurer> inner_;
  mutable std::vector<std::pair<QString, QSizeF>> entries_;  // oldest first
};

}  // namespace render
