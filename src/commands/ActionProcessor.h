// The action processor: one pass over the action queue, each item turned
// into the calls its type stands for. The steps of every handler live here;
// what they act on (the player, the file list, the folder tree, the
// visualisation, the window) is reached through ActionHost, which the main
// window implements by forwarding to its members. Tests drive the same
// steps with a recording host.
//
// The main window owns one ActionProcessor and calls RunPass on message
// 10001 and after each main-thread push (ProcessActionQueue). Main thread
// only; a pass started inside a handler returns at once (the queue's rule),
// so a handler that pushes to the front and posts 10001 gets its item run
// in the next pass.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "commands/Actions.h"

namespace commands {

class ActionHost {
 public:
  // A row of the file list, opaque to the processor (a tree node).
  using Row = void*;

  virtual ~ActionHost() = default;

  // ---- State read by the handlers --------------------------------------
  // The current stream's state code (core/StreamStates.h).
  virtual std::uint32_t StreamState() const = 0;
  virtual void SetStreamState(std::uint32_t state) = 0;
  virtual bool IsStreamPaused() const = 0;
  virtual int FocusedListIndex() const = 0;
  virtual int AdvanceMode() const = 0;
  virtual int StopMode() const = 0;
  virtual int PlayMode() const = 0;

  // ---- Samples -----------------------------------------------------------
  // "remote_beep_1" at the user volume, restarted.
  virtual void PlayControllerBeep() = 0;
  // "remote_switch_1" (on) or "remote_switch_2" (off).
  virtual void PlaySwitchSample(bool on) = 0;

  // ---- Transport -----------------------------------------------------------
  virtual bool FocusFirstFile() = 0;
  virtual bool SetPaused(bool pause) = 0;
  virtual int PauseOrResume() = 0;
  virtual bool PlayActiveFile(bool reopen, double start) = 0;
  virtual void CaptureMaintainedPosition() = 0;
  virtual void StopPlayback() = 0;
  virtual void FreeStreams() = 0;
  virtual void CancelSelectionEdit() = 0;
  virtual void RampVolumeThenQueue(int mode, int actionNow, int actionAfter, int ms) = 0;
  virtual bool SeekToRatio(double fraction) = 0;
  virtual bool SeekByRatio(double delta) = 0;
  // The stream's own seek, without the window's refreshes.
  virtual bool SeekStreamToRatio(double fraction) = 0;

  // ---- Volume --------------------------------------------------------------
  virtual float UserVolume() const = 0;
  virtual void SetUserVolume(float volume) = 0;
  virtual bool IsMuted() const = 0;
  virtual void SetMuted(bool muted) = 0;
  virtual void RememberMuteVolume() = 0;
  virtual void RestoreMuteVolume() = 0;
  virtual void ApplyVolume(int ms) = 0;
  virtual void ShowVolumeValueText() = 0;  // for the bar's default time
  virtual bool IsDimmed() const = 0;
  virtual void SetDimmed(bool dimmed) = 0;
  virtual void SetStopMode(int mode) = 0;  // and repaint

  // ---- Refreshes -----------------------------------------------------------
  virtual void UpdatePlayState() = 0;
  virtual void UpdatePlayPosition() = 0;  // not forced
  virtual void DrawLevelMeter() = 0;
  virtual void ComposeNow() = 0;
  virtual void ComposeVisualization() = 0;
  virtual void ClearCaption() = 0;

  // ---- File list and folders -------------------------------------------------
  // The playing file's row, else the focused one; null for none.
  virtual Row ReferenceRow() = 0;
  virtual Row NextSelectableRow(Row after) = 0;
  virtual Row PreviousSelectableRow(Row before) = 0;
  virtual Row FirstVisibleRow() = 0;
  // One validated random draw among the rows; null for an empty list.
  virtual Row RandomRow() = 0;
  // Focus by code: play it when asked (the file list plays a focused row
  // while its play-on-focus flag is set) and scroll it into view, centred
  // when asked.
  virtual void FocusRowByCode(Row row, bool play, bool centre) = 0;
  virtual void ClearFileSelection() = 0;  // without the footer message
  virtual void SetSelectFirstOnListed(bool select) = 0;
  virtual void FocusNextFolder() = 0;
  virtual void FocusPreviousFolder() = 0;

  // ---- Window ----------------------------------------------------------------
  virtual bool IsMinimized() const = 0;
  virtual void RestoreAndShow() = 0;
  virtual void MinimizeApplication() = 0;
  // Sets the quit-requested flag and closes the main form.
  virtual void RequestQuit() = 0;
};

class ActionProcessor {
 public:
  explicit ActionProcessor(ActionHost& host, std::uint32_t seed = std::random_device{}())
      : host_(host), rng_(seed) {}

  // One pass over queue; returns the items taken.
  std::size_t RunPass(PendingActions& queue);
  // A main-thread producer's push: item to the front, then a pass at once.
  // From inside a running pass (a handler, a dialog's nested loop) the pass
  // returns without running anything; postWakeup (WM_MAIN_PROCESS_ACTIONS)
  // then makes the next pass run the item.
  void QueueFrontAndRun(PendingActions& queue, ActItem item,
                        const std::function<void()>& postWakeup);
  // One item: the implied parameters, then its handler; items that no
  // handler serves do nothing.
  void Dispatch(ActItem& item);

  enum class RowStep { kNext, kPrevious, kRandom };
  // Whether a row step would reach a row: the next (previous) row after
  // (before) the reference row, Next with none the first row; a random step
  // any row other than the reference row. Asks without moving anything.
  bool Reaches(RowStep step);

 private:
  std::int32_t ActionFlags(const ActItem& item);

  void Play(const ActItem& item);
  void Restart(const ActItem& item);
  void Pause(const ActItem& item);
  void Stop(const ActItem& item);
  void FadeIn(const ActItem& item);
  void FadeOut(const ActItem& item);
  void Seek(const ActItem& item);
  void RandomSeek();
  void Volume(const ActItem& item);
  void Mute(const ActItem& item);
  void Dim(const ActItem& item);
  void StopModeSwitch(const ActItem& item);
  void Advance(ActItem& item);
  void NavigateRows(const ActItem& item, RowStep step);
  ActionHost::Row FindRow(RowStep step);
  void NavigateFolders(const ActItem& item, bool next);
  void Window(const ActItem& item);
  void Refresh();

  ActionHost& host_;
  std::mt19937 rng_;
};

}  // namespace commands
