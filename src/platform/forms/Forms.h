// Forms, the application object and the screen.
//
// Key dispatch in a form: a key press goes first to the shortcuts of the
// popup menu of the focused control or of one of its parents, then to the
// form's OnShortCut, then to the shortcuts of its enabled actions, and only
// then, unhandled, to the focused control. Every wheel turn over a form's
// controls reaches the form's OnMouseWheel first. Both need TApplication,
// which sees every event before it is delivered.
//
// Closing a form (Close or the window manager) asks OnCloseQuery, then runs
// OnClose with the action to take; closing the main form ends the
// application.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QWidget>

#include "platform/forms/Controls.h"

class QEventLoop;
class QKeyEvent;
class QWheelEvent;
class QTimer;

namespace forms {

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrClose = 8;

using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
// Key: a Qt key code, or'ed with Qt::KeypadModifier for keys of the
// numeric keypad (Backtab arrives as Tab with Shift).
using TShortCutEvent = std::function<void(int Key, canvas::TShiftState Shift, bool& Handled)>;
// WheelDelta: 120 a notch, positive away from the user; MousePos on screen.
using TMouseWheelEvent =
    std::function<void(TObject* Sender, canvas::TShiftState Shift, int WheelDelta,
                       canvas::TPoint MousePos, bool& Handled)>;

class TForm : public TControlT<QWidget, TWinControl> {
 public:
  explicit TForm(TComponent* owner = nullptr);
  ~TForm() override;

  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle style);
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle style);
  TWindowState WindowState() const;
  void SetWindowState(TWindowState state);

  // The window is the active one.
  bool Active() const { return isActiveWindow(); }
  // The focused widget inside the form (a layer control or a plain one).
  QWidget* ActiveControl() const;
  // null clears the focus inside the form.
  void SetActiveControl(QWidget* control);

  void Close();
  // Deleted once the event being handled has returned.
  void Release();
  // Shows the form modally until ModalResult is set or it closes.
  TModalResult ShowModal();
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult result);
  void BringToFront();
  void Show();
  void Hide() { SetVisible(false); }
  // Off the taskbar and the window switcher (a tool window).
  void SetShowInTaskbar(bool show);

  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  // Never raised by the layer: by the time ~TForm runs the derived form
  // is gone, so a form calls its destroy handler from its own destructor.
  TNotifyEvent OnDestroy;
  TCloseQueryEvent OnCloseQuery;
  TCloseEvent OnClose;
  TShortCutEvent OnShortCut;
  TMouseWheelEvent OnMouseWheel;

  // The dispatch steps of a key press; true when something consumed it.
  bool DispatchShortCut(QKeyEvent* event);
  bool DispatchMouseWheel(QWheelEvent* event);

  static std::vector<TForm*> AllForms();

 protected:
  void ApplyVisible(bool visible) override;
  void ApplyCaption(const std::wstring& caption) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void ApplyWindowFlags();
  bool CloseQuery();

  TFormBorderStyle borderStyle_ = bsSizeable;
  TFormStyle formStyle_ = fsNormal;
  bool showInTaskbar_ = true;
  TModalResult modalResult_ = mrNone;
  QEventLoop* modalLoop_ = nullptr;
  bool closing_ = false;
};

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // Key and wheel dispatch to forms, and the exception guard: an exception
  // that escapes an event's handling is shown in an error box after the
  // event returns, and the program carries on.
  bool notify(QObject* receiver, QEvent* event) override;

  // Shows the main form (unless ShowMainForm is false) and runs the event
  // loop until Terminate; returns at once when Terminate came first.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Tests that run several sessions in one process start each afresh.
  void ClearTerminated() { terminated_ = false; }
  void ProcessMessages();

  TForm* MainForm() const;
  void SetMainForm(TForm* form);
  template <class T, class... A>
  T* CreateForm(A&&... args) {
    T* form = new T(std::forward<A>(args)...);
    if (!MainForm()) SetMainForm(form);
    return form;
  }
  bool ShowMainForm = true;

  // The application's name, the title of its error boxes.
  std::wstring Title() const;
  void SetTitle(const std::wstring& title);
  QIcon Icon() const { return windowIcon(); }
  void SetIcon(const QIcon& icon) { setWindowIcon(icon); }

  void Minimize();
  void Restore();
  void BringToFront();

  // Hints show after HintPause ms and hide after HintHidePause ms.
  int HintPause() const { return hintPause_; }
  void SetHintPause(int ms) { hintPause_ = ms; }
  int HintHidePause() const { return hintHidePause_; }
  void SetHintHidePause(int ms) { hintHidePause_ = ms; }

  // What the guard does with an exception's text (null: not a
  // std::exception): one error box at a time, after the current event;
  // while one is pending or open, later ones are counted and written to
  // standard error.
  void HandleException(const char* text);
  int SuppressedExceptions() const { return suppressed_; }

  // What runs when the event loop goes idle: every action list's updates
  // and the OnIdle hooks. Idle work due later (the loop went idle within
  // 40 ms of the last run) is armed on a timer; a run drops it.
  void DoIdle();
  bool IdleArmed() const;

 private:
  void IdleHook();
  void FocusChanged(QWidget* old, QWidget* now);
  void MainFormStateChanged(bool wasMinimized, bool isMinimized);
  bool DispatchKey(QObject* receiver, QEvent* event);
  bool DispatchWheel(QObject* receiver, QEvent* event);

  friend class TForm;
  QPointer<QWidget> mainForm_;
  bool terminated_ = false;
  bool running_ = false;
  std::wstring title_;
  int hintPause_ = 1600;
  int hintHidePause_ = 6000;
  bool boxPending_ = false;
  int suppressed_ = 0;
  QElapsedTimer sinceIdle_;
  QTimer* idleTimer_ = nullptr;
  bool inIdle_ = false;
};

extern TApplication* Application;

class TScreen {
 public:
  TCursor Cursor() const { return cursor_; }
  // Anything but crDefault overrides every window's cursor.
  void SetCursor(TCursor cursor);
  // Installed font families.
  std::vector<std::wstring> Fonts() const;
  int FormCount() const { return int(TForm::AllForms().size()); }
  TForm* Forms(int index) const;
  TForm* ActiveForm() const;
  QWidget* ActiveControl() const;

 private:
  TCursor cursor_ = crDefault;
};

extern TScreen* Screen;

}  // namespace forms
