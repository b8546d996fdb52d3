/*
 * Implements the tree view's column header as a widget. Columns live in a vector indexed by column
 * number, and each column's Position field gives its display order. ColumnsByPosition sorts the
 * indexes by that field, and every layout query, the painter and the mouse code walk that order,
 * skipping columns that are not Shown. Geometry setters call Changed, which makes the tree update
 * its scroll bars and repaint. The mouse code is a state machine in mode_: a press picks divider
 * tracking, height tracking or a plain press; moves resize or turn a press into a column move; the
 * release resets the state before firing the tree's events.
 */
#include "platform/treeview/TreeHeader.h"

#include <algorithm>
#include <numeric>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "platform/treeview/TreeView.h"

namespace treeview {

using namespace canvas;

namespace {
constexpr int kDividerReach = 3;  // pixels either side of a divider that grab it
// Width kept for the sort triangle: AutoFitColumn adds it, and PaintColumn takes it off the right
// of the text rectangle.
constexpr int kGlyphWidth = 14;
// Column returns this default column for out-of-range indexes, so callers can read fields of
// NoColumn without checking it first.
const TreeColumn kNoColumn{};
}  // namespace

TreeHeader::TreeHeader(TreeView& tree) : tree_(tree) {
  // Move events must arrive with no button held, or the hover column and the divider and
  // bottom-edge cursors would never change.
  setMouseTracking(true);
  Font.Size = 0;
  Font.Color = clBtnText;
}

// ---- Columns ----

int TreeHeader::AddColumn(const std::wstring& text, int width) {
  TreeColumn c;
  c.Text = text;
  // The position is read before the push, so the new column goes last in display order. With three
  // columns at positions 0..2, it gets index 3 and position 3.
  c.Position = ColumnCount();
  // Clamped to the new column's default range: a width of 5 becomes 10.
  c.Width = std::clamp(width, c.MinWidth, c.MaxWidth);
  columns_.push_back(c);
  Changed();
  return ColumnCount() - 1;
}

void TreeHeader::ClearColumns() {
  columns_.clear();
  // Reset so the sort column cannot name an index that no longer exists.
  sortColumn_ = NoColumn;
  Changed();
}

const TreeColumn& TreeHeader::Column(int column) const {
  return IsValidColumn(column) ? columns_[std::size_t(column)] : kNoColumn;
}

void TreeHeader::SetText(int column, const std::wstring& text) {
  if (!IsValidColumn(column)) return;
  columns_[std::size_t(column)].Text = text;
  // Only a repaint: text changes no width.
  update();
}

void TreeHeader::SetWidth(int column, int width) {
  if (!IsValidColumn(column)) return;
  TreeColumn& c = columns_[std::size_t(column)];
  // The std::max keeps std::clamp's lower bound at or below its upper one. With a range of
  // 10..200, 250 becomes 200.
  int w = std::clamp(width, c.MinWidth, std::max(c.MinWidth, c.MaxWidth));
  // Returning here means OnColumnResize fires only when the width really changes.
  if (w == c.Width) return;
  c.Width = w;
  Changed();
  if (tree_.OnColumnResize) tree_.OnColumnResize(column);
}

void TreeHeader::SetMinWidth(int column, int width) {
  if (!IsValidColumn(column)) return;
  TreeColumn& c = columns_[std::size_t(column)];
  c.MinWidth = std::max(0, width);
  // Raising the maximum keeps MinWidth <= MaxWidth. Then SetWidth re-clamps the current width.
  // With 10..100 and width 50, SetMinWidth(120) gives a range of 120..120, a width of 120, and
  // fires OnColumnResize.
  if (c.MaxWidth < c.MinWidth) c.MaxWidth = c.MinWidth;
  SetWidth(column, c.Width);
}

void TreeHeader::SetMaxWidth(int column, int width) {
  if (!IsValidColumn(column)) return;
  TreeColumn& c = columns_[std::size_t(column)];
  c.MaxWidth = std::max(0, width);
  // The mirror of SetMinWidth: the minimum drops to the new maximum if needed, then the width is
  // re-clamped.
  if (c.MinWidth > c.MaxWidth) c.MinWidth = c.MaxWidth;
  SetWidth(column, c.Width);
}

void TreeHeader::SetOptions(int column, OptionSet<ColumnOption> options) {
  if (!IsValidColumn(column)) return;
  columns_[std::size_t(column)].Options = options;
  Changed();
}

void TreeHeader::SetOption(int column, ColumnOption option, bool on) {
  if (!IsValidColumn(column)) return;
  OptionSet<ColumnOption> o = columns_[std::size_t(column)].Options;
  o.Set(option, on);
  // Goes through SetOptions so that Changed runs: turning coVisible or coEnabled on or off changes
  // the layout.
  SetOptions(column, o);
}

void TreeHeader::SetImageIndex(int column, int index) {
  if (!IsValidColumn(column)) return;
  columns_[std::size_t(column)].ImageIndex = index;
  update();
}

void TreeHeader::SetAlignment(int column, ColumnAlignment alignment) {
  if (!IsValidColumn(column)) return;
  columns_[std::size_t(column)].Alignment = alignment;
  Changed();
}

std::vector<int> TreeHeader::ColumnsByPosition() const {
  std::vector<int> order(columns_.size());
  std::iota(order.begin(), order.end(), 0);
  // A stable sort keeps index order among columns with equal Position values.
  std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
    return columns_[std::size_t(a)].Position < columns_[std::size_t(b)].Position;
  });
  return order;
}

