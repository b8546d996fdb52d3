/*
 * Turns mouse events on the visualisation area into ordered command lists and keeps the hover,
 * press, hidden-pointer, handle and marker state between events. Move finds the hovered selection
 * handle and whether the pointer lies between the markers; Down's left click then reads both: a
 * handle starts a drag, the marker span seeks to marker 0, and otherwise the click seeks to the
 * pointer's position. Ctrl clicks with the left or right button set marker 0 or 1, and
 * UpdateMarkerColumns must turn them into pixel columns before Move can test the span. Events that
 * reach the hover logic restart the timeout that HoverShown checks.
 */
#include "render/VizMouse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/VizCompositor.h"
#include "render/Theme.h"
#include "render/VizSettings.h"
#include "render/WaveformRenderer.h"

namespace render {

namespace {

// Each helper fills only the fields its command kind reads; the rest keep VizCommand's defaults.
VizCommand Cmd(VizCmdKind kind) { return VizCommand{kind}; }
VizCommand At(VizCmdKind kind, double position) {
  VizCommand c{kind};
  c.position = position;
  return c;
}
VizCommand Cursor(VizCursor cursor) {
  VizCommand c{VizCmdKind::kSetCursor};
  c.cursor = cursor;
  return c;
}

bool IsClickWatermark(int slot) {
  // Both random slots show the hand; Down reacts only to the random one and switches it to the
  // click slot, so a second press goes on to normal click handling.
  return slot == Theme::kImageWatermarkRandom || slot == Theme::kImageWatermarkRandomClick;
}

}  // namespace

VizMouse::VizMouse() { hoverTimeout_.SetTimeout(kHoverTimeoutMs); }

// Hover lasts until the timeout after the latest restart and is hidden while the pointer is
// between the markers.
bool VizMouse::HoverShown() { return hovering_ && !hoverTimeout_.Check() && !betweenMarkers_; }

void VizMouse::UpdateMarkerColumns(int width) {
  // Columns exist only once marker 1 is set; width 400 with markers 0.5 and 0.25 gives 200 and
  // 100, swapped to 100 and 200.
  if (marker_[1] > 0.0) {
    column_[0] = int(std::trunc(PositionToX(width, marker_[0])));
    column_[1] = int(std::trunc(PositionToX(width, marker_[1])));
    if (column_[0] > column_[1]) std::swap(column_[0], column_[1]);
  } else {
    // Both 0 makes Move's column_[1] >= 1 test fail, so no span is hovered.
    column_[0] = column_[1] = 0;
  }
}

void VizMouse::ResetMarkers() {
  marker_[0] = marker_[1] = 0.0;
  column_[0] = column_[1] = 0;
}

VizCommands VizMouse::Enter(int x, int y, const VizMouseContext& ctx) {
  VizCommands out;
  VizCommand hover{VizCmdKind::kHoverPoint};
  hover.x = x;
  hover.y = y;
  out.push_back(hover);
  hovering_ = true;
  // Enter passes the point on to the visualisation objects but keeps hoverX at -1, so no hover
  // line shows until the first Move.
  hoverX_ = hoverY_ = -1;
  if (ctx.vizFlags & kVizHideMouse) {
    pointerHidden_ = true;
    out.push_back(Cmd(VizCmdKind::kHidePointer));
  }
  hoverTimeout_.Start();
  out.push_back(Cmd(VizCmdKind::kComposeNow));
  return out;
}

VizCommands VizMouse::Leave(const VizMouseContext&) {
  VizCommands out{Cmd(VizCmdKind::kResetHover)};
  hovering_ = false;
  hoverX_ = hoverY_ = -1;
  hoveredHandle_ = 0;
  if (pointerHidden_) {
    pointerHidden_ = false;
    out.push_back(Cmd(VizCmdKind::kShowPointer));
  }
  // The between-markers flag is cleared so hover isn't suppressed on the next entry.
  betweenMarkers_ = false;
  hoverTimeout_.Start();
  out.push_back(Cmd(VizCmdKind::kComposeNow));
  return out;
}

VizCommands VizMouse::Move(int x, int y, VizModifiers mods, const VizMouseContext& ctx) {
  VizCommands out;
  // Over a clickable watermark only the hand cursor is set: no hover point, no timeout restart, no
  // redraw.
  if (ctx.watermarkSlot != nullptr && IsClickWatermark(*ctx.watermarkSlot)) {
    SetCursor(out, VizCursor::kHand);
    return out;
  }
  VizCommand hover{VizCmdKind::kHoverPoint};
  hover.x = x;
  hover.y = y;
  out.push_back(hover);
  hovering_ = true;
  hoverX_ = x;
  hoverY_ = y;
  hoverTimeout_.Start();
  // While a button is held the handle is kept, so a dragged handle stays hovered even past the
  // grip; any modifier key clears it.
  if (!pressed_) hoveredHandle_ = mods.Any() ? 0 : HandleAt(x, ctx);
  if (hoveredHandle_ != 0) {
    SetCursor(out, VizCursor::kSizeHorizontal);
  } else if (!mods.alt) {
    // Alt leaves the cursor and the flag as they were, Ctrl clears the flag, and Shift leaves
    // both.
    if (mods.ctrl) {
      betweenMarkers_ = false;
      SetCursor(out, VizCursor::kDefault);
    } else if (!mods.shift) {
      // The span is inclusive: with columns 100 and 200, x 100 and x 200 both count.
      betweenMarkers_ = column_[1] >= 1 && column_[0] <= x && x <= column_[1];
      SetCursor(out, betweenMarkers_ ? VizCursor::kHand : VizCursor::kDefault);
    }
  }
  // Only the waveform and the two analyzer types ask for a redraw; other types get none.
  if (ctx.vizType == vizWaveform) out.push_back(Cmd(VizCmdKind::kCompose));
  if (ctx.vizType == vizAnalyzerLog || ctx.vizType == vizAnalyzerLin)
    out.push_back(Cmd(VizCmdKind::kRenderAnalyzer));
  return out;
}

// A hidden pointer stays hidden until it leaves: no shape shows it again.
void VizMouse::SetCursor(VizCommands& out, VizCursor cursor) const {
  if (!pointerHidden_) out.push_back(Cursor(cursor));
}

VizCommands VizMouse::Down(VizButton button, VizModifiers mods, int x, int y,
                           const VizMouseContext& ctx) {
  // This press is taken by the watermark: no press state is recorded and no timeout restarts.
  if (ctx.watermarkSlot != nullptr && *ctx.watermarkSlot == Theme::kImageWatermarkRandom) {
    *ctx.watermarkSlot = Theme::kImageWatermarkRandomClick;
    return {Cmd(VizCmdKind::kOpenDonatePage)};
  }
  pressed_ = true;
  lastButton_ = button;
  hoverX_ = x;
  hoverY_ = y;
  hoverTimeout_.Start();
  // Alt presses record the press and position but emit nothing.
  if (mods.alt) return {};
  // Ctrl with the middle button sets no marker and only redraws.
  if (mods.ctrl)
    return button == VizButton::kMiddle ? VizCommands{Cmd(VizCmdKind::kComposeNow)}
                                        : CtrlClick(button, x, ctx);
  // A Shift press emits nothing; Shift with the right button acts on release by clearing the
  // selection.
  if (mods.shift) return {};
  switch (button) {
    case VizButton::kMiddle:
      return {Cmd(ctx.streamStopped ? VizCmdKind::kPlayFocusedFile : VizCmdKind::kTogglePause)};
    case VizButton::kLeft: return LeftClick(x, ctx);
    case VizButton::kRight: return {};  // acts on release
  }
  return {};
}

VizCommands VizMouse::CtrlClick(VizButton button, int x, const VizMouseContext& ctx) {
  // Without a width no position exists, and the markers stay as they were.
  if (ctx.width <= 0) return {};
  const double pos = XToPosition(x, ctx.width);
  VizCommands out;
  // Left sets marker 0 and the right button sets marker 1; Down handles Ctrl with the middle
  // button before this is reached.
  if (button == VizButton::kLeft) {
    marker_[0] = pos;
    out.push_back(marker_[0] == marker_[1] ? Cmd(VizCmdKind::kResetMarkers)
                                           : At(VizCmdKind::kSeek, marker_[0]));
  } else {
    marker_[1] = pos;
    out.push_back(marker_[0] != marker_[1] ? At(VizCmdKind::kSeek, marker_[1])
                                           : Cmd(VizCmdKind::kResetMarkers));
  }
  // Equal markers are reset to 0 along with their columns; e.g. two Ctrl clicks at the same x give
  // the same position.
  if (out.front().kind == VizCmdKind::kResetMarkers) ResetMarkers();
  out.push_back(Cmd(VizCmdKind::kComposeNow));
  return out;
}

// The nearer selection line within the grip, start before end on a tie.
int VizMouse::HandleAt(int x, const VizMouseContext& ctx) {
  // The grip is a distance in columns: start 0.25 and end 0.26 on 400 px are columns 100 and 104;
  // x 102 is 2 from each and the tie picks the start (2), while x 104 is 4 from the start and
  // picks the end (3).
  if (ctx.width <= 0 || ctx.selectionStart < 0.0) return 0;
  const int start = int(std::trunc(PositionToX(ctx.width, ctx.selectionStart)));
  const int toStart = std::abs(x - start);
  // An open selection's end gets a distance just past the grip, so it can never be picked.
  int toEnd = kHandleGripPx + 1;
  if (ctx.selectionEnd > 0.0)
    toEnd = std::abs(x - int(std::trunc(PositionToX(ctx.width, ctx.selectionEnd))));
  if (toStart <= kHandleGripPx && toStart <= toEnd) return 2;
  if (toEnd <= kHandleGripPx) return 3;
  return 0;
}

VizCommands VizMouse::LeftClick(int x, const VizMouseContext& ctx) {
  if (hoveredHandle_ == 2) return {Cmd(VizCmdKind::kBeginDragStart), Cmd(VizCmdKind::kComposeNow)};
  if (hoveredHandle_ == 3) return {Cmd(VizCmdKind::kBeginDragEnd), Cmd(VizCmdKind::kComposeNow)};
  // Marker 1 is checked again because ResetMarkers does not clear the flag the last Move set.
  if (betweenMarkers_ && marker_[1] > 0.0)
    return {At(VizCmdKind::kSeekOrPlay, marker_[0]), Cmd(VizCmdKind::kComposeNow)};
  // A view without width has no position under the pointer.
  if (ctx.width <= 0) return {};
  return {At(VizCmdKind::kSeekOrPlay, XToPosition(x, ctx.width)), Cmd(VizCmdKind::kComposeNow)};
}

VizCommands VizMouse::Up(VizButton button, VizModifiers mods, int x, int y,
                         const VizMouseContext&) {
  // Clearing pressed_ lets the next Move look for handles again.
  pressed_ = false;
  lastButton_ = button;
  hoverX_ = x;
  hoverY_ = y;
  VizCommands out;
  // A right release with any modifier other than Shift emits nothing.
  if (button == VizButton::kRight && !mods.Any()) {
    out = {Cmd(VizCmdKind::kRampThenStop), Cmd(VizCmdKind::kComposeNow)};
  } else if (button == VizButton::kRight && mods.shift) {
    out = {Cmd(VizCmdKind::kClearSelection)};
  } else if (button == VizButton::kLeft && hoveredHandle_ != 0) {
    // A left release over a handle emits only a redraw; the handle stays hovered until the next
    // Move looks again.
    out = {Cmd(VizCmdKind::kComposeNow)};  // the handle's drag ends
  }
  hoverTimeout_.Start();
  return out;
}

}  // namespace render
