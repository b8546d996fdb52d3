// The paint box that shows a finished image: black around it, the image at
// the top left, painted only in the paint event.
#include <vector>

#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>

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

// Records the region of every paint event the box receives.
class PaintRegions : public QObject {
 public:
  std::vector<QRegion> regions;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(e)->region());
    return false;
  }
};

// A box that finds the changed pixels itself repaints only their bounding
// box, nothing when no pixel changed, and shows the new picture whole.
TEST(ImageBox, RepaintsOnlyTheChangedPixels) {
  struct Case {
    const char* what;
    std::vector<QPoint> changed;
    QRegion repainted;
  };
  const std::vector<Case> cases = {
      {"no pixel changed", {}, QRegion()},
      {"one pixel", {{3, 4}}, QRegion(3, 4, 1, 1)},
      {"the box spans them", {{1, 9}, {7, 2}}, QRegion(1, 2, 7, 8)},
      {"the corners", {{0, 0}, {15, 11}}, QRegion(0, 0, 16, 12)},
  };
  TForm form;
  form.SetBounds(0, 0, 60, 40);
  auto* box = new TPaintBox(&form);
  box->SetBounds(0, 0, 16, 12);
  TImageBox target(box, TImageBox::Repaint::kChangedPixels);
  QImage picture(16, 12, QImage::Format_RGB32);  // one buffer drawn in place
  picture.fill(qRgb(0, 0, 200));
  target.SetImage(picture);
  form.Show();
  Pump();
  PaintRegions paints;
  box->installEventFilter(&paints);
  QRgb colour = qRgb(10, 200, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    paints.regions.clear();
    colour ^= 0x00ffffff;
    for (const QPoint& p : c.changed) picture.setPixel(p, colour);
    target.SetImage(picture);
    Pump();
    QRegion repainted;
    for (const QRegion& r : paints.regions) repainted += r;
    EXPECT_EQ(repainted, c.repainted);
    EXPECT_EQ(target.Image(), picture);
    EXPECT_EQ(box->grab().toImage().convertToFormat(QImage::Format_RGB32), picture);
  }
  // Another size is handed over whole.
  paints.regions.clear();
  box->SetBounds(0, 0, 20, 12);
  QImage wider(20, 12, QImage::Format_RGB32);
  wider.fill(qRgb(200, 0, 0));
  target.SetImage(wider);
  Pump();
  ASSERT_FALSE(paints.regions.empty());
  EXPECT_EQ(paints.regions.back(), QRegion(0, 0, 20, 12));
  EXPECT_EQ(target.Image(), wider);
  box->removeEventFilter(&paints);
}

}  // namespace
