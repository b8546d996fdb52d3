#include "platform/forms/Components.h"

#include <algorithm>

#include <QGuiApplication>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolTip>

#include "platform/forms/Forms.h"

namespace forms {

using namespace canvas;

// ---------------------------------------------------------------------------
// TTimer

TTimer::TTimer(TComponent* owner) : TNonVisual(owner), timer_(new QTimer(this)) {
  QObject::connect(timer_, &QTimer::timeout, this,
                   [this] { forms::Fire(OnTimer, static_cast<TObject*>(this)); });
  // A QTimer ticks only from the event loop, so the owner finishes setting
  // the timer up (interval, handler, often Enabled false) before any tick.
  Apply();
}

TTimer::~TTimer() { timer_->stop(); }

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

void TImageList::SetSize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
}

int TImageList::Add(const QImage& image) {
  images_.push_back(image);
  return Count() - 1;
}

QImage TImageList::GetImage(int index) const {
  if (index < 0 || index >= Count()) return {};
  return images_[std::size_t(index)];
}

void TImageList::Draw(TCanvas& canvas, int x, int y, int index, bool blend) const {
  if (index < 0 || index >= Count()) return;
  canvas.Draw(x, y, images_[std::size_t(index)], blend ? 0.5 : 1.0);
}

// ---------------------------------------------------------------------------
// TTrayIcon

TTrayIcon::TTrayIcon(TComponent* owner) : TNonVisual(owner) {}

TTrayIcon::~TTrayIcon() = default;

namespace {
std::optional<bool> g_forcedTray;
}  // namespace

void TTrayIcon::ForceTrayAvailability(std::optional<bool> available) { g_forcedTray = available; }

bool TTrayIcon::TrayAvailable() {
  if (g_forcedTray) return *g_forcedTray;
  // The offscreen platform has no tray, and asking for one there could
  // reach for a desktop bus that tests must not touch.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::EnsureIcon() {
  if (tray_ || g_forcedTray || !TrayAvailable()) return;
  tray_ = std::make_unique<QSystemTrayIcon>();
  tray_->setIcon(icon_);
  tray_->setToolTip(ToQString(hint_));
  QObject::connect(tray_.get(), &QSystemTrayIcon::activated, this,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger)
                       forms::Fire(OnClick, static_cast<TObject*>(this));
                     else if (reason == QSystemTrayIcon::DoubleClick)
                       forms::Fire(OnDblClick, static_cast<TObject*>(this));
                   });
}

void TTrayIcon::SetVisible(bool visible) {
  visible_ = visible;
  if (visible) EnsureIcon();
  if (tray_) tray_->setVisible(visible);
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
  ++balloonsShown_;
  if (!tray_ || !visible_) return;
  QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::NoIcon;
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
  if (!Description.empty()) text += (text.empty() ? L"" : L"\n") + Description;
  QToolTip::showText(screenPoint.ToQPoint(), ToQString(text), nullptr, QRect(), HideAfter());
}

void TBalloonHint::HideHint() { QToolTip::hideText(); }

// ---------------------------------------------------------------------------
// TApplicationEvents

namespace {

std::vector<TApplicationEvents*>& EventHooks() {
  static auto* hooks = new std::vector<TApplicationEvents*>;
  return *hooks;
}

}  // namespace

TApplicationEvents::TApplicationEvents(TComponent* owner) : TNonVisual(owner) {
  EventHooks().push_back(this);
}

TApplicationEvents::~TApplicationEvents() {
  auto& v = EventHooks();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

std::vector<TApplicationEvents*> TApplicationEvents::All() { return EventHooks(); }

}  // namespace forms
