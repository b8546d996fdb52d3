// A drawing surface in the shape the painting code expects: a brush, a pen
// and a font that are set as plain fields and take effect at the next
// drawing call, over a QPainter.
//
//   TCanvas canvas(&painter);
//   canvas.Brush.Color = clWhite;
//   canvas.FillRect(TRect(0, 0, 100, 18));
//   canvas.Font.Style = fsBold;
//   canvas.TextRect(rect, L"caption", tfEndEllipsis | tfVerticalCenter);
//
// A canvas made without a painter measures text (TextWidth, TextHeight)
// and ignores drawing calls; views use it to size columns outside a paint.
// Main thread only, like QPainter on widgets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include "platform/canvas/Color.h"
#include "platform/canvas/Geometry.h"

class QImage;
class QPainter;
class QPaintDevice;
class QPixmap;

namespace canvas {

enum TBrushStyle : std::uint8_t { bsSolid, bsClear };
enum TPenStyle : std::uint8_t { psSolid, psDash, psDot, psDashDot, psClear };

enum TFontStyle : std::uint8_t {
  fsBold = 1 << 0,
  fsItalic = 1 << 1,
  fsUnderline = 1 << 2,
  fsStrikeOut = 1 << 3,
};
using TFontStyles = std::uint8_t;  // an or of TFontStyle bits

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;  // setting Color does not change the style
  friend bool operator==(const TBrush&, const TBrush&) = default;
};

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
  TPenStyle Style = psSolid;
  friend bool operator==(const TPen&, const TPen&) = default;
};

struct TFont {
  std::wstring Name;  // empty: the application's default family
  int Size = 9;       // points; 0 or less: the application's default size
  TColor Color = clWindowText;
  TFontStyles Style = 0;
  friend bool operator==(const TFont&, const TFont&) = default;
};

// Flags of TCanvas::TextRect. Horizontal: left unless tfCenter or tfRight;
// vertical: top unless tfVerticalCenter or tfBottom.
enum TTextFormatFlag : std::uint32_t {
  tfLeft = 0,
  tfCenter = 1 << 0,
  tfRight = 1 << 1,
  tfTop = 0,
  tfVerticalCenter = 1 << 2,
  tfBottom = 1 << 3,
  tfSingleLine = 1 << 4,   // line breaks are shown as spaces
  tfWordBreak = 1 << 5,    // wrap at word boundaries inside the rectangle
  tfEndEllipsis = 1 << 6,  // a single line too wide ends in "…"
  tfNoClip = 1 << 7,       // draw past the rectangle instead of clipping
  tfCalcRect = 1 << 8,     // only measure: the rectangle's Right/Bottom are set
};
using TTextFormat = std::uint32_t;

// Text for Qt. Characters outside UTF-16 become U+FFFD; the U+DC80..U+DCFF
// stand-ins for undecodable file-name bytes pass as lone surrogates, which
// Qt shows as a replacement glyph.
QString ToQString(std::wstring_view text);
std::wstring FromQString(const QString& text);

QFont ToQFont(const TFont& font);

class TCanvas {
 public:
  // Measuring only: drawing calls do nothing.
  TCanvas();
  // Draws through an active painter the caller owns; the painter's pen,
  // brush and font are overwritten by the canvas's own on each call.
  explicit TCanvas(QPainter* painter);
  // Opens its own painter on the device for the canvas's lifetime.
  explicit TCanvas(QPaintDevice* device);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TBrush Brush;
  TPen Pen;
  TFont Font;

  QPainter* Painter() const { return painter_; }
  bool CanDraw() const { return painter_ != nullptr; }

  // Solid fill with the brush colour (nothing with a clear brush).
  void FillRect(const TRect& rect);
  // Outline with the pen, inside filled with the brush; the outline covers
  // the rectangle's outermost pixels.
  void Rectangle(const TRect& rect);
  // As Rectangle with corners of the given ellipse width and height.
  void RoundRect(const TRect& rect, int cornerWidth, int cornerHeight);
  // Outline of a one-pixel frame in the brush colour.
  void FrameRect(const TRect& rect);
  // A dotted focus frame.
  void DrawFocusRect(const TRect& rect);
  void MoveTo(int x, int y);
  // A line with the pen from the current position up to, not including,
  // (x, y), which becomes the current position.
  void LineTo(int x, int y);
  // Filled with the brush, outlined with the pen.
  void Polygon(const TPoint* points, int count);

  // Text whose cell starts at (x, y); the cell is first filled with the
  // brush unless the brush is clear.
  void TextOut(int x, int y, std::wstring_view text);
  // Text inside the rectangle (clipped unless tfNoClip). With tfCalcRect the
  // rectangle receives the text's extent and nothing is drawn. Returns the
  // height of the text drawn or measured.
  int TextRect(TRect& rect, std::wstring_view text, TTextFormat format);
  int TextWidth(std::wstring_view text);
  int TextHeight(std::wstring_view text);  // one line's height; the text is ignored

  // The text shortened with a trailing "…" so that it fits into width.
  std::wstring ElidedText(std::wstring_view text, int width);

  // Images, optionally blended over what is below (opacity 0..1).
  void Draw(int x, int y, const QImage& image, double opacity = 1.0);
  void Draw(int x, int y, const QPixmap& pixmap, double opacity = 1.0);

  // Clip drawing to the rectangle until ResetClip.
  void SetClipRect(const TRect& rect);
  void ResetClip();

  // The font metrics of the current Font.
  const QFontMetrics& Metrics();

 private:
  void ApplyPen();
  void ApplyBrush();
  void ApplyFont();

  QPainter* painter_ = nullptr;
  std::unique_ptr<QPainter> owned_;
  TPoint penPos_;
  // Building a QFont and its metrics is the costly part of drawing a text,
  // so both are kept until Font changes.
  TFont appliedFont_;
  bool fontValid_ = false;
  QFont qfont_;
  std::unique_ptr<QFontMetrics> metrics_;
};

}  // namespace canvas
