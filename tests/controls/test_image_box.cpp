// The paint box that shows a finished image: black around it, the image at
// the top left, painted only in the paint event.
#include <QImage>

#include "controls/ImageBox.h"
#include "platform/forms/FormsTestApp.h"

using namespace forms;
using namespace controls;

using namespace formstest;

namespace {

TEST(ImageBox, PaintsBlackThenTheImage) {
  TForm form;
  auto* box = new TPaintBox(&form);
  box->SetBounds(0, 0, 40, 20);
  int ownPaints = 0;
  box->OnPaint = [&](TObject*) { ++ownPaints; };
  {
    TImageBox target(box);
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgb(255, 0, 0));
    const int before = box->PaintCount();
    target.SetImage(image);
    EXPECT_EQ(box->PaintCount(), before);  // nothing drawn outside the paint event
    const QImage shot = box->grab().toImage();
    EXPECT_EQ(shot.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(30, 5), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(5, 15), qRgb(0, 0, 0));
    EXPECT_EQ(ownPaints, 0);
  }
  box->grab();  // the box's own handler is back
  EXPECT_EQ(ownPaints, 1);
}

}  // namespace
