/*
 * Paints a vertical scroll bar on a panel beside a QAbstractScrollArea and keeps it in step with
 * that area's own vertical QScrollBar. TScrollSurface fills the panel, paints track and thumb from
 * the bar's state and forwards mouse events to it. The bar reads viewport height, scroll maximum
 * and value, turns them into a thumb top and height, and on a drag or page click writes a scroll
 * value back. Value and range signals and a viewport resize filter all call UpdateFromTree.
 * Destruction drops those hooks and detaches the surface before deleting it.
 */
#include "controls/CustomScrollBar.h"

#include <algorithm>
#include <cmath>

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include "platform/forms/StdCtrls.h"

namespace controls {

using namespace canvas;
using namespace forms;

// The widget that paints the track and the thumb and takes the mouse.
class TScrollSurface : public TControlT<QWidget, TControl> {
 public:
  TScrollSurface(TCustomScrollBar* bar, TWinControl* track)
      : TControlT<QWidget, TControl>(track), bar_(bar) {}
  // After this every handler returns without touching the bar.
  void Detach() { bar_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!bar_) return;
    QPainter p(this);
    p.fillRect(rect(), ToQColor(bar_->TrackColor()));
    const QRect thumb(0, bar_->thumbTop_, width(), bar_->thumbHeight_);
    // With a zero-height thumb only the track is painted.
    if (thumb.height() <= 0) return;
    p.fillRect(thumb, ToQColor(bar_->hot_ ? bar_->hotColor_ : bar_->thumb_));
    // Light top and left edges with dark bottom and right edges give the thumb a raised bevel.
    if (bar_->raised_) {
      p.setPen(palette().color(QPalette::Light));
      p.drawLine(thumb.topLeft(), thumb.topRight());
      p.drawLine(thumb.topLeft(), thumb.bottomLeft());
      p.setPen(palette().color(QPalette::Dark));
      p.drawLine(thumb.bottomLeft(), thumb.bottomRight());
      p.drawLine(thumb.topRight(), thumb.bottomRight());
    }
  }
  void enterEvent(QEnterEvent*) override {
    if (bar_) bar_->TrackMouseEnter();
  }
  void leaveEvent(QEvent*) override {
    if (bar_) bar_->TrackMouseLeave();
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (bar_) bar_->TrackMouseDown(int(e->position().y()));
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (bar_) bar_->TrackMouseMove(int(e->position().y()));
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (bar_) bar_->TrackMouseUp();
  }
  void resizeEvent(QResizeEvent*) override {
    if (bar_) bar_->UpdateFromTree();
  }

 private:
  TCustomScrollBar* bar_;
};

namespace {

// Follows the viewport's size: a taller view changes the thumb.
class ViewportWatch : public QObject {
 public:
  explicit ViewportWatch(TCustomScrollBar* bar) : bar_(bar) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The base filter returns false, so the resize still reaches the viewport.
    if (event->type() == QEvent::Resize) bar_->UpdateFromTree();
    return QObject::eventFilter(watched, event);
  }

 private:
  TCustomScrollBar* bar_;
};

}  // namespace

// Falls back to 20 pixels when the style reports less than 1.
int TCustomScrollBar::TrackWidth(int systemExtent) { return systemExtent < 1 ? 20 : systemExtent; }

TCustomScrollBar::TCustomScrollBar(QAbstractScrollArea* tree, TPanel* track)
    : background_(clBtnFace),
      // No "scroll bar" or "hot light" colour in the palette: the nearest
      // roles stand in until the theme is applied.
      thumb_(clBtnShadow),
      hotColor_(clHighlight),
      disabled_(clBtnFace),
      grayedColor_(clBtnFace) {
  // Without a tree or track nothing is attached, and every later update returns early on the null
  // checks.
  if (!tree || !track) return;
  tree_ = tree;
  track_ = track;
  trackAlive_ = track;
  auto* surface = new TScrollSurface(this, track);
  surface->SetAlign(alClient);
  surface_ = surface;
  track->SetCaption(L"");
  track->SetCursor(crDefault);
  track->SetWidth(TrackWidth(track->style()->pixelMetric(QStyle::PM_ScrollBarExtent)));
  thumbTop_ = 0;
  // An eighth of the track, kept within the bounds of SetThumbHeight: a 400-pixel track starts
  // with a 50-pixel thumb.
  SetThumbHeight(TrackHeight() / 8);

  // The watch is the context of both connections and the event filter. Destroying it disconnects
  // the signals and removes the filter, which the destructor relies on.
  auto watch = std::make_unique<ViewportWatch>(this);
  QScrollBar* bar = tree->verticalScrollBar();
  QObject::connect(bar, &QScrollBar::valueChanged, watch.get(), [this] { UpdateFromTree(); });
  QObject::connect(bar, &QScrollBar::rangeChanged, watch.get(), [this] { UpdateFromTree(); });
  tree->viewport()->installEventFilter(watch.get());
  context_ = std::move(watch);
}

