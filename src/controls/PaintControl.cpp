/*
 * Paints custom controls into an offscreen buffer shown by a TPaintBox. TPaintControl takes over
 * the box's mouse and paint handlers. Each handler records the event state, calls a virtual hook,
 * forwards to the handler it replaced and repaints if the hook asks. Repaint renders at once and
 * schedules an update; the paint event only draws the buffer, rendering first when it is stale.
 * TPaintMenu lays its buttons out as cells and paints each in theme colours chosen by its state.
 */
#include "controls/PaintControl.h"

#include <algorithm>
#include <cmath>

#include <QFontDatabase>

namespace controls {

using namespace canvas;
using namespace forms;

std::wstring FirstInstalledFamily(const std::vector<std::wstring>& families) {
  // Families are tried in list order, matched case-insensitively and returned as the font database
  // spells them; with none installed the last entry is the fallback, and an empty list gives an
  // empty name.
  if (families.empty()) return {};
  const QStringList installed = QFontDatabase::families();
  for (const std::wstring& f : families) {
    const QString name = ToQString(f);
    for (const QString& i : installed)
      if (i.compare(name, Qt::CaseInsensitive) == 0) return FromQString(i);
  }
  return families.back();
}

// ---------------------------------------------------------------------------
// TPaintControl

TPaintControl::TPaintControl(TPaintBox* host) { Attach(host); }

TPaintControl::~TPaintControl() { RestoreHooks(); }

TPaintBox* TPaintControl::Parent() const { return host_ ? box_ : nullptr; }

const std::wstring& TPaintControl::TextFamily() {
  // Computed once, on first use, and shared by every control.
  static const std::wstring family =
      FirstInstalledFamily({L"Segoe UI Semilight", L"Arial", L"DejaVu Sans"});
  return family;
}

bool TPaintControl::Attach(TPaintBox* box) {
  if (!box) return false;
  // A null box returns false and keeps the current one. Restoring must come before box_ is
  // overwritten, since RestoreHooks writes the saved handlers back into box_.
  RestoreHooks();
  box_ = box;
  host_ = box;
  box->AddControlStyle(csOpaque);
  UpdateSize(box->ClientWidth(), box->ClientHeight());
  box->SetVisible(visible_);
  box->SetEnabled(enabled_);
  // Hooks go in last so the handlers saved are the new box's own.
  InstallHooks();
  return true;
}

void TPaintControl::InstallHooks() {
  TPaintBox* box = box_;
  savedEnter_ = box->OnMouseEnter;
  savedLeave_ = box->OnMouseLeave;
  savedUp_ = box->OnMouseUp;
  savedDown_ = box->OnMouseDown;
  savedMove_ = box->OnMouseMove;
  savedActivate_ = box->OnMouseActivate;
  savedPaint_ = box->OnPaint;
  TObject* self = this;

  // Each handler records state first so the hook and the form's handler both see it, and repaints
  // after the form's handler so that handler's changes are in the render.
  box->OnMouseEnter = [this, self](TObject*) {
    inside_ = true;
    const bool repaint = MouseEnter();
    forms::Fire(savedEnter_, self);
    if (repaint) Repaint();
  };
  box->OnMouseLeave = [this, self](TObject*) {
    inside_ = false;
    // (-1, -1) lies outside every menu cell, which all start at 0, so no button stays hovered.
    mouse_ = TPoint(-1, -1);
    const bool repaint = MouseLeave();
    forms::Fire(savedLeave_, self);
    if (repaint) Repaint();
  };
  box->OnMouseUp = [this, self](TObject*, TMouseButton b, TShiftState s, int x, int y) {
    down_ = false;
    mouse_ = TPoint(x, y);
    button_ = b;
    shift_ = s;
    const bool repaint = MouseUp();
    forms::Fire(savedUp_, self, b, s, x, y);
    if (repaint) Repaint();
  };
  box->OnMouseDown = [this, self](TObject*, TMouseButton b, TShiftState s, int x, int y) {
    down_ = true;
    mouse_ = TPoint(x, y);
    button_ = b;
    shift_ = s;
    const bool repaint = MouseDown();
    forms::Fire(savedDown_, self, b, s, x, y);
    if (repaint) Repaint();
  };
  box->OnMouseMove = [this, self](TObject*, TShiftState s, int x, int y) {
    mouse_ = TPoint(x, y);
    shift_ = s;
    const bool repaint = MouseMove();
    forms::Fire(savedMove_, self, s, x, y);
    if (repaint) Repaint();
  };
  box->OnMouseActivate = [this, self](TObject*, TMouseButton b, TShiftState s, int x, int y,
                                      int hit, TMouseActivate& result) {
    inside_ = true;
    mouse_ = TPoint(x, y);
    button_ = b;
    shift_ = s;
    const bool repaint = MouseActivate();
    forms::Fire(savedActivate_, self, b, s, x, y, hit, result);
    if (repaint) Repaint();
  };
  box->OnPaint = [this](TObject*) { DoPaint(); };
}

void TPaintControl::RestoreHooks() {
  // Never attached: nothing was saved to put back.
  if (!host_) return;
  box_->OnMouseEnter = savedEnter_;
  box_->OnMouseLeave = savedLeave_;
  box_->OnMouseUp = savedUp_;
  box_->OnMouseDown = savedDown_;
  box_->OnMouseMove = savedMove_;
  box_->OnMouseActivate = savedActivate_;
  box_->OnPaint = savedPaint_;
}

bool TPaintControl::UpdateSize(int width, int height) {
  // Example: a 0 x 20 client area gives an 8 x 20 buffer; an unchanged size returns false and
  // keeps the buffer and its picture.
  width = std::max(width, 8);
  height = std::max(height, 8);
  if (buffer_.width() == width && buffer_.height() == height) return false;
  buffer_ = QImage(width, height, QImage::Format_RGB32);
  stale_ = true;
  Resize(width, height);
  return true;
}

bool TPaintControl::FitToHost() {
  TPaintBox* box = Parent();
  return box && UpdateSize(box->ClientWidth(), box->ClientHeight());
}

void TPaintControl::Render() {
  if (buffer_.isNull()) return;
  ++renders_;
  {
    // Scoped so this canvas is finished before the second one opens on the same buffer.
    TCanvas canvas(&buffer_);
    if (canvas.CanDraw()) Paint(canvas, TRect(0, 0, buffer_.width(), buffer_.height()));
  }
  TPaintBox* box = Parent();
  if (savedPaint_ && box) {
    // The form's own paint handler draws over the control, on the buffer.
    TCanvas canvas(&buffer_);
    // The form's handler draws on whatever canvas the box holds, so the buffer's canvas is swapped
    // in and the old one put back while the host is still set.
    TCanvas* previous = box->Canvas();
    box->SetCanvas(&canvas);
    forms::Fire(savedPaint_, static_cast<TObject*>(this));
    if (host_) box->SetCanvas(previous);
  }
  stale_ = false;
}

void TPaintControl::DoPaint() {
  TPaintBox* box = Parent();
  if (!box) return;
  // The box was resized since the last render (or never rendered).
  FitToHost();
  if (stale_) Render();
  if (TCanvas* canvas = box->Canvas()) canvas->Draw(0, 0, buffer_);
}

void TPaintControl::Repaint() {
  // While locked or hidden nothing renders; UnlockPaint makes up for it by repainting when the
  // lock count reaches zero.
  if (lock_ != 0 || !visible_) return;
  Render();
  if (TPaintBox* box = Parent()) box->update();
}

void TPaintControl::UnlockPaint() {
  // Unlocking at zero does nothing.
  if (lock_ > 0 && --lock_ == 0) Repaint();
}

void TPaintControl::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (TPaintBox* box = Parent()) box->SetEnabled(enabled);
  Repaint();
}

