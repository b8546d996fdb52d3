/*
 * Implements the non-visual components on Qt classes. TTimer mirrors Enabled and Interval onto a
 * QTimer whose timeout fires OnTimer. TTrayIcon creates a QSystemTrayIcon on first showing and
 * moves from visible to shown only when the desktop's tray has taken the icon, watching the
 * embedded icon window's expose events when there is one; MarkShown is the single place that fires
 * OnShown. For tests, file-level globals replace the desktop with a forced tray that never creates
 * a real icon. TBalloonHint reads and writes the application's hint pauses and shows text through
 * QToolTip, and TApplicationEvents instances register in a process-wide vector for as long as they
 * live.
 */
#include "platform/forms/Components.h"

#include <algorithm>

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include "platform/forms/Forms.h"

namespace forms {

using namespace canvas;

// ---------------------------------------------------------------------------
// TTimer

TTimer::TTimer(TComponent* owner) : TNonVisual(owner), timer_(new QTimer(this)) {
  // this is the connection's context, so the lambda is disconnected once the component is
  // destroyed.
  QObject::connect(timer_, &QTimer::timeout, this,
                   [this] { forms::Fire(OnTimer, static_cast<TObject*>(this)); });
  // A QTimer ticks only from the event loop, so the owner finishes setting
  // the timer up (interval, handler, often Enabled false) before any tick.
  Apply();
}

// Stopped explicitly before the QTimer, a child of this, is deleted with it.
TTimer::~TTimer() { timer_->stop(); }

// An interval of 0 or less stops even an enabled timer; start on a running timer restarts the
// count, so SetInterval(500) on a running 1000 ms timer waits a fresh 500 ms.
void TTimer::Apply() {
  if (enabled_ && interval_ > 0)
    timer_->start(interval_);
  else
    timer_->stop();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Apply();
}

void TTimer::SetInterval(int ms) {
  if (interval_ == ms) return;
  interval_ = ms;
  Apply();
}

bool TTimer::Active() const { return timer_->isActive(); }

// ---------------------------------------------------------------------------
// TImageList

TImageList::TImageList(TComponent* owner) : TNonVisual(owner) {}

// Negative sizes become 0; images already added are not resized.
void TImageList::SetSize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
}

int TImageList::Add(const QImage& image) {
  images_.push_back(image);
  // The new image is last, so the first Add returns 0.
  return Count() - 1;
}

QImage TImageList::GetImage(int index) const {
  if (index < 0 || index >= Count()) return {};
  return images_[std::size_t(index)];
}

void TImageList::Draw(TCanvas& canvas, int x, int y, int index, bool blend) const {
  if (index < 0 || index >= Count()) return;
  // blend draws the image at half opacity.
  canvas.Draw(x, y, images_[std::size_t(index)], blend ? 0.5 : 1.0);
}

// ---------------------------------------------------------------------------
// TTrayIcon

TTrayIcon::TTrayIcon(TComponent* owner) : TNonVisual(owner) {}

TTrayIcon::~TTrayIcon() = default;

namespace {

// nullopt asks the desktop; a value makes a forced tray with that availability.
std::optional<bool> g_forcedTray;
// Only used while a tray is forced; cleared when forcing is lifted so a later forcing starts
// without holding.
bool g_forcedTrayHoldsIcons = false;

// The window Qt makes for an icon in an embedding tray. Qt maps it only
// when the tray has embedded it.
QWindow* EmbeddedIconWindow() {
  // Searches every window on each call; null when no such window exists.
  for (QWindow* window : QGuiApplication::allWindows())
    if (window->objectName() == QLatin1String("QSystemTrayIconSysWindow")) return window;
  return nullptr;
}

// Calls back, from the event loop, once the watched window is exposed.
class ExposeWatch : public QObject {
 public:
  ExposeWatch(QWindow* window, QObject* context, std::function<void()> exposed)
      : window_(window), context_(context), exposed_(std::move(exposed)) {
    // The filter is removed in the destructor only if the window still exists, which the QPointer
    // tells.
    window->installEventFilter(this);
  }
  ~ExposeWatch() override {
    if (window_) window_->removeEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    // Queued: the callback may end this watch.
    if (event->type() == QEvent::Expose && window_ && window_->isExposed())
      QMetaObject::invokeMethod(context_, exposed_, Qt::QueuedConnection);
    // Never consumes the event: the window still gets its expose.
    return false;
  }

 private:
  QPointer<QWindow> window_;
  QObject* context_;
  std::function<void()> exposed_;
};

}  // namespace

void TTrayIcon::ForceTrayAvailability(std::optional<bool> available) {
  g_forcedTray = available;
  // Lifting the forcing also drops the hold, so the next forced tray takes icons at once.
  if (!available) g_forcedTrayHoldsIcons = false;
}

void TTrayIcon::ForceTrayHoldsIcons(bool holds) { g_forcedTrayHoldsIcons = holds; }

void TTrayIcon::TakeHeldIcon() {
  // Only a forced, available tray can take an icon here; MarkShown itself ignores a hidden or
  // already shown icon.
  if (g_forcedTray.value_or(false)) MarkShown();
}

