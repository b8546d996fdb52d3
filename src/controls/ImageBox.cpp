#include "controls/ImageBox.h"

#include <QPainter>

#include "platform/canvas/Canvas.h"

TImageBox::TImageBox(TPaintBox* box) : box_(box), savedPaint_(box->OnPaint) {
  box_->OnPaint = [this](TObject*) { Paint(); };
}

TImageBox::~TImageBox() { box_->OnPaint = savedPaint_; }

void TImageBox::SetImage(const QImage& image) {
  image_ = image;
  box_->update();
}

void TImageBox::Paint() {
  TCanvas* canvas = box_->Canvas();
  if (canvas == nullptr || canvas->Painter() == nullptr) return;
  QPainter& p = *canvas->Painter();
  p.fillRect(box_->rect(), Qt::black);
  if (!image_.isNull()) p.drawImage(0, 0, image_);
}
