/*
 * Maps the component model onto Qt widgets. TComponent keeps its name as the QObject's name;
 * TControl wraps one QWidget, turns Qt events into handler calls in BeforeEvent and AfterEvent,
 * and clamps its bounds to Constraints. BeforeEvent returns true when it consumed the event or a
 * handler deleted the widget, which QPointer guards detect. TWinControl keeps its children as
 * QPointers in insertion order, and Realign lays them out: top, bottom, left and right children
 * take slices of the client rectangle in that order, then alClient children and plain client
 * widgets fill what remains. Align locks, the destroying_ flag and a bounded number of passes keep
 * realigns from running at the wrong time or for ever.
 */
#include "platform/forms/Controls.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QToolTip>

#include "platform/forms/Forms.h"
#include "platform/forms/Menus.h"

namespace forms {

using namespace canvas;

// crDefault, crArrow and any value not listed give the arrow; crNone hides the cursor.
Qt::CursorShape ToQtCursor(TCursor cursor) {
  switch (cursor) {
    case crNone:
      return Qt::BlankCursor;
    case crIBeam:
      return Qt::IBeamCursor;
    case crSizeNS:
    case crVSplit:
      return Qt::SizeVerCursor;
    case crSizeWE:
    case crHSplit:
      return Qt::SizeHorCursor;
    case crHourGlass:
      return Qt::WaitCursor;
    case crAppStart:
      return Qt::BusyCursor;
    case crHandPoint:
      return Qt::PointingHandCursor;
    case crDefault:
    case crArrow:
      break;
  }
  return Qt::ArrowCursor;
}

// Components keep Tag as a field; other QObjects use a dynamic "Tag" property, which reads as 0
// when absent; null gives 0.
int TagOf(const QObject* object) {
  if (!object) return 0;
  if (auto* c = dynamic_cast<const TComponent*>(object)) return c->Tag;
  return object->property("Tag").toInt();
}

// A null object is ignored.
void SetPlainTag(QObject* object, int tag) {
  if (auto* c = dynamic_cast<TComponent*>(object))
    c->Tag = tag;
  else if (object)
    object->setProperty("Tag", tag);
}

std::wstring TComponent::Name() const { return FromQString(object_->objectName()); }

void TComponent::SetName(const std::wstring& name) { object_->setObjectName(ToQString(name)); }

// The QObject parent is the owner's object, so Qt deletes the component along with its owner.
TNonVisual::TNonVisual(TComponent* owner)
    : QObject(owner ? owner->Object() : nullptr), TComponent(this) {}

// ---------------------------------------------------------------------------
// TControl

namespace {

TShiftState MouseShift(const QMouseEvent* e) {
  TShiftState s = ShiftStateFromQt(e->modifiers(), e->buttons());
  // A release no longer lists its button, but the windows' handlers
  // expect to see it in the state, as the press did.
  if (e->type() == QEvent::MouseButtonRelease) s |= ShiftStateFromQt({}, e->button());
  return s;
}

}  // namespace

TControl::TControl(QWidget* self) : TComponent(self), widget_(self) {}

TControl::~TControl() = default;

// Mouse tracking lets OnMouseMove fire without a button held; a parentless control gets no
// visibility applied.
void TControl::InitControl(TWinControl* parent) {
  widget_->setMouseTracking(true);
  if (parent) {
    parent->InsertControl(this);
    ApplyVisible(visible_);
  }
}

// parent_ is cleared before RemoveControl, so anything this control does during removal no longer
// notifies the parent.
void TControl::DetachControl() {
  DestroyChildren();
  if (parent_) {
    TWinControl* parent = parent_;
    parent_ = nullptr;
    parent->RemoveControl(this);
  }
}

TForm* TControl::ParentForm() const {
  const TControl* c = this;
  while (c->parent_) c = c->parent_;
  // Walks to the topmost ancestor; null when that root is not a form, even if a form sits lower in
  // the chain.
  return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

// Minimum first, then a positive maximum, then 0: MinWidth 50, MaxWidth 40 and width 10 give 50
// then 40, so the maximum wins.
void TControl::SetBounds(int left, int top, int width, int height) {
  width = std::max(width, Constraints.MinWidth);
  height = std::max(height, Constraints.MinHeight);
  if (Constraints.MaxWidth > 0) width = std::min(width, Constraints.MaxWidth);
  if (Constraints.MaxHeight > 0) height = std::min(height, Constraints.MaxHeight);
  width = std::max(width, 0);
  height = std::max(height, 0);
  const QSize old = widget_->size();
  widget_->setGeometry(left, top, width, height);
  // A widget that was never shown gets its resize event only when it is
  // shown; the layout of its children must not wait for that.
  if (old != widget_->size()) {
    if (auto* w = dynamic_cast<TWinControl*>(this)) w->Realign();
  }
  // The parent realigns only when this control is aligned.
  if (parent_) parent_->ChildChanged(this);
}

TPoint TControl::ClientToScreen(TPoint p) const {
  return TPoint(widget_->mapToGlobal(p.ToQPoint()));
}

TPoint TControl::ScreenToClient(TPoint p) const {
  return TPoint(widget_->mapFromGlobal(p.ToQPoint()));
}

void TControl::SetAlign(TAlign align) {
  if (align_ == align) return;
  align_ = align;
  if (parent_) parent_->Realign();
}

void TControl::ApplyVisible(bool visible) {
  if (!parent_) return;  // a parentless control would become a window of its own
  // A parent that manages its children's visibility keeps only visible_ here.
  if (parent_->ManagesChildVisibility()) return;
  widget_->setVisible(visible);
}

void TControl::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  ApplyVisible(visible);
  if (parent_) parent_->ChildChanged(this);
}

void TControl::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  ApplyCaption(caption);
}

