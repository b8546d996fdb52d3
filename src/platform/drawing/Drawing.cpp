#include "platform/drawing/Drawing.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "platform/canvas/Canvas.h"
#include "platform/drawing/DirectRaster.h"

namespace drawing {

using namespace canvas;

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

// The image under the painter when the painter draws plainly: straight
// onto an ARGB32 premultiplied image, source-over, without transform,
// clip or opacity. Only then may a primitive skip QPainter.
bool PlainTarget(QPainter& painter, raster::Target& target) {
  QImage* image = dynamic_cast<QImage*>(painter.device());
  if (image == nullptr || image->format() != QImage::Format_ARGB32_Premultiplied) return false;
  if (!painter.deviceTransform().isIdentity() || painter.hasClipping() ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0)
    return false;
  // Where the painter writes: it took the image's buffer when it began,
  // and bits() now could detach a shared image into a copy it never sees.
  target.bits = reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(image->constBits()));
  target.stride = image->bytesPerLine() / 4;
  target.width = image->width();
  target.height = image->height();
  return true;
}

// Premultiplied at 16 bits per channel and then narrowed, as the raster
// engine prepares a solid colour; premultiplying the 8-bit value rounds
// differently.
std::uint32_t Premultiplied(const QColor& color) {
  return color.rgba64().premultiplied().toArgb32();
}

// The painter's pen when it is a one-pixel cosmetic pen of one colour:
// solid, or dashed in whole pixels from offset 0 (dashes then holds the
// pattern).
struct PlainPen {
  std::uint32_t premul = 0;
  std::vector<int> dashes;

  bool Read(const QPainter& painter) {
    const QPen& pen = painter.pen();
    if (pen.brush().style() != Qt::SolidPattern) return false;
    if (!(pen.widthF() == 0.0 || (pen.widthF() == 1.0 && pen.isCosmetic()))) return false;
    dashes.clear();
    if (pen.style() == Qt::CustomDashLine) {
      if (pen.dashOffset() != 0.0) return false;
      for (qreal d : pen.dashPattern()) {
        if (!(d >= 1.0 && d <= 1024.0 && d == std::floor(d))) return false;
        dashes.push_back(int(d));
      }
      if (dashes.empty() || dashes.size() % 2 != 0) return false;
    } else if (pen.style() != Qt::SolidLine) {
      return false;
    }
    premul = Premultiplied(pen.color());
    return true;
  }
  bool Solid() const { return dashes.empty(); }
};

// Draws the line directly when it can: solid anti-aliased lines any way,
// aliased ones when parallel to an axis (where the pixels match
// QPainter's).
bool DirectLine(const raster::Target& target, const PlainPen& pen, bool antialiased,
                const QLineF& l) {
  if (antialiased) {
    if (!pen.Solid()) return false;
    const QPointF ends[2] = {l.p1(), l.p2()};
    raster::AntialiasedPolyline(target, pen.premul, ends, 2);
    return true;
  }
  if (!raster::IsAxisAligned(l.x1(), l.y1(), l.x2(), l.y2())) return false;
  raster::AxisLine(target, pen.premul, l.x1(), l.y1(), l.x2(), l.y2(),
                   pen.Solid() ? nullptr : &pen.dashes);
  return true;
}

}  // namespace

void DrawLine(QPainter& painter, qreal x1, qreal y1, qreal x2, qreal y2) {
  DrawLines(painter, {QLineF(x1, y1, x2, y2)});
}

void DrawLines(QPainter& painter, const std::vector<QLineF>& lines) {
  if (lines.empty()) return;
  const bool antialiased = IsAntiAliased(painter);
  const qreal o = PixelOffset(painter);
  raster::Target target;
  PlainPen pen;
  const bool direct = pen.Read(painter) && PlainTarget(painter, target);
  std::vector<QLineF> drawn;
  for (const QLineF& l : lines) {
    if (l.p1() == l.p2()) continue;
    if (!(direct && DirectLine(target, pen, antialiased, l))) drawn.push_back(l.translated(o, o));
  }
  if (!drawn.empty()) painter.drawLines(drawn.data(), int(drawn.size()));
}

void DrawPolyline(QPainter& painter, const std::vector<QPointF>& points) {
  if (points.size() < 2) return;
  const qreal o = PixelOffset(painter);
  if (o == 0.0) {
    painter.drawPolyline(points.data(), int(points.size()));
    return;
  }
  raster::Target target;
  PlainPen pen;
  if (pen.Read(painter) && pen.Solid() && PlainTarget(painter, target)) {
    raster::AntialiasedPolyline(target, pen.premul, points.data(), points.size());
    return;
  }
  painter.save();
  painter.translate(o, o);
  painter.drawPolyline(points.data(), int(points.size()));
  painter.restore();
}

