// The form's keyboard: media keys, then the key table, and Space's tap and
// hold. The tables are pure (commands/KeyShortcuts, MediaCommands,
// SpaceKey); this file runs what they decide.
#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "browse/BrowserFrame.h"
#include "browse/FileListView.h"
#include "commands/Actions.h"
#include "commands/KeyShortcuts.h"
#include "commands/MediaCommands.h"
#include "core/SharedObjects.h"
#include "mainwin/MainFormInput.h"
#include "platform/messages/AppMessages.h"
#include "platform/treeview/TreeView.h"
#include "render/VizSettings.h"

namespace mainwin {

using namespace core;
using namespace canvas;
using namespace forms;
using namespace config;
using namespace render;
using namespace audio;
using namespace commands;

namespace {

// SelectFilesByMask's modes.
constexpr int kSelectRows = 1;
constexpr int kDeselectRows = 0;

// True when the focused widget is the widget itself or any widget inside it; a null widget or no
// focus at all gives false, so a missing vtFiles reads as not focused.
bool HasFocusWithin(QWidget* widget) {
  QWidget* focus = QApplication::focusWidget();
  return widget && focus && (focus == widget || widget->isAncestorOf(focus));
}

// Every panel row passes -1, so the setter flips the current visibility. Rows this group does not
// own return false, and RunKeyRow then tries the next group. The theme reload is posted to the
// main window rather than run inside the key handler.
bool RunPanelRow(TfrmMain& form, KeyRow row) {
  switch (row) {
    case KeyRow::ToggleLeftPanel: form.SetLeftPanelVisible(-1); return true;
    case KeyRow::LevelMeterToggle: form.SetLevelMeterVisible(-1, true); return true;
    case KeyRow::InfoBarToggle: form.SetInfoBarVisible(-1, true); return true;
    case KeyRow::HeaderToggle: form.SetHeaderVisible(-1, true); return true;
    case KeyRow::FooterToggle: form.SetFooterVisible(-1); return true;
    case KeyRow::VizToggle: form.SetVizVisible(-1, false); return true;
    case KeyRow::ReloadTheme:
      messages::PostToMainWindow(messages::WM_MAIN_RELOAD_THEME);
      return true;
    default: return false;
  }
}

// F12 (and Shift+Tab) steps to the next type once the visualisation shows;
// Shift+Alt+F12 steps back.
bool RunVizRow(TfrmMain& form, KeyRow row) {
  // Only the two visualisation rows are handled here; any other row returns false.
  if (row != KeyRow::VizNextOrShow && row != KeyRow::VizPrevious) return false;
  // While the visualisation is hidden, the first VizNextOrShow only shows it (value 1) and keeps
  // the current type; later presses cycle.
  if (row == KeyRow::VizNextOrShow && !form.IsVizVisible()) {
    form.SetVizVisible(1, false);
    return true;
  }
  // The cycle runs on a copy of the settings: forward for VizNextOrShow, backward for VizPrevious,
  // and told whether tracker music plays. The chosen type goes to SelectVizType.
  VizSettings next = form.GetVizSettings();
  form.SelectVizType(next.CycleVizType(row == KeyRow::VizNextOrShow, form.IsTrackerMusic()), true);
  return true;
}

// The rows that reach the folder tree, the file list and the shell side.
bool RunBrowseRow(TfrmMain& form, KeyRow row) {
  // The list or browser may be null; those rows then do nothing but still return true, so the key
  // counts as consumed.
  browse::FileListView* list = form.FileList();
  switch (row) {
    case KeyRow::EscapeClear:
      form.EscapeKey();
      return true;
    case KeyRow::FocusCycle:
      form.CycleFocus();
      return true;
    case KeyRow::RefreshTree:
      if (browse::TfmeBrowser* browser = form.FolderBrowser()) browser->RefreshBrowserTree();
      return true;
    case KeyRow::RefreshFileList: form.RefreshFileList(); return true;
    case KeyRow::FocusFirstFile:
      if (list) list->FocusFirstFile();
      return true;
    case KeyRow::PlayFocusedFile:
      if (list) list->PlayFocusedFile(0);
      return true;
    // These handlers are called with the form as sender, the same way a menu click would reach
    // them.
    case KeyRow::ExploreBrowserFolder: form.pmbExploreFolderClick(&form); return true;
    case KeyRow::ExploreSelectedFiles: form.actEditExploreSelectedFilesExecute(&form); return true;
    case KeyRow::ShowProperties: form.pmfPropertiesClick(&form); return true;
    case KeyRow::ExploreSelectedFileFolder:
      form.actEditExploreSelectedFileFolderExecute(&form);
      return true;
    case KeyRow::SelectByMask: form.SelectFilesByMask(kSelectRows); return true;
    case KeyRow::DeselectByMask: form.SelectFilesByMask(kDeselectRows); return true;
    default: return false;
  }
}

void SeekToRatio(TfrmMain& form, float ratio) {
  if (EnqueueAction(kActSeek, true, FlexibleFloat(kActParamSeek, ratio)))
    form.ProcessActionQueue();
}

bool RunTransportRow(TfrmMain& form, KeyRow row) {
  switch (row) {
    // Swallow consumes the key and does nothing.
    case KeyRow::Swallow: return true;
    case KeyRow::SpaceTapHold: form.PressSpace(); return true;
    case KeyRow::SeekStart: SeekToRatio(form, 0.0f); return true;
    case KeyRow::SeekMiddle: SeekToRatio(form, 0.5f); return true;
    // Mode 1 becomes 0 and any other mode becomes 1, so from mode 2 the toggle lands on 1, not 0.
    case KeyRow::LoopModeToggle: form.SetPlayMode(form.PlayMode() == 1 ? 0 : 1); return true;
    case KeyRow::RampStopFree:
      // The volume ramps to 0 over kRampStopMs before the stop-free action is queued.
      form.RampVolumeThenQueue(0, 0, kActStopFree, kRampStopMs);
      return true;
    case KeyRow::MuteToggle:
      // The action is picked from the player's mute state at the moment of the press.
      form.RunAtFront(form.Player().IsMuted() ? kActUnmute : kActMute);
      return true;
    case KeyRow::MinimizeToTray: form.MinimizeToTray(); return true;
    default: return false;
  }
}

// Rows that map straight to a queued action run through the queue. The rest try the panel,
// visualisation, browse and transport groups in that order. A row that no group knows returns
// false, and the key stays unhandled.
bool RunKeyRow(TfrmMain& form, KeyRow row) {
  if (EnqueueKeyRow(row)) {
    form.ProcessActionQueue();
    return true;
  }
  return RunPanelRow(form, row) || RunVizRow(form, row) || RunBrowseRow(form, row) ||
         RunTransportRow(form, row);
}

}  // namespace

// Inside the file list Escape clears its selection. Elsewhere it moves focus to the list if the
// list can take it; otherwise the form's active control is cleared.
void TfrmMain::EscapeKey() {
  if (HasFocusWithin(vtFiles)) {
    if (FileList()) FileList()->ClearFileSelection(browse::FileListView::Notify::Yes);
    return;
  }
  if (vtFiles && vtFiles->isVisible() && vtFiles->isEnabled()) {
    vtFiles->setFocus(Qt::ShortcutFocusReason);
    return;
  }
  SetActiveControl(nullptr);
}

// From outside the file list, focus goes to the list. From inside it, focus goes to the tree of
// the active left page (folders or library). Any other page leaves focus where it is.
void TfrmMain::CycleFocus() {
  if (!HasFocusWithin(vtFiles)) {
    if (vtFiles) vtFiles->setFocus(Qt::TabFocusReason);
    return;
  }
  TTabSheet* page = pcLeft ? pcLeft->ActivePage() : nullptr;
  if (page && page == tabBrowser && fmeBrowser && fmeBrowser->vtFolders)
    fmeBrowser->vtFolders->setFocus(Qt::TabFocusReason);
  else if (page && page == tabLibrary && vtLibrary)
    vtLibrary->setFocus(Qt::TabFocusReason);
}

// ---- Space: tap pauses, hold dims ------------------------------------------

// Stopped: the focused row plays (no list yet: the play action).
void TfrmMain::SpaceSink::PlayFocusedFile() {
  // The focused row is played if there is a list and it starts playing; otherwise the play action
  // runs at the front of the queue.
  if (browse::FileListView* list = form_.FileList(); list && list->PlayFocusedFile(0)) return;
  form_.RunAtFront(kActPlay);
}
void TfrmMain::SpaceSink::TogglePause() { form_.TogglePause(); }
void TfrmMain::SpaceSink::SetDimmed(bool dimmed) { form_.SetDimmed(dimmed); }
void TfrmMain::SpaceSink::SetHoldTimerEnabled(bool enabled) {
  form_.keyHoldTimer->SetEnabled(enabled);
}

// sink, machine and filter are built in this order, each taking the one before it, so their
// declaration order must stay the same. The filter is installed on the application and therefore
// sees key releases from any widget.
TfrmMain::SpaceInput::SpaceInput(TfrmMain& form) : sink(form), machine(sink), filter(machine) {
  qApp->installEventFilter(&filter);
}

// The qApp check covers destruction after the application object is gone.
TfrmMain::SpaceInput::~SpaceInput() {
  if (qApp) qApp->removeEventFilter(&filter);
}

void TfrmMain::SpaceHoldTick() { Input().space.machine.Tick(); }
void TfrmMain::RestartSpaceHoldMeasure() { Input().space.machine.RestartHoldMeasure(); }

void TfrmMain::PressSpace() {
  // The form's key hook consumes the press before any application filter
  // sees it, so the press is recorded here; the filter sees the release.
  Input().space.machine.SetSpaceDown(true);
  // A state of 0 counts as stopped, the same as the stopped bit. Dimmed needs a player; with none
  // it is false.
  const uint32_t state = CurrentStreamState();
  SpaceStreamState stream;
  stream.stopped = state == 0 || (state & kStreamStopped) != 0;
  stream.playing = (state & kStreamPlaying) != 0;
  stream.dimmed = player_ && player_->IsDimmed();
  Input().space.machine.Press(stream);
}

// ---- The key table -----------------------------------------------------------

void TfrmMain::RunAtFront(int action) {
  if (EnqueueAction(action, true)) ProcessActionQueue();
}

// Action id 0 means the command maps to no action. The consumed flag is returned whether or not
// the enqueue succeeded.
bool TfrmMain::HandleAppCommand(int command) {
  const AppCommandResult result = MapAppCommand(command);
  if (result.action.id != 0 && EnqueueQueuedAction(result.action)) ProcessActionQueue();
  return result.consumed;
}

void TfrmMain::FormShortCut(int key, TShiftState shift, bool& handled) {
  // The play/pause key is checked before everything else, so it is always handled here.
  if (IsPlayPauseKey(key)) {
    PressPlayPause();
    handled = true;
    return;
  }
  // An app command that was not consumed falls through to the key table.
  if (const int command = AppCommandForKey(key); command != kAppCmdNone) {
    handled = HandleAppCommand(command);
    if (handled) return;
  }
  // The context is rebuilt for each key. refreshDue polls the debounce only if the matcher calls
  // it.
  KeyContext context;
  context.formActive = Active();
  context.quitRequested = QuitRequested();
  context.fileListFocused = HasFocusWithin(vtFiles);
  context.folderTreeActive = HasFocusWithin(fmeBrowser.data());
  context.hasMainMenu = false;
  context.refreshDue = [this] { return refreshKeyDebounce_->Poll(); };
  const KeyMatch match = MatchShortCut(key, shift, context);
  // An unmatched key leaves handled as the caller set it.
  if (!match.consumed) return;
  handled = RunKeyRow(*this, match.row);
}

// Two steps: the tray flag (the tray's reaction is the taskbar side's),
// then the minimize.
void TfrmMain::MinimizeToTray() {
  minimizedToTray_ = true;
  setWindowState(windowState() | Qt::WindowMinimized);
}

}  // namespace mainwin
