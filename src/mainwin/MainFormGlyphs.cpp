// The window's buttons as pictures: the transport and mode buttons show
// their glyph alone and keep their caption as the hint; the parts of the
// transport bar the window does not offer are hidden, and the bar's right
// half moves to a second row when the window is too narrow for one.
#include <QMetaObject>

#include "mainwin/MainForm.h"
#include "platform/forms/VclUtils.h"

namespace mainwin {

using namespace forms;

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
  ShowGlyphOnly(button, forms::LoadPngImage(name));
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

void TfrmMain::LoadKindGlyphs() {
  if (!imgListGlyphs) return;
  imgListGlyphs->Clear();
  for (int i = 0; i < kKindGlyphCount; ++i)
    imgListGlyphs->Add(forms::LoadPngImage(L"kind_" + std::to_wstring(i)));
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
  // Refitted after the layout pass that resized the half, not inside it.
  fpanTransRight->OnResize = [this](TObject*) {
    QMetaObject::invokeMethod(this, [this] { FitTransportBar(); }, Qt::QueuedConnection);
  };
  FitTransportBar();
}

// The left half takes what its buttons need and the right half the rest;
// when both do not fit side by side, the right half goes below the left.
void TfrmMain::FitTransportBar() {
  const int rowHeight = kTransportRow + 2 * kTransportPadding;
  const int left = OneRowWidth(fpanTransLeft);
  const bool oneRow = left + OneRowWidth(fpanTransRight) <= panTrans->ClientWidth();
  const TAlign align = oneRow ? alLeft : alTop;
  if (fpanTransLeft->Align() != align) fpanTransLeft->SetAlign(align);
  if (oneRow && fpanTransLeft->Width() != left) fpanTransLeft->SetWidth(left);
  if (!oneRow && fpanTransLeft->Height() != rowHeight) fpanTransLeft->SetHeight(rowHeight);
  const int height = oneRow ? rowHeight : 2 * rowHeight;
  if (panTrans->Height() != height) panTrans->SetHeight(height);
}

}  // namespace mainwin
