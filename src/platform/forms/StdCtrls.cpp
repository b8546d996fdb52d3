/*
 * Implements the standard controls as Qt widgets wrapped by TControlT; most setters store a value
 * and then repaint, realign or resize. Controls that let program code paint (TPaintBox, TDrawGrid,
 * the owner-drawn tab bar) point a canvas member at a TCanvas on the stack only while the handler
 * runs. A QPointer guards each handler call, because a handler may destroy the control.
 * TPageControl keeps its own list of sheets: a TTabSheet adds itself when it is built, and
 * RemoveControl takes it out.
 */
#include "platform/forms/StdCtrls.h"

#include <algorithm>

#include <QKeySequence>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTabBar>

#include "platform/forms/Components.h"
#include "platform/forms/Forms.h"

namespace forms {

using namespace canvas;

// ---------------------------------------------------------------------------
// TPanel

TPanel::TPanel(TWinControl* parent) : TControlT<QFrame, TWinControl>(parent) {
  // The panel's only border comes from the bevels drawn in paintEvent, so Qt's own frame is off.
  setFrameShape(QFrame::NoFrame);
}

void TPanel::SetBevelOuter(TBevelCut cut) {
  bevelOuter_ = cut;
  update();
}

void TPanel::SetBevelInner(TBevelCut cut) {
  bevelInner_ = cut;
  update();
}

void TPanel::SetBevelWidth(int width) {
  // A width of 0 or less is stored as 1, so each bevel that is not bvNone draws at least one line.
  bevelWidth_ = std::max(1, width);
  update();
}

void TPanel::SetParentBackground(bool value) {
  parentBackground_ = value;
  // The background fill depends on this flag, so the colour is applied again.
  ApplyColor();
}

void TPanel::SetShowCaption(bool show) {
  showCaption_ = show;
  update();
}

// The caption is drawn only in paintEvent, so a new caption just needs a repaint.
void TPanel::ApplyCaption(const std::wstring&) { update(); }

void TPanel::ApplyColor() {
  TControl::ApplyColor();
  // With the default colour the panel fills only when the parent's background must not show
  // through; with any other colour the fill is not touched here.
  if (Color() == clDefault) setAutoFillBackground(!parentBackground_);
}

void TPanel::paintEvent(QPaintEvent* event) {
  // An opaque panel gets no background from Qt: it fills its colour itself.
  if (testAttribute(Qt::WA_OpaquePaintEvent) && autoFillBackground())
    QPainter(this).fillRect(event->rect(), palette().color(QPalette::Window));
  QFrame::paintEvent(event);
  const bool bevel = bevelOuter_ != bvNone || bevelInner_ != bvNone;
  // There is nothing more to draw when both bevels are off and no caption would show.
  if (!bevel && (!showCaption_ || Caption().empty())) return;
  QPainter p(this);
  QRect r = rect();
  auto drawBevel = [&](TBevelCut cut) {
    if (cut == bvNone) return;
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    // Raised means light at the top left and dark at the bottom right; lowered swaps the two.
    const QColor tl = cut == bvRaised ? light : dark;
    const QColor br = cut == bvRaised ? dark : light;
    // Each pass draws a one-pixel ring and shrinks r by one pixel on each side. A width of 2 on a
    // 100x50 panel hands the inner bevel a rect inset by 2, and the caption is centred in whatever
    // both bevels leave.
    for (int i = 0; i < bevelWidth_; ++i) {
      p.setPen(tl);
      p.drawLine(r.left(), r.top(), r.right(), r.top());
      p.drawLine(r.left(), r.top(), r.left(), r.bottom());
      p.setPen(br);
      p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
      p.drawLine(r.right(), r.top(), r.right(), r.bottom());
      r.adjust(1, 1, -1, -1);
    }
  };
  drawBevel(bevelOuter_);
  drawBevel(bevelInner_);
  if (showCaption_ && !Caption().empty()) {
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r, Qt::AlignCenter, ToQString(Caption()));
  }
}

// ---------------------------------------------------------------------------
// TFlowPanel

TFlowPanel::TFlowPanel(TWinControl* parent) : TPanel(parent) {}

void TFlowPanel::SetAutoWrap(bool wrap) {
  autoWrap_ = wrap;
  // Realign runs AlignControls again, so the children flow by the new rule.
  Realign();
}

