#include "controls/ImageBox.h"

#include <cstring>

#include <QPainter>

#include "platform/canvas/Canvas.h"

namespace controls {

using namespace canvas;
using namespace forms;

TImageBox::TImageBox(TPaintBox* box) : box_(box), savedPaint_(box->OnPaint) {
  box_->OnPaint = [this](TObject*) { Paint(); };
}

TImageBox::~TImageBox() { box_->OnPaint = savedPaint_; }

void TImageBox::SetImage(const QImage& image) { SetImage(image, image.rect()); }

void TImageBox::SetImage(const QImage& image, const QRect& changed) {
  if (image.isNull()) {
    image_ = QImage();
    source_ = nullptr;
    box_->update();
    return;
  }
  // A part only when the rest is already this source's: the analyzer and
  // the compositor take turns on pbViz.
  const bool sameSource = image.constBits() == source_ && image_.size() == image.size() &&
                          image_.format() == image.format() &&
                          image_.devicePixelRatio() == image.devicePixelRatio();
  source_ = image.constBits();
  const QRect part = changed.intersected(image.rect());
  if (!sameSource || part == image.rect() || image.depth() % 8 != 0) {
    const bool sameGeometry = image_.size() == image.size() && image_.format() == image.format() &&
                              image_.devicePixelRatio() == image.devicePixelRatio() &&
                              image_.bytesPerLine() == image.bytesPerLine();
    if (sameGeometry) {
      std::memcpy(image_.bits(), image.constBits(), std::size_t(image.sizeInBytes()));
    } else {
      image_ = image.copy();
    }
    box_->update();
    return;
  }
  if (part.isEmpty()) return;
  const int bytesPerPixel = image.depth() / 8;
  const std::size_t rowBytes = std::size_t(part.width()) * std::size_t(bytesPerPixel);
  for (int y = part.top(); y <= part.bottom(); ++y)
    std::memcpy(image_.scanLine(y) + part.left() * bytesPerPixel,
                image.constScanLine(y) + part.left() * bytesPerPixel, rowBytes);
  box_->update(part);
}

void TImageBox::Paint() {
  TCanvas* canvas = box_->Canvas();
  if (canvas == nullptr || canvas->Painter() == nullptr) return;
  QPainter& p = *canvas->Painter();
  p.fillRect(box_->rect(), Qt::black);
  if (!image_.isNull()) p.drawImage(0, 0, image_);
}

}  // namespace controls
