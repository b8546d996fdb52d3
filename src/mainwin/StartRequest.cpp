/*
 * Turns a command line or the stored resume settings into requests for the main window. A start
 * position is attached only after the passed file test confirms a regular file, and positions and
 * fade-in lengths are clamped to their ranges.
 */
#include "mainwin/StartRequest.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "app/CmdLineParser.h"
#include "core/TextCodec.h"

namespace mainwin {

using namespace core;
using namespace app;

double SanitizeStartFraction(double value) {
  if (!std::isfinite(value)) return 0.0;
  return std::clamp(value, 0.0, 1.0);
}

uint32_t SanitizeStartRamp(double value) {
  if (!std::isfinite(value)) return 0;
  // For example, 75000.9 gives 60000, 1500.7 gives 1500, and any negative value gives 0.
  return static_cast<uint32_t>(std::clamp(value, 0.0, double{kMaxStartRampMs}));
}

bool IsExistingRegularFile(const std::wstring& path) {
  if (path.empty()) return false;
  struct stat st {};
  return ::stat(text::FileNameFromWide(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

CommandLineRequest DecideCommandLine(const std::wstring& text, const IsRegularFileFn& isFile) {
  CommandLineRequest out;
  if (text.empty()) return out;
  console::CmdLineParser parser;
  parser.Parse(text, /*append=*/false, /*firstIsProgram=*/true);
  out.exitAfterPeakScan = parser.HasOption(kOptExitAfterPeakScan);
  out.path = parser.GetParameter(0);
  // A folder or a missing file still reports the path and the exit flag, but no start position.
  if (out.path.empty() || !isFile(out.path)) return out;
  StartPosition start;
  start.fraction = SanitizeStartFraction(parser.GetOptionFloat(kOptStartFract, 0.0f));
  start.fadeInMs = SanitizeStartRamp(parser.GetOptionFloat(kOptStartRamp, 0.0f));
  out.startPosition = start;
  return out;
}

ResumeRequest DecideResume(const ResumeInput& in, const IsRegularFileFn& isFile) {
  ResumeRequest out;
  if (!in.resumeEnabled || in.file.empty()) return out;
  out.path = in.file;
  out.selectFile = !in.ctrlHeld;
  // With Ctrl held, no pending start is set even for an existing file.
  if (out.selectFile && isFile(in.file)) {
    PendingStart start;
    start.fraction = SanitizeStartFraction(in.fraction);
    start.flags = in.state;
    start.fadeInMs = kResumeFadeInMs;
    out.pendingStart = start;
  }
  return out;
}

}  // namespace mainwin
