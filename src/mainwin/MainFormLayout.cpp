// Panels shown, hidden or toggled, the volume bar's width, the theme, and
// the visualisation surfaces. The theming and the window-drag handlers are
// completed with the rest of the layout.
#include <QFont>

#include "browse/BrowserFrame.h"
#include "controls/VolumeBar.h"
#include "core/Paths.h"
#include "mainwin/MainForm.h"
#include "platform/forms/VclUtils.h"
#include "platform/messages/AppMessages.h"
#include "mainwin/MainFormInput.h"
#include "mainwin/WebLinks.h"
#include "render/Theme.h"
#include "render/ThemeElements.h"

namespace mainwin {

using namespace canvas;
using namespace forms;
using namespace render;

namespace {

// 1 show, 0 hide, -1 toggle.
bool Resolve(int value, bool current) { return value < 0 ? !current : value != 0; }

}  // namespace

void TfrmMain::SetHeaderVisible(int value, bool relayout) {
  panHeader->SetTop(0);
  panHeader->SetVisible(Resolve(value, panHeader->Visible()));
  if (relayout) PostRelayout();
}

void TfrmMain::SetInfoBarVisible(int value, bool relayout) {
  panInfoBar->SetTop(panHeader->Visible() ? panHeader->Top() + panHeader->Height() : 0);
  panInfoBar->SetVisible(Resolve(value, panInfoBar->Visible()));
  if (relayout) PostRelayout();
}

void TfrmMain::SetFooterVisible(int value) {
  panFooter->SetVisible(Resolve(value, panFooter->Visible()));
}

void TfrmMain::SetLevelMeterVisible(int value, bool relayout) {
  pbLevelMeter->SetVisible(Resolve(value, IsLevelMeterVisible()));
  if (relayout) PostRelayout();
}

void TfrmMain::SetVizVisible(int value, bool freezeForm) {
  // Redraw waits until the panels have their new sizes.
  forms::AutoFreeze form, left, middle, right;
  if (freezeForm) {
    form.Freeze(this);
  } else {
    left.Freeze(pcLeft);
    middle.Freeze(pcMiddle);
    right.Freeze(pcRight);
  }
  UpdatePlayPosition(true);
  if (Resolve(value, panViz->Visible())) {
    PostRelayout();
    ComposeNow();
    panViz->Show();
    splitterViz->SetEnabled(true);
  } else {
    splitterViz->SetEnabled(false);
    panViz->Hide();
  }
}

void TfrmMain::SetTimeVisible(int value) {
  timeDisplay_->SetVisible(Resolve(value, timeDisplay_->Visible()));
}

void TfrmMain::SetFocusIndicatorsVisible(int value) {
  const bool show = Resolve(value, shpFocusMiddle->Visible());
  for (TShape* bar : {shpFocusLeft.data(), shpFocusMiddle.data(), shpFocusRight.data()})
    bar->SetVisible(show);
}

void TfrmMain::SetLeftPanelVisible(int value) {
  const bool show = Resolve(value, panLeft->Visible());
  bool changed = false;
  {
    forms::AutoFreeze freeze(panMain);
    if (splitterLeft->Visible() != show) {
      splitterLeft->SetVisible(show);
      changed = true;
    }
    if (panLeft->Visible() != show) {
      panLeft->SetVisible(show);
      changed = true;
    }
    imgFooterLeftPanel->SetVisible(forms::LoadPngResource(
        imgFooterLeftPanel, show ? L"footer_lpanel_on" : L"footer_lpanel_off"));
  }
  if (changed) AutoAlignFileColumns(false);
}

void TfrmMain::HideRightPanel() {
  if (panRight->Visible()) panRight->Hide();
  if (splitterRight->Visible()) splitterRight->Hide();
  imgFooterRightPanel->SetVisible(
      forms::LoadPngResource(imgFooterRightPanel, L"footer_rpanel_off"));
}

void TfrmMain::SetVolumeBar(int value, int width) {
  if (width == -1) {
    width = pmvCompactVolumeBar->Checked() ? 110 : 200;
  } else if (width <= 0) {
    width = 200;
    value = 0;
  }
  if (width != pbVolumeBar->Width()) pbVolumeBar->SetWidth(width);
  volumeBar_->SetVisible(Resolve(value, volumeBar_->Visible()));
  // Its half of the transport bar re-flowed; both halves may now fit in
  // one row, or no longer.
  FitTransportBar();
}

int TfrmMain::VizBitmapHeight() const { return vizBitmap_ ? vizBitmap_->Height() : 0; }

bool TfrmMain::CreateVizBitmap(bool reuse) {
  const int width = pbViz->Width();
  const int height = pbViz->Height();
  if (GetMainFormHooks().allowVizBitmap && !GetMainFormHooks().allowVizBitmap(width, height))
    return false;
  vizBitmapReady_ = forms::PrepareBitmap(vizBitmap_, width, height, reuse) || vizBitmapReady_;
  return vizBitmapReady_;
}

bool TfrmMain::ResizeVizSurfaces(bool reuse) { return CreateVizBitmap(reuse); }

void TfrmMain::PostRelayout() { messages::PostToMainWindow(messages::WM_MAIN_RELAYOUT); }

void TfrmMain::PostAutoAlignColumns(bool warn) {
  messages::PostToMainWindow(messages::WM_MAIN_CHECK_COLUMN_FIT, warn ? 1 : 0);
}

// ---- Window drag, hover, header, focus indicators, splitters ------------------------

namespace {

QObject* AsObject(TObject* sender) { return dynamic_cast<QObject*>(sender); }

}  // namespace

// A press on a bare panel moves the window, whichever button it was.
void TfrmMain::panHeaderMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  forms::StartWindowDrag(this);
}
void TfrmMain::panHeaderTextMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  forms::StartWindowDrag(this);
}
void TfrmMain::panInfoBarMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  forms::StartWindowDrag(this);
}
void TfrmMain::fpanTransLeftMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  forms::StartWindowDrag(this);
}
void TfrmMain::fpanTransRightMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  forms::StartWindowDrag(this);
}
void TfrmMain::panFooterMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  forms::StartWindowDrag(this);
}

