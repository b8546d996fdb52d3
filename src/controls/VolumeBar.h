// The transport bar's painted volume bar and time display.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "controls/PaintControl.h"
#include "controls/PlayerView.h"
#include "platform/forms/Components.h"

namespace controls {

// A horizontal bar that shows and sets the player's volume: a click slides
// to the clicked volume (the farther, the longer), a drag sets it at once;
// mute and dim are shown. The value text shows while the pointer is over
// the bar and for a while after.
class TPaintVolumeBar : public TPaintControl {
 public:
  TPaintVolumeBar(forms::TPaintBox* box, const TColorSource* theme, TPlayerView* player);
  ~TPaintVolumeBar() override;

  // Inside the bar the text simply shows. Elsewhere: ms > 0 shows it for
  // ms, ms < 0 for 5000 ms, 0 hides it.
  void SetValueTextTimer(int ms);
  void ShowValueText(int ms);
  // The pointer's x as a volume, 0..1.
  float PositionToVolume() const;

  bool ValueTextShown() const { return valueText_; }
  bool Dragging() const { return dragging_; }
  forms::TTimer* Timer() const { return timer_.get(); }
  // The text the bar shows over the thumb (shown or not).
  std::wstring ValueText() const;

 protected:
  bool MouseEnter() override;
  bool MouseLeave() override;
  bool MouseDown() override;
  bool MouseMove() override;
  bool MouseUp() override;
  void Paint(canvas::TCanvas& canvas, const canvas::TRect& rect) override;

 private:
  std::unique_ptr<forms::TTimer> timer_;
  TPlayerView* player_;
  const TColorSource* theme_;
  bool valueText_ = false;
  bool dragging_ = false;
};

// seconds, with a leading "-" when negative is set -> "1:23,4".
using TFormatTimeFn = std::function<std::wstring(double seconds, bool negative)>;

// The elapsed or remaining play time in a digital font; a click on the text
// toggles between the two (the form's handler does it).
class TPaintTimeDisplay : public TPaintControl {
 public:
  // formatTime null: the program's clock format (tenths always shown).
  TPaintTimeDisplay(forms::TPaintBox* box, const TColorSource* theme, TPlayerView* player,
                    TFormatTimeFn formatTime = nullptr);

  bool ShowRemaining() const { return showRemaining_; }
  void SetShowRemaining(bool remaining);
  bool IsMouseOverText() const;
  // Repaints when the time it would show (or its colours) differs from the
  // picture shown; the position timer calls it. True when it repainted.
  bool Refresh();
  const std::wstring& Text() const { return text_; }
  canvas::TRect TextRect() const { return textRect_; }

  // The families tried for the time, best first.
  static const std::vector<std::wstring>& TimeFamilies();

 protected:
  bool MouseDown() override;
  bool MouseMove() override;
  void Paint(canvas::TCanvas& canvas, const canvas::TRect& rect) override;

 private:
  // What a paint would show now.
  struct Look {
    std::wstring text;
    bool remaining = false;
    canvas::TColor background = canvas::clBlack;
    canvas::TColor foreground = canvas::clBlack;
    bool operator==(const Look&) const = default;
  };
  Look CurrentLook() const;

  TPlayerView* player_;
  const TColorSource* theme_;
  TFormatTimeFn formatTime_;
  bool showRemaining_ = false;
  std::wstring text_;
  canvas::TRect textRect_;
  bool painted_ = false;
  Look paintedLook_;
};

}  // namespace controls