bool TTrayIcon::TrayAvailable() {
  if (g_forcedTray) return *g_forcedTray;
  // The offscreen platform has no tray, and asking for one there could
  // reach for a desktop bus that tests must not touch.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::EnsureIcon() {
  // A forced tray never creates a real icon; once made, the icon is reused across hiding and
  // showing.
  if (tray_ || g_forcedTray || !TrayAvailable()) return;
  tray_ = std::make_unique<QSystemTrayIcon>();
  tray_->setIcon(icon_);
  tray_->setToolTip(ToQString(hint_));
  // Single click fires OnClick and double click OnDblClick; other activation reasons fire nothing.
  QObject::connect(tray_.get(), &QSystemTrayIcon::activated, this,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger)
                       forms::Fire(OnClick, static_cast<TObject*>(this));
                     else if (reason == QSystemTrayIcon::DoubleClick)
                       forms::Fire(OnDblClick, static_cast<TObject*>(this));
                   });
}

void TTrayIcon::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  // Every change resets shown_ and drops a pending watch, so each showing waits again for the tray
  // and can fire OnShown again.
  shown_ = false;
  embedWatch_.reset();
  if (!visible) {
    if (tray_) tray_->setVisible(false);
    return;
  }
  if (g_forcedTray) {
    // Forced tray: available and not holding is shown at once, holding waits for TakeHeldIcon,
    // unavailable is never shown.
    if (*g_forcedTray && !g_forcedTrayHoldsIcons) MarkShown();
    return;
  }
  EnsureIcon();
  if (!tray_) return;
  tray_->setVisible(true);
  WatchTrayTakingIcon();
}

// A tray on the session bus shows the icon once it is registered: no
// window stands for it. An embedding tray maps the icon's window.
void TTrayIcon::WatchTrayTakingIcon() {
  QWindow* window = EmbeddedIconWindow();
  // No embedded window, as with a session-bus tray, or one already exposed means the tray has the
  // icon now.
  if (!window || window->isExposed()) {
    MarkShown();
    return;
  }
  // The callback runs queued on this component and looks the window up again rather than trusting
  // the one watched.
  embedWatch_ = std::make_unique<ExposeWatch>(window, this, [this] {
    // The icon may have been hidden and shown again meanwhile.
    const QWindow* now = EmbeddedIconWindow();
    if (now && now->isExposed()) MarkShown();
  });
}

void TTrayIcon::MarkShown() {
  // A hidden icon or a repeat call fires nothing.
  if (!visible_ || shown_) return;
  shown_ = true;
  // Once shown, the watch and its event filter are no longer needed.
  embedWatch_.reset();
  forms::Fire(OnShown, static_cast<TObject*>(this));
}

void TTrayIcon::SetHint(const std::wstring& hint) {
  hint_ = hint;
  if (tray_) tray_->setToolTip(ToQString(hint));
}

void TTrayIcon::SetIcon(const QIcon& icon) {
  icon_ = icon;
  if (tray_) tray_->setIcon(icon);
}

void TTrayIcon::ShowBalloonHint() {
  // Counted before any check, so a forced tray or a hidden icon still counts the balloon.
  ++balloonsShown_;
  if (!tray_ || !visible_) return;
  QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::NoIcon;
  // bfNone keeps NoIcon.
  switch (BalloonFlags) {
    case bfInfo:
      icon = QSystemTrayIcon::Information;
      break;
    case bfWarning:
      icon = QSystemTrayIcon::Warning;
      break;
    case bfError:
      icon = QSystemTrayIcon::Critical;
      break;
    case bfNone:
      break;
  }
  tray_->showMessage(ToQString(BalloonTitle), ToQString(BalloonHint), icon, BalloonTimeout);
}

// ---------------------------------------------------------------------------
// TBalloonHint

TBalloonHint::TBalloonHint(TComponent* owner) : TNonVisual(owner) {}

// Without an Application the getters give 1600 and 6000 ms and the setters do nothing.
int TBalloonHint::Delay() const { return Application ? Application->HintPause() : 1600; }

void TBalloonHint::SetDelay(int ms) {
  if (Application) Application->SetHintPause(ms);
}

int TBalloonHint::HideAfter() const { return Application ? Application->HintHidePause() : 6000; }

void TBalloonHint::SetHideAfter(int ms) {
  if (Application) Application->SetHintHidePause(ms);
}

void TBalloonHint::ShowHint(TPoint screenPoint) {
  std::wstring text = Title;
  // The newline joins them only when both are non-empty: Title "A" with Description "B" gives
  // "A\nB", an empty Title gives just "B".
  if (!Description.empty()) text += (text.empty() ? L"" : L"\n") + Description;
  // No widget and an empty rect: the tip stays until HideAfter ms pass or HideHint is called.
  QToolTip::showText(screenPoint.ToQPoint(), ToQString(text), nullptr, QRect(), HideAfter());
}

void TBalloonHint::HideHint() { QToolTip::hideText(); }

// ---------------------------------------------------------------------------
// TApplicationEvents

namespace {

std::vector<TApplicationEvents*>& EventHooks() {
  // Never deleted, like the action lists' vector, so it outlives other statics.
  static auto* hooks = new std::vector<TApplicationEvents*>;
  return *hooks;
}

}  // namespace

TApplicationEvents::TApplicationEvents(TComponent* owner) : TNonVisual(owner) {
  // Registered in creation order and removed again by the destructor.
  EventHooks().push_back(this);
}

TApplicationEvents::~TApplicationEvents() {
  auto& v = EventHooks();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

std::vector<TApplicationEvents*> TApplicationEvents::All() { return EventHooks(); }

}  // namespace forms
