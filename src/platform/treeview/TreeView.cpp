/*
 * Implements a Qt scroll-area tree widget that maps rows to pixel offsets, paints rows and cells
 * through many handler hooks, and turns mouse, key, wheel and drag-and-drop input into selection,
 * expansion and scrolling. offsetX_ and offsetY_ are always zero or negative and hold how far the
 * content has moved left and up, and the scroll bars hold their negation. syncingBars_ stops the
 * loop between setting a bar's value and scrollContentsBy. While painting_ is set, layout changes
 * only set structurePendingAfterPaint_, and a zero-delay timer applies them after the pass. After
 * each handler call the code checks IsValidNode and, while painting, Generation(), and stops when
 * the node or the tree changed.
 */
#include "platform/treeview/TreeView.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolTip>
#include <QWheelEvent>

namespace treeview {

using namespace canvas;

namespace {
// Pixels the pointer may stray from where panning started before it pans.
constexpr int kPanDeadZone = 8;
}  // namespace

// The header is parented to the view, so Qt deletes it with the view. Viewport mouse tracking
// delivers moves with no button held, which hot tracking and wheel panning need. The change and
// expand timers are single shot, while the scroll and pan timers repeat until stopped.
// OptionsChanged runs last so the current options take effect.
TreeView::TreeView(QWidget* parent) : QAbstractScrollArea(parent) {
  SetHost(this);
  header_ = new TreeHeader(*this);
  header_->setParent(this);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setFocusPolicy(Qt::StrongFocus);
  Font.Size = 0;  // the application's font until a view sets one
  changeTimer_.setSingleShot(true);
  QObject::connect(&changeTimer_, &QTimer::timeout, this, [this] { FlushChange(); });
  QObject::connect(&scrollTimer_, &QTimer::timeout, this, [this] { AutoScrollTick(); });
  expandTimer_.setSingleShot(true);
  QObject::connect(&expandTimer_, &QTimer::timeout, this, [this] { DropExpandTick(); });
  QObject::connect(&panTimer_, &QTimer::timeout, this, [this] { WheelPanTick(); });
  OptionsChanged();
}

// The timers are stopped first so no tick reaches a half-destroyed view, and the host set up in
// the constructor is then cleared.
TreeView::~TreeView() {
  changeTimer_.stop();
  scrollTimer_.stop();
  expandTimer_.stop();
  panTimer_.stop();
  SetHost(nullptr);
}

// Pushes TreeOptions and ScrollBarOptions into the widget. The header is laid out before the
// scroll bars, because its visibility changes the viewport margins and so the client size the bar
// ranges depend on.
void TreeView::OptionsChanged() {
  SyncSelectionOptions();
  UpdateThemeStates();
  viewport()->setAcceptDrops(TreeOptions.MiscOptions.Contains(toAcceptOLEDrop));
  // ssBoth enables both bars, and any other value turns off the bar it does not name.
  bool v = ScrollBarOptions.ScrollBars == ssVertical || ScrollBarOptions.ScrollBars == ssBoth;
  bool h = ScrollBarOptions.ScrollBars == ssHorizontal || ScrollBarOptions.ScrollBars == ssBoth;
  setVerticalScrollBarPolicy(v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  LayoutHeader();
  UpdateScrollBars();
  viewport()->update();
}

// The explorer theme implies themes. Flags not in on are cleared, so with only toThemeAware on
// becomes tsUseThemes and tsUseExplorerTheme is cleared.
void TreeView::UpdateThemeStates() {
  const auto& po = TreeOptions.PaintOptions;
  bool themes = po.Contains(toThemeAware) || po.Contains(toUseExplorerTheme);
  bool explorer = themes && po.Contains(toUseExplorerTheme);
  TreeStateSet on =
      (themes ? TreeStateSet(tsUseThemes) : 0) | (explorer ? TreeStateSet(tsUseExplorerTheme) : 0);
  DoStateChange(on, (tsUseThemes | tsUseExplorerTheme) & ~on);
}

// Sorts the children before they show, and only when auto sort is on and the header has a sort
// column.
void TreeView::ChildrenExpanding(Node* node) {
  if (TreeOptions.AutoOptions.Contains(toAutoSort) && header_->SortColumn() != NoColumn)
    Sort(node, header_->SortColumn(), header_->GetSortDirection(), true);
}

// Scrolls up just enough to show the new subtree. The loop walks down the last visible child of
// each expanded level to find the subtree's last row.
void TreeView::NodeExpanded(Node* node) {
  // Bulk changes and paints place the view themselves.
  if (!TreeOptions.AutoOptions.Contains(toAutoScrollOnExpand) || UpdateCount() > 0 || painting_)
    return;
  long long row = RowOf(node);
  if (row < 0) return;
  // As much of the new subtree as fits, without moving the node itself out
  // of view at the top.
  long long last = row;
  for (Node* n = node; n && Expanded(n) && n->ChildCount() > 0;) {
    Node* child = n->Children->back();
    while (child && !IsVisible(child)) child = GetPreviousSibling(child);
    if (!child) break;
    last = RowOf(child);
    n = child;
  }
  int top = RowTop(row);
  // This is the height from the node's top to the bottom of the subtree, capped at the client
  // height. With a client of 200, a node top at 150 and a subtree of 100, the view moves up 50.
  // With a subtree of 400 it moves up 150, which puts the node at the top.
  int needed = std::min<long long>(ClientHeight(), RowTopContent(last + 1) - RowTopContent(row));
  if (top + needed > ClientHeight()) SetOffsetY(offsetY_ - (top + needed - ClientHeight()));
}

// Only calls SetMultiSelect when the option and the current mode disagree.
void TreeView::SyncSelectionOptions() {
  bool multi = TreeOptions.SelectionOptions.Contains(toMultiSelect);
  if (multi != MultiSelect()) SetMultiSelect(multi);
}

// ---- Geometry ----

int TreeView::ClientWidth() const { return viewport()->width(); }
int TreeView::ClientHeight() const { return viewport()->height(); }

// The sum of all visible row heights plus BottomSpace, narrowed to int.
int TreeView::ContentHeight() { return int(RowTopContent(VisibleRowCount())) + BottomSpace; }

// Per-row heights are used only when the option is on and some node has taken a non-default
// height. Otherwise plain multiplication replaces the rowTops_ table. anyCustomHeight_ is cleared
// only when the tree becomes empty.
bool TreeView::VariableRows() const {
  return anyCustomHeight_ && TreeOptions.MiscOptions.Contains(toVariableNodeHeight);
}

// A height of 0 means the node was never given one, so DefaultNodeHeight applies.
int TreeView::NodeHeight(Node* node) const {
  if (VariableRows() && IsValidNode(node) && node->NodeHeight > 0) return int(node->NodeHeight);
  return DefaultNodeHeight;
}

// Clamps the height to at least 1 and marks the node measured, so a later MeasureNode does not
// replace it. The flag is set even when the height is unchanged, and a change drops the row tops
// and updates the scroll range.
void TreeView::SetNodeHeight(Node* node, int height) {
  if (!IsValidNode(node)) return;
  height = std::max(1, height);
  node->States |= vsHeightMeasured;
  if (int(node->NodeHeight) == height) return;
  node->NodeHeight = std::uint32_t(height);
  if (height != DefaultNodeHeight) anyCustomHeight_ = true;
  rowTopsValid_ = false;
  StructureChanged();
}

// Builds prefix sums in which rowTops_[r] is the content y of row r's top and rowTops_[rows] is
// the total height. Heights 20, 30 and 20 give {0, 20, 50, 70}. The table is rebuilt when it was
// invalidated, when Generation() moved on, or when the row count changed.
void TreeView::EnsureRowTops() {
  long long rows = VisibleRowCount();
  if (rowTopsValid_ && rowTopsGeneration_ == Generation() &&
      rowTops_.size() == std::size_t(rows) + 1)
    return;
  rowTops_.resize(std::size_t(rows) + 1);
  long long y = 0;
  for (long long r = 0; r < rows; ++r) {
    rowTops_[std::size_t(r)] = y;
    Node* n = NodeAtRow(r);
    y += n->NodeHeight > 0 ? n->NodeHeight : std::uint32_t(DefaultNodeHeight);
  }
  rowTops_[std::size_t(rows)] = y;
  rowTopsValid_ = true;
  rowTopsGeneration_ = Generation();
}

// The row is clamped to 0..rows, so passing rows gives the bottom of the last row. In the uniform
// case row 3 with 18-pixel rows gives 54.
long long TreeView::RowTopContent(long long row) {
  long long rows = VisibleRowCount();
  row = std::clamp<long long>(row, 0, rows);
  if (!VariableRows()) return row * DefaultNodeHeight;
  EnsureRowTops();
  return rowTops_[std::size_t(row)];
}

// A negative y has no row and gives -1. In the uniform case the result can pass the last row.
long long TreeView::RowAtContentY(long long y) {
  if (y < 0) return -1;
  if (!VariableRows()) return y / std::max(1, DefaultNodeHeight);
  EnsureRowTops();
  // upper_bound finds the first top above y, so the row before it contains y. With {0, 20, 50,
  // 70}, y 25 gives row 1 and y 0 gives row 0.
  auto it = std::upper_bound(rowTops_.begin(), rowTops_.end(), y);
  if (it == rowTops_.end()) return (long long)VisibleRowCount();  // past the last row
  return (long long)(it - rowTops_.begin()) - 1;
}

// Measures each node at most once while variable heights are on. The node is initialised first and
// marked measured before the handler runs, so a node with no handler keeps its height and is not
// asked again. Scroll bars are not updated here. Callers see rowTopsValid_ cleared and act on it.
void TreeView::MeasureNode(TCanvas& canvas, Node* node) {
  if (!IsValidNode(node) || !TreeOptions.MiscOptions.Contains(toVariableNodeHeight) ||
      (node->States & vsHeightMeasured))
    return;
  InitNode(node);  // the handler reads the node's data
  if (!IsValidNode(node)) return;
  node->States |= vsHeightMeasured;
  if (!OnMeasureItem) return;
  int height = DefaultNodeHeight;
  ResetCanvas(canvas);
  // The handler starts from the default height on a freshly reset canvas, and a result below 1 is
  // raised to 1.
  OnMeasureItem(canvas, node, height);
  if (!IsValidNode(node)) return;
  height = std::max(1, height);
  if (int(node->NodeHeight) != height) {
    node->NodeHeight = std::uint32_t(height);
    if (height != DefaultNodeHeight) anyCustomHeight_ = true;
    rowTopsValid_ = false;
  }
}

// With columns the content width is the header's total width. Without columns it is the widest
// text extent seen while painting.
int TreeView::ContentWidth() const {
  return header_->ColumnCount() > 0 ? header_->TotalWidth() : noColumnExtent_;
}

// Keeps each offset between -(content - client) and 0. With content 1000 and client 300, offsetY_
// stays in [-700, 0], and content smaller than the client pins it at 0.
void TreeView::ClampOffsets() {
  int maxY = std::max(0, ContentHeight() - ClientHeight());
  offsetY_ = std::clamp(offsetY_, -maxY, 0);
  int maxX = std::max(0, ContentWidth() - ClientWidth());
  offsetX_ = std::clamp(offsetX_, -maxX, 0);
}

void TreeView::SetOffsetX(int value) { SetOffsetXY(value, offsetY_); }
void TreeView::SetOffsetY(int value) { SetOffsetXY(offsetX_, value); }

// Every scroll goes through here. The new values are clamped, and nothing happens unless the
// clamped offsets actually moved.
void TreeView::SetOffsetXY(int x, int y) {
  int oldX = offsetX_, oldY = offsetY_;
  offsetX_ = x;
  offsetY_ = y;
  ClampOffsets();
  int dx = offsetX_ - oldX, dy = offsetY_ - oldY;
  if (dx == 0 && dy == 0) return;
  // The bars take the negated offsets. The guard keeps the scrollContentsBy call this triggers
  // from setting the offsets again.
  if (!syncingBars_) {
    syncingBars_ = true;
    verticalScrollBar()->setValue(-offsetY_);
    horizontalScrollBar()->setValue(-offsetX_);
    syncingBars_ = false;
  }
  // The header scrolls only with horizontal movement, so only then does it need repainting.
  if (dx != 0) header_->update();
  // The pass that runs paints at the old place; the new one follows it.
  if (painting_)
    structurePendingAfterPaint_ = true;
  else
    viewport()->update();
  CallScope scope(*this);
  if (OnScroll) OnScroll(dx, dy);
  // Reports the vertical bar's visibility as last computed by UpdateScrollBars. It is not
  // recomputed here.
  if (OnShowScrollbar) OnShowScrollbar(Qt::Vertical, lastVBarShown_);
}

// Bar ranges run from 0 to content minus client, the page step is the client size, and steps are
// at least 1. A bar counts as shown when its policy allows it and its range is positive.
void TreeView::UpdateScrollBars() {
  if (syncingBars_) return;
  syncingBars_ = true;
  ClampOffsets();
  QScrollBar* vb = verticalScrollBar();
  int vmax = std::max(0, ContentHeight() - ClientHeight());
  vb->setRange(0, vmax);
  vb->setPageStep(std::max(1, ClientHeight()));
  vb->setSingleStep(std::max(1, ScrollBarOptions.VerticalIncrement));
  vb->setValue(-offsetY_);
  QScrollBar* hb = horizontalScrollBar();
  int hmax = std::max(0, ContentWidth() - ClientWidth());
  hb->setRange(0, hmax);
  hb->setPageStep(std::max(1, ClientWidth()));
  hb->setSingleStep(std::max(1, ScrollBarOptions.HorizontalIncrement));
  hb->setValue(-offsetX_);
  syncingBars_ = false;
  lastVBarShown_ = verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && vmax > 0;
  lastHBarShown_ = horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && hmax > 0;
  if (OnShowScrollbar) {
    CallScope scope(*this);
    OnShowScrollbar(Qt::Vertical, lastVBarShown_);
    OnShowScrollbar(Qt::Horizontal, lastHBarShown_);
  }
}

// Qt calls this when a bar moves. Its deltas are ignored and the bar values are read back and
// negated into offsets. Calls caused by the view setting a bar itself are dropped.
void TreeView::scrollContentsBy(int, int) {
  if (syncingBars_) return;
  syncingBars_ = true;
  SetOffsetXY(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  syncingBars_ = false;
}

// A visible header takes its height as the viewport's top margin and sits directly above the
// viewport at the same width. The geometry is set even when the header is hidden.
void TreeView::LayoutHeader() {
  bool visible = header_->Options.Contains(hoVisible);
  int h = header_->Height();
  setViewportMargins(0, visible ? h : 0, 0, 0);
  QRect vp = viewport()->geometry();
  header_->setGeometry(vp.x(), vp.y() - h, vp.width(), h);
  header_->setVisible(visible);
}

void TreeView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  LayoutHeader();
  UpdateScrollBars();
}

Node* TreeView::GetNodeAt(int x, int y) { return GetNodeAt(x, y, nullptr); }

// Takes viewport coordinates and subtracts the offsets to get content coordinates. With offsetY_
// -100, y 10 and 18-pixel rows, content y is 110 and the row is 6. The column is found from the
// content x.
Node* TreeView::GetNodeAt(int x, int y, int* column) {
  if (column) *column = header_->ColumnAt(x - offsetX_);
  long long content = (long long)y - offsetY_;
  if (content < 0) return nullptr;
  return NodeAtRow(RowAtContentY(content));
}

// Returns viewport coordinates. The rect is empty for a node without a row or for a column whose
// left is negative. Without a column the rect spans the row across the wider of the content and
// the client.
TRect TreeView::GetDisplayRect(Node* node, int column) {
  long long row = RowOf(node);
  if (row < 0) return TRect();
  int top = RowTop(row);
  int bottom = RowTop(row + 1);
  if (column != NoColumn && header_->IsValidColumn(column)) {
    int left = header_->ColumnLeft(column);
    if (left < 0) return TRect();
    return TRect(left + offsetX_, top, left + offsetX_ + header_->Column(column).Width, bottom);
  }
  return TRect(offsetX_, top, offsetX_ + std::max(ContentWidth(), ClientWidth()), bottom);
}

// Expands collapsed ancestors from the top down, then measures the node so its height is known. It
// then scrolls vertically and optionally horizontally. Returns false if any expansion is refused
// or the node is gone or hidden afterwards.
bool TreeView::ScrollIntoView(Node* node, bool center, bool horizontally) {
  if (!IsValidNode(node)) return false;
  CallScope scope(*this);
  std::vector<Node*> path;
  // Ancestors are gathered from the node upward and then expanded in reverse, so each parent is
  // open before its child.
  for (Node* p = node->Parent; p != RootNode(); p = p->Parent) path.push_back(p);
  for (auto it = path.rbegin(); it != path.rend(); ++it)
    if (!Expanded(*it) && !SetExpanded(*it, true)) return false;
  if (!IsValidNode(node) || !IsEffectivelyVisible(node)) return false;
  {
    // A canvas without a painter, used only so the measure handler can run. The handler may remove
    // the node, so the check is repeated.
    TCanvas measure;
    MeasureNode(measure, node);
    if (!IsValidNode(node) || !IsEffectivelyVisible(node)) return false;
  }
  long long row = RowOf(node);
  int top = int(RowTopContent(row));
  int h = int(RowTopContent(row + 1)) - top;
  int y = offsetY_;
  // Centering with top 500, h 20 and client 200 gives y = -410, which puts the row's top at 90.
  // Otherwise the row is aligned to the top edge if it is above the view, or to the bottom edge if
  // it is below, and left alone if it is already in view.
  if (center)
    y = -(top - (ClientHeight() - h) / 2);
  else if (top + offsetY_ < 0)
    y = -top;
  else if (top + h + offsetY_ > ClientHeight())
    y = -(top + h - ClientHeight());
  int x = offsetX_;
  // Only brings the main column's left edge in when it is scrolled off to the left.
  if (horizontally && header_->ColumnCount() > 0) {
    int main = header_->MainColumn;
    int left = header_->ColumnLeft(main);
    if (left >= 0 && left + offsetX_ < 0) x = -left;
  }
  SetOffsetXY(x, y);
  return true;
}

// The row under the viewport's top edge, whose content y is -offsetY_.
Node* TreeView::TopNode() { return NodeAtRow(RowAtContentY(-offsetY_)); }

// Puts the row's top at the viewport's top. Clamping can leave rows near the end lower down.
void TreeView::SetTopNode(Node* node) {
  long long row = RowOf(node);
  if (row >= 0) SetOffsetY(-int(RowTopContent(row)));
}

// A non-negative override replaces the style's scroll bar extent.
int TreeView::VerticalScrollBarWidth() const {
  if (ScrollBarWidthOverride >= 0) return ScrollBarWidthOverride;
  return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

// An override of 0 means the application's wheel setting is used.
int TreeView::WheelScrollLines() const {
  return WheelScrollLinesOverride != 0 ? WheelScrollLinesOverride
                                       : QApplication::wheelScrollLines();
}

// One notch is 120 units. A notch scrolls lines times DefaultNodeHeight, or the client height in
// page mode. Fractions carry over in wheelRemainder_, so with 3 lines of 18 pixels a 30-unit delta
// gives 13.5, scrolls 13 and carries 0.5, and the next gives 14. A positive delta raises offsetY_,
// which shows earlier rows.
void TreeView::ScrollByWheelDelta(int delta) {
  if (delta == 0) return;
  double factor = delta / 120.0;
  int lines = WheelScrollLines();
  double step = lines == WheelPageScroll ? ClientHeight() * factor
                                         : double(lines) * factor * DefaultNodeHeight;
  step += wheelRemainder_;
  double whole = std::trunc(step);
  wheelRemainder_ = step - whole;
  SetOffsetY(offsetY_ + int(whole));
}

// ---- Repaint ----

void TreeView::InvalidateNode(Node* node) {
  // A null node repaints the whole viewport.
  if (node == nullptr)
    viewport()->update();
  else
    NodeInvalidated(node);
}

void TreeView::Invalidate() {
  viewport()->update();
  header_->update();
}

// A synchronous repaint during a paint pass would re-enter paintEvent, so in that case only an
// update is queued.
void TreeView::Repaint() {
  if (painting_) {
    viewport()->update();
    return;
  }
  viewport()->repaint();
  header_->repaint();
}

// An empty tree drops the custom-height flag, so uniform row arithmetic applies again. During a
// paint pass the scroll bar update waits until the pass ends.
void TreeView::StructureChanged() {
  if (TotalNodeCount() == 0) anyCustomHeight_ = false;
  if (painting_) {
    structurePendingAfterPaint_ = true;
    return;
  }
  UpdateScrollBars();
  viewport()->update();
}

// Repaints only the node's band across the viewport. Nothing is done for a node without a visible
// row.
void TreeView::NodeInvalidated(Node* node) {
  if (node == nullptr) {
    viewport()->update();
    return;
  }
  long long row = RowOf(node);
  if (row < 0) return;
  int top = RowTop(row);
  int bottom = RowTop(row + 1);
  // A bottom above 0 or a top below the client height means the row is entirely out of view.
  if (bottom < 0 || top > ClientHeight()) return;
  viewport()->update(QRect(0, top, ClientWidth(), bottom - top));
}

// QTimer::start restarts a running timer, so each call postpones FlushChange until delayMs after
// the last one.
void TreeView::StartChangeTimer(int delayMs) { changeTimer_.start(delayMs); }

TreeView::RunningTimers TreeView::Timers() const {
  RunningTimers t;
  t.change = changeTimer_.isActive();
  t.scroll = scrollTimer_.isActive();
  t.expand = expandTimer_.isActive();
  t.pan = panTimer_.isActive();
  return t;
}

// ---- Painting ----

void TreeView::ResetCanvas(TCanvas& canvas) const {
  canvas.Font = Font;
  canvas.Brush = TBrush{Color, bsSolid};
  canvas.Pen = TPen{};
}

// The level, plus one when the root is shown, times Indent, plus Margin. With level 2, root shown,
// Indent 16 and Margin 4 the result is 52.
int TreeView::NodeIndentPixels(Node* node) const {
  int level = GetNodeLevel(node) + (TreeOptions.PaintOptions.Contains(toShowRoot) ? 1 : 0);
  return std::max(0, level) * Indent + Margin;
}

// The expand button fills the Indent-wide slot just left of the content. With the main column at
// 0, no scroll and an indent of 52, right is 48 and the button spans x 32 to 47. PaintCell draws
// the triangle in the same slot.
bool TreeView::IsOnButton(Node* node, int x) const {
  if (!TreeOptions.PaintOptions.Contains(toShowButtons) || !HasChildren(node)) return false;
  int level = GetNodeLevel(node) + (TreeOptions.PaintOptions.Contains(toShowRoot) ? 1 : 0);
  if (level <= 0) return false;
  int mainLeft = 0;
  if (header_->ColumnCount() > 0) mainLeft = std::max(0, header_->ColumnLeft(header_->MainColumn));
  int right = mainLeft + offsetX_ + NodeIndentPixels(node) - Margin;
  return x >= right - Indent && x < right;
}

void TreeView::paintEvent(QPaintEvent* e) {
  QPainter painter(viewport());
  PaintTree(painter, e->rect());
}

// Paints the rows that meet area from the first row down. Each row is initialised and, if needed,
// measured before it is painted. The pass stops with complete false as soon as the generation
// changes or a node dies. It then paints the area below the last row, the rubber band, and
// schedules a follow-up when anything is pending.
bool TreeView::PaintTree(QPainter& painter, const QRect& area) {
  painting_ = true;
  bool complete = true;
  {
    CallScope scope(*this);
    DoStateChange(tsPainting);
    TCanvas canvas(&painter);
    std::uint64_t gen = Generation();
    long long rows = VisibleRowCount();
    int itemWidth = std::max(ContentWidth(), ClientWidth());
    // The area's top in content coordinates, clamped at 0.
    long long first = std::max<long long>(0, RowAtContentY(std::max(0, area.top() - offsetY_)));
    int extent = 0;
    // Rows measured on the way move the ones below them, so the tops are
    // added up here rather than looked up.
    long long top = RowTop(first);
    bool measured = false;
    long long r = first;
    for (; r < rows && top <= area.bottom(); ++r) {
      Node* node = NodeAtRow(r);
      InitNode(node);
      if (Generation() != gen || !IsValidNode(node)) {
        complete = false;
        break;
      }
      if (!(node->States & vsHeightMeasured) &&
          TreeOptions.MiscOptions.Contains(toVariableNodeHeight)) {
        MeasureNode(canvas, node);
        if (Generation() != gen || !IsValidNode(node)) {
          complete = false;
          break;
        }
        measured = true;
      }
      int h = NodeHeight(node);
      int rowExtent = 0;
      if (!PaintRow(canvas, node, TRect(offsetX_, int(top), offsetX_ + itemWidth, int(top) + h),
                    gen, rowExtent)) {
        complete = false;
        break;
      }
      extent = std::max(extent, rowExtent);
      top += h;
    }
    // Measuring changed heights, so the scroll range must be recomputed after the pass.
    if (measured && !rowTopsValid_) structurePendingAfterPaint_ = true;
    if (complete && header_->ColumnCount() == 0) {
      // A pass over every row in view measures the range afresh (it may
      // shrink); a partial one can only widen it.
      bool whole = area.top() <= 0 && area.bottom() >= ClientHeight() - 1;
      // A whole pass with a widest row of 300 replaces an old extent of 500. A partial pass keeps
      // 500.
      int measured = whole ? extent : std::max(noColumnExtent_, extent);
      if (measured != noColumnExtent_) {
        noColumnExtent_ = measured;
        structurePendingAfterPaint_ = true;
      }
    }
    if (complete) {
      // Where the rows end. This is the running top when the loop reached the last row, otherwise
      // the bottom of all rows.
      int below = r >= rows ? int(top) : RowTop(rows);
      if (below <= area.bottom()) {
        TRect rect(0, std::max(below, area.top()), ClientWidth(), area.bottom() + 1);
        ResetCanvas(canvas);
        bool handled = false;
        // The handler may set handled to skip the default fill.
        if (OnPaintBackground) OnPaintBackground(canvas, rect, handled);
        if (!handled) {
          ResetCanvas(canvas);
          canvas.FillRect(rect);
        }
        const auto& po = TreeOptions.PaintOptions;
        // Continues each shown column's separator down through the empty area, at the same x that
        // PaintRow uses.
        if (po.Contains(toShowVertGridLines) && po.Contains(toFullVertGridLines)) {
          canvas.Pen = TPen{Colors.GridLineColor};
          for (int c : header_->ColumnsByPosition()) {
            if (!header_->Column(c).Shown()) continue;
            int x = offsetX_ + header_->ColumnLeft(c) + header_->Column(c).Width - 1;
            canvas.MoveTo(x, rect.Top);
            canvas.LineTo(x, rect.Bottom);
          }
        }
      }
      // Drawn last, over the rows. The fill has alpha 64 of 255, and the border rect is shrunk by
      // one because QPainter::drawRect covers one pixel more in each direction.
      if (rubberBand_ && !bandRect_.isEmpty()) {
        QColor fill = ToQColor(Colors.SelectionRectangleBlendColor);
        fill.setAlpha(64);
        painter.fillRect(bandRect_, fill);
        painter.setPen(ToQColor(Colors.SelectionRectangleBorderColor));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(bandRect_.adjusted(0, 0, -1, -1));
      }
    }
    DoStateChange(0, tsPainting);
  }
  painting_ = false;
  if (!complete || structurePendingAfterPaint_) {
    structurePendingAfterPaint_ = false;
    // Runs after the paint event returns, so the scroll bar update and the new paint happen
    // outside the pass.
    QTimer::singleShot(0, this, [this] {
      UpdateScrollBars();
      viewport()->update();
    });
  }
  return complete;
}

// Erases the row, paints each shown column's cell in visual order, then draws grid lines, the
// focus rect and the drop mark. extent is set only when no column is shown. A false return means
// the tree changed under a handler, and the caller abandons the pass.
bool TreeView::PaintRow(TCanvas& canvas, Node* node, const TRect& itemRect,
                        std::uint64_t generation, int& extent) {
  auto intact = [&] { return Generation() == generation && IsValidNode(node); };
  ResetCanvas(canvas);
  TColor color = Color;
  ItemEraseAction action = eaDefault;
  if (OnBeforeItemErase) {
    OnBeforeItemErase(canvas, node, itemRect, color, action);
    if (!intact()) return false;
  }
  if (action != eaNone) {
    // eaColor uses the handler's colour. Any other action except eaNone uses the view's colour.
    canvas.Brush = TBrush{action == eaColor ? color : Color, bsSolid};
    canvas.FillRect(itemRect);
  }
  if (OnAfterItemErase) {
    ResetCanvas(canvas);
    OnAfterItemErase(canvas, node, itemRect);
    if (!intact()) return false;
  }
  const auto& po = TreeOptions.PaintOptions;
  std::vector<int> order = header_->ColumnsByPosition();
  bool anyColumn = false;
  TRect focusRect;
  for (int c : order) {
    const TreeColumn& col = header_->Column(c);
    if (!col.Shown()) continue;
    anyColumn = true;
    int left = offsetX_ + header_->ColumnLeft(c);
    TRect cell(left, itemRect.Top, left + col.Width, itemRect.Bottom);
    // Cells wholly left or right of the viewport are skipped.
    if (cell.Right <= 0 || cell.Left >= ClientWidth()) continue;
    bool isMain = c == header_->MainColumn;
    PaintCell(canvas, node, c, isMain, cell);
    if (!intact()) return false;
    if (isMain) focusRect = cell;
    if (po.Contains(toShowVertGridLines)) {
      canvas.Pen = TPen{Colors.GridLineColor};
      canvas.MoveTo(cell.Right - 1, cell.Top);
      canvas.LineTo(cell.Right - 1, cell.Bottom);
    }
  }
  // With no shown column, a single main cell spans at least the client width, and its text extent
  // feeds noColumnExtent_.
  if (!anyColumn) {
    TRect cell(itemRect.Left, itemRect.Top, std::max(itemRect.Right, ClientWidth()),
               itemRect.Bottom);
    extent = PaintCell(canvas, node, NoColumn, true, cell);
    if (!intact()) return false;
    focusRect = cell;
  }
  if (po.Contains(toShowHorzGridLines)) {
    canvas.Pen = TPen{Colors.GridLineColor};
    canvas.MoveTo(itemRect.Left, itemRect.Bottom - 1);
    canvas.LineTo(itemRect.Right, itemRect.Bottom - 1);
  }
  // With full-row select the focus rect covers the whole row instead of the main cell.
  if (TreeOptions.SelectionOptions.Contains(toFullRowSelect)) focusRect = itemRect;
  if (!po.Contains(toHideFocusRect) && node == FocusedNode() && Focused()) {
    canvas.Font.Color = Font.Color;
    canvas.DrawFocusRect(focusRect);
  }
  // A two-pixel bar at the row's top edge, or at its bottom edge when dropBelow_ is set.
  if (dropTarget_ == node && po.Contains(toShowDropmark)) {
    int y = dropBelow_ ? itemRect.Bottom - 1 : itemRect.Top;
    canvas.Brush = TBrush{Colors.DropMarkColor, bsSolid};
    canvas.FillRect(
        TRect(itemRect.Left, y - (dropBelow_ ? 1 : 0), itemRect.Right, y + (dropBelow_ ? 1 : 2)));
  }
  return true;
}

// Under a theme option, and with a painter present, the style draws the item panel with selected,
// hover and focus states. Otherwise selection is a flat fill and frame in the focused or unfocused
// colours.
void TreeView::PaintSelection(TCanvas& canvas, Node* node, const TRect& rect, bool hot) {
  const auto& po = TreeOptions.PaintOptions;
  bool themed = po.Contains(toThemeAware) || po.Contains(toUseExplorerTheme);
  if (themed && canvas.Painter() != nullptr) {
    QStyleOptionViewItem opt;
    opt.initFrom(this);
    opt.rect = rect.ToQRect();
    opt.state = QStyle::State_Enabled;
    if (Selected(node)) opt.state |= QStyle::State_Selected;
    if (hot) opt.state |= QStyle::State_MouseOver;
    if (Focused()) opt.state |= QStyle::State_Active | QStyle::State_HasFocus;
    opt.showDecorationSelected = true;
    opt.viewItemPosition = QStyleOptionViewItem::OnlyOne;
    style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, canvas.Painter(), this);
    return;
  }
  if (hot) return;  // without a style the hot row shows in its text only
  bool focused = Focused();
  canvas.Brush =
      TBrush{focused ? Colors.FocusedSelectionColor : Colors.UnfocusedSelectionColor, bsSolid};
  canvas.FillRect(rect);
  canvas.Brush = TBrush{
      focused ? Colors.FocusedSelectionBorderColor : Colors.UnfocusedSelectionBorderColor, bsSolid};
  canvas.FrameRect(rect);
}

// Paints one cell in this order: the before-cell handler, which may move the content rect, then
// selection, expand button, image and text, then the after-cell handler. Returns the text's right
// end in content coordinates, but only for NoColumn, and 0 if the node dies.
int TreeView::PaintCell(TCanvas& canvas, Node* node, int column, bool isMain,
                        const TRect& cellRect) {
  const auto& po = TreeOptions.PaintOptions;
  const auto& so = TreeOptions.SelectionOptions;
  auto alive = [&] { return IsValidNode(node); };
  ResetCanvas(canvas);
  TRect content = cellRect;
  // The main column's content starts after the node's indentation, and other columns start after
  // Margin.
  content.Left = isMain ? cellRect.Left + NodeIndentPixels(node) : cellRect.Left + Margin;
  if (OnBeforeCellPaint) {
    OnBeforeCellPaint(canvas, node, column, cpmPaint, cellRect, content);
    if (!alive()) return 0;
    ResetCanvas(canvas);
  }
  bool selected = Selected(node);
  bool hot = po.Contains(toHotTrack) && node == HotNode();
  bool hideSel = po.Contains(toAlwaysHideSelection) || (po.Contains(toHideSelection) && !Focused());
  // Selection is painted only in the main cell unless full-row select is on.
  bool drawSel = selected && !hideSel && !so.Contains(toDisableDrawSelection) &&
                 (so.Contains(toFullRowSelect) || isMain);
  bool themed = po.Contains(toThemeAware) || po.Contains(toUseExplorerTheme);
  if (drawSel) {
    TRect sel = so.Contains(toFullRowSelect)
                    ? cellRect
                    : TRect(content.Left, cellRect.Top, cellRect.Right, cellRect.Bottom);
    PaintSelection(canvas, node, sel, hot);
  } else if (hot && themed && (so.Contains(toFullRowSelect) || isMain)) {
    PaintSelection(canvas, node, cellRect, true);
  }
  const int h = cellRect.Height();
  // Expand button: a small triangle in the indent slot before the content.
  if (isMain && po.Contains(toShowButtons) && HasChildren(node)) {
    int level = GetNodeLevel(node) + (po.Contains(toShowRoot) ? 1 : 0);
    if (level > 0) {
      int right = content.Left - Margin;
      // The triangle is centred in the indent slot. It points down when expanded and right when
      // collapsed.
      int cx = right - Indent / 2, cy = cellRect.Top + h / 2;
      canvas.Brush = TBrush{drawSel ? Colors.SelectionTextColor : clGrayText, bsSolid};
      canvas.Pen = TPen{canvas.Brush.Color};
      if (Expanded(node)) {
        TPoint pts[3] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
        canvas.Polygon(pts, 3);
      } else {
        TPoint pts[3] = {{cx - 2, cy - 4}, {cx - 2, cy + 4}, {cx + 2, cy}};
        canvas.Polygon(pts, 3);
      }
      ResetCanvas(canvas);
    }
  }
  int x = content.Left;
  if (Images != nullptr && OnGetImageIndex) {
    bool ghosted = false;
    int index = -1;
    OnGetImageIndex(node, selected ? ikSelected : ikNormal, column, ghosted, index);
    if (!alive()) return 0;
    // An index outside the image list draws nothing and leaves the text where it was. A drawn
    // image is centred vertically and pushes the text right by its width plus 2.
    if (index >= 0 && index < Images->Count()) {
      // The image is blended when the handler ghosts it, when the node is cut or copied, or when
      // it is selected while the view is unfocused and toGhostedIfUnfocused is on.
      bool blend = po.Contains(toUseBlendedImages) &&
                   (ghosted || IsCutOrCopy(node) ||
                    (po.Contains(toGhostedIfUnfocused) && selected && !Focused()));
      Images->Draw(canvas, x, cellRect.Top + (h - Images->Height()) / 2, index, blend);
      x += Images->Width() + 2;
    }
  }
  std::wstring text = GetText(node, column, ttNormal);
  if (!alive()) return 0;
  ResetCanvas(canvas);
  // An unfocused selection without a theme keeps the normal font colour.
  if (drawSel) canvas.Font.Color = Focused() || themed ? Colors.SelectionTextColor : Font.Color;
  if (hot) {
    canvas.Font.Style |= fsUnderline;
    if (!drawSel) canvas.Font.Color = Colors.HotColor;
  }
  // The disabled colour overrides the selection and hot colours.
  if (IsDisabled(node)) canvas.Font.Color = Colors.DisabledColor;
  if (OnPaintText) {
    OnPaintText(canvas, node, column, ttNormal);
    if (!alive()) return 0;
  }
  TRect textRect(x + TextMargin, cellRect.Top, content.Right - TextMargin, cellRect.Bottom);
  int extent = 0;
  if (column == NoColumn) {
    // Without columns a row is as wide as its text: nothing is cut, and the
    // widest row in view sets the horizontal range.
    int width = MeasureText(canvas, node, column, text);
    if (!alive()) return 0;
    textRect.Right = std::max(textRect.Right, textRect.Left + width);
    // Subtracting offsetX_ turns viewport x into content x. With offsetX_ -50, left 20, width 100
    // and TextMargin 2 the extent is 172.
    extent = textRect.Left + width + TextMargin - offsetX_;
  }
  bool defaultDraw = true;
  if (OnDrawText) {
    OnDrawText(canvas, node, column, text, textRect, defaultDraw);
    if (!alive()) return 0;
  }
  // The default draws a single centred line with an end ellipsis, aligned like the column. Without
  // a valid column it is left aligned, and bsClear leaves the background as painted.
  if (defaultDraw && !text.empty() && textRect.Width() > 0) {
    canvas.Brush.Style = bsClear;
    TTextFormat fmt = tfEndEllipsis | tfVerticalCenter | tfSingleLine;
    ColumnAlignment a =
        header_->IsValidColumn(column) ? header_->Column(column).Alignment : ColumnAlignment::Left;
    if (a == ColumnAlignment::Right) fmt |= tfRight;
    if (a == ColumnAlignment::Center) fmt |= tfCenter;
    canvas.TextRect(textRect, text, fmt);
  }
  if (OnAfterCellPaint) OnAfterCellPaint(canvas, node, column, cpmPaint, cellRect);
  return extent;
}

// The handler may replace the canvas-measured width.
int TreeView::MeasureText(TCanvas& canvas, Node* node, int column, const std::wstring& text) {
  int width = canvas.TextWidth(text);
  if (OnMeasureTextWidth) OnMeasureTextWidth(canvas, node, column, text, width);
  return width;
}

// The width a cell's content needs: the indent or margin, the text with TextMargin on both sides,
// and an image plus 2 when the handler gives one. The before-cell handler is asked with a
// zero-width cell and may only move the left edge.
int TreeView::NodeWidth(TCanvas& canvas, Node* node, int column) {
  std::wstring text = GetText(node, column, ttNormal);
  if (!IsValidNode(node)) return 0;
  bool isMain = header_->ColumnCount() == 0 || column == header_->MainColumn;
  int margin = isMain ? NodeIndentPixels(node) : Margin;
  if (OnBeforeCellPaint) {
    // The handler may move the content's left edge; its right edge it
    // cannot claim while the cell's width is being found.
    ResetCanvas(canvas);
    TRect cell(0, 0, 0, DefaultNodeHeight);
    TRect content(margin, 0, 0, DefaultNodeHeight);
    OnBeforeCellPaint(canvas, node, column, cpmGetContentMargin, cell, content);
    if (!IsValidNode(node)) return 0;
    margin = std::max(0, content.Left);
  }
  ResetCanvas(canvas);
  int width = MeasureText(canvas, node, column, text) + 2 * TextMargin;
  width += margin;
  if (Images != nullptr && OnGetImageIndex) {
    bool ghosted = false;
    int index = -1;
    OnGetImageIndex(node, ikNormal, column, ghosted, index);
    if (index >= 0) width += Images->Width() + 2;
  }
  return width;
}

// ---- Keyboard focus ----

bool TreeView::Focused() const { return hasFocus(); }

// Focus needs the widget enabled, visible and with a focus policy other than NoFocus.
bool TreeView::CanFocus() const {
  return isEnabled() && isVisible() && focusPolicy() != Qt::NoFocus;
}

void TreeView::SetFocus() {
  if (CanFocus()) setFocus(Qt::OtherFocusReason);
}

// Selection colours and the focus rect depend on focus, so the viewport is repainted.
void TreeView::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  viewport()->update();
}

void TreeView::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  // A popup menu or a drag takes the focus for a moment; anything else
  // ends panning for good.
  if (e->reason() != Qt::PopupFocusReason) StopWheelPanning();
  viewport()->update();
}

