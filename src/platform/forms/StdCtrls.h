// The visual kinds: panels, labels, buttons, edits, check boxes, images,
// shapes, paint boxes, splitters, memos, page controls and a minimal draw
// grid. Combo boxes are plain Qt widgets (TWinControl::InsertPlain).
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "platform/forms/Controls.h"

namespace forms {

class TImageList;
class TPageControl;

enum TBevelCut { bvNone, bvLowered, bvRaised };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };

class TPanel : public TControlT<QFrame, TWinControl> {
 public:
  explicit TPanel(TWinControl* parent);

  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut cut);
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut cut);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int width);
  // false: the parent's background shows through (unless a Color is set).
  bool ParentBackground() const { return parentBackground_; }
  void SetParentBackground(bool value);
  bool ShowCaption() const { return showCaption_; }
  void SetShowCaption(bool show);

 protected:
  void ApplyCaption(const std::wstring& caption) override;
  void ApplyColor() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  TBevelCut bevelOuter_ = bvNone;
  TBevelCut bevelInner_ = bvNone;
  int bevelWidth_ = 1;
  bool parentBackground_ = true;
  bool showCaption_ = true;
};

// Children in rows from left to right, wrapping at the right edge; a
// child that changes its size or shows or hides moves the others along.
class TFlowPanel : public TPanel {
 public:
  explicit TFlowPanel(TWinControl* parent);
  bool AutoWrap() const { return autoWrap_; }
  void SetAutoWrap(bool wrap);

 protected:
  void AlignControls(canvas::TRect& client) override;
  void ChildChanged(TControl*) override { Realign(); }

 private:
  bool autoWrap_ = true;
};

class TLabel : public TControlT<QLabel, TControl> {
 public:
  explicit TLabel(TWinControl* parent);

  // On: the label takes the size of its text (and its margins) whenever
  // the caption, the font or the margins change.
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool autoSize);
  bool Transparent() const { return !autoFillBackground(); }
  void SetTransparent(bool transparent);
  void SetAlignment(TAlignment alignment);
  void SetLayout(TTextLayout layout);
  void SetWordWrap(bool wrap);

 protected:
  void ApplyCaption(const std::wstring& caption) override;
  void ApplyFont() override;
  void changeEvent(QEvent* event) override;

 private:
  void FitText();
  void ApplyTextAlignment();
  bool autoSize_ = true;
  TAlignment alignment_ = taLeftJustify;
  TTextLayout layout_ = tlTop;
};

class TButton : public TControlT<QPushButton, TWinControl> {
 public:
  explicit TButton(TWinControl* parent);
  // A click sets the form's ModalResult to this value when it is not 0.
  int ModalResult = 0;
  void SetDefault(bool isDefault) { setDefault(isDefault); }

 protected:
  bool RaisesOwnClick() const override { return true; }
  void ApplyCaption(const std::wstring& caption) override;
};

// A one-line text edit.
class TEdit : public TControlT<QLineEdit, TWinControl> {
 public:
  explicit TEdit(TWinControl* parent);
  std::wstring Text() const;
  void SetText(const std::wstring& text);
  void SelectAll() { selectAll(); }
  // Every change of the text, by the user or by code.
  TNotifyEvent OnChange;
};

// A check box. Its caption's "&" letter is underlined but the box takes no
// Alt+letter shortcut of its own: forms that offer the letter handle it in
// OnShortCut, so a key never toggles the box twice.
class TCheckBox : public TControlT<QCheckBox, TWinControl> {
 public:
  explicit TCheckBox(TWinControl* parent);
  bool Checked() const { return isChecked(); }
  void SetChecked(bool checked) { setChecked(checked); }
  void Toggle() { setChecked(!isChecked()); }

 protected:
  bool RaisesOwnClick() const override { return true; }
  void ApplyCaption(const std::wstring& caption) override;
};

// A flat button that can stay down: with GroupIndex > 0 a click puts it
// down and the other buttons of its group (same parent, same index) up; a
// down button goes up by a click only with AllowAllUp.
class TSpeedButton : public TControlT<QToolButton, TControl> {
 public:
  explicit TSpeedButton(TWinControl* parent);

  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int index) { groupIndex_ = index; }
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool allow) { allowAllUp_ = allow; }
  bool Down() const { return isChecked(); }
  void SetDown(bool down);
  bool Flat() const { return autoRaise(); }
  void SetFlat(bool flat) { setAutoRaise(flat); }
  void SetGlyph(const QImage& glyph);
  void SetImages(TImageList* images) {
    images_ = images;
    UpdateIcon();
  }
  void SetImageIndex(int index) {
    imageIndex_ = index;
    UpdateIcon();
  }
  int ImageIndex() const { return imageIndex_; }

  // A click as the user makes it (what the group and OnClick see).
  void Click() { click(); }

 protected:
  bool RaisesOwnClick() const override { return true; }
  void ApplyCaption(const std::wstring& caption) override;
  void nextCheckState() override;

 private:
  void UpdateIcon();
  int groupIndex_ = 0;
  bool allowAllUp_ = false;
  QImage glyph_;
  TImageList* images_ = nullptr;
  int imageIndex_ = -1;
};

// Shows a picture; an empty picture draws nothing.
class TImage : public TControlT<QWidget, TControl> {
 public:
  explicit TImage(TWinControl* parent);

  const QImage& Picture() const { return picture_; }
  void SetPicture(const QImage& picture);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool autoSize);
  void SetCenter(bool center) {
    center_ = center;
    update();
  }
  void SetStretch(bool stretch) {
    stretch_ = stretch;
    update();
  }
  void SetProportional(bool proportional) {
    proportional_ = proportional;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  bool autoSize_ = false;
  bool center_ = false;
  bool stretch_ = false;
  bool proportional_ = false;
};

