/*
 * Turns each queued action into calls on the host. RunPass hands every item the queue takes to
 * Dispatch, which writes the item's implied parameters and then routes it by id to one handler.
 * Handlers read and change player, list and window state only through host_. Most of them call
 * ActionFlags, which reads the flag bits and beeps for controller-sent items, and most end with a
 * ComposeNow refresh. Advance reuses NavigateRows after it marks its item's flags, and rng_ drives
 * only the random seek.
 */
#include "commands/ActionProcessor.h"

#include "commands/ImpliedParams.h"
#include "core/StreamStates.h"

namespace commands {

using namespace core;

std::size_t ActionProcessor::RunPass(PendingActions& queue) {
  // The count returned is what the queue's pass took, so zero means it ran nothing.
  return queue.RunPass([this](ActItem& item) { Dispatch(item); });
}

void ActionProcessor::QueueFrontAndRun(PendingActions& queue, ActItem item,
                                       const std::function<void()>& postWakeup) {
  item.state = 1;
  queue.Push(std::move(item), true);
  // A pass that took nothing, for example one started inside a running pass, leaves the item at
  // the front; the posted wakeup lets a later pass run it.
  if (RunPass(queue) == 0 && postWakeup) postWakeup();
}

std::int32_t ActionProcessor::ActionFlags(const ActItem& item) {
  // Any handler that reads flags through here beeps once for a controller-sent item. Pause and
  // Window read ActionFlagBits directly; Pause calls this only after acting, and Window never
  // beeps.
  const std::int32_t flags = ActionFlagBits(item);
  if (flags & kActFlagFromController) host_.PlayControllerBeep();
  return flags;
}

void ActionProcessor::Dispatch(ActItem& item) {
  // Ids outside the dispatched set return before their implied parameters are written.
  if (!IsDispatchedAction(item.id)) return;
  WriteImpliedParams(item);
  switch (item.id) {
    case kActPlay: Play(item); break;
    case kActRestart: Restart(item); break;
    case kActPauseToggle:
    case kActPause:
    case kActUnpause: Pause(item); break;
    case kActStop:
    case kActStopFree: Stop(item); break;
    case kActFadeIn: FadeIn(item); break;
    case kActFadeOut:
    case kActFadeOutStopFree:
    case kActFadeOutStop:
    case kActFadeOutPause: FadeOut(item); break;
    case kActSeek:
    case kActSeekFwd:
    case kActSeekFwdLarge:
    case kActSeekBwd:
    case kActSeekBwdLarge: Seek(item); break;
    // Takes no item, so no flags are read and no beep plays.
    case kActSeekRandom: RandomSeek(); break;
    case kActVolume:
    case kActVolumeUp:
    case kActVolumeDown: Volume(item); break;
    case kActMuteToggle:
    case kActMute:
    case kActUnmute: Mute(item); break;
    case kActDimToggle:
    case kActDim:
    case kActUndim: Dim(item); break;
    case kActAutoStop:
    case kActAutoStopToggle: StopModeSwitch(item); break;
    case kActAdvance: Advance(item); break;
    case kActPlaylistPlayNext:
    case kActPlaylistFocusNext: NavigateRows(item, RowStep::kNext); break;
    case kActPlaylistPlayPrevious:
    case kActPlaylistFocusPrevious: NavigateRows(item, RowStep::kPrevious); break;
    case kActPlaylistPlayRandom:
    case kActPlaylistFocusRandom: NavigateRows(item, RowStep::kRandom); break;
    case kActPlaylistSelectionClear: host_.ClearFileSelection(); break;
    case kActBrowserPlayNext:
    case kActBrowserFocusNext: NavigateFolders(item, true); break;
    case kActBrowserPlayPrevious:
    case kActBrowserFocusPrevious: NavigateFolders(item, false); break;
    case kActAppShow:
    case kActAppShowToggle:
    case kActAppHide: Window(item); break;
    case kActAppQuit: host_.RequestQuit(); break;
    case kActRefreshPlayState:
      host_.UpdatePlayState();
      host_.UpdatePlayPosition();
      host_.ComposeNow();
      host_.DrawLevelMeter();
      break;
    case kActComposeVisualization: host_.ComposeVisualization(); break;
    case kActComposeNow: host_.ComposeNow(); break;
    default: break;
  }
}

void ActionProcessor::Play(const ActItem& item) {
  ActionFlags(item);
  bool ok;
  // With no focused row while idle, Play only focuses the first file. A paused stream is resumed;
  // otherwise the active file is reopened from 0.
  if (host_.FocusedListIndex() == -1 && (host_.StreamState() & kStreamIdle)) {
    ok = host_.FocusFirstFile();
  } else if (host_.IsStreamPaused()) {
    ok = host_.SetPaused(false);
  } else {
    ok = host_.PlayActiveFile(true, 0.0);
  }
  if (ok) host_.ComposeNow();
}

void ActionProcessor::Restart(const ActItem& item) {
  ActionFlags(item);
  if (host_.PlayActiveFile(true, 0.0)) host_.ComposeNow();
}

void ActionProcessor::Pause(const ActItem& item) {
  const std::int32_t flags = ActionFlagBits(item);
  // Toggle takes precedence over Off, and an item with neither flag pauses.
  if (flags & kActFlagToggle) {
    host_.PauseOrResume();
  } else if (flags & kActFlagOff) {
    host_.SetPaused(false);
  } else {
    host_.SetPaused(true);
  }
  ActionFlags(item);
}

void ActionProcessor::Stop(const ActItem& item) {
  // The position is captured before playback stops, while it can still be read.
  host_.CaptureMaintainedPosition();
  host_.StopPlayback();
  const std::int32_t flags = ActionFlags(item);
  if (flags & kActFlagFreeStreams) host_.FreeStreams();
  // Only the fading-out bit is cleared; the other state bits are kept.
  host_.SetStreamState(host_.StreamState() & ~kStreamFadingOut);
  host_.CancelSelectionEdit();
  host_.UpdatePlayPosition();
  host_.DrawLevelMeter();
  host_.ClearCaption();
  host_.ComposeNow();
}

void ActionProcessor::Refresh() {
  host_.UpdatePlayPosition();
  host_.DrawLevelMeter();
  host_.ComposeNow();
}

void ActionProcessor::FadeIn(const ActItem& item) {
  ActionFlags(item);
  host_.SetStreamState(host_.StreamState() | kStreamFadingIn);
  // Fading in passes the follow-up in the "now" slot, while FadeOut passes it in the "after" slot,
  // once its ramp ends.
  host_.RampVolumeThenQueue(1, ActionFollowUp(item), 0, ActionFadeMs(item));
  Refresh();
}

void ActionProcessor::FadeOut(const ActItem& item) {
  ActionFlags(item);
  host_.SetStreamState(host_.StreamState() | kStreamFadingOut);
  host_.RampVolumeThenQueue(0, 0, ActionFollowUp(item), ActionFadeMs(item));
  Refresh();
}

void ActionProcessor::Seek(const ActItem& item) {
  const std::int32_t flags = ActionFlags(item);
  const double amount = ActionSeekAmount(item);
  if (flags & kActFlagRelative) {
    host_.SeekByRatio(amount);
  } else {
    host_.SeekToRatio(amount);
  }
  host_.ComposeNow();
}

void ActionProcessor::RandomSeek() {
  // Draws one of kRandomSeekSteps indices uniformly and seeks the stream directly, so ComposeNow
  // is the only refresh.
  std::uniform_int_distribution<std::uint32_t> draw(0, kRandomSeekSteps - 1);
  host_.SeekStreamToRatio(RandomSeekFraction(draw(rng_)));
  host_.ComposeNow();
}

void ActionProcessor::Volume(const ActItem& item) {
  const std::int32_t flags = ActionFlags(item);
  host_.SetUserVolume(NextUserVolume(host_.UserVolume(), ActionVolumeAmount(item),
                                     (flags & kActFlagRelative) != 0));
  host_.ApplyVolume(kVolumeSlideMs);
  host_.ShowVolumeValueText();
}

void ActionProcessor::Mute(const ActItem& item) {
  const std::int32_t flags = ActionFlags(item);
  // ResolveSwitch picks the target from the flags and the current mute state. Muting remembers the
  // volume before it is silenced; unmuting clears the flag before restoring it.
  if (ResolveSwitch(flags, host_.IsMuted())) {
    host_.RememberMuteVolume();
    host_.SetMuted(true);
    host_.ApplyVolume(kMuteSlideMs);
  } else {
    host_.SetMuted(false);
    host_.RestoreMuteVolume();
    host_.ApplyVolume(kUnmuteSlideMs);
  }
  host_.ShowVolumeValueText();
}

void ActionProcessor::Dim(const ActItem& item) {
  const std::int32_t flags = ActionFlags(item);
  host_.SetDimmed(ResolveSwitch(flags, host_.IsDimmed()));
}

void ActionProcessor::StopModeSwitch(const ActItem& item) {
  const std::int32_t flags = ActionFlags(item);
  // Only stop mode 1 counts as on when the switch is resolved, and the result is stored as 1 or 0.
  const bool on = ResolveSwitch(flags, host_.StopMode() == 1);
  host_.SetStopMode(on ? 1 : 0);
  host_.PlaySwitchSample(on);
}

void ActionProcessor::Advance(ActItem& item) {
  // The new state is stored and shown before any navigation, so the row step starts from it.
  const AdvanceOutcome outcome =
      DecideAdvance(host_.StreamState(), host_.PlayMode(), host_.StopMode());
  host_.SetStreamState(outcome.state);
  host_.UpdatePlayState();
  if (outcome.startNext) {
    // NavigateRows reads these bits through ActionFlags, so the reached row plays, and with
    // advance mode 1 it is also centred and drawn at random.
    item.params.SetFlags(kActParamFlags, kActFlagPlayReached);
    if (host_.AdvanceMode() == 1) {
      item.params.SetFlags(kActParamFlags, kActFlagCentreReached);
      NavigateRows(item, RowStep::kRandom);
    } else {
      NavigateRows(item, RowStep::kNext);
    }
  }
  host_.ComposeNow();
}

ActionHost::Row ActionProcessor::FindRow(RowStep step) {
  ActionHost::Row ref = host_.ReferenceRow();
  switch (step) {
    case RowStep::kNext: {
      // With a reference row, the next selectable row after it is taken, and there is no wrap from
      // the last row. With none, the first visible row is taken.
      ActionHost::Row next = ref != nullptr ? host_.NextSelectableRow(ref) : nullptr;
      if (next == nullptr && ref == nullptr) next = host_.FirstVisibleRow();
      return next;
    }
    case RowStep::kPrevious:
      return ref != nullptr ? host_.PreviousSelectableRow(ref) : nullptr;
    case RowStep::kRandom:
      // A draw that is null or equals the reference row is retried, up to kRandomRowDraws times. A
      // list whose only row is the reference row returns null.
      for (int i = 0; i < kRandomRowDraws; ++i) {
        ActionHost::Row row = host_.RandomRow();
        if (row != nullptr && row != ref) return row;
      }
      return nullptr;
  }
  return nullptr;
}

bool ActionProcessor::Reaches(RowStep step) {
  // Random steps are judged by a walk instead of draws, so the answer does not depend on chance or
  // consume draws.
  if (step != RowStep::kRandom) return FindRow(step) != nullptr;
  const ActionHost::Row ref = host_.ReferenceRow();
  for (ActionHost::Row row = host_.FirstVisibleRow(); row; row = host_.NextSelectableRow(row))
    if (row != ref) return true;
  return false;
}

void ActionProcessor::NavigateRows(const ActItem& item, RowStep step) {
  // Playback stops and the streams are freed before the search, even when no row is then found.
  host_.CaptureMaintainedPosition();
  host_.StopPlayback();
  host_.FreeStreams();
  const std::int32_t flags = ActionFlags(item);
  // When no row is found, focus stays where it was, but the meter and compose refreshes still run.
  if (ActionHost::Row row = FindRow(step)) {
    host_.FocusRowByCode(row, (flags & kActFlagPlayReached) != 0,
                         (flags & kActFlagCentreReached) != 0);
  }
  host_.DrawLevelMeter();
  host_.ComposeNow();
}

void ActionProcessor::NavigateFolders(const ActItem& item, bool next) {
  const std::int32_t flags = ActionFlags(item);
  // The play-reached flag makes the next listed folder select its first file.
  host_.SetSelectFirstOnListed((flags & kActFlagPlayReached) != 0);
  if (next) {
    host_.FocusNextFolder();
  } else {
    host_.FocusPreviousFolder();
  }
}

void ActionProcessor::Window(const ActItem& item) {
  const std::int32_t flags = ActionFlagBits(item);
  // Toggle is checked first. On only restores a minimized window, and with neither On nor Off
  // nothing happens.
  if (flags & kActFlagToggle) {
    if (host_.IsMinimized()) {
      host_.RestoreAndShow();
    } else {
      host_.MinimizeApplication();
    }
  } else if (flags & kActFlagOn) {
    if (host_.IsMinimized()) host_.RestoreAndShow();
  } else if (flags & kActFlagOff) {
    host_.MinimizeApplication();
  }
}

}  // namespace commands
