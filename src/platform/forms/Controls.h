// The component and control core of the form layer.
//
// Windows of the program are written against the component kinds of a
// classic form designer (forms, panels, labels, speed buttons, menus,
// actions) with their published property and handler names. Each kind here
// is a real Qt widget (or, when it has no window, a QObject) with a small
// mixin holding what Qt does not keep for us:
//
//   - Visible is our own flag. Qt leaves a child created under a shown
//     parent hidden and reports isVisible() false for everything inside a
//     window that was never shown, so the flag is applied with setVisible at
//     construction and on change and never read back from Qt.
//   - Children are kept in creation order, separately from QObject's list
//     (which also holds layouts, internal stacks and actions). Alignment,
//     translation and splitters walk this list.
//   - Align is done by our own layout: tops, bottoms, lefts, rights, then
//     the client control, each group in creation order, hidden ones skipped.
//   - Events are std::function fields, called with the control as Sender.
//     A handler that throws is reported through the application's guard
//     instead of unwinding through the toolkit.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "platform/canvas/Canvas.h"
#include "platform/canvas/Color.h"
#include "platform/canvas/Geometry.h"
#include "platform/canvas/ShiftState.h"

namespace forms {

class TWinControl;
class TPopupMenu;
class TForm;

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent = std::function<void(TObject* Sender, canvas::TMouseButton Button,
                                       canvas::TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent =
    std::function<void(TObject* Sender, canvas::TShiftState Shift, int X, int Y)>;

enum TMouseActivate { maDefault, maActivate, maActivateAndEat, maNoActivate, maNoActivateAndEat };
using TMouseActivateEvent =
    std::function<void(TObject* Sender, canvas::TMouseButton Button, canvas::TShiftState Shift,
                       int X, int Y, int HitTest, TMouseActivate& MouseActivate)>;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Cursor numbers as the windows' code names them.
enum TCursor : int {
  crDefault = 0,
  crNone = -1,
  crArrow = -2,
  crIBeam = -4,
  crSizeNS = -7,
  crSizeWE = -9,
  crHourGlass = -11,
  crHSplit = -14,
  crAppStart = -19,  // busy, but the pointer still works
  crVSplit = -15,
  crHandPoint = -21,
};
Qt::CursorShape ToQtCursor(TCursor cursor);

// Where an exception from a handler goes: the application's guard when an
// application exists, else standard error. text null: not a std::exception.
void ReportException(const char* text);

// Runs a handler when one is set. Handlers are the program's code; the
// toolkit's frames below them are not built to be unwound through.
template <class F, class... A>
void Fire(const F& handler, A&&... args) {
  if (!handler) return;
  try {
    handler(std::forward<A>(args)...);
  } catch (const std::exception& e) {
    ReportException(e.what());
  } catch (...) {
    ReportException(nullptr);
  }
}

// The Tag of any QObject: a component's Tag, else the dynamic property
// "Tag" of a plain Qt widget (0 when absent).
int TagOf(const QObject* object);
void SetPlainTag(QObject* object, int tag);

// Name and Tag: what every component has, visual or not.
class TComponent : public TObject {
 public:
  int Tag = 0;

  // The component name the windows use, kept as the QObject's objectName.
  std::wstring Name() const;
  void SetName(const std::wstring& name);

  QObject* Object() const { return object_; }
  static TComponent* From(QObject* object) { return dynamic_cast<TComponent*>(object); }

 protected:
  explicit TComponent(QObject* self) : object_(self) {}

 private:
  QObject* object_;
};

// A component without a window (timers, actions, menus). Owned by its owner
// through the QObject tree, as a form owns its components.
class TNonVisual : public QObject, public TComponent {
 public:
  explicit TNonVisual(TComponent* owner);
  TComponent* Owner() const { return TComponent::From(parent()); }
};

enum TControlStyleFlag { csOpaque = 1 };

struct TSizeConstraints {
  int MinWidth = 0;
  int MinHeight = 0;
  int MaxWidth = 0;  // 0: no limit
  int MaxHeight = 0;
};

class TControl : public TComponent {
 public:
  QWidget* Widget() const { return widget_; }
  TWinControl* Parent() const { return parent_; }
  // The form the control lies on, or null.
  TForm* ParentForm() const;
  // The layer control a widget is, or null for plain Qt widgets.
  static TControl* FromWidget(QWidget* widget) { return dynamic_cast<TControl*>(widget); }

  // Geometry, in the parent's client coordinates.
  int Left() const { return widget_->x(); }
  int Top() const { return widget_->y(); }
  int Width() const { return widget_->width(); }
  int Height() const { return widget_->height(); }
  int ClientWidth() const { return widget_->width(); }
  int ClientHeight() const { return widget_->height(); }
  canvas::TRect BoundsRect() const { return canvas::TRect(widget_->geometry()); }
  canvas::TRect ClientRect() const { return canvas::TRect(0, 0, Width(), Height()); }
  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
  void SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
  void SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
  void SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }
  void SetClientWidth(int v) { SetWidth(v); }
  void SetClientHeight(int v) { SetHeight(v); }
  canvas::TPoint ClientToScreen(canvas::TPoint p) const;
  canvas::TPoint ScreenToClient(canvas::TPoint p) const;
  TSizeConstraints Constraints;  // applied at the next SetBounds or alignment

  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);

  // Our own flag; see the file comment.
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Effectively on screen: the flag of this control and of every parent,
  // and a shown window.
  bool Showing() const { return widget_->isVisible(); }

