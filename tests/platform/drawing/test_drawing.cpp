// The drawing adapter's conventions, each shown on a small image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include "platform/drawing/Drawing.h"
#include "platform/drawing/SystemColors.h"

using namespace canvas;
using namespace drawing;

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

// ---- Direct rasterising -------------------------------------------------------
//
// The adapter draws lines, polylines, polygons and rectangles itself when the
// painter draws plainly. A clip over the whole image makes the painter not
// plain, so the same calls then show what QPainter draws.

// Largest difference of any channel between two images of one size.
int MaxDifference(const QImage& a, const QImage& b, QPoint* where = nullptr) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
      if (d > worst) {
        worst = d;
        if (where) *where = QPoint(x, y);
      }
    }
  return worst;
}

// Draws into a copy of base twice: plainly, and through QPainter (clipped
// to the whole image).
template <typename Draw>
std::pair<QImage, QImage> DirectAndQt(const QImage& base, Draw draw) {
  QImage direct = base.copy(), qt = base.copy();
  {
    QPainter p(&direct);
    draw(p);
  }
  {
    QPainter p(&qt);
    p.setClipRect(qt.rect());
    draw(p);
  }
  return {direct, qt};
}

TEST(DirectRaster, AliasedAxisLinesHaveQPaintersPixels) {
  // Fractional ends (rounded half up), ends beyond the image, both
  // directions, solid and dashed, opaque and translucent pens.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> coord(-6, 46);
  std::vector<QLineF> lines;
  for (int i = 0; i < 60; ++i) {
    double a = coord(rng), b = coord(rng), m = coord(rng);
    if (i % 3 == 0) {  // quarter pixels hit the rounding edges
      a = std::round(a * 4) / 4;
      b = std::round(b * 4) / 4;
      m = std::round(m * 2) / 2;
    }
    lines.push_back(i % 2 ? QLineF(m, a, m, b) : QLineF(a, m, b, m));
  }
  const QPen pens[] = {drawing::MakePen(0xFFFF0000), drawing::MakePen(0x80208040),
                       drawing::MakePen(0xC0FFFFFF, 1, drawing::LineStyle::kDot),
                       drawing::MakePen(0xFF0000FF, 1, drawing::LineStyle::kDash),
                       drawing::MakePatternPen(0x90FF00FF, 1, {2, 3})};
  const QImage base = Blank(40, 40, qRgba(40, 80, 120, 200));
  for (const QPen& pen : pens) {
    for (const QLineF& l : lines) {
      // Line by line: in one drawLines call QPainter's stroker treats the
      // lines as a chain and adds a pixel where one "turns" into the next.
      auto [direct, qt] = DirectAndQt(base, [&](QPainter& p) {
        p.setPen(pen);
        drawing::DrawLines(p, {l});
      });
      QPoint at;
      ASSERT_EQ(MaxDifference(direct, qt, &at), 0)
          << "line " << l.x1() << "," << l.y1() << " -> " << l.x2() << "," << l.y2() << " at "
          << at.x() << "," << at.y() << ", dashes " << pen.dashPattern().size();
    }
  }
}

// Red coverage of row y (steep) or column x (shallow) of a white line on
// black: its sum and its centre.
std::pair<int, double> Coverage(const QImage& image, int index, bool row) {
  int sum = 0;
  double moment = 0;
  const int n = row ? image.width() : image.height();
  for (int k = 0; k < n; ++k) {
    const int c = qRed(row ? image.pixel(k, index) : image.pixel(index, k));
    sum += c;
    moment += c * double(k);
  }
  return {sum, sum ? moment / sum : -1.0};
}

TEST(DirectRaster, AntialiasedPolylinesSpreadOnePixelPerStep) {
  struct Case {
    std::vector<QPointF> points;
    bool steep;
  } cases[] = {
      {{{2.0, 2.0}, {6.3, 20.0}, {1.2, 35.0}}, true},    // a joint at row 20
      {{{30.5, 37.0}, {33.0, 3.0}}, true},               // upwards
      {{{0.0, 5.0}, {30.0, 12.4}, {39.0, 4.5}}, false},  // a joint at column 30
  };
  for (const Case& c : cases) {
    QImage image = Blank(40, 40, 0xFF000000);
    {
      QPainter p(&image);
      drawing::SetAntiAlias(p, true);
      p.setPen(drawing::MakePen(0xFFFFFFFF));
      drawing::DrawPolyline(p, c.points);
    }
    for (std::size_t s = 0; s + 1 < c.points.size(); ++s) {
      const QPointF a = c.points[s], b = c.points[s + 1];
      const double a0 = c.steep ? a.y() : a.x(), a1 = c.steep ? b.y() : b.x();
      for (int k = int(std::ceil(std::min(a0, a1))); k <= int(std::floor(std::max(a0, a1))); ++k) {
        const double f = (k - a0) / (a1 - a0);
        const double want = c.steep ? a.x() + f * (b.x() - a.x()) : a.y() + f * (b.y() - a.y());
        const auto [sum, centre] = Coverage(image, k, c.steep);
        // Once per step, joints included; centred on the line.
        EXPECT_NEAR(sum, 255, 2) << "step " << k;
        EXPECT_NEAR(centre, want, 0.02) << "step " << k;
      }
    }
  }
}

