// The window caption with the tray hint, the command line (the program's own
// and a second start's), and the resume point at start-up and at the close.
#include <atomic>
#include <cmath>

#include "app/CmdLineParser.h"
#include "audio/BassPlayer.h"
#include "core/Paths.h"
#include "mainwin/MainForm.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"
#include "storage/Storages.h"

namespace keys = config_keys;

namespace {

// The build date is shown in the first caption of the process only.
std::atomic<bool> g_buildDateShown{false};

std::wstring BuildDate() {
  const char* date = __DATE__;
  return std::wstring(date, date + std::char_traits<char>::length(date));
}

// A damaged or hostile option value must not reach a float-to-int
// conversion: non-finite values count as 0.
double FiniteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

// A pending start is set only for a file that exists: otherwise it would
// wait for whatever file the user picks next.
bool IsExistingFile(const std::wstring& path) { return IsFile(path); }

}  // namespace

void TfrmMain::BuildVersionCaption() {
  appName_ = mainwin_texts::kAppName;
  versionCaption_ = appName_ + L" - " + mainwin_texts::kEdition + L" " +
                    std::to_wstring(mainwin_texts::kVersion);
}

void TfrmMain::SetCaption(const std::wstring& text) {
  std::wstring caption = text.empty() ? versionCaption_ : text + L" - " + versionCaption_;
  if (!g_buildDateShown.exchange(true)) caption += L", " + BuildDate();
  TForm::SetCaption(caption);
  const bool trayShown = trayIcon && trayIcon->Visible();
  trayIcon->SetHint(!text.empty() && trayShown ? appName_ + L" - " + text : appName_);
}

bool TfrmMain::HandleCommandLine(const std::wstring& commandLine, bool skipFirst) {
  if (commandLine.empty()) return false;
  console::CmdLineParser parser;
  parser.Parse(commandLine, false, skipFirst);
  exitAfterPeakScan_ = parser.HasOption(L"exit-after-peak-scan");
  if (parser.GetParameterCount() == 0 || parser.GetParameter(0).empty()) return false;
  const std::wstring& path = parser.GetParameter(0);
  if (IsExistingFile(path)) {
    const double fraction = FiniteOrZero(parser.GetOptionFloat(L"start-fract", 0.0f));
    const double ramp = FiniteOrZero(parser.GetOptionFloat(L"start-ramp", 0.0f));
    pendingStart_.position = std::clamp(fraction, 0.0, 1.0);
    pendingStart_.fadeInMs = static_cast<uint32_t>(std::clamp(ramp, 0.0, 60000.0));
  }
  BrowseToPath(path, true);
  return true;
}

bool TfrmMain::ResumeAtStartup() {
  if (!pmoTransStartupResume->Checked()) return false;
  const std::wstring file = Database::Config().Get(keys::kResumeFile);
  const unsigned state = Database::Config().Get(keys::kResumeState);
  if (!file.empty()) {
    const bool ctrlHeld = (QueryKeyboardModifiers() & Qt::ControlModifier) != 0;
    if (!ctrlHeld && IsExistingFile(file)) {
      const double fraction = FiniteOrZero(Database::Config().Get(keys::kResumeFractPos));
      pendingStart_.position = std::clamp(fraction, 0.0, 1.0);
      pendingStart_.flags = state;
      pendingStart_.fadeInMs = 2000;
    }
    if (BrowseToPath(file, !ctrlHeld)) return true;
  }
  pendingStart_ = {};
  return false;
}

TfrmMain::ResumePoint TfrmMain::CaptureResumePoint() const {
  ResumePoint point;
  const BassStream* stream = player_ ? player_->GetCurrentStream() : nullptr;
  // Playing or paused by the channel's activity: an error state carries the
  // pause bit too.
  if (stream && stream->HasChannel() && stream->IsActive()) {
    double ratio = 0.0;
    point.path = stream->GetPath();
    point.fraction = stream->GetPositionRatio(ratio) ? ratio : 0.0;
    point.state = stream->GetState();
  }
  return point;
}

void TfrmMain::SaveResumePoint() {
  if (!pmoTransStartupResume->Checked()) return;
  const ResumePoint point = resumeCaptured_ ? resumeAtClose_ : CaptureResumePoint();
  Database::Config().Set(keys::kResumeFile, point.path);
  Database::Config().SetDouble(keys::kResumeFractPos.name, point.fraction);
  Database::Config().SetInt64(keys::kResumeState.name, static_cast<int64_t>(point.state));
}

Qt::KeyboardModifiers TfrmMain::QueryKeyboardModifiers() const {
  if (GetMainFormHooks().keyboardModifiers) return GetMainFormHooks().keyboardModifiers();
  return QGuiApplication::queryKeyboardModifiers();
}