  bool Enabled() const { return widget_->isEnabled(); }
  void SetEnabled(bool enabled) { widget_->setEnabled(enabled); }

  std::wstring Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);

  std::wstring Hint() const { return hint_; }
  void SetHint(const std::wstring& hint) { hint_ = hint; }
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool show) { showHint_ = show; }

  canvas::TColor Color() const { return color_; }
  void SetColor(canvas::TColor color);
  // The font for text the control draws itself.
  const canvas::TFont& Font() const { return font_; }
  void SetFont(const canvas::TFont& font);
  void SetFontColor(canvas::TColor color);

  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor);

  TPopupMenu* PopupMenu() const { return popupMenu_object_ ? popupMenu_ : nullptr; }
  void SetPopupMenu(TPopupMenu* menu);

  void AddControlStyle(int flags);
  void BringToFront() { widget_->raise(); }
  void Invalidate() { widget_->update(); }
  void Repaint() { widget_->repaint(); }

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseActivateEvent OnMouseActivate;
  TNotifyEvent OnResize;

 protected:
  explicit TControl(QWidget* self);
  ~TControl() override;

  // Called by TControlT once the widget exists and after the kind's own
  // destructor.
  void InitControl(TWinControl* parent);
  void DetachControl();
  virtual void DestroyChildren() {}

  // Kinds that raise OnClick themselves (buttons) say so.
  virtual bool RaisesOwnClick() const { return false; }
  virtual void ApplyVisible(bool visible);
  virtual void ApplyCaption(const std::wstring& caption) { (void)caption; }
  virtual void ApplyColor();
  virtual void ApplyFont();
  void FireClick() { forms::Fire(OnClick, static_cast<TObject*>(this)); }
  // Forms start hidden; every other control starts visible.
  void SetVisibleFlag(bool visible) { visible_ = visible; }

  // Event hooks around the widget's own handling. BeforeEvent returns true
  // when the event is consumed.
  bool BeforeEvent(QEvent* event);
  void AfterEvent(QEvent* event);
  // The form gave the control a press, release or click handler.
  bool HandlesMouse() const;

 private:
  friend class TWinControl;

  QWidget* widget_;
  TWinControl* parent_ = nullptr;
  TAlign align_ = alNone;
  bool visible_ = true;
  std::wstring caption_;
  std::wstring hint_;
  bool showHint_ = false;
  canvas::TColor color_ = canvas::clDefault;
  canvas::TFont font_;
  bool ownFont_ = false;
  TCursor cursor_ = crDefault;
  QPointer<QObject> popupMenu_object_;
  TPopupMenu* popupMenu_ = nullptr;
  bool pressedInside_ = false;
};

// A control that holds others and can take the focus.
class TWinControl : public TControl {
 public:
  // Layer controls among the children, in creation order.
  int ControlCount() const;
  TControl* Controls(int index) const;
  // Every child in creation order, plain Qt widgets included.
  std::vector<QWidget*> Children() const;
  // Adds a plain Qt widget (check box, edit, combo box, a tree view) as a
  // child: reparented into this control, listed in creation order. With
  // alClient it fills what the aligned controls leave, like a client control.
  void InsertPlain(QWidget* widget, TAlign align = alNone);

  // Lays the aligned children out again; done by itself on resize and on
  // any change to an aligned child.
  void Realign();
  void DisableAlign() { ++alignLock_; }
  void EnableAlign();
  // The rectangle left for the client control after the last alignment.
  canvas::TRect AlignedClientRect() const { return lastClient_; }

  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int width);

  void SetFocus();
  bool CanFocus() const;
  bool Focused() const;

  // Focus entered or left this control or anything inside it.
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  // The widget children are placed into.
  virtual QWidget* ClientWidget() const { return Widget(); }
  // True when the container shows and hides its children itself (pages).
  virtual bool ManagesChildVisibility() const { return false; }

 protected:
  explicit TWinControl(QWidget* self) : TControl(self) {}
  void DestroyChildren() override;
  virtual void InsertControl(TControl* control);
  virtual void RemoveControl(TControl* control);
  // Places the visible children inside client; client keeps what is left.
  virtual void AlignControls(canvas::TRect& client);
  // A child's size or visibility changed: the children are placed again
  // when the container places that child (an aligned one here).
  virtual void ChildChanged(TControl* child);
  // Gives a child its rectangle and lays out its own children at once, even
  // before the window was first shown.
  static void PlaceControl(TControl* control, const canvas::TRect& rect);

 private:
  friend class TControl;
  std::vector<QPointer<QWidget>> children_;
  std::vector<QPointer<QWidget>> plainClients_;  // plain children that fill the client
  int alignLock_ = 0;
  bool aligning_ = false;
  bool realignAgain_ = false;
  static constexpr int kMaxAlignPasses = 3;
  bool destroying_ = false;
  int borderWidth_ = 0;
  canvas::TRect lastClient_;
};

// Binds a Qt widget class to a control mixin.
template <class W, class B = TControl>
class TControlT : public W, public B {
 public:
  explicit TControlT(TWinControl* parent) : W(), B(static_cast<QWidget*>(this)) {
    this->InitControl(parent);
  }
  ~TControlT() override { this->DetachControl(); }

 protected:
  bool event(QEvent* e) override {
    if (this->BeforeEvent(e)) return true;
    // The widget's own handling runs signal handlers (a button's click)
    // that may delete the control.
    QPointer<W> alive(this);
    const bool result = W::event(e);
    if (alive) this->AfterEvent(e);
    return result;
  }
};

}  // namespace forms
