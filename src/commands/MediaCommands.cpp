/*
 * Turns media keys, desktop app commands and the taskbar's thumbnail buttons into QueuedAction
 * values and queues them. A key becomes an app command through AppCommandForKey, the command
 * becomes an action through MapAppCommand, and EnqueueQueuedAction puts it at the front of the
 * queue; thumbnail buttons skip the first step through MapThumbButton.
 */
#include "commands/MediaCommands.h"

#include <Qt>

#include "commands/Actions.h"

namespace commands {

using namespace core;
using namespace config;

int AppCommandForKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_MediaNext: return kAppCmdNextTrack;
    case Qt::Key_MediaPrevious: return kAppCmdPreviousTrack;
    case Qt::Key_MediaStop: return kAppCmdStop;
    case Qt::Key_MediaPause: return kAppCmdPause;
    case Qt::Key_AudioForward: return kAppCmdFastForward;
    case Qt::Key_AudioRewind: return kAppCmdRewind;
    default: return kAppCmdNone;
  }
}

bool IsPlayPauseKey(int qtKey) {
  return qtKey == Qt::Key_MediaPlay || qtKey == Qt::Key_MediaTogglePlayPause;
}

AppCommandResult MapAppCommand(int command) {
  switch (command) {
    // Track steps carry kActFlagPlayReached; stop, play and pause carry no flags.
    case kAppCmdNextTrack: return {true, {kActPlaylistPlayNext, kActFlagPlayReached}};
    case kAppCmdPreviousTrack: return {true, {kActPlaylistPlayPrevious, kActFlagPlayReached}};
    case kAppCmdStop: return {true, {kActStop, 0}};
    case kAppCmdPlay: return {true, {kActPlay, 0}};
    case kAppCmdPause: return {true, {kActPause, 0}};
    case kAppCmdPlayPause:
    case kAppCmdFastForward:
    case kAppCmdRewind:
      // Consumed with an empty action (id 0), which EnqueueQueuedAction turns into nothing queued.
      return {true, {}};
    default: return {};
  }
}

// In random advance mode both Previous and Next play a random row; unknown button numbers give id
// 0.
QueuedAction MapThumbButton(int button, bool advanceRandom) {
  switch (button) {
    case kThumbPrevious:
      return {advanceRandom ? kActPlaylistPlayRandom : kActPlaylistPlayPrevious,
              kActFlagCentreReached};
    case kThumbPlay: return {kActPlay, 0};
    case kThumbPause: return {kActPauseToggle, 0};
    case kThumbStop: return {kActStop, 0};
    case kThumbNext:
      return {advanceRandom ? kActPlaylistPlayRandom : kActPlaylistPlayNext, kActFlagCentreReached};
    default: return {};
  }
}

bool EnqueueQueuedAction(const QueuedAction& action) {
  if (action.id == 0) return false;
  // The flags travel as the kActParamFlags parameter even when they are 0.
  return EnqueueAction(action.id, true, FlexibleInt32(kActParamFlags, action.flags)) != 0;
}

}  // namespace commands
