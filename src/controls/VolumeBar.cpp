/*
 * Two controls painted from a TPlayerView. The volume bar turns mouse events into SetVolume,
 * ApplyVolume and mute calls, and uses a one-shot timer that hides the value text some time after
 * the pointer leaves. The time display builds a Look from the player and theme on each call.
 * Refresh repaints only when that Look differs from the last painted one, and Paint records the
 * text rectangle that the mouse handlers hit-test against.
 */
#include "controls/VolumeBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "i18n/Formatting.h"

namespace controls {

using namespace canvas;
using namespace forms;
using namespace i18n;

// ---------------------------------------------------------------------------
// TPaintVolumeBar

TPaintVolumeBar::TPaintVolumeBar(TPaintBox* box, const TColorSource* theme, TPlayerView* player)
    : TPaintControl(box),
      timer_(std::make_unique<TTimer>(nullptr)),
      player_(player),
      theme_(theme) {
  timer_->SetEnabled(false);
  // The timer disables itself, so it fires only once per arming.
  timer_->OnTimer = [this](TObject*) {
    timer_->SetEnabled(false);
    valueText_ = false;
    Repaint();
  };
}

TPaintVolumeBar::~TPaintVolumeBar() { timer_->SetEnabled(false); }

void TPaintVolumeBar::SetValueTextTimer(int ms) {
  // Inside the bar the timer is left alone; MouseEnter has already stopped it.
  if (Inside()) {
    valueText_ = true;
    return;
  }
  if (ms != 0) {
    valueText_ = true;
    timer_->SetEnabled(false);
    timer_->SetInterval(ms < 0 ? 5000 : ms);
    timer_->SetEnabled(true);
  } else {
    valueText_ = false;
    timer_->SetEnabled(false);
  }
}

void TPaintVolumeBar::ShowValueText(int ms) {
  SetValueTextTimer(ms);
  Repaint();
}

float TPaintVolumeBar::PositionToVolume() const {
  const int width = Buffer().width();
  // This avoids dividing by zero before the buffer has a size.
  if (width <= 0) return 0;
  // For example, x 150 on a width of 200 gives 0.75; positions left or right of the bar clamp to 0
  // or 1.
  return std::clamp(float(MousePos().X) / float(width), 0.0f, 1.0f);
}

bool TPaintVolumeBar::MouseEnter() {
  SetCursor(crHandPoint);
  // The text left from an earlier leave must not vanish under the pointer.
  timer_->SetEnabled(false);
  valueText_ = true;
  return true;
}

bool TPaintVolumeBar::MouseLeave() {
  SetValueTextTimer(-1);
  return true;
}

bool TPaintVolumeBar::MouseDown() {
  valueText_ = true;
  if (LastButton() != mbLeft) {
    dragging_ = false;
    return true;
  }
  if (!player_) return true;
  const float target = PositionToVolume();
  const float d = std::clamp(std::fabs(player_->GetVolume() - target), 0.0f, 1.0f);
  // Unmuting first makes the clicked volume audible instead of only being stored.
  if (player_->IsMuted()) player_->SetMuted(false);
  player_->SetVolume(target, false);
  // The slide time is d^0.25 * 500 ms. A full-width jump (d 1) takes 500 ms, d 0.0625 takes 250
  // ms, and d 0 applies at once.
  player_->ApplyVolume(int(std::pow(double(d), 0.25) * 500));
  dragging_ = true;
  return true;
}

bool TPaintVolumeBar::MouseMove() {
  // The volume follows the pointer only while the left button is held; any other move ends the
  // drag look.
  if (LastShift().Contains(ssLeft) && player_) {
    player_->SetVolume(PositionToVolume(), false);
    player_->ApplyVolume(0);
    dragging_ = true;
  } else {
    dragging_ = false;
  }
  valueText_ = true;
  return true;
}

bool TPaintVolumeBar::MouseUp() {
  // The settled volume is stored as the volume to return to after a later mute, unless the bar is
  // muted now.
  if (player_ && !player_->IsMuted()) player_->SetMuteVolume(player_->GetVolume());
  valueText_ = true;
  dragging_ = false;
  return true;
}

std::wstring TPaintVolumeBar::ValueText() const {
  if (!player_) return {};
  if (player_->IsMuted()) return L"Muted";
  if (player_->GetDim() < 1.0f) return L"Dimmed";
  // A stored 0.7f is 0.69999...; the small bias keeps it "70%".
  const int percent = int(std::trunc(double(player_->GetVolume()) * 100.0 + 1e-4));
  return std::to_wstring(percent) + L"%";
}

void TPaintVolumeBar::Paint(TCanvas& canvas, const TRect& rect) {
  using namespace themecolors;
  auto color = [this](int element) { return theme_ ? theme_->GetColor(element) : clBlack; };
  const int w = rect.Width();
  const int h = rect.Height();
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = color(VolumeBarBg);
  canvas.FillRect(rect);
  if (!player_) return;

  const bool muted = player_->IsMuted();
  if (muted) {
    canvas.Brush.Color = color(VolumeBarThumbDisabled);
    // While muted, the bar shows the remembered volume in the disabled colour.
    canvas.FillRect(TRect(0, 0, int(float(w) * player_->GetMuteVolume()), h));
  } else {
    const int x = int(float(w) * player_->GetVolume());
    canvas.Brush.Color = color(dragging_ ? VolumeBarThumbActive : VolumeBarThumb);
    canvas.FillRect(TRect(0, 0, x, h));
    // While dimmed, the span from the heard volume up to the set volume is drawn in the disabled
    // colour. For example, with w 100, volume 0.8 and output 0.4, the thumb covers 0..80 and the
    // disabled span covers 41..80.
    if (player_->GetDim() < 1.0f) {
      const int e = int(float(w) * player_->GetOutputVolume());
      canvas.Brush.Color = color(VolumeBarThumbDisabled);
      canvas.FillRect(TRect(e + 1, 0, x, h));
    }
  }

  // Muted always shows its text, even after the timer has hidden it.
  if (valueText_ || muted) {
    canvas.Font.Name = TextFamily();
    canvas.Font.Size = 8;
    canvas.Font.Color = color(VolumeBarText);
    canvas.Brush.Style = bsClear;
    const std::wstring text = ValueText();
    const int tx = (w - canvas.TextWidth(text)) / 2;
    const int ty = (h - canvas.TextHeight(L"X")) / 2;
    canvas.TextOut(tx, ty, text);
  }
}

// ---------------------------------------------------------------------------
// TPaintTimeDisplay

TPaintTimeDisplay::TPaintTimeDisplay(TPaintBox* box, const TColorSource* theme, TPlayerView* player,
                                     TFormatTimeFn formatTime)
    : TPaintControl(box), player_(player), theme_(theme), formatTime_(std::move(formatTime)) {
  if (!formatTime_) {
    formatTime_ = [](double seconds, bool negative) {
      std::wstring text;
      FormatTime(seconds, text, negative, false, true, false);
      return text;
    };
  }
}

const std::vector<std::wstring>& TPaintTimeDisplay::TimeFamilies() {
  static const std::vector<std::wstring> families = {L"Big Time Digital", L"Arial Narrow", L"Arial",
                                                     L"DejaVu Sans Mono"};
  return families;
}

void TPaintTimeDisplay::SetShowRemaining(bool remaining) {
  showRemaining_ = remaining;
  Repaint();
}

bool TPaintTimeDisplay::IsMouseOverText() const { return textRect_.Contains(MousePos()); }

bool TPaintTimeDisplay::MouseDown() { return IsMouseOverText(); }

bool TPaintTimeDisplay::MouseMove() {
  SetCursor(IsMouseOverText() ? crHandPoint : crDefault);
  return true;
}

TPaintTimeDisplay::Look TPaintTimeDisplay::CurrentLook() const {
  using namespace themecolors;
  Look look;
  look.remaining = showRemaining_;
  double seconds = 0;
  if (player_ && player_->StreamActive() && player_->StreamPosition(seconds)) {
    if (showRemaining_) seconds = std::max(0.0, player_->StreamLength() - seconds);
    look.text = formatTime_(seconds, showRemaining_);
  } else {
    look.text = showRemaining_ ? L"--:--.-" : L"-:--.-";
  }
  if (theme_) {
    look.background = theme_->GetColor(TransportBg);
    look.foreground = theme_->GetColor(TransportTimeText);
  }
  return look;
}

bool TPaintTimeDisplay::Refresh() {
  // The first call always paints; after that a repaint happens only when the text, mode or colours
  // have changed.
  if (painted_ && CurrentLook() == paintedLook_) return false;
  Repaint();
  return true;
}

void TPaintTimeDisplay::Paint(TCanvas& canvas, const TRect& rect) {
  // Chosen at the first paint, after the program registered its own fonts.
  static const std::wstring family = FirstInstalledFamily(TimeFamilies());
  canvas.Font.Name = family;
  canvas.Font.Size = 16;

  const Look look = CurrentLook();
  text_ = look.text;
  // The elapsed text starts one "-" width in, so its digits stand where the remaining text's
  // digits stand after that text's leading "-".
  const int x = showRemaining_ ? 0 : canvas.TextWidth(L"-");
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = look.background;
  canvas.FillRect(rect);
  canvas.Font.Color = look.foreground;
  canvas.Brush.Style = bsClear;
  canvas.TextOut(x, (rect.Height() - canvas.TextHeight(L"X")) / 2, text_);
  // This rectangle, the full height of the box, is what IsMouseOverText tests, so clicks count
  // only on the painted text.
  textRect_ = TRect(x, 0, x + canvas.TextWidth(text_), rect.Height());
  painted_ = true;
  paintedLook_ = look;
}

}  // namespace controls
