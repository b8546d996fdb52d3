// The main window's caption and the tray icon's hint.
#pragma once

#include <string>

namespace mainwin {

// "Quorvel - Ridiv 999"
std::wstring VersionCaption();
// The date this program was built, as "Dec 13 2026" (days below 10 are
// padded with a blank: "Jan  2 2027").
std::wstring BuildDateText();

enum class WithBuildDate { No, Yes };
enum class TrayIcon { Hidden, Visible };

struct CaptionTexts {
  std::wstring caption;
  std::wstring trayHint;
};

// caption: text + " - " + version caption, or the version caption alone for
// an empty text; then ", " + build date when asked. The tray hint is
// "Quorvel - " + text while the tray icon is visible and the text is not
// empty, else "Quorvel".
CaptionTexts ComposeCaption(const std::wstring& text, WithBuildDate date, TrayIcon tray);

// Yes exactly once per process (the first caption shows the build date),
// No afterwards.
WithBuildDate TakeBuildDateOnce();
// Tests only: the next TakeBuildDateOnce gives Yes again.
void ResetBuildDateForTesting();

}  // namespace mainwin
