/*
 * Implements the footer's notice logic and a QTimer-backed timer for it. Show sets the kind's
 * colours, prefix and text and restarts the one timer, whose tick calls Clear; Clear brings back a
 * waiting or covered status. SetColorsForKind and SetText each move the current value into the
 * previous one, and Clear reads those back.
 */
#include "controls/FooterNotifier.h"

#include <QTimer>
#include <utility>

namespace controls {

namespace {

class QtFooterTimer : public FooterTimer {
 public:
  // QTimer repeats by default; Clear stops it on the first tick, so each Start yields one Clear.
  explicit QtFooterTimer(std::function<void()> onTick) {
    QObject::connect(&timer_, &QTimer::timeout, [tick = std::move(onTick)] { tick(); });
  }
  void Start(int ms) override { timer_.start(ms); }
  void Stop() override { timer_.stop(); }
  bool IsActive() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

}  // namespace

std::unique_ptr<FooterTimer> MakeQtFooterTimer(std::function<void()> onTick) {
  return std::make_unique<QtFooterTimer>(std::move(onTick));
}

FooterColors FooterColorsForKind(std::int32_t kind) {
  using namespace footercolors;
  // Kinds 5 to 8 share the colours of 1 to 4; kNotifyStatus and every unknown number fall to the
  // plain footer colours.
  switch (kind) {
    case kNotifySuccess:
    case kNotifySuccessColours:
      return {NotifySuccessText, NotifySuccessBg};
    case kNotifyNotice:
    case kNotifyNoticeColours:
      return {NotifyNoticeText, NotifyNoticeBg};
    case kNotifyWarning:
    case kNotifyWarningColours:
      return {NotifyWarningText, NotifyWarningBg};
    case kNotifyError:
    case kNotifyErrorColours:
      return {NotifyErrorText, NotifyErrorBg};
    default:
      return {FooterText, FooterBg};
  }
}

std::wstring FooterPrefixForKind(std::int32_t kind) {
  if (kind == kNotifyWarning) return L"Warning: ";
  if (kind == kNotifyError) return L"Error: ";
  return std::wstring();
}

int FooterDurationForText(const std::wstring& text) {
  // Example: 45 characters give 4 tenths, 4000 ms; 12 characters give 1000 ms, raised to 2500. The
  // cap keeps tenths * 1000 within int.
  const std::size_t tenths = text.size() / 10;
  if (tenths >= 1'000'000) return 1'000'000'000;  // no overflow for huge texts
  const int ms = static_cast<int>(tenths) * 1000;
  return ms < 2500 ? 2500 : ms;
}

FooterNotifier::FooterNotifier(FooterView& view, const TColorSource& colors,
                               FooterTimerFactory makeTimer)
    : view_(view), colors_(colors), makeTimer_(std::move(makeTimer)) {}

void FooterNotifier::Show(std::int32_t kind, const std::wstring& text, int ms) {
  affinity_.Check("FooterNotifier");
  // Made on the first Show and stopped at once, so IsActive stays false until a timed notice
  // starts it.
  if (!timer_) {
    timer_ = makeTimer_([this] { Clear(); });
    timer_->Stop();
  }
  // A notice shown until replaced leaves the timer stopped, so a status still overwrites it; only
  // a notice with a running timer holds statuses back.
  if (kind == kNotifyStatus && currentKind_ != kNotifyStatus && timer_->IsActive()) {
    if (ms < 0) waitingStatus_ = text;
    return;
  }
  if (kind == kNotifyStatus) waitingStatus_.reset();

  SetColorsForKind(kind);
  SetText(FooterPrefixForKind(kind) + text);
  // ms is replaced before the button decision, so a status with ms 0 gets a duration and a clear
  // button, while ClearStatus passes -1 and hides it.
  if (ms == 0) ms = FooterDurationForText(text);
  timer_->Stop();
  if (ms > 0) timer_->Start(ms);
  view_.SetClearButtonVisible(kind != kNotifyStatus || ms > 0);
}

void FooterNotifier::Clear() {
  affinity_.Check("FooterNotifier");
  // A notice that covered another notice leaves an empty line: the covered
  // one's time has passed.
  if (waitingStatus_)
    SetText(*waitingStatus_);
  else if (previousKind_ != kNotifyStatus)
    SetText(std::wstring());
  else
    SetText(previousText_);
  waitingStatus_.reset();
  view_.SetClearButtonVisible(false);
  if (timer_) timer_->Stop();
  // Colours come last: SetColorsForKind shifts previousKind_, which the branch above still read as
  // the kind shown before the notice.
  SetColorsForKind(kNotifyStatus);
}

void FooterNotifier::ApplyColors() {
  // Unlike SetColorsForKind, leaves previousKind_ untouched, so a theme change does not alter what
  // Clear restores.
  const FooterColors c = FooterColorsForKind(currentKind_);
  view_.SetColors(colors_.GetColor(c.text), colors_.GetColor(c.background));
}

void FooterNotifier::SetColorsForKind(std::int32_t kind) {
  const FooterColors c = FooterColorsForKind(kind);
  view_.SetColors(colors_.GetColor(c.text), colors_.GetColor(c.background));
  previousKind_ = currentKind_;
  currentKind_ = kind;
}

// By value: Clear passes previousText_ itself.
void FooterNotifier::SetText(std::wstring text) {
  previousText_ = view_.Text();
  view_.SetText(text);
  currentText_ = std::move(text);
}

}  // namespace controls
