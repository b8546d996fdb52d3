// What a command line or the stored resume point asks the main window to
// open and how to start it. Pure decisions: the form carries them out
// (BrowseToPath, its pending start) and the tests read them as tables.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace mainwin {

// How the play routine starts the next file it plays.
struct PendingStart {
  double fraction = 0.0;  // position in the file, 0 = from the start
  uint32_t flags = 0;     // stream state to restore; kStartPaused starts paused
  uint32_t fadeInMs = 0;  // 0 = no fade-in
  bool operator==(const PendingStart&) const = default;
};

inline constexpr uint32_t kStartPaused = 2;

// The part of a pending start a command line gives.
struct StartPosition {
  double fraction = 0.0;
  uint32_t fadeInMs = 0;
  bool operator==(const StartPosition&) const = default;
};
inline constexpr uint32_t kMaxStartRampMs = 60000;
inline constexpr uint32_t kResumeFadeInMs = 2000;

// Option names, compared exactly.
inline constexpr wchar_t kOptExitAfterPeakScan[] = L"exit-after-peak-scan";
inline constexpr wchar_t kOptStartFract[] = L"start-fract";
inline constexpr wchar_t kOptStartRamp[] = L"start-ramp";

// A fraction that is not finite reads as 0; the rest is clamped to [0, 1].
double SanitizeStartFraction(double value);
// Milliseconds: not finite -> 0, clamped to [0, 60000], truncated.
uint32_t SanitizeStartRamp(double value);

// True for a path naming an existing regular file (links followed).
using IsRegularFileFn = std::function<bool(const std::wstring& path)>;
// The real check, on the file system.
bool IsExistingRegularFile(const std::wstring& path);

struct CommandLineRequest {
  // Unset for an empty command line: the exit flag keeps its value.
  std::optional<bool> exitAfterPeakScan;
  // The first positional parameter; empty when there is none, and then
  // nothing is opened (HandleCommandLine returns false).
  std::wstring path;
  // Set only when path is an existing regular file: a folder or a missing
  // file must not leave a start position waiting for whatever the user
  // picks next. Unset leaves the pending start as it is; when set, the form
  // replaces the pending fraction and fade-in and keeps the pending flags.
  std::optional<StartPosition> startPosition;
};

// text is a whole command line whose first token is the program path
// (the process's own, or one a second instance handed over).
CommandLineRequest DecideCommandLine(const std::wstring& text, const IsRegularFileFn& isFile);

struct ResumeInput {
  bool resumeEnabled = false;  // "startup.resume"
  std::wstring file;           // "startup.resume_file"
  double fraction = 0.0;       // "startup.resume_fract_pos"
  uint32_t state = 0;          // "startup.resume_state"
  bool ctrlHeld = false;       // Ctrl held at start: show the folder only
};

struct ResumeRequest {
  // Browse to path when not empty; otherwise clear the pending start and
  // report no resume.
  std::wstring path;
  // Focus (and so play) the file; false with Ctrl held: its folder only.
  bool selectFile = false;
  // The pending start to set before browsing; unset clears it. When the
  // browse fails the form clears the pending start.
  std::optional<PendingStart> pendingStart;
};

ResumeRequest DecideResume(const ResumeInput& in, const IsRegularFileFn& isFile);

}  // namespace mainwin