void TPaintControl::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  if (TPaintBox* box = Parent()) box->SetVisible(visible);
  // Hiding does not render, since Repaint returns at once when visible_ is false.
  Repaint();
}

void TPaintControl::SetDown(bool down) {
  down_ = down;
  Repaint();
}

void TPaintControl::SetCursor(TCursor cursor) {
  if (TPaintBox* box = Parent()) box->SetCursor(cursor);
}

// ---------------------------------------------------------------------------
// TPaintMenu

TPaintMenu::TPaintMenu(TPaintBox* box, const TColorSource* theme)
    : TPaintControl(box), theme_(theme) {
  SetCursor(crHandPoint);
}

TPaintMenu::~TPaintMenu() {
  buttons_.clear();
  SetCursor(crDefault);
}

TPaintMenuButton* TPaintMenu::AddButton(int id, const std::wstring& caption) {
  auto button = std::make_unique<TPaintMenuButton>();
  button->ID = id;
  button->Caption = caption;
  buttons_.push_back(std::move(button));
  // The pointer stays owned by buttons_ and is valid until ClearButtons or destruction.
  TPaintMenuButton* added = buttons_.back().get();
  Repaint();
  return added;
}

void TPaintMenu::ClearButtons() {
  buttons_.clear();
  // Both ids go back to -1, the value used for no button.
  activeButtonID_ = -1;
  hoverButtonID_ = -1;
  SetCursor(crDefault);
  Repaint();
}

TPaintMenuButton* TPaintMenu::Buttons(int index) const {
  if (index < 0 || index >= ButtonCount()) return nullptr;
  return buttons_[std::size_t(index)].get();
}

void TPaintMenu::SetVerticalLayout(bool vertical) {
  vertical_ = vertical;
  Repaint();
}

void TPaintMenu::SetAllowDown(bool allow) {
  allowDown_ = allow;
  Repaint();
}

