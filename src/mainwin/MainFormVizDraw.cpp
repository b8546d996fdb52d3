// Drawing the visualisation: the waveform picture, the composed frame on
// pbViz, the analyzer, the level meter on pbLevelMeter, the paused cursor's
// blink, and the tick that drives them.
//
// Three real-time timers set the window's events A, B (display rate) and C
// (20 Hz). A's ticks also raise one CoalescedTick, whose post sends
// WM_MAIN_VIZ_TICK; at most one such message waits at a time, so a main
// thread that was blocked finds one tick, not a backlog. The message and
// the idle hook run VisualizationTick, which polls the events. Once the
// stream has stayed stopped for a while the timers are parked at a slow
// watch rate (VizPacer); anything that changes the picture wakes them.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "audio/LoopRegion.h"
#include "audio/PeakTypes.h"
#include "audio/PlayPosition.h"
#include "controls/ImageBox.h"
#include "core/CoalescedTick.h"
#include "core/EventRealTimer.h"
#include "core/SharedObjects.h"
#include "mainwin/MainForm.h"
#include "mainwin/MainFormVizSide.h"
#include "mainwin/MainThreadCheck.h"
#include "platform/forms/VclUtils.h"
#include "platform/messages/AppMessages.h"
#include "render/GoAnalyzer.h"
#include "render/GoLevelMeter.h"
#include "render/VizCompositor.h"
#include "render/VizMouse.h"
#include "render/WaveformRenderer.h"