void TFlowPanel::AlignControls(TRect& client) {
  int x = client.Left;
  int y = client.Top;
  int rowHeight = 0;
  for (QWidget* w : Children()) {
    TControl* c = TControl::FromWidget(w);
    if (!c || !c->Visible()) continue;
    const int cw = c->Width();
    const int ch = c->Height();
    // A child starts a new row only when AutoWrap is on, it is not first in its row and it would
    // pass client.Right. With a client from 0 to 100 and children 60 wide, the second child would
    // end at 120, so it starts a new row at x 0.
    if (autoWrap_ && x > client.Left && x + cw > client.Right) {
      x = client.Left;
      y += rowHeight;
      rowHeight = 0;
    }
    PlaceControl(c, TRect(x, y, x + cw, y + ch));
    x += cw;
    // Each row is as tall as its tallest child, and the next row starts below that.
    rowHeight = std::max(rowHeight, ch);
  }
}

// ---------------------------------------------------------------------------
// TLabel

TLabel::TLabel(TWinControl* parent) : TControlT<QLabel, TControl>(parent) {
  // Captions are shown exactly as given and are never read as rich text.
  setTextFormat(Qt::PlainText);
  ApplyTextAlignment();
}

void TLabel::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  FitText();
}

void TLabel::SetTransparent(bool transparent) {
  // A transparent label never fills. An opaque label fills only when its colour is not clDefault,
  // so with clDefault Transparent() reads true either way.
  setAutoFillBackground(!transparent && Color() != clDefault);
}

void TLabel::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  ApplyTextAlignment();
}

void TLabel::SetLayout(TTextLayout layout) {
  layout_ = layout;
  ApplyTextAlignment();
}

void TLabel::SetWordWrap(bool wrap) { setWordWrap(wrap); }

void TLabel::ApplyTextAlignment() {
  // The horizontal and vertical parts are chosen separately and or-ed together: taCenter with
  // tlBottom gives AlignHCenter | AlignBottom.
  Qt::Alignment a = alignment_ == taCenter         ? Qt::AlignHCenter
                    : alignment_ == taRightJustify ? Qt::AlignRight
                                                   : Qt::AlignLeft;
  a |= layout_ == tlCenter   ? Qt::AlignVCenter
       : layout_ == tlBottom ? Qt::AlignBottom
                             : Qt::AlignTop;
  setAlignment(a);
}

void TLabel::ApplyCaption(const std::wstring& caption) {
  setText(ToQString(caption));
  FitText();
}

void TLabel::ApplyFont() {
  TControl::ApplyFont();
  FitText();
}

void TLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // A change of the margins changes the room the text needs.
  if (event->type() == QEvent::ContentsRectChange) FitText();
}

void TLabel::FitText() {
  // An alClient label is sized by its parent, so AutoSize leaves it alone.
  if (!autoSize_ || Align() == alClient) return;
  const QSize s = sizeHint();
  // Only the side the alignment leaves free follows the text. A top or bottom label takes the
  // text's height, a left or right one takes its width, and an unaligned one takes both at its
  // current position.
  switch (Align()) {
    case alTop:
    case alBottom:
      SetHeight(s.height());
      break;
    case alLeft:
    case alRight:
      SetWidth(s.width());
      break;
    default:
      SetBounds(Left(), Top(), s.width(), s.height());
      break;
  }
}

// ---------------------------------------------------------------------------
// TButton

TButton::TButton(TWinControl* parent) : TControlT<QPushButton, TWinControl>(parent) {
  QObject::connect(this, &QAbstractButton::clicked, this, [this] {
    // Setting the modal result may close the form and destroy this button, so OnClick fires only
    // if the button still exists.
    QPointer<QWidget> alive(this);
    if (ModalResult != 0) {
      if (TForm* form = ParentForm()) form->SetModalResult(ModalResult);
    }
    if (alive) FireClick();
  });
}

void TButton::ApplyCaption(const std::wstring& caption) { setText(ToQString(caption)); }

// ---------------------------------------------------------------------------
// TSpeedButton

TSpeedButton::TSpeedButton(TWinControl* parent) : TControlT<QToolButton, TControl>(parent) {
  setCheckable(true);
  // The button never takes focus, so a click leaves focus where it was.
  setFocusPolicy(Qt::NoFocus);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Qt emits clicked after nextCheckState, so OnClick already sees the new Down state.
  QObject::connect(this, &QAbstractButton::clicked, this, [this] { FireClick(); });
}

