// The one place that knows how the renderers' drawing model maps onto
// QPainter on a QImage.
//
// The renderers think in ARGB words (0xAARRGGBB, not premultiplied), pens
// with named dash styles, gradients that tile and flip, cardinal splines and
// text placed by its top-left corner. Every convention difference lives
// here so that the renderers read like their drawing model:
//   - ARGB <-> QColor and QRgb; TColor (0x00BBGGRR) goes through the
//     canvas's own conversion;
//   - Clear replaces pixels (CompositionMode_Source) instead of blending;
//   - dotted, dashed and the custom patterns are counted in pen widths with
//     flat caps;
//   - anti-aliased thin lines are moved by half a pixel so that a line at an
//     integer coordinate covers one pixel row instead of two half rows;
//   - a gradient that tiles and flips is a reflected gradient;
//   - a cardinal spline becomes cubic Béziers;
//   - fonts are family lists in pixels, text starts at its top-left corner.
// Coordinates are logical pixels. Main thread only, like QPainter.
//
// One-pixel lines and polylines, polygon fills and rectangles of one colour
// or a vertical gradient bypass QPainter when the painter draws plainly (an
// ARGB32 premultiplied image, no transform, clip or opacity, source-over;
// see DirectRaster.h for why). Aliased lines and rectangles come out with
// QPainter's pixels; anti-aliased ones and gradients within a few levels.
// Any other painter or pen goes through QPainter as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "platform/canvas/Color.h"

class QPainter;
class QPainterPath;

namespace drawing {

namespace raster {
class PolygonFill;
}

using Argb = std::uint32_t;  // 0xAARRGGBB, alpha not premultiplied

// QRgb has the same layout; the two names keep intent visible.
constexpr QRgb ToQRgb(Argb argb) { return argb; }
constexpr Argb MakeArgb(int a, int r, int g, int b) {
  return Argb(a & 0xFF) << 24 | Argb(r & 0xFF) << 16 | Argb(g & 0xFF) << 8 | Argb(b & 0xFF);
}
constexpr int AlphaOf(Argb argb) { return int(argb >> 24); }
constexpr int RedOf(Argb argb) { return int((argb >> 16) & 0xFF); }
constexpr int GreenOf(Argb argb) { return int((argb >> 8) & 0xFF); }
constexpr int BlueOf(Argb argb) { return int(argb & 0xFF); }
// The same colour with another alpha.
constexpr Argb WithAlpha(Argb argb, int alpha) {
  return (argb & 0x00FFFFFFu) | Argb(alpha & 0xFF) << 24;
}

QColor ToQColor(Argb argb);
Argb FromQColor(const QColor& color);
// A TColor as an opaque ARGB word (system colours resolved by the canvas).
Argb FromTColor(canvas::TColor color);

// The surface every renderer draws into. Null when it cannot be allocated;
// sizes below 1 are not allowed and give a null image too.
QImage CreateSurface(int width, int height);

// Every pixel becomes exactly this colour, alpha included.
void Clear(QPainter& painter, Argb argb);

enum class LineStyle { kSolid, kDot, kDash };

// Solid, dot ({1, 1}) or dash ({3, 1}), flat caps.
QPen MakePen(Argb argb, qreal width = 1.0, LineStyle style = LineStyle::kSolid);
// A custom dash pattern in pen widths (dash, gap, dash, ...), flat caps.
QPen MakePatternPen(Argb argb, qreal width, std::initializer_list<qreal> pattern);

// Anti-aliasing on or off; the half-pixel shift of the line helpers follows it.
void SetAntiAlias(QPainter& painter, bool on);
bool IsAntiAliased(const QPainter& painter);

// Lines with the painter's pen, shifted onto pixel centres when
// anti-aliasing is on. A line of zero length draws nothing (Qt would draw
// its point).
void DrawLine(QPainter& painter, qreal x1, qreal y1, qreal x2, qreal y2);
void DrawLines(QPainter& painter, const std::vector<QLineF>& lines);
void DrawPolyline(QPainter& painter, const std::vector<QPointF>& points);
// The outline of a path with the painter's pen, shifted like the lines.
void StrokePath(QPainter& painter, const QPainterPath& path);

// Fills closed polygons in one solid colour with the non-zero rule,
// anti-aliased when the painter is (pixel x, y is the square from x, y to
// x + 1, y + 1, as for QPainter's fills). Keeps its scratch space from one
// fill to the next, so a renderer that fills every frame holds one.
class PolygonFiller {
 public:
  PolygonFiller();
  ~PolygonFiller();
  PolygonFiller(const PolygonFiller&) = delete;
  PolygonFiller& operator=(const PolygonFiller&) = delete;

  void Fill(QPainter& painter, const QPointF* points, std::size_t count, Argb argb);

 private:
  std::unique_ptr<raster::PolygonFill> fill_;
};

// QPainter::fillRect, drawn directly for a brush of one colour or a linear
// gradient running straight down or up when the painter draws plainly
// (aliased, the edges round to whole pixels as QPainter rounds them).
void FillRect(QPainter& painter, const QRectF& rect, const QBrush& brush);

// Linear gradient from `from` (first colour) to `to` (second colour), the
// colours held beyond both ends.
QBrush LinearGradient(QPointF from, QPointF to, Argb first, Argb second);
// The same, mirrored at every repeat: first at `from`, second at `to`, first
// again at to + (to - from), and so on.
QBrush ReflectedGradient(QPointF from, QPointF to, Argb first, Argb second);
// A linear gradient whose blend follows a bell curve peaking at focus
// (0..1) with the given scale (0..1), approximated by extra stops.
QBrush BellGradient(QPointF from, QPointF to, Argb first, Argb second, qreal focus, qreal scale);

// Appends a cardinal spline through points to path: a move to the first
// point when the path is empty, else a line to it, then one cubic Bézier
// per segment with controls P[i] +- (tension / 3) * (P[i+1] - P[i-1]), the
// end points repeated at both ends.
void AddCardinalSpline(QPainterPath& path, const QPointF* points, std::size_t count,
                       qreal tension = 0.5);

// The points of a path of one subpath, its curves cut into straight
// pieces that stray at most tolerance pixels from them (finer than
// QPainterPath::toFillPolygon, whose pieces show on a filled curve).
void FlattenPath(const QPainterPath& path, std::vector<QPointF>& out, qreal tolerance = 0.1);

// Fonts by family preference list, in pixels.
QFont MakeFont(std::initializer_list<const char*> families, int pixelSize, bool bold = false);

// Text sizes, behind an interface so that layouts can be tested with fixed
// sizes.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual QSizeF Measure(const QString& text) const = 0;
};

class FontTextMeasurer : public TextMeasurer {
 public:
  explicit FontTextMeasurer(const QFont& font) : font_(font) {}
  QSizeF Measure(const QString& text) const override;

 private:
  QFont font_;
};

// One line of text, no wrapping, its bounding box starting at topLeft.
void DrawText(QPainter& painter, const QFont& font, QPointF topLeft, const QString& text,
              Argb argb);

QString ToQString(std::wstring_view text);

}  // namespace drawing