// Only a window without a border: maximized becomes normal, else maximized.
void TfrmMain::panHeaderDblClick(TObject*) {
  if (BorderStyle() != bsNone) return;
  if (WindowState() == wsMaximized)
    forms::RestoreAndShow(this);
  else
    forms::ShowMaximized(this);
}

// The hovered control decides what the mouse wheel does.
void TfrmMain::panHeaderMouseEnter(TObject* sender) { SetHoveredControl(AsObject(sender)); }
void TfrmMain::panInfoBarMouseEnter(TObject* sender) { SetHoveredControl(AsObject(sender)); }
void TfrmMain::panTransMouseEnter(TObject*) { SetHoveredControl(panTrans); }
void TfrmMain::panFooterMouseEnter(TObject* sender) { SetHoveredControl(AsObject(sender)); }
void TfrmMain::panCompactSeekBarMouseEnter(TObject* sender) { SetHoveredControl(AsObject(sender)); }

// The file name reads as a link while it has text.
void TfrmMain::labHeaderFileNameMouseEnter(TObject*) {
  const bool link = !labHeaderFileName->Caption().empty();
  labHeaderFileName->SetCursor(link ? crHandPoint : crDefault);
  TFont font = labHeaderFileName->Font();
  font.Style = link ? (font.Style | fsUnderline) : (font.Style & ~fsUnderline);
  labHeaderFileName->SetFont(font);
}

void TfrmMain::labHeaderFileNameMouseLeave(TObject*) {
  TFont font = labHeaderFileName->Font();
  font.Style &= ~fsUnderline;
  labHeaderFileName->SetFont(font);
}

void TfrmMain::labHeaderFileNameClick(TObject*) { actEditBrowseActiveFileFolder->Execute(); }
void TfrmMain::labInfoDonateClick(TObject*) { OpenDonatePage(); }
void TfrmMain::labInfoDonateMouseEnter(TObject*) {
  labInfoDonate->SetFontColor(theme_->GetColor(ThemeElement::HeaderErrorText));
}
void TfrmMain::labInfoDonateMouseLeave(TObject*) {
  labInfoDonate->SetFontColor(theme_->GetColor(ThemeElement::InfoBarLightText));
}
void TfrmMain::imgHeaderLogoClick(TObject*) {
  OpenWebLink(L"Quorvel on the Interwebs", mainwin::links::Facebook(), LinkConfirmation::Ask);
}