void TSpeedButton::SetDown(bool down) {
  setChecked(down);
  // Going down in a group puts up the buttons with the same GroupIndex under the same parent.
  // Going up, or a GroupIndex of 0 or less, touches no other button.
  if (!down || groupIndex_ <= 0 || !Parent()) return;
  for (QWidget* w : Parent()->Children()) {
    auto* other = dynamic_cast<TSpeedButton*>(w);
    if (other && other != this && other->groupIndex_ == groupIndex_) other->setChecked(false);
  }
}

void TSpeedButton::nextCheckState() {
  // Qt would toggle on every click; a button without a group never stays
  // down by a click, and a down one goes up only with AllowAllUp.
  if (groupIndex_ <= 0) return;
  // In a group, a click on an up button goes through SetDown so its partners go up. A click on a
  // down button raises it only with AllowAllUp; otherwise the button stays down.
  if (!isChecked())
    SetDown(true);
  else if (allowAllUp_)
    setChecked(false);
}

void TSpeedButton::ApplyCaption(const std::wstring& caption) {
  setText(ToQString(caption));
  UpdateIcon();
}

void TSpeedButton::SetGlyph(const QImage& glyph) {
  glyph_ = glyph;
  UpdateIcon();
}

void TSpeedButton::UpdateIcon() {
  QImage image = glyph_;
  // A glyph set directly wins; the image list is asked only when there is no glyph.
  if (image.isNull() && images_) image = images_->GetImage(imageIndex_);
  if (image.isNull()) {
    setIcon(QIcon());
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    return;
  }
  setIcon(QIcon(QPixmap::fromImage(image)));
  setIconSize(image.size());
  // The icon keeps the image's own pixel size. It is shown alone when there is no text and beside
  // the text otherwise.
  setToolButtonStyle(text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

// ---------------------------------------------------------------------------
// TImage

TImage::TImage(TWinControl* parent) : TControlT<QWidget, TControl>(parent) {}

void TImage::SetPicture(const QImage& picture) {
  picture_ = picture;
  // AutoSize fits the control to the picture at its current top-left corner. An empty picture
  // keeps the old size.
  if (autoSize_ && !picture_.isNull())
    SetBounds(Left(), Top(), picture_.width(), picture_.height());
  update();
}

void TImage::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  if (autoSize_ && !picture_.isNull())
    SetBounds(Left(), Top(), picture_.width(), picture_.height());
}

void TImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter p(this);
  // Without Stretch the picture is drawn at its own size from the top-left corner, and the widget
  // clips anything that does not fit.
  QRect target(QPoint(0, 0), picture_.size());
  if (stretch_) {
    target = rect();
    if (proportional_) {
      // The picture is scaled to the largest size with the same aspect ratio that fits: a 200x100
      // picture in a 150x150 control is drawn at 150x75.
      QSize s = picture_.size().scaled(rect().size(), Qt::KeepAspectRatio);
      target = QRect(QPoint(0, 0), s);
    }
  }
  // Center moves whichever target was chosen, so it also centres a proportional stretch.
  if (center_) target.moveCenter(rect().center());
  p.drawImage(target, picture_);
}

// ---------------------------------------------------------------------------
// TShape

TShape::TShape(TWinControl* parent) : TControlT<QWidget, TControl>(parent) {}

void TShape::SetBrush(const TBrush& brush) {
  brush_ = brush;
  update();
}

void TShape::SetBrushColor(TColor color) {
  brush_.Color = color;
  update();
}

void TShape::SetPen(const TPen& pen) {
  pen_ = pen;
  update();
}

void TShape::SetShape(TShapeType shape) {
  shape_ = shape;
  update();
}

void TShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  TCanvas canvas(&p);
  canvas.Brush = brush_;
  canvas.Pen = pen_;
  const TRect r = ClientRect();
  // The corner radius is a quarter of the shorter side: an 80x40 shape gets corners of 10.
  if (shape_ == stRoundRect)
    canvas.RoundRect(r, std::min(r.Width(), r.Height()) / 4, std::min(r.Width(), r.Height()) / 4);
  else
    canvas.Rectangle(r);
}

// ---------------------------------------------------------------------------
// TPaintBox

TPaintBox::TPaintBox(TWinControl* parent) : TControlT<QWidget, TControl>(parent) {}

