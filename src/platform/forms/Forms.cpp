/*
 * Implements forms as top-level windows, the application object that runs the event loop, and the
 * screen object. TApplication::notify sees every event first. It counts the event for the idle
 * work and offers key presses and wheel turns to the form of the target window before Qt handles
 * them. It also turns exceptions on the main thread into one deferred error box. Closing goes
 * through Close: OnCloseQuery may refuse, OnClose picks hide, minimise, free or nothing, and
 * closing the main form terminates the application. ShowModal runs a nested loop that a modal
 * result ends, applying the same close handlers to each result.
 */
#include "platform/forms/Forms.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWindowStateChangeEvent>

#include "core/SanitizerHandOver.h"
#include "platform/forms/ActnList.h"
#include "platform/forms/Components.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Menus.h"
#include "platform/forms/PopupHover.h"

namespace forms {

using namespace canvas;

// Set by the TApplication constructor and cleared by its destructor; code here checks it for null
// before use.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;

void ReportException(const char* text) {
  if (Application) {
    Application->HandleException(text);
    return;
  }
  std::fprintf(stderr, "Unhandled exception: %s\n", text ? text : "unknown exception");
}

namespace {

// Live forms in creation order: added by the TForm constructor, removed by its destructor. The
// vector itself is never freed.
std::vector<TForm*>& FormList() {
  static auto* forms = new std::vector<TForm*>;
  return *forms;
}

// Events seen since the idle work last ran; any thread may count.
std::atomic<int> g_eventsSinceIdle{0};

// Wraps a base style and overrides only the tooltip wake-up delay with the application's
// HintPause; every other hint passes through.
class LayerStyle : public QProxyStyle {
 public:
  explicit LayerStyle(QStyle* base) : QProxyStyle(base) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    // Falls back to the base style's delay when no application exists.
    if (hint == SH_ToolTip_WakeUpDelay && Application) return Application->HintPause();
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// TForm

TForm::TForm(TComponent* owner) : TControlT<QWidget, TWinControl>(nullptr) {
  // A form begins hidden and appears only through Show or ShowModal.
  SetVisibleFlag(false);
  if (owner) {
    // A widget owner makes the form a separate window parented to that owner, so Qt deletes the
    // form with it; a non-widget owner leaves the form parentless.
    if (auto* w = qobject_cast<QWidget*>(owner->Object())) setParent(w, Qt::Window);
  }
  FormList().push_back(this);
}

TForm::~TForm() {
  auto& v = FormList();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  // A form destroyed during its own ShowModal ends that loop, and ShowModal, seeing the form gone
  // through its QPointer, returns mrCancel.
  if (modalLoop_) modalLoop_->quit();
}

std::vector<TForm*> TForm::AllForms() { return FormList(); }

void TForm::ApplyVisible(bool visible) { QWidget::setVisible(visible); }

void TForm::ApplyCaption(const std::wstring& caption) { setWindowTitle(ToQString(caption)); }

void TForm::Show() {
  SetVisible(true);
  // The flag can already be true while the window itself is hidden; showing the widget directly
  // covers that case.
  if (!isVisible()) QWidget::setVisible(true);
  BringToFront();
}

void TForm::BringToFront() {
  raise();
  // Raising happens either way, but only a shown window is activated.
  if (isVisible()) activateWindow();
}

// Builds the flags from the border style, then applies the taskbar and stay-on-top settings on top
// of them. For example, bsDialog gives Qt::Dialog, and ShowInTaskbar false then turns it into
// Qt::Tool.
void TForm::ApplyWindowFlags() {
  Qt::WindowFlags f = Qt::Window;
  switch (borderStyle_) {
    case bsNone:
      f |= Qt::FramelessWindowHint;
      break;
    case bsDialog:
      f = Qt::Dialog;
      break;
    case bsToolWindow:
    case bsSizeToolWin:
      f = Qt::Tool;
      break;
    default:
      break;
  }
  // Replaces only the window-type bits, keeping hints: bsNone with ShowInTaskbar false gives Tool
  // plus FramelessWindowHint.
  if (!showInTaskbar_) f = (f & ~Qt::WindowType_Mask) | Qt::Tool;
  if (formStyle_ == fsStayOnTop) f |= Qt::WindowStaysOnTopHint;
  // An unchanged set returns early, so the window is not recreated for nothing.
  if (f == windowFlags()) return;
  // Changing the flags recreates the window, which hides it.
  const bool wasVisible = isVisible();
  setWindowFlags(f);
  if (wasVisible) QWidget::setVisible(true);
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  borderStyle_ = style;
  ApplyWindowFlags();
}

void TForm::SetFormStyle(TFormStyle style) {
  formStyle_ = style;
  ApplyWindowFlags();
}

void TForm::SetShowInTaskbar(bool show) {
  showInTaskbar_ = show;
  ApplyWindowFlags();
}

TWindowState TForm::WindowState() const {
  const Qt::WindowStates s = windowState();
  // Minimised is tested first, so a window that is both minimised and maximised reports
  // wsMinimized.
  if (s & Qt::WindowMinimized) return wsMinimized;
  if (s & Qt::WindowMaximized) return wsMaximized;
  return wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
  switch (state) {
    case wsMinimized:
      // Drops maximised and adds minimised while keeping any other state bits.
      setWindowState((windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
      break;
    case wsMaximized:
      setWindowState(Qt::WindowMaximized);
      break;
    case wsNormal:
      setWindowState(Qt::WindowNoState);
      break;
  }
}

// Uses the application's focus widget when it lies inside this window. Otherwise it uses the
// window's remembered focus child, so a form that is not active still reports its control. Focus
// on the form itself gives null.
QWidget* TForm::ActiveControl() const {
  QWidget* f = QApplication::focusWidget();
  if (f && f->window() == this && f != this) return f;
  return focusWidget() == this ? nullptr : focusWidget();
}

void TForm::SetActiveControl(QWidget* control) {
  if (control) {
    control->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Null takes the focus away from the current active control.
  if (QWidget* f = ActiveControl()) f->clearFocus();
}

bool TForm::CloseQuery() {
  bool canClose = true;
  // A handler vetoes by setting canClose false; with no handler the form can close.
  forms::Fire(OnCloseQuery, static_cast<TObject*>(this), canClose);
  return canClose;
}

void TForm::Close() {
  // closing_ stops a Close called from inside its own OnCloseQuery or OnClose from starting again.
  if (closing_) return;
  // A modal form only receives a result, and ShowModal's loop then runs CloseQuery and OnClose
  // itself. A result that is already set is kept.
  if (modalLoop_) {
    if (modalResult_ == mrNone) SetModalResult(mrCancel);
    return;
  }
  // Handlers may delete the form, so every step after a handler checks alive before touching
  // members.
  QPointer<QWidget> alive(this);
  closing_ = true;
  const bool canClose = CloseQuery();
  if (!alive) return;
  if (!canClose) {
    closing_ = false;
    return;
  }
  TCloseAction action = caHide;
  forms::Fire(OnClose, static_cast<TObject*>(this), action);
  if (!alive) return;
  closing_ = false;
  if (action == caNone) return;
  // Apart from caNone, any action on the main form ends the application instead of hiding the
  // window.
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  switch (action) {
    case caHide:
      Hide();
      break;
    case caMinimize:
      SetWindowState(wsMinimized);
      break;
    case caFree:
      Hide();
      // caFree hides the form now and deletes it through deleteLater once control is back in the
      // event loop.
      Release();
      break;
    case caNone:
      break;
  }
}

void TForm::Release() { deleteLater(); }

void TForm::closeEvent(QCloseEvent* event) {
  // What happens to the window is decided by Close and its handlers.
  event->ignore();
  Close();
}

void TForm::SetModalResult(TModalResult result) {
  modalResult_ = result;
  // mrNone only clears the result; any other value ends a running modal loop.
  if (modalLoop_ && result != mrNone) modalLoop_->quit();
}

TModalResult TForm::ShowModal() {
  QPointer<QWidget> alive(this);
  modalResult_ = mrNone;
  for (TApplicationEvents* h : TApplicationEvents::All())
    forms::Fire(h->OnModalBegin, static_cast<TObject*>(h));
  setWindowModality(Qt::ApplicationModal);
  Show();
  QEventLoop loop;
  modalLoop_ = &loop;
  for (;;) {
    // The loop waits only while there is no result. A result set during Show, for instance from
    // OnShow before modalLoop_ existed, is handled at once.
    if (modalResult_ == mrNone) loop.exec();
    if (!alive) return mrCancel;
    // Terminate stops the modal session with whatever result is current.
    if (Application && Application->Terminated()) break;
    if (modalResult_ == mrNone) {
      // The loop was quit without a result: a hidden form ends the session with mrNone, while a
      // visible one waits again.
      if (!Visible()) break;
      continue;
    }
    // A result closes the form unless its close handlers refuse.
    if (!CloseQuery()) {
      if (!alive) return mrCancel;
      // A refused close clears the result and keeps the form up, waiting for the next one.
      modalResult_ = mrNone;
      continue;
    }
    TCloseAction action = caHide;
    forms::Fire(OnClose, static_cast<TObject*>(this), action);
    if (!alive) return mrCancel;
    if (action == caNone) {
      modalResult_ = mrNone;
      continue;
    }
    break;
  }
  // Cleared first, so Close and SetModalResult called from here on no longer treat the form as
  // modal.
  modalLoop_ = nullptr;
  Hide();
  setWindowModality(Qt::NonModal);
  for (TApplicationEvents* h : TApplicationEvents::All())
    forms::Fire(h->OnModalEnd, static_cast<TObject*>(h));
  return modalResult_;
}

void TForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    auto* e = static_cast<QWindowStateChangeEvent*>(event);
    // Only changes into or out of the minimised state are reported, and only for the main form.
    const bool was = e->oldState() & Qt::WindowMinimized;
    const bool is = windowState() & Qt::WindowMinimized;
    if (Application && Application->MainForm() == this && was != is)
      Application->MainFormStateChanged(was, is);
  } else if (event->type() == QEvent::ActivationChange) {
    // OnActivate fires when this window became active, OnDeactivate when it stopped being active.
    forms::Fire(isActiveWindow() ? OnActivate : OnDeactivate, static_cast<TObject*>(this));
  }
}

void TForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  forms::Fire(OnShow, static_cast<TObject*>(this));
}

void TForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  forms::Fire(OnHide, static_cast<TObject*>(this));
}

// Offers a key to three handlers in turn: the popup menus on the focus chain, then OnShortCut,
// then the action lists owned by this form. The first one that takes the key ends the search and
// the key is consumed.
bool TForm::DispatchShortCut(QKeyEvent* event) {
  const TShortCut sc = ShortCutFromKeyEvent(event);
  QPointer<QWidget> alive(this);

  // The window's own focus child: known even while the window is not the
  // active one.
  QWidget* focus = focusWidget();
  if (!focus) focus = this;
  // Walks from the focus child up to the form. It stops there because an owned form's parentWidget
  // is its owner window.
  for (QWidget* w = focus; w; w = w->parentWidget()) {
    if (TControl* c = TControl::FromWidget(w)) {
      if (TPopupMenu* menu = c->PopupMenu()) {
        if (menu->IsShortCut(sc)) return true;
        // A menu command may have deleted the form; the key is then reported handled without
        // touching members.
        if (!alive) return true;
      }
    }
    if (w == this) break;
  }

  if (OnShortCut) {
    bool handled = false;
    const int mods = int(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // The modifiers travel in the shortcut as Qt modifier bits. They are split off so that
    // OnShortCut gets the bare key plus a shift state: Ctrl+S arrives as the S key with Ctrl in
    // the shift state.
    const TShiftState shift = ShiftStateFromQt(Qt::KeyboardModifiers(sc & mods));
    forms::Fire(OnShortCut, sc & ~mods, shift, handled);
    if (!alive || handled) return true;
  }

  // An action list counts only when this form is its parent or a further ancestor; lists of other
  // forms are skipped.
  for (TActionList* list : TActionList::All()) {
    bool mine = false;
    for (QObject* o = list; o; o = o->parent()) {
      if (o == this) {
        mine = true;
        break;
      }
    }
    if (mine && list->IsShortCut(sc)) return true;
    if (!alive) return true;
  }
  return false;
}

namespace {

// The turn the user made: X11 Qt delivers a turn with Alt held as a
// sideways one (its axes swapped), so with Alt the sideways part stands for
// it. A sideways turn without Alt is not a turn of the wheel: 0.
int UpwardWheelDelta(const QWheelEvent& event) {
  const QPoint angle = event.angleDelta();
  // A vertical delta of 0 with Alt held takes the horizontal delta in its place.
  if (angle.y() == 0 && (event.modifiers() & Qt::AltModifier)) return angle.x();
  return angle.y();
}

}  // namespace

bool TForm::DispatchMouseWheel(QWheelEvent* event) {
  if (!OnMouseWheel) return false;
  const int delta = UpwardWheelDelta(*event);
  // A sideways turn without Alt is left to Qt. A wheel event with both deltas 0 still reaches
  // OnMouseWheel with delta 0.
  if (delta == 0 && event->angleDelta().x() != 0) return false;  // sideways: not ours
  bool handled = false;
  // handled set true by the handler consumes the event.
  forms::Fire(OnMouseWheel, static_cast<TObject*>(this),
              ShiftStateFromQt(event->modifiers(), event->buttons()), delta,
              TPoint(event->globalPosition().toPoint()), handled);
  return handled;
}

// ---------------------------------------------------------------------------
// TApplication

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  Application = this;
  // A function-static screen that outlives the application; the destructor only nulls the global
  // pointer.
  static TScreen screen;
  Screen = &screen;
  // Only closing the main form ends the program.
  setQuitOnLastWindowClosed(false);
  // Fusion wrapped in LayerStyle; when Fusion cannot be created, the platform default style stays.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
    setStyle(new LayerStyle(fusion));
  sinceIdle_.start();
  idleTimer_ = new QTimer(this);
  idleTimer_->setSingleShot(true);
  // IdleHook has two triggers: this timer, which IdleHook arms, and the dispatcher's aboutToBlock,
  // emitted whenever the loop is about to wait.
  connect(idleTimer_, &QTimer::timeout, this, [this] { IdleHook(); });
  if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
    connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [this] { IdleHook(); });
  connect(this, &QApplication::focusChanged, this,
          [this](QWidget* old, QWidget* now) { FocusChanged(old, now); });
  // A filter on the application object sees every event of the program.
  installEventFilter(new PopupHoverReset(this));
}

TApplication::~TApplication() {
  if (Application == this) Application = nullptr;
  Screen = nullptr;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  // Counted before dispatch, so even an event consumed below marks that something happened since
  // the last idle run.
  g_eventsSinceIdle.fetch_add(1, std::memory_order_relaxed);
  core::TakeOver(event);  // a message posted from a worker is read here first
  try {
    if (event->type() == QEvent::KeyPress && DispatchKey(receiver, event)) return true;
    if (event->type() == QEvent::Wheel && DispatchWheel(receiver, event)) return true;
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    // Only the main thread reports through the box; an exception on another thread is rethrown.
    if (QThread::currentThread() != thread()) throw;
    HandleException(e.what());
  } catch (...) {
    if (QThread::currentThread() != thread()) throw;
    HandleException(nullptr);
  }
  // An event whose handling threw is returned as not handled.
  return false;
}

bool TApplication::DispatchKey(QObject* receiver, QEvent* event) {
  auto* w = qobject_cast<QWidget*>(receiver);
  if (!w) return false;
  // Only windows that are forms get shortcut and wheel dispatch; anything else goes straight to
  // Qt.
  auto* form = dynamic_cast<TForm*>(w->window());
  if (!form) return false;
  if (!form->DispatchShortCut(static_cast<QKeyEvent*>(event))) return false;
  event->accept();
  return true;
}

bool TApplication::DispatchWheel(QObject* receiver, QEvent* event) {
  auto* w = qobject_cast<QWidget*>(receiver);
  if (!w) return false;
  auto* form = dynamic_cast<TForm*>(w->window());
  if (!form) return false;
  if (!form->DispatchMouseWheel(static_cast<QWheelEvent*>(event))) return false;
  event->accept();
  return true;
}

void TApplication::HandleException(const char* text) {
  const std::string message = text ? text : "Unknown exception.";
  // While a box is queued or open, any further exception goes only to standard error, prefixed
  // with the application name or "error", and is counted in suppressed_.
  if (boxPending_) {
    ++suppressed_;
    const QByteArray name = applicationName().toUtf8();
    std::fprintf(stderr, "%s: %s\n", name.isEmpty() ? "error" : name.constData(), message.c_str());
    return;
  }
  boxPending_ = true;
  // Shown after the event that failed has returned: a box opened from
  // inside a paint or a mouse grab would run its own loop in the middle of
  // that event.
  QTimer::singleShot(0, this, [this, message] {
    const std::wstring text =
        FromQString(QString::fromUtf8(message.data(), qsizetype(message.size())));
    forms::MessageBox(text, Title(), MB_OK | MB_ICONERROR);
    // Cleared after the modal box returns, so exceptions raised while it is open go to standard
    // error.
    boxPending_ = false;
  });
}

void TApplication::Run() {
  if (terminated_) return;
  // The main form is shown unless ShowMainForm is false or the form is already visible.
  if (TForm* form = MainForm(); form && ShowMainForm && !form->isVisible()) form->Show();
  running_ = true;
  // running_ tells Terminate whether exit would reach this main loop.
  exec();
  running_ = false;
}

void TApplication::Terminate() {
  terminated_ = true;
  // Before Run, exit would be forgotten by the main loop yet still end the
  // first nested loop (a modal form) at once; Run checks the flag instead.
  if (running_) exit(0);
}

void TApplication::ProcessMessages() { processEvents(QEventLoop::AllEvents); }

TForm* TApplication::MainForm() const {
  // mainForm_ is guarded, so a deleted main form reads back as null.
  return mainForm_ ? static_cast<TForm*>(mainForm_.data()) : nullptr;
}

void TApplication::SetMainForm(TForm* form) { mainForm_ = form; }

std::wstring TApplication::Title() const {
  if (!title_.empty()) return title_;
  return FromQString(applicationName());
}

// Only kept: as Qt's display name it would be appended to every window
// caption, and the main window's caption already says who it is.
void TApplication::SetTitle(const std::wstring& title) { title_ = title; }

void TApplication::Minimize() {
  if (TForm* f = MainForm()) f->SetWindowState(wsMinimized);
}

void TApplication::Restore() {
  // Clears only the minimised bit, so a window that was maximised before minimising comes back
  // maximised.
  if (TForm* f = MainForm(); f && f->WindowState() == wsMinimized)
    f->setWindowState(f->windowState() & ~Qt::WindowMinimized);
}

void TApplication::BringToFront() {
  if (TForm* f = MainForm()) f->BringToFront();
}

// The loop going idle runs the idle work once 40 ms have passed since the
// last run; sooner, a timer runs it 60 ms after the last run. A loop woken
// by something else in between (the visualisation's frames, 60 a second)
// runs it on that wake-up, so the timer need not wake the loop itself.
void TApplication::IdleHook() {
  // Example: last run 25 ms ago gives elapsed 25 < 40, so the timer is armed for 35 ms, which
  // lands 60 ms after that run.
  constexpr qint64 kMinGapMs = 40, kLatestMs = 60;
  // Stops a run nested inside DoIdle, such as one triggered by a handler that processes events.
  if (inIdle_) return;
  if (g_eventsSinceIdle.load(std::memory_order_relaxed) == 0) return;  // nothing happened
  const qint64 elapsed = sinceIdle_.elapsed();
  if (elapsed < kMinGapMs) {
    // A timer already armed keeps its earlier deadline.
    if (!idleTimer_->isActive()) idleTimer_->start(int(kLatestMs - elapsed));
    return;
  }
  DoIdle();
}

bool TApplication::IdleArmed() const { return idleTimer_ && idleTimer_->isActive(); }

void TApplication::DoIdle() {
  inIdle_ = true;
  // A run drops the one armed for later: it would only wake the loop to
  // find the run too recent and arm itself again.
  if (idleTimer_) idleTimer_->stop();
  // Action lists update before any OnIdle handler runs.
  TActionList::UpdateAllLists();
  std::vector<QPointer<QObject>> hooks;
  // Handlers may delete TApplicationEvents objects, so the list is copied into guarded pointers
  // and deleted entries are skipped.
  for (TApplicationEvents* h : TApplicationEvents::All()) hooks.emplace_back(h);
  for (const auto& p : hooks) {
    if (!p) continue;
    auto* h = static_cast<TApplicationEvents*>(p.data());
    bool done = true;
    // done is offered to the handler, but its value is not read afterwards.
    forms::Fire(h->OnIdle, static_cast<TObject*>(h), done);
  }
  sinceIdle_.restart();
  // What the idle work itself caused is no reason to run it again.
  g_eventsSinceIdle.store(0, std::memory_order_relaxed);
  inIdle_ = false;
}

void TApplication::FocusChanged(QWidget* old, QWidget* now) {
  // The TWinControls from a widget upward, the widget included and forms excluded, innermost
  // first.
  auto chain = [](QWidget* w) {
    std::vector<QPointer<QWidget>> v;
    for (; w; w = w->parentWidget()) {
      if (dynamic_cast<TWinControl*>(w) && !dynamic_cast<TForm*>(w)) v.emplace_back(w);
    }
    return v;
  };
  auto contains = [](const std::vector<QPointer<QWidget>>& v, QWidget* w) {
    return std::any_of(v.begin(), v.end(), [w](const QPointer<QWidget>& p) { return p == w; });
  };
  const auto oldChain = chain(old);
  const auto newChain = chain(now);
  // Example: focus moves from an edit in panel A to one in panel B, both inside one group box. A
  // gets OnExit and B gets OnEnter; the group box gets neither. Exits run innermost first, and
  // enters run outermost first through the reversed chain.
  for (const auto& p : oldChain) {
    // The guarded pointer skips a control deleted by an earlier OnExit.
    if (p && !contains(newChain, p)) {
      auto* c = dynamic_cast<TWinControl*>(p.data());
      forms::Fire(c->OnExit, static_cast<TObject*>(c));
    }
  }
  for (auto it = newChain.rbegin(); it != newChain.rend(); ++it) {
    if (*it && !contains(oldChain, *it)) {
      auto* c = dynamic_cast<TWinControl*>(it->data());
      forms::Fire(c->OnEnter, static_cast<TObject*>(c));
    }
  }
}

void TApplication::MainFormStateChanged(bool wasMinimized, bool isMinimized) {
  for (TApplicationEvents* h : TApplicationEvents::All()) {
    if (!wasMinimized && isMinimized) forms::Fire(h->OnMinimize, static_cast<TObject*>(h));
    if (wasMinimized && !isMinimized) forms::Fire(h->OnRestore, static_cast<TObject*>(h));
  }
}

// ---------------------------------------------------------------------------
// TScreen

void TScreen::SetCursor(TCursor cursor) {
  cursor_ = cursor;
  // crDefault pops every override cursor on the stack, giving the widgets back their own cursors.
  if (cursor == crDefault) {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    return;
  }
  // Only one override is kept: an existing one is replaced instead of stacking another.
  if (QApplication::overrideCursor())
    QApplication::changeOverrideCursor(QCursor(ToQtCursor(cursor)));
  else
    QApplication::setOverrideCursor(QCursor(ToQtCursor(cursor)));
}

std::vector<std::wstring> TScreen::Fonts() const {
  std::vector<std::wstring> out;
  for (const QString& f : QFontDatabase::families()) out.push_back(FromQString(f));
  return out;
}

TForm* TScreen::Forms(int index) const {
  const auto forms = TForm::AllForms();
  // An index out of range gives null.
  if (index < 0 || index >= int(forms.size())) return nullptr;
  return forms[std::size_t(index)];
}

// Null when no window is active or the active window is not a form.
TForm* TScreen::ActiveForm() const { return dynamic_cast<TForm*>(QApplication::activeWindow()); }

QWidget* TScreen::ActiveControl() const { return QApplication::focusWidget(); }

}  // namespace forms
