#include "platform/drawing/Drawing.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "platform/canvas/Canvas.h"

namespace drawing {

QColor ToQColor(Argb argb) {
  return QColor(RedOf(argb), GreenOf(argb), BlueOf(argb), AlphaOf(argb));
}

Argb FromQColor(const QColor& color) {
  QColor rgb = color.toRgb();
  return MakeArgb(rgb.alpha(), rgb.red(), rgb.green(), rgb.blue());
}

Argb FromTColor(TColor color) {
  TColor c = ColorToRGB(color);
  if (c == clNone) return 0;
  return MakeArgb(255, GetRValue(c), GetGValue(c), GetBValue(c));
}

QImage CreateSurface(int width, int height) {
  if (width < 1 || height < 1) return QImage();
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return image;
  image.fill(Qt::transparent);
  return image;
}

void Clear(QPainter& painter, Argb argb) {
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.resetTransform();
  painter.setClipping(false);
  const QPaintDevice* device = painter.device();
  painter.fillRect(QRect(0, 0, device->width(), device->height()), ToQColor(argb));
  painter.restore();
}

namespace {

// One-pixel pens go through Qt's cosmetic line rasteriser, several times
// faster than stroking a polygon outline; nothing here is drawn under a
// scaling transform, so the look is the same.
void SetWidth(QPen& pen, qreal width) {
  pen.setWidthF(width);
  pen.setCosmetic(width == 1.0);
}

}  // namespace

QPen MakePen(Argb argb, qreal width, LineStyle style) {
  QPen pen(ToQColor(argb));
  SetWidth(pen, width);
  pen.setCapStyle(Qt::FlatCap);
  switch (style) {
    case LineStyle::kDot:
      pen.setDashPattern({1.0, 1.0});
      break;
    case LineStyle::kDash:
      pen.setDashPattern({3.0, 1.0});
      break;
    case LineStyle::kSolid:
      break;
  }
  return pen;
}

QPen MakePatternPen(Argb argb, qreal width, std::initializer_list<qreal> pattern) {
  QPen pen(ToQColor(argb));
  SetWidth(pen, width);
  pen.setCapStyle(Qt::FlatCap);
  QList<qreal> dashes(pattern.begin(), pattern.end());
  if (dashes.size() >= 2 && dashes.size() % 2 == 0) pen.setDashPattern(dashes);
  return pen;
}

void SetAntiAlias(QPainter& painter, bool on) { painter.setRenderHint(QPainter::Antialiasing, on); }

bool IsAntiAliased(const QPainter& painter) {
  return painter.testRenderHint(QPainter::Antialiasing);
}

namespace {

// Aliased rasterising already puts a line at an integer coordinate onto
// that pixel; anti-aliased rasterising centres it on the pixel edge.
qreal PixelOffset(const QPainter& painter) { return IsAntiAliased(painter) ? 0.5 : 0.0; }

}  // namespace

void DrawLine(QPainter& painter, qreal x1, qreal y1, qreal x2, qreal y2) {
  if (x1 == x2 && y1 == y2) return;
  const qreal o = PixelOffset(painter);
  painter.drawLine(QLineF(x1 + o, y1 + o, x2 + o, y2 + o));
}

void DrawLines(QPainter& painter, const std::vector<QLineF>& lines) {
  if (lines.empty()) return;
  const qreal o = PixelOffset(painter);
  bool degenerate = false;
  for (const QLineF& l : lines) degenerate |= l.p1() == l.p2();
  if (o == 0.0 && !degenerate) {
    painter.drawLines(lines.data(), int(lines.size()));
    return;
  }
  std::vector<QLineF> drawn;
  drawn.reserve(lines.size());
  for (const QLineF& l : lines)
    if (l.p1() != l.p2()) drawn.push_back(l.translated(o, o));
  if (!drawn.empty()) painter.drawLines(drawn.data(), int(drawn.size()));
}

void DrawPolyline(QPainter& painter, const std::vector<QPointF>& points) {
  if (points.size() < 2) return;
  const qreal o = PixelOffset(painter);
  if (o == 0.0) {
    painter.drawPolyline(points.data(), int(points.size()));
    return;
  }
  painter.save();
  painter.translate(o, o);
  painter.drawPolyline(points.data(), int(points.size()));
  painter.restore();
}

void StrokePath(QPainter& painter, const QPainterPath& path) {
  const qreal o = PixelOffset(painter);
  painter.save();
  painter.translate(o, o);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  painter.restore();
}

QBrush LinearGradient(QPointF from, QPointF to, Argb first, Argb second) {
  QLinearGradient g(from, to);
  g.setColorAt(0.0, ToQColor(first));
  g.setColorAt(1.0, ToQColor(second));
  g.setSpread(QGradient::PadSpread);
  return QBrush(g);
}

QBrush ReflectedGradient(QPointF from, QPointF to, Argb first, Argb second) {
  QLinearGradient g(from, to);
  g.setColorAt(0.0, ToQColor(first));
  g.setColorAt(1.0, ToQColor(second));
  g.setSpread(QGradient::ReflectSpread);
  return QBrush(g);
}

QBrush BellGradient(QPointF from, QPointF to, Argb first, Argb second, qreal focus, qreal scale) {
  focus = std::clamp(focus, 0.0, 1.0);
  scale = std::clamp(scale, 0.0, 1.0);
  const QColor a = ToQColor(first);
  const QColor b = ToQColor(second);
  auto mix = [&](qreal f) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * f),
                            float(a.greenF() + (b.greenF() - a.greenF()) * f),
                            float(a.blueF() + (b.blueF() - a.blueF()) * f),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * f));
  };
  // Each side of the focus rises (falls) along a normal distribution's
  // cumulative curve, normalised to reach exactly 0 at the end and the
  // scale at the focus.
  auto cdf = [](qreal t) {  // t in 0..1 -> 0..1, steepest at 0.5
    const qreal k = 2.0;    // +-2 sigma across the side
    const qreal lo = std::erf(-k / std::sqrt(2.0));
    const qreal hi = std::erf(k / std::sqrt(2.0));
    return (std::erf((t * 2.0 - 1.0) * k / std::sqrt(2.0)) - lo) / (hi - lo);
  };
  QLinearGradient g(from, to);
  constexpr int kSteps = 12;
  if (focus > 0.0) {
    for (int i = 0; i <= kSteps; ++i) {
      const qreal t = qreal(i) / kSteps;
      g.setColorAt(t * focus, mix(cdf(t) * scale));
    }
  }
  if (focus < 1.0) {
    for (int i = 0; i <= kSteps; ++i) {
      const qreal t = qreal(i) / kSteps;
      g.setColorAt(focus + t * (1.0 - focus), mix((1.0 - cdf(t)) * scale));
    }
  }
  g.setSpread(QGradient::PadSpread);
  return QBrush(g);
}