void TPaintBox::paintEvent(QPaintEvent*) {
  // The count goes up on every paint, even when there is no OnPaint handler.
  ++paintCount_;
  if (!OnPaint) return;
  QPainter p(this);
  TCanvas canvas(&p);
  // The previous canvas is put back afterwards, so a canvas set by SetCanvas outlives this paint.
  TCanvas* previous = canvas_;
  canvas_ = &canvas;
  QPointer<QWidget> alive(this);
  forms::Fire(OnPaint, static_cast<TObject*>(this));
  if (alive) canvas_ = previous;
}

// ---------------------------------------------------------------------------
// TSplitter

TSplitter::TSplitter(TWinControl* parent, TAlign align) : TControlT<QWidget, TControl>(parent) {
  // A left or right splitter is a 3-pixel-wide strip dragged sideways; a top or bottom splitter is
  // 3 pixels high and dragged up and down.
  const bool horizontal = align == alLeft || align == alRight;
  if (horizontal)
    SetWidth(3);
  else
    SetHeight(3);
  SetCursor(horizontal ? crHSplit : crVSplit);
  SetAlign(align);
}

TControl* TSplitter::Neighbour() const {
  if (!Parent()) return nullptr;
  TControl* found = nullptr;
  // The walk keeps the last visible control with the same alignment that comes before the
  // splitter. The result is null when there is none, or when the splitter is not found among the
  // children.
  for (QWidget* w : Parent()->Children()) {
    if (w == this) return found;
    TControl* c = TControl::FromWidget(w);
    if (c && c->Visible() && c->Align() == Align()) found = c;
  }
  return nullptr;
}

void TSplitter::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  TControl* n = Neighbour();
  if (!n) return;
  const bool horizontal = Align() == alLeft || Align() == alRight;
  dragging_ = true;
  moved_ = false;
  // The neighbour is held through a QPointer, so once it is destroyed further moves do nothing.
  neighbour_ = n->Widget();
  // Global positions keep the delta right even though the splitter itself moves as the neighbour
  // grows.
  start_ = event->globalPosition().toPoint();
  startSize_ = horizontal ? n->Width() : n->Height();
  const TRect free = Parent()->AlignedClientRect();
  // The neighbour may grow to startSize_ + room - MinSize: 100 wide with room 200 and MinSize 30
  // gives 270. A room smaller than MinSize keeps it from growing at all.
  const int room = horizontal ? free.Width() : free.Height();
  // The client control keeps at least MinSize as well.
  maxSize_ = startSize_ + std::max(0, room - minSize_);
}

void TSplitter::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !neighbour_) return;
  TControl* n = TControl::FromWidget(neighbour_);
  const QPoint d = event->globalPosition().toPoint() - start_;
  int delta = 0;
  // For alRight and alBottom the neighbour lies beyond the splitter, so pointer movement toward it
  // shrinks the neighbour and the sign flips.
  switch (Align()) {
    case alLeft:
      delta = d.x();
      break;
    case alRight:
      delta = -d.x();
      break;
    case alTop:
      delta = d.y();
      break;
    case alBottom:
      delta = -d.y();
      break;
    default:
      return;
  }
  // The max() keeps the range valid when maxSize_ is below MinSize. Starting from 100 with a
  // maximum of 270, a drag of +200 gives 270 and a drag of -90 gives 30.
  const int size = std::clamp(startSize_ + delta, minSize_, std::max(minSize_, maxSize_));
  const bool horizontal = Align() == alLeft || Align() == alRight;
  // An unchanged size sets nothing and leaves moved_ alone, so OnMoved fires only for a drag that
  // changed the size.
  if (size == (horizontal ? n->Width() : n->Height())) return;
  if (horizontal)
    n->SetWidth(size);
  else
    n->SetHeight(size);
  moved_ = true;
}

void TSplitter::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  neighbour_ = nullptr;
  if (moved_) {
    moved_ = false;
    forms::Fire(OnMoved, static_cast<TObject*>(this));
  }
}

// ---------------------------------------------------------------------------
// TMemo

TEdit::TEdit(TWinControl* parent) : TControlT<QLineEdit, TWinControl>(parent) {
  // Edits by the user and calls to SetText both fire OnChange.
  QObject::connect(this, &QLineEdit::textChanged, this,
                   [this] { forms::Fire(OnChange, static_cast<TObject*>(this)); });
}

std::wstring TEdit::Text() const { return FromQString(text()); }

void TEdit::SetText(const std::wstring& text) { setText(ToQString(text)); }

TCheckBox::TCheckBox(TWinControl* parent) : TControlT<QCheckBox, TWinControl>(parent) {
  QObject::connect(this, &QAbstractButton::clicked, this, [this] { FireClick(); });
}

