// The virtual tree view widget: the node core (treeview::NodeTree) on a
// QAbstractScrollArea with pixel scrolling, rows of DefaultNodeHeight (or
// measured, with toVariableNodeHeight) painted through per-row and per-cell hooks, an own painted
// header, mouse, key, wheel, hint, popup and drag-and-drop handling.
//
// Views configure it through the option sets and colour slots and fill the
// event fields (OnGetText, OnPaintText, OnFocusChanging ...). Input events
// reach the view's handlers (OnMouseDown, OnKeyDown, OnKeyAction) before the
// tree's own handling. Main thread only; the tree pumps no events itself
// (a drag or a popup menu runs Qt's own loop while it is open).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QTimer>

#include "platform/canvas/Canvas.h"
#include "platform/canvas/ImageList.h"
#include "platform/canvas/ShiftState.h"
#include "platform/treeview/TreeHeader.h"
#include "platform/treeview/TreeOptions.h"
#include "platform/treeview/core/NodeTree.h"

class QDrag;
class QMenu;
class QMimeData;
#include <QStringList>

namespace treeview {

enum ItemEraseAction { eaColor, eaDefault, eaNone };
enum CellPaintMode { cpmPaint, cpmGetContentMargin };
enum ImageKind { ikNormal, ikSelected, ikState, ikOverlay };
enum DragState { dsDragEnter, dsDragLeave, dsDragMove };

// SystemParametersInfo's "one page per notch" wheel setting.
inline constexpr int WheelPageScroll = -1;

class TreeView : public QAbstractScrollArea, public NodeTree, private NodeTreeHost {
 public:
  explicit TreeView(QWidget* parent = nullptr);
  ~TreeView() override;

  // ---- Appearance ----
  ::treeview::TreeOptions TreeOptions;
  TreeColors Colors;
  canvas::TColor Color = canvas::clWindow;  // background
  canvas::TFont Font;
  ::treeview::ScrollBarOptions ScrollBarOptions;
  int DefaultNodeHeight = 18;
  int BottomSpace = 2;
  int Indent = 10;
  int Margin = 4;
  int TextMargin = 4;
  const canvas::IImageList* Images = nullptr;
  bool ShowHint = true;
  ::treeview::HintMode HintMode = hmTooltip;
  // Call after changing options, fonts or sizes.
  void OptionsChanged();

  TreeHeader& Header() { return *header_; }
  const TreeHeader& Header() const { return *header_; }

  // ---- Geometry ----
  int OffsetX() const { return offsetX_; }
  int OffsetY() const { return offsetY_; }
  // Clamped: OffsetY lies in [-(content height - client height), 0].
  void SetOffsetX(int value);
  void SetOffsetY(int value);
  void SetOffsetXY(int x, int y);
  int ContentHeight();
  int ContentWidth() const;
  int ClientWidth() const;
  int ClientHeight() const;
  // A node's row height: DefaultNodeHeight unless toVariableNodeHeight is
  // set and OnMeasureItem or SetNodeHeight gave it another.
  int NodeHeight(Node* node) const;
  // Heights below 1 are taken as 1. Changes the geometry at once.
  void SetNodeHeight(Node* node, int height);
  // The node at a point in client (viewport) coordinates; null below the
  // last row. The node is not initialised.
  Node* GetNodeAt(int x, int y);
  Node* GetNodeAt(int x, int y, int* column);
  // The row's rectangle (client coordinates), or a cell's when a column is
  // given; empty when the node is not shown.
  canvas::TRect GetDisplayRect(Node* node, int column = NoColumn);
  // Expands the node's parents when needed; false for null or foreign nodes.
  bool ScrollIntoView(Node* node, bool center, bool horizontally = false);
  Node* TopNode();
  void SetTopNode(Node* node);
  // The width of a vertical scroll bar as the style draws it; a value of 0
  // or more set here replaces the style's.
  int VerticalScrollBarWidth() const;
  int ScrollBarWidthOverride = -1;
  // Lines a wheel notch scrolls (WheelPageScroll: a page); 0 asks Qt.
  int WheelScrollLinesOverride = 0;
  int WheelScrollLines() const;
  // Scrolls by a wheel delta (120 per notch); fractions of a pixel carry
  // over to the next call so small high-resolution deltas add up exactly.
  void ScrollByWheelDelta(int delta);

  // ---- Automatic scrolling and expansion ----
  // With toAutoScroll, a pointer resting within AutoScrollBorder pixels of
  // an edge while a drag passes over the tree or a rubber band selects
  // scrolls the tree after AutoScrollDelay ms, then a row (or a horizontal
  // increment) every AutoScrollInterval ms, as long as there is room.
  int AutoScrollDelay = 1000;
  int AutoScrollInterval = 20;
  int AutoScrollBorder = 15;
  // With toAutoDropExpand, a collapsed node that stays under a drag for
  // this long is expanded (OnExpanding may refuse).
  int AutoExpandDelay = 1000;