void TControl::SetColor(TColor color) {
  color_ = color;
  ApplyColor();
}

void TControl::ApplyColor() {
  // clDefault and clNone turn fill off so the parent's background shows; any other colour sets the
  // Window, Base and Button roles.
  if (color_ == clDefault || color_ == clNone) {
    widget_->setAutoFillBackground(false);
    return;
  }
  QPalette pal = widget_->palette();
  pal.setColor(QPalette::Window, ToQColor(color_));
  pal.setColor(QPalette::Base, ToQColor(color_));
  pal.setColor(QPalette::Button, ToQColor(color_));
  widget_->setPalette(pal);
  widget_->setAutoFillBackground(true);
}

void TControl::SetFont(const TFont& font) {
  font_ = font;
  ownFont_ = true;
  ApplyFont();
}

void TControl::SetFontColor(TColor color) {
  font_.Color = color;
  ownFont_ = true;
  ApplyFont();
}

void TControl::ApplyFont() {
  // Until a font is set the widget inherits its parent's font.
  if (!ownFont_) return;
  QFont f = ToQFont(font_);
  widget_->setFont(f);
  // clDefault and clNone leave the text roles as they are.
  if (font_.Color != clDefault && font_.Color != clNone) {
    QPalette pal = widget_->palette();
    const QColor c = ToQColor(font_.Color);
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::Text, c);
    pal.setColor(QPalette::ButtonText, c);
    widget_->setPalette(pal);
  }
}

void TControl::SetCursor(TCursor cursor) {
  if (cursor_ == cursor) return;
  cursor_ = cursor;
  // crDefault unsets the cursor so the widget inherits its parent's.
  if (cursor == crDefault)
    widget_->unsetCursor();
  else
    widget_->setCursor(ToQtCursor(cursor));
}

void TControl::SetPopupMenu(TPopupMenu* menu) {
  popupMenu_ = menu;
  // The second copy is what the context-menu handler tests before it uses the menu.
  popupMenu_object_ = menu;
}

void TControl::AddControlStyle(int flags) {
  // Only csOpaque has an effect.
  if (flags & csOpaque) widget_->setAttribute(Qt::WA_OpaquePaintEvent, true);
}

