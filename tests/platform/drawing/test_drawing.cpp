// The drawing adapter's conventions, each shown on a small image.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include "platform/drawing/Drawing.h"
#include "platform/drawing/SystemColors.h"

namespace {

using drawing::Argb;

QImage Blank(int w, int h, QRgb fill = 0xFF808080) {
  QImage image = drawing::CreateSurface(w, h);
  image.fill(fill);
  return image;
}

TEST(Drawing, ColourLayouts) {
  const Argb argb = 0x80102030;
  const QColor q = drawing::ToQColor(argb);
  EXPECT_EQ(q.alpha(), 0x80);
  EXPECT_EQ(q.red(), 0x10);
  EXPECT_EQ(q.blue(), 0x30);
  EXPECT_EQ(drawing::FromQColor(q), argb);
  EXPECT_EQ(drawing::ToQRgb(argb), qRgba(0x10, 0x20, 0x30, 0x80));
  EXPECT_EQ(drawing::FromTColor(RGBToColor(0x10, 0x20, 0x30)), 0xFF102030u);  // 0x00BBGGRR
  EXPECT_EQ(drawing::WithAlpha(0xFF102030, 7), 0x07102030u);
  EXPECT_TRUE(drawing::CreateSurface(0, 5).isNull());
  EXPECT_EQ(drawing::CreateSurface(3, 2).format(), QImage::Format_ARGB32_Premultiplied);
}

TEST(Drawing, ClearReplacesInsteadOfBlending) {
  QImage image = Blank(4, 4);
  {
    QPainter p(&image);
    drawing::Clear(p, 0x40FF0000);
  }
  const QColor c = image.pixelColor(1, 1);  // not premultiplied
  EXPECT_EQ(c.alpha(), 0x40);
  EXPECT_NEAR(c.red(), 255, 4);
  EXPECT_EQ(c.green(), 0);
}

TEST(Drawing, LinesSitOnPixelsWithAndWithoutSmoothing) {
  for (bool aa : {false, true}) {
    QImage image = Blank(20, 10);
    {
      QPainter p(&image);
      drawing::SetAntiAlias(p, aa);
      p.setPen(drawing::MakePen(0xFFFF0000));
      drawing::DrawLine(p, 2, 5, 18, 5);
      drawing::DrawLine(p, 1, 1, 1, 1);  // zero length: nothing
    }
    EXPECT_EQ(image.pixel(10, 5), 0xFFFF0000u) << aa;
    EXPECT_EQ(image.pixel(10, 4), 0xFF808080u) << aa;
    EXPECT_EQ(image.pixel(10, 6), 0xFF808080u) << aa;
    EXPECT_EQ(image.pixel(1, 1), 0xFF808080u) << aa;
  }
}

TEST(Drawing, DashPatterns) {
  struct Case {
    QPen pen;
    QList<qreal> pattern;
  } cases[] = {{drawing::MakePen(0xFF000000, 1, drawing::LineStyle::kDot), {1, 1}},
               {drawing::MakePen(0xFF000000, 1, drawing::LineStyle::kDash), {3, 1}},
               {drawing::MakePatternPen(0xFF000000, 1, {2, 3}), {2, 3}}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.pen.dashPattern(), c.pattern);
    EXPECT_EQ(c.pen.capStyle(), Qt::FlatCap);
  }
  EXPECT_EQ(drawing::MakePen(0xFF000000).style(), Qt::SolidLine);

  // {2, 3} on an aliased line: two on, three off.
  QImage image = Blank(20, 3, 0xFFFFFFFF);
  {
    QPainter p(&image);
    p.setPen(drawing::MakePatternPen(0xFF000000, 1, {2, 3}));
    drawing::DrawLine(p, 0, 1, 20, 1);
  }
  std::string row;
  for (int x = 0; x < 10; ++x) row += image.pixel(x, 1) == 0xFF000000u ? '#' : '.';
  EXPECT_EQ(row, "##...##...");
}

TEST(Drawing, ReflectedGradientRunsToTheMiddleAndBack) {
  QImage image = Blank(4, 101);
  {
    QPainter p(&image);
    p.fillRect(image.rect(),
               drawing::ReflectedGradient(QPointF(0, 0), QPointF(0, 50), 0xFF000000, 0xFFC8C8C8));
  }
  EXPECT_LE(qRed(image.pixel(1, 0)), 3);
  EXPECT_NEAR(qRed(image.pixel(1, 50)), 200, 3);
  EXPECT_NEAR(qRed(image.pixel(1, 25)), 100, 4);
  EXPECT_NEAR(qRed(image.pixel(1, 75)), qRed(image.pixel(1, 24)), 2);  // mirrored at 50
  EXPECT_LE(qRed(image.pixel(1, 100)), 6);
}

