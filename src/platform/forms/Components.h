// Non-visual components: timers, image lists, the tray icon, balloon hints
// and the application's event hooks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QIcon>
#include <QImage>

#include "platform/canvas/ImageList.h"
#include "platform/forms/Controls.h"

class QSystemTrayIcon;
class QTimer;

namespace forms {

// A repeating timer; OnTimer runs every Interval ms while Enabled. A
// handler that wants one tick disables the timer.
class TTimer : public TNonVisual {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  int Interval() const { return interval_; }
  // Restarts a running timer with the new interval.
  void SetInterval(int ms);
  bool Active() const;

  TNotifyEvent OnTimer;

 private:
  void Apply();
  QTimer* timer_;
  bool enabled_ = true;
  int interval_ = 1000;
};

// Equally sized images drawn by index.
class TImageList : public TNonVisual, public canvas::IImageList {
 public:
  explicit TImageList(TComponent* owner);

  int Count() const override { return int(images_.size()); }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetSize(int width, int height);
  // Returns the new index.
  int Add(const QImage& image);
  void Clear() { images_.clear(); }
  // A null image for an index out of range.
  QImage GetImage(int index) const;
  void Draw(canvas::TCanvas& canvas, int x, int y, int index, bool blend) const override;

 private:
  std::vector<QImage> images_;
  int width_ = 16;
  int height_ = 16;
};

enum TBalloonFlags { bfNone, bfInfo, bfWarning, bfError };

// The notification-area icon. Without a tray (no desktop, offscreen) it
// keeps its state and shows nothing: a normal state, not an error.
//
// Made visible, the icon is shown only once the desktop's tray takes it: a
// tray on the session bus takes it at once, an embedding (XEmbed) tray when
// it maps the icon's window, which may be later or never. Shown tells, and
// OnShown fires once when it becomes true.
class TTrayIcon : public TNonVisual {
 public:
  explicit TTrayIcon(TComponent* owner);
  ~TTrayIcon() override;

  static bool TrayAvailable();
  // Tests: the answer TrayAvailable gives instead of asking the desktop
  // (nullopt asks again). A forced tray keeps only the state (visible,
  // hint, balloons counted); no real icon is made. It takes a visible icon
  // at once, or, while told to hold icons, only at TakeHeldIcon.
  static void ForceTrayAvailability(std::optional<bool> available);
  static void ForceTrayHoldsIcons(bool holds);
  // Tests: the forced tray takes the icon it holds.
  void TakeHeldIcon();

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Shown() const { return shown_; }
  std::wstring Hint() const { return hint_; }
  void SetHint(const std::wstring& hint);
  void SetIcon(const QIcon& icon);
  QIcon Icon() const { return icon_; }

  std::wstring BalloonTitle;
  std::wstring BalloonHint;
  int BalloonTimeout = 0;  // ms
  TBalloonFlags BalloonFlags = bfNone;
  // Shows the balloon with the fields above; counted even without a tray.
  void ShowBalloonHint();
  int BalloonsShown() const { return balloonsShown_; }

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnShown;

 private:
  void EnsureIcon();
  void WatchTrayTakingIcon();
  void MarkShown();
  std::unique_ptr<QSystemTrayIcon> tray_;
  std::unique_ptr<QObject> embedWatch_;
  QIcon icon_;
  bool visible_ = false;
  bool shown_ = false;
  std::wstring hint_;
  int balloonsShown_ = 0;
};

// Timing and text of the hints the application shows; Delay and HideAfter
// apply to every hint of the program.
class TBalloonHint : public TNonVisual {
 public:
  explicit TBalloonHint(TComponent* owner);

  int Delay() const;
  void SetDelay(int ms);
  int HideAfter() const;
  void SetHideAfter(int ms);

  std::wstring Title;
  std::wstring Description;
  void ShowHint(canvas::TPoint screenPoint);
  void HideHint();
};

using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;

// The application's events. OnMinimize and OnRestore follow the main
// form's window state; OnIdle runs when the event loop goes idle, at most
// every 50 ms. OnMessage exists for the windows' handlers and is never
// raised: there are no native messages to show it.
class TApplicationEvents : public TNonVisual {
 public:
  explicit TApplicationEvents(TComponent* owner);
  ~TApplicationEvents() override;

  TIdleEvent OnIdle;
  TNotifyEvent OnMinimize;
  TNotifyEvent OnRestore;
  TNotifyEvent OnModalBegin;
  TNotifyEvent OnModalEnd;
  std::function<void(void* Msg, bool& Handled)> OnMessage;

  static std::vector<TApplicationEvents*> All();
};

}  // namespace forms
