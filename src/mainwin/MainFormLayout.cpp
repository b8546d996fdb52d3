// Panels shown, hidden or toggled, the volume bar's width, the theme, and
// the visualisation surfaces. The theming and the window-drag handlers are
// completed with the rest of the layout.
#include "controls/VolumeBar.h"
#include "core/Paths.h"
#include "mainwin/MainForm.h"
#include "platform/forms/VclUtils.h"
#include "platform/messages/AppMessages.h"
#include "mainwin/MainFormInput.h"
#include "render/Theme.h"
#include "render/ThemeElements.h"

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

void TfrmMain::SetVizVisible(int value, bool) {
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
    vclutils::AutoFreeze freeze(panMain);
    if (splitterLeft->Visible() != show) {
      splitterLeft->SetVisible(show);
      changed = true;
    }
    if (panLeft->Visible() != show) {
      panLeft->SetVisible(show);
      changed = true;
    }
    imgFooterLeftPanel->SetVisible(
        vclutils::LoadPngResource(imgFooterLeftPanel, show ? L"footer_lpanel_on" : L"footer_lpanel_off"));
  }
  if (changed) AutoAlignFileColumns(false);
}

void TfrmMain::HideRightPanel() {
  if (panRight->Visible()) panRight->Hide();
  if (splitterRight->Visible()) splitterRight->Hide();
  imgFooterRightPanel->SetVisible(vclutils::LoadPngResource(imgFooterRightPanel, L"footer_rpanel_off"));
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
}

bool TfrmMain::LoadTheme() { return theme_->Load(GetAppPath(L"themes/ridiv/theme.ini")); }
namespace {

using TE = ThemeElement;

// A divider line: shown only when the theme defines its element.
void ApplyDivider(const Theme& theme, TShape* line, TE element) {
  line->SetVisible(theme.IsDefined(element));
  line->SetBrushColor(theme.GetColor(element));
}

void ApplyPanel(const Theme& theme, TControl* panel, TE background, TE text = TE::None) {
  panel->SetColor(theme.GetColor(background));
  if (text != TE::None) panel->SetFontColor(theme.GetColor(text));
}

}  // namespace

void TfrmMain::ApplyTheme(bool freeze) {
  vclutils::AutoFreeze frozen;
  if (freeze) frozen.Freeze(this);
  const Theme& theme = *theme_;
  for (TControl* panel : {static_cast<TControl*>(panMain.data()), static_cast<TControl*>(panLeft.data()),
                          static_cast<TControl*>(panMiddle.data())})
    ApplyPanel(theme, panel, TE::MainBg);
  ApplyPanel(theme, panHeader, TE::HeaderBg);
  ApplyPanel(theme, panHeaderLogo, TE::HeaderBg);
  labHeaderState->SetFontColor(theme.GetColor(TE::HeaderStateText));
  labHeaderFileName->SetFontColor(theme.GetColor(TE::HeaderFileNameText));
  labHeaderDuration->SetFontColor(theme.GetColor(TE::HeaderDurationText));
  ApplyDivider(theme, shpHeaderDivider, TE::HeaderDivider);
  ApplyPanel(theme, panInfoBar, TE::InfoBarBg, TE::InfoBarText);
  labInfoDonate->SetFontColor(theme.GetColor(TE::InfoBarLightText));
  ApplyPanel(theme, panTrans, TE::TransportBg, TE::TransportText);
  for (TControl* part : {static_cast<TControl*>(fpanTransLeft.data()),
                         static_cast<TControl*>(fpanTransRight.data()),
                         static_cast<TControl*>(fpanProRight.data())})
    ApplyPanel(theme, part, TE::TransportBg);
  ApplyPanel(theme, panPro, TE::TransportBg, TE::TransportText);
  ApplyDivider(theme, shpTransportDivider, TE::TransportDivider);
  ApplyPanel(theme, splitterLeft, TE::SplitterLeftBg);
  ApplyPanel(theme, splitterRight, TE::SplitterRightBg);
  ApplyPanel(theme, splitterViz, TE::SplitterVizBg);
  ApplyDivider(theme, shpFooterDivider, TE::FooterDivider);
  ApplyPanel(theme, panFooter, TE::FooterBg, TE::FooterText);
  // The footer's notice keeps its own colours over the panel's.
  Input().footer.ApplyColors();
  volumeBar_->ShowValueText(freeze ? 5000 : 0);
}

