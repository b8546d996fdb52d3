// The window's components, created in code in panel order with their names,
// alignment, sizes, initial visibility and translation tags.
#include <QComboBox>
#include <QListWidget>

#include "mainwin/MainForm.h"
#include "platform/treeview/TreeView.h"

namespace mainwin {

using namespace forms;

namespace {

// Sets the name and returns the same pointer, so a new control can be created and named in a
// single expression.
template <class T>
T* Named(T* control, const wchar_t* name) {
  control->SetName(name);
  return control;
}

// A control on parent with its alignment, size and visibility.
template <class T, class P>
T* Place(QPointer<T>& slot, P* parent, const wchar_t* name, TAlign align, int width, int height,
         bool visible = true) {
  T* control = Named(new T(parent), name);
  control->SetAlign(align);
  // A width or height of 0 or less keeps the control's current size on that side. For example,
  // Place(panHeader, this, ..., alTop, 0, 24) keeps the default width and sets the height to 24.
  control->SetBounds(0, 0, width > 0 ? width : control->Width(),
                     height > 0 ? height : control->Height());
  control->SetVisible(visible);
  // The slot is assigned only after name, alignment, bounds and visibility are set, so the member
  // never points to a half-configured control.
  slot = control;
  return control;
}

// Only the thickness across the split is set: the height for top or bottom splitters, and the
// width for every other alignment. The alignment itself goes to the constructor.
TSplitter* PlaceSplitter(QPointer<TSplitter>& slot, TWinControl* parent, const wchar_t* name,
                         TAlign align, int size) {
  auto* splitter = Named(new TSplitter(parent, align), name);
  if (align == alTop || align == alBottom)
    splitter->SetHeight(size);
  else
    splitter->SetWidth(size);
  slot = splitter;
  return splitter;
}

// The tag is stored as given. The browser, file list, history and library tabs get 1011 to 1014,
// while the playlists tab gets 0.
TTabSheet* PlaceTab(QPointer<TTabSheet>& slot, TPageControl* pages, const wchar_t* name,
                    const wchar_t* caption, int tag) {
  auto* tab = Named(new TTabSheet(pages), name);
  tab->SetCaption(caption);
  tab->Tag = tag;
  slot = tab;
  return tab;
}

// Every button made here is flat, 28 by 28, with no alignment. It is visible with tag 0 unless
// told otherwise, so hidden buttons must pass a tag explicitly to reach the visible argument.
TSpeedButton* PlaceButton(QPointer<TSpeedButton>& slot, TWinControl* parent, const wchar_t* name,
                          int tag = 0, bool visible = true) {
  TSpeedButton* button = Place(slot, parent, name, alNone, 28, 28, visible);
  button->SetFlat(true);
  button->Tag = tag;
  return button;
}

// The owner given to the item's constructor and the menu it is added under are separate. Every
// call in this file passes the form as owner and a popup's root or a submenu as parent.
TMenuItem* AddItem(QPointer<TMenuItem>& slot, TComponent* owner, TMenuItem* parent,
                   const wchar_t* name, const wchar_t* caption = L"") {
  auto* item = Named(new TMenuItem(owner), name);
  item->SetCaption(caption);
  parent->Add(item);
  slot = item;
  return item;
}

// The new menu is returned through the slot, so callers can chain Items() on it, as InitMenus
// does.
TPopupMenu* MakeMenu(QPointer<TPopupMenu>& slot, TComponent* owner, const wchar_t* name) {
  slot = Named(new TPopupMenu(owner), name);
  return slot;
}

// Returns the action so the caller can set fields on it directly, as the sleep method actions do
// with their tags.
TAction* MakeAction(QPointer<TAction>& slot, TActionList* list, const wchar_t* name) {
  slot = Named(new TAction(list), name);
  return slot;
}

// The interval and running state are fixed at creation. For example, windowTimer gets 100 and
// starts running, while highResTimer gets 10 and starts stopped.
TTimer* MakeTimer(QPointer<TTimer>& slot, TComponent* owner, const wchar_t* name, int interval,
                  bool enabled) {
  auto* timer = Named(new TTimer(owner), name);
  timer->SetInterval(interval);
  timer->SetEnabled(enabled);
  slot = timer;
  return timer;
}

// TreeView is a plain Qt widget, not a forms control. It is named with setObjectName and handed to
// the parent through InsertPlain with client alignment, rather than going through Place.
treeview::TreeView* PlaceTree(QPointer<treeview::TreeView>& slot, TWinControl* parent,
                              const wchar_t* name) {
  auto* tree = new treeview::TreeView();
  tree->setObjectName(QString::fromWCharArray(name));
  parent->InsertPlain(tree, alClient);
  slot = tree;
  return tree;
}

}  // namespace

// The order of these calls is required. InitMenus attaches popups to pbLevelMeter,
// labHeaderFileName and pbVolumeBar, so those controls must already exist. The sleep menu, cache
// item and ArrangeMainMenu all work on pmMenuButton's root, which InitMenus creates.
void TfrmMain::InitComponents() {
  SetName(L"frmMain");
  // The form starts at 1000 by 700 pixels, placed at the origin.
  SetBounds(0, 0, 1000, 700);
  InitHeaderComponents();
  InitVizComponents();
  InitTransportComponents();
  InitProComponents();
  InitMainAreaComponents();
  InitFooterComponents();
  InitMenus();
  InitActionsAndTimers();
  InitSleepMenu(pmMenuButton->Items());
  InitCacheMenuItem(pmMenuButton->Items());
  ArrangeMainMenu(pmMenuButton->Items());
}

// The top bands are created in this order: header, info bar, visualisation and splitterViz,
// transport, then the pro panel.
void TfrmMain::InitHeaderComponents() {
  Place(panHeader, this, L"panHeader", alTop, 0, 24);
  // The minimum height equals the 24 given to Place, so the header cannot be made shorter than it
  // starts.
  panHeader->Constraints.MinHeight = 24;
  Place(panHeaderText, panHeader.data(), L"panHeaderText", alClient, 0, 0);
  Place(labHeaderState, panHeaderText.data(), L"labHeaderState", alLeft, 0, 0);
  Place(labHeaderFileName, panHeaderText.data(), L"labHeaderFileName", alLeft, 0, 0);
  Place(labHeaderDuration, panHeaderText.data(), L"labHeaderDuration", alLeft, 0, 0);
  // Every control in the logo panel is right-aligned with size 0 and keeps its own default size.
  // Only the panel itself is fixed at 160 wide.
  Place(panHeaderLogo, panHeader.data(), L"panHeaderLogo", alRight, 160, 0);
  Place(imgHeaderLogo, panHeaderLogo.data(), L"imgHeaderLogo", alRight, 0, 0);
  Place(imgHeaderEdition, panHeaderLogo.data(), L"imgHeaderEdition", alRight, 0, 0);
  Place(imgHeaderFeature, panHeaderLogo.data(), L"imgHeaderFeature", alRight, 0, 0);
  Place(imgHeaderBranding, panHeaderLogo.data(), L"imgHeaderBranding", alRight, 0, 0);
  Place(TEMP_IMAGE, panHeaderLogo.data(), L"TEMP_IMAGE", alRight, 0, 0);

  // The info bar is 20 tall, with a one-pixel divider along its top edge.
  Place(panInfoBar, this, L"panInfoBar", alTop, 0, 20);
  Place(shpHeaderDivider, panInfoBar.data(), L"shpHeaderDivider", alTop, 0, 1);
  Place(labInfoFormat, panInfoBar.data(), L"labInfoFormat", alLeft, 0, 0);
  Place(labInfoDonate, panInfoBar.data(), L"labInfoDonate", alRight, 0, 0);
  // The link names the page it opens; the label is as wide as its text.
  labInfoDonate->SetCaption(L"Donate");
}

void TfrmMain::InitVizComponents() {
  // The visualisation panel starts 102 tall but may shrink to 64.
  Place(panViz, this, L"panViz", alTop, 0, 102);
  panViz->Constraints.MinHeight = 64;
  Place(pbViz, panViz.data(), L"pbViz", alClient, 0, 0);
  // Splitter1 is created before the level meter and the pitch panel, all of them right-aligned
  // inside panViz.
  PlaceSplitter(Splitter1, panViz.data(), L"Splitter1", alRight, 3);
  Place(pbLevelMeter, panViz.data(), L"pbLevelMeter", alRight, 56, 0);
  Place(panPitchDist, panViz.data(), L"panPitchDist", alRight, 120, 0);
  Place(dgPitchDist, panPitchDist.data(), L"dgPitchDist", alClient, 0, 0);
  // The close label and the zoom factor panel have no alignment and keep the bounds Place gives
  // them.
  Place(labPitchDistClose, panPitchDist.data(), L"labPitchDistClose", alNone, 0, 0);
  Place(panVertZoomFactor, panViz.data(), L"panVertZoomFactor", alNone, 40, 16);
  // This splitter belongs to the form, not to panViz, and follows panViz among the top bands.
  PlaceSplitter(splitterViz, this, L"splitterViz", alTop, 4);
}

void TfrmMain::InitTransportComponents() {
  // The transport band is 36 tall. The left flow panel is fixed at 560 wide, and the buttons
  // follow one another in the order they are created here.
  Place(panTrans, this, L"panTrans", alTop, 0, 36);
  TFlowPanel* left = Place(fpanTransLeft, panTrans.data(), L"fpanTransLeft", alLeft, 560, 0);
  PlaceButton(btnMenu, left, L"btnMenu", 1000);
  PlaceButton(btnTransPrevious, left, L"btnTransPrevious", 1001);
  PlaceButton(btnTransPlay, left, L"btnTransPlay", 1002);
  PlaceButton(btnTransPause, left, L"btnTransPause", 1003);
  PlaceButton(btnTransStop, left, L"btnTransStop", 1004);
  PlaceButton(btnTransNext, left, L"btnTransNext", 1005);
  PlaceButton(btnTransPreviousFolder, left, L"btnTransPreviousFolder");
  PlaceButton(btnTransNextFolder, left, L"btnTransNextFolder");
  // The fade-stop button starts hidden, with tag 1010.
  PlaceButton(btnTransFadeStop, left, L"btnTransFadeStop", 1010, false);
  PlaceButton(btnTransLoop, left, L"btnTransLoop", 1006);
  PlaceButton(btnTransABRepeat, left, L"btnTransABRepeat");
  // Tag 0 is passed only so that false reaches the visible argument; the repeat button starts
  // hidden.
  PlaceButton(btnTransRepeat, left, L"btnTransRepeat", 0, false);
  PlaceButton(btnTransAdvanceMode, left, L"btnTransAdvanceMode");
  PlaceButton(btnTransStopMode, left, L"btnTransStopMode");
  PlaceButton(btnTransMaintainPosition, left, L"btnTransMaintainPosition", 1015);
  PlaceButton(btnTransMonoMerge, left, L"btnTransMonoMerge");
  PlaceButton(btnTransMonoMix, left, L"btnTransMonoMix");
  PlaceButton(btnTransEdit, left, L"btnTransEdit");
  PlaceButton(btnTransLocationHistory, left, L"btnTransLocationHistory");
  // The time display and the folder panel are placed with Place, not PlaceButton. They keep their
  // given sizes and start hidden.
  Place(pbTransportTime, left, L"pbTransportTime", alNone, 120, 28, false);
  Place(panTransFolder, left, L"panTransFolder", alNone, 80, 28, false);
  Place(fpanMarkersLeft, left, L"fpanMarkersLeft", alNone, 40, 28);
  Place(fpanMarkersRight, left, L"fpanMarkersRight", alNone, 40, 28);

  // The right flow panel is client-aligned, so it takes whatever width of panTrans the left panel
  // leaves.
  TFlowPanel* right = Place(fpanTransRight, panTrans.data(), L"fpanTransRight", alClient, 0, 0);
  PlaceButton(btnVizType, right, L"btnVizType", 1007);
  Place(pbVolumeBar, right, L"pbVolumeBar", alNone, 200, 28);
  PlaceButton(btnTransMute, right, L"btnTransMute");
  // The dim button starts hidden, with tag 1009.
  PlaceButton(btnTransDim, right, L"btnTransDim", 1009, false);
  PlaceButton(btnTransRescan, right, L"btnTransRescan", 1008);
  PlaceButton(btnFileListMode, right, L"btnFileListMode");
  Place(FlowPanel2, right, L"FlowPanel2", alNone, 40, 28);
}

void TfrmMain::InitProComponents() {
  // The whole pro band starts hidden at 30 tall, with its seek bar filling the space the right
  // strip and the two memos leave.
  Place(panPro, this, L"panPro", alTop, 0, 30, false);
  Place(panCompactSeekBar, panPro.data(), L"panCompactSeekBar", alClient, 0, 0);
  TFlowPanel* strip = Place(fpanProRight, panPro.data(), L"fpanProRight", alRight, 400, 0);
  // The strip's paint-box buttons are 24 by 24, while the two PlaceButton buttons below are 28 by
  // 28.
  Place(pbBtnMenu, strip, L"pbBtnMenu", alNone, 24, 24);
  Place(pbBtnTransPrevious, strip, L"pbBtnTransPrevious", alNone, 24, 24);
  Place(pbBtnTransPlay, strip, L"pbBtnTransPlay", alNone, 24, 24);
  Place(pbBtnTransPause, strip, L"pbBtnTransPause", alNone, 24, 24);
  Place(pbBtnTransStop, strip, L"pbBtnTransStop", alNone, 24, 24);
  Place(pbBtnTransNext, strip, L"pbBtnTransNext", alNone, 24, 24);
  Place(Button1, strip, L"Button1", alNone, 40, 24);
  Place(Button2, strip, L"Button2", alNone, 40, 24);
  Place(Button3, strip, L"Button3", alNone, 40, 24);
  Place(Button5, strip, L"Button5", alNone, 40, 24);
  PlaceButton(btnExpFreqUp, strip, L"btnExpFreqUp");
  PlaceButton(btnExpFreqReset, strip, L"btnExpFreqReset");
  // Both memos are left-aligned and 120 wide.
  Place(memDebug, panPro.data(), L"memDebug", alLeft, 120, 0);
  Place(memLog, panPro.data(), L"memLog", alLeft, 120, 0);
}

void TfrmMain::InitMainAreaComponents() {
  // The main area fills what the top and bottom bands leave. The left panel is 200 wide and the
  // right one 160.
  Place(panMain, this, L"panMain", alClient, 0, 0);
  Place(shpTransportDivider, panMain.data(), L"shpTransportDivider", alTop, 0, 1);

  Place(panLeft, panMain.data(), L"panLeft", alLeft, 200, 0);
  Place(pcLeft, panLeft.data(), L"pcLeft", alClient, 0, 0);
  TTabSheet* browser = PlaceTab(tabBrowser, pcLeft.data(), L"tabBrowser", L"Browser", 1011);
  // The browser tab gets only its scroll bar panel and menu strip here. CreateBrowserViews later
  // puts the folder tree frame on tabBrowser and builds the folder scroll bar on
  // panFolderScrollBar.
  Place(panFolderScrollBar, browser, L"panFolderScrollBar", alRight, 8, 0);
  Place(pbBrowserMenu, browser, L"pbBrowserMenu", alTop, 0, 20);
  TTabSheet* library = PlaceTab(tabLibrary, pcLeft.data(), L"tabLibrary", L"Library", 1014);
  Place(pbLibraryMenu, library, L"pbLibraryMenu", alTop, 0, 20);
  Place(pbLibraryLetters, library, L"pbLibraryLetters", alLeft, 16, 0);
  Place(panLibraryScrollBar, library, L"panLibraryScrollBar", alRight, 8, 0);
  // The tree is inserted last, after the strip, letters and scroll bar, all of them on the library
  // tab.
  PlaceTree(vtLibrary, library, L"vtLibrary");
  // The cover has height 0, which keeps its default height. The focus strip below it is 2 tall.
  Place(pbCover, panLeft.data(), L"pbCover", alBottom, 0, 0);
  Place(shpFocusLeft, panLeft.data(), L"shpFocusLeft", alBottom, 0, 2);
  // This splitter sits on panMain, left-aligned, after panLeft.
  PlaceSplitter(splitterLeft, panMain.data(), L"splitterLeft", alLeft, 4);

  Place(panMiddle, panMain.data(), L"panMiddle", alClient, 0, 0);
  Place(pcMiddle, panMiddle.data(), L"pcMiddle", alClient, 0, 0);
  TTabSheet* files = PlaceTab(tabFileList, pcMiddle.data(), L"tabFileList", L"File List", 1012);
  // The filter panel starts hidden at 24 tall. Its combo box is a plain, editable Qt widget stored
  // in cbFileFilter.
  Place(panFileFilter, files, L"panFileFilter", alTop, 0, 24, false);
  auto* filter = new QComboBox();
  filter->setObjectName(QStringLiteral("cbFileFilter"));
  filter->setEditable(true);
  panFileFilter->InsertPlain(filter);
  cbFileFilter = filter;
  PlaceButton(btnFileFilterMethod, panFileFilter.data(), L"btnFileFilterMethod");
  PlaceButton(btnFileFilterClear, panFileFilter.data(), L"btnFileFilterClear");
  Place(panFileScrollBar, files, L"panFileScrollBar", alRight, 8, 0);
  // vtFiles is created here as a bare tree. CreateFileListView later wraps it in the file list
  // view, sets its images and adds its columns.
  PlaceTree(vtFiles, files, L"vtFiles");
  TTabSheet* history = PlaceTab(tabHistory, pcMiddle.data(), L"tabHistory", L"Last Played", 1013);
  // The last-played list is a plain QListWidget, stored in lbLastPlayed.
  auto* lastPlayed = new QListWidget();
  lastPlayed->setObjectName(QStringLiteral("lbLastPlayed"));
  history->InsertPlain(lastPlayed);
  lbLastPlayed = lastPlayed;
  Place(shpFocusMiddle, panMiddle.data(), L"shpFocusMiddle", alBottom, 0, 2);

  // splitterRight is created before panRight, and both are right-aligned on panMain.
  PlaceSplitter(splitterRight, panMain.data(), L"splitterRight", alRight, 4);
  Place(panRight, panMain.data(), L"panRight", alRight, 160, 0);
  Place(pcRight, panRight.data(), L"pcRight", alClient, 0, 0);
  // The playlists tab is the only tab created with tag 0.
  TTabSheet* playlists = PlaceTab(tabPlaylists, pcRight.data(), L"tabPlaylists", L"Playlists", 0);
  PlaceTree(vtPlaylist, playlists, L"vtPlaylist");
  Place(shpFocusRight, panRight.data(), L"shpFocusRight", alBottom, 0, 2);
}

void TfrmMain::InitFooterComponents() {
  // The footer is 22 tall, aligned to the bottom, with a one-pixel divider along its top.
  Place(panFooter, this, L"panFooter", alBottom, 0, 22);
  Place(shpFooterDivider, panFooter.data(), L"shpFooterDivider", alTop, 0, 1);
  Place(imgFooterLeftPanel, panFooter.data(), L"imgFooterLeftPanel", alLeft, 20, 0);
  PlaceButton(btnFooterClearNotify, panFooter.data(), L"btnFooterClearNotify");
  // PlaceButton creates the button unaligned, so its alignment is changed to left here, after
  // creation.
  btnFooterClearNotify->SetAlign(alLeft);
  Place(labFooterText, panFooter.data(), L"labFooterText", alLeft, 0, 0);
  Place(imgFooterRightPanel, panFooter.data(), L"imgFooterRightPanel", alRight, 20, 0);
  // The like image and the sleep timer panel both start hidden. The sleep panel is 120 wide, with
  // its label on the left and its abort label on the right.
  Place(imgFooterLike, panFooter.data(), L"imgFooterLike", alRight, 20, 0, false);
  Place(panSleepTimer, panFooter.data(), L"panSleepTimer", alRight, 120, 0, false);
  Place(labSleepTimer, panSleepTimer.data(), L"labSleepTimer", alLeft, 0, 0);
  Place(labSleepTimerAbort, panSleepTimer.data(), L"labSleepTimerAbort", alRight, 0, 0);
  // The breadcrumb panel is placed last and fills the rest of the footer.
  Place(fpanFooterCrumbs, panFooter.data(), L"fpanFooterCrumbs", alClient, 0, 0);
}

void TfrmMain::InitMenus() {
  // mmProMenu is created empty.
  MakeMenu(mmProMenu, this, L"mmProMenu");
  TPopupMenu* menu = MakeMenu(pmMenuButton, this, L"pmMenuButton");
  // Every item below goes straight under this root. InitComponents then passes the same root to
  // ArrangeMainMenu.
  TMenuItem* root = menu->Items();
  // Visualisation
  AddItem(pmoVizCycle, this, root, L"pmoVizCycle", L"&Cycle");
  AddItem(MenuItem16, this, root, L"MenuItem16", L"&Cycle");
  AddItem(pmoVizWaveform, this, root, L"pmoVizWaveform", L"Waveform");
  AddItem(MenuItem18, this, root, L"MenuItem18", L"Waveform");
  AddItem(pmoVizEvents, this, root, L"pmoVizEvents", L"Events, where available");
  AddItem(MenuItem28, this, root, L"MenuItem28", L"Events, where available");
  AddItem(pmoVizAnalyzerLog, this, root, L"pmoVizAnalyzerLog", L"Analyzer: Logarithmic");
  AddItem(pmoVizAnalyzerLin, this, root, L"pmoVizAnalyzerLin", L"Analyzer: Linear");
  AddItem(MenuItem25, this, root, L"MenuItem25", L"Logarithmic analyzer");
  AddItem(MenuItem26, this, root, L"MenuItem26", L"Linear analyzer");
  AddItem(pmoVizEventsModePitch, this, root, L"pmoVizEventsModePitch", L"Group by pitch");
  AddItem(pmoVizWfsClassic, this, root, L"pmoVizWfsClassic", L"Classic");
  AddItem(pmoVizWfsInterlace, this, root, L"pmoVizWfsInterlace", L"Interlace");
  AddItem(pmoVizWfsPlain, this, root, L"pmoVizWfsPlain", L"Plain");
  AddItem(pmoVizWfsSolid, this, root, L"pmoVizWfsSolid", L"Waveform: Solid");
  AddItem(pmoVizWfsSolidLevels, this, root, L"pmoVizWfsSolidLevels", L"Waveform: Solid Levels");
  AddItem(pmoVizWfsOutline, this, root, L"pmoVizWfsOutline", L"Outline");
  AddItem(pmoVizAnsSolid, this, root, L"pmoVizAnsSolid", L"Solid");
  AddItem(pmoVizAnsOutline, this, root, L"pmoVizAnsOutline", L"Outline");
  AddItem(pmoVizNoShadePlayed, this, root, L"pmoVizNoShadePlayed", L"Don't shade played area");
  AddItem(pmoVizSolidWaveformBg, this, root, L"pmoVizSolidWaveformBg",
          L"Solid Waveform Background");
  AddItem(pmoVizSolidAnalyzerBg, this, root, L"pmoVizSolidAnalyzerBg",
          L"Solid Analyzer Background");
  AddItem(pmoVizHideMouseCursor, this, root, L"pmoVizHideMouseCursor",
          L"Hide mouse inside visualization");
  AddItem(pmOptRMSMode, this, root, L"pmOptRMSMode", L"Draw RMS");
  // Playback and options
  AddItem(pmoPlayAutoPlay, this, root, L"pmoPlayAutoPlay");
  AddItem(pmoTransStartupResume, this, root, L"pmoTransStartupResume");
  AddItem(pmoTamSequential, this, root, L"pmoTamSequential");
  AddItem(pmoTamRandom, this, root, L"pmoTamRandom");
  AddItem(pmoTamShuffle, this, root, L"pmoTamShuffle");
  AddItem(pmoTsmAfterCurrent, this, root, L"pmoTsmAfterCurrent");
  AddItem(pmoTpmLoop, this, root, L"pmoTpmLoop");
  // The leveler entry is the only item here that gets a submenu, holding its enabled item.
  TMenuItem* leveler = AddItem(pmOptLeveler, this, root, L"pmOptLeveler");
  AddItem(pmtOptLevelerEnabled, this, leveler, L"pmtOptLevelerEnabled", L"&Enabled");
  AddItem(pmOptReverb, this, root, L"pmOptReverb");
  AddItem(pmOptSurroundMode1, this, root, L"pmOptSurroundMode1");
  AddItem(pmOptToggleBorderless, this, root, L"pmOptToggleBorderless");
  AddItem(pmoSoundfont, this, root, L"pmoSoundfont");
  // Interface and window
  AddItem(pmoInterfaceHeader, this, root, L"pmoInterfaceHeader");
  AddItem(pmoInterfaceInfoBar, this, root, L"pmoInterfaceInfoBar");
  AddItem(pmoInterfaceViz, this, root, L"pmoInterfaceViz");
  AddItem(pmoInterfaceLevelMeter, this, root, L"pmoInterfaceLevelMeter");
  AddItem(pmoInterfaceTime, this, root, L"pmoInterfaceTime");
  AddItem(pmoInterfaceFooter, this, root, L"pmoInterfaceFooter");
  AddItem(pmoInterfaceFocusIndicators, this, root, L"pmoInterfaceFocusIndicators");
  AddItem(pmoInterfaceShowSplash, this, root, L"pmoInterfaceShowSplash");
  AddItem(pmoWindowStayOnTop, this, root, L"pmoWindowStayOnTop");
  AddItem(pmoWindowMinimizeToTray, this, root, L"pmoWindowMinimizeToTray");
  AddItem(pmoWindowRememberPosition, this, root, L"pmoWindowRememberPosition",
          L"Remember window position");
  // Application, sleep timer, help
  AddItem(pmoPreferences, this, root, L"pmoPreferences");
  AddItem(pmoAppAccuratePrescans, this, root, L"pmoAppAccuratePrescans");
  AddItem(pmoAppDisableWaveformCache, this, root, L"pmoAppDisableWaveformCache");
  AddItem(pmoAppAllowMultipleInstances, this, root, L"pmoAppAllowMultipleInstances");
  AddItem(pmoAppExploreDataFolder, this, root, L"pmoAppExploreDataFolder", L"Open data folder");
  AddItem(pmoDebugResizeVisualization, this, root, L"pmoDebugResizeVisualization");
  AddItem(pmoSleepAbort, this, root, L"pmoSleepAbort");
  AddItem(pmoHelpShortcuts, this, root, L"pmoHelpShortcuts");
  AddItem(pmoHelpWhatsNew, this, root, L"pmoHelpWhatsNew");
  AddItem(pmoHelpWeb, this, root, L"pmoHelpWeb");
  AddItem(pmoHelpFacebook, this, root, L"pmoHelpFacebook");
  AddItem(pmoHelpTwitter, this, root, L"pmoHelpTwitter");
  AddItem(pmoHelpUpdateCheck, this, root, L"pmoHelpUpdateCheck", L"Check for &updates...");
  AddItem(pmoHelpAbout, this, root, L"pmoHelpAbout", L"About Quorvel");
  AddItem(pmoDismiss, this, root, L"pmoDismiss");
  AddItem(N113, this, root, L"N113");

  // The browser, file list and file list header popups are created with their items in the order
  // listed.
  TMenuItem* browser = MakeMenu(pmBrowser, this, L"pmBrowser")->Items();
  AddItem(pmbBookmark, this, browser, L"pmbBookmark");
  AddItem(pmbRefresh, this, browser, L"pmbRefresh");
  AddItem(pmbExploreFolder, this, browser, L"pmbExploreFolder");
  AddItem(pmbProperties, this, browser, L"pmbProperties");
  AddItem(pmbDismiss, this, browser, L"pmbDismiss");

  TMenuItem* files = MakeMenu(pmFileList, this, L"pmFileList")->Items();
  AddItem(pmfClipCut, this, files, L"pmfClipCut");
  AddItem(pmfClipCopy, this, files, L"pmfClipCopy");
  AddItem(pmfClipPasteHere, this, files, L"pmfClipPasteHere");
  AddItem(pmfRecycle, this, files, L"pmfRecycle");
  AddItem(pmfRefresh, this, files, L"pmfRefresh");
  AddItem(pmfRefreshBrowser, this, files, L"pmfRefreshBrowser", L"Refresh All");
  AddItem(pmfExploreFile, this, files, L"pmfExploreFile");
  AddItem(pmfExploreFolder, this, files, L"pmfExploreFolder");
  AddItem(pmfProperties, this, files, L"pmfProperties");
  AddItem(pmfDismiss, this, files, L"pmfDismiss");
  AddItem(pmfDismissDeselect, this, files, L"pmfDismissDeselect");
  AddItem(pmfLockSelections, this, files, L"pmfLockSelections", L"Lock / unlock list selections");

  TMenuItem* header = MakeMenu(pmFileListHeader, this, L"pmFileListHeader")->Items();
  // The header items' check marks are set by LoadFileListLayout and by the auto-align and
  // auto-resize click handlers.
  AddItem(pmfhAutoAlign, this, header, L"pmfhAutoAlign");
  AddItem(pmfhAutoResize, this, header, L"pmfhAutoResize");
  AddItem(pmfhRestoreDefaults, this, header, L"pmfhRestoreDefaults");

  // This popup is created with no items.
  MakeMenu(pmHeaderFileName, this, L"pmHeaderFileName");
  TMenuItem* volume = MakeMenu(pmVolume, this, L"pmVolume")->Items();
  AddItem(pmvCompactVolumeBar, this, volume, L"pmvCompactVolumeBar");
  AddItem(pmvMute, this, volume, L"pmvMute");
  AddItem(pmvSaveUser, this, volume, L"pmvSaveUser");
  AddItem(pmvRestoreUser, this, volume, L"pmvRestoreUser");

  // The level meter uses the main menu button's popup as its context menu.
  pbLevelMeter->SetPopupMenu(pmMenuButton);
  labHeaderFileName->SetPopupMenu(pmHeaderFileName);
  pmHeaderFileName->SetAutoPopup(false);  // opens below the label, on the press
  // The volume bar's popup is the volume menu built just above.
  pbVolumeBar->SetPopupMenu(pmVolume);
}

void TfrmMain::InitActionsAndTimers() {
  // All actions are created in this list, which is stored in the actions member.
  actions = Named(new TActionList(this), L"actions");
  TActionList* list = actions;
  MakeAction(actAppClearWaveformCache, list, L"actAppClearWaveformCache");
  MakeAction(actEditBrowseActiveFileFolder, list, L"actEditBrowseActiveFileFolder");
  MakeAction(actEditCopySelected, list, L"actEditCopySelected");
  MakeAction(actEditCutSelected, list, L"actEditCutSelected");
  MakeAction(actEditDeleteSelected, list, L"actEditDeleteSelected");
  MakeAction(actEditExploreActiveFile, list, L"actEditExploreActiveFile");
  MakeAction(actEditExploreActiveFileFolder, list, L"actEditExploreActiveFileFolder");
  MakeAction(actEditExploreSelectedFileFolder, list, L"actEditExploreSelectedFileFolder");
  MakeAction(actEditExploreSelectedFiles, list, L"actEditExploreSelectedFiles");
  MakeAction(actEditPasteHere, list, L"actEditPasteHere");
  MakeAction(actFadeOutStop, list, L"actFadeOutStop");
  MakeAction(actFileExit, list, L"actFileExit");
  MakeAction(actFileRenderSelectionAs, list, L"actFileRenderSelectionAs");
  MakeAction(actFileRenderSelectionToFile, list, L"actFileRenderSelectionToFile");
  MakeAction(actSleepAbort, list, L"actSleepAbort");
  // The sleep method actions get tags 1 through 7, in the order stop, exit, suspend, hibernate,
  // power off, log off, lock. No other action gets a tag here.
  MakeAction(actSleepMethodStop, list, L"actSleepMethodStop")->Tag = 1;
  MakeAction(actSleepMethodExit, list, L"actSleepMethodExit")->Tag = 2;
  MakeAction(actSleepMethodSuspend, list, L"actSleepMethodSuspend")->Tag = 3;
  MakeAction(actSleepMethodHibernate, list, L"actSleepMethodHibernate")->Tag = 4;
  MakeAction(actSleepMethodPowerOff, list, L"actSleepMethodPowerOff")->Tag = 5;
  MakeAction(actSleepMethodLogOff, list, L"actSleepMethodLogOff")->Tag = 6;
  MakeAction(actSleepMethodLock, list, L"actSleepMethodLock")->Tag = 7;
  MakeAction(actTransMute, list, L"actTransMute");
  MakeAction(actTransRescan, list, L"actTransRescan");
  MakeAction(actViewToggleLeftPanel, list, L"actViewToggleLeftPanel");

  // Only windowTimer, blinkTimer and transTimeTimer start running; the other seven are created
  // stopped.
  MakeTimer(windowTimer, this, L"windowTimer", 100, true);
  MakeTimer(highResTimer, this, L"highResTimer", 10, false);
  MakeTimer(keyHoldTimer, this, L"keyHoldTimer", 50, false);
  MakeTimer(blinkTimer, this, L"blinkTimer", 70, true);
  MakeTimer(themeReloadTimer, this, L"themeReloadTimer", 1000, false);
  MakeTimer(detectPlayersTimer, this, L"detectPlayersTimer", 300, false);
  MakeTimer(pitchDetectTimer, this, L"pitchDetectTimer", 100, false);
  MakeTimer(updateWaveformShapeTimer, this, L"updateWaveformShapeTimer", 100, false);
  MakeTimer(transTimeTimer, this, L"transTimeTimer", 50, true);
  MakeTimer(trayWaitTimer, this, L"trayWaitTimer", 2000, false);

  // The glyph list must exist before LoadKindGlyphs fills it. CreateFileListView later sets it as
  // vtFiles' images.
  imgListGlyphs = Named(new TImageList(this), L"imgListGlyphs");
  LoadKindGlyphs();
  imgListTaskButtons = Named(new TImageList(this), L"imgListTaskButtons");
  // Until the tray icon exists, SetCaption treats the tray as Hidden and sets no hint.
  trayIcon = Named(new TTrayIcon(this), L"trayIcon");
  balloon = Named(new TBalloonHint(this), L"balloon");
  appEvents = Named(new TApplicationEvents(this), L"appEvents");
}

}  // namespace mainwin