void TreeHeader::SetPosition(int column, int position) {
  if (!IsValidColumn(column)) return;
  // Works on the full display order, hidden columns included, and renumbers every Position
  // afterwards as 0..n-1. Example: order [0,1,2,3] with SetPosition(0, 2) removes 0 to give
  // [1,2,3], inserts it at 2 to give [1,2,0,3], so column 1 gets 0, column 2 gets 1, column 0 gets
  // 2 and column 3 gets 3.
  std::vector<int> order = ColumnsByPosition();
  order.erase(std::find(order.begin(), order.end(), column));
  // The clamp is over the list without the moved column, so a position past the end puts it last.
  position = std::clamp(position, 0, int(order.size()));
  order.insert(order.begin() + position, column);
  for (std::size_t i = 0; i < order.size(); ++i) columns_[std::size_t(order[i])].Position = int(i);
  Changed();
}

int TreeHeader::ColumnLeft(int column) const {
  if (!IsValidColumn(column) || !Column(column).Shown()) return -1;
  int x = 0;
  // Adds up the widths of the shown columns that come before this one in display order.
  for (int c : ColumnsByPosition()) {
    if (c == column) return x;
    if (Column(c).Shown()) x += Column(c).Width;
  }
  return -1;
}

int TreeHeader::TotalWidth() const {
  int total = 0;
  for (const TreeColumn& c : columns_)
    if (c.Shown()) total += c.Width;
  return total;
}

// Each shown column covers the half-open span [x, x + Width). With widths 50 and 80, x 49 gives
// the first column, 50 gives the second, and 130 gives NoColumn.
int TreeHeader::ColumnAt(int contentX) const {
  if (contentX < 0) return NoColumn;
  int x = 0;
  for (int c : ColumnsByPosition()) {
    if (!Column(c).Shown()) continue;
    if (contentX < x + Column(c).Width) return c;
    x += Column(c).Width;
  }
  return NoColumn;
}

void TreeHeader::SetSortColumn(int column) {
  // Any invalid index counts as NoColumn, so the header never stores a sort column that does not
  // exist.
  if (column != NoColumn && !IsValidColumn(column)) column = NoColumn;
  if (column == sortColumn_) return;
  sortColumn_ = column;
  update();
  // Sorts only with toAutoSort on and a real column; clearing the sort column leaves the rows in
  // their order.
  if (tree_.TreeOptions.AutoOptions.Contains(toAutoSort) && column != NoColumn)
    tree_.SortTree(column, sortDirection_);
}

void TreeHeader::SetSortDirection(SortDirection direction) {
  if (direction == sortDirection_) return;
  sortDirection_ = direction;
  update();
  // A direction change re-sorts by the current column, again only under toAutoSort.
  if (tree_.TreeOptions.AutoOptions.Contains(toAutoSort) && sortColumn_ != NoColumn)
    tree_.SortTree(sortColumn_, sortDirection_);
}

void TreeHeader::SetOptions(OptionSet<HeaderOption> options) {
  Options = options;
  // LayoutHeader runs before Changed, so the scroll-bar update and the repaint follow the new
  // header layout.
  tree_.LayoutHeader();
  Changed();
}

void TreeHeader::SetHeight(int height) {
  // The std::max guards the clamp when MaxHeight < MinHeight. With the defaults, 50 becomes 40 and
  // 10 becomes 17.
  height_ = std::clamp(height, MinHeight, std::max(MinHeight, MaxHeight));
  tree_.LayoutHeader();
  Changed();
}