TCustomScrollBar::~TCustomScrollBar() {
  // Dropped first so no signal or resize can call UpdateFromTree while the bar is being torn down.
  context_.reset();
  if (surface_) {
    // Detached before deletion so events still queued for the surface find no bar.
    static_cast<TScrollSurface*>(surface_.data())->Detach();
    delete surface_.data();
  }
}

QWidget* TCustomScrollBar::Surface() const { return surface_; }

void TCustomScrollBar::SetThumbRaised(bool raised) {
  raised_ = raised;
  if (surface_) surface_->update();
}

void TCustomScrollBar::SetBackgroundColor(TColor color) {
  background_ = color;
  if (surface_) surface_->update();
}

void TCustomScrollBar::SetThumbColor(TColor color) {
  thumb_ = color;
  if (surface_) surface_->update();
}

// These three colours take effect at the next repaint; they request none themselves.
void TCustomScrollBar::SetHotColor(TColor color) { hotColor_ = color; }
void TCustomScrollBar::SetDisabledColor(TColor color) { disabled_ = color; }
void TCustomScrollBar::SetGrayedColor(TColor color) { grayedColor_ = color; }

// Disabled wins over grayed, and grayed over the normal background.
TColor TCustomScrollBar::TrackColor() const {
  if (!enabled_) return disabled_;
  if (grayed_) return grayedColor_;
  return background_;
}

void TCustomScrollBar::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (surface_) surface_->update();
}

void TCustomScrollBar::SetVisible(bool visible) {
  // Hiding also disables, so a hidden bar ignores mouse input and tree updates until shown again.
  SetEnabled(visible);
  if (trackAlive_) track_->SetVisible(visible);
  if (visible) UpdateFromTree();
}

int TCustomScrollBar::TrackHeight() const { return trackAlive_ ? track_->ClientHeight() : 0; }

TCustomScrollBar::Metrics TCustomScrollBar::Read() const {
  Metrics m;
  if (!tree_) return m;
  m.visible = tree_->viewport()->height();
  // Content height is the viewport plus the scroll maximum: viewport 300 and maximum 900 give
  // total 1200.
  m.total = m.visible + tree_->verticalScrollBar()->maximum();
  m.offset = std::abs(tree_->verticalScrollBar()->value());
  return m;
}

TCustomScrollBar::ThumbGeometry TCustomScrollBar::ComputeThumb(double total, double visible,
                                                               double offset, int trackHeight) {
  ThumbGeometry g;
  // The track shows only while the content does not fit; a long list
  // scrolled to its end still needs it.
  g.trackShown = visible < total;
  if (trackHeight <= 0) return g;
  int thumbH = trackHeight;
  int top = 0;
  // total <= 0: nothing to scroll, the thumb fills the track.
  if (total > 0) {
    // Example with total 1200, visible 300, offset 450 and track 400: height trunc(0.25 * 400) =
    // 100 and top trunc(0.375 * 400) = 150.
    thumbH = int(std::min(std::trunc(visible / total * trackHeight), double(trackHeight)));
    top = int(std::clamp(std::trunc(offset / total * trackHeight), 0.0, double(trackHeight)));
  }
  // Keeps the thumb's bottom inside the track when the top is near the end.
  if (thumbH + top >= trackHeight) thumbH = trackHeight - top;
  if (thumbH < 16) thumbH = 16;
  g.top = top;
  // The final cap can undercut the 16-pixel minimum: a 20-pixel track gives a 4-pixel thumb, and
  // tracks under 16 give 0.
  g.height = std::max(0, std::min(thumbH, trackHeight - 16));
  return g;
}