namespace mainwin {

using namespace core;
using namespace forms;
using namespace render;
using namespace audio;

namespace {

bool ShowsWaveform(int vizType) { return vizType == 1 || vizType == 2; }
bool ShowsAnalyzer(int vizType) { return vizType == 3 || vizType == 4; }

// Makes the object's surface the box's size; false when it has none.
bool FitSurface(GraphicsObject& object, TPaintBox& box) {
  const int w = std::max(1, box.ClientWidth());
  const int h = std::max(1, box.ClientHeight());
  if (object.IsReady() && object.GetWidth() == w && object.GetHeight() == h) return true;
  object.Resize(w, h, false);
  return object.IsReady();
}

}  // namespace

void TfrmMain::VizSideDeleter::operator()(VizSide* side) const { delete side; }

void TfrmMain::AttachVisualization() {
  mainwin::CheckMainThread("AttachVisualization");
  if (vizSide_) return;
  vizSide_.reset(new VizSide(*this));
  vizSide_->kind = KindColoursFor(*theme_, 0);
  vizSide_->HookTimers();
  vizSide_->StopOwnTimers();
  updateWaveformShapeTimer->SetInterval(VizSide::kShapeMs);
}

void TfrmMain::DetachVisualization() {
  if (!vizSide_) return;
  vizSide_->UnhookTimers();
  vizSide_.reset();
}

// ---- The tick ------------------------------------------------------------------

void TfrmMain::OnVisualizationTickMessage() {
  if (!vizSide_) return;
  vizSide_->tick.Take();
  VisualizationTick();
  // Paced on the timers' ticks only: the idle hook's ticks follow any event,
  // and the parked watch work (a repaint) would feed them.
  if (!QuitRequested()) PaceVisualization();
}

void TfrmMain::VisualizationTick(VizTickWork work) {
  if (!vizSide_ || !eventA_) return;
  RunVisualizationTick(*vizSide_, {*eventA_, *eventB_, *eventC_}, work);
}

// After each of the timers' ticks: the timers' pace, and the main-thread
// timers the tick stands in for. The waveform shape, the time display and
// the taskbar and media status ride the tick (every 50, 50 and 100 ms while
// the timers run, each watch tick while parked) instead of waking the main
// thread on timers of their own; the blink timer runs only while it has
// something to do: a paused cursor, an A-B glyph, or the frame of a
// stopped stream (the hover line's timeout), the last two not while parked.
void TfrmMain::PaceVisualization() {
  VizSide& side = *vizSide_;
  if (updateWaveformShapeTimer) updateWaveformShapeTimer->SetEnabled(false);
  if (side.pacer.Parked() || side.shapePace.Poll()) updateWaveformShapeTimerTimer(nullptr);
  side.RunOwnTimers(side.pacer.Parked());
  side.StopTimerCOnceSet();
  const bool abBlinks = ABState() == 1 || ABState() == 2;
  const bool stopped = side.StreamStopped();
  const bool paused = !stopped && side.StreamPaused();
  VizPacer::TickState state;
  state.playing = !stopped && !paused;
  state.blinking = abBlinks || (vizMouse_ && vizMouse_->HoverShown());
  side.Pace(side.pacer.AfterTick(state));
  if (blinkTimer)
    blinkTimer->SetEnabled(paused || (!side.pacer.Parked() && (stopped || abBlinks)));
}

void TfrmMain::WakeVisualization() {
  if (vizSide_) vizSide_->Pace(vizSide_->pacer.Wake());
}

bool TfrmMain::VisualizationParked() const { return vizSide_ && vizSide_->pacer.Parked(); }

void TfrmMain::appEventsIdle(TObject*, bool& done) {
  VisualizationTick();
  done = true;
}

void TfrmMain::highResTimerTimer(TObject*) { VisualizationTick(); }

// ---- Waveform picture and frame --------------------------------------------

bool TfrmMain::RenderWaveformBitmap(bool force) {
  if (!vizBitmapReady_ || !vizBitmap_ || !waveform_) return false;
  waveform_->SetVisibleRange(visibleFrom_, visibleTo_);
  waveform_->SetRmsMode(pmOptRMSMode && pmOptRMSMode->Checked());
  return waveform_->Render(force, playingKey_, vizBitmap_->Width(), vizBitmap_->Height());
}

void TfrmMain::updateWaveformShapeTimerTimer(TObject*) {
  if (RenderWaveformBitmap(false)) ComposeNow();
}

// Also after a theme (re)load: the kind colours and the meter follow it.
void TfrmMain::RedrawWaveform() {
  UpdateKindColours();
  if (vizSide_) vizSide_->ForgetMeter();
  RenderWaveformBitmap(true);
  ComposeNow();
  RenderAnalyzer();
}

double TfrmMain::GetPlayPositionX(double width) const {
  const BassStream* stream = player_ ? player_->GetCurrentStream() : nullptr;
  uint64_t position = 0;
  if (!stream || !stream->IsActive() || !stream->GetPosition(position)) return -1.0;
  const uint64_t length = stream->GetLengthBytes64();
  if (length == 0) return -1.0;
  return PositionToX(width, static_cast<double>(position) / static_cast<double>(length));
}

double TfrmMain::PlayPositionBytes() const { return vizSide_ ? vizSide_->position.Shown() : -1.0; }
bool TfrmMain::CursorBlinkOff() const { return cursorBlink_ && cursorBlink_->Off(); }

VizFrame TfrmMain::MakeVizFrame() const {
  VizFrame f;
  const QImage& picture = waveform_->GetPicture();
  if (!picture.isNull()) f.waveform = &picture;
  if (const BassStream* stream = player_->GetCurrentStream(); stream && stream->HasChannel()) {
    f.lengthBytes = stream->GetLengthBytes64();
    f.lengthSeconds = stream->GetLengthSeconds();
    f.paused = stream->IsPaused();
    uint64_t position = 0;
    if (stream->IsActive() && f.lengthBytes > 0 && stream->GetPosition(position)) {
      f.playFraction =
          std::clamp(static_cast<double>(position) / static_cast<double>(f.lengthBytes), 0.0, 1.0);
      f.positionSeconds = f.playFraction * f.lengthSeconds;
    }
  }
  f.blinkOff = cursorBlink_->Off();
  f.playPositionBytes = vizSide_->position.Shown();
  f.waveformFlags = viz_.waveformFlags;
  f.shadeColour = vizSide_->kind.shade;
  if (selection_) {
    f.selectionStart = selection_->Start();
    f.selectionEnd = selection_->End();
    // A handle is dragged while the button that grabbed it is held.
    f.draggingHandle = selection_->AdjustingByMouse() && vizMouse_ && vizMouse_->Pressed();
  }
  f.abState = ABState();
  f.stopAfterCurrent = StopMode() == 1;
  f.loop = PlayMode() == 1;
  if (vizMouse_) {
    f.hoverShown = vizMouse_->HoverShown();
    f.hoverX = vizMouse_->HoverX();
    f.hoveredHandle = vizMouse_->HoveredHandle();
  }
  return f;
}

void TfrmMain::ComposeFrame(bool now) {
  if (!vizSide_ || !ShowsWaveform(viz_.vizType) || !vizBitmapReady_ || !vizBitmap_) return;
  if (GetGlobalEvent(kEventQuit).IsSet()) return;  // the window is closing
  QImage& target = vizBitmap_->Image();
  if (target.isNull()) return;
  if (vizMouse_) vizMouse_->UpdateMarkerColumns(pbViz->ClientWidth());
  const VizFrame frame = MakeVizFrame();
  int slot = watermarkSlot_;
  const bool drew = now ? vizSide_->compositor.ComposeNow(target, frame, slot)
                        : vizSide_->compositor.Compose(target, frame, slot);
  watermarkSlot_ = static_cast<uint16_t>(slot);
  if (drew) vizSide_->vizBox.SetImage(target, vizSide_->compositor.Changed());
}

void TfrmMain::ComposeVisualization() { ComposeFrame(false); }
// The boxes paint the last image handed to them (TImageBox).
void TfrmMain::pbVizPaint(TObject*) { ComposeVisualization(); }
void TfrmMain::ComposeNow() {
  WakeVisualization();
  ComposeFrame(true);
}

const QImage& TfrmMain::VizImageShown() const {
  static const QImage kNone;
  return vizSide_ ? vizSide_->vizBox.Image() : kNone;
}

const QImage& TfrmMain::LevelMeterImageShown() const {
  static const QImage kNone;
  return vizSide_ ? vizSide_->meterBox.Image() : kNone;
}

// ---- Analyzer and level meter ------------------------------------------------

void TfrmMain::RenderAnalyzer() {
  if (!vizSide_ || !analyzer_ || !ShowsAnalyzer(viz_.vizType)) return;
  if (!analyzerDebounce_->Poll()) return;
  if (!FitSurface(*analyzer_, *pbViz)) return;
  analyzer_->SetBandWidth(static_cast<float>(GetPlayPositionX(pbViz->ClientWidth())));
  analyzer_->SetBandColor(vizSide_->kind.layer);
  analyzer_->Render();
  analyzer_->BlitTo(&vizSide_->vizBox);
}

void TfrmMain::SetAnalyzerLinearAxis(bool linear) {
  if (analyzer_) analyzer_->SetLinearAxis(linear);
}

bool TfrmMain::IsTrackerMusic() const {
  const BassStream* stream = player_ ? player_->GetCurrentStream() : nullptr;
  return stream && stream->HasChannel() && stream->GetContentClass() == 3;
}

void TfrmMain::DrawLevelMeter() {
  if (!vizSide_ || !levelMeter_ || !IsLevelMeterVisible()) return;
  if (!FitSurface(*levelMeter_, *pbLevelMeter)) return;
  if (!vizSide_->MeterChanged(*levelMeter_)) return;
  levelMeter_->Render();
  levelMeter_->BlitTo(&vizSide_->meterBox);
}

// ---- Kind colours and the blink --------------------------------------------------

void TfrmMain::UpdateKindColours() {
  if (!vizSide_) return;
  WakeVisualization();
  const BassStream* stream = player_ ? player_->GetCurrentStream() : nullptr;
  const int kind = stream && stream->HasChannel() ? stream->GetContentClass() : 0;
  vizSide_->kind = KindColoursFor(*theme_, kind);
}

void TfrmMain::RestartCursorBlink(bool off) { cursorBlink_->Restart(off); }

// Every 70 ms while it has something to do (PaceVisualization); each 400 ms
// period toggles the paused cursor and, while an
// A-B point is set, the A-B button's glyph.
void TfrmMain::blinkTimerTimer(TObject*) {
  if (!vizSide_) return;
  // The ticks compose only while a stream runs; a frame that changed while
  // nothing plays (the hover's 10 s timeout) still shows.
  if (vizSide_->StreamStopped()) ComposeVisualization();
  const BassStream* stream = player_ ? player_->GetCurrentStream() : nullptr;
  const bool paused = stream && stream->HasChannel() && stream->IsPaused();
  // The blink alone does not wake the parked timers: it composes at once.
  if (cursorBlink_->Poll(paused)) ComposeFrame(true);
  if (!cursorBlink_->PeriodEnded()) return;
  if (ABState() == 1 || ABState() == 2) {
    vizSide_->abBlinkOn = !vizSide_->abBlinkOn;
    BlinkABRepeatGlyph(vizSide_->abBlinkOn);
  }
}

}  // namespace mainwin