enum TShapeType { stRectangle, stSquare, stRoundRect, stEllipse };

class TShape : public TControlT<QWidget, TControl> {
 public:
  explicit TShape(TWinControl* parent);
  const canvas::TBrush& Brush() const { return brush_; }
  void SetBrush(const canvas::TBrush& brush);
  void SetBrushColor(canvas::TColor color);
  const canvas::TPen& Pen() const { return pen_; }
  void SetPen(const canvas::TPen& pen);
  void SetShape(TShapeType shape);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  canvas::TBrush brush_;
  canvas::TPen pen_;
  TShapeType shape_ = stRectangle;
};

// A surface the program paints on in OnPaint, through Canvas(), which is
// valid only while OnPaint runs.
class TPaintBox : public TControlT<QWidget, TControl> {
 public:
  explicit TPaintBox(TWinControl* parent);
  canvas::TCanvas* Canvas() const { return canvas_; }
  // For a painter of its own that renders outside paintEvent into a buffer
  // and wants OnPaint handlers to draw there.
  void SetCanvas(canvas::TCanvas* canvas) { canvas_ = canvas; }
  TNotifyEvent OnPaint;
  int PaintCount() const { return paintCount_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  canvas::TCanvas* canvas_ = nullptr;
  int paintCount_ = 0;
};

// An aligned strip that resizes the control aligned before it on the same
// side while dragged (never below MinSize, never past the room the client
// control leaves); OnMoved once when the drag ends.
class TSplitter : public TControlT<QWidget, TControl> {
 public:
  explicit TSplitter(TWinControl* parent, TAlign align = alLeft);
  int MinSize() const { return minSize_; }
  void SetMinSize(int size) { minSize_ = std::max(0, size); }
  // The control the splitter resizes, or null.
  TControl* Neighbour() const;
  TNotifyEvent OnMoved;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int minSize_ = 30;
  bool dragging_ = false;
  bool moved_ = false;
  QPoint start_;
  int startSize_ = 0;
  int maxSize_ = 0;
  QPointer<QWidget> neighbour_;
};

// Lines of plain text. An empty line is a line: a memo whose first line is
// empty keeps it when more lines follow.
class TMemo : public TControlT<QPlainTextEdit, TWinControl> {
 public:
  explicit TMemo(TWinControl* parent);
  void Clear();
  void Add(const std::wstring& line);
  std::wstring Text() const;
  int LineCount() const;
  void SetReadOnly(bool readOnly) { setReadOnly(readOnly); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // An empty document is no line or one empty line; this tells which.
  bool oneEmptyLine_ = false;
};

// A page of a TPageControl; its Caption is the tab's text.
class TTabSheet : public TControlT<QWidget, TWinControl> {
 public:
  explicit TTabSheet(TPageControl* pageControl);
  TPageControl* PageControl() const;
  int PageIndex() const;
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool visible);

 protected:
  void ApplyCaption(const std::wstring& caption) override;

 private:
  bool tabVisible_ = true;
};

enum TTabStyle { tsTabs, tsButtons, tsFlatButtons };

using TDrawTabEvent =
    std::function<void(TObject* Control, int TabIndex, const canvas::TRect& Rect, bool Active)>;

class TPageControl : public TControlT<QTabWidget, TWinControl> {
 public:
  explicit TPageControl(TWinControl* parent);

  int PageCount() const { return int(pages_.size()); }
  TTabSheet* Pages(int index) const;
  TTabSheet* ActivePage() const;
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const { return currentIndex(); }
  void SetActivePageIndex(int index) { setCurrentIndex(index); }

  // With OwnerDraw, OnDrawTab paints each tab on Canvas() instead of the
  // style (index: the page's index; rect in tab-bar coordinates).
  bool OwnerDraw() const { return ownerDraw_; }
  void SetOwnerDraw(bool ownerDraw);
  TTabStyle Style() const { return style_; }
  void SetStyle(TTabStyle style);
  canvas::TCanvas* Canvas() const { return canvas_; }

  TDrawTabEvent OnDrawTab;
  TNotifyEvent OnChange;

  bool ManagesChildVisibility() const override { return true; }

 protected:
  void RemoveControl(TControl* control) override;
  void AlignControls(canvas::TRect& client) override { (void)client; }

 private:
  friend class TTabSheet;
  friend class TPageTabBar;
  void AddSheet(TTabSheet* sheet);
  std::vector<TTabSheet*> pages_;
  bool ownerDraw_ = false;
  TTabStyle style_ = tsTabs;
  canvas::TCanvas* canvas_ = nullptr;
};

enum TGridDrawStateFlag { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = int;
using TDrawCellEvent = std::function<void(TObject* Sender, int ACol, int ARow,
                                          const canvas::TRect& Rect, TGridDrawState State)>;

// Cells of fixed sizes painted by OnDrawCell; no scrolling, no editing.
class TDrawGrid : public TControlT<QWidget, TWinControl> {
 public:
  explicit TDrawGrid(TWinControl* parent);
  int ColCount() const { return int(colWidths_.size()); }
  void SetColCount(int count);
  int RowCount() const { return rowCount_; }
  void SetRowCount(int count);
  int DefaultColWidth() const { return defaultColWidth_; }
  void SetDefaultColWidth(int width);
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultRowHeight(int height);
  int ColWidths(int col) const;
  void SetColWidths(int col, int width);
  canvas::TRect CellRect(int col, int row) const;
  canvas::TCanvas* Canvas() const { return canvas_; }
  TDrawCellEvent OnDrawCell;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<int> colWidths_;
  int rowCount_ = 5;
  int defaultColWidth_ = 64;
  int defaultRowHeight_ = 24;
  canvas::TCanvas* canvas_ = nullptr;
};

}  // namespace forms