void TCustomScrollBar::UpdateFromTree() {
  // While disabled the previous geometry is kept unchanged.
  if (!enabled_ || !tree_ || !trackAlive_) return;
  const Metrics m = Read();
  const ThumbGeometry g = ComputeThumb(m.total, m.visible, m.offset, TrackHeight());
  trackNeeded_ = g.trackShown;
  thumbTop_ = g.top;
  thumbHeight_ = g.height;
  track_->SetVisible(trackNeeded_);
  if (surface_) surface_->update();
}

void TCustomScrollBar::SetThumbHeight(int height) {
  if (height < 16) height = 16;
  // Never negative on a track shorter than the minimum thumb.
  thumbHeight_ = std::max(0, std::min(height, TrackHeight() - 16));
  if (surface_) surface_->update();
}

void TCustomScrollBar::SetThumbTop(int top) {
  const int trackH = TrackHeight();
  if (top < 0) top = 0;
  // Keeps the thumb's bottom inside the track; on a track shorter than the thumb the top stays 0.
  if (top > trackH - thumbHeight_) top = std::max(0, trackH - thumbHeight_);
  thumbTop_ = top;
  if (surface_) surface_->update();
  // setValue emits valueChanged when the value changes, which runs UpdateFromTree, so the thumb
  // settles at the geometry derived from the tree's actual value.
  ScrollTreeToThumb();
}

void TCustomScrollBar::ScrollTreeToThumb() {
  const int trackH = TrackHeight();
  if (!tree_ || trackH <= 0) return;
  const Metrics m = Read();
  // Inverse of ComputeThumb's top: thumbTop 150 on a 400-pixel track with total 1200 scrolls to
  // 450.
  const double off = std::min(std::trunc(double(thumbTop_) / trackH * m.total), m.total);
  tree_->verticalScrollBar()->setValue(int(off));
}

bool TCustomScrollBar::IsOnThumb(int y) const {
  // Both thumb edges count as on the thumb.
  return thumbTop_ <= y && y <= thumbTop_ + thumbHeight_;
}

void TCustomScrollBar::TrackMouseEnter() {
  if (!enabled_) return;
  leftWhileDragging_ = false;
}

void TCustomScrollBar::TrackMouseLeave() {
  if (!enabled_) return;
  // Leaving mid-drag keeps hot and drag state, so the drag goes on; clearing waits for
  // TrackMouseUp.
  if (dragging_) {
    leftWhileDragging_ = true;
    return;
  }
  leftWhileDragging_ = false;
  hot_ = false;
  dragStartY_ = 0;
  dragStartTop_ = 0;
  if (surface_) surface_->update();
}

void TCustomScrollBar::TrackMouseDown(int y) {
  if (!enabled_) return;
  // A press on the thumb starts a drag; elsewhere the thumb jumps by half a visible page toward
  // the click.
  dragging_ = IsOnThumb(y);
  if (!dragging_) {
    const Metrics m = Read();
    const int trackH = TrackHeight();
    if (m.total > 0 && trackH > 0) {
      // With visible 300, total 1200 and track 400 the step is trunc(300 * 0.5 / 1200 * 400) = 50
      // pixels.
      const int page = int(std::trunc(m.visible * 0.5 / m.total * trackH));
      SetThumbTop(y < thumbTop_ ? thumbTop_ - page : thumbTop_ + page);
    }
  }
  // Recorded after paging, so the origin is the thumb's new top.
  dragStartY_ = y;
  dragStartTop_ = thumbTop_;
}

void TCustomScrollBar::TrackMouseMove(int y) {
  if (!enabled_) return;
  hot_ = dragging_ || (y >= thumbTop_ && y <= thumbTop_ + thumbHeight_);
  if (auto* s = static_cast<TScrollSurface*>(surface_.data())) {
    s->SetCursor(hot_ ? crHandPoint : crDefault);
    s->update();
  }
  // The thumb moves by the pointer's travel since the press: top 150, pressed at 170 and moved to
  // 200, gives 180.
  if (dragging_) SetThumbTop(y + dragStartTop_ - dragStartY_);
}

void TCustomScrollBar::TrackMouseUp() {
  if (!enabled_) return;
  dragging_ = false;
  dragStartY_ = 0;
  dragStartTop_ = 0;
  if (auto* s = static_cast<TScrollSurface*>(surface_.data())) s->SetCursor(crDefault);
  // The leave during the drag was deferred; hot is cleared only now.
  if (leftWhileDragging_) {
    leftWhileDragging_ = false;
    hot_ = false;
    if (surface_) surface_->update();
  }
}

}  // namespace controls
