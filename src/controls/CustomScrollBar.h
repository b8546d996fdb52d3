// A themed vertical scroll bar beside a scroll area whose own bar is
// hidden: a track and a thumb painted by one widget that fills the track
// panel. It mirrors the area's vertical scroll state whenever the area's
// bar changes and scrolls the area when the thumb is dragged or the track
// clicked. The area must scroll by pixels (content height = viewport
// height + the bar's maximum).
#pragma once

#include <memory>

#include <QPointer>

#include "platform/canvas/Color.h"

class QAbstractScrollArea;
class QObject;
class QWidget;
namespace forms {
class TPanel;
}

namespace controls {

class TCustomScrollBar {
 public:
  // Without both, only the colours are set.
  TCustomScrollBar(QAbstractScrollArea* tree, forms::TPanel* track);
  ~TCustomScrollBar();
  TCustomScrollBar(const TCustomScrollBar&) = delete;
  TCustomScrollBar& operator=(const TCustomScrollBar&) = delete;

  void SetThumbRaised(bool raised);
  void SetBackgroundColor(canvas::TColor color);
  void SetThumbColor(canvas::TColor color);
  void SetHotColor(canvas::TColor color);
  void SetDisabledColor(canvas::TColor color);
  void SetGrayedColor(canvas::TColor color);

  // While disabled, the track shows the disabled colour and neither the
  // mouse nor UpdateFromTree change anything.
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  // SetEnabled, and the track shown or hidden.
  void SetVisible(bool visible);

  // Reads the area's scroll state into the thumb; also called by the area's
  // bar, viewport and the track when they change.
  void UpdateFromTree();

  // Thumb geometry in track pixels.
  int ThumbTop() const { return thumbTop_; }
  int ThumbHeight() const { return thumbHeight_; }
  bool Hot() const { return hot_; }
  bool Dragging() const { return dragging_; }
  // Whether the content overflows the view (the track is then shown).
  bool TrackNeeded() const { return trackNeeded_; }
  QWidget* Surface() const;

  // Track width for a system scroll-bar extent: below 1 it is 20.
  static int TrackWidth(int systemExtent);

  // The thumb for content of height total seen through visible pixels and
  // scrolled by offset, on a track of trackHeight pixels. Content that fits
  // (total <= visible, total <= 0 included) gives the longest thumb and no
  // track; the thumb is at least 16 px and at least 16 px shorter than the
  // track, never negative.
  struct ThumbGeometry {
    int top = 0;
    int height = 0;
    bool trackShown = false;
  };
  static ThumbGeometry ComputeThumb(double total, double visible, double offset, int trackHeight);

  // What the mouse does on the track (y in track coordinates).
  void TrackMouseEnter();
  void TrackMouseLeave();
  void TrackMouseDown(int y);
  void TrackMouseMove(int y);
  void TrackMouseUp();

  void SetThumbHeight(int height);
  // Clamped to the track, then the area follows.
  void SetThumbTop(int top);
  bool IsOnThumb(int y) const;

 private:
  friend class TScrollSurface;
  struct Metrics {
    double total = 0;    // content height
    double visible = 0;  // viewport height
    double offset = 0;   // scrolled by
  };
  Metrics Read() const;
  int TrackHeight() const;
  void ScrollTreeToThumb();
  canvas::TColor TrackColor() const;

  QPointer<QAbstractScrollArea> tree_;
  forms::TPanel* track_ = nullptr;
  QPointer<QWidget> trackAlive_;
  QPointer<QWidget> surface_;
  std::unique_ptr<QObject> context_;

  bool dragging_ = false;
  bool leftWhileDragging_ = false;
  bool hot_ = false;
  bool enabled_ = true;
  bool grayed_ = false;
  bool raised_ = false;
  bool trackNeeded_ = false;
  int dragStartY_ = 0;
  int dragStartTop_ = 0;
  int thumbTop_ = 0;
  int thumbHeight_ = 0;

  canvas::TColor background_;
  canvas::TColor thumb_;
  canvas::TColor hotColor_;
  canvas::TColor disabled_;
  canvas::TColor grayedColor_;
};

}  // namespace controls