void TreeHeader::Changed() {
  tree_.UpdateScrollBars();
  tree_.viewport()->update();
  update();
}

void TreeHeader::AutoFitColumn(int column) {
  if (!IsValidColumn(column)) return;
  NodeTree::CallScope scope(tree_);
  TCanvas measure;
  measure.Font = Font;
  // The caption sets the starting width: text width plus TextMargin on both sides plus 2. With a
  // text width of 60 and a margin of 4, that is 70.
  int width = measure.TextWidth(Column(column).Text) + 2 * tree_.TextMargin + 2;
  if (Options.Contains(hoShowSortGlyphs) && column == sortColumn_) width += kGlyphWidth;
  if (Options.Contains(hoShowImages) && Images && Column(column).ImageIndex >= 0)
    width += Images->Width() + 2;
  // With no rows, last is -1 and the loop never runs, so the caption alone sets the width.
  long long rows = tree_.VisibleRowCount();
  long long first = 0, last = rows - 1;
  // Under coSmartResize, only the rows from the top of the client area to its bottom are measured,
  // clamped to the row range.
  if (Column(column).Options.Contains(coSmartResize)) {
    first = std::max<long long>(0, tree_.RowAtContentY(-tree_.OffsetY()));
    last =
        std::min<long long>(rows - 1, tree_.RowAtContentY(-tree_.OffsetY() + tree_.ClientHeight()));
  }
  // NodeWidth can run handlers. If the generation moves, the row numbers are stale, so measuring
  // stops with the widest width so far.
  std::uint64_t gen = tree_.Generation();
  for (long long r = first; r <= last; ++r) {
    Node* node = tree_.NodeAtRow(r);
    width = std::max(width, tree_.NodeWidth(measure, node, column));
    if (tree_.Generation() != gen) break;  // a handler changed the rows
  }
  // SetWidth clamps to the column's range and fires OnColumnResize only if the width changed.
  SetWidth(column, width);
}

void TreeHeader::AutoFitColumns(int rangeStart, int rangeEnd) {
  // NoColumn at either end leaves that end open. With five columns, (NoColumn, 2) fits columns
  // 0..2; hidden columns are skipped.
  if (rangeStart == NoColumn) rangeStart = 0;
  if (rangeEnd == NoColumn) rangeEnd = ColumnCount() - 1;
  for (int c = std::max(0, rangeStart); c <= rangeEnd && c < ColumnCount(); ++c)
    if (Column(c).Shown()) AutoFitColumn(c);
}

// ---- Painting ----

void TreeHeader::DefaultBackground(TCanvas& canvas, const TRect& rect, int column) {
  canvas.Brush = TBrush{Background, bsSolid};
  // Only the real column that is pressed darkens. The filler area right of the columns never does.
  if (column != NoColumn && column == activeColumn_ && mode_ == Mode::Pressed)
    canvas.Brush.Color = clBtnShadow;
  canvas.FillRect(rect);
  canvas.Pen = TPen{clBtnShadow};
  // The bottom line crosses every cell, filler included, but only real columns get a right
  // divider, inset 2 pixels at the top and bottom.
  canvas.MoveTo(rect.Left, rect.Bottom - 1);
  canvas.LineTo(rect.Right, rect.Bottom - 1);
  if (column != NoColumn) {
    canvas.MoveTo(rect.Right - 1, rect.Top + 2);
    canvas.LineTo(rect.Right - 1, rect.Bottom - 2);
  }
}

