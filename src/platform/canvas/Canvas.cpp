/*
 * Maps the canvas's plain Brush, Pen and Font fields onto a QPainter at each drawing call, and
 * converts text between std::wstring and QString. Most drawing methods first return when there is
 * no painter, when the rectangle is empty, or when there are too few polygon points. Otherwise
 * they push the current Pen or Brush through ApplyPen or ApplyBrush, so a field changed between
 * calls takes effect at the next one. ApplyFont keeps the built QFont and its metrics keyed by the
 * last applied TFont. Metrics goes through ApplyFont, so measuring works with or without a
 * painter. ApplyFont also sets the painter's pen to the text colour.
 */
#include "platform/canvas/Canvas.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>

#include "core/TextCodec.h"

namespace canvas {

using namespace core;

// Converts to UTF-16 code units first and wraps them in a QString of that unit count; the cast
// relies on QChar being one 16-bit unit.
QString ToQString(std::wstring_view text) {
  std::u16string units = text::WideToUtf16(text);
  return QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size()));
}

// The inverse of ToQString: QString::size counts UTF-16 code units, which are decoded back to wide
// characters.
std::wstring FromQString(const QString& text) {
  return text::Utf16ToWide(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
}

QFont ToQFont(const TFont& font) {
  // Starts from the application font, so an empty Name or a Size of 0 or less keeps its family or
  // size; all four style bits are written, so a clear bit turns that attribute off.
  QFont f = QGuiApplication::font();
  if (!font.Name.empty()) f.setFamily(ToQString(font.Name));
  if (font.Size > 0) f.setPointSize(font.Size);
  f.setBold((font.Style & fsBold) != 0);
  f.setItalic((font.Style & fsItalic) != 0);
  f.setUnderline((font.Style & fsUnderline) != 0);
  f.setStrikeOut((font.Style & fsStrikeOut) != 0);
  return f;
}

TCanvas::TCanvas() = default;

TCanvas::TCanvas(QPainter* painter) : painter_(painter) {}

TCanvas::TCanvas(QPaintDevice* device) : owned_(std::make_unique<QPainter>(device)) {
  // If the painter could not begin on the device, painter_ stays null and drawing calls do
  // nothing, as in the measuring-only canvas.
  painter_ = owned_->isActive() ? owned_.get() : nullptr;
}

TCanvas::~TCanvas() = default;

void TCanvas::ApplyPen() {
  // A clear style or clNone colour removes the outline entirely instead of stroking in an
  // invisible colour.
  if (Pen.Style == psClear || Pen.Color == clNone) {
    painter_->setPen(Qt::NoPen);
    return;
  }
  Qt::PenStyle style = Qt::SolidLine;
  switch (Pen.Style) {
    case psDash:
      style = Qt::DashLine;
      break;
    case psDot:
      style = Qt::DotLine;
      break;
    case psDashDot:
      style = Qt::DashDotLine;
      break;
    default:
      break;
  }
  // Width 1 or less becomes 0, Qt's cosmetic one-pixel pen; flat caps keep the stroke from running
  // past the end points.
  QPen pen(ToQColor(Pen.Color), Pen.Width <= 1 ? 0 : Pen.Width, style);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  painter_->setPen(pen);
}

void TCanvas::ApplyBrush() {
  if (Brush.Style == bsClear || Brush.Color == clNone)
    painter_->setBrush(Qt::NoBrush);
  else
    painter_->setBrush(ToQColor(Brush.Color));
}

void TCanvas::ApplyFont() {
  // Rebuilds the QFont and its metrics only on the first call or when Font differs from the copy
  // last applied; metrics made with the painter's device measure at that device's resolution.
  if (!fontValid_ || !(appliedFont_ == Font)) {
    appliedFont_ = Font;
    qfont_ = ToQFont(Font);
    if (painter_ != nullptr)
      metrics_ = std::make_unique<QFontMetrics>(qfont_, painter_->device());
    else
      metrics_ = std::make_unique<QFontMetrics>(qfont_);
    fontValid_ = true;
  }
  if (painter_ != nullptr) {
    if (painter_->font() != qfont_) painter_->setFont(qfont_);
    // Overwrites the painter's pen with the text colour on every call, so shape methods that
    // stroke call ApplyPen again afterwards.
    painter_->setPen(ToQColor(Font.Color));
  }
}

const QFontMetrics& TCanvas::Metrics() {
  ApplyFont();
  return *metrics_;
}

void TCanvas::FillRect(const TRect& rect) {
  if (painter_ == nullptr || rect.IsEmpty()) return;
  if (Brush.Style == bsClear || Brush.Color == clNone) return;
  painter_->fillRect(rect.ToQRect(), ToQColor(Brush.Color));
}

void TCanvas::Rectangle(const TRect& rect) {
  if (painter_ == nullptr || rect.IsEmpty()) return;
  FillRect(rect);
  if (Pen.Style == psClear || Pen.Color == clNone) return;
  ApplyPen();
  // Only stroke here; the inside was already filled by FillRect.
  painter_->setBrush(Qt::NoBrush);
  // Qt centres a wide pen on the path, so the path is inset by half the width to keep the stroke
  // on the outermost pixels; e.g. Width 4 on a 100-wide rectangle starts the path 2 in and makes
  // it 95 wide.
  int half = Pen.Width > 1 ? Pen.Width / 2 : 0;
  painter_->drawRect(QRect(rect.Left + half, rect.Top + half, rect.Width() - 1 - 2 * half,
                           rect.Height() - 1 - 2 * half));
}

void TCanvas::RoundRect(const TRect& rect, int cornerWidth, int cornerHeight) {
  if (painter_ == nullptr || rect.IsEmpty()) return;
  ApplyPen();
  ApplyBrush();
  painter_->save();
  painter_->setRenderHint(QPainter::Antialiasing, true);
  // Half-pixel offsets put the antialiased outline on pixel centres; drawRoundedRect takes radii,
  // hence half the corner ellipse's width and height, and save/restore keeps the antialiasing hint
  // from leaking into later calls.
  QRectF r(rect.Left + 0.5, rect.Top + 0.5, rect.Width() - 1.0, rect.Height() - 1.0);
  painter_->drawRoundedRect(r, cornerWidth / 2.0, cornerHeight / 2.0);
  painter_->restore();
}

void TCanvas::FrameRect(const TRect& rect) {
  if (painter_ == nullptr || rect.IsEmpty()) return;
  // The frame takes the brush colour, not the pen, and is four one-pixel fills, so its thickness
  // never depends on Pen.Width.
  if (Brush.Style == bsClear || Brush.Color == clNone) return;
  QColor c = ToQColor(Brush.Color);
  QRect r = rect.ToQRect();
  painter_->fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
  // QRect::bottom and right are inclusive, so these strips lie on the rectangle's last row and
  // last column.
  painter_->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
  painter_->fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
  painter_->fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
}

void TCanvas::DrawFocusRect(const TRect& rect) {
  if (painter_ == nullptr || rect.IsEmpty()) return;
  painter_->save();
  // Dotted in the font colour; save/restore leaves the painter's pen and brush as they were.
  QPen pen(ToQColor(Font.Color), 0, Qt::DotLine);
  painter_->setPen(pen);
  painter_->setBrush(Qt::NoBrush);
  painter_->drawRect(QRect(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1));
  painter_->restore();
}

void TCanvas::MoveTo(int x, int y) { penPos_ = TPoint(x, y); }

void TCanvas::LineTo(int x, int y) {
  if (painter_ != nullptr && Pen.Style != psClear && Pen.Color != clNone) {
    ApplyPen();
    // The end point is not drawn, so consecutive LineTo calls do not paint
    // their shared corners twice.
    int dx = x - penPos_.X, dy = y - penPos_.Y;
    if (dx != 0 || dy != 0) {
      // Half-pixel offsets centre the cosmetic pen on pixels, and the end is pulled back one step
      // along the longer axis; e.g. (0,0) to (10,4) has len 10 and ends at (9.5,4.1), short of
      // pixel (10,4).
      QPointF a(penPos_.X + 0.5, penPos_.Y + 0.5), b(x + 0.5, y + 0.5);
      double len = std::max(std::abs(dx), std::abs(dy));
      QPointF end = b - QPointF(dx / len, dy / len);
      // For a one-pixel move end equals a, so only the start pixel is plotted.
      if (len <= 1)
        painter_->drawPoint(a);
      else
        painter_->drawLine(a, end);
    }
  }
  // The position moves even when nothing was drawn, for example with a clear pen or without a
  // painter.
  penPos_ = TPoint(x, y);
}

void TCanvas::Polygon(const TPoint* points, int count) {
  if (painter_ == nullptr || points == nullptr || count < 2) return;
  QPolygon poly;
  poly.reserve(count);
  for (int i = 0; i < count; ++i) poly << points[i].ToQPoint();
  ApplyPen();
  ApplyBrush();
  painter_->drawPolygon(poly);
}

int TCanvas::TextWidth(std::wstring_view text) {
  return Metrics().horizontalAdvance(ToQString(text));
}

int TCanvas::TextHeight(std::wstring_view) { return Metrics().height(); }

std::wstring TCanvas::ElidedText(std::wstring_view text, int width) {
  QString q = ToQString(text);
  return FromQString(Metrics().elidedText(q, Qt::ElideRight, std::max(0, width)));
}

void TCanvas::TextOut(int x, int y, std::wstring_view text) {
  if (painter_ == nullptr) return;
  QString q = ToQString(text);
  const QFontMetrics& fm = Metrics();
  // The background cell is the text's advance by one line height, matching TextWidth and
  // TextHeight.
  if (Brush.Style != bsClear && Brush.Color != clNone)
    painter_->fillRect(QRect(x, y, fm.horizontalAdvance(q), fm.height()), ToQColor(Brush.Color));
  ApplyFont();
  // drawText places text by its baseline, so ascent is added to make y the cell's top.
  painter_->drawText(QPoint(x, y + fm.ascent()), q);
}

int TCanvas::TextRect(TRect& rect, std::wstring_view text, TTextFormat format) {
  QString q = ToQString(text);
  const QFontMetrics& fm = Metrics();
  int flags = 0;
  if (format & tfCenter)
    flags |= Qt::AlignHCenter;
  else if (format & tfRight)
    flags |= Qt::AlignRight;
  else
    flags |= Qt::AlignLeft;
  if (format & tfVerticalCenter)
    flags |= Qt::AlignVCenter;
  else if (format & tfBottom)
    flags |= Qt::AlignBottom;
  else
    flags |= Qt::AlignTop;
  // Without tfWordBreak the text is one line even when tfSingleLine is absent; CR and LF become
  // spaces so it stays on that line.
  bool single = (format & tfSingleLine) != 0 || (format & tfWordBreak) == 0;
  if (single) {
    q.replace(QLatin1Char('\n'), QLatin1Char(' '));
    q.replace(QLatin1Char('\r'), QLatin1Char(' '));
    flags |= Qt::TextSingleLine;
  } else {
    flags |= Qt::TextWordWrap;
  }
  if (format & tfCalcRect) {
    if (single) {
      // The advance, not the ink box, so a measured cell is exactly as wide
      // as TextWidth says.
      rect.Right = rect.Left + fm.horizontalAdvance(q);
      rect.Bottom = rect.Top + fm.height();
      return fm.height();
    }
    // A width of 1<<20 is used when the rectangle has none, so the text effectively wraps only at
    // its own line breaks.
    int width = rect.Width() > 0 ? rect.Width() : 1 << 20;
    QRect r = fm.boundingRect(QRect(rect.Left, rect.Top, width, 1 << 20), flags, q);
    rect.Right = rect.Left + r.width();
    rect.Bottom = rect.Top + r.height();
    return r.height();
  }
  // Only a single line that is wider than the rectangle is elided.
  if (single && (format & tfEndEllipsis) && fm.horizontalAdvance(q) > rect.Width())
    q = fm.elidedText(q, Qt::ElideRight, std::max(0, rect.Width()));
  // Without a painter a single line reports one line's height and wrapped text reports 0.
  if (painter_ == nullptr) return single ? fm.height() : 0;
  if (Brush.Style != bsClear && Brush.Color != clNone)
    painter_->fillRect(rect.ToQRect(), ToQColor(Brush.Color));
  ApplyFont();
  if (format & tfNoClip) flags |= Qt::TextDontClip;
  QRect bounds;
  painter_->drawText(rect.ToQRect(), flags, q, &bounds);
  // The height Qt reports for the drawn text, not the rectangle's height.
  return bounds.height();
}

void TCanvas::Draw(int x, int y, const QImage& image, double opacity) {
  if (painter_ == nullptr || image.isNull() || opacity <= 0.0) return;
  double old = painter_->opacity();
  // The opacity multiplies the painter's current value, is capped at 1 and is restored afterwards;
  // 0 or less draws nothing.
  painter_->setOpacity(old * std::min(1.0, opacity));
  painter_->drawImage(QPoint(x, y), image);
  painter_->setOpacity(old);
}

void TCanvas::Draw(int x, int y, const QPixmap& pixmap, double opacity) {
  if (painter_ == nullptr || pixmap.isNull() || opacity <= 0.0) return;
  double old = painter_->opacity();
  painter_->setOpacity(old * std::min(1.0, opacity));
  painter_->drawPixmap(QPoint(x, y), pixmap);
  painter_->setOpacity(old);
}

void TCanvas::SetClipRect(const TRect& rect) {
  // QPainter::setClipRect replaces any existing clip by default instead of intersecting with it.
  if (painter_ != nullptr) painter_->setClipRect(rect.ToQRect());
}

void TCanvas::ResetClip() {
  if (painter_ != nullptr) painter_->setClipping(false);
}

}  // namespace canvas