TEST(Drawing, CardinalSplinePassesThroughItsPoints) {
  const QPointF pts[] = {{0, 0}, {10, 10}, {20, 0}, {30, 10}};
  QPainterPath path;
  drawing::AddCardinalSpline(path, pts, 4, 0.5);
  ASSERT_EQ(path.elementCount(), 1 + 3 * 3);
  // Segment 1 (P1 -> P2): controls P1 + (t/3)(P2 - P0), P2 - (t/3)(P3 - P1).
  EXPECT_EQ(QPointF(path.elementAt(4)), QPointF(10 + 20 / 6.0, 10));
  EXPECT_EQ(QPointF(path.elementAt(5)), QPointF(20 - 20 / 6.0, 0));
  EXPECT_EQ(QPointF(path.elementAt(6)), pts[2]);
  EXPECT_EQ(QPointF(path.elementAt(9)), pts[3]);
  // The first segment repeats the first point as its predecessor.
  EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(10 / 6.0, 10 / 6.0));
  drawing::AddCardinalSpline(path, pts, 0);  // nothing to add
  EXPECT_EQ(path.elementCount(), 10);
}

TEST(Drawing, BellGradientEndsAtItsColours) {
  QImage image = Blank(2, 101);
  {
    QPainter p(&image);
    p.fillRect(image.rect(), drawing::BellGradient(QPointF(0, 0), QPointF(0, 100), 0xFF000000,
                                                   0xFFFF0000, 1.0, 1.0));
  }
  EXPECT_LE(qRed(image.pixel(0, 0)), 3);
  EXPECT_GE(qRed(image.pixel(0, 100)), 250);
  EXPECT_LT(qRed(image.pixel(0, 20)), qRed(image.pixel(0, 80)));
}

TEST(Drawing, TextStartsAtItsTopLeftCorner) {
  const QFont font = drawing::MakeFont({"Tahoma", "DejaVu Sans"}, 14);
  EXPECT_EQ(font.pixelSize(), 14);
  EXPECT_EQ(font.families().first(), "Tahoma");
  const QSizeF size = drawing::FontTextMeasurer(font).Measure("Hz");
  EXPECT_GT(size.width(), 0);
  EXPECT_GT(size.height(), 0);
  QImage image = Blank(60, 40, 0xFFFFFFFF);
  {
    QPainter p(&image);
    drawing::DrawText(p, font, QPointF(10, 10), "HHH", 0xFF000000);
  }
  int top = 40, left = 60;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x)
      if (qRed(image.pixel(x, y)) < 128) {
        top = std::min(top, y);
        left = std::min(left, x);
      }
  EXPECT_GE(top, 10);
  EXPECT_LE(top, 16);
  EXPECT_GE(left, 10);
  EXPECT_LE(left, 13);
}

TEST(SystemColors, RolesOfThePalette) {
  QPalette palette;
  palette.setColor(QPalette::Active, QPalette::Base, QColor(1, 2, 3));
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(4, 5, 6));
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor(7, 8, 9));
  palette.setColor(QPalette::Active, QPalette::Shadow, QColor(10, 11, 12));
  const QPalette saved = QGuiApplication::palette();
  QGuiApplication::setPalette(palette);
  drawing::PaletteSystemColors colours;
  EXPECT_EQ(colours.GetSysColor(drawing::kSysWindow), RGBToColor(1, 2, 3));
  EXPECT_EQ(colours.GetSysColor(drawing::kSysHighlight), RGBToColor(4, 5, 6));
  EXPECT_EQ(colours.GetSysColor(drawing::kSysGrayText), RGBToColor(7, 8, 9));
  EXPECT_EQ(colours.GetSysColor(drawing::kSysWindowFrame), RGBToColor(10, 11, 12));
  EXPECT_EQ(colours.GetSysColor(-1), 0u);
  EXPECT_EQ(colours.GetSysColor(drawing::kSysColorCount), 0u);
  QGuiApplication::setPalette(saved);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