// ---- Mouse ----

namespace {

// Buttons other than left, right and middle map to no flag.
TreeStateSet ButtonState(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return tsLeftButtonDown;
    case Qt::RightButton:
      return tsRightButtonDown;
    case Qt::MiddleButton:
      return tsMiddleButtonDown;
    default:
      return 0;
  }
}

}  // namespace

// Ctrl plus Shift adds a range, Shift alone selects a range, Ctrl alone toggles, and no modifier
// replaces the selection.
SelectMode TreeView::ModeFor(TShiftState shift) const {
  bool ctrl = shift.Contains(ssCtrl), sh = shift.Contains(ssShift);
  if (ctrl && sh) return SelectMode::RangeAdd;
  if (sh) return SelectMode::Range;
  if (ctrl) return SelectMode::Toggle;
  return SelectMode::Replace;
}

// Takes focus, records the button state and calls OnMouseDown. It then handles panning, or
// hit-tests the press for the expand button, selection, drag or rubber band. Only the left button
// uses modifiers, and other buttons select only when their option is on.
void TreeView::mousePressEvent(QMouseEvent* e) {
  QPoint pos = e->position().toPoint();
  TShiftState shift = ShiftStateFromQt(e->modifiers(), e->buttons());
  TMouseButton button = MouseButtonFromQt(e->button());
  if (CanFocus() && !hasFocus()) setFocus(Qt::MouseFocusReason);
  CallScope scope(*this);
  DoStateChange(ButtonState(e->button()));
  if (OnMouseDown) OnMouseDown(button, shift, pos.x(), pos.y());
  // Panning started by a click ends with the next press, which does
  // nothing else.
  if (TreeStates() & tsWheelPanning) {
    StopWheelPanning();
    return;
  }
  if (button == mbMiddle && TreeOptions.MiscOptions.Contains(toWheelPanning)) {
    StartWheelPanning(pos);
    return;
  }
  SyncSelectionOptions();
  int column = NoColumn;
  Node* node = GetNodeAt(pos.x(), pos.y(), &column);
  if (button == mbLeft) {
    // The press point and node are kept for the drag threshold and for the deferred deselection on
    // release.
    leftDown_ = true;
    pressPos_ = pos;
    pressNode_ = node;
    pendingReplace_ = false;
  }
  const auto& so = TreeOptions.SelectionOptions;
  bool selects = button == mbLeft || (button == mbRight && so.Contains(toRightClickSelect)) ||
                 (button == mbMiddle && so.Contains(toMiddleClickSelect));
  if (!selects) return;
  // Extended focus takes the clicked column. Otherwise the main column is used, or NoColumn when
  // there are no columns.
  int focusColumn = so.Contains(toExtendedFocus) && column != NoColumn ? column
                    : header_->ColumnCount() > 0                       ? header_->MainColumn
                                                                       : NoColumn;
  if (node != nullptr) {
    if (button == mbLeft && IsOnButton(node, pos.x())) {
      // Toggling clears pressNode_, so a press on the button never starts a drag.
      ToggleNode(node);
      pressNode_ = nullptr;
      return;
    }
    SelectMode mode = button == mbLeft ? ModeFor(shift) : SelectMode::Replace;
    if (mode == SelectMode::Replace && button == mbLeft && Selected(node) && SelectedCount() > 1) {
      // The others are deselected on release, so a press can still drag
      // the whole selection.
      if (FocusByUser(node, focusColumn, SelectMode::Keep)) pendingReplace_ = true;
    } else {
      FocusByUser(node, focusColumn, mode);
    }
    if (IsValidNode(node) && TreeOptions.AutoOptions.Contains(toAutoExpand) &&
        node == FocusedNode() && !Expanded(node))
      SetExpanded(node, true);
    // Set only when the press is kept as a drag candidate.
    if (button == mbLeft && IsValidNode(pressNode_)) DoStateChange(tsOLEDragPending);
  } else if (button == mbLeft && MultiSelect()) {
    DoStateChange(tsDrawSelPending);
    rubberBand_ = true;
    // Stored in content coordinates, so the band's anchor stays on the same rows while the view
    // scrolls.
    bandStart_ = QPoint(pos.x() - offsetX_, pos.y() - offsetY_);
    bandRect_ = QRect();
    if (!shift.Contains(ssCtrl) && !shift.Contains(ssShift)) ClearSelection();
  }
}

