// The visualisation frame: the cached waveform picture (or a watermark)
// with the played shade, the selection, the stop separator, the play
// cursor, the hover line and two time labels drawn on top, composed into
// the visualisation image through the drawing adapter.
//
// The main window keeps one VizCompositor. Its ComposeVisualization fills
// a VizFrame from its own state and calls Compose, which the 15 ms pace
// lets through about 66 times a second; ComposeNow passes at once. After a frame was
// drawn the window hands the image to pbViz (an ImageTarget), whose paint
// event fills black and draws it. CursorBlink is polled by the 70 ms blink
// timer. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include <QFont>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "core/Timers.h"
#include "platform/drawing/Drawing.h"

namespace render {

class Theme;

// Everything a frame shows. Fractions are of the file's length; -1 means
// not set.
struct VizFrame {
  const QImage* waveform = nullptr;  // the cached picture; null or empty: none

  // Play cursor: the heard position as a fraction, -1 without an active
  // stream, a readable byte position or a byte length.
  double playFraction = -1.0;
  bool paused = false;
  bool blinkOff = false;  // the blink's off phase hides the cursor
  double lengthSeconds = 0.0;
  double positionSeconds = 0.0;
  std::uint64_t lengthBytes = 0;
  double playPositionBytes = -1.0;  // the last position reported; -1 until known

  // Played shade, in the colour of the file's content kind.
  std::uint32_t waveformFlags = 0;
  bool suspended = false;
  drawing::Argb shadeColour = 0;

  // Selection and its handles.
  double selectionStart = -1.0;
  double selectionEnd = -1.0;
  int hoveredHandle = 0;  // 0 none, 2 start, 3 end
  bool draggingHandle = false;
  int abState = 0;

  bool stopAfterCurrent = false;
  bool loop = false;

  // Hover line and time: shown while hovering, before the 10 s timeout and
  // not between the position markers.
  bool hoverShown = false;
  int hoverX = -1;

  bool operator==(const VizFrame&) const = default;
};

// fraction * width, clamped to [0, width].
double PositionToX(double width, double fraction);

// The label boxes (text size plus a 2 px margin), placed by the rules the
// two labels follow: the remaining time sits right of the cursor near the
// bottom and flips left at the right edge; the hover time sits left of the
// line at the top and flips right at the left edge.
QRectF PlayLabelBox(double playX, QSizeF text, int width, int height);
QRectF HoverLabelBox(double hoverX, QSizeF text);

// The colours of the playing file's content kind (0 unknown, 1 lossless,
// 2 lossy, 3 music): the played shade as a canvas colour and as ARGB, and
// the layer colour. The window's UpdateKindColours stores them when a file
// starts.
struct KindColours {
  canvas::TColor shadeColor = 0;
  drawing::Argb shade = 0;
  drawing::Argb layer = 0;
};
KindColours KindColoursFor(const Theme& theme, int contentClass);

// The watermark shown before any waveform: draw in [0, 10000), below 9001
// the idle one (slot 3), else the random one (4); a slot whose picture was
// not loaded from a file gives 0 (none).
int ChooseWatermarkSlot(int draw, const Theme& theme);

class VizCompositor {
 public:
  static constexpr std::uint32_t kPaceMs = 15;

  // The measurer sizes the label texts (a fixed one in tests); by default
  // the frame's own font measures. Either way its sizes are cached by text.
  explicit VizCompositor(const Theme& theme,
                         std::unique_ptr<drawing::TextMeasurer> measurer = nullptr);

  // Draws the frame when the pace lets it through and a pixel of it would
  // change since the last frame drawn (the cursor's whole-pixel column, a
  // label's text, any other value of the frame, the waveform picture, the
  // target); true when it drew. watermarkSlot is the window's: it becomes 0
  // once a waveform is shown.
  bool Compose(QImage& target, const VizFrame& frame, int& watermarkSlot);
  // Draws now, changed or not (after a theme or state change).
  bool ComposeNow(QImage& target, const VizFrame& frame, int& watermarkSlot);
  // The part of the target the last frame drawn changed: the strip the
  // cursor crossed and the old and new play labels when only they moved,
  // else the whole target.
  const QRect& Changed() const { return changed_; }
  // Unpaced drawing; nothing for a null target.
  void Draw(QImage& target, const VizFrame& frame, int& watermarkSlot);

  const QFont& Font() const { return font_; }

  // The texts the labels would show (empty: no label).
  static QString PlayLabelText(const VizFrame& frame);
  static QString HoverLabelText(const VizFrame& frame, int hoverX, int width);

 private:
  // The cleared area with the waveform picture or the watermark on it, as
  // the last frame began; kept while they stay the same, so that a frame
  // starts from a copy of it instead of drawing it again.
  struct Background {
    QImage image;
    qint64 baseKey = 0;  // the waveform's or the watermark's cache key; 0 none
    int slot = 0;        // the watermark slot after drawing it
    std::uint32_t clearArgb = 0;
  };
  // Starts target with the background, drawing that first when stale.
  void PaintBackground(QImage& target, const VizFrame& frame, int& watermarkSlot);
  // The frame as its pixels see it: the cursor as its whole-pixel column,
  // the play label as its text and box.
  struct Shown {
    VizFrame frame;
    QString playText;
    QRect playLabel;
  };
  Shown ShownOf(const QImage& target, const VizFrame& frame) const;
  bool SameInputs(const QImage& target, const VizFrame& frame, int watermarkSlot) const;
  void Remember(const QImage& target, const VizFrame& frame, int watermarkSlot);
  QRect ChangedSinceLast(const QImage& target, const Shown& now) const;

  const Theme& theme_;
  QFont font_;
  std::unique_ptr<drawing::TextMeasurer> measurer_;
  core::FastDebounce pace_;
  bool drawn_ = false;
  Shown last_;
  QRect changed_;
  qint64 lastTargetKey_ = 0;
  qint64 lastWaveformKey_ = 0;
  int lastSlot_ = 0;
  Background background_;
};

// The paused cursor's blink: 400 ms on, 400 ms off.
class CursorBlink {
 public:
  static constexpr std::uint32_t kPeriodMs = 400;
  static constexpr std::uint32_t kPollMs = 70;  // the blink timer's interval

  CursorBlink();
  // A pause or resume starts a new period in the given phase (true: off).
  void Restart(bool off);
  // One blink-timer poll. While paused a finished period toggles the phase
  // and returns true (compose now); otherwise the phase is cleared.
  bool Poll(bool paused);
  bool Off() const { return off_; }
  // The last poll finished a period (other blinks keep the same beat).
  bool PeriodEnded() const { return periodEnded_; }

 private:
  core::FastDebounce debounce_;
  bool off_ = false;
  bool periodEnded_ = false;
};

}  // namespace render
