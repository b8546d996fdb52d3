// The tree view's column header, painted by the program: columns with
// minimum and maximum widths, divider dragging with before/during/after
// events, double-click fitting, clicks, column moves inside the header band
// and a sort glyph. The events are fields of the owning TreeView.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QWidget>

#include "platform/canvas/Canvas.h"
#include "platform/canvas/ImageList.h"
#include "platform/canvas/ShiftState.h"
#include "platform/treeview/TreeOptions.h"
#include "platform/treeview/core/NodeTree.h"

namespace treeview {

class TreeView;

enum ColumnOption {
  coAllowClick,
  coDraggable,
  coEnabled,
  coParentColor,
  coResizable,
  coShowDropMark,
  coVisible,
  coAutoSpring,
  coFixed,
  coSmartResize,  // double-click fitting measures the rows in view only
  coAllowFocus,
};

enum HeaderOption {
  hoAutoResize,
  hoColumnResize,
  hoDblClickResize,
  hoDrag,
  hoHotTrack,  // the caption under the pointer is drawn in the HeaderHotColor slot
  hoOwnerDraw,
  hoRestrictDrag,  // a column moves only while the pointer stays in the header band
  hoShowHint,
  hoShowImages,
  hoShowSortGlyphs,
  hoVisible,
  hoAutoSpring,
  hoFullRepaintOnResize,
  hoDisableAnimatedResize,
  hoHeightResize,          // the bottom edge can be dragged (MinHeight..MaxHeight)
  hoHeightDblClickResize,  // a double click on the bottom edge restores DefaultHeight
};

enum class ColumnAlignment { Left, Right, Center };

struct TreeColumn {
  std::wstring Text;
  std::wstring Hint;
  int Position = 0;
  int Width = 50;
  int MinWidth = 10;
  int MaxWidth = 10000;
  int ImageIndex = -1;
  int Tag = 0;
  ColumnAlignment Alignment = ColumnAlignment::Left;
  OptionSet<ColumnOption> Options{coAllowClick, coDraggable,    coEnabled, coParentColor,
                                  coResizable,  coShowDropMark, coVisible, coAllowFocus};
  bool Shown() const { return Options.Contains(coEnabled) && Options.Contains(coVisible); }
};

// Elements a header owner-draw handler may take over.
enum HeaderPaintElement : std::uint32_t {
  hpeBackground = 1,
  hpeDropMark = 2,
  hpeHeaderGlyph = 4,
  hpeSortGlyph = 8,
  hpeText = 16,
};
using HeaderPaintElements = std::uint32_t;

struct HeaderPaintInfo {
  canvas::TCanvas* TargetCanvas = nullptr;
  int Column = NoColumn;  // NoColumn: the area right of the last column
  canvas::TRect PaintRectangle;
  canvas::TRect TextRectangle;
  bool IsHoverIndex = false;
  bool IsDownIndex = false;
  bool ShowSortGlyph = false;
};

class TreeHeader : public QWidget {
 public:
  explicit TreeHeader(TreeView& tree);

  // ---- Columns ----
  int ColumnCount() const { return int(columns_.size()); }
  // Appends a column at the last position; returns its index.
  int AddColumn(const std::wstring& text = L"", int width = 50);
  void ClearColumns();
  bool IsValidColumn(int column) const { return column >= 0 && column < ColumnCount(); }
  // Out-of-range indexes read an empty default column.
  const TreeColumn& Column(int column) const;
  void SetText(int column, const std::wstring& text);
  // Width is clamped to the column's range; the range setters re-clamp it.
  void SetWidth(int column, int width);
  void SetMinWidth(int column, int width);
  void SetMaxWidth(int column, int width);
  void SetOptions(int column, OptionSet<ColumnOption> options);
  void SetOption(int column, ColumnOption option, bool on);
  void SetImageIndex(int column, int index);
  void SetAlignment(int column, ColumnAlignment alignment);
  // Moves the column to the display position; the others shift.
  void SetPosition(int column, int position);
  // Column indexes in display order.
  std::vector<int> ColumnsByPosition() const;
  // Left edge of a column in content coordinates (before scrolling); -1 for
  // a column that is not shown.
  int ColumnLeft(int column) const;
  // Sum of the widths of the shown columns.
  int TotalWidth() const;
  // The column at a content x, NoColumn outside all columns.
  int ColumnAt(int contentX) const;

  int MainColumn = 0;
  int SortColumn() const { return sortColumn_; }
  void SetSortColumn(int column);
  SortDirection GetSortDirection() const { return sortDirection_; }
  void SetSortDirection(SortDirection direction);

  OptionSet<HeaderOption> Options{hoColumnResize, hoDrag, hoShowSortGlyphs};
  void SetOptions(OptionSet<HeaderOption> options);
  // Kept between MinHeight and MaxHeight (17..40 unless changed).
  int Height() const { return height_; }
  void SetHeight(int height);
  int MinHeight = 17;
  int MaxHeight = 40;
  int DefaultHeight = 19;
  canvas::TFont Font;
  canvas::TColor Background = canvas::clBtnFace;
  const canvas::IImageList* Images = nullptr;

  // Fits a column to its widest text (rows and caption); fires
  // OnColumnResize when the width changed.
  void AutoFitColumn(int column);
  // All shown columns, or those in the index range.
  void AutoFitColumns(int rangeStart = NoColumn, int rangeEnd = NoColumn);

  // The header asks its tree for a re-layout and a repaint.
  void Changed();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;

 private:
  friend class TreeView;
  enum class Mode { None, Pressed, Tracking, Moving, HeightTracking };

  int ContentX(int widgetX) const;
  // The column whose right divider is within reach of x, or NoColumn.
  int DividerAt(int widgetX) const;
  // Within reach of the bottom edge, with height resizing on.
  bool OnBottomEdge(int widgetY) const;
  void PaintColumn(canvas::TCanvas& canvas, int column, const canvas::TRect& rect);
  void DefaultBackground(canvas::TCanvas& canvas, const canvas::TRect& rect, int column);

  TreeView& tree_;
  std::vector<TreeColumn> columns_;
  int sortColumn_ = NoColumn;
  SortDirection sortDirection_ = sdAscending;
  int height_ = 19;

  Mode mode_ = Mode::None;
  int activeColumn_ = NoColumn;
  int hoverColumn_ = NoColumn;
  QPoint pressPos_;
  int trackStartWidth_ = 0;
  int trackStartHeight_ = 0;
  canvas::TShiftState pressShift_;
};

}  // namespace treeview
