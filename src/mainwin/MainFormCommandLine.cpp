// The window caption with the tray hint, the command line (the program's own
// and a second start's), and the resume point at start-up and at the close.
#include <QGuiApplication>

#include "app/AppInfo.h"
#include "audio/BassPlayer.h"
#include "mainwin/Caption.h"
#include "mainwin/MainForm.h"
#include "mainwin/StartRequest.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"
#include "storage/Storages.h"

namespace mainwin {

using namespace forms;
using namespace storage;
using namespace audio;
using namespace app;

namespace keys = config_keys;

// Stores the application name and the version caption in members for later use.
void TfrmMain::BuildVersionCaption() {
  appName_ = appinfo::kApplicationNameW;
  versionCaption_ = mainwin::VersionCaption();
}

// The bare text is kept in captionText_. The window caption and the tray hint are both composed
// from that text, the build date from TakeBuildDateOnce, and the tray icon's state.
void TfrmMain::SetCaption(const std::wstring& text) {
  captionText_ = text;
  // A form with no tray icon at all counts as Hidden, the same as an icon that exists but is not
  // visible.
  const auto tray = trayIcon && trayIcon->Visible() ? mainwin::TrayIcon::Visible
                                                     : mainwin::TrayIcon::Hidden;
  const mainwin::CaptionTexts texts =
      mainwin::ComposeCaption(text, mainwin::TakeBuildDateOnce(), tray);
  TForm::SetCaption(texts.caption);
  if (trayIcon) trayIcon->SetHint(texts.trayHint);
}

bool TfrmMain::HandleCommandLine(const std::wstring& commandLine, bool skipFirst) {
  // Both callers pass a whole command line whose first token is the program.
  (void)skipFirst;
  const mainwin::CommandLineRequest request =
      mainwin::DecideCommandLine(commandLine, mainwin::IsExistingRegularFile);
  // This is assigned only when the request carries a value. A command line without the option
  // leaves the earlier setting as it was.
  if (request.exitAfterPeakScan) exitAfterPeakScan_ = *request.exitAfterPeakScan;
  // With no path, nothing else in the request is used, including any start position, and the
  // caller is told the command line was not handled.
  if (request.path.empty()) return false;
  if (request.startPosition) {
    playback_->Pending().fraction = request.startPosition->fraction;
    playback_->Pending().fadeInMs = request.startPosition->fadeInMs;
  }
  // BrowseToPath's result is ignored here. A command line that names a path counts as handled even
  // if browsing fails.
  BrowseToPath(request.path, true);
  return true;
}

// With resume switched off, only resumeEnabled=false reaches DecideResume. The file, state,
// fraction and Ctrl key are then never read.
bool TfrmMain::ResumeAtStartup() {
  mainwin::ResumeInput in;
  in.resumeEnabled = pmoTransStartupResume->Checked();
  if (in.resumeEnabled) {
    in.file = Database::Config().Get(keys::kResumeFile);
    in.state = Database::Config().Get(keys::kResumeState);
    in.fraction = Database::Config().Get(keys::kResumeFractPos);
    in.ctrlHeld = (QueryKeyboardModifiers() & Qt::ControlModifier) != 0;
  }
  const mainwin::ResumeRequest request =
      mainwin::DecideResume(in, mainwin::IsExistingRegularFile);
  // The pending start is set before browsing. FolderListed compares the listing's generation with
  // the one BrowseToPath records, and clears a start whose file was not listed.
  playback_->Pending() = request.pendingStart.value_or(mainwin::PendingStart{});
  if (!request.path.empty() && BrowseToPath(request.path, request.selectFile)) return true;
  // The pending start is cleared when there is no path or browsing fails. Otherwise it would stick
  // to the next file played.
  playback_->Pending() = {};
  return false;
}

// Returns a default ResumePoint (empty path) when there is no player, no stream, no channel or no
// activity. If the ratio cannot be read, the fraction falls back to 0.0 while the path and state
// are still kept.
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

// With resume off, nothing is written, so the stored values from an earlier session stay. A point
// captured earlier (resumeCaptured_) takes precedence over the current stream.
void TfrmMain::SaveResumePoint() {
  if (!pmoTransStartupResume->Checked()) return;
  const ResumePoint point = resumeCaptured_ ? resumeAtClose_ : CaptureResumePoint();
  Database::Config().Set(keys::kResumeFile, point.path);
  Database::Config().SetDouble(keys::kResumeFractPos.name, point.fraction);
  Database::Config().SetInt64(keys::kResumeState.name, static_cast<int64_t>(point.state));
}

// The test hook, when set, replaces the real keyboard query.
Qt::KeyboardModifiers TfrmMain::QueryKeyboardModifiers() const {
  if (GetMainFormHooks().keyboardModifiers) return GetMainFormHooks().keyboardModifiers();
  return QGuiApplication::queryKeyboardModifiers();
}

}  // namespace mainwin
