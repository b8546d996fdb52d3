// Numbered application messages, posted from any thread and delivered in
// order on the main thread.
//
// The program asks its main window (and the splash) to do things by message
// number, with up to two integer arguments, and never waits for the answer.
// One MessageDispatcher, created by the application before any worker
// starts and destroyed after the last one has ended, receives every posted
// message as a Qt event and forwards it to the handler registered for its
// target. A message whose target has no handler when it arrives is dropped:
// a worker may post while the main window is being built or torn down.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace messages {

// Message numbers. They are part of the program's wiring, not stored.
inline constexpr uint32_t WM_MAIN_PROCESS_ACTIONS = 10001;    // run the action queue
inline constexpr uint32_t WM_MAIN_RELOAD_LANGUAGE = 10010;    // reload the language file
inline constexpr uint32_t WM_MAIN_RELOAD_THEME = 10011;       // reload and apply the theme
inline constexpr uint32_t WM_MAIN_ACTIVATE = 10020;           // show, restore, foreground
inline constexpr uint32_t WM_MAIN_RELAYOUT = 10021;           // re-layout the window
inline constexpr uint32_t WM_MAIN_FOLDER_LISTED = 10022;      // a folder listing completed
inline constexpr uint32_t WM_MAIN_FLUSH_LOG = 10023;          // move shared log lines to the view
inline constexpr uint32_t WM_MAIN_TAGS_UPDATED = 10025;       // repaint the file list
inline constexpr uint32_t WM_MAIN_TAG_BATCH_DONE = 10026;     // re-sort the file list
inline constexpr uint32_t WM_MAIN_CHECK_COLUMN_FIT = 10027;   // wParam != 0: warn
inline constexpr uint32_t WM_MAIN_PEAK_SCAN_DONE = 10028;     // the peak scan of a file ended
inline constexpr uint32_t WM_MAIN_REFRESH_FILE_LIST = 10029;  // refresh, keep the scroll position
inline constexpr uint32_t WM_MAIN_VIZ_TICK = 10030;           // the visualisation timers ticked
inline constexpr uint32_t WM_MAIN_SCAN_WRITES_STOPPED = 10031;  // a storage refused a scanner's write
inline constexpr uint32_t WM_MAIN_STORAGE_DAMAGED = 10032;  // a storage found its file damaged
inline constexpr uint32_t WM_SPLASH_FADE_OUT = 11000;         // start-up complete: fade out
inline constexpr uint32_t WM_CONTROL_RELOAD_HOTKEYS = 11501;  // control thread's own queue

struct AppMessage {
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// Who a message is for. Each target has at most one handler at a time.
enum class MessageTarget : int {
  MainWindow = 0,
  Splash = 1,
};
inline constexpr int kMessageTargetCount = 2;

// The event that carries one message to the dispatcher.
class AppMessageEvent : public QEvent {
 public:
  AppMessageEvent(MessageTarget target, const AppMessage& message);
  static QEvent::Type EventType();

  MessageTarget target() const { return target_; }
  const AppMessage& message() const { return message_; }

 private:
  MessageTarget target_;
  AppMessage message_;
};

// Create it on the main thread, after the QCoreApplication, before any
// thread that posts. Only one exists at a time; while it exists the free
// functions below reach it.
class MessageDispatcher : public QObject {
 public:
  using Handler = std::function<intptr_t(const AppMessage&)>;

  MessageDispatcher();
  ~MessageDispatcher() override;

  // Main thread only. A non-null `guard` ties the handler to an object's
  // life: once the object is destroyed the handler is never called again,
  // even if nobody unregisters it. Registering replaces any earlier handler.
  void RegisterTarget(MessageTarget target, QObject* guard, Handler handler);
  void UnregisterTarget(MessageTarget target);
  bool HasTarget(MessageTarget target) const;

  // The one dispatcher, or null; main thread only.
  static MessageDispatcher* Instance();

  // Any thread. False when the message could not be queued (no dispatcher);
  // true does not promise delivery, which depends on a handler at arrival.
  static bool Post(MessageTarget target, uint32_t message, uintptr_t wParam = 0,
                   intptr_t lParam = 0);

  // Main thread only: calls the handler at once and gives its result.
  // Nothing (no call) from another thread, without a dispatcher or without
  // a handler: a worker that must wait for the main thread uses
  // TThread::Synchronize instead.
  static std::optional<intptr_t> Send(MessageTarget target, uint32_t message, uintptr_t wParam = 0,
                                      intptr_t lParam = 0);

 protected:
  bool event(QEvent* e) override;

 private:
  struct Target {
    bool guarded = false;
    QPointer<QObject> guard;
    Handler handler;
  };
  std::optional<intptr_t> Deliver(MessageTarget target, const AppMessage& message);

  std::array<Target, kMessageTargetCount> targets_;
};

// The main window is the usual target.
inline bool PostToMainWindow(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
  return MessageDispatcher::Post(MessageTarget::MainWindow, message, wParam, lParam);
}

}  // namespace messages
