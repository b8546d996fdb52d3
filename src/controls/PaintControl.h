// Controls drawn entirely by the program on a paint box.
//
// TPaintControl attaches to a host TPaintBox, renders into a buffer of its
// own and hooks the box's mouse and paint events while still calling the
// handlers the form had assigned (with the control as Sender). Repaint
// renders at once (Paint, then the form's OnPaint on the buffer), so state
// found while painting, such as the hovered button, is current when the
// hook that asked for it returns; the box then only blits the buffer in its
// paint event. LockPaint/UnlockPaint bracket a batch of changes into one
// render.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QPointer>

#include "controls/ColorSource.h"
#include "platform/forms/StdCtrls.h"

namespace controls {

// The first of the families that is installed; the last one is taken when
// none is (fontconfig substitutes for it).
std::wstring FirstInstalledFamily(const std::vector<std::wstring>& families);

class TPaintControl : public forms::TObject {
 public:
  explicit TPaintControl(forms::TPaintBox* host);
  ~TPaintControl() override;
  TPaintControl(const TPaintControl&) = delete;
  TPaintControl& operator=(const TPaintControl&) = delete;

  forms::TPaintBox* Parent() const;
  bool Attach(forms::TPaintBox* box);

  // Renders now (unless locked or hidden) and has the box show it.
  void Repaint();
  void LockPaint() { ++lock_; }
  // The last unlock renders once.
  void UnlockPaint();
  int PaintLockCount() const { return lock_; }

  // Sizes below 8 become 8. False when the buffer keeps its size.
  bool UpdateSize(int width, int height);
  bool FitToHost();

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Down() const { return down_; }
  void SetDown(bool down);
  bool Inside() const { return inside_; }
  canvas::TPoint MousePos() const { return mouse_; }
  canvas::TMouseButton LastButton() const { return button_; }
  canvas::TShiftState LastShift() const { return shift_; }
  void SetCursor(forms::TCursor cursor);

  const QImage& Buffer() const { return buffer_; }
  // Renders so far; paint counting in tests.
  int RenderCount() const { return renders_; }

 protected:
  // Each returns true when the control must repaint.
  virtual bool MouseEnter() { return true; }
  virtual bool MouseLeave() { return true; }
  virtual bool MouseUp() { return true; }
  virtual bool MouseDown() { return true; }
  virtual bool MouseMove() { return true; }
  virtual bool MouseActivate() { return true; }
  virtual void Paint(canvas::TCanvas& canvas, const canvas::TRect& rect) = 0;
  virtual void Resize(int width, int height) { (void)width, (void)height; }

  // The family the control draws its text in.
  static const std::wstring& TextFamily();

 private:
  void Render();
  void DoPaint();
  void InstallHooks();
  void RestoreHooks();

  QPointer<QWidget> host_;
  forms::TPaintBox* box_ = nullptr;
  int lock_ = 0;
  QImage buffer_;
  bool stale_ = true;
  bool enabled_ = true;
  bool visible_ = true;
  bool inside_ = false;
  canvas::TPoint mouse_{-1, -1};
  bool down_ = false;
  canvas::TMouseButton button_ = canvas::mbLeft;
  canvas::TShiftState shift_;
  int renders_ = 0;

  forms::TNotifyEvent savedEnter_;
  forms::TNotifyEvent savedLeave_;
  forms::TMouseEvent savedUp_;
  forms::TMouseEvent savedDown_;
  forms::TMouseMoveEvent savedMove_;
  forms::TMouseActivateEvent savedActivate_;
  forms::TNotifyEvent savedPaint_;
};

struct TPaintMenuButton {
  std::wstring Caption;
  canvas::TRect Rect;  // kept for callers; painting does not read it
  int ID = -1;
  bool Enabled = true;
  QImage Image;  // drawn when not null
};

// A row (or column) of image buttons with captions and a thumb strip.
class TPaintMenu : public TPaintControl {
 public:
  TPaintMenu(forms::TPaintBox* box, const TColorSource* theme);
  ~TPaintMenu() override;

  TPaintMenuButton* AddButton(int id, const std::wstring& caption);
  void ClearButtons();
  int ButtonCount() const { return int(buttons_.size()); }
  TPaintMenuButton* Buttons(int index) const;

  bool VerticalLayout() const { return vertical_; }
  void SetVerticalLayout(bool vertical);
  bool AllowDown() const { return allowDown_; }
  void SetAllowDown(bool allow);
  int ThumbSize() const { return thumbSize_; }
  void SetThumbSize(int size);
  int ActiveButtonID() const { return activeButtonID_; }
  void SetActiveButtonID(int id) { activeButtonID_ = id; }
  int HoverButtonID() const { return hoverButtonID_; }

  // The cells of the buttons for a rectangle, as Paint lays them out.
  std::vector<canvas::TRect> CellRects(const canvas::TRect& rect) const;

 protected:
  bool MouseLeave() override;
  bool MouseDown() override;
  void Paint(canvas::TCanvas& canvas, const canvas::TRect& rect) override;

 private:
  const TColorSource* theme_;
  std::vector<std::unique_ptr<TPaintMenuButton>> buttons_;
  bool vertical_ = false;
  bool allowDown_ = true;
  int thumbSize_ = 8;
  int activeButtonID_ = -1;
  int hoverButtonID_ = -1;
};

}  // namespace controls