  // ---- Repaint ----
  void InvalidateNode(Node* node);
  void Invalidate();
  void Repaint();
  // Paints the rows and the background below them into a painter whose
  // origin is the viewport's top left (tests and benchmarks paint into an
  // image). Returns false when a handler changed the tree and the pass
  // ended early; another paint is then scheduled.
  bool PaintTree(QPainter& painter, const QRect& area);
  // Fires the delayed change now when one is waiting.
  using NodeTree::FlushChange;
  // Which of the view's own timers run: the delayed change, auto-scroll,
  // drop-expand and wheel panning. A timer that is stopped will do
  // nothing later, which is how tests tell "nothing happens" without
  // waiting on the clock.
  struct RunningTimers {
    bool change = false;
    bool scroll = false;
    bool expand = false;
    bool pan = false;
  };
  RunningTimers Timers() const;

  // ---- Keyboard focus ----
  bool Focused() const;
  void SetFocus();
  bool CanFocus() const;

  // ---- Nodes being dragged: the selection at drag start, without the
  // ones deleted since.
  std::vector<Node*> DraggedNodes() const;
  // Runs a prepared drag; tests replace it (the real one blocks in Qt's loop).
  std::function<Qt::DropAction(QDrag& drag, Qt::DropActions actions)> DragExecutor;

  // ---- Events: painting ----
  std::function<void(canvas::TCanvas&, Node*, const canvas::TRect& itemRect, canvas::TColor& color,
                     ItemEraseAction& action)>
      OnBeforeItemErase;
  std::function<void(canvas::TCanvas&, Node*, const canvas::TRect& itemRect)> OnAfterItemErase;
  std::function<void(canvas::TCanvas&, Node*, int column, CellPaintMode mode,
                     const canvas::TRect& cellRect, canvas::TRect& contentRect)>
      OnBeforeCellPaint;
  std::function<void(canvas::TCanvas&, Node*, int column, CellPaintMode mode,
                     const canvas::TRect& cellRect)>
      OnAfterCellPaint;
  std::function<void(canvas::TCanvas&, Node*, int column, TextType type)> OnPaintText;
  std::function<void(Node*, ImageKind kind, int column, bool& ghosted, int& index)> OnGetImageIndex;
  std::function<void(canvas::TCanvas&, Node*, int column, const std::wstring& text, int& width)>
      OnMeasureTextWidth;
  std::function<void(canvas::TCanvas&, Node*, int column, const std::wstring& text,
                     const canvas::TRect& cellRect, bool& defaultDraw)>
      OnDrawText;
  std::function<void(Node*, int column, std::wstring& hint)> OnGetHint;
  // With toVariableNodeHeight, once per node before it is first painted or
  // scrolled to; nodeHeight comes in as DefaultNodeHeight.
  std::function<void(canvas::TCanvas&, Node*, int& nodeHeight)> OnMeasureItem;
  std::function<void(canvas::TCanvas&, const canvas::TRect& rect, bool& handled)> OnPaintBackground;
  // After every change of a scroll bar's range, position or visibility.
  std::function<void(Qt::Orientation bar, bool show)> OnShowScrollbar;

  // ---- Events: input ----
  std::function<void(canvas::TMouseButton, canvas::TShiftState, int x, int y)> OnMouseDown;
  std::function<void(canvas::TShiftState, int x, int y)> OnMouseMove;
  std::function<void(canvas::TMouseButton, canvas::TShiftState, int x, int y)> OnMouseUp;
  std::function<void()> OnDblClick;
  // Qt key codes; setting key to 0 ends the handling.
  std::function<void(int& key, canvas::TShiftState)> OnKeyDown;
  std::function<void(int& key, canvas::TShiftState, bool& doDefault)> OnKeyAction;
  std::function<void(int dx, int dy)> OnScroll;
  std::function<void(Node*, int column, canvas::TPoint point, bool& askParent, QMenu*& menu)>
      OnGetPopupMenu;

  // ---- Events: header ----
  std::function<void(HeaderPaintInfo&, HeaderPaintElements& elements)> OnHeaderDrawQueryElements;
  std::function<void(HeaderPaintInfo&, HeaderPaintElements elements)> OnAdvancedHeaderDraw;
  std::function<void(int column, canvas::TMouseButton, canvas::TShiftState)> OnHeaderClick;
  std::function<void(int column, canvas::TShiftState)> OnBeforeColumnWidthTracking;
  std::function<void(int column, canvas::TShiftState, canvas::TPoint& trackPoint,
                     canvas::TPoint topLeft, bool& allowed)>
      OnColumnWidthTracking;
  std::function<void(int column)> OnAfterColumnWidthTracking;
  std::function<void(int column, canvas::TShiftState, canvas::TPoint point, bool& allowed)>
      OnColumnWidthDblClickResize;
  std::function<void(canvas::TPoint point, int column, bool& allowed)> OnCanSplitterResizeColumn;
  std::function<void(int column)> OnColumnResize;
  std::function<void(int column, canvas::TPoint point, QMenu*& menu)> OnGetHeaderPopupMenu;