TEST(DirectRaster, PolygonFillsCoverTheirAreaLikeQPainter) {
  // A star with steep thin spikes, partly beyond every edge of the image.
  std::vector<QPointF> star;
  for (int i = 0; i < 46; ++i) {
    const double angle = i * 3.14159265358979 * 2 / 46;
    const double r = i % 2 ? 9.0 : 36.0 + (i % 5);
    star.emplace_back(32 + r * std::cos(angle), 24 + r * std::sin(angle) * 0.8);
  }
  drawing::PolygonFiller filler;
  const QImage base = Blank(64, 48, qRgba(60, 60, 60, 255));
  for (drawing::Argb colour : {0xFFFF00FFu, 0x8000C0FFu}) {
    auto [direct, qt] = DirectAndQt(base, [&](QPainter& p) {
      drawing::SetAntiAlias(p, true);
      filler.Fill(p, star.data(), star.size(), colour);
    });
    QPoint at;
    EXPECT_LE(MaxDifference(direct, qt, &at), 3) << at.x() << "," << at.y();
    EXPECT_EQ(direct.pixel(32, 24), qt.pixel(32, 24));  // inside
  }
  // A second fill with the same filler starts from clean cells.
  QImage twice = base.copy();
  {
    QPainter p(&twice);
    drawing::SetAntiAlias(p, true);
    const QPointF tri[] = {{2, 2}, {20, 2}, {2, 20}};
    filler.Fill(p, tri, 3, 0xFFFF0000);
  }
  EXPECT_EQ(twice.pixel(40, 30), base.pixel(40, 30));
  EXPECT_EQ(twice.pixel(4, 4), 0xFFFF0000u);
  // Nothing drawn, nothing broken: too few points, non-finite ones.
  QImage image = base.copy();
  {
    QPainter p(&image);
    drawing::SetAntiAlias(p, true);
    const QPointF bad[] = {{0, 0}, {std::nan(""), 5}, {1e300, -1e300}, {10, 40}};
    filler.Fill(p, bad, 2, 0xFFFF0000);
    filler.Fill(p, bad, 4, 0xFFFF0000);
  }
  EXPECT_EQ(image.pixel(63, 0), base.pixel(63, 0));
}

TEST(DirectRaster, RectanglesAndGradientsLikeQPainter) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> coord(-4, 36);
  const QImage base = Blank(32, 32, qRgba(200, 100, 50, 180));
  const QBrush brushes[] = {
      QBrush(drawing::ToQColor(0xFF00FF00)), QBrush(drawing::ToQColor(0x6000FF00)),
      drawing::LinearGradient(QPointF(0, 3), QPointF(0, 29), 0xFF000000, 0xFFFFFFFF),
      drawing::ReflectedGradient(QPointF(0, 0), QPointF(0, 11), 0xFF103050, 0x80F0D0B0),
      drawing::LinearGradient(QPointF(5, 30), QPointF(5, 2), 0xFFFF0000, 0xFF0000FF)};
  for (bool aa : {false, true}) {
    for (int i = 0; i < 40; ++i) {
      const QRectF rect(QPointF(coord(rng), coord(rng)), QPointF(coord(rng), coord(rng)));
      const QBrush& brush = brushes[i % std::size(brushes)];
      auto [direct, qt] = DirectAndQt(base, [&](QPainter& p) {
        drawing::SetAntiAlias(p, aa);
        drawing::FillRect(p, rect, brush);
      });
      // Aliased solid fills round their edges exactly as QPainter does;
      // gradients and anti-aliased edges may differ by rounding.
      const int tolerance = (!aa && i % std::size(brushes) < 2) ? 0 : 2;
      QPoint at;
      EXPECT_LE(MaxDifference(direct, qt, &at), tolerance)
          << aa << " " << i << " at " << at.x() << "," << at.y();
    }
  }
}

TEST(DirectRaster, OnlyPlainPaintersAreBypassed) {
  // A translated painter: the line must move with it.
  QImage moved = Blank(20, 10);
  {
    QPainter p(&moved);
    p.translate(3, 0);
    p.setPen(drawing::MakePen(0xFFFF0000));
    drawing::DrawLine(p, 2, 5, 10, 5);
  }
  EXPECT_EQ(moved.pixel(3, 5), 0xFF808080u);
  EXPECT_EQ(moved.pixel(12, 5), 0xFFFF0000u);
  // An image that is not premultiplied, and a wide pen, go through QPainter.
  QImage straight(20, 10, QImage::Format_ARGB32);
  straight.fill(0xFF808080);
  {
    QPainter p(&straight);
    p.setPen(drawing::MakePen(0x80FF0000));
    drawing::DrawLine(p, 2, 5, 10, 5);
    p.setPen(drawing::MakePen(0xFF0000FF, 3));
    drawing::DrawLine(p, 15, 0, 15, 10);
  }
  EXPECT_NEAR(qRed(straight.pixel(5, 5)), 192, 2);
  EXPECT_EQ(straight.pixel(14, 5), 0xFF0000FFu);
  EXPECT_EQ(straight.pixel(16, 5), 0xFF0000FFu);
}