void TreeHeader::PaintColumn(TCanvas& canvas, int column, const TRect& rect) {
  const TreeColumn& col = Column(column);
  bool glyph = column != NoColumn && Options.Contains(hoShowSortGlyphs) && column == sortColumn_;
  HeaderPaintInfo info;
  info.TargetCanvas = &canvas;
  info.Column = column;
  info.PaintRectangle = rect;
  // The sort glyph's strip is taken off the right of the text area, so right-aligned text does not
  // run under the triangle.
  info.TextRectangle =
      TRect(rect.Left + tree_.TextMargin, rect.Top,
            rect.Right - tree_.TextMargin - (glyph ? kGlyphWidth : 0), rect.Bottom);
  info.IsHoverIndex = column != NoColumn && column == hoverColumn_;
  info.IsDownIndex = column != NoColumn && column == activeColumn_ && mode_ == Mode::Pressed;
  info.ShowSortGlyph = glyph;
  HeaderPaintElements elements = 0;
  bool owner = Options.Contains(hoOwnerDraw) && tree_.OnAdvancedHeaderDraw;
  if (owner && tree_.OnHeaderDrawQueryElements) tree_.OnHeaderDrawQueryElements(info, elements);
  // Without hoOwnerDraw and a draw handler, whatever the query returned is ignored and the
  // defaults draw everything.
  if (!owner) elements = 0;
  // The filler cell has no text or glyph, so at most its background can be handed to the handler.
  if (column == NoColumn) elements &= hpeBackground;
  // Restores font, brush and pen before each element, so what one element or handler sets does not
  // carry into the next.
  auto reset = [&] {
    canvas.Font = Font;
    canvas.Brush = TBrush{Background, bsSolid};
    canvas.Pen = TPen{};
  };
  reset();
  if (elements & hpeBackground)
    tree_.OnAdvancedHeaderDraw(info, hpeBackground);
  else
    DefaultBackground(canvas, rect, column);
  if (column == NoColumn) return;
  reset();
  // The hot colour applies only to a hovered column that is not pressed while no drag or tracking
  // is running.
  if (info.IsHoverIndex && Options.Contains(hoHotTrack) && !info.IsDownIndex && mode_ == Mode::None)
    canvas.Font.Color = tree_.Colors.HeaderHotColor;
  TRect textRect = info.TextRectangle;
  // The bounds check stops a stale ImageIndex from drawing. The image is centred vertically, and
  // the text then starts after its width plus 2.
  if (Options.Contains(hoShowImages) && Images && col.ImageIndex >= 0 &&
      col.ImageIndex < Images->Count()) {
    Images->Draw(canvas, textRect.Left, rect.Top + (rect.Height() - Images->Height()) / 2,
                 col.ImageIndex, false);
    textRect.Left += Images->Width() + 2;
  }
  if (elements & hpeText) {
    tree_.OnAdvancedHeaderDraw(info, hpeText);
  } else if (!col.Text.empty()) {
    // A clear brush makes the text draw over the background without filling its box.
    canvas.Brush.Style = bsClear;
    TTextFormat fmt = tfEndEllipsis | tfVerticalCenter | tfSingleLine;
    if (col.Alignment == ColumnAlignment::Right) fmt |= tfRight;
    if (col.Alignment == ColumnAlignment::Center) fmt |= tfCenter;
    canvas.TextRect(textRect, col.Text, fmt);
  }
  if (glyph) {
    reset();
    if (elements & hpeSortGlyph) {
      tree_.OnAdvancedHeaderDraw(info, hpeSortGlyph);
    } else {
      // The triangle is centred in the glyph strip. With rect.Right 200 and a margin of 4, cx is
      // 200 - 4 - 7 = 189.
      int cx = rect.Right - tree_.TextMargin - kGlyphWidth / 2, cy = rect.Top + rect.Height() / 2;
      canvas.Brush = TBrush{clBtnText, bsSolid};
      canvas.Pen = TPen{clBtnText};
      // Ascending points up, with the apex 2 pixels above the centre; descending points down.
      if (sortDirection_ == sdAscending) {
        TPoint up[3] = {{cx - 4, cy + 2}, {cx + 4, cy + 2}, {cx, cy - 2}};
        canvas.Polygon(up, 3);
      } else {
        TPoint down[3] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
        canvas.Polygon(down, 3);
      }
    }
  }
}

void TreeHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  TCanvas canvas(&painter);
  // Cells start at the tree's horizontal offset, so scrolling moves the header in step with the
  // rows.
  int x = tree_.OffsetX();
  for (int c : ColumnsByPosition()) {
    const TreeColumn& col = Column(c);
    if (!col.Shown()) continue;
    TRect rect(x, 0, x + col.Width, height());
    // Cells wholly outside the widget are skipped, but x still moves past them.
    if (rect.Right > 0 && rect.Left < width()) PaintColumn(canvas, c, rect);
    x += col.Width;
  }
  // The space right of the last column gets a filler cell painted with NoColumn.
  if (x < width()) PaintColumn(canvas, NoColumn, TRect(std::max(0, x), 0, width(), height()));
}

// ---- Mouse ----

int TreeHeader::ContentX(int widgetX) const { return widgetX - tree_.OffsetX(); }

// The band runs from height() - kDividerReach up to but not including height() + kDividerReach.
// With a height of 19, that is y 16..21.
bool TreeHeader::OnBottomEdge(int widgetY) const {
  return Options.Contains(hoHeightResize) && widgetY >= height() - kDividerReach &&
         widgetY < height() + kDividerReach;
}

