// The numbers of the program's actions, one enum for every layer: the
// audio layer's end-of-file sync and the file list's keys push them as the
// window's menus and the action processor do (commands/Actions.h holds the
// queue and the registry that run them).
#pragma once

#include <cstdint>

namespace core {

// Action types. 1-55 are run by the processor; registry ids given as 0 are
// numbered from 56 up.
enum ActionId : std::int32_t {
  kActNone = 0,
  kActPlay = 1,
  kActRestart = 2,
  kActPauseToggle = 3,
  kActPause = 4,
  kActUnpause = 5,
  kActStop = 6,
  kActStopFree = 7,
  kActFadeIn = 8,
  kActFadeOut = 9,
  kActFadeOutStopFree = 10,
  kActFadeOutStop = 11,
  kActFadeOutPause = 12,
  kActSeek = 13,
  kActSeekFwd = 14,
  kActSeekFwdLarge = 15,
  kActSeekBwd = 16,
  kActSeekBwdLarge = 17,
  kActSeekRandom = 18,
  kActVolume = 19,
  kActVolumeUp = 20,
  kActVolumeDown = 21,
  kActMuteToggle = 22,
  kActMute = 23,
  kActUnmute = 24,
  kActDimToggle = 25,
  kActDim = 26,
  kActUndim = 27,
  kActLoopToggle = 28,
  kActAutoStop = 29,
  kActAutoStopToggle = 30,
  kActAdvance = 31,
  kActPlaylistPlayNext = 32,
  kActPlaylistPlayPrevious = 33,
  kActPlaylistPlayRandom = 34,
  kActPlaylistFocusNext = 35,
  kActPlaylistFocusPrevious = 36,
  kActPlaylistFocusRandom = 37,
  kActPlaylistSelectionClear = 38,
  kActBrowserPlayNext = 39,
  kActBrowserPlayPrevious = 40,
  kActBrowserFocusNext = 41,
  kActBrowserFocusPrevious = 42,
  kActBrowserFolderSelect = 43,
  kActCopyPlayingText = 44,
  kActShowWaveform = 45,
  kActShowAnalyzerLinear = 46,
  kActShowAnalyzerLogarithmic = 47,
  kActPreferencesShow = 48,
  kActAppShow = 49,
  kActAppShowToggle = 50,
  kActAppHide = 51,
  kActAppQuit = 52,
  kActRefreshPlayState = 53,
  kActComposeVisualization = 54,
  kActComposeNow = 55,
  kActLastBuiltin = 55,
};

}  // namespace core
