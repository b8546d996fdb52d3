// The visualisation settings through the controller, with the window as its
// host, the two scanner switches (global events 4 and 5), and the mouse on
// pbViz. Drawing the frames lives in MainFormVizDraw.cpp.
#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "audio/LoopRegion.h"
#include "browse/FileListView.h"
#include "commands/Actions.h"
#include "core/SharedObjects.h"
#include "mainwin/MainForm.h"
#include "render/GoAnalyzer.h"
#include "render/VizMouse.h"

#include <QCursor>

namespace mainwin {

using namespace core;
using namespace canvas;
using namespace forms;
using namespace render;
using namespace audio;

// These setters forward to the visualisation controller, which owns the state and the redraw.
void TfrmMain::SelectVizType(int type, bool redraw) { vizController_->SelectVizType(type, redraw); }
void TfrmMain::SetVizFlags(uint32_t flags) { vizController_->SetVizFlags(flags); }
void TfrmMain::SetEventsMode(int mode, bool redraw) { vizController_->SetEventsMode(mode, redraw); }
void TfrmMain::SetWaveformStyle(int style, bool redraw) {
  vizController_->SetWaveformStyle(style, redraw);
}
void TfrmMain::SetWaveformFlags(uint32_t flags, bool redraw) {
  vizController_->SetWaveformFlags(flags, redraw);
}
void TfrmMain::SetAnalyzerStyle(int style, bool redraw) {
  vizController_->SetAnalyzerStyle(style, redraw);
}
void TfrmMain::SetAnalyzerFlags(uint32_t flags, bool redraw) {
  vizController_->SetAnalyzerFlags(flags, redraw);
}
// These overloads, without a redraw flag, set the analyzer directly and do nothing when there is
// none.
void TfrmMain::SetAnalyzerStyle(int style) {
  if (analyzer_) analyzer_->SetStyle(style);
}
void TfrmMain::SetAnalyzerFlags(std::uint32_t flags) {
  if (analyzer_) analyzer_->SetFlags(flags);
}
// Both getters give 0 when no analyzer exists.
int TfrmMain::AnalyzerStyle() const { return analyzer_ ? analyzer_->GetStyle() : 0; }
uint32_t TfrmMain::AnalyzerFlags() const { return analyzer_ ? analyzer_->GetFlags() : 0; }

void TfrmMain::SetUsePeakCache(bool on) {
  // Shared through a global event: set while on, reset while off, for whatever waits on it.
  if (on)
    GetGlobalEvent(kEventPeakCacheOn).Set();
  else
    GetGlobalEvent(kEventPeakCacheOn).Reset();
}

void TfrmMain::SetAccuratePrescans(bool on) {
  if (on)
    GetGlobalEvent(kEventAccuratePrescans).Set();
  else
    GetGlobalEvent(kEventAccuratePrescans).Reset();
}

void TfrmMain::SetVisibleRange(double from, double to) {
  // Only stored; nothing is redrawn here.
  visibleFrom_ = from;
  visibleTo_ = to;
}
void TfrmMain::ClearWaveformSuspended() {}
void TfrmMain::InitPitchDistribution() { SetUpPitchDistribution(); }
void TfrmMain::HidePitchDistribution() { HidePitchDistributionPanel(); }

void TfrmMain::ShowVizTypeButton(const VizTypeButton& button) { ApplyVizTypeButton(button); }
void TfrmMain::ShowVertZoom(const std::wstring& text) { ApplyVertZoomText(text); }

void TfrmMain::dgPitchDistDrawCell(TObject*, int c, int r, const TRect& rect, TGridDrawState) { PaintPitchDistCell(c, r, rect); }
void TfrmMain::panVertZoomFactorClick(TObject*) { ResetVertZoom(); }
void TfrmMain::btnTransMonoMergeClick(TObject*) { PressMonoMerge(); }
void TfrmMain::btnTransMonoMixClick(TObject*) { PressMonoMix(); }

// ---- The mouse on the visualisation -----------------------------------------

namespace {

VizButton ToVizButton(TMouseButton button) {
  // Any button other than right or middle counts as left.
  return button == mbRight ? VizButton::kRight
                           : (button == mbMiddle ? VizButton::kMiddle : VizButton::kLeft);
}

Qt::CursorShape ToQtCursor(VizCursor cursor) {
  switch (cursor) {
    case VizCursor::kHand: return Qt::PointingHandCursor;
    case VizCursor::kSizeHorizontal: return Qt::SizeHorCursor;
    case VizCursor::kDefault: break;
  }
  // kDefault and any unmatched value give the arrow.
  return Qt::ArrowCursor;
}

VizModifiers ToVizModifiers(TShiftState shift) {
  // Order is alt, ctrl, shift.
  return {shift.Contains(ssAlt), shift.Contains(ssCtrl), shift.Contains(ssShift)};
}

}  // namespace

VizMouseContext TfrmMain::MakeVizMouseContext() {
  // The mouse handler is created on first use, so every pbViz handler below may call vizMouse_
  // after building the context.
  if (!vizMouse_) vizMouse_ = std::make_shared<VizMouse>();
  VizMouseContext ctx;
  ctx.width = pbViz->ClientWidth();
  ctx.vizType = viz_.vizType;
  ctx.vizFlags = viz_.vizFlags;
  const BassStream* stream = player_->GetCurrentStream();
  // Counts as stopped when there is no stream or it is not active.
  ctx.streamStopped = !stream || !stream->IsActive();
  // Without a selection the start and end keep their defaults.
  if (selection_) {
    ctx.selectionStart = selection_->Start();
    ctx.selectionEnd = selection_->End();
  }
  // No watermark slot by default; the down and move handlers point it at a local copy.
  ctx.watermarkSlot = nullptr;
  return ctx;
}

void TfrmMain::RunVizCommands(const std::vector<VizCommand>& commands) {
  // Commands run in the order VizMouse returned them.
  for (const VizCommand& cmd : commands) {
    switch (cmd.kind) {
      case VizCmdKind::kSeek:
        SeekToRatio(cmd.position);
        break;
      case VizCmdKind::kSeekOrPlay:
        // When seeking fails, the file plays from that position instead: the file list's active
        // file, else the current stream's path, else nothing when the path is empty.
        if (!SeekToRatio(cmd.position)) {
          if (FileList()) {
            FileList()->PlayActiveFile(1, cmd.position);
          } else {
            const std::wstring path = CurrentStreamPath();
            if (!path.empty()) PlayFile(path, 1, 0, cmd.position);
          }
        }
        break;
      case VizCmdKind::kTogglePause:
        TogglePause();
        RestartSpaceHoldMeasure();
        break;
      case VizCmdKind::kRampThenStop:
        // Volume is ramped to 0 over kStopRampMs and a stop is queued after it.
        RampVolumeThenQueue(0, 0, kActStop, VizMouse::kStopRampMs);
        UpdatePlayPosition(false);
        break;
      case VizCmdKind::kClearSelection:
        ClearSelection();
        break;
      case VizCmdKind::kResetMarkers: vizMouse_->ResetMarkers(); break;
      case VizCmdKind::kHidePointer: pbViz->setCursor(Qt::BlankCursor); break;
      case VizCmdKind::kShowPointer: pbViz->unsetCursor(); break;
      case VizCmdKind::kSetCursor: pbViz->setCursor(ToQtCursor(cmd.cursor)); break;
      case VizCmdKind::kBeginDragStart: GetSelection().BeginDragStart(); break;
      case VizCmdKind::kBeginDragEnd: GetSelection().BeginDragEnd(); break;
      case VizCmdKind::kComposeNow: ComposeNow(); break;
      case VizCmdKind::kCompose: ComposeVisualization(); break;
      case VizCmdKind::kRenderAnalyzer: RenderAnalyzer(); break;
      case VizCmdKind::kHoverPoint:
        if (analyzer_) analyzer_->SetHover(cmd.x, cmd.y);
        break;
      case VizCmdKind::kResetHover:
        if (analyzer_) analyzer_->ResetHover();
        break;
      case VizCmdKind::kPlayFocusedFile:
        if (FileList()) FileList()->PlayFocusedFile(0);
        break;
      case VizCmdKind::kOpenDonatePage: OpenDonatePage(); break;
    }
  }
}

int TfrmMain::VizHoveredHandle() const { return vizMouse_ ? vizMouse_->HoveredHandle() : 0; }

// The second watermark is a link: a press opens the donation page once and
// shows the clicked picture from then on.
void TfrmMain::pbVizMouseDown(TObject*, TMouseButton button, TShiftState shift, int x, int y) {
  // VizMouse may change the slot through this pointer; comparing the copy afterwards detects a
  // click on the link.
  VizMouseContext ctx = MakeVizMouseContext();
  int slot = watermarkSlot_;
  ctx.watermarkSlot = &slot;
  const VizCommands commands = vizMouse_->Down(ToVizButton(button), ToVizModifiers(shift), x, y, ctx);
  const bool clicked = slot != watermarkSlot_;
  // The new slot is stored before the commands run.
  watermarkSlot_ = static_cast<uint16_t>(slot);
  RunVizCommands(commands);
  // A watermark click also triggers a redraw after the commands.
  if (clicked) ComposeNow();
}

void TfrmMain::pbVizMouseUp(TObject*, TMouseButton button, TShiftState shift, int x, int y) {
  const VizMouseContext ctx = MakeVizMouseContext();
  RunVizCommands(vizMouse_->Up(ToVizButton(button), ToVizModifiers(shift), x, y, ctx));
}

void TfrmMain::pbVizMouseMove(TObject*, TShiftState shift, int x, int y) {
  VizMouseContext ctx = MakeVizMouseContext();
  int slot = watermarkSlot_;
  ctx.watermarkSlot = &slot;  // read only: the link shows the hand
  RunVizCommands(vizMouse_->Move(x, y, ToVizModifiers(shift), ctx));
}

void TfrmMain::pbVizMouseEnter(TObject*) {
  const VizMouseContext ctx = MakeVizMouseContext();
  // Enter gives no coordinates, so the current cursor position is mapped into pbViz.
  const QPoint at = pbViz->mapFromGlobal(QCursor::pos());
  RunVizCommands(vizMouse_->Enter(at.x(), at.y(), ctx));
}

void TfrmMain::pbVizMouseLeave(TObject*) {
  const VizMouseContext ctx = MakeVizMouseContext();
  // Leave needs no position, only the context.
  RunVizCommands(vizMouse_->Leave(ctx));
}

}  // namespace mainwin
