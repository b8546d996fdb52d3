// Where a renderer's finished picture goes. A widget implements it by
// keeping the image and calling update(); it paints the image in its own
// paintEvent. Nothing is ever drawn onto a widget outside paintEvent.
#pragma once

#include <QImage>

namespace drawing {

class ImageTarget {
 public:
  virtual ~ImageTarget() = default;
  // The image is shared, not deep-copied; the renderer detaches on its next
  // drawing.
  virtual void SetImage(const QImage& image) = 0;
};

}  // namespace drawing
