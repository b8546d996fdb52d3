// The main window's keyboard vocabulary as a pure table: a key press (Qt key
// code with Qt::KeypadModifier for keypad keys, and the shift state) and a
// few facts about the window give the row that applies, or none.
//
// TfrmMain::FormShortCut fills a KeyContext, calls MatchShortCut and runs
// the row: rows that only queue actions go through EnqueueKeyRow (then the
// form runs the processor at once), the others call the form's own
// operations (panels, refresh, focus, Space). Nothing here touches a window.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/canvas/ShiftState.h"

namespace commands {

enum class KeyRow : std::uint8_t {
  None,               // not consumed: the key goes on to the focused control
  Swallow,            // consumed, nothing happens (quit set, the Alt key alone)
  EscapeClear,        // file list focused: clear its selection; else focus it
  FocusCycle,         // Tab: file list, else folder tree or library tree
  AltSpaceRandom,     // queue 38 at the front, 34 (centre) at the back
  SpaceTapHold,       // the Space machine
  SeekStart,          // numpad 1
  SeekMiddle,         // numpad 2
  ToggleLeftPanel,    // F4
  RefreshTree,        // F5: Ctrl alone or the folder tree is active
  RefreshFileList,    // F5 otherwise
  VizNextOrShow,      // F12, Shift+Tab
  VizPrevious,        // Shift+Alt+F12
  VizToggle,          // Ctrl+F12
  ReloadTheme,        // Ctrl+Alt+F12: post the theme reload
  LoopModeToggle,     // numpad /, Ctrl+L
  FocusFirstFile,     // Enter in the folder tree
  PlayFocusedFile,    // Enter elsewhere
  RampStopFree,       // numpad 0: slide out 250 ms, then action 7
  MuteToggle,         // Pause
  LevelMeterToggle,   // Ctrl+Alt+L
  InfoBarToggle,      // Ctrl+Alt+I
  HeaderToggle,       // Ctrl+Alt+H
  FooterToggle,       // Ctrl+Alt+F
  MinimizeToTray,     // Alt+M
  ExploreBrowserFolder,   // Ctrl+Enter in the folder tree
  ExploreSelectedFiles,   // Ctrl+Enter elsewhere
  ShowProperties,         // Alt+Enter
  ExploreSelectedFileFolder,  // Ctrl+Shift+Enter
  SeekFwd,
  SeekBwd,
  SeekFwdLarge,
  SeekBwdLarge,
  SelectByMask,     // Alt+numpad +
  DeselectByMask,   // Alt+numpad -
  VolumeUp,
  VolumeDown,
};

struct KeyContext {
  bool formActive = true;
  bool quitRequested = false;
  bool fileListFocused = false;    // the file list has the keyboard focus
  bool folderTreeActive = false;   // the folder tree is the active control
  bool hasMainMenu = false;
  // Polled only for F5: the 250 ms refresh debounce. Null: always due.
  std::function<bool()> refreshDue;
};

struct KeyMatch {
  KeyRow row = KeyRow::None;
  bool consumed = false;
};

KeyMatch MatchShortCut(int key, canvas::TShiftState shift, const KeyContext& context);

// Queues the actions of the rows that only queue (Alt+Space, seeks,
// volume) and returns true; false for every other row. The caller runs the
// processor.
bool EnqueueKeyRow(KeyRow row);

// Numpad 0 slides the volume out over this long before it stops.
inline constexpr int kRampStopMs = 250;
inline constexpr std::uint32_t kRefreshDebounceMs = 250;

}  // namespace commands
