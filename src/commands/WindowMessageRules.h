// The decisions of the main window's message router that need no window:
// when a size change asks for a relayout (10021) or a column-fit check
// (10027), what a second instance's hand-over frame carries, and the
// footer's status after a folder listing (10022).
//
// TfrmMain::HandleAppMessage owns one SizeMessageTracker and feeds it the
// size type from resizeEvent/changeEvent and the width when a move or
// resize settles; it posts what the result says. The hand-over receiver
// passes each frame to DecodeHandOver and gives the text to
// HandleCommandLine. Main thread only.
#pragma once

#include <QLocale>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ThreadAffinity.h"
#include "core/Timers.h"

namespace commands {

enum WindowSizeType : int {
  kSizeRestored = 0,
  kSizeMinimized = 1,
  kSizeMaximized = 2,
};

struct SizeMessages {
  bool relayout = false;        // post 10021
  bool columnFit = false;       // post 10027
  std::uintptr_t columnFitWarn = 0;  // its wParam
};

class SizeMessageTracker {
 public:
  static constexpr std::uint32_t kResizeDebounceMs = 100;

  SizeMessageTracker() : debounce_(kResizeDebounceMs) {}

  // A size change: maximized always relayouts, restored at most once per
  // 100 ms; a change of size type asks for the column check with a warning.
  SizeMessages OnSize(int sizeType);
  // A move or resize has settled: relayout, and the column check warns only
  // when the width changed.
  SizeMessages OnExitSizeMove(int width);

 private:
  core::FastDebounce debounce_;
  int sizeType_ = kSizeRestored;
  int width_ = 0;
  core::ThreadAffinity affinity_;
};

// A second instance's frame: kind 1 carries its command line as UTF-16LE
// (an odd last byte is dropped). Any other kind, or an empty text, gives
// nothing.
inline constexpr std::uintptr_t kHandOverCommandLine = 1;
std::optional<std::wstring> DecodeHandOver(std::uintptr_t kind, std::string_view bytes);

// "1 file, 1.2 MB" / "3 files, 3.6 MB"; empty for no file (the footer is
// cleared instead).
std::wstring FolderListedStatus(std::int64_t fileCount, std::int64_t byteTotal,
                                const QLocale& locale = QLocale::system());

// Footer texts of the reload messages.
inline constexpr wchar_t kLanguageReloaded[] = L"Language reloaded.";
inline constexpr wchar_t kLanguageLoadFailed[] = L"Language could not be loaded.";
inline constexpr wchar_t kThemeReloadedKey[] = L"MsgThemeReloaded";
inline constexpr wchar_t kThemeLoadFailedKey[] = L"MsgThemeLoadFailed";
inline constexpr int kReloadNoticeMs = 1500;

}  // namespace commands
