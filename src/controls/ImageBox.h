// A paint box that shows a finished image: the visualisation's frame or
// the level meter's picture. SetImage keeps a copy of the image of its own
// (so the renderer draws its next frame in place, without detaching) and
// asks for a repaint of what changed: with a changed rectangle only that
// part is copied and repainted, so the window system receives only it. The
// box's paint event fills black and draws the image at its top-left
// corner, so nothing is drawn outside a paint event. It covers the whole
// box, so Qt paints nothing beneath it (an opaque paint event).
//
// A box made with Repaint::kChangedPixels finds the changed part itself when
// handed a whole image: the bounding box of the pixels that differ from the
// picture shown, and nothing at all when none does (a small picture drawn
// every frame whose pixels mostly stay: the level meter).
//
// The main window makes one for pbViz and one for pbLevelMeter after
// creating them and hands it to the compositor's caller and to the
// meter's BlitTo. The box must outlive it; it restores the box's previous
// paint handler when it goes. Main thread only.
#pragma once

#include <optional>

#include <QImage>

#include "platform/drawing/ImageTarget.h"
#include "platform/forms/StdCtrls.h"

namespace controls {

class TImageBox : public drawing::ImageTarget {
 public:
  enum class Repaint { kWhole, kChangedPixels };

  explicit TImageBox(forms::TPaintBox* box, Repaint repaint = Repaint::kWhole);
  ~TImageBox() override;
  TImageBox(const TImageBox&) = delete;
  TImageBox& operator=(const TImageBox&) = delete;

  void SetImage(const QImage& image) override;
  void SetImage(const QImage& image, const QRect& changed) override;
  const QImage& Image() const { return image_; }

 private:
  void Paint();
  // The bounding box of the pixels where `image` differs from image_ (empty
  // when none does); nothing when the two cannot be compared.
  std::optional<QRect> ChangedPixels(const QImage& image) const;
  // Copies `part` of the image into image_ and repaints it.
  void CopyPart(const QImage& image, const QRect& part);

  forms::TPaintBox* box_;
  Repaint repaint_;
  forms::TNotifyEvent savedPaint_;
  bool savedOpaque_;
  QImage image_;
  const uchar* source_ = nullptr;  // the pixels image_ was last copied from
};

}  // namespace controls