void TCheckBox::ApplyCaption(const std::wstring& caption) {
  setText(ToQString(caption));
  setShortcut(QKeySequence());
}

TMemo::TMemo(TWinControl* parent) : TControlT<QPlainTextEdit, TWinControl>(parent) {
  // Double clicks land on the viewport, not on the memo itself, so the memo filters the viewport's
  // events.
  viewport()->installEventFilter(this);
  QObject::connect(document(), &QTextDocument::contentsChanged, this, [this] {
    // Once the document has text, LineCount goes by blockCount, so the empty-line flag no longer
    // applies.
    if (!document()->isEmpty()) oneEmptyLine_ = false;
  });
}

void TMemo::Clear() {
  clear();
  oneEmptyLine_ = false;
}

void TMemo::Add(const std::wstring& line) {
  const QString text = ToQString(line);
  // Add("") on an empty memo leaves the document empty with the flag set, so LineCount is 1. A
  // following Add("x") takes the cursor path and gives two lines.
  if (document()->isEmpty() && !oneEmptyLine_) {
    appendPlainText(text);  // the first line fills the document's one block
    oneEmptyLine_ = text.isEmpty();
    return;
  }
  // appendPlainText would write into an empty document's block and so
  // drop an empty first line.
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertBlock();
  cursor.insertText(text);
  oneEmptyLine_ = false;
}

int TMemo::LineCount() const {
  if (document()->isEmpty()) return oneEmptyLine_ ? 1 : 0;
  return blockCount();
}

std::wstring TMemo::Text() const { return FromQString(toPlainText()); }

bool TMemo::eventFilter(QObject* watched, QEvent* event) {
  // The text area is a viewport of its own; its double clicks are ours.
  if (watched == viewport() && event->type() == QEvent::MouseButtonDblClick)
    forms::Fire(OnDblClick, static_cast<TObject*>(this));
  // The double click is never consumed, so the viewport still handles it as well.
  return QPlainTextEdit::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// TPageControl and TTabSheet

class TPageTabBar : public QTabBar {
 public:
  explicit TPageTabBar(TPageControl* owner) : owner_(owner) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The style paints the tabs unless OwnerDraw is on and a handler is set.
    if (!owner_->ownerDraw_ || !owner_->OnDrawTab) {
      QTabBar::paintEvent(event);
      return;
    }
    QPainter p(this);
    TCanvas canvas(&p);
    owner_->canvas_ = &canvas;
    QPointer<QWidget> alive(this);
    // The loop stops if a handler destroyed the tab bar, and it skips hidden tabs. Active is true
    // only for the current tab.
    for (int i = 0; i < count() && alive; ++i) {
      if (!isTabVisible(i)) continue;
      forms::Fire(owner_->OnDrawTab, static_cast<TObject*>(owner_), i, TRect(tabRect(i)),
                  i == currentIndex());
    }
    if (alive) owner_->canvas_ = nullptr;
  }

 private:
  TPageControl* owner_;
};

TPageControl::TPageControl(TWinControl* parent) : TControlT<QTabWidget, TWinControl>(parent) {
  // The tab bar keeps this page control so it can reach OwnerDraw, OnDrawTab and the canvas.
  setTabBar(new TPageTabBar(this));
  QObject::connect(this, &QTabWidget::currentChanged, this,
                   [this](int) { forms::Fire(OnChange, static_cast<TObject*>(this)); });
}

TTabSheet* TPageControl::Pages(int index) const {
  // An index out of range gives null.
  if (index < 0 || index >= PageCount()) return nullptr;
  return pages_[std::size_t(index)];
}

TTabSheet* TPageControl::ActivePage() const { return dynamic_cast<TTabSheet*>(currentWidget()); }

void TPageControl::SetActivePage(TTabSheet* page) {
  // A null page is ignored, and the current tab stays as it is.
  if (page) setCurrentWidget(page);
}

void TPageControl::SetOwnerDraw(bool ownerDraw) {
  ownerDraw_ = ownerDraw;
  tabBar()->update();
}

void TPageControl::SetStyle(TTabStyle style) {
  style_ = style;
  // Both tsButtons and tsFlatButtons turn on Qt's document mode.
  setDocumentMode(style != tsTabs);
}

void TPageControl::AddSheet(TTabSheet* sheet) {
  pages_.push_back(sheet);
  // The tab takes the caption the sheet has now; later captions reach it through
  // TTabSheet::ApplyCaption.
  addTab(sheet, ToQString(sheet->Caption()));
}