namespace {

// The colour of every image row under a brush of one colour, or of a
// linear gradient running straight down or up: the gradient's colour at
// each row's pixel centres. False for any other brush.
bool RowColours(const QBrush& brush, int height, std::vector<std::uint32_t>& rows) {
  rows.assign(std::size_t(height), 0);
  if (!brush.transform().isIdentity()) return false;
  if (brush.style() == Qt::SolidPattern) {
    std::fill(rows.begin(), rows.end(), Premultiplied(brush.color()));
    return true;
  }
  if (brush.style() != Qt::LinearGradientPattern) return false;
  const auto* g = static_cast<const QLinearGradient*>(brush.gradient());
  if (g == nullptr || g->coordinateMode() != QGradient::LogicalMode ||
      g->interpolationMode() != QGradient::ColorInterpolation)
    return false;
  if (g->spread() != QGradient::PadSpread && g->spread() != QGradient::ReflectSpread) return false;
  const QPointF from = g->start(), to = g->finalStop();
  if (from.x() != to.x() || from.y() == to.y()) return false;
  const QGradientStops stops = g->stops();
  if (stops.isEmpty()) return false;
  for (int y = 0; y < height; ++y) {
    qreal t = (y + 0.5 - from.y()) / (to.y() - from.y());
    if (g->spread() == QGradient::ReflectSpread) {
      t = std::fmod(std::fabs(t), 2.0);
      if (t > 1.0) t = 2.0 - t;
    }
    t = std::clamp(t, qreal(0), qreal(1));
    // Between the stops around t, in premultiplied colour as the raster
    // engine blends them.
    std::size_t i = 0;
    while (i + 1 < std::size_t(stops.size()) && stops[qsizetype(i) + 1].first < t) ++i;
    const QGradientStop& a = stops[qsizetype(i)];
    const QGradientStop& b = stops[qsizetype(std::min(i + 1, std::size_t(stops.size()) - 1))];
    const qreal span = b.first - a.first;
    const qreal f = span > 0 ? std::clamp((t - a.first) / span, qreal(0), qreal(1)) : 0;
    const QRgba64 ca = a.second.rgba64().premultiplied();
    const QRgba64 cb = b.second.rgba64().premultiplied();
    auto mix = [f](quint16 p, quint16 q) { return quint16(std::lround(p + (q - p) * f)); };
    rows[std::size_t(y)] =
        QRgba64::fromRgba64(mix(ca.red(), cb.red()), mix(ca.green(), cb.green()),
                            mix(ca.blue(), cb.blue()), mix(ca.alpha(), cb.alpha()))
            .toArgb32();
  }
  return true;
}

}  // namespace

void FillRect(QPainter& painter, const QRectF& rect, const QBrush& brush) {
  raster::Target target;
  std::vector<std::uint32_t> rows;
  if (PlainTarget(painter, target) && RowColours(brush, target.height, rows)) {
    raster::FillRect(target, rect.left(), rect.top(), rect.right(), rect.bottom(),
                     IsAntiAliased(painter), rows.data());
    return;
  }
  painter.fillRect(rect, brush);
}

PolygonFiller::PolygonFiller() : fill_(std::make_unique<raster::PolygonFill>()) {}
PolygonFiller::~PolygonFiller() = default;

void PolygonFiller::Fill(QPainter& painter, const QPointF* points, std::size_t count, Argb argb) {
  if (points == nullptr || count < 3) return;
  raster::Target target;
  if (IsAntiAliased(painter) && PlainTarget(painter, target)) {
    fill_->Fill(target, Premultiplied(ToQColor(argb)), points, count);
    return;
  }
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(ToQColor(argb));
  painter.drawPolygon(points, int(count), Qt::WindingFill);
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

void FlattenPath(const QPainterPath& path, std::vector<QPointF>& out, qreal tolerance) {
  tolerance = std::max(tolerance, qreal(0.01));
  const int n = path.elementCount();
  for (int i = 0; i < n; ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.type != QPainterPath::CurveToElement || i + 2 >= n || out.empty()) {
      out.emplace_back(e.x, e.y);
      continue;
    }
    const QPointF p0 = out.back();
    const QPointF p1(e.x, e.y);
    const QPointF p2(path.elementAt(i + 1).x, path.elementAt(i + 1).y);
    const QPointF p3(path.elementAt(i + 2).x, path.elementAt(i + 2).y);
    i += 2;
    // Uniform steps stray at most |B''| / (8 n^2) from the curve, and
    // |B''| is at most six times the larger second difference of the
    // control points.
    auto length = [](QPointF v) { return std::hypot(v.x(), v.y()); };
    const qreal bend = std::max(length(p0 - 2 * p1 + p2), length(p1 - 2 * p2 + p3));
    const qreal steps = std::ceil(std::sqrt(0.75 * bend / tolerance));
    const int count = std::isfinite(steps) ? int(std::clamp(steps, qreal(1), qreal(256))) : 1;
    for (int k = 1; k <= count; ++k) {
      const qreal t = qreal(k) / count, u = 1 - t;
      out.push_back(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
    }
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

QString ToQString(std::wstring_view text) { return canvas::ToQString(text); }

}  // namespace drawing