bool TControl::HandlesMouse() const {
  // AfterEvent uses this to keep presses from reaching the panel behind.
  return OnMouseDown || OnMouseUp || OnClick || OnDblClick;
}

bool TControl::BeforeEvent(QEvent* event) {
  TObject* self = this;
  switch (event->type()) {
    case QEvent::Enter:
      forms::Fire(OnMouseEnter, self);
      return false;
    case QEvent::Leave:
      forms::Fire(OnMouseLeave, self);
      return false;
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      const QPoint p = e->position().toPoint();
      // Only a left press can become a click on release; a press of any other button clears the
      // flag.
      pressedInside_ = e->button() == Qt::LeftButton;
      QPointer<QWidget> alive(widget_);
      // OnMouseActivate fires only while the control's window is not the active one.
      if (OnMouseActivate && !widget_->window()->isActiveWindow()) {
        TMouseActivate result = maDefault;
        forms::Fire(OnMouseActivate, self, MouseButtonFromQt(e->button()), MouseShift(e), p.x(),
                    p.y(), 1, result);
        if (!alive) return true;
      }
      forms::Fire(OnMouseDown, self, MouseButtonFromQt(e->button()), MouseShift(e), p.x(), p.y());
      // True only when a handler deleted the widget; otherwise the widget still gets the press.
      return !alive;
    }
    case QEvent::MouseButtonDblClick: {
      auto* e = static_cast<QMouseEvent*>(event);
      const QPoint p = e->position().toPoint();
      QPointer<QWidget> alive(widget_);
      // OnDblClick only for the left button, then OnMouseDown with ssDouble for any button.
      if (e->button() == Qt::LeftButton) forms::Fire(OnDblClick, self);
      if (!alive) return true;
      forms::Fire(OnMouseDown, self, MouseButtonFromQt(e->button()), MouseShift(e) | ssDouble,
                  p.x(), p.y());
      return !alive;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      const QPoint p = e->position().toPoint();
      QPointer<QWidget> alive(widget_);
      forms::Fire(OnMouseMove, self, MouseShift(e), p.x(), p.y());
      return !alive;
    }
    case QEvent::ContextMenu: {
      auto* e = static_cast<QContextMenuEvent*>(event);
      // Walks from this control through its parents: the nearest menu with AutoPopup set opens,
      // with this control, not the menu's holder, as the popup component.
      for (TControl* c = this; c; c = c->parent_) {
        if (!c->popupMenu_object_) continue;
        TPopupMenu* menu = c->popupMenu_;
        if (!menu->AutoPopup()) continue;
        menu->SetPopupComponent(this);
        menu->Popup(e->globalPos().x(), e->globalPos().y());
        e->accept();
        return true;
      }
      return false;
    }
    case QEvent::ToolTip: {
      auto* e = static_cast<QHelpEvent*>(event);
      if (!showHint_ || hint_.empty()) {
        // Without a hint of its own the control shows none; the parent's
        // hint does not stand in for it.
        QToolTip::hideText();
        event->ignore();
        return true;
      }
      // 6000 ms when there is no Application.
      int hidePause = Application ? Application->HintHidePause() : 6000;
      QToolTip::showText(e->globalPos(), ToQString(hint_), widget_, QRect(), hidePause);
      return true;
    }
    default:
      return false;
  }
}

void TControl::AfterEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // A control that handles the mouse keeps its press: the panel behind
      // it (which may start a window drag) never sees it.
      if (HandlesMouse()) event->accept();
      return;
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      const QPoint p = e->position().toPoint();
      // A click needs a left press and left release inside the widget: press at (5,5) and release
      // at (-3,5) gives no click, but OnMouseUp still fires. Controls that raise their own click
      // are skipped.
      const bool click = pressedInside_ && e->button() == Qt::LeftButton &&
                         widget_->rect().contains(p) && !RaisesOwnClick();
      // Cleared before handlers run, so a deleted widget leaves no stale press.
      pressedInside_ = false;
      QPointer<QWidget> alive(widget_);
      if (click) FireClick();
      if (!alive) return;
      forms::Fire(OnMouseUp, static_cast<TObject*>(this), MouseButtonFromQt(e->button()),
                  MouseShift(e), p.x(), p.y());
      return;
    }
    case QEvent::Resize: {
      QPointer<QWidget> alive(widget_);
      // Children are placed before OnResize so the handler sees the new layout.
      if (auto* w = dynamic_cast<TWinControl*>(this)) w->Realign();
      if (alive) forms::Fire(OnResize, static_cast<TObject*>(this));
      return;
    }
    default:
      return;
  }
}

