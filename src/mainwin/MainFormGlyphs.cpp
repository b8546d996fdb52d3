// The window's buttons as pictures: the transport and mode buttons show
// their glyph alone and keep their caption as the hint; the parts of the
// transport bar the window does not offer are hidden, and the bar grows to
// a second row when the window is too narrow for one.
#include <numeric>

#include "mainwin/MainForm.h"
#include "platform/forms/VclUtils.h"

namespace {

constexpr int kTransportPadding = 4;  // around the buttons of each half of the bar
constexpr int kTransportRow = 28;     // a button's height
constexpr int kMarkerSpacer = 4;

// A missing picture leaves the caption as it is: the button still reads.
void ShowGlyphOnly(TSpeedButton* button, const QImage& glyph) {
  if (!button || glyph.isNull()) return;
  if (button->Hint().empty()) button->SetHint(button->Caption());
  button->SetCaption(L"");
  button->SetShowHint(true);
  button->SetGlyph(glyph);
}

// The width the flow panel's visible children take in one row.
int OneRowWidth(TWinControl* flow) {
  int width = 2 * flow->BorderWidth();
  for (int i = 0; i < flow->ControlCount(); ++i)
    if (TControl* c = flow->Controls(i); c->Visible()) width += c->Width();
  return width;
}

}  // namespace

void TfrmMain::SetButtonGlyph(TSpeedButton* button, const std::wstring& name,
                              const std::wstring& hint) {
  ShowGlyphOnly(button, vclutils::LoadPngImage(name));
  if (button && !hint.empty()) button->SetHint(hint);
}

void TfrmMain::ApplyButtonGlyphs() {
  const std::pair<TSpeedButton*, const wchar_t*> glyphs[] = {
      {btnMenu, L"menu"},
      {btnTransPrevious, L"previous"},
      {btnTransPlay, L"play"},
      {btnTransPause, L"pause"},
      {btnTransStop, L"stop"},
      {btnTransNext, L"next"},
      {btnTransStopMode, L"stop_mode"},
      {btnTransLoop, L"loop"},
      {btnTransMaintainPosition, L"maintain_position"},
      {btnTransMute, L"mute"},
      {btnTransRescan, L"rescan"},
      {btnTransLocationHistory, L"location_history"},
  };
  for (const auto& [button, name] : glyphs) SetButtonGlyph(button, name, L"");
}

void TfrmMain::ArrangeTransportBar() {
  // The folder buttons belong to the hidden folder strip; the mono, editor
  // and history buttons are not offered in the bar.
  for (TSpeedButton* hidden : {btnTransPreviousFolder.data(), btnTransNextFolder.data(),
                               btnTransMonoMerge.data(), btnTransMonoMix.data(), btnTransEdit.data(),
                               btnTransLocationHistory.data()})
    hidden->Hide();
  fpanMarkersLeft->SetWidth(kMarkerSpacer);
  fpanMarkersRight->SetWidth(kMarkerSpacer);
  FlowPanel2->SetWidth(kMarkerSpacer);
  for (TFlowPanel* half : {fpanTransLeft.data(), fpanTransRight.data()})
    half->SetBorderWidth(kTransportPadding);
  fpanTransRight->OnResize = [this](TObject*) { FitTransportBar(); };
  FitTransportBar();
}

// The left half takes what its buttons need; the right half wraps to a
// second row when the rest of the width is too small for it.
void TfrmMain::FitTransportBar() {
  const int left = OneRowWidth(fpanTransLeft);
  if (fpanTransLeft->Width() != left) fpanTransLeft->SetWidth(left);
  const bool oneRow = OneRowWidth(fpanTransRight) <= panTrans->ClientWidth() - left;
  const int height = (oneRow ? 1 : 2) * kTransportRow + 2 * kTransportPadding;
  if (panTrans->Height() != height) panTrans->SetHeight(height);
}
