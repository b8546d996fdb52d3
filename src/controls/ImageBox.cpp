/*
 * Keeps a private copy of the last image in a paint box and repaints only what changed. The
 * one-argument SetImage finds changed pixels itself or copies everything; the two-argument one
 * copies a part only when the previous copy came from the same pixel buffer with the same
 * geometry. CopyPart writes rows into image_ and requests a partial update, and Paint draws image_
 * during the box's paint event.
 */
#include "controls/ImageBox.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <QPainter>

#include "platform/canvas/Canvas.h"

namespace controls {

using namespace canvas;
using namespace forms;

TImageBox::TImageBox(TPaintBox* box, Repaint repaint)
    : box_(box),
      repaint_(repaint),
      savedPaint_(box->OnPaint),
      savedOpaque_(box->testAttribute(Qt::WA_OpaquePaintEvent)) {
  // The previous handler and opaque flag were saved in the initialiser list; the destructor puts
  // both back.
  box_->OnPaint = [this](TObject*) { Paint(); };
  box_->setAttribute(Qt::WA_OpaquePaintEvent, true);
}

TImageBox::~TImageBox() {
  box_->OnPaint = savedPaint_;
  box_->setAttribute(Qt::WA_OpaquePaintEvent, savedOpaque_);
}

void TImageBox::SetImage(const QImage& image) {
  // With kWhole, changed stays empty and the whole image is copied; with kChangedPixels an empty
  // rectangle means no pixel differs, so nothing is copied or repainted, though source_ still
  // moves on.
  const std::optional<QRect> changed =
      repaint_ == Repaint::kChangedPixels ? ChangedPixels(image) : std::nullopt;
  if (!changed) {
    SetImage(image, image.rect());
    return;
  }
  // Compared with the picture shown, not with the source's last frame.
  source_ = image.constBits();
  if (!changed->isEmpty()) CopyPart(image, *changed);
}

std::optional<QRect> TImageBox::ChangedPixels(const QImage& image) const {
  if (image.isNull() || image_.isNull() || image_.size() != image.size() ||
      image_.format() != image.format() || image.depth() % 8 != 0 ||
      image_.devicePixelRatio() != image.devicePixelRatio())
    return std::nullopt;
  const int bytesPerPixel = image.depth() / 8;
  const std::size_t rowBytes = std::size_t(image.width()) * std::size_t(bytesPerPixel);
  int top = -1, bottom = -1, left = image.width(), right = -1;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* a = image.constScanLine(y);
    const uchar* b = image_.constScanLine(y);
    // Only the width * bytesPerPixel pixel bytes are compared, so row padding never counts as a
    // change.
    if (std::memcmp(a, b, rowBytes) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
    std::size_t first = 0, last = rowBytes - 1;
    while (a[first] == b[first]) ++first;
    while (a[last] == b[last]) --last;
    // Example with 4-byte pixels: first differing byte 9 and last 14 give columns 2 and 3. The
    // rectangle below takes inclusive corners.
    left = std::min(left, int(first) / bytesPerPixel);
    right = std::max(right, int(last) / bytesPerPixel);
  }
  if (top < 0) return QRect();
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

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
  // A full copy is made when the buffer is new or reshaped, when the part is the whole image, or
  // when pixels are not whole bytes.
  if (!sameSource || part == image.rect() || image.depth() % 8 != 0) {
    const bool sameGeometry = image_.size() == image.size() && image_.format() == image.format() &&
                              image_.devicePixelRatio() == image.devicePixelRatio() &&
                              image_.bytesPerLine() == image.bytesPerLine();
    // Matching row stride as well lets memcpy reuse image_'s buffer instead of allocating a new
    // image.
    if (sameGeometry) {
      std::memcpy(image_.bits(), image.constBits(), std::size_t(image.sizeInBytes()));
    } else {
      image_ = image.copy();
    }
    box_->update();
    return;
  }
  if (!part.isEmpty()) CopyPart(image, part);
}

void TImageBox::CopyPart(const QImage& image, const QRect& part) {
  const int bytesPerPixel = image.depth() / 8;
  const std::size_t rowBytes = std::size_t(part.width()) * std::size_t(bytesPerPixel);
  // Rows top to bottom inclusive, each from byte part.left() * bytesPerPixel; image and image_
  // share size and format on every path that reaches here.
  for (int y = part.top(); y <= part.bottom(); ++y)
    std::memcpy(image_.scanLine(y) + part.left() * bytesPerPixel,
                image.constScanLine(y) + part.left() * bytesPerPixel, rowBytes);
  box_->update(part);
}

void TImageBox::Paint() {
  TCanvas* canvas = box_->Canvas();
  if (canvas == nullptr || canvas->Painter() == nullptr) return;
  QPainter& p = *canvas->Painter();
  // Black shows wherever the image is smaller than the box or absent.
  p.fillRect(box_->rect(), Qt::black);
  if (!image_.isNull()) p.drawImage(0, 0, image_);
}

}  // namespace controls