  // ---- Events: drag and drop ----
  std::function<void(Node*, int column, bool& allowed)> OnDragAllowed;
  // The data to drag; leaving it null starts no drag. The tree owns it.
  std::function<void(QMimeData*& data)> OnCreateDataObject;
  std::function<void(Qt::DropActions& allowed)> OnStartDrag;
  std::function<void(Qt::DropAction result)> OnEndDrag;
  std::function<void(const QMimeData* data, canvas::TShiftState, DragState, canvas::TPoint point,
                     Qt::DropAction& effect, bool& accept)>
      OnDragOver;
  std::function<void(const QMimeData* data, const QStringList& formats, canvas::TShiftState,
                     canvas::TPoint point, Qt::DropAction& effect)>
      OnDragDrop;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void leaveEvent(QEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;
  void dragEnterEvent(QDragEnterEvent*) override;
  void dragMoveEvent(QDragMoveEvent*) override;
  void dragLeaveEvent(QDragLeaveEvent*) override;
  void dropEvent(QDropEvent*) override;
  bool viewportEvent(QEvent*) override;

 private:
  friend class TreeHeader;

  // NodeTreeHost
  void StructureChanged() override;
  void NodeInvalidated(Node* node) override;
  void StartChangeTimer(int delayMs) override;

  void ChildrenExpanding(Node* node) override;
  void NodeExpanded(Node* node) override;

  void UpdateScrollBars();
  void UpdateThemeStates();
  void LayoutHeader();
  void ClampOffsets();
  void SyncSelectionOptions();
  // Row geometry in content coordinates. Rows are DefaultNodeHeight high
  // unless measured heights are in use; then a table of row tops, rebuilt
  // when the tree's generation moves or a height changes, answers.
  bool VariableRows() const;
  void EnsureRowTops();
  long long RowTopContent(long long row);
  // The row at a content y (may be past the last row).
  long long RowAtContentY(long long y);
  int RowTop(long long row) { return int(RowTopContent(row) + offsetY_); }
  // Initialises the node and asks OnMeasureItem, once per node; callers
  // re-check the tree afterwards.
  void MeasureNode(canvas::TCanvas& canvas, Node* node);
  // Left edge of a node's content in its cell of the main column.
  int NodeIndentPixels(Node* node) const;
  // False when a handler changed the tree; extent as PaintCell's.
  bool PaintRow(canvas::TCanvas& canvas, Node* node, const canvas::TRect& itemRect,
                std::uint64_t generation, int& extent);
  // Returns the right edge of the cell's text in content coordinates (only
  // measured for a tree without columns, else 0).
  int PaintCell(canvas::TCanvas& canvas, Node* node, int column, bool isMain,
                const canvas::TRect& cellRect);
  void PaintSelection(canvas::TCanvas& canvas, Node* node, const canvas::TRect& rect, bool hot);
  int MeasureText(canvas::TCanvas& canvas, Node* node, int column, const std::wstring& text);
  // Content width a cell needs for its text (auto-fit).
  int NodeWidth(canvas::TCanvas& canvas, Node* node, int column);
  void ResetCanvas(canvas::TCanvas& canvas) const;
  SelectMode ModeFor(canvas::TShiftState shift) const;
  void HandleKey(int key, canvas::TShiftState shift);
  void StartNodeDrag();
  void UpdateRubberBand(const QPoint& pos);
  bool IsOnButton(Node* node, int x) const;
  canvas::TShiftState DropShift(const QDropEvent* e) const;
  void EndDropTracking();
  // -1, 0 or 1 per axis: where the pointer asks the tree to scroll.
  QPoint ScrollDirections(const QPoint& pos);
  void DoAutoScroll(const QPoint& pos);
  void StopAutoScroll();
  void AutoScrollTick();
  void DropExpandTick();
  void StartWheelPanning(const QPoint& pos);
  void StopWheelPanning();
  void WheelPanTick();

  TreeHeader* header_ = nullptr;
  int offsetX_ = 0;
  int offsetY_ = 0;
  double wheelRemainder_ = 0.0;
  QTimer changeTimer_;
  bool painting_ = false;
  bool structurePendingAfterPaint_ = false;
  bool syncingBars_ = false;
  bool lastVBarShown_ = false;
  bool lastHBarShown_ = false;

  // Mouse state.
  Node* pressNode_ = nullptr;
  QPoint pressPos_;
  bool leftDown_ = false;
  bool pendingReplace_ = false;  // deselect the others on release (multi-row drag)
  bool rubberBand_ = false;
  QPoint bandStart_;  // content coordinates
  QRect bandRect_;    // client coordinates
  std::vector<Node*> dragNodes_;
  Node* dropTarget_ = nullptr;
  bool dropBelow_ = false;

  // Widest row text seen in view, for a tree without columns: its
  // horizontal range.
  int noColumnExtent_ = 0;

  // Any node with a height of its own since the tree was last empty.
  bool anyCustomHeight_ = false;
  bool rowTopsValid_ = false;
  std::uint64_t rowTopsGeneration_ = 0;
  std::vector<long long> rowTops_;  // rows + 1 entries

  QTimer scrollTimer_;
  QPoint autoScrollPos_;
  QTimer expandTimer_;
  QTimer panTimer_;
  QPoint panAnchor_;
  QPoint panPos_;
  bool panMoved_ = false;
};

}  // namespace treeview