int TreeHeader::DividerAt(int widgetX) const {
  int cx = ContentX(widgetX);
  int x = 0;
  int found = NoColumn;
  for (int c : ColumnsByPosition()) {
    const TreeColumn& col = Column(c);
    if (!col.Shown()) continue;
    x += col.Width;
    // No break here: when two dividers are in reach of the pointer, the later one in display order
    // wins. With widths 50 and 4, dividers sit at 50 and 54, and x 52 picks the second. Only
    // resizable columns count.
    if (std::abs(cx - x) <= kDividerReach && col.Options.Contains(coResizable)) found = c;
  }
  return found;
}

void TreeHeader::mousePressEvent(QMouseEvent* e) {
  QPoint pos = e->position().toPoint();
  // Kept for the release and the moves: the click event reports the shift state of the press, and
  // drags measure from the press point.
  pressShift_ = ShiftStateFromQt(e->modifiers(), e->buttons());
  pressPos_ = pos;
  NodeTree::CallScope scope(tree_);
  // A divider is checked before the bottom edge, so in the corner where both are in reach, column
  // resizing wins.
  if (e->button() == Qt::LeftButton && Options.Contains(hoColumnResize)) {
    int divider = DividerAt(pos.x());
    if (divider != NoColumn) {
      bool allowed = true;
      if (tree_.OnCanSplitterResizeColumn)
        tree_.OnCanSplitterResizeColumn(TPoint(pos.x(), pos.y()), divider, allowed);
      if (allowed) {
        mode_ = Mode::Tracking;
        activeColumn_ = divider;
        // Moves compute the width from this start width plus the total pointer travel, not from
        // step to step.
        trackStartWidth_ = Column(divider).Width;
        if (tree_.OnBeforeColumnWidthTracking)
          tree_.OnBeforeColumnWidthTracking(divider, pressShift_);
        return;
      }
    }
  }
  if (e->button() == Qt::LeftButton && OnBottomEdge(pos.y())) {
    mode_ = Mode::HeightTracking;
    trackStartHeight_ = height_;
    return;
  }
  // Any other press, other buttons included, marks the column under the pointer. This may be
  // NoColumn over the filler.
  mode_ = Mode::Pressed;
  activeColumn_ = ColumnAt(ContentX(pos.x()));
  update();
}