// Turns the anchor back into viewport coordinates with the current offsets. It then deselects
// selected rows outside the band and selects rows inside it, skipping disabled nodes.
void TreeView::UpdateRubberBand(const QPoint& pos) {
  QPoint start(bandStart_.x() + offsetX_, bandStart_.y() + offsetY_);
  bandRect_ = QRect(start, pos).normalized();
  long long rows = VisibleRowCount();
  long long a = std::max<long long>(0, RowAtContentY(std::max(0, bandRect_.top() - offsetY_)));
  // The last row is clamped to the row count, and a band wholly below the rows selects nothing.
  // The lists are built first because ChangeSelection alters the selection being walked.
  long long b = std::min<long long>(rows - 1, RowAtContentY(bandRect_.bottom() - offsetY_));
  CallScope scope(*this);
  std::vector<Node*> drop;
  for (Node* n = GetFirstSelected(); n; n = GetNextSelected(n)) {
    long long r = RowOf(n);
    if (r < a || r > b) drop.push_back(n);
  }
  for (Node* n : drop) ChangeSelection(n, false);
  std::vector<Node*> add;
  for (long long r = a; r <= b; ++r) add.push_back(NodeAtRow(r));
  for (Node* n : add)
    if (IsValidNode(n) && !IsDisabled(n)) ChangeSelection(n, true);
  viewport()->update();
}

