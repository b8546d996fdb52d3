/*
 * Composes the visualisation image in layers: a cached background (the cleared colour plus the
 * waveform at the origin or a centred watermark) is copied into the target, then the played shade,
 * the selection, the stop separator, the play cursor, the hover line and the two time labels are
 * painted over it. Compose passes only when the pace debounce lets it through and a reduced Shown
 * snapshot of the frame differs from the one remembered after the last draw. Changed() then gives
 * either the whole target or just the cursor's strip and the label boxes. Each Draw is followed by
 * Remember, so the next comparison sees what was just painted.
 */
#include "render/VizCompositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <QPainter>

#include "i18n/Formatting.h"
#include "render/TextSizeCache.h"
#include "render/Theme.h"
#include "render/WaveformRenderer.h"

namespace render {

using namespace i18n;

namespace {

// DrawShade needs at least kMinShadeSeconds of length and a target shorter than kMaxShadeHeight;
// PlayLabelText shows the remaining time only from kMinRemainingSeconds up.
constexpr double kMinShadeSeconds = 1.0;
constexpr double kMinRemainingSeconds = 10.0;
constexpr int kMaxShadeHeight = 512;

// The whole-pixel column the play cursor is drawn at; -1 for none.
int PlayColumn(int width, double playFraction) {
  // Truncation, not rounding: on a 300 px target 0.5 gives column 150 and 0.4999 gives 149.97, so
  // column 149. A negative fraction gives the -1 sentinel before PositionToX is reached.
  return playFraction >= 0.0 ? int(std::trunc(PositionToX(width, playFraction))) : -1;
}

bool HasWaveform(const VizFrame& f) { return f.waveform != nullptr && !f.waveform->isNull(); }
// The end may still be -1 here; that is an open selection, which DrawSelection extends to the play
// cursor.
bool HasSelection(const VizFrame& f) { return f.selectionStart >= 0.0; }

void VerticalLine(QPainter& p, drawing::Argb argb, qreal width, double x, double y1, double y2) {
  p.setPen(drawing::MakePen(argb, width));
  drawing::DrawLine(p, x, y1, x, y2);
}

// The picture under everything else: the waveform, else the watermark in
// the slot (null for none).
QImage BaseImage(const Theme& theme, const VizFrame& f, int slot) {
  if (HasWaveform(f)) return *f.waveform;
  // A waveform always wins over the watermark; slot 0 means no watermark.
  if (slot == 0 || !theme.HasImage(slot)) return {};
  return theme.GetImage(slot);
}

void DrawBase(QPainter& p, const QImage& base, bool waveform, int w, int h) {
  if (base.isNull()) return;
  // The waveform is drawn unscaled at the origin; a watermark is centred, e.g. a 200 px wide
  // picture on a 500 px target lands at x 150, and a picture larger than the target gets negative
  // offsets and is cropped equally on both sides.
  if (waveform)
    p.drawImage(0, 0, base);
  else
    p.drawImage((w - base.width()) / 2, (h - base.height()) / 2, base);
}

// PaintBackground copies the buffer raw, so the cached image must match the target in size,
// format, stride and pixel ratio, not just in size.
bool SameGeometry(const QImage& a, const QImage& b) {
  return a.size() == b.size() && a.format() == b.format() &&
         a.bytesPerLine() == b.bytesPerLine() && a.devicePixelRatio() == b.devicePixelRatio();
}

void DrawShade(QPainter& p, const VizFrame& f, double playX, int h) {
  // No shade while a selection exists, while suspended, when flag bit 0x400 is set or when the
  // target is kMaxShadeHeight or taller.
  if ((f.waveformFlags & 0x400) || f.suspended || h >= kMaxShadeHeight || HasSelection(f)) return;
  // The negated comparisons also reject NaN values; playX <= 0 covers both the -1 no-cursor column
  // and column 0.
  if (!(f.lengthSeconds >= kMinShadeSeconds) || !(f.playPositionBytes > 0.0) || playX <= 0.0)
    return;
  // Antialiasing is off so the shade's right edge falls on the whole cursor column.
  drawing::SetAntiAlias(p, false);
  drawing::FillRect(p, QRectF(0, 0, std::trunc(playX), h), QBrush(drawing::ToQColor(f.shadeColour)));
}

void DrawSelection(QPainter& p, const Theme& theme, const VizFrame& f, double playX, int w, int h) {
  if (!HasSelection(f)) return;
  const bool marker = theme.IsDefined(ThemeElement::WaveLoopMarker);
  const drawing::Argb markerArgb = theme.GetArgb(ThemeElement::WaveLoopMarker);
  double a = PositionToX(w, f.selectionStart);
  // With an open selection and no cursor, b stays at or below 0: no fill and no end line, only the
  // start line drawn below.
  double b = f.selectionEnd > 0.0 ? PositionToX(w, f.selectionEnd) : playX;
  drawing::SetAntiAlias(p, false);
  if (b > 0.0) {
    // A selection can run right to left: start 0.6 on 400 px is 240, and an open end at playX 120
    // gives b 120, so after the swap the fill covers 120 to 240.
    if (a > b) std::swap(a, b);
    a = std::max(a, 0.0);
    if (theme.IsDefined(ThemeElement::WaveLoopShadeBg))
      drawing::FillRect(p, QRectF(a, 0, b - a, h),
                        QBrush(drawing::ToQColor(theme.GetArgb(ThemeElement::WaveLoopShadeBg))));
    if (marker) VerticalLine(p, markerArgb, 2, b, 0, h);
  }
  // The start line is drawn even when there is no fill, so a selection whose end is still awaited
  // shows where it began.
  if (marker) VerticalLine(p, markerArgb, 2, a, 0, h);
}

void DrawLabel(QPainter& p, const QFont& font, const QRectF& box, const QString& text,
               drawing::Argb bg, drawing::Argb fg) {
  drawing::FillRect(p, box, QBrush(drawing::ToQColor(bg)));
  // The text is inset 2 px from the box's top-left, matching the 4 px the box functions add to the
  // text size.
  drawing::DrawText(p, font, QPointF(box.x() + 2, box.y() + 2), text, fg);
}

QString TimeText(double seconds, bool sign) {
  std::wstring text;
  FormatTime(seconds, text, sign);
  return drawing::ToQString(text);
}

}  // namespace

double PositionToX(double width, double fraction) {
  // A zero, negative or NaN width gives 0; otherwise e.g. width 400 and fraction 1.2 give 480,
  // clamped to 400.
  if (!(width > 0.0)) return 0.0;
  return std::clamp(fraction * width, 0.0, width);
}

QRectF PlayLabelBox(double playX, QSizeF text, int width, int height) {
  // The box's bottom lies 4 px above the target's bottom (y is h - th - 8 and the height is th +
  // 4).
  QRectF box(playX + 4, height - text.height() - 8, text.width() + 4, text.height() + 4);
  // Flipping puts the right edge 4 px left of the cursor: width 400, playX 380 and text 40 wide
  // give x 384 and right edge 428, which is at least 396, so x becomes 384 - 52 = 332 with the
  // right edge at 376.
  if (box.x() + box.width() >= width - 4) box.moveLeft(box.x() - (box.width() + 8));
  return box;
}

QRectF HoverLabelBox(double hoverX, QSizeF text) {
  // The right edge sits 4 px left of the hover line; hoverX 30 and text 40 wide give x -18, so the
  // box moves to x 34.
  QRectF box(hoverX - text.width() - 8, 4, text.width() + 4, text.height() + 4);
  if (box.x() <= 0) box.moveLeft(hoverX + 4);
  return box;
}

KindColours KindColoursFor(const Theme& theme, int contentClass) {
  ThemeElement shade = ThemeElement::LosslessShadeBg;
  ThemeElement layer = ThemeElement::LosslessLayerBg;
  // Only 2 and 3 pick their own elements; any other class, including 0, uses the lossless ones.
  if (contentClass == 2) {
    shade = ThemeElement::LossyShadeBg;
    layer = ThemeElement::LossyLayerBg;
  } else if (contentClass == 3) {
    shade = ThemeElement::MusicShadeBg;
    layer = ThemeElement::MusicLayerBg;
  }
  return {theme.GetColor(shade), theme.GetArgb(shade), theme.GetArgb(layer)};
}

int ChooseWatermarkSlot(int draw, const Theme& theme) {
  const int slot = draw < 9001 ? Theme::kImageWatermarkIdle : Theme::kImageWatermarkRandom;
  // Returning 0 instead of a slot with no image lets BaseImage draw nothing and keeps VizMouse
  // from treating the area as a clickable watermark.
  return theme.HasImage(slot) ? slot : 0;
}

// measurer_ is declared after font_, so font_ is already built when the default measurer is
// created from it; whichever measurer is used gets wrapped in the cache.
VizCompositor::VizCompositor(const Theme& theme, std::unique_ptr<drawing::TextMeasurer> measurer)
    : theme_(theme),
      font_(drawing::MakeFont({"Tahoma", "DejaVu Sans"}, 10)),
      measurer_(std::make_unique<CachedTextMeasurer>(
          measurer ? std::move(measurer) : std::make_unique<drawing::FontTextMeasurer>(font_))),
      pace_(kPaceMs) {}

// The snapshot keeps only what reaches the pixels, so frames that would paint the same compare
// equal with VizFrame's defaulted ==.
VizCompositor::Shown VizCompositor::ShownOf(const QImage& target, const VizFrame& f) const {
  Shown s;
  s.frame = f;
  s.frame.waveform = nullptr;  // compared by its cache key
  const int w = target.width();
  const int column = PlayColumn(w, f.playFraction);
  // Stored as the whole column, so two fractions in the same pixel compare equal, while the -1
  // no-cursor value stays distinct.
  s.frame.playFraction = column;
  s.frame.positionSeconds = 0;  // shows only through the label's text
  // Drawing only tests the byte position against 0, so any positive value collapses to 1 and a
  // moving position alone forces no redraw.
  if (s.frame.playPositionBytes > 0.0) s.frame.playPositionBytes = 1.0;
  if (column != -1 && !f.blinkOff) {
    s.playText = PlayLabelText(f);
    // Measured at the whole column, as Draw places it, and grown 2 px per side so the antialiased
    // edges fall inside the repaint rectangle.
    if (!s.playText.isEmpty())
      s.playLabel = PlayLabelBox(column, measurer_->Measure(s.playText), w, target.height())
                        .toAlignedRect()
                        .adjusted(-2, -2, 2, 2);
  }
  return s;
}

bool VizCompositor::SameInputs(const QImage& target, const VizFrame& frame,
                               int watermarkSlot) const {
  // Remember records the target's key after drawing; Qt gives an image a new key when it is
  // altered, so a target replaced or changed elsewhere forces a full redraw.
  const qint64 waveKey = HasWaveform(frame) ? frame.waveform->cacheKey() : 0;
  return drawn_ && target.cacheKey() == lastTargetKey_ && waveKey == lastWaveformKey_ &&
         watermarkSlot == lastSlot_;
}

QRect VizCompositor::ChangedSinceLast(const QImage& target, const Shown& now) const {
  VizFrame moved = now.frame;
  // Copying the old column into the new frame makes any difference other than the cursor's column
  // show up as inequality, which repaints the whole target.
  moved.playFraction = last_.frame.playFraction;
  if (!(moved == last_.frame)) return target.rect();
  const int from = int(last_.frame.playFraction);
  const int to = int(now.frame.playFraction);
  QRect changed;
  if (from != to) {
    // The cursor appearing or vanishing has no strip to bound, so everything is repainted.
    if (from == -1 || to == -1) return target.rect();
    // The cursor's 2 px line, the shade's edge and an open selection's end
    // lie within 2 px of the column.
    changed = QRect(QPoint(std::min(from, to) - 2, 0),
                    QPoint(std::max(from, to) + 2, target.height() - 1));
  }
  // The label boxes are added when the text or box changed, e.g. the remaining time ticking while
  // the column stays; with no strip, the union of an empty rectangle leaves just the two boxes.
  if (now.playText != last_.playText || now.playLabel != last_.playLabel)
    changed = changed.united(last_.playLabel).united(now.playLabel);
  return changed.intersected(target.rect());
}

void VizCompositor::Remember(const QImage& target, const VizFrame& frame, int watermarkSlot) {
  drawn_ = true;
  last_ = ShownOf(target, frame);
  lastTargetKey_ = target.cacheKey();
  lastWaveformKey_ = HasWaveform(frame) ? frame.waveform->cacheKey() : 0;
  lastSlot_ = watermarkSlot;
}

bool VizCompositor::Compose(QImage& target, const VizFrame& frame, int& watermarkSlot) {
  // Neither check draws or touches changed_; the previous Changed() stays in place.
  if (target.isNull() || !pace_.Poll()) return false;
  // A new target, waveform picture or watermark slot changes pixels the snapshot does not cover,
  // so the whole target is marked.
  if (!SameInputs(target, frame, watermarkSlot)) {
    changed_ = target.rect();
  } else {
    const Shown now = ShownOf(target, frame);
    // Nothing visible differs, so the draw is skipped entirely.
    if (now.frame == last_.frame && now.playText == last_.playText &&
        now.playLabel == last_.playLabel)
      return false;
    changed_ = ChangedSinceLast(target, now);
  }
  Draw(target, frame, watermarkSlot);
  Remember(target, frame, watermarkSlot);
  return true;
}

bool VizCompositor::ComposeNow(QImage& target, const VizFrame& frame, int& watermarkSlot) {
  if (target.isNull()) return false;
  pace_.Trigger();
  pace_.Poll();  // restarts the period
  // ComposeNow skips both the pace and the comparison and always reports the whole target.
  changed_ = target.rect();
  Draw(target, frame, watermarkSlot);
  Remember(target, frame, watermarkSlot);
  return true;
}

QString VizCompositor::PlayLabelText(const VizFrame& f) {
  // The paused text takes precedence over the remaining time.
  if (f.paused) return QStringLiteral("paused");
  if (f.lengthSeconds >= kMinRemainingSeconds && f.playPositionBytes > 0.0)
    return TimeText(std::max(0.0, f.lengthSeconds - f.positionSeconds), true);
  return {};
}

QString VizCompositor::HoverLabelText(const VizFrame& f, int hoverX, int width) {
  // No hover label without hover, without an x, for a zero byte length or before any position is
  // reported.
  if (!f.hoverShown || hoverX == -1 || f.lengthBytes == 0 || !(f.playPositionBytes > 0.0))
    return {};
  return TimeText(f.lengthSeconds * XToPosition(hoverX, width), false);
}

void VizCompositor::PaintBackground(QImage& target, const VizFrame& f, int& watermarkSlot) {
  const bool waveform = HasWaveform(f);
  const QImage base = BaseImage(theme_, f, watermarkSlot);
  const qint64 baseKey = base.isNull() ? 0 : base.cacheKey();
  const std::uint32_t clearArgb = theme_.GetArgb(ThemeElement::WaveSolidBg);
  // The slot is cleared before the staleness check, so while a waveform shows the cache records
  // slot 0 and the window's slot stays 0.
  if (waveform) watermarkSlot = 0;
  Background& b = background_;
  // Any change in geometry, base picture, slot or clear colour rebuilds the cached background;
  // otherwise the old one is reused unchanged.
  if (!SameGeometry(b.image, target) || b.baseKey != baseKey || b.slot != watermarkSlot ||
      b.clearArgb != clearArgb) {
    // The new image takes the target's size, format and pixel ratio, so SameGeometry can hold on
    // the next frame.
    b.image = QImage(target.size(), target.format());
    b.image.setDevicePixelRatio(target.devicePixelRatio());
    QPainter p(&b.image);
    drawing::Clear(p, clearArgb);
    DrawBase(p, base, waveform, target.width(), target.height());
    b.baseKey = baseKey;
    b.slot = watermarkSlot;
    b.clearArgb = clearArgb;
  }
  // The raw copy of target.sizeInBytes() bytes relies on SameGeometry having matched stride and
  // format just above.
  std::memcpy(target.bits(), b.image.constBits(), std::size_t(target.sizeInBytes()));
}

void VizCompositor::Draw(QImage& target, const VizFrame& f, int& watermarkSlot) {
  if (target.isNull()) return;
  const int w = target.width();
  const int h = target.height();
  // Layers are painted in order and later ones cover earlier ones: shade, selection, stop
  // separator, cursor, hover line, play label, hover label.
  PaintBackground(target, f, watermarkSlot);
  QPainter p(&target);

  // The cursor moves by whole pixels, so a frame changes only when it moves.
  const double playX = PlayColumn(w, f.playFraction);
  DrawShade(p, f, playX, h);
  DrawSelection(p, theme_, f, playX, w, h);

  // A 3 px separator at x w - 2 marks the end, only with stop-after-current set and looping off.
  if (f.stopAfterCurrent && !f.loop) {
    drawing::SetAntiAlias(p, false);
    VerticalLine(p, theme_.GetArgb(ThemeElement::WaveStopSeparator), 3, w - 2, 0, h);
  }

  // A drag counts only when abState is not 1; it hides the hover line and recolours the hover
  // label.
  const bool handleDrag = f.draggingHandle && f.abState != 1;
  // playX is the integer column as a double, so -1 compares exactly.
  const bool cursor = playX != -1.0 && !f.blinkOff;
  if (cursor) {
    drawing::SetAntiAlias(p, true);
    VerticalLine(p, theme_.GetArgb(ThemeElement::PlayCursorLine), 2, playX, -1, h);
  }
  // The hover line is hidden while a handle is hovered; the hover label below then follows the
  // handle instead.
  if (f.hoverShown && !handleDrag && f.hoveredHandle == 0 && f.hoverX >= 0) {
    drawing::SetAntiAlias(p, false);
    VerticalLine(p, theme_.GetArgb(ThemeElement::HoverCursorLine), 2, f.hoverX, 0, h);
  }

  if (cursor) {
    const QString text = PlayLabelText(f);
    if (!text.isEmpty()) {
      drawing::SetAntiAlias(p, true);
      DrawLabel(p, font_, PlayLabelBox(playX, measurer_->Measure(text), w, h), text,
                theme_.GetArgb(ThemeElement::PlayCursorTimeBg),
                theme_.GetArgb(ThemeElement::PlayCursorTimeText));
    }
  }

  int hx = f.hoverX;
  // Over a handle the label follows the selection line, e.g. selectionEnd 0.75 on 400 px gives hx
  // 300, whatever the pointer's exact x.
  if (f.hoveredHandle == 2 || f.hoveredHandle == 3)
    hx = int(std::trunc(PositionToX(w, f.hoveredHandle == 2 ? f.selectionStart : f.selectionEnd)));
  // A hoverX of -1 gives no label even when a handle is hovered.
  const QString hoverText = f.hoverX == -1 ? QString() : HoverLabelText(f, hx, w);
  if (!hoverText.isEmpty()) {
    drawing::SetAntiAlias(p, false);
    // While dragging a handle the label takes the loop cursor's colours.
    const ThemeElement bg = handleDrag ? ThemeElement::WaveLoopCursorTimeBg
                                       : ThemeElement::HoverCursorTimeBg;
    const ThemeElement fg = handleDrag ? ThemeElement::WaveLoopCursorTimeText
                                       : ThemeElement::HoverCursorTimeText;
    DrawLabel(p, font_, HoverLabelBox(hx, measurer_->Measure(hoverText)), hoverText,
              theme_.GetArgb(bg), theme_.GetArgb(fg));
  }
}

CursorBlink::CursorBlink() : debounce_(kPeriodMs) {}

void CursorBlink::Restart(bool off) {
  off_ = off;
  debounce_.SetInterval(kPeriodMs);
}

bool CursorBlink::Poll(bool paused) {
  // Stored on every poll, paused or not, so PeriodEnded reflects this poll.
  periodEnded_ = debounce_.Poll();
  if (!periodEnded_) return false;
  // While playing, the cursor is forced back to its on phase, so a resume never leaves it hidden.
  if (!paused) {
    off_ = false;
    return false;
  }
  // With the 70 ms poll and the 400 ms period, the phase toggles on the first poll after each
  // period ends.
  off_ = !off_;
  return true;
}

}  // namespace render