void AddCardinalSpline(QPainterPath& path, const QPointF* points, std::size_t count,
                       qreal tension) {
  if (points == nullptr || count == 0) return;
  if (path.elementCount() == 0)
    path.moveTo(points[0]);
  else
    path.lineTo(points[0]);
  const qreal k = tension / 3.0;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const QPointF& p0 = points[i == 0 ? 0 : i - 1];
    const QPointF& p1 = points[i];
    const QPointF& p2 = points[i + 1];
    const QPointF& p3 = points[i + 2 < count ? i + 2 : count - 1];
    path.cubicTo(p1 + k * (p2 - p0), p2 - k * (p3 - p1), p2);
  }
}

QFont MakeFont(std::initializer_list<const char*> families, int pixelSize, bool bold) {
  QStringList list;
  for (const char* f : families) list.append(QString::fromUtf8(f));
  QFont font;
  font.setFamilies(list);
  font.setPixelSize(std::max(1, pixelSize));
  font.setBold(bold);
  return font;
}

QSizeF FontTextMeasurer::Measure(const QString& text) const {
  QFontMetricsF metrics(font_);
  return QSizeF(metrics.horizontalAdvance(text), metrics.height());
}

void DrawText(QPainter& painter, const QFont& font, QPointF topLeft, const QString& text,
              Argb argb) {
  painter.save();
  painter.setFont(font);
  painter.setPen(ToQColor(argb));
  QFontMetricsF metrics(font);
  painter.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), text);
  painter.restore();
}

QString ToQString(std::wstring_view text) { return ::ToQString(text); }

}  // namespace drawing
