// The visualisation settings through the controller, with the window as its
// host, and the two scanner switches (global events 4 and 5). Rendering and
// composing come with the visualisation.
#include "core/SharedObjects.h"
#include "mainwin/MainForm.h"
#include "render/GoAnalyzer.h"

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
void TfrmMain::SetAnalyzerStyle(int style) {
  if (analyzer_) analyzer_->SetStyle(style);
}
void TfrmMain::SetAnalyzerFlags(std::uint32_t flags) {
  if (analyzer_) analyzer_->SetFlags(flags);
}
int TfrmMain::AnalyzerStyle() const { return analyzer_ ? analyzer_->GetStyle() : 0; }
uint32_t TfrmMain::AnalyzerFlags() const { return analyzer_ ? analyzer_->GetFlags() : 0; }

void TfrmMain::SetUsePeakCache(bool on) {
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
  visibleFrom_ = from;
  visibleTo_ = to;
}
void TfrmMain::ClearWaveformSuspended() {}
void TfrmMain::InitPitchDistribution() {}
void TfrmMain::HidePitchDistribution() { panPitchDist->Hide(); }

// The window as the controller's host.
bool TfrmMain::IsTrackerMusic() const { return false; }
void TfrmMain::RedrawWaveform() {}
void TfrmMain::ComposeNow() {}
void TfrmMain::RenderAnalyzer() {}
void TfrmMain::SetAnalyzerLinearAxis(bool) {}
void TfrmMain::ShowVizTypeButton(const VizTypeButton&) {}
void TfrmMain::ShowVertZoom(const std::wstring&) {}

void TfrmMain::pbVizPaint(TObject*) {}
void TfrmMain::pbVizMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TfrmMain::pbVizMouseUp(TObject*, TMouseButton, TShiftState, int, int) {}
void TfrmMain::pbVizMouseMove(TObject*, TShiftState, int, int) {}
void TfrmMain::pbVizMouseEnter(TObject*) {}
void TfrmMain::pbVizMouseLeave(TObject*) {}
void TfrmMain::pbLevelMeterPaint(TObject*) {}
void TfrmMain::pbLevelMeterMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TfrmMain::dgPitchDistDrawCell(TObject*, int, int, const TRect&, TGridDrawState) {}
void TfrmMain::labPitchDistCloseClick(TObject*) {}
void TfrmMain::panVertZoomFactorClick(TObject*) {}
void TfrmMain::panVertZoomFactorMouseEnter(TObject*) {}
void TfrmMain::btnVizTypeClick(TObject*) {}
void TfrmMain::btnTransMonoMergeClick(TObject*) {}
void TfrmMain::btnTransMonoMixClick(TObject*) {}
void TfrmMain::highResTimerTimer(TObject*) {}
void TfrmMain::updateWaveformShapeTimerTimer(TObject*) {}
