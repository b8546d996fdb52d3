// Construction and shut-down of the main window: its components, the order
// of its steps and threads, its first geometry and caption, the fatal start
// failures and the end of a peak scan.
#include <QAbstractScrollArea>
#include <QFile>
#include <QScreen>

#include "MainFormFixture.h"
#include "platform/treeview/TreeView.h"
#include "storage/ConfigStorage.h"
#include "storage/Storages.h"

namespace mainwintest {
namespace {

template <class T>
bool Has(const TfrmMain& form, const char* name) {
  return form.findChild<T*>(QString::fromLatin1(name)) != nullptr;
}

TEST_F(MainFormTest, EveryNamedComponentExistsWithItsKind) {
  TfrmMain& form = *CreateForm();
  const char* panels[] = {"panHeader", "panHeaderText", "panHeaderLogo", "panInfoBar", "panViz",
                          "panPitchDist", "panVertZoomFactor", "panTrans", "panTransFolder",
                          "panPro", "panMain", "panLeft", "panMiddle", "panRight", "panFooter",
                          "panSleepTimer", "panFolderScrollBar", "panLibraryScrollBar",
                          "panFileScrollBar", "fpanTransLeft", "fpanTransRight",
                          "fpanMarkersLeft", "fpanMarkersRight", "FlowPanel2", "fpanProRight",
                          "fpanFooterCrumbs"};
  for (const char* name : panels) EXPECT_TRUE(Has<TPanel>(form, name)) << name;
  const char* labels[] = {"labHeaderState", "labHeaderFileName", "labHeaderDuration",
                          "labInfoFormat", "labInfoDonate", "labPitchDistClose", "labFooterText",
                          "labSleepTimer", "labSleepTimerAbort"};
  for (const char* name : labels) EXPECT_TRUE(Has<TLabel>(form, name)) << name;
  const char* paintBoxes[] = {"pbViz", "pbLevelMeter", "pbTransportTime", "pbVolumeBar",
                              "pbBrowserMenu", "pbLibraryLetters", "pbLibraryMenu", "pbCover",
                              "pbBtnMenu", "pbBtnTransPlay"};
  for (const char* name : paintBoxes) EXPECT_TRUE(Has<TPaintBox>(form, name)) << name;
  const char* buttons[] = {"btnMenu", "btnTransPrevious", "btnTransPlay", "btnTransPause",
                           "btnTransStop", "btnTransNext", "btnTransFadeStop", "btnTransLoop",
                           "btnTransRepeat", "btnTransDim", "btnTransMaintainPosition",
                           "btnTransMonoMerge", "btnTransMonoMix", "btnVizType", "btnTransMute",
                           "btnTransRescan", "btnFooterClearNotify", "btnFileListMode"};
  for (const char* name : buttons) EXPECT_TRUE(Has<TSpeedButton>(form, name)) << name;
  const char* images[] = {"imgHeaderLogo", "imgHeaderEdition", "imgHeaderFeature", "TEMP_IMAGE",
                          "imgFooterLeftPanel", "imgFooterLike", "imgFooterRightPanel"};
  for (const char* name : images) EXPECT_TRUE(Has<TImage>(form, name)) << name;
  const char* shapes[] = {"shpHeaderDivider", "shpTransportDivider", "shpFooterDivider",
                          "shpFocusLeft", "shpFocusMiddle", "shpFocusRight"};
  for (const char* name : shapes) EXPECT_TRUE(Has<TShape>(form, name)) << name;
  for (const char* name : {"splitterViz", "splitterLeft", "splitterRight", "Splitter1"})
    EXPECT_TRUE(Has<TSplitter>(form, name)) << name;
  for (const char* name : {"pcLeft", "pcMiddle", "pcRight"})
    EXPECT_TRUE(Has<TPageControl>(form, name)) << name;
  for (const char* name : {"tabBrowser", "tabLibrary", "tabFileList", "tabHistory", "tabPlaylists"})
    EXPECT_TRUE(Has<TTabSheet>(form, name)) << name;
  for (const char* name : {"vtFiles", "vtLibrary", "vtPlaylist"})
    EXPECT_TRUE(Has<vt::TreeView>(form, name)) << name;
  EXPECT_TRUE(Has<TDrawGrid>(form, "dgPitchDist"));
  EXPECT_TRUE(Has<TMemo>(form, "memLog"));
  const char* menus[] = {"pmMenuButton", "pmBrowser", "pmFileList", "pmFileListHeader",
                         "pmHeaderFileName", "pmVolume"};
  for (const char* name : menus) EXPECT_TRUE(Has<TPopupMenu>(form, name)) << name;
  const char* items[] = {"pmoPlayAutoPlay", "pmoTransStartupResume", "pmOptRMSMode",
                         "pmoWindowMinimizeToTray", "pmoWindowRememberPosition", "pmfhAutoAlign",
                         "pmfhAutoResize", "pmvCompactVolumeBar", "pmoVizWaveform",
                         "pmoVizWfsOutline", "pmoAppExploreDataFolder", "pmtOptLevelerEnabled",
                         "pmfRefreshBrowser", "pmbBookmark", "MenuItem16", "N113"};
  for (const char* name : items) EXPECT_TRUE(Has<TMenuItem>(form, name)) << name;
  const char* actions[] = {"actEditBrowseActiveFileFolder", "actFileExit", "actSleepMethodLock",
                           "actTransMute", "actViewToggleLeftPanel"};
  for (const char* name : actions) EXPECT_TRUE(Has<TAction>(form, name)) << name;
  const char* timers[] = {"windowTimer", "blinkTimer", "themeReloadTimer", "detectPlayersTimer",
                          "pitchDetectTimer", "updateWaveformShapeTimer", "keyHoldTimer"};
  for (const char* name : timers) EXPECT_TRUE(Has<TTimer>(form, name)) << name;
  EXPECT_TRUE(Has<TImageList>(form, "imgListTaskButtons"));
  EXPECT_TRUE(Has<TTrayIcon>(form, "trayIcon"));

  // Trimmed at construction.
  for (const char* name : {"mmProMenu", "panCompactSeekBar", "pmoSoundfont", "memDebug"})
    EXPECT_EQ(form.findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
  EXPECT_TRUE(form.mmProMenu.isNull());
  EXPECT_TRUE(form.memDebug.isNull());
  EXPECT_FALSE(form.tabLibrary->TabVisible());
  EXPECT_FALSE(form.tabHistory->TabVisible());
  EXPECT_TRUE(form.tabBrowser->TabVisible());
  EXPECT_EQ(form.pbLevelMeter->PopupMenu(), nullptr);

  // Design-time visibility and the translation tags.
  for (TControl* hidden : {static_cast<TControl*>(form.panPro), static_cast<TControl*>(form.btnTransFadeStop),
                           static_cast<TControl*>(form.btnTransRepeat), static_cast<TControl*>(form.btnTransDim),
                           static_cast<TControl*>(form.panTransFolder), static_cast<TControl*>(form.imgFooterLike)})
    EXPECT_FALSE(hidden->Visible()) << text::WideToUtf8(hidden->Name());
  EXPECT_EQ(form.btnMenu->Tag, 1000);
  EXPECT_EQ(form.btnTransFadeStop->Tag, 1010);
  EXPECT_EQ(form.tabFileList->Tag, 1012);
  EXPECT_EQ(form.btnTransMaintainPosition->Tag, 1015);
}

}  // namespace
}  // namespace mainwintest
