// The visualisation menus and buttons: the type, waveform-style,
// analyzer-style and flag items of the main menu, the visualisation-type
// button, the mono merge and mix buttons, the vertical zoom panel and the
// pitch-distribution panel. Every change goes through VizController.
#include <QImage>

#include "mainwin/MainForm.h"
#include "mainwin/PitchDistCell.h"
#include "render/Theme.h"
#include "render/ThemeElements.h"

namespace mainwin {

using namespace canvas;
using namespace forms;
using namespace render;

namespace {

// The analyzer-flag bit that the solid-background item flips with XOR; each click changes only
// this bit and leaves the other analyzer flags as they were.
constexpr std::uint32_t kAnalyzerSolidBg = 0x100;
// Row count given to the pitch grid in SetUpPitchDistribution.
constexpr int kPitchGridRows = 100;

// The pitch items the panel would show; nothing fills them in this version.
const std::vector<mainwin::PitchDistributionItem>& PitchItems() {
  // A function-local static, so the reference handed to LayoutPitchCell stays valid after this
  // returns; being empty, every cell is laid out from no items.
  static const std::vector<mainwin::PitchDistributionItem> items;
  return items;
}

QImage VizTypeGlyph(int id) {
  // Looks up ":/png/<id>" first and falls back to ":/png/viz_type_<id>"; for id 3 that is
  // ":/png/3", then ":/png/viz_type_3". When neither exists the null image is returned and handed
  // to the button as is.
  QImage glyph(QStringLiteral(":/png/%1").arg(id));
  if (glyph.isNull()) glyph = QImage(QStringLiteral(":/png/viz_type_%1").arg(id));
  return glyph;
}

}  // namespace

void TfrmMain::CycleVizType(bool forward, bool redraw) {
  vizController_->CycleVizType(forward, redraw);
}

void TfrmMain::SetVertZoomFactor(float factor, bool redraw) {
  vizController_->SetVertZoomFactor(factor, redraw);
}

// ---- Menu items ---------------------------------------------------------------

int TfrmMain::VizTypeOfItem(TObject* item) const {
  // MenuItem28 selects the same type as pmoVizEvents; any item not listed here, pmoVizWaveform
  // included, falls through to the waveform type.
  if (item == pmoVizEvents || item == MenuItem28) return vizEvents;
  if (item == pmoVizAnalyzerLog) return vizAnalyzerLog;
  if (item == pmoVizAnalyzerLin) return vizAnalyzerLin;
  return vizWaveform;
}

void TfrmMain::pmoVizCycleClick(TObject*) { CycleVizType(true, true); }
void TfrmMain::pmoVizTypeClick(TObject* Sender) { SelectVizType(VizTypeOfItem(Sender), true); }

void TfrmMain::pmoVizEventsModePitchClick(TObject*) {
  // The check is flipped first and then read back, so the mode passed on always matches the new
  // check mark.
  pmoVizEventsModePitch->SetChecked(!pmoVizEventsModePitch->Checked());
  SetEventsMode(pmoVizEventsModePitch->Checked() ? kEventsByPitch : kEventsByTrack, true);
}

void TfrmMain::pmoVizWaveformStyleClick(TObject* Sender) {
  // Maps each style item to its style; a Sender that matches none of them leaves the style
  // unchanged.
  const std::pair<TMenuItem*, int> styles[] = {
      {pmoVizWfsClassic, wfsClassic}, {pmoVizWfsInterlace, wfsInterlace},
      {pmoVizWfsPlain, wfsPlain},     {pmoVizWfsSolid, wfsSolid},
      {pmoVizWfsSolidLevels, wfsSolidLevels}, {pmoVizWfsOutline, wfsOutline}};
  for (const auto& [item, style] : styles)
    if (item == Sender) SetWaveformStyle(style, true);
}

void TfrmMain::pmoVizAnalyzerStyleClick(TObject* Sender) {
  // Any sender other than the outline item selects style 0, the solid analyzer.
  SetAnalyzerStyle(Sender == pmoVizAnsOutline ? 1 : 0, true);
}

void TfrmMain::pmoVizNoShadePlayedClick(TObject*) {
  // The check and the flag are flipped separately, so they stay in step only because
  // CheckVizMenuItems set the check from the flags at the start.
  pmoVizNoShadePlayed->SetChecked(!pmoVizNoShadePlayed->Checked());
  SetWaveformFlags(viz_.waveformFlags ^ kWaveformNoPlayedShade, true);
}

void TfrmMain::pmoVizSolidWaveformBgClick(TObject*) {
  pmoVizSolidWaveformBg->SetChecked(!pmoVizSolidWaveformBg->Checked());
  SetWaveformFlags(viz_.waveformFlags ^ kWaveformSolidBg, true);
}

void TfrmMain::pmoVizSolidAnalyzerBgClick(TObject*) {
  pmoVizSolidAnalyzerBg->SetChecked(!pmoVizSolidAnalyzerBg->Checked());
  SetAnalyzerFlags(AnalyzerFlags() ^ kAnalyzerSolidBg, true);
}

void TfrmMain::pmoVizHideMouseCursorClick(TObject*) {
  pmoVizHideMouseCursor->SetChecked(!pmoVizHideMouseCursor->Checked());
  SetVizFlags(viz_.vizFlags ^ kVizHideMouse);
}

// Its check only changes which values the peak scan keeps.
void TfrmMain::pmOptRMSModeClick(TObject*) { RedrawWaveform(); }

// The opening's visualisation check marks.
void TfrmMain::CheckVizMenuItems() {
  pmoVizEventsModePitch->SetChecked(viz_.eventsMode == kEventsByPitch);
  pmoVizNoShadePlayed->SetChecked((viz_.waveformFlags & kWaveformNoPlayedShade) != 0);
  pmoVizHideMouseCursor->SetChecked((viz_.vizFlags & kVizHideMouse) != 0);
  pmoVizWaveform->SetChecked(viz_.vizType == vizWaveform);
  pmoVizEvents->SetChecked(viz_.vizType == vizEvents);
  pmoVizAnalyzerLog->SetChecked(viz_.vizType == vizAnalyzerLog);
  pmoVizAnalyzerLin->SetChecked(viz_.vizType == vizAnalyzerLin);
  pmoVizWfsClassic->SetChecked(viz_.waveformStyle == wfsClassic);
  pmoVizWfsInterlace->SetChecked(viz_.waveformStyle == wfsInterlace);
  pmoVizWfsPlain->SetChecked(viz_.waveformStyle == wfsPlain);
  pmoVizWfsOutline->SetChecked(viz_.waveformStyle == wfsOutline);
  pmoVizAnsSolid->SetChecked(AnalyzerStyle() == 0);
  pmoVizAnsOutline->SetChecked(AnalyzerStyle() == 1);
}

// ---- Buttons ------------------------------------------------------------------

void TfrmMain::btnVizTypeMouseDown(TObject*, TMouseButton Button, TShiftState, int, int) {
  // While the panel is hidden, any button only shows it; cycling starts with the next press.
  if (!panViz->Visible()) {
    SetVizVisible(1, true);
    return;
  }
  // Left cycles forward and right backward; other buttons do nothing.
  if (Button == mbLeft) CycleVizType(true, true);
  if (Button == mbRight) CycleVizType(false, true);
}

// One group (613) in which both may be up: the settings decide, the
// buttons follow them.
void TfrmMain::PressMonoMerge() {
  vizController_->PressMonoMerge();
  // Both buttons are read back from the settings after the controller acts, so pressing one can
  // also raise or lower the other.
  btnTransMonoMerge->SetDown(viz_.IsMonoMergeDown());
  btnTransMonoMix->SetDown(viz_.IsMonoMixDown());
}

void TfrmMain::PressMonoMix() {
  vizController_->PressMonoMix();
  btnTransMonoMerge->SetDown(viz_.IsMonoMergeDown());
  btnTransMonoMix->SetDown(viz_.IsMonoMixDown());
}

void TfrmMain::ResetVertZoom() { SetVertZoomFactor(1.0f, true); }

void TfrmMain::ApplyVizTypeButton(const VizTypeButton& button) {
  btnVizType->SetGlyph(VizTypeGlyph(button.glyph));
  btnVizType->SetHint(button.hint);
  btnVizType->SetShowHint(true);
}

void TfrmMain::ApplyVertZoomText(const std::wstring& text) { panVertZoomFactor->SetCaption(text); }

// ---- Pitch distribution ---------------------------------------------------------

void TfrmMain::SetUpPitchDistribution() {
  dgPitchDist->SetColCount(1);
  // One column as wide as the grid's client area.
  dgPitchDist->SetDefaultColWidth(dgPitchDist->ClientWidth());
  dgPitchDist->SetRowCount(kPitchGridRows);
  labPitchDistClose->SetCaption(L"");
}

void TfrmMain::HidePitchDistributionPanel() {
  panPitchDist->Hide();
  // The relayout lets the remaining panels take the space the hidden panel leaves.
  PostRelayout();
}

void TfrmMain::labPitchDistCloseMouseDown(TObject*, TMouseButton Button, TShiftState, int, int) {
  // Only the right button closes the panel.
  if (Button == mbRight) HidePitchDistribution();
}

void TfrmMain::PaintPitchDistCell(int col, int row, const TRect& rect) {
  TCanvas* canvas = dgPitchDist->Canvas();
  if (!canvas || !theme_) return;
  const Theme& theme = *theme_;
  // The whole cell is filled first, so nothing from an earlier paint shows through.
  canvas->Brush.Color = theme.GetColor(ThemeElement::PitchDistBg);
  canvas->Brush.Style = bsSolid;
  canvas->FillRect(rect);
  canvas->Font.Color = theme.GetColor(ThemeElement::PitchDistText);
  const mainwin::PitchCellLayout cell =
      mainwin::LayoutPitchCell(col, row, rect.Left, rect.Width(), PitchItems());
  // Centres the text vertically: a 20-pixel cell with 14-pixel text starts 3 pixels below the top.
  const int textTop = rect.Top + (rect.Height() - canvas->TextHeight(L"Hz")) / 2;
  canvas->Brush.Style = bsClear;
  // The bar and both texts are drawn only when the layout gives the cell a bar edge; otherwise
  // only the waiting text can show.
  if (cell.barRight) {
    canvas->Brush.Style = bsSolid;
    canvas->Brush.Color = theme.GetColor(ThemeElement::PitchDistBar);
    // The bar stops kPitchBarBottomGap pixels above the bottom, leaving room for the grid line
    // drawn below.
    canvas->FillRect(TRect(rect.Left, rect.Top, *cell.barRight,
                           rect.Bottom - mainwin::kPitchBarBottomGap));
    canvas->Brush.Style = bsClear;
    canvas->TextOut(rect.Left + mainwin::kPitchNoteLeft, textTop, cell.noteName);
    // Right-aligns the frequency: its left edge is the cell's right minus the margin minus the
    // text's width.
    canvas->TextOut(rect.Right - mainwin::kPitchFrequencyRight -
                        canvas->TextWidth(cell.frequencyText),
                    textTop, cell.frequencyText);
  }
  if (!cell.waitingText.empty())
    canvas->TextOut(rect.Left + mainwin::kPitchWaitingLeft, textTop, cell.waitingText);
  canvas->Pen.Color = theme.GetColor(ThemeElement::PitchDistGrid);
  // Draws the cell's bottom line and then its right line upward; together across cells they form
  // the grid.
  canvas->MoveTo(rect.Left, rect.Bottom - 1);
  canvas->LineTo(rect.Right - 1, rect.Bottom - 1);
  canvas->LineTo(rect.Right - 1, rect.Top - 1);
}

}  // namespace mainwin
