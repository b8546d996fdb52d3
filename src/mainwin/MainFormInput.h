// The state the main window keeps for its footer, its message router and
// its key handling. Included only by the window's own sources.
#pragma once

#include <QTimer>

#include "commands/SpaceKey.h"
#include "commands/WheelInput.h"
#include "commands/WindowMessageRules.h"
#include "controls/FooterNotifier.h"
#include "mainwin/MainForm.h"

namespace mainwin {

// Implements the footer view by writing to the window's footer label, clear button and panel.
class TfrmMain::FooterWidgets : public controls::FooterView {
 public:
  explicit FooterWidgets(TfrmMain& form) : form_(form) {}
  std::wstring Text() const override;
  void SetText(const std::wstring& text) override;
  void SetColors(canvas::TColor text, canvas::TColor background) override;
  void SetClearButtonVisible(bool visible) override;

 private:
  // A reference to the window, so this object must not outlive the window.
  TfrmMain& form_;
};

class TfrmMain::SpaceSink : public commands::SpaceKeySink {
 public:
  explicit SpaceSink(TfrmMain& form) : form_(form) {}
  void PlayFocusedFile() override;
  void TogglePause() override;
  void SetDimmed(bool dimmed) override;
  void SetHoldTimerEnabled(bool enabled) override;

 private:
  TfrmMain& form_;
};

// Members are built in declaration order, so the sink exists before the machine and the filter.
struct TfrmMain::SpaceInput {
  explicit SpaceInput(TfrmMain& form);
  ~SpaceInput();
  SpaceSink sink;
  commands::SpaceKeyMachine machine;
  commands::SpaceKeyFilter filter;
};

// Declaration order matters here: `footerView` must come before `footer`, which takes a reference
// to it in the constructor.
class TfrmMain::WindowInput {
 public:
  static constexpr int kSizeMoveSettleMs = 200;

  explicit WindowInput(TfrmMain& form);
  // Restarting the single-shot timer delays the settle callback by the full interval again.
  void RestartSizeMoveTimer() { sizeMoveTimer.start(); }

  FooterWidgets footerView;
  controls::FooterNotifier footer;
  commands::SizeMessageTracker sizes;
  int width = 0;
  QTimer sizeMoveTimer;
  SpaceInput space;
  commands::WheelAccumulator wheel;
};

}  // namespace mainwin
