// Where a renderer's finished picture goes. A widget implements it by
// keeping the image and calling update(); it paints the image in its own
// paintEvent. Nothing is ever drawn onto a widget outside paintEvent. A
// renderer that knows which part of its picture changed passes that part,
// so the widget repaints (and the window system receives) only it.
#pragma once

#include <QImage>
#include <QRect>

namespace drawing {

class ImageTarget {
 public:
  virtual ~ImageTarget() = default;
  // The image is shared, not deep-copied; the renderer detaches on its next
  // drawing.
  virtual void SetImage(const QImage& image) = 0;
  // Only `changed` differs from the image set before (same size).
  virtual void SetImage(const QImage& image, const QRect& changed) {
    (void)changed;
    SetImage(image);
  }
};

}  // namespace drawing
