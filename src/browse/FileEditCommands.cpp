/*
 * Carries out the file list's cut, copy, paste and recycle commands and words their footer
 * notices. Copy and cut put the existing files of the walked rows into a terminated Dnts list for
 * the clipboard and mark the cut rows. Paste reads the names and the effect back and hands them to
 * shell::MoveOrCopyFiles; after a complete move it clears the clipboard cut. Recycle sends the
 * paths to shell::RecycleFiles. Each operation's report refreshes the list when anything changed
 * and becomes a notice through PasteOutcomeNotice or RecycleOutcomeNotice.
 */
#include "browse/FileEditCommands.h"

#include "browse/BrowseHost.h"
#include "browse/FileClipboard.h"
#include "browse/FileListChecks.h"
#include "browse/FileListView.h"
#include "browse/RowWalk.h"
#include "controls/FooterNotifier.h"
#include "core/Paths.h"
#include "i18n/Localization.h"

namespace browse {

using namespace core;
using namespace i18n;
using namespace controls;

namespace {

// The duration given to warning and partial-result notices instead of a fixed number of ms.
constexpr int kAutomatic = 0;

std::vector<std::wstring> Paths(const std::vector<WalkedRow>& rows) {
  std::vector<std::wstring> paths;
  paths.reserve(rows.size());
  for (const WalkedRow& row : rows) paths.push_back(row.path);
  return paths;
}

}  // namespace

// Every count but 1, including 0, takes the plural form.
std::wstring FilesWere(int count) {
  return count == 1 ? L"File was " : std::to_wstring(count) + L" files were ";
}

// Trailing slashes go first, but never the last character. "/music/rock/" gives "rock". "/" stays
// "/" because its last component is empty, and "" gives "".
std::wstring FolderDisplayName(const std::wstring& folder) {
  std::wstring trimmed = folder;
  while (trimmed.size() > 1 && trimmed.back() == L'/') trimmed.pop_back();
  const size_t slash = trimmed.rfind(L'/');
  std::wstring last = slash == std::wstring::npos ? trimmed : trimmed.substr(slash + 1);
  return last.empty() ? trimmed : last;
}

FileEditCommands::FileEditCommands(FileListView& view, BrowseHost& host, FileEditDeps deps)
    : view_(view), host_(host), deps_(deps) {}

std::wstring FileEditCommands::Text(const wchar_t* section, const wchar_t* key) const {
  // deps_.texts replaces the program's localization when it is set.
  const i18n::TextLookup& texts = deps_.texts ? *deps_.texts : GetLocalization();
  return texts.Get(section, key);
}

bool FileEditCommands::CopySelectedToClipboard(bool cut) {
  QV_FILELIST_MAIN_THREAD();
  std::vector<WalkedRow> rows = ExistingRows(WalkSelectedRows(view_));
  // This runs before the empty check, so a copy, or a cut of nothing, still clears earlier cut
  // marks.
  MarkCutRows(view_, cut ? rows : std::vector<WalkedRow>{});
  if (rows.empty()) return false;
  str::Dnts list;
  for (const WalkedRow& row : rows) list.Add(row.path);
  // CopyFilesToClipboard takes a terminated list.
  list.Terminate();
  const int n = CopyFilesToClipboard(list, cut ? ClipboardEffect::Move : ClipboardEffect::Copy);
  // A count of 0 or less means nothing reached the clipboard, so no notice is shown.
  if (n <= 0) return false;
  host_.ShowNotification(kNotifyNotice,
                         FilesWere(n) + (cut ? L"cut " : L"copied ") + L"to clipboard.", 1500);
  return true;
}

std::optional<FileEditNotice> PasteOutcomeNotice(const shell::TransferReport& report, int count,
                                                 bool move, const std::wstring& folder) {
  if (report.aborted) return std::nullopt;
  const std::wstring verb = move ? L"moved" : L"copied";
  const std::wstring arrived = L" to folder \"" + FolderDisplayName(folder) + L"\"";
  // The all-done text uses `count`, the number read from the clipboard, not report.done.
  if (report.allDone()) {
    return FileEditNotice{kNotifySuccess, FilesWere(count) + verb + arrived + L".", 2500};
  }
  if (report.done == 0 && report.failed > 0) {
    return FileEditNotice{
        kNotifyWarning,
        move ? L"Files could not be moved here." : L"Files could not be copied here.", kAutomatic};
  }
  // For example, a copy into "/a/b" with 2 done and 1 skipped gives "2 files were copied to folder
  // "b"; 1 skipped." as a notice; any failure makes it a warning instead.
  std::wstring text = report.done == 0 ? L"No files were " + verb
                                       : FilesWere(report.done) + verb + arrived;
  std::wstring rest;
  if (report.skipped > 0) rest = std::to_wstring(report.skipped) + L" skipped";
  if (report.failed > 0) {
    rest += (rest.empty() ? L"" : L", ") + std::to_wstring(report.failed) + L" could not be " + verb;
  }
  text += L"; " + rest + L".";
  return FileEditNotice{report.failed > 0 ? kNotifyWarning : kNotifyNotice, text, kAutomatic};
}

bool FileEditCommands::PasteFiles(const std::wstring& folder) {
  QV_FILELIST_MAIN_THREAD();
  if (folder.empty()) return false;
  str::Dnts list;
  ClipboardEffect effect = ClipboardEffect::Copy;
  const int n = ReadFilesFromClipboard(list, effect);
  // An empty read ends here, with no operation and no notice.
  if (n == 0) return false;
  const bool move = effect == ClipboardEffect::Move;
  const std::vector<std::wstring> paths = list.Names();
  const shell::TransferReport report =
      shell::MoveOrCopyFiles(paths, folder, move, deps_.operations);
  // A cut leaves the clipboard only once every file of it moved; what is
  // left can be pasted again.
  if (move && report.allDone()) ClearClipboardCut(paths);
  // The list is reloaded only when some file arrived.
  if (report.done > 0) view_.RefreshFileList();
  if (auto notice = PasteOutcomeNotice(report, n, move, folder)) {
    host_.ShowNotification(notice->kind, notice->text, notice->ms);
  }
  return report.allDone();
}

void FileEditCommands::PasteHere(const std::wstring& folder) {
  if (folder.empty()) return;
  // A path that is not an existing folder gets the localized failure message instead of a paste.
  if (IsDirectory(folder)) {
    PasteFiles(folder);
  } else {
    host_.ShowNotification(kNotifyError, Text(L"Main", L"MsgPasteFilesFailed"), kAutomatic);
  }
}

std::optional<FileEditNotice> RecycleOutcomeNotice(const shell::RecycleReport& report) {
  if (report.aborted) return std::nullopt;
  if (report.allDone())
    return FileEditNotice{kNotifySuccess, L"Selected files were recycled.", 1500};
  if (report.recycled == 0)
    return FileEditNotice{kNotifyWarning, L"Selected files could not be recycled.", kAutomatic};
  // For example, 2 recycled and 1 failed gives "2 files were recycled; 1 could not be recycled."
  return FileEditNotice{kNotifyWarning,
                        FilesWere(report.recycled) + L"recycled; " +
                            std::to_wstring(report.failed) + L" could not be recycled.",
                        kAutomatic};
}

void FileEditCommands::RecycleSelectedFiles() {
  QV_FILELIST_MAIN_THREAD();
  std::vector<WalkedRow> rows = ExistingRows(WalkSelectedRows(view_));
  // With nothing to recycle there is no operation and no notice.
  if (rows.empty()) return;
  const shell::RecycleReport report = shell::RecycleFiles(Paths(rows), deps_.operations);
  // The rows of recycled files leave the list; the others stay.
  if (report.recycled > 0) view_.RefreshFileList();
  if (auto notice = RecycleOutcomeNotice(report)) {
    host_.ShowNotification(notice->kind, notice->text, notice->ms);
  }
}

}  // namespace browse
