// The footer line of the main window: a status text, or a timed notice in
// the colours of its kind, with a clear button.
//
// The main window owns one FooterNotifier and gives it three things: the
// footer's widgets behind FooterView (label text, colours of label, button
// and panel, the clear button's visibility), a factory for the one timer it
// needs (created on the first notification, stopped at creation) and the
// theme as a TColorSource. TfrmMain::ShowNotification, ClearNotification and
// ClearStatus forward to it; the clear button and the timer call Clear.
// Tests drive it with a fake view and a timer they fire by hand.
//
// Main thread only: workers report through messages to the main window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "controls/ColorSource.h"
#include "core/ThreadAffinity.h"

namespace controls {

// Theme elements of the footer and its notices.
namespace footercolors {
inline constexpr int FooterBg = 24;
inline constexpr int FooterText = 25;
inline constexpr int NotifySuccessBg = 29;
inline constexpr int NotifySuccessText = 30;
inline constexpr int NotifyNoticeBg = 31;
inline constexpr int NotifyNoticeText = 32;
inline constexpr int NotifyWarningBg = 33;
inline constexpr int NotifyWarningText = 34;
inline constexpr int NotifyErrorBg = 35;
inline constexpr int NotifyErrorText = 36;
}  // namespace footercolors

// Kinds 5-8 use the colours of 1-4 without a prefix; any other number shows
// as a status.
enum NotificationKind : std::int32_t {
  kNotifyStatus = 0,
  kNotifySuccess = 1,
  kNotifyNotice = 2,
  kNotifyWarning = 3,
  kNotifyError = 4,
  kNotifySuccessColours = 5,
  kNotifyNoticeColours = 6,
  kNotifyWarningColours = 7,
  kNotifyErrorColours = 8,
};

// The caption of the clear button.
inline constexpr wchar_t kFooterClearCaption[] = L"\u00D7";

class FooterView {
 public:
  virtual ~FooterView() = default;
  virtual std::wstring Text() const = 0;
  virtual void SetText(const std::wstring& text) = 0;
  // Label and clear-button font colour, footer panel colour.
  virtual void SetColors(canvas::TColor text, canvas::TColor background) = 0;
  virtual void SetClearButtonVisible(bool visible) = 0;
};

// A single-shot-per-interval timer: after Start(ms) it calls its tick every
// ms until stopped. The footer stops it on the first tick.
class FooterTimer {
 public:
  virtual ~FooterTimer() = default;
  virtual void Start(int ms) = 0;
  virtual void Stop() = 0;
  virtual bool IsActive() const = 0;
};
using FooterTimerFactory =
    std::function<std::unique_ptr<FooterTimer>(std::function<void()> onTick)>;

// A FooterTimer on a QTimer, for the window.
std::unique_ptr<FooterTimer> MakeQtFooterTimer(std::function<void()> onTick);

struct FooterColors {
  int text = footercolors::FooterText;
  int background = footercolors::FooterBg;
};
FooterColors FooterColorsForKind(std::int32_t kind);
// "Warning: " and "Error: " for kinds 3 and 4, else empty.
std::wstring FooterPrefixForKind(std::int32_t kind);
// How long a notice with ms 0 stays: a second per ten characters of the
// text as given (without prefix), at least 2500 ms.
int FooterDurationForText(const std::wstring& text);

class FooterNotifier {
 public:
  FooterNotifier(FooterView& view, const TColorSource& colors, FooterTimerFactory makeTimer);

  // ms: 0 by the text's length, above 0 that long, below 0 until replaced.
  // While a notice with a running timer shows, a status (kind 0) is not
  // shown: one until replaced waits behind the notice (the newest wins), a
  // timed one is dropped.
  void Show(std::int32_t kind, const std::wstring& text, int ms);
  // Shows the status that waited behind the notice; without one, puts back
  // the status the notice covered, or empties the line when it covered
  // another notice. So the line ends on the status of what is shown now.
  void Clear();
  void ClearStatus() { Show(kNotifyStatus, std::wstring(), -1); }
  // Re-applies the current kind's colours, after a theme change.
  void ApplyColors();

  std::int32_t CurrentKind() const { return currentKind_; }
  std::int32_t PreviousKind() const { return previousKind_; }
  const std::wstring& CurrentText() const { return currentText_; }
  const std::wstring& PreviousText() const { return previousText_; }
  bool HasTimer() const { return timer_ != nullptr; }

 private:
  void SetColorsForKind(std::int32_t kind);
  void SetText(std::wstring text);

  FooterView& view_;
  const TColorSource& colors_;
  FooterTimerFactory makeTimer_;
  core::ThreadAffinity affinity_;
  std::unique_ptr<FooterTimer> timer_;
  std::int32_t currentKind_ = kNotifyStatus;
  std::int32_t previousKind_ = kNotifyStatus;
  std::wstring currentText_;
  std::wstring previousText_;
  std::optional<std::wstring> waitingStatus_;
};

}  // namespace controls