// OnMouseMove sees every move. While panning, only the pointer is recorded, and leaving the dead
// zone marks the pan as moved. Otherwise hot tracking is updated, then a held left button drives
// the rubber band or starts a drag once the drag distance is reached.
void TreeView::mouseMoveEvent(QMouseEvent* e) {
  QPoint pos = e->position().toPoint();
  TShiftState shift = ShiftStateFromQt(e->modifiers(), e->buttons());
  CallScope scope(*this);
  if (OnMouseMove) OnMouseMove(shift, pos.x(), pos.y());
  if (TreeStates() & tsWheelPanning) {
    panPos_ = pos;
    if ((pos - panAnchor_).manhattanLength() > kPanDeadZone) panMoved_ = true;
    return;
  }
  if (TreeOptions.PaintOptions.Contains(toHotTrack)) {
    Node* hot = GetNodeAt(pos.x(), pos.y());
    SetHotNode(hot);
    viewport()->setCursor(hot ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  // leftDown_ is cleared by StartNodeDrag and on release. Qt's button state catches a release the
  // view never received.
  if (!leftDown_ || !(e->buttons() & Qt::LeftButton)) return;
  if (rubberBand_) {
    DoStateChange(tsDrawSelecting, tsDrawSelPending);
    UpdateRubberBand(pos);
    DoAutoScroll(pos);
    return;
  }
  if (pressNode_ != nullptr && IsValidNode(pressNode_) &&
      (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance())
    StartNodeDrag();
}

// Clears all press state first. OnDragAllowed must set allowed, and the dragged nodes are the
// selection, or just the pressed node when nothing is selected. OnCreateDataObject must supply the
// mime data, or the drag is abandoned. OnStartDrag may narrow the actions.
void TreeView::StartNodeDrag() {
  Node* node = pressNode_;
  leftDown_ = false;
  pendingReplace_ = false;
  pressNode_ = nullptr;
  CallScope scope(*this);
  // The release of this press goes to the drag, never to the tree.
  DoStateChange(0, tsOLEDragPending | tsLeftButtonDown);
  bool allowed = false;
  int column = header_->ColumnAt(pressPos_.x() - offsetX_);
  if (OnDragAllowed) OnDragAllowed(node, column, allowed);
  if (!allowed || !IsValidNode(node)) return;
  dragNodes_.clear();
  for (Node* n = GetFirstSelected(); n; n = GetNextSelected(n)) dragNodes_.push_back(n);
  if (dragNodes_.empty()) dragNodes_.push_back(node);
  QMimeData* data = nullptr;
  if (OnCreateDataObject) OnCreateDataObject(data);
  if (data == nullptr) {
    dragNodes_.clear();
    return;
  }
  Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  if (OnStartDrag) OnStartDrag(actions);
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  DoStateChange(tsOLEDragging);
  Qt::DropAction result;
  // Nodes deleted while the drag runs stay recognisable as deleted until
  // this scope ends, so DraggedNodes() can leave them out.
  if (DragExecutor) {
    // The executor replaces QDrag::exec. The QDrag is then freed later by the event loop.
    result = DragExecutor(*drag, actions);
    drag->deleteLater();
  } else {
    result = drag->exec(actions, Qt::CopyAction);
  }
  // Clears the drop mark, the expand timer and any autoscroll this view ran as its own drop
  // target.
  EndDropTracking();
  DoStateChange(0, tsOLEDragging);
  if (OnEndDrag) OnEndDrag(result);
  dragNodes_.clear();
}

// Leaves out nodes deleted since the drag started.
std::vector<Node*> TreeView::DraggedNodes() const {
  std::vector<Node*> out;
  for (Node* n : dragNodes_)
    if (IsValidNode(n)) out.push_back(n);
  return out;
}

// Calls OnMouseUp and clears the button flag. Beyond the panning case only the left button does
// more: it finishes the deferred deselection, ends the rubber band and autoscroll, and clears the
// pending flags.
void TreeView::mouseReleaseEvent(QMouseEvent* e) {
  QPoint pos = e->position().toPoint();
  TShiftState shift = ShiftStateFromQt(e->modifiers(), e->buttons());
  TMouseButton button = MouseButtonFromQt(e->button());
  CallScope scope(*this);
  if (OnMouseUp) OnMouseUp(button, shift, pos.x(), pos.y());
  DoStateChange(0, ButtonState(e->button()));
  // Press, move and release pans once; a click leaves panning on.
  if (e->button() == Qt::MiddleButton && (TreeStates() & tsWheelPanning)) {
    if (panMoved_) StopWheelPanning();
    return;
  }
  if (button != mbLeft) return;
  // Completes the replace that the press deferred. A drag clears pendingReplace_ first, so a
  // dragged selection stays whole.
  if (pendingReplace_ && IsValidNode(pressNode_)) {
    std::vector<Node*> drop;
    for (Node* n = GetFirstSelected(); n; n = GetNextSelected(n))
      if (n != pressNode_) drop.push_back(n);
    for (Node* n : drop) ChangeSelection(n, false);
  }
  pendingReplace_ = false;
  if (rubberBand_) {
    rubberBand_ = false;
    bandRect_ = QRect();
    viewport()->update();
  }
  StopAutoScroll();
  DoStateChange(0, tsOLEDragPending | tsDrawSelPending | tsDrawSelecting);
  leftDown_ = false;
  pressNode_ = nullptr;
}

// ---- Automatic scrolling, drop expansion and panning ----

QPoint TreeView::ScrollDirections(const QPoint& pos) {
  int border = std::max(1, AutoScrollBorder);
  int dx = 0, dy = 0;
  if (pos.y() < border)
    dy = -1;
  else if (pos.y() >= ClientHeight() - border)
    dy = 1;
  if (pos.x() < border)
    dx = -1;
  else if (pos.x() >= ClientWidth() - border)
    dx = 1;
  // Only toward content that is out of view.
  if ((dy < 0 && offsetY_ >= 0) || (dy > 0 && offsetY_ <= ClientHeight() - ContentHeight())) dy = 0;
  if ((dx < 0 && offsetX_ >= 0) || (dx > 0 && offsetX_ <= ClientWidth() - ContentWidth())) dx = 0;
  return QPoint(dx, dy);
}

// Remembers the pointer for the ticks. The first tick waits AutoScrollDelay, and a timer already
// pending or running is left alone.
void TreeView::DoAutoScroll(const QPoint& pos) {
  autoScrollPos_ = pos;
  if (!TreeOptions.AutoOptions.Contains(toAutoScroll) || ScrollDirections(pos).isNull()) {
    StopAutoScroll();
    return;
  }
  if (TreeStates() & (tsScrollPending | tsScrolling)) return;
  DoStateChange(tsScrollPending);
  scrollTimer_.start(std::max(0, AutoScrollDelay));
}

void TreeView::StopAutoScroll() {
  scrollTimer_.stop();
  DoStateChange(0, tsScrollPending | tsScrolling);
}

// Uses the last recorded pointer. The first tick switches from the delay to AutoScrollInterval,
// and each tick moves one default row and one horizontal increment toward the edge.
void TreeView::AutoScrollTick() {
  QPoint d = ScrollDirections(autoScrollPos_);
  if (d.isNull()) {
    StopAutoScroll();
    return;
  }
  if (TreeStates() & tsScrollPending) {
    DoStateChange(tsScrolling, tsScrollPending);
    scrollTimer_.start(std::max(1, AutoScrollInterval));
  }
  CallScope scope(*this);
  SetOffsetXY(offsetX_ - d.x() * std::max(1, ScrollBarOptions.HorizontalIncrement),
              offsetY_ - d.y() * DefaultNodeHeight);
  // The content moved under a still pointer, so the band's rows are recomputed.
  if (rubberBand_) UpdateRubberBand(autoScrollPos_);
}

void TreeView::EndDropTracking() {
  expandTimer_.stop();
  StopAutoScroll();
  if (dropTarget_ != nullptr) {
    dropTarget_ = nullptr;
    viewport()->update();
  }
}

// Fires AutoExpandDelay after the pointer settles on a collapsed target with children.
void TreeView::DropExpandTick() {
  Node* node = dropTarget_;
  if (!IsValidNode(node) || !HasChildren(node) || Expanded(node)) return;
  CallScope scope(*this);
  SetExpanded(node, true);
}

// Movement is applied every 20 ms from the distance to the anchor.
void TreeView::StartWheelPanning(const QPoint& pos) {
  panAnchor_ = panPos_ = pos;
  panMoved_ = false;
  DoStateChange(tsWheelPanning);
  viewport()->setCursor(Qt::SizeAllCursor);
  panTimer_.start(20);
}

// Calling this when not panning does nothing.
void TreeView::StopWheelPanning() {
  if (!(TreeStates() & tsWheelPanning)) return;
  panTimer_.stop();
  viewport()->unsetCursor();
  DoStateChange(0, tsWheelPanning);
}

void TreeView::WheelPanTick() {
  // The farther the pointer is from where panning started, the faster.
  auto speed = [](int d) {
    int beyond = std::abs(d) - kPanDeadZone;
    if (beyond <= 0) return 0;
    int v = std::max(1, beyond / 4);
    return d < 0 ? -v : v;
  };
  int dx = speed(panPos_.x() - panAnchor_.x());
  int dy = speed(panPos_.y() - panAnchor_.y());
  if (dx == 0 && dy == 0) return;
  CallScope scope(*this);
  SetOffsetXY(offsetX_ - dx, offsetY_ - dy);
}

// OnDblClick fires for any button. A left double-click toggles a parent node, except on the expand
// button, which already toggled at the press.
void TreeView::mouseDoubleClickEvent(QMouseEvent* e) {
  QPoint pos = e->position().toPoint();
  CallScope scope(*this);
  if (OnDblClick) OnDblClick();
  if (e->button() != Qt::LeftButton) return;
  Node* node = GetNodeAt(pos.x(), pos.y());
  if (IsValidNode(node) && TreeOptions.MiscOptions.Contains(toToggleOnDblClick) &&
      HasChildren(node) && !IsOnButton(node, pos.x()))
    ToggleNode(node);
}

void TreeView::leaveEvent(QEvent* e) {
  QAbstractScrollArea::leaveEvent(e);
  // Leaving the widget clears the hot node so its highlight goes.
  if (HotNode() != nullptr) SetHotNode(nullptr);
}

// Only the vertical wheel delta scrolls. The event is always accepted, so a parent does not scroll
// as well.
void TreeView::wheelEvent(QWheelEvent* e) {
  int delta = e->angleDelta().y();
  if (delta != 0) ScrollByWheelDelta(delta);
  e->accept();
}

// ---- Keys ----

void TreeView::keyPressEvent(QKeyEvent* e) {
  TShiftState shift = ShiftStateFromQt(e->modifiers());
  int key = e->key();
  CallScope scope(*this);
  if ((TreeStates() & tsWheelPanning) && key == Qt::Key_Escape) {
    StopWheelPanning();
    e->accept();
    return;
  }
  if (OnKeyDown) {
    OnKeyDown(key, shift);
    if (key == 0) {
      e->accept();
      return;
    }
  }
  bool doDefault = true;
  if (OnKeyAction) OnKeyAction(key, shift, doDefault);
  e->accept();
  if (doDefault) HandleKey(key, shift);
}

// Navigation keys pick a target, which is then focused with a mode from the modifiers, optionally
// expanded, and scrolled into view. Expand, collapse, space and select-all act directly and
// return, and unknown keys do nothing.
void TreeView::HandleKey(int key, TShiftState shift) {
  SyncSelectionOptions();
  Node* focus = IsValidNode(FocusedNode()) ? FocusedNode() : nullptr;
  bool ctrl = shift.Contains(ssCtrl), sh = shift.Contains(ssShift);
  Node* target = nullptr;
  switch (key) {
    case Qt::Key_Up:
      target = focus ? GetPreviousVisible(focus) : GetFirstVisible();
      break;
    case Qt::Key_Down:
      target = focus ? GetNextVisible(focus) : GetFirstVisible();
      break;
    case Qt::Key_PageUp:
    // The step is the client height less one default row, at least one row, measured from the
    // focused row's top. With a client of 200 and rows of 20, a focus at y 200 pages down to y
    // 380, which is row 19.
    case Qt::Key_PageDown: {
      long long rows = VisibleRowCount();
      if (rows == 0) return;
      // A page is the client height less one default row, in pixels, so
      // rows of any height are paged alike.
      long long y = RowTopContent(focus ? std::max<long long>(0, RowOf(focus)) : 0);
      long long step = std::max(DefaultNodeHeight, ClientHeight() - DefaultNodeHeight);
      y = key == Qt::Key_PageUp ? y - step : y + step;
      long long row = y < 0 ? 0 : RowAtContentY(y);
      target = NodeAtRow(std::clamp<long long>(row, 0, rows - 1));
      InitNode(target);
      break;
    }
    case Qt::Key_Home:
      target = GetFirstVisible();
      break;
    case Qt::Key_End:
      target = GetLastVisible();
      break;
    case Qt::Key_Left:
      // Left first collapses an expanded node, and only a collapsed one moves to its parent.
      if (focus && Expanded(focus)) {
        SetExpanded(focus, false);
        return;
      }
      if (focus && focus->Parent != RootNode()) target = focus->Parent;
      break;
    // Right first expands a collapsed parent. On an expanded node it moves to the next visible
    // row, which is its first shown child.
    case Qt::Key_Right:
      if (focus && HasChildren(focus) && !Expanded(focus)) {
        SetExpanded(focus, true);
        return;
      }
      if (focus && Expanded(focus)) target = GetNextVisible(focus);
      break;
    case Qt::Key_Plus:
      if (focus) SetExpanded(focus, true);
      return;
    case Qt::Key_Minus:
      if (focus) SetExpanded(focus, false);
      return;
    case Qt::Key_Space:
      if (focus && ctrl && MultiSelect()) ChangeSelection(focus, !Selected(focus));
      return;
    case Qt::Key_A:
      if (ctrl && !sh) SelectAll();
      return;
    default:
      return;
  }
  if (!IsValidNode(target)) return;
  // Ctrl without Shift keeps the selection and moves only the focus.
  SelectMode mode = sh ? (ctrl ? SelectMode::RangeAdd : SelectMode::Range)
                       : (ctrl ? SelectMode::Keep : SelectMode::Replace);
  int column = FocusedColumn();
  if (column == NoColumn && header_->ColumnCount() > 0) column = header_->MainColumn;
  if (!FocusByUser(target, column, mode) || !IsValidNode(target)) return;
  if (TreeOptions.AutoOptions.Contains(toAutoExpand) && HasChildren(target) && !Expanded(target))
    SetExpanded(target, true);
  if (IsValidNode(target))
    ScrollIntoView(target, TreeOptions.SelectionOptions.Contains(toCenterScrollIntoView));
}

// ---- Popup menu and hints ----

void TreeView::contextMenuEvent(QContextMenuEvent* e) {
  QPoint pos = e->pos();
  CallScope scope(*this);
  int column = NoColumn;
  Node* node = GetNodeAt(pos.x(), pos.y(), &column);
  bool askParent = true;
  QMenu* menu = nullptr;
  if (OnGetPopupMenu) OnGetPopupMenu(node, column, TPoint(pos.x(), pos.y()), askParent, menu);
  if (menu != nullptr) {
    DoStateChange(tsPopupMenuShown);
    menu->exec(e->globalPos());
    // The menu took the release of the button that opened it.
    DoStateChange(0, tsPopupMenuShown | tsRightButtonDown);
    e->accept();
  } else if (askParent) {
    e->ignore();
  } else {
    e->accept();
  }
}

// Tooltip events take OnGetHint's text. In hmTooltip mode with no hint, the cell text is shown
// when it is cut off. All other viewport events go to the base class.
bool TreeView::viewportEvent(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    QPoint pos = help->pos();
    CallScope scope(*this);
    int column = NoColumn;
    Node* node = GetNodeAt(pos.x(), pos.y(), &column);
    std::wstring hint;
    if (ShowHint && IsValidNode(node)) {
      if (OnGetHint) OnGetHint(node, column, hint);
      if (hint.empty() && HintMode == hmTooltip && IsValidNode(node)) {
        // A text cut by its cell or by the client edge is shown whole.
        TRect cell = GetDisplayRect(node, column);
        std::wstring text = GetText(node, column);
        TCanvas measure;
        int need = NodeWidth(measure, node, column);
        int right = std::min(cell.Right, ClientWidth());
        if (!text.empty() && IsValidNode(node) && cell.Left + need > right) hint = text;
      }
    }
    if (hint.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), ToQString(hint), viewport());
    return true;
  }
  return QAbstractScrollArea::viewportEvent(e);
}

// ---- Drops ----

TShiftState TreeView::DropShift(const QDropEvent* e) const {
  return ShiftStateFromQt(e->modifiers(), e->buttons());
}

// Drops are refused unless the option is on. OnDragOver decides acceptance and may change the
// proposed action.
void TreeView::dragEnterEvent(QDragEnterEvent* e) {
  if (!TreeOptions.MiscOptions.Contains(toAcceptOLEDrop)) {
    e->ignore();
    return;
  }
  QPoint pos = e->position().toPoint();
  Qt::DropAction effect = e->proposedAction();
  bool accept = false;
  CallScope scope(*this);
  if (OnDragOver)
    OnDragOver(e->mimeData(), DropShift(e), dsDragEnter, TPoint(pos.x(), pos.y()), effect, accept);
  if (accept) {
    e->setDropAction(effect);
    e->accept();
  } else {
    e->ignore();
  }
}

// After the handler, tracks the row under the pointer and which half of it the pointer is in. The
// expand timer restarts when the target changes, and the viewport repaints when the mark moves.
// Autoscroll runs near the edges.
void TreeView::dragMoveEvent(QDragMoveEvent* e) {
  QPoint pos = e->position().toPoint();
  Qt::DropAction effect = e->proposedAction();
  bool accept = false;
  CallScope scope(*this);
  if (OnDragOver)
    OnDragOver(e->mimeData(), DropShift(e), dsDragMove, TPoint(pos.x(), pos.y()), effect, accept);
  Node* target = GetNodeAt(pos.x(), pos.y());
  bool below = false;
  if (target != nullptr) {
    TRect r = GetDisplayRect(target);
    // With a row top of 100, a height of 20 and y 112, the offset 12 is at least 10, so the mark
    // goes below.
    below = pos.y() - r.Top >= r.Height() / 2;
  }
  if (target != dropTarget_) {
    expandTimer_.stop();
    if (TreeOptions.AutoOptions.Contains(toAutoDropExpand) && IsValidNode(target) &&
        HasChildren(target) && !Expanded(target))
      expandTimer_.start(std::max(0, AutoExpandDelay));
  }
  if (target != dropTarget_ || below != dropBelow_) {
    dropTarget_ = target;
    dropBelow_ = below;
    viewport()->update();
  }
  DoAutoScroll(pos);
  if (accept) {
    e->setDropAction(effect);
    e->accept();
  } else {
    e->ignore();
  }
}

// The handler gets null data and a default point, and all drop tracking ends.
void TreeView::dragLeaveEvent(QDragLeaveEvent* e) {
  Qt::DropAction effect = Qt::IgnoreAction;
  bool accept = false;
  CallScope scope(*this);
  if (OnDragOver) OnDragOver(nullptr, TShiftState(), dsDragLeave, TPoint(), effect, accept);
  EndDropTracking();
  e->accept();
}

// Tracking ends before the handler, so the drop mark and timers are gone while it runs. The action
// it sets is written back to the event.
void TreeView::dropEvent(QDropEvent* e) {
  QPoint pos = e->position().toPoint();
  Qt::DropAction effect = e->dropAction();
  CallScope scope(*this);
  EndDropTracking();
  if (OnDragDrop)
    OnDragDrop(e->mimeData(), e->mimeData()->formats(), DropShift(e), TPoint(pos.x(), pos.y()),
               effect);
  e->setDropAction(effect);
  e->accept();
}

}  // namespace treeview