void TreeHeader::mouseMoveEvent(QMouseEvent* e) {
  QPoint pos = e->position().toPoint();
  TShiftState shift = ShiftStateFromQt(e->modifiers(), e->buttons());
  NodeTree::CallScope scope(tree_);
  switch (mode_) {
    case Mode::Tracking: {
      TPoint track(pos.x(), pos.y());
      // The handler gets the column's left edge in widget coordinates, i.e. content left plus the
      // horizontal offset.
      int left = ColumnLeft(activeColumn_) + tree_.OffsetX();
      bool allowed = true;
      if (tree_.OnColumnWidthTracking)
        tree_.OnColumnWidthTracking(activeColumn_, shift, track, TPoint(left, 0), allowed);
      // Start 80, pressed at x 130, now at 150: SetWidth(100), then clamped to the column's range.
      if (allowed) SetWidth(activeColumn_, trackStartWidth_ + track.X - pressPos_.x());
      return;
    }
    case Mode::Pressed:
      // A press turns into a column move only with the left button held, hoDrag on and a draggable
      // column, once it has gone the platform's drag distance.
      if ((e->buttons() & Qt::LeftButton) && Options.Contains(hoDrag) &&
          Column(activeColumn_).Options.Contains(coDraggable) &&
          (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
        mode_ = Mode::Moving;
        setCursor(Qt::ClosedHandCursor);
        update();
      }
      return;
    case Mode::Moving:
      // Nothing happens while moving; the drop is worked out on release.
      return;
    case Mode::HeightTracking:
      // The header's top stays put, so its own y measures the new height.
      SetHeight(trackStartHeight_ + pos.y() - pressPos_.y());
      return;
    case Mode::None:
      break;
  }
  // With no button state to track, only the cursor and the hover column change.
  bool onDivider = Options.Contains(hoColumnResize) && DividerAt(pos.x()) != NoColumn;
  setCursor(onDivider               ? Qt::SplitHCursor
            : OnBottomEdge(pos.y()) ? Qt::SplitVCursor
                                    : Qt::ArrowCursor);
  int hover = ColumnAt(ContentX(pos.x()));
  if (hover != hoverColumn_) {
    hoverColumn_ = hover;
    // Hover is always tracked, but it repaints only when hot tracking shows it.
    if (Options.Contains(hoHotTrack)) update();
  }
}

void TreeHeader::mouseReleaseEvent(QMouseEvent* e) {
  QPoint pos = e->position().toPoint();
  // The state is copied and cleared before any event fires, so handlers see an idle header.
  Mode mode = mode_;
  int column = activeColumn_;
  mode_ = Mode::None;
  activeColumn_ = NoColumn;
  setCursor(Qt::ArrowCursor);
  update();
  NodeTree::CallScope scope(tree_);
  switch (mode) {
    case Mode::Tracking:
      if (tree_.OnAfterColumnWidthTracking) tree_.OnAfterColumnWidthTracking(column);
      break;
    case Mode::Moving: {
      // Dropped outside the header band with the restriction on: no move.
      bool inBand = pos.y() >= 0 && pos.y() < height();
      if (Options.Contains(hoRestrictDrag) && !inBand) break;
      int target = ColumnAt(ContentX(pos.x()));
      // A drop past the last column, still at x >= 0, targets the last column in display order.
      if (target == NoColumn && pos.x() >= 0)
        target = ColumnsByPosition().empty() ? NoColumn : ColumnsByPosition().back();
      // The moved column takes the target's display slot, and the columns in between shift by one.
      if (IsValidColumn(target) && target != column) SetPosition(column, Column(target).Position);
      break;
    }
    case Mode::Pressed:
      // The release must fall inside the header widget, though not over the pressed column. The
      // event reports the release button and the press's shift state.
      if (IsValidColumn(column) && Column(column).Options.Contains(coAllowClick) &&
          rect().contains(pos) && tree_.OnHeaderClick)
        tree_.OnHeaderClick(column, MouseButtonFromQt(e->button()), pressShift_);
      break;
    case Mode::HeightTracking:
    case Mode::None:
      break;
  }
}

void TreeHeader::mouseDoubleClickEvent(QMouseEvent* e) {
  QPoint pos = e->position().toPoint();
  int divider = e->button() == Qt::LeftButton && Options.Contains(hoDblClickResize)
                    ? DividerAt(pos.x())
                    : NoColumn;
  // A double click that is not on a divider resizes the header height when it lands near the
  // bottom edge; otherwise it counts as another press, so presses and drags still start.
  if (divider == NoColumn) {
    if (e->button() == Qt::LeftButton && Options.Contains(hoHeightDblClickResize) &&
        e->position().y() >= height() - kDividerReach) {
      SetHeight(DefaultHeight);
      // Left at None, so the release that follows the double click fires no event.
      mode_ = Mode::None;
      return;
    }
    mousePressEvent(e);
    return;
  }
  NodeTree::CallScope scope(tree_);
  bool allowed = true;
  if (tree_.OnColumnWidthDblClickResize)
    tree_.OnColumnWidthDblClickResize(divider, ShiftStateFromQt(e->modifiers(), e->buttons()),
                                      TPoint(pos.x(), pos.y()), allowed);
  // The handler may veto fitting the column through allowed.
  if (allowed) AutoFitColumn(divider);
  mode_ = Mode::None;
}

void TreeHeader::leaveEvent(QEvent*) {
  // Clears the hover so a hot caption does not stay lit after the pointer leaves.
  if (hoverColumn_ != NoColumn) {
    hoverColumn_ = NoColumn;
    if (Options.Contains(hoHotTrack)) update();
  }
}

void TreeHeader::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = nullptr;
  // The column may be NoColumn when the click is on the filler area.
  int column = ColumnAt(ContentX(e->pos().x()));
  NodeTree::CallScope scope(tree_);
  if (tree_.OnGetHeaderPopupMenu)
    tree_.OnGetHeaderPopupMenu(column, TPoint(e->pos().x(), e->pos().y()), menu);
  // A menu (this one, or one the handler opened) takes the release of the
  // button that opened it: the press ends here, or its cell stays pressed.
  if ((menu != nullptr || QApplication::activePopupWidget() != nullptr) && mode_ == Mode::Pressed) {
    mode_ = Mode::None;
    activeColumn_ = NoColumn;
    update();
  }
  if (menu != nullptr) {
    menu->exec(e->globalPos());
    e->accept();
  } else {
    // With no menu, the event is ignored so it can reach the parent widget.
    e->ignore();
  }
}

}  // namespace treeview