void TPageControl::RemoveControl(TControl* control) {
  // A control that is not in pages_ matches nothing there and is only passed on to the base
  // removal.
  pages_.erase(std::remove(pages_.begin(), pages_.end(), control), pages_.end());
  TWinControl::RemoveControl(control);
}

TTabSheet::TTabSheet(TPageControl* pageControl) : TControlT<QWidget, TWinControl>(pageControl) {
  // Only now is this a tab sheet; the page control could not tell while
  // the base parts were being built.
  if (pageControl) pageControl->AddSheet(this);
}

TPageControl* TTabSheet::PageControl() const { return dynamic_cast<TPageControl*>(Parent()); }

int TTabSheet::PageIndex() const {
  TPageControl* pc = PageControl();
  return pc ? pc->indexOf(const_cast<TTabSheet*>(this)) : -1;
}

void TTabSheet::SetTabVisible(bool visible) {
  tabVisible_ = visible;
  // The flag is kept even when there is no page control.
  if (TPageControl* pc = PageControl()) pc->setTabVisible(PageIndex(), visible);
}

void TTabSheet::ApplyCaption(const std::wstring& caption) {
  if (TPageControl* pc = PageControl()) pc->setTabText(PageIndex(), ToQString(caption));
}

// ---------------------------------------------------------------------------
// TDrawGrid

TDrawGrid::TDrawGrid(TWinControl* parent) : TControlT<QWidget, TWinControl>(parent) {
  // A new grid has 5 columns of the default width and, from rowCount_, 5 rows.
  colWidths_.assign(5, defaultColWidth_);
}

void TDrawGrid::SetColCount(int count) {
  // Growing adds columns of the current default width, existing widths stay, and a negative count
  // gives no columns.
  colWidths_.resize(std::size_t(std::max(0, count)), defaultColWidth_);
  update();
}

void TDrawGrid::SetRowCount(int count) {
  rowCount_ = std::max(0, count);
  update();
}

void TDrawGrid::SetDefaultColWidth(int width) {
  defaultColWidth_ = std::max(0, width);
  // A new default width resets every column, including those set by SetColWidths.
  std::fill(colWidths_.begin(), colWidths_.end(), defaultColWidth_);
  update();
}

void TDrawGrid::SetDefaultRowHeight(int height) {
  defaultRowHeight_ = std::max(0, height);
  update();
}

int TDrawGrid::ColWidths(int col) const {
  if (col < 0 || col >= ColCount()) return 0;
  return colWidths_[std::size_t(col)];
}

void TDrawGrid::SetColWidths(int col, int width) {
  if (col < 0 || col >= ColCount()) return;
  colWidths_[std::size_t(col)] = std::max(0, width);
  update();
}

TRect TDrawGrid::CellRect(int col, int row) const {
  // A cell outside the grid gives an empty TRect. With column widths 64, 40 and 64, column 2 runs
  // from x 104 to 168; with a row height of 24, row 3 runs from y 72 to 96.
  if (col < 0 || col >= ColCount() || row < 0 || row >= rowCount_) return {};
  int x = 0;
  for (int c = 0; c < col; ++c) x += colWidths_[std::size_t(c)];
  const int y = row * defaultRowHeight_;
  return TRect(x, y, x + colWidths_[std::size_t(col)], y + defaultRowHeight_);
}

void TDrawGrid::paintEvent(QPaintEvent* event) {
  if (!OnDrawCell) return;
  QPainter p(this);
  TCanvas canvas(&p);
  canvas_ = &canvas;
  QPointer<QWidget> alive(this);
  const QRect dirty = event->rect();
  for (int row = 0; row < rowCount_ && alive; ++row) {
    // Rows start at row * DefaultRowHeight, so once a row starts below the dirty rect, no later
    // row can touch it.
    if (row * defaultRowHeight_ > dirty.bottom()) break;
    for (int col = 0; col < ColCount() && alive; ++col) {
      const TRect r = CellRect(col, row);
      if (!r.ToQRect().intersects(dirty)) continue;
      // Each cell is drawn with a state of 0, none of the gd flags.
      forms::Fire(OnDrawCell, static_cast<TObject*>(this), col, row, r, TGridDrawState(0));
    }
  }
  // Canvas() is valid only during the OnDrawCell calls.
  if (alive) canvas_ = nullptr;
}

}  // namespace forms
