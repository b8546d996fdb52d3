// The action processor's side of the window: the window as the processor's
// host, one pass over the queue, and the main-thread producers that push
// to the front and run the queue at once.
#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "browse/BrowserFrame.h"
#include "browse/FileListView.h"
#include "browse/VTSupport.h"
#include "commands/ActionProcessor.h"
#include "commands/Actions.h"
#include "controls/VolumeBar.h"
#include "core/SharedObjects.h"
#include "mainwin/MainForm.h"
#include "mainwin/MainThreadCheck.h"

namespace mainwin {

using namespace core;
using namespace forms;
using namespace treeview;
using namespace config;
using namespace audio;
using namespace commands;
using namespace browse;

// Forwards the processor's calls to the window's members; its playback side
// (stream state, pause, modes, volume, the named file) to the window's
// playback object, whose notification the header, caption, taskbar and media
// controls follow. The rows of the file list come from the browsing side;
// until it serves them there are none, and row steps find nothing.
class TfrmMain::ActionHostAdapter : public ActionHost {
 public:
  explicit ActionHostAdapter(TfrmMain& form) : form_(form) {}

  // Reads through the window's playback object on every call, so it follows whatever stream that
  // object holds at the time.
  std::uint32_t StreamState() const override { return Playback().StreamState(); }
  void SetStreamState(std::uint32_t state) override {
    // Does nothing when the playback object holds no stream.
    if (BassStream* stream = Stream()) stream->SetState(state);
  }
  bool IsStreamPaused() const override {
    const BassStream* stream = Stream();
    // With no stream there is nothing to pause, so this reports false.
    return stream && stream->IsPaused();
  }
  // Gives -1 while the window has no file list; row steps then have no focused index to start
  // from.
  int FocusedListIndex() const override { return List() ? List()->focusedListIndex : -1; }
  int AdvanceMode() const override { return form_.AdvanceMode(); }
  int StopMode() const override { return form_.StopMode(); }
  int PlayMode() const override { return form_.PlayMode(); }

  // Each sample's handle is cached in its own field, so the resource is loaded once and reused on
  // later calls.
  void PlayControllerBeep() override { PlayNamedSample(L"remote_beep_1", beep_); }
  void PlaySwitchSample(bool on) override {
    if (on)
      PlayNamedSample(L"remote_switch_1", switchOn_);
    else
      PlayNamedSample(L"remote_switch_2", switchOff_);
  }

  bool FocusFirstFile() override { return List() && List()->FocusFirstFile(); }
  bool SetPaused(bool pause) override { return form_.SetPaused(pause); }
  int PauseOrResume() override { return form_.PauseOrResume(); }
  // The file the player holds; with none loaded yet, the focused row's.
  bool PlayActiveFile(bool reopen, double start) override {
    const std::wstring path = form_.CurrentStreamPath();
    // With no path held, playback falls to the focused row; it fails if there is no list. The
    // reopen flag becomes 1 or 0 for both calls.
    if (path.empty()) return List() && List()->PlayFocusedFile(reopen ? 1 : 0);
    // Plays the held path again and passes the requested start position, whatever row is focused.
    return form_.PlayFile(path, reopen ? 1 : 0, 0, start);
  }
  void CaptureMaintainedPosition() override { form_.CaptureMaintainedPosition(); }
  void StopPlayback() override { form_.StopPlayback(); }
  void FreeStreams() override { form_.FreeStreams(); }
  void CancelSelectionEdit() override { form_.CancelSelectionEdit(); }
  void RampVolumeThenQueue(int mode, int actionNow, int actionAfter, int ms) override {
    form_.RampVolumeThenQueue(mode, actionNow, actionAfter, ms);
  }
  bool SeekToRatio(double fraction) override { return form_.SeekToRatio(fraction); }
  bool SeekByRatio(double delta) override { return form_.SeekByRatio(delta); }
  bool SeekStreamToRatio(double fraction) override {
    BassStream* stream = Stream();
    return stream && stream->SeekToRatio(fraction);
  }

  float UserVolume() const override { return Playback().Player().GetVolume(); }
  void SetUserVolume(float volume) override { Playback().Player().SetVolume(volume, false); }
  bool IsMuted() const override { return Playback().Player().IsMuted(); }
  void SetMuted(bool muted) override {
    Playback().Player().SetMuted(muted ? 1 : 0);
    // Keeps the mute action's check mark in step with the player, and skips it if the action does
    // not exist.
    if (form_.actTransMute) form_.actTransMute->SetChecked(muted);
  }
  void RememberMuteVolume() override { Playback().Player().RememberMuteVolume(); }
  void RestoreMuteVolume() override { Playback().Player().RestoreMuteVolume(); }
  void ApplyVolume(int ms) override { Playback().Player().ApplyVolume(ms); }
  void ShowVolumeValueText() override {
    // Only shows the text when the window has a volume bar.
    if (form_.volumeBar_) form_.volumeBar_->ShowValueText(5000);
  }
  bool IsDimmed() const override { return Playback().Modes().dimmed; }
  void SetDimmed(bool dimmed) override { form_.SetDimmed(dimmed); }
  void SetStopMode(int mode) override { form_.SetStopMode(mode, true); }

  void UpdatePlayState() override { form_.UpdatePlayState(); }
  void UpdatePlayPosition() override { form_.UpdatePlayPosition(false); }
  void DrawLevelMeter() override { form_.DrawLevelMeter(); }
  void ComposeNow() override { form_.ComposeNow(); }
  void ComposeVisualization() override { form_.ComposeVisualization(); }
  void ClearCaption() override { Playback().ClearShownFile(); }