// ---------------------------------------------------------------------------
// TWinControl

int TWinControl::ControlCount() const {
  // Only TControl children count; plain widgets are skipped in Controls too: with children A, a
  // plain widget, B, Controls(1) is B.
  int n = 0;
  for (const auto& w : children_)
    if (w && TControl::FromWidget(w)) ++n;
  return n;
}

TControl* TWinControl::Controls(int index) const {
  int n = 0;
  for (const auto& w : children_) {
    TControl* c = w ? TControl::FromWidget(w) : nullptr;
    if (!c) continue;
    if (n++ == index) return c;
  }
  return nullptr;
}

// Includes plain widgets; deleted ones are skipped.
std::vector<QWidget*> TWinControl::Children() const {
  std::vector<QWidget*> out;
  for (const auto& w : children_)
    if (w) out.push_back(w);
  return out;
}

// Plain widgets are shown at once; only alClient ones are tracked and laid out, the rest keep
// their own geometry.
void TWinControl::InsertPlain(QWidget* widget, TAlign align) {
  if (!widget) return;
  widget->setParent(ClientWidget());
  widget->setVisible(true);
  children_.emplace_back(widget);
  if (align == alClient) {
    plainClients_.emplace_back(widget);
    Realign();
  }
}

void TWinControl::InsertControl(TControl* control) {
  children_.emplace_back(control->Widget());
  control->parent_ = this;
  // No realign here: visibility and layout come from InitControl and later changes.
  control->Widget()->setParent(ClientWidget());
}

void TWinControl::RemoveControl(TControl* control) {
  QWidget* w = control->Widget();
  // Also drops pointers to widgets already deleted.
  children_.erase(std::remove_if(children_.begin(), children_.end(),
                                 [w](const QPointer<QWidget>& p) { return !p || p == w; }),
                  children_.end());
  // Skipped while children are being destroyed, and for an unaligned or hidden control, which took
  // no space.
  if (!destroying_ && control->Align() != alNone && control->Visible()) Realign();
}

void TWinControl::DestroyChildren() {
  // Sets destroying_, which makes Realign and RemoveControl's realign return early.
  destroying_ = true;
  std::vector<QPointer<QWidget>> list = children_;
  // Newest first over a copy, since each delete reaches RemoveControl and edits children_; plain
  // widgets are not deleted here.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (*it && TControl::FromWidget(*it)) delete it->data();
  }
}

void TWinControl::ChildChanged(TControl* child) {
  if (child->Align() != alNone) Realign();
}

void TWinControl::EnableAlign() {
  // Each call undoes one lock and the realign happens when the count reaches 0; a call with no
  // lock does nothing.
  if (alignLock_ > 0 && --alignLock_ == 0) Realign();
}

void TWinControl::SetBorderWidth(int width) {
  // A negative width becomes 0.
  borderWidth_ = std::max(0, width);
  Realign();
}

void TWinControl::Realign() {
  if (alignLock_ > 0 || destroying_) return;
  if (aligning_) {
    // A child changed while being placed (a scroll bar hid itself when its
    // list grew): align again once this pass ends.
    realignAgain_ = true;
    return;
  }
  aligning_ = true;
  // Bounded, so two children that undo each other cannot loop for ever.
  for (int pass = 0; pass < kMaxAlignPasses; ++pass) {
    realignAgain_ = false;
    QWidget* cw = ClientWidget();
    // The client area is inset by the border and never has its right or bottom below it: border 4
    // on a 6 wide widget gives Right max(4, 2) = 4, a zero width.
    TRect client(borderWidth_, borderWidth_, std::max(borderWidth_, cw->width() - borderWidth_),
                 std::max(borderWidth_, cw->height() - borderWidth_));
    AlignControls(client);
    // lastClient_ keeps what remained after aligned children took their slices.
    lastClient_ = client;
    if (!realignAgain_) break;
  }
  realignAgain_ = false;
  aligning_ = false;
}