TEST(DirectRaster, HugeAndNonFiniteCoordinatesStayDefined) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const QImage base = Blank(16, 12, 0xFF000000);
  auto draw = [&](auto&& paint) {
    QImage image = base.copy();
    {
      QPainter p(&image);
      paint(p);
    }
    return image;
  };
  auto lit = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != 0xFF000000u;
    return n;
  };
  const QPen white = drawing::MakePen(0xFFFFFFFF);

  // Far ends are held, not wrapped: the whole row or column, nothing else.
  for (bool aa : {false, true}) {
    const QImage row = draw([&](QPainter& p) {
      drawing::SetAntiAlias(p, aa);
      p.setPen(white);
      drawing::DrawLines(p, {QLineF(-1e300, 5, 1e300, 5)});
    });
    EXPECT_EQ(lit(row), 16) << aa;
    EXPECT_EQ(row.pixel(0, 5), 0xFFFFFFFFu) << aa;
    EXPECT_EQ(row.pixel(15, 5), 0xFFFFFFFFu) << aa;
    const QImage column = draw([&](QPainter& p) {
      drawing::SetAntiAlias(p, aa);
      p.setPen(white);
      drawing::DrawLines(p, {QLineF(7, 1e300, 7, -1e300)});
    });
    EXPECT_EQ(lit(column), 12) << aa;
    EXPECT_EQ(column.pixel(7, 0), 0xFFFFFFFFu) << aa;
  }
  // Ends so far apart that their difference overflows, and non-finite
  // ones: nothing is drawn rather than pixels at wrapped coordinates.
  const std::vector<QPointF> polylines[] = {
      {{-1e308, -1e308}, {1e308, 1e308}},
      {{-1e308, 1e308}, {1e308, -1e308}},
      {{3, 3}, {nan, 4}},
      {{inf, 2}, {3, 3}},
      {{1e300, 1e300}, {2e300, 3e300}},
  };
  for (const auto& points : polylines) {
    const QImage image = draw([&](QPainter& p) {
      drawing::SetAntiAlias(p, true);
      p.setPen(white);
      drawing::DrawPolyline(p, points);
    });
    EXPECT_EQ(lit(image), 0) << points[0].x() << "," << points[0].y();
  }

  // A rectangle far beyond every edge covers the image, also when its
  // width overflows to infinity; one with a NaN draws nothing.
  for (bool aa : {false, true}) {
    const QImage all = draw([&](QPainter& p) {
      drawing::SetAntiAlias(p, aa);
      drawing::FillRect(p, QRectF(QPointF(-1e308, -1e308), QPointF(1e308, 1e308)),
                        QBrush(Qt::white));
    });
    EXPECT_EQ(lit(all), 16 * 12) << aa;
    const QImage none = draw([&](QPainter& p) {
      drawing::SetAntiAlias(p, aa);
      drawing::FillRect(p, QRectF(QPointF(nan, 0), QPointF(5, 5)), QBrush(Qt::white));
    });
    EXPECT_EQ(lit(none), 0) << aa;
  }

  // An edge whose height is a denormal: its slope overflows to infinity.
  drawing::PolygonFiller filler;
  const QPointF sliver[] = {{0, 1e-310}, {15, 2e-310}, {0, 11}};
  const QImage filled = draw([&](QPainter& p) {
    drawing::SetAntiAlias(p, true);
    filler.Fill(p, sliver, 3, 0xFFFFFFFF);
  });
  EXPECT_EQ(filled.pixel(0, 9), 0xFFFFFFFFu);
  EXPECT_EQ(filled.pixel(5, 2), 0xFFFFFFFFu);
  EXPECT_EQ(filled.pixel(14, 9), 0xFF000000u);

  // A far vertex keeps its edges (their sums overflow, the points do
  // not); a non-finite one is left out and the outline stays closed. Both
  // give the band between y = x and y = x + 11, not whole rows.
  const QPointF far[] = {{0, 0}, {1e308, 1e308}, {0, 11}};
  const QPointF gap[] = {{0, 0}, {nan, 3}, {40, 40}, {inf, 0}, {29, 40}, {0, 11}};
  for (const auto& [points, n] : {std::pair{far, 3}, std::pair{gap, 6}}) {
    const QImage band = draw([&](QPainter& p) {
      drawing::SetAntiAlias(p, true);
      filler.Fill(p, points, std::size_t(n), 0xFFFFFFFF);
    });
    EXPECT_EQ(band.pixel(3, 8), 0xFFFFFFFFu) << n;
    EXPECT_EQ(band.pixel(14, 2), 0xFF000000u) << n;
    EXPECT_EQ(band.pixel(1, 11), 0xFFFFFFFFu) << n;
  }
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