  // The file list's rows, through the view the window made at construction.
  Row ReferenceRow() override { return List() ? List()->GetCurrentFileNode() : nullptr; }
  // The row is cast back to the tree's node type before the tree steps from it. With no list the
  // result is null, so a step finds nothing.
  Row NextSelectableRow(Row after) override {
    return List() ? VTSupport::GetNextSelectableNode(&List()->Tree(), Node(after), false) : nullptr;
  }
  Row PreviousSelectableRow(Row before) override {
    return List() ? VTSupport::GetPreviousSelectableNode(&List()->Tree(), Node(before), false)
                  : nullptr;
  }
  Row FirstVisibleRow() override { return List() ? List()->Tree().GetFirstVisible() : nullptr; }
  // Picks among the children of the tree's root, which is passed as nullptr.
  Row RandomRow() override {
    return List() ? VTSupport::GetRandomChild(&List()->Tree(), nullptr, true) : nullptr;
  }
  // Does nothing without a list or a row. play chooses whether focusing also starts playback, and
  // centre chooses between centring and the nearest scroll.
  void FocusRowByCode(Row row, bool play, bool centre) override {
    if (!List() || !row) return;
    List()->StepToRow(Node(row), play ? browse::PlayOnFocus::Yes : browse::PlayOnFocus::No,
                      centre ? FileListView::ScrollTo::Centre : FileListView::ScrollTo::Nearest);
  }
  void ClearFileSelection() override {
    // Clears without notification, so no selection-change handlers run from inside a pass.
    if (List()) List()->ClearFileSelection(browse::FileListView::Notify::No);
  }
  void SetSelectFirstOnListed(bool select) override {
    // Only sets the list's flag. The list reads it later, when rows are next listed.
    if (List()) List()->selectFirstOnListed = select;
  }
  void FocusNextFolder() override {
    if (form_.fmeBrowser) form_.fmeBrowser->FocusNextFolder();
  }
  void FocusPreviousFolder() override {
    if (form_.fmeBrowser) form_.fmeBrowser->FocusPreviousFolder();
  }

  bool IsMinimized() const override { return form_.WindowState() == wsMinimized; }
  void RestoreAndShow() override {
    form_.SetWindowState(wsNormal);
    form_.Show();
  }
  void MinimizeApplication() override { form_.SetWindowState(wsMinimized); }
  // Sets the global quit event before closing, so the event is already set when the close runs.
  void RequestQuit() override {
    GetGlobalEvent(kEventQuit).Set();
    form_.Close();
  }

 private:
  mainwin::Playback& Playback() const { return *form_.playback_; }
  BassStream* Stream() const { return Playback().Stream(); }
  browse::FileListView* List() const { return form_.FileList(); }
  // Every Row handed to the processor comes from the tree methods above, so casting it back to a
  // node is sound only for those rows.
  static treeview::Node* Node(Row row) { return static_cast<treeview::Node*>(row); }
  void PlayNamedSample(const wchar_t* name, audiolib::Handle& cached) {
    // Loads only while the handle is still 0. A failed load leaves it 0, so the next call tries
    // again.
    if (!cached) cached = LoadSampleResource(name);
    // Plays at the player's user volume as read now, not at the output or dimmed level.
    if (cached) PlaySample(cached, Playback().Player().GetVolume(), true);
  }

  TfrmMain& form_;
  // All three start at 0, meaning not loaded, and are filled on first use by PlayNamedSample.
  audiolib::Handle beep_ = 0, switchOn_ = 0, switchOff_ = 0;
};

// Both objects are made on first use and then kept. The adapter is made first because the
// processor is built with a reference to it, and the window keeps both alive.
ActionProcessor& TfrmMain::Processor() {
  if (!actionProcessor_) {
    actionHost_ = std::make_shared<ActionHostAdapter>(*this);
    actionProcessor_ = std::make_shared<ActionProcessor>(*actionHost_);
  }
  return *actionProcessor_;
}

// A pass tells the observers what it changed once, at its end, whatever
// ran: a row step that stops one file and starts the next tells no stop.
void TfrmMain::ProcessActionQueue() {
  mainwin::CheckMainThread("ProcessActionQueue");
  // The hold lasts until the function returns, so it covers the whole of RunPass.
  const mainwin::Playback::Hold hold(*playback_);
  Processor().RunPass(GetPendingActions());
}

void TfrmMain::QueueFrontAndRun(int type, const FlexibleParmMap& params) {
  ActItem item;
  item.id = type;
  item.params = params;
  // State 1 is set here just as the fade sink sets it, so both producers hand the queue the same
  // kind of front item.
  item.state = 1;
  const mainwin::Playback::Hold hold(*playback_);
  // Hands the processor a callback that posts the same wake-up the fade sink posts. When that
  // callback runs is left to the processor.
  Processor().QueueFrontAndRun(GetPendingActions(), std::move(item),
                               [] { PostActionWakeupToMainForm(); });
}

void TfrmMain::actTransMuteExecute(TObject*) {
  // Reads the player's state when the action runs. A muted player queues an unmute, any other
  // state queues a mute, and both run at once.
  QueueFrontAndRun(player_->IsMuted() ? kActUnmute : kActMute, {});
}

void TfrmMain::actAppClearWaveformCacheExecute(TObject*) { ClearWaveformCache(); }
void TfrmMain::actFileExitExecute(TObject*) { Close(); }
// Passes -1 to SetLeftPanelVisible rather than a fixed shown or hidden value.
void TfrmMain::actViewToggleLeftPanelExecute(TObject*) { SetLeftPanelVisible(-1); }

}  // namespace mainwin
