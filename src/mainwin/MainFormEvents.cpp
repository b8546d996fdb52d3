// The event wiring: one line per event assignment. Shared handlers are
// assigned to each control that uses them.
#include "mainwin/MainForm.h"

namespace mainwin {

using namespace canvas;
using namespace forms;

namespace {

// A handler field calling a member of the window.
template <class... A>
std::function<void(A...)> On(TfrmMain* form, void (TfrmMain::*member)(A...)) {
  // Each call forwards its arguments to the member on the captured window pointer. The handler
  // must not run after the window is gone, which is why the destructor clears OnCloseQuery,
  // OnClose, OnResize and OnMouseLeave before tearing down the controls.
  return [form, member](A... args) { (form->*member)(std::forward<A>(args)...); };
}

}  // namespace

// Handlers are assigned in the constructor right after InitComponents and before any owned object
// exists. So a handler that fires during construction may find those objects still null.
void TfrmMain::WireEvents() {
  // The destructor nulls these two before the controls are destroyed.
  OnCloseQuery = On(this, &TfrmMain::FormCloseQuery);
  OnClose = On(this, &TfrmMain::FormClose);
  // Idle processing goes to appEventsIdle.
  appEvents->OnIdle = On(this, &TfrmMain::appEventsIdle);

  // Header, information bar, window drag and hover
  panHeader->OnMouseDown = On(this, &TfrmMain::panHeaderMouseDown);
  // A double click on the header and the mouse entering it each have their own handler, beside the
  // mouse-down one.
  panHeader->OnDblClick = On(this, &TfrmMain::panHeaderDblClick);
  panHeader->OnMouseEnter = On(this, &TfrmMain::panHeaderMouseEnter);
  // A press on the header text goes to its own handler rather than the header panel's.
  panHeaderText->OnMouseDown = On(this, &TfrmMain::panHeaderTextMouseDown);
  // The file name reacts to click, enter and leave here; WireMenuEvents adds down, move and up.
  labHeaderFileName->OnClick = On(this, &TfrmMain::HeaderFileNameClicked);
  labHeaderFileName->OnMouseEnter = On(this, &TfrmMain::labHeaderFileNameMouseEnter);
  labHeaderFileName->OnMouseLeave = On(this, &TfrmMain::labHeaderFileNameMouseLeave);
  imgHeaderLogo->OnClick = On(this, &TfrmMain::imgHeaderLogoClick);
  panInfoBar->OnMouseDown = On(this, &TfrmMain::panInfoBarMouseDown);
  panInfoBar->OnMouseEnter = On(this, &TfrmMain::panInfoBarMouseEnter);
  labInfoDonate->OnClick = On(this, &TfrmMain::labInfoDonateClick);
  labInfoDonate->OnMouseEnter = On(this, &TfrmMain::labInfoDonateMouseEnter);
  labInfoDonate->OnMouseLeave = On(this, &TfrmMain::labInfoDonateMouseLeave);

  // Visualisation strip
  pbViz->OnPaint = On(this, &TfrmMain::pbVizPaint);
  pbViz->OnMouseDown = On(this, &TfrmMain::pbVizMouseDown);
  pbViz->OnMouseUp = On(this, &TfrmMain::pbVizMouseUp);
  pbViz->OnMouseMove = On(this, &TfrmMain::pbVizMouseMove);
  pbViz->OnMouseEnter = On(this, &TfrmMain::pbVizMouseEnter);
  pbViz->OnMouseLeave = On(this, &TfrmMain::pbVizMouseLeave);
  // The chained assignment gives both the visualisation strip and the level meter one resize
  // handler, which wakes the visualisation.
  pbViz->OnResize = pbLevelMeter->OnResize = [this](TObject*) { WakeVisualization(); };
  // Each splitter has its own moved handler.
  Splitter1->OnMoved = On(this, &TfrmMain::Splitter1Moved);
  splitterViz->OnMoved = On(this, &TfrmMain::splitterVizMoved);
  // The pitch grid draws its cells through dgPitchDistDrawCell.
  dgPitchDist->OnDrawCell = On(this, &TfrmMain::dgPitchDistDrawCell);
  panVertZoomFactor->OnClick = On(this, &TfrmMain::panVertZoomFactorClick);

  // Transport bar
  panTrans->OnMouseEnter = On(this, &TfrmMain::panTransMouseEnter);
  // The left transport panel, both marker panels and FlowPanel2 share fpanTransLeftMouseDown.
  // Every transport panel's mouse-enter goes to panTransMouseEnter.
  fpanTransLeft->OnMouseDown = On(this, &TfrmMain::fpanTransLeftMouseDown);
  fpanTransLeft->OnMouseEnter = On(this, &TfrmMain::panTransMouseEnter);
  fpanMarkersLeft->OnMouseDown = On(this, &TfrmMain::fpanTransLeftMouseDown);
  fpanMarkersRight->OnMouseDown = On(this, &TfrmMain::fpanTransLeftMouseDown);
  FlowPanel2->OnMouseDown = On(this, &TfrmMain::fpanTransLeftMouseDown);
  FlowPanel2->OnMouseEnter = On(this, &TfrmMain::panTransMouseEnter);
  // The right transport panel and the hidden strip's right panel share fpanTransRightMouseDown.
  fpanTransRight->OnMouseDown = On(this, &TfrmMain::fpanTransRightMouseDown);
  fpanTransRight->OnMouseEnter = On(this, &TfrmMain::panTransMouseEnter);
  // Each transport button has a handler of its own.
  btnMenu->OnClick = On(this, &TfrmMain::btnMenuClick);
  btnTransPrevious->OnClick = On(this, &TfrmMain::btnTransPreviousClick);
  btnTransPlay->OnClick = On(this, &TfrmMain::btnTransPlayClick);
  btnTransPause->OnClick = On(this, &TfrmMain::btnTransPauseClick);
  btnTransStop->OnClick = On(this, &TfrmMain::btnTransStopClick);
  btnTransNext->OnClick = On(this, &TfrmMain::btnTransNextClick);
  btnTransPreviousFolder->OnClick = On(this, &TfrmMain::btnTransPreviousFolderClick);
  btnTransNextFolder->OnClick = On(this, &TfrmMain::btnTransNextFolderClick);
  btnTransFadeStop->OnClick = On(this, &TfrmMain::btnTransFadeStopClick);
  btnTransLoop->OnClick = On(this, &TfrmMain::btnTransLoopClick);
  // The A-B button handles both click and mouse-down, so a press is seen before the click
  // completes.
  btnTransABRepeat->OnClick = On(this, &TfrmMain::btnTransABRepeatClick);
  btnTransABRepeat->OnMouseDown = On(this, &TfrmMain::btnTransABRepeatMouseDown);
  btnTransRepeat->OnClick = On(this, &TfrmMain::btnTransRepeatClick);
  btnTransAdvanceMode->OnClick = On(this, &TfrmMain::btnTransAdvanceModeClick);
  btnTransStopMode->OnClick = On(this, &TfrmMain::btnTransStopModeClick);
  btnTransMonoMerge->OnClick = On(this, &TfrmMain::btnTransMonoMergeClick);
  btnTransMonoMix->OnClick = On(this, &TfrmMain::btnTransMonoMixClick);
  btnTransLocationHistory->OnClick = On(this, &TfrmMain::btnTransLocationHistoryClick);
  btnTransMute->OnClick = On(this, &TfrmMain::btnTransMuteClick);
  btnTransDim->OnClick = On(this, &TfrmMain::btnTransDimClick);
  btnTransRescan->OnClick = On(this, &TfrmMain::btnTransRescanClick);
  btnFileListMode->OnClick = On(this, &TfrmMain::btnFileListModeClick);

  // Hidden tool strip
  panPro->OnMouseEnter = On(this, &TfrmMain::panTransMouseEnter);
  fpanProRight->OnMouseDown = On(this, &TfrmMain::fpanTransRightMouseDown);
  fpanProRight->OnMouseEnter = On(this, &TfrmMain::panTransMouseEnter);
  // TrimForm later deletes panCompactSeekBar, so this handler lives only until then.
  panCompactSeekBar->OnMouseEnter = On(this, &TfrmMain::panCompactSeekBarMouseEnter);
  pbBtnMenu->OnMouseDown = On(this, &TfrmMain::pbBtnMenuMouseDown);
  Button3->OnClick = On(this, &TfrmMain::Button3Click);
  // Double-clicking the log memo runs memLogDblClick; the constructor clears the memo.
  memLog->OnDblClick = On(this, &TfrmMain::memLogDblClick);
  // The volume bar takes enter, move and down; the time display takes down and move.
  pbVolumeBar->OnMouseEnter = On(this, &TfrmMain::pbVolumeBarMouseEnter);
  pbVolumeBar->OnMouseMove = On(this, &TfrmMain::pbVolumeBarMouseMove);
  pbVolumeBar->OnMouseDown = On(this, &TfrmMain::pbVolumeBarMouseDown);
  pbTransportTime->OnMouseDown = On(this, &TfrmMain::pbTransportTimeMouseDown);
  pbTransportTime->OnMouseMove = On(this, &TfrmMain::pbTransportTimeMouseMove);

  // Main area
  pcLeft->OnEnter = On(this, &TfrmMain::pcLeftEnter);
  pcLeft->OnExit = On(this, &TfrmMain::pcLeftExit);
  pcLeft->OnDrawTab = On(this, &TfrmMain::pcMiddleDrawTab);
  pcMiddle->OnEnter = On(this, &TfrmMain::pcMiddleEnter);
  pcMiddle->OnExit = On(this, &TfrmMain::pcMiddleExit);
  pcMiddle->OnDrawTab = On(this, &TfrmMain::pcMiddleDrawTab);
  pcRight->OnEnter = On(this, &TfrmMain::pcRightEnter);
  pcRight->OnExit = On(this, &TfrmMain::pcRightExit);
  pcRight->OnDrawTab = On(this, &TfrmMain::pcMiddleDrawTab);
  // Clicks on all three focus shapes go to one handler.
  shpFocusLeft->OnMouseDown = On(this, &TfrmMain::shpFocusMiddleMouseDown);
  shpFocusMiddle->OnMouseDown = On(this, &TfrmMain::shpFocusMiddleMouseDown);
  shpFocusRight->OnMouseDown = On(this, &TfrmMain::shpFocusMiddleMouseDown);
  splitterLeft->OnMoved = On(this, &TfrmMain::splitterLeftMoved);

  // Keys
  OnShortCut = [this](int key, TShiftState shift, bool& handled) {
    FormShortCut(key, shift, handled);
  };
  // Wheel turns over the window go to FormMouseWheel.
  OnMouseWheel = On(this, &TfrmMain::FormMouseWheel);

  // Footer
  panFooter->OnMouseDown = On(this, &TfrmMain::panFooterMouseDown);
  // The footer's panels, buttons and labels each get their own handler.
  btnFooterClearNotify->OnClick = On(this, &TfrmMain::btnFooterClearNotifyClick);
  imgFooterLeftPanel->OnMouseDown = On(this, &TfrmMain::imgFooterLeftPanelMouseDown);
  imgFooterRightPanel->OnMouseDown = On(this, &TfrmMain::imgFooterRightPanelMouseDown);
  imgFooterLike->OnClick = On(this, &TfrmMain::imgFooterLikeClick);
  // The sleep timer's abort label has its own click handler; the menu item and the action share
  // actSleepAbortExecute.
  labSleepTimerAbort->OnClick = On(this, &TfrmMain::labSleepTimerAbortClick);

  // Timers
  windowTimer->OnTimer = On(this, &TfrmMain::windowTimerTimer);
  highResTimer->OnTimer = On(this, &TfrmMain::highResTimerTimer);
  // The key-hold timer ignores its sender and calls SpaceHoldTick.
  keyHoldTimer->OnTimer = [this](TObject*) { SpaceHoldTick(); };
  blinkTimer->OnTimer = On(this, &TfrmMain::blinkTimerTimer);
  themeReloadTimer->OnTimer = On(this, &TfrmMain::themeReloadTimerTimer);
  // FinishConstruction enables this timer at 300 ms once the window is shown.
  detectPlayersTimer->OnTimer = On(this, &TfrmMain::detectPlayersTimerTimer);
  // Enabled in FinishConstruction.
  updateWaveformShapeTimer->OnTimer = On(this, &TfrmMain::updateWaveformShapeTimerTimer);
  transTimeTimer->OnTimer = On(this, &TfrmMain::transTimeTimerTimer);

  // The menu and shell handlers are wired last.
  WireMenuEvents();
  WireShellEvents();
}

void TfrmMain::WireMenuEvents() {
  // The menu button's popup is filled by pmMenuButtonPopup before it shows.
  pmMenuButton->OnPopup = On(this, &TfrmMain::pmMenuButtonPopup);
  // Two items share the cycle handler.
  pmoVizCycle->OnClick = On(this, &TfrmMain::pmoVizCycleClick);
  MenuItem16->OnClick = On(this, &TfrmMain::pmoVizCycleClick);
  // Six items share pmoVizTypeClick, which must tell them apart by sender.
  pmoVizWaveform->OnClick = On(this, &TfrmMain::pmoVizTypeClick);
  MenuItem18->OnClick = On(this, &TfrmMain::pmoVizTypeClick);
  pmoVizEvents->OnClick = On(this, &TfrmMain::pmoVizTypeClick);
  MenuItem28->OnClick = On(this, &TfrmMain::pmoVizTypeClick);
  pmoVizAnalyzerLog->OnClick = On(this, &TfrmMain::pmoVizTypeClick);
  pmoVizAnalyzerLin->OnClick = On(this, &TfrmMain::pmoVizTypeClick);
  // Pitch events mode has a handler of its own.
  pmoVizEventsModePitch->OnClick = On(this, &TfrmMain::pmoVizEventsModePitchClick);
  // Six waveform-style items share one handler, as do the two analyzer-style items below.
  pmoVizWfsClassic->OnClick = On(this, &TfrmMain::pmoVizWaveformStyleClick);
  pmoVizWfsInterlace->OnClick = On(this, &TfrmMain::pmoVizWaveformStyleClick);
  pmoVizWfsPlain->OnClick = On(this, &TfrmMain::pmoVizWaveformStyleClick);
  pmoVizWfsSolid->OnClick = On(this, &TfrmMain::pmoVizWaveformStyleClick);
  pmoVizWfsSolidLevels->OnClick = On(this, &TfrmMain::pmoVizWaveformStyleClick);
  pmoVizWfsOutline->OnClick = On(this, &TfrmMain::pmoVizWaveformStyleClick);
  pmoVizAnsSolid->OnClick = On(this, &TfrmMain::pmoVizAnalyzerStyleClick);
  pmoVizAnsOutline->OnClick = On(this, &TfrmMain::pmoVizAnalyzerStyleClick);
  // Each visualisation option has its own handler.
  pmoVizNoShadePlayed->OnClick = On(this, &TfrmMain::pmoVizNoShadePlayedClick);
  pmoVizSolidWaveformBg->OnClick = On(this, &TfrmMain::pmoVizSolidWaveformBgClick);
  pmoVizSolidAnalyzerBg->OnClick = On(this, &TfrmMain::pmoVizSolidAnalyzerBgClick);
  pmoVizHideMouseCursor->OnClick = On(this, &TfrmMain::pmoVizHideMouseCursorClick);
  pmOptRMSMode->OnClick = On(this, &TfrmMain::pmOptRMSModeClick);
  // The three advance modes share one handler.
  pmoTamSequential->OnClick = On(this, &TfrmMain::pmoTransAdvanceModeClick);
  pmoTamRandom->OnClick = On(this, &TfrmMain::pmoTransAdvanceModeClick);
  pmoTamShuffle->OnClick = On(this, &TfrmMain::pmoTransAdvanceModeClick);
  pmoTsmAfterCurrent->OnClick = On(this, &TfrmMain::pmoTsmAfterCurrentClick);
  pmoTpmLoop->OnClick = On(this, &TfrmMain::pmoTpmLoopClick);
  // Each interface, window and application option has its own handler.
  pmOptToggleBorderless->OnClick = On(this, &TfrmMain::pmOptToggleBorderlessClick);
  pmoInterfaceHeader->OnClick = On(this, &TfrmMain::pmoInterfaceHeaderClick);
  pmoInterfaceInfoBar->OnClick = On(this, &TfrmMain::pmoInterfaceInfoBarClick);
  pmoInterfaceViz->OnClick = On(this, &TfrmMain::pmoInterfaceVizClick);
  pmoInterfaceLevelMeter->OnClick = On(this, &TfrmMain::pmoInterfaceLevelMeterClick);
  pmoInterfaceTime->OnClick = On(this, &TfrmMain::pmoInterfaceTimeClick);
  pmoInterfaceFooter->OnClick = On(this, &TfrmMain::pmoInterfaceFooterClick);
  pmoInterfaceFocusIndicators->OnClick = On(this, &TfrmMain::pmoInterfaceFocusIndicatorsClick);
  pmoInterfaceShowSplash->OnClick = On(this, &TfrmMain::pmoInterfaceShowSplashClick);
  pmoWindowStayOnTop->OnClick = On(this, &TfrmMain::pmoWindowStayOnTopClick);
  pmoWindowMinimizeToTray->OnClick = On(this, &TfrmMain::pmoWindowMinimizeToTrayClick);
  pmoWindowRememberPosition->OnClick = On(this, &TfrmMain::pmoWindowRememberPositionClick);
  pmoAppAccuratePrescans->OnClick = On(this, &TfrmMain::pmoAppAccuratePrescansClick);
  pmoAppDisableWaveformCache->OnClick = On(this, &TfrmMain::pmoAppDisableWaveformCacheClick);
  pmoAppAllowMultipleInstances->OnClick = On(this, &TfrmMain::pmoAppAllowMultipleInstancesClick);
  pmoAppExploreDataFolder->OnClick = On(this, &TfrmMain::pmoAppExploreDataFolderClick);
  // The sleep-abort menu item runs the same member as actSleepAbort below.
  pmoSleepAbort->OnClick = On(this, &TfrmMain::actSleepAbortExecute);
  pmoHelpShortcuts->OnClick = On(this, &TfrmMain::pmoHelpShortcutsClick);
  pmoHelpWhatsNew->OnClick = On(this, &TfrmMain::pmoHelpWhatsNewClick);
  pmoHelpWeb->OnClick = On(this, &TfrmMain::pmoHelpWebClick);
  pmoHelpFacebook->OnClick = On(this, &TfrmMain::pmoHelpFacebookClick);
  pmoHelpTwitter->OnClick = On(this, &TfrmMain::pmoHelpTwitterClick);
  // The column-header items and the compact volume bar item each have their own handler.
  pmfhAutoAlign->OnClick = On(this, &TfrmMain::pmfhAutoAlignClick);
  pmfhAutoResize->OnClick = On(this, &TfrmMain::pmfhAutoResizeClick);
  pmfhRestoreDefaults->OnClick = On(this, &TfrmMain::pmfhRestoreDefaultsClick);
  pmvCompactVolumeBar->OnClick = On(this, &TfrmMain::pmvCompactVolumeBarClick);

  // From here, actions get OnExecute and, where their availability changes, OnUpdate.
  actAppClearWaveformCache->OnExecute = On(this, &TfrmMain::actAppClearWaveformCacheExecute);
  actFileExit->OnExecute = On(this, &TfrmMain::actFileExitExecute);
  actFadeOutStop->OnExecute = On(this, &TfrmMain::actFadeOutStopExecute);
  actSleepAbort->OnExecute = On(this, &TfrmMain::actSleepAbortExecute);
  // All seven sleep methods share one handler, which must tell them apart by sender.
  actSleepMethodStop->OnExecute = On(this, &TfrmMain::actSleepMethodExecute);
  actSleepMethodExit->OnExecute = On(this, &TfrmMain::actSleepMethodExecute);
  actSleepMethodSuspend->OnExecute = On(this, &TfrmMain::actSleepMethodExecute);
  actSleepMethodHibernate->OnExecute = On(this, &TfrmMain::actSleepMethodExecute);
  actSleepMethodPowerOff->OnExecute = On(this, &TfrmMain::actSleepMethodExecute);
  actSleepMethodLogOff->OnExecute = On(this, &TfrmMain::actSleepMethodExecute);
  actSleepMethodLock->OnExecute = On(this, &TfrmMain::actSleepMethodExecute);
  actTransMute->OnExecute = On(this, &TfrmMain::actTransMuteExecute);
  actTransRescan->OnExecute = On(this, &TfrmMain::actTransRescanExecute);
  // Rescan has an update handler that runs beside its execute handler.
  actTransRescan->OnUpdate = On(this, &TfrmMain::actTransRescanUpdate);
  actViewToggleLeftPanel->OnExecute = On(this, &TfrmMain::actViewToggleLeftPanelExecute);
  // Each cut, copy, paste and delete action has its own execute handler.
  actEditCutSelected->OnExecute = On(this, &TfrmMain::actEditCutSelectedExecute);
  actEditCopySelected->OnExecute = On(this, &TfrmMain::actEditCopySelectedExecute);
  actEditPasteHere->OnExecute = On(this, &TfrmMain::actEditPasteHereExecute);
  actEditDeleteSelected->OnExecute = On(this, &TfrmMain::actEditDeleteSelectedExecute);
  // Cut, copy and delete share one update handler; paste gets none here.
  for (TAction* action : {actEditCutSelected.data(), actEditCopySelected.data(),
                          actEditDeleteSelected.data()})
    action->OnUpdate = On(this, &TfrmMain::actEditRowsUpdate);
  // Each explore and browse action has its own execute handler.
  actEditExploreSelectedFiles->OnExecute = On(this, &TfrmMain::actEditExploreSelectedFilesExecute);
  actEditExploreSelectedFileFolder->OnExecute =
      On(this, &TfrmMain::actEditExploreSelectedFileFolderExecute);
  actEditExploreActiveFile->OnExecute = On(this, &TfrmMain::actEditExploreActiveFileExecute);
  actEditExploreActiveFileFolder->OnExecute =
      On(this, &TfrmMain::actEditExploreActiveFileFolderExecute);
  actEditBrowseActiveFileFolder->OnExecute =
      On(this, &TfrmMain::actEditBrowseActiveFileFolderExecute);
  // The properties and explore-folder menu items have their own handlers.
  pmbExploreFolder->OnClick = On(this, &TfrmMain::pmbExploreFolderClick);
  pmbProperties->OnClick = On(this, &TfrmMain::pmbPropertiesClick);
  pmfProperties->OnClick = On(this, &TfrmMain::pmfPropertiesClick);
  // These add pressing, dragging and releasing to the file name's click, enter and leave from
  // WireEvents.
  labHeaderFileName->OnMouseDown = On(this, &TfrmMain::labHeaderFileNameMouseDown);
  labHeaderFileName->OnMouseMove = On(this, &TfrmMain::labHeaderFileNameMouseMove);
  labHeaderFileName->OnMouseUp = On(this, &TfrmMain::labHeaderFileNameMouseUp);
}

}  // namespace mainwin