void TPaintMenu::SetThumbSize(int size) {
  // Negative sizes clamp to 0, which draws no thumb strip.
  thumbSize_ = std::max(0, size);
  Repaint();
}

bool TPaintMenu::MouseLeave() {
  hoverButtonID_ = -1;
  return true;
}

bool TPaintMenu::MouseDown() {
  // hoverButtonID_ is set by Paint, so this is the button under the mouse at the last render.
  if (hoverButtonID_ != -1) activeButtonID_ = hoverButtonID_;
  return true;
}

std::vector<TRect> TPaintMenu::CellRects(const TRect& rect) const {
  std::vector<TRect> cells;
  const std::size_t n = buttons_.size();
  if (n == 0) return cells;
  // Single precision and truncation as the layout has always been, so
  // that cells keep their pixel positions.
  const float cellW = vertical_ ? float(rect.Width()) : float(rect.Width()) / float(n);
  const float cellH = vertical_ ? float(rect.Height()) / float(n) : float(rect.Height());
  float pos = 0;
  // Example: width 100 and 3 buttons give cellW 33.33 and cells 0 to 31, 33 to 64 and 66 to 100;
  // each cell but the last stops 2 px short of the next, and the last reaches the edge.
  for (std::size_t i = 0; i < n; ++i) {
    const bool last = i + 1 == n;
    if (!vertical_) {
      cells.emplace_back(int(pos), 0, last ? rect.Width() : int(pos + cellW - 2), int(cellH));
      pos += cellW;
    } else {
      cells.emplace_back(0, int(pos), int(cellW), last ? rect.Height() : int(pos + cellH - 2));
      pos += cellH;
    }
  }
  return cells;
}

void TPaintMenu::Paint(TCanvas& canvas, const TRect& rect) {
  using namespace themecolors;
  // Without a theme every element paints black.
  auto color = [this](int element) { return theme_ ? theme_->GetColor(element) : clBlack; };
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = color(ButtonMenuBg);
  canvas.FillRect(rect);
  if (buttons_.empty()) return;

  canvas.Font.Name = TextFamily();
  canvas.Font.Size = 8;
  const std::vector<TRect> cells = CellRects(rect);
  const TPoint mouse = MousePos();
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const TPaintMenuButton& b = *buttons_[i];
    const TRect cell = cells[i];
    // Hover comes from the recorded mouse position; it also sets hoverButtonID_ for MouseDown and
    // the cursor.
    const bool hovered = cell.Contains(mouse);
    if (hovered) {
      hoverButtonID_ = b.ID;
      SetCursor(b.Enabled ? crHandPoint : crDefault);
    }
    const bool active = b.ID == activeButtonID_;

    // Priority: disabled, then active (with allowDown_ or while Down()), then hovered, then plain.
    // The thumb turns active only with allowDown_.
    int bg = ButtonMenuBg, fg = ButtonMenuText, thumb = ButtonMenuThumb;
    if (!b.Enabled) {
      bg = ButtonMenuDisabledBg;
      fg = ButtonMenuDisabledText;
    } else if (active && (allowDown_ || Down())) {
      bg = ButtonMenuActiveBg;
      fg = ButtonMenuActiveText;
    } else if (hovered) {
      bg = ButtonMenuHoverBg;
      fg = ButtonMenuHoverText;
    }
    if (!b.Enabled)
      thumb = ButtonMenuDisabledThumb;
    else if (active && allowDown_)
      thumb = ButtonMenuActiveThumb;
    else if (hovered)
      thumb = ButtonMenuHoverThumb;

    canvas.Brush.Style = bsSolid;
    canvas.Brush.Color = color(bg);
    canvas.FillRect(cell);
    if (!b.Image.isNull()) {
      const int x = cell.Left + (cell.Width() - b.Image.width()) / 2;
      // 16 px are reserved below the image for the caption: a 60 px cell and a 24 px image give y
      // = top + 10.
      const int y = cell.Top + (cell.Height() - (b.Image.height() + 16)) / 2;
      canvas.Draw(x, y, b.Image);
    }
    if (!b.Caption.empty()) {
      canvas.Font.Color = color(fg);
      canvas.Brush.Style = bsClear;
      // The caption band starts 16 px above the thumb strip and reaches the cell's bottom; the
      // strip is filled after it.
      TRect text(cell.Left, cell.Bottom - 16 - thumbSize_, cell.Right, cell.Bottom);
      canvas.TextRect(text, b.Caption, tfCenter | tfSingleLine | tfEndEllipsis);
    }
    if (thumbSize_ > 0) {
      canvas.Brush.Style = bsSolid;
      canvas.Brush.Color = color(thumb);
      canvas.FillRect(TRect(cell.Left, cell.Bottom - thumbSize_, cell.Right, cell.Bottom));
    }
  }
}

}  // namespace controls