// Focus indicators: the entered panel's bar lights, the others go quiet.
// Focus moves while the window is taken down too, when bars may be gone.
void TfrmMain::PaintFocusBar(TShape* bar, bool lit) {
  if (!bar || !theme_) return;
  bar->SetBrushColor(theme_->GetColor(lit ? ThemeElement::FocusBar : ThemeElement::FocusBarBg));
}
void TfrmMain::PaintFocusBars(TShape* lit) {
  for (TShape* bar : {shpFocusLeft.data(), shpFocusMiddle.data(), shpFocusRight.data()})
    PaintFocusBar(bar, bar == lit);
}
void TfrmMain::pcLeftEnter(TObject*) { PaintFocusBars(shpFocusLeft); }
void TfrmMain::pcMiddleEnter(TObject*) { PaintFocusBars(shpFocusMiddle); }
void TfrmMain::pcRightEnter(TObject*) { PaintFocusBars(shpFocusRight); }
void TfrmMain::pcLeftExit(TObject*) { PaintFocusBar(shpFocusLeft, false); }
void TfrmMain::pcMiddleExit(TObject*) { PaintFocusBar(shpFocusMiddle, false); }
void TfrmMain::pcRightExit(TObject*) { PaintFocusBar(shpFocusRight, false); }

void TfrmMain::shpFocusMiddleMouseDown(TObject* sender, TMouseButton, TShiftState, int, int) {
  if (sender == static_cast<TObject*>(shpFocusLeft.data())) {
    if (fmeBrowser) SafeSetFocus(fmeBrowser->vtFolders);
  } else if (sender == static_cast<TObject*>(shpFocusMiddle.data())) {
    SafeSetFocus(vtFiles);
  }
}

void TfrmMain::imgFooterLeftPanelMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  SetLeftPanelVisible(-1);
}
void TfrmMain::imgFooterRightPanelMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  HideRightPanel();
}

void TfrmMain::Splitter1Moved(TObject*) { PostRelayout(); }
// The visualisation's surfaces follow the panel's new height.
void TfrmMain::splitterVizMoved(TObject*) { PostRelayout(); }

// The cover box stays square, or half as high while the left panel is
// short (less than 2.8 times the box's width).
void TfrmMain::splitterLeftMoved(TObject*) {
  const int width = pbCover->Width();
  pbCover->SetHeight(panLeft->ClientHeight() / 2.8 < width ? width / 2 : width);
  pbCover->Invalidate();
  forms::AutoFreeze freeze(panMain);
  AutoAlignFileColumns(true);
}

void TfrmMain::themeReloadTimerTimer(TObject*) {
  if (theme_->IsLoaded() && theme_->FileChanged())
    messages::PostToMainWindow(messages::WM_MAIN_RELOAD_THEME);
}
// Changes made beside the window's routines (the volume bar's drag, the
// end of a fade) are published here at the latest.
void TfrmMain::windowTimerTimer(TObject*) {
  playback_->Changed();
  UpdateTaskbarState();
}
void TfrmMain::Button3Click(TObject*) { panPro->SetVisible(!panPro->Visible()); }

// ---- The panels' parts, once at construction ------------------------------------------

namespace {

// Room to the left of a label's text (the gaps between the header's words).
void Indent(TLabel* label, int left) { label->Widget()->setContentsMargins(left, 0, 4, 0); }

}  // namespace

void TfrmMain::ArrangePanels() {
  ApplyButtonGlyphs();
  ArrangeTransportBar();
  for (TLabel* label : {labHeaderState.data(), labHeaderFileName.data(), labHeaderDuration.data(),
                        labInfoFormat.data(), labInfoDonate.data(), labFooterText.data(),
                        labSleepTimer.data(), labSleepTimerAbort.data()})
    label->SetLayout(tlCenter);
  // "Abort" reads as a link: underlined (only that: face and size follow
  // the footer's), with the hand pointer.
  QFont underlined;
  underlined.setUnderline(true);
  labSleepTimerAbort->setFont(underlined);
  labSleepTimerAbort->SetCursor(crHandPoint);
  Indent(labHeaderState, 8);
  Indent(labHeaderFileName, 2);
  Indent(labHeaderDuration, 2);
  Indent(labInfoFormat, 8);
  Indent(labInfoDonate, 8);
  Indent(labFooterText, 4);
  // The header's pictures: the ones that loaded, side by side at the right.
  int logoWidth = 8;
  for (TImage* image : {imgHeaderLogo.data(), imgHeaderEdition.data(), imgHeaderFeature.data(),
                        TEMP_IMAGE.data()}) {
    image->SetVisible(image->Visible() && !image->Picture().isNull());
    image->SetCenter(true);
    if (image->Visible()) logoWidth += image->Width() + 4;
  }
  panHeaderLogo->SetWidth(logoWidth);
  for (TImage* image : {imgFooterLeftPanel.data(), imgFooterRightPanel.data()}) image->SetCenter(true);
  // Nothing draws a cover on this platform: the folder tree takes the room.
  pbCover->Hide();
}

}  // namespace mainwin
