/*
 * Maps a key press and a few facts about the main window to a KeyRow, and queues the actions of
 * the rows that only queue. MatchShortCut checks its gates first (form inactive, quit pending),
 * then fixed single keys, then hands the key to the keypad, function-key, letter and arrow
 * matchers in that order, stopping at the first that consumes it. Every matcher compares the
 * modifier bits with one exact set, so an extra modifier gives no match. EnqueueKeyRow runs the
 * rows that only queue actions.
 */
#include "commands/KeyShortcuts.h"

#include "commands/Actions.h"

namespace commands {

using namespace core;
using namespace canvas;
using namespace config;

namespace {

// Keypad keys arrive with this bit ORed into the key code itself, so the cases below test key
// codes like Qt::Key_1 | kKeypad rather than a separate flag.
constexpr int kKeypad = Qt::KeypadModifier;

// The modifier sets the table compares with, exactly.
constexpr std::uint8_t kNone = 0;
constexpr std::uint8_t kShift = ssShift;
constexpr std::uint8_t kCtrl = ssCtrl;
constexpr std::uint8_t kAlt = ssAlt;
// Combined sets are built from the same bits as shift.Keys().Bits(), so Ctrl+Alt+F12 gives exactly
// kCtrlAlt and matches ReloadTheme, while Ctrl+Shift+Alt+F12 matches no case.
constexpr std::uint8_t kCtrlAlt = std::uint8_t(ssCtrl) | std::uint8_t(ssAlt);
constexpr std::uint8_t kShiftAlt = std::uint8_t(ssShift) | std::uint8_t(ssAlt);
constexpr std::uint8_t kCtrlShift = std::uint8_t(ssCtrl) | std::uint8_t(ssShift);

// The third form is keypad Enter with the keypad bit in the code; it has to be caught here, before
// the keypad test in MatchShortCut, or it would reach MatchKeypad and match nothing.
bool IsEnter(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == (Qt::Key_Enter | kKeypad);
}

KeyMatch Consume(KeyRow row) { return {row, true}; }

// F5 reads the context twice: refreshDue decides whether it acts at all, and the active control or
// Ctrl picks the tree or the file list.
KeyMatch MatchFunctionKeys(int key, std::uint8_t mods, const KeyContext& c) {
  if (key == Qt::Key_F4 && mods == kNone) return Consume(KeyRow::ToggleLeftPanel);
  if (key == Qt::Key_F5) {
    // Inside the debounce window F5 is left unconsumed rather than swallowed; a null refreshDue
    // skips this test.
    if (c.refreshDue && !c.refreshDue()) return {};
    return Consume(mods == kCtrl || c.folderTreeActive ? KeyRow::RefreshTree
                                                       : KeyRow::RefreshFileList);
  }
  // Shift+Tab is matched here because MatchShortCut takes Tab only with no modifiers and lets the
  // shifted form fall through.
  if (key == Qt::Key_Tab && mods == kShift) return Consume(KeyRow::VizNextOrShow);
  if (key == Qt::Key_F12) {
    switch (mods) {
      case kNone: return Consume(KeyRow::VizNextOrShow);
      case kShiftAlt: return Consume(KeyRow::VizPrevious);
      case kCtrl: return Consume(KeyRow::VizToggle);
      case kCtrlAlt: return Consume(KeyRow::ReloadTheme);
      default: break;
    }
  }
  return {};
}

// Enter's row depends on whether the folder tree is active for the plain and Ctrl forms; Shift
// alone or any other set is not consumed.
KeyMatch MatchEnter(std::uint8_t mods, const KeyContext& c) {
  switch (mods) {
    case kNone:
      return Consume(c.folderTreeActive ? KeyRow::FocusFirstFile : KeyRow::PlayFocusedFile);
    case kCtrl:
      return Consume(c.folderTreeActive ? KeyRow::ExploreBrowserFolder
                                        : KeyRow::ExploreSelectedFiles);
    case kAlt: return Consume(KeyRow::ShowProperties);
    case kCtrlShift: return Consume(KeyRow::ExploreSelectedFileFolder);
    default: return {};
  }
}

KeyMatch MatchLetters(int key, std::uint8_t mods) {
  if (mods == kCtrl && key == Qt::Key_L) return Consume(KeyRow::LoopModeToggle);
  if (mods == kAlt && key == Qt::Key_M) return Consume(KeyRow::MinimizeToTray);
  // Ctrl+L and Alt+M are the only letters outside Ctrl+Alt; every other letter needs exactly
  // Ctrl+Alt.
  if (mods != kCtrlAlt) return {};
  switch (key) {
    case Qt::Key_L: return Consume(KeyRow::LevelMeterToggle);
    case Qt::Key_I: return Consume(KeyRow::InfoBarToggle);
    case Qt::Key_H: return Consume(KeyRow::HeaderToggle);
    case Qt::Key_F: return Consume(KeyRow::FooterToggle);
    default: return {};
  }
}

KeyMatch MatchArrows(int key, std::uint8_t mods, const KeyContext& c) {
  const bool right = key == Qt::Key_Right;
  if (!right && key != Qt::Key_Left) return {};
  // Plain Left and Right seek only when the folder tree is not active, so the tree keeps its own
  // arrow handling; Ctrl seeks in either case.
  if (mods == kNone && !c.folderTreeActive) return Consume(right ? KeyRow::SeekFwd : KeyRow::SeekBwd);
  if (mods == kCtrl) return Consume(right ? KeyRow::SeekFwdLarge : KeyRow::SeekBwdLarge);
  return {};
}

KeyMatch MatchKeypad(int key, std::uint8_t mods) {
  switch (key) {
    case Qt::Key_1 | kKeypad: return mods == kNone ? Consume(KeyRow::SeekStart) : KeyMatch{};
    case Qt::Key_2 | kKeypad: return mods == kNone ? Consume(KeyRow::SeekMiddle) : KeyMatch{};
    case Qt::Key_Slash | kKeypad:
      return mods == kNone ? Consume(KeyRow::LoopModeToggle) : KeyMatch{};
    case Qt::Key_0 | kKeypad: return mods == kNone ? Consume(KeyRow::RampStopFree) : KeyMatch{};
    case Qt::Key_Plus | kKeypad:
      // Numpad plus and minus are consumed with any modifiers: Alt selects or deselects by mask,
      // everything else, Shift or Ctrl included, changes the volume.
      return Consume(mods == kAlt ? KeyRow::SelectByMask : KeyRow::VolumeUp);
    case Qt::Key_Minus | kKeypad:
      return Consume(mods == kAlt ? KeyRow::DeselectByMask : KeyRow::VolumeDown);
    default: return {};
  }
}

}  // namespace

KeyMatch MatchShortCut(int key, TShiftState shift, const KeyContext& c) {
  // An inactive form consumes nothing; a pending quit swallows every key so nothing new starts
  // during shutdown.
  if (!c.formActive) return {};
  if (c.quitRequested) return Consume(KeyRow::Swallow);
  const std::uint8_t mods = shift.Keys().Bits();

  if (key == Qt::Key_Escape) return Consume(KeyRow::EscapeClear);
  if (key == Qt::Key_Tab && mods == kNone) return Consume(KeyRow::FocusCycle);
  if (key == Qt::Key_Space)
    return Consume(mods == kAlt ? KeyRow::AltSpaceRandom : KeyRow::SpaceTapHold);
  // Enter is tested before the keypad bit so keypad Enter goes to MatchEnter.
  if (IsEnter(key)) return MatchEnter(mods, c);
  if (key == Qt::Key_Pause && mods == kNone) return Consume(KeyRow::MuteToggle);
  // The Alt key on its own reports its own modifier, hence mods == kAlt; it is swallowed only
  // without a main menu, otherwise the menu receives it.
  if (key == Qt::Key_Alt && mods == kAlt && !c.hasMainMenu) return Consume(KeyRow::Swallow);
  if (key & kKeypad) return MatchKeypad(key, mods);
  // Function keys, then letters, then arrows; MatchArrows is last, so its unconsumed result
  // becomes the answer.
  if (KeyMatch m = MatchFunctionKeys(key, mods, c); m.consumed) return m;
  if (KeyMatch m = MatchLetters(key, mods); m.consumed) return m;
  return MatchArrows(key, mods, c);
}

bool EnqueueKeyRow(KeyRow row) {
  switch (row) {
    // Both actions are queued and true is returned whatever EnqueueAction reports, unlike the
    // single-action rows, which return true only on a nonzero result.
    case KeyRow::AltSpaceRandom:
      EnqueueAction(kActPlaylistSelectionClear, true);
      EnqueueAction(kActPlaylistPlayRandom, false,
                    FlexibleInt32(kActParamFlags, kActFlagCentreReached));
      return true;
    case KeyRow::SeekFwd: return EnqueueAction(kActSeekFwd, true) != 0;
    case KeyRow::SeekBwd: return EnqueueAction(kActSeekBwd, true) != 0;
    case KeyRow::SeekFwdLarge: return EnqueueAction(kActSeekFwdLarge, true) != 0;
    case KeyRow::SeekBwdLarge: return EnqueueAction(kActSeekBwdLarge, true) != 0;
    case KeyRow::VolumeUp: return EnqueueAction(kActVolumeUp, true) != 0;
    case KeyRow::VolumeDown: return EnqueueAction(kActVolumeDown, true) != 0;
    // Rows that call the form's own operations fall here, telling the caller to handle them
    // itself.
    default: return false;
  }
}

}  // namespace commands
