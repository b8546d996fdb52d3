// Media keys, desktop media controls and the taskbar's thumbnail buttons,
// as actions.
//
// TfrmMain::HandleAppCommand runs before the key table: a media key maps to
// an app command number, the command to an action queued at the front, and
// the form runs the processor at once. The thumbnail buttons 0-4 and the
// desktop media service use the same table through EnqueueThumbButton.
#pragma once

#include <cstdint>

namespace commands {

// App command numbers of the media keys.
enum AppCommand : int {
  kAppCmdNone = 0,
  kAppCmdNextTrack = 11,
  kAppCmdPreviousTrack = 12,
  kAppCmdStop = 13,
  kAppCmdPlayPause = 14,
  kAppCmdPlay = 46,
  kAppCmdPause = 47,
  kAppCmdFastForward = 49,
  kAppCmdRewind = 50,
};

// The app command of a Qt media key; kAppCmdNone for any other key and
// for the Play/Pause key.
int AppCommandForKey(int qtKey);
// The keyboard's Play/Pause key: X11 keyboard maps deliver it as
// XF86AudioPlay (Qt::Key_MediaPlay), others as the toggle key. The window
// pauses, resumes or starts with it and never starts a playing file again.
bool IsPlayPauseKey(int qtKey);

struct QueuedAction {
  std::int32_t id = 0;     // 0: nothing to queue
  std::int32_t flags = 0;  // parameter key 6
};

struct AppCommandResult {
  bool consumed = false;
  QueuedAction action;
};
// 11, 12, 13, 46, 47 queue; 14, 49 and 50 are consumed without an action
// (play/pause arrives as a key of its own); others are not consumed.
AppCommandResult MapAppCommand(int command);

enum ThumbButton : int {
  kThumbPrevious = 0,
  kThumbPlay = 1,
  kThumbPause = 2,
  kThumbStop = 3,
  kThumbNext = 4,
};
QueuedAction MapThumbButton(int button, bool advanceRandom);

// Queue the mapped action at the front; true when something was queued.
// The caller runs the processor (main thread) or posts the wake-up.
bool EnqueueQueuedAction(const QueuedAction& action);

}  // namespace commands