void TfrmMain::LoadHeaderImages() {
  vclutils::LoadPngResource(imgHeaderLogo, L"header_logo");
  imgHeaderEdition->SetVisible(vclutils::LoadPngResource(imgHeaderEdition, L"header_edition_special"));
}
void TfrmMain::ConfigureTree(QWidget*, int) {}
void TfrmMain::ApplyTreeColors(QWidget*, int) {}

bool TfrmMain::CreateVizBitmap(bool reuse) {
  const int width = pbViz->Width();
  const int height = pbViz->Height();
  if (GetMainFormHooks().allowVizBitmap && !GetMainFormHooks().allowVizBitmap(width, height))
    return false;
  vizBitmapReady_ = vclutils::PrepareBitmap(vizBitmap_, width, height, reuse) || vizBitmapReady_;
  return vizBitmapReady_;
}

bool TfrmMain::ResizeVizSurfaces(bool reuse) { return CreateVizBitmap(reuse); }

void TfrmMain::PostRelayout() { messages::PostToMainWindow(messages::WM_MAIN_RELAYOUT); }

void TfrmMain::PostAutoAlignColumns(bool warn) {
  messages::PostToMainWindow(messages::WM_MAIN_CHECK_COLUMN_FIT, warn ? 1 : 0);
}

// Window drag, hover tracking and the header's details.
void TfrmMain::panHeaderMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TfrmMain::panHeaderTextMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TfrmMain::panInfoBarMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TfrmMain::fpanTransLeftMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TfrmMain::fpanTransRightMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TfrmMain::panFooterMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TfrmMain::panHeaderDblClick(TObject*) {}
void TfrmMain::panHeaderMouseEnter(TObject*) {}
void TfrmMain::panInfoBarMouseEnter(TObject*) {}
void TfrmMain::panTransMouseEnter(TObject*) {}
void TfrmMain::panFooterMouseEnter(TObject*) {}
void TfrmMain::panCompactSeekBarMouseEnter(TObject*) {}
void TfrmMain::panCompactSeekBarMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TfrmMain::panHeaderTextResize(TObject*) {}
void TfrmMain::labHeaderFileNameClick(TObject*) {}
void TfrmMain::labHeaderFileNameMouseEnter(TObject*) {}
void TfrmMain::labHeaderFileNameMouseLeave(TObject*) {}
void TfrmMain::labInfoDonateClick(TObject*) {}
void TfrmMain::labInfoDonateMouseEnter(TObject*) {}
void TfrmMain::labInfoDonateMouseLeave(TObject*) {}
void TfrmMain::imgHeaderLogoClick(TObject*) {}
void TfrmMain::Splitter1Moved(TObject*) {}
void TfrmMain::splitterVizMoved(TObject*) {}
void TfrmMain::splitterVizPaint(TObject*) {}
void TfrmMain::splitterLeftMoved(TObject*) {}
void TfrmMain::pcLeftEnter(TObject*) {}
void TfrmMain::pcLeftExit(TObject*) {}
void TfrmMain::pcMiddleEnter(TObject*) {}
void TfrmMain::pcMiddleExit(TObject*) {}
void TfrmMain::pcRightEnter(TObject*) {}
void TfrmMain::pcRightExit(TObject*) {}
void TfrmMain::pcMiddleDrawTab(TObject*, int, const TRect&, bool) {}
void TfrmMain::shpFocusMiddleMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TfrmMain::imgFooterLeftPanelMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TfrmMain::imgFooterRightPanelMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TfrmMain::fpanFooterCrumbsClick(TObject*) {}
void TfrmMain::themeReloadTimerTimer(TObject*) {
  if (theme_->IsLoaded() && theme_->FileChanged())
    messages::PostToMainWindow(messages::WM_MAIN_RELOAD_THEME);
}
void TfrmMain::windowTimerTimer(TObject*) { UpdateTaskbarState(); }
void TfrmMain::FormMouseLeave(TObject*) {}
void TfrmMain::Button3Click(TObject*) {}