void TWinControl::PlaceControl(TControl* c, const TRect& r) {
  QWidget* w = c->Widget();
  const QRect target(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
  // Unchanged geometry is skipped, so no resize event and no nested realign follow.
  if (w->geometry() == target) return;
  const QSize old = w->size();
  w->setGeometry(target);
  // As in SetBounds, a resized container lays out its own children at once.
  if (old != w->size()) {
    if (auto* wc = dynamic_cast<TWinControl*>(c)) wc->Realign();
  }
}

namespace {

// A maximum of 0 or less means none; here the minimum wins: Clamp(10, 50, 40) gives 50.
int Clamp(int v, int lo, int hi) {
  if (hi > 0) v = std::min(v, hi);
  return std::max(v, lo);
}

}  // namespace

void TWinControl::AlignControls(TRect& client) {
  // Every top child is placed, in insertion order, before any bottom one: in a 100×100 client a
  // top child 20 high takes 0..20, a bottom one 30 high 70..100, and a left one 10 wide takes x
  // 0..10 over y 20..70.
  static constexpr TAlign kOrder[] = {alTop, alBottom, alLeft, alRight};
  for (TAlign which : kOrder) {
    for (const auto& p : children_) {
      TControl* c = p ? TControl::FromWidget(p) : nullptr;
      if (!c || !c->Visible() || c->Align() != which) continue;
      const int h = Clamp(c->Height(), c->Constraints.MinHeight, c->Constraints.MaxHeight);
      const int w = Clamp(c->Width(), c->Constraints.MinWidth, c->Constraints.MaxWidth);
      switch (which) {
        case alTop:
          PlaceControl(c, TRect(client.Left, client.Top, client.Right, client.Top + h));
          // Top never passes Bottom: Top 90, Bottom 100 and h 20 leave Top at 100, though the
          // control is still placed 90..110.
          client.Top = std::min(client.Top + h, std::max(client.Top, client.Bottom));
          break;
        case alBottom:
          PlaceControl(c, TRect(client.Left, client.Bottom - h, client.Right, client.Bottom));
          client.Bottom = std::max(client.Bottom - h, client.Top);
          break;
        case alLeft:
          PlaceControl(c, TRect(client.Left, client.Top, client.Left + w, client.Bottom));
          client.Left = std::min(client.Left + w, std::max(client.Left, client.Right));
          break;
        case alRight:
          PlaceControl(c, TRect(client.Right - w, client.Top, client.Right, client.Bottom));
          client.Right = std::max(client.Right - w, client.Left);
          break;
        default:
          break;
      }
    }
  }
  // Every alClient child gets the same remaining rectangle, so they overlap.
  for (const auto& p : children_) {
    TControl* c = p ? TControl::FromWidget(p) : nullptr;
    if (c && c->Visible() && c->Align() == alClient) PlaceControl(c, client);
  }
  // Plain client widgets fill the same rest, with negative sizes floored at 0.
  const QRect rest(client.Left, client.Top, std::max(0, client.Width()), std::max(0, client.Height()));
  for (const auto& w : plainClients_) {
    if (w && w->geometry() != rest) w->setGeometry(rest);
  }
}

void TWinControl::SetFocus() { Widget()->setFocus(Qt::OtherFocusReason); }

// Only visibility and enabled state are checked.
bool TWinControl::CanFocus() const { return Widget()->isVisible() && Widget()->isEnabled(); }

bool TWinControl::Focused() const { return Widget()->hasFocus(); }

}  // namespace forms
