/*
 * Hands paths to the desktop. It can show them selected through a file-manager bus service, open
 * them with the default application, show their properties, or offer a three-entry menu for one
 * path. Each public command takes its paths from the walked rows or the playing stream, checks
 * that they exist, then goes through ShowItemsOrOpen or Open. Failures become footer errors, some
 * by localized key from the "Main" section and some as fixed English text. Every outside effect
 * can be replaced through ShellDeps.
 */
#include "browse/ShellCommands.h"

#include <QAction>
#include <QMenu>

#include "browse/BrowseHost.h"
#include "browse/FileListChecks.h"
#include "browse/FileListView.h"
#include "browse/RowWalk.h"
#include "browse/UriList.h"
#include "controls/FooterNotifier.h"
#include "core/Paths.h"
#include "i18n/Localization.h"
#include "platform/desktop/FileManager1.h"

namespace browse {

using namespace core;
using namespace i18n;
using namespace controls;

namespace {

// Each path becomes a file URL in the same order; an empty input gives an empty list.
std::vector<std::string> Uris(const std::vector<std::wstring>& paths) {
  std::vector<std::string> uris;
  uris.reserve(paths.size());
  for (const std::wstring& path : paths) uris.push_back(FileNameToUrl(path));
  return uris;
}

// "/a/b/" -> "/a/b"; the root stays "/".
std::wstring WithoutTrailingSlash(std::wstring path) {
  while (path.size() > 1 && path.back() == L'/') path.pop_back();
  return path;
}

}  // namespace

ShellCommands::ShellCommands(FileListView& view, BrowseHost& host, ShellDeps deps)
    : view_(view), host_(host), deps_(std::move(deps)) {}

void ShellCommands::Error(const std::wstring& text) {
  host_.ShowNotification(kNotifyError, text, 0);
}

void ShellCommands::ErrorKey(const wchar_t* key) {
  // The injected lookup is used when set, else the program's localization; keys are always read
  // from the "Main" section.
  const i18n::TextLookup& texts = deps_.texts ? *deps_.texts : GetLocalization();
  Error(texts.Get(L"Main", key));
}

bool ShellCommands::Open(const std::wstring& path) {
  const std::string url = FileNameToUrl(path);
  // The injected opener, when set, replaces the desktop call entirely.
  return deps_.openUrl ? deps_.openUrl(url) : desktop::OpenEncodedUrl(url);
}

// Without a file manager on the bus the folder at least opens.
bool ShellCommands::ShowItemsOrOpen(const std::vector<std::wstring>& items,
                                    const std::wstring& folder) {
  // This falls back to opening the folder when there is no service or the service refused. A false
  // result therefore means the open failed as well.
  if (deps_.fileManager && deps_.fileManager->ShowItems(Uris(items))) return true;
  return Open(folder);
}

bool ShellCommands::ExplorePath(const std::wstring& path) {
  if (path.empty()) return false;
  // The slash is stripped before both the item and its folder part are taken, so "/a/b/" and
  // "/a/b" are handled alike.
  const std::wstring item = WithoutTrailingSlash(path);
  return ShowItemsOrOpen({item}, GetFolderPart(item));
}

bool ShellCommands::ExploreFile(const std::wstring& path) {
  if (path.empty()) return false;
  return ShowItemsOrOpen({path}, GetFolderPart(path));
}

bool ShellCommands::ExploreSelectedFiles() {
  QV_FILELIST_MAIN_THREAD();
  // Rows whose files have vanished are dropped within the default 30-second limit. The fallback
  // opens the first remaining path's folder, even if other paths lie elsewhere.
  std::vector<WalkedRow> rows = ExistingRows(WalkSelectedRows(view_));
  if (rows.empty()) {
    ErrorKey(L"MsgExploreFilesFailed");
    return false;
  }
  std::vector<std::wstring> paths;
  for (const WalkedRow& row : rows) paths.push_back(row.path);
  return ShowItemsOrOpen(paths, GetFolderPart(paths.front()));
}

bool ShellCommands::GetFirstSelectedFilePath(std::wstring& path, MustExist mustExist) {
  path.clear();
  // The first row in walk order that passes the check wins.
  for (WalkedRow& row : WalkSelectedRows(view_)) {
    if (mustExist == MustExist::No || IsFile(row.path)) {
      path = std::move(row.path);
      return true;
    }
  }
  return false;
}

bool ShellCommands::ExploreSelectedFileFolder() {
  std::wstring path;
  // Both the file and its folder must exist; the folder is then shown selected in its own parent.
  if (GetFirstSelectedFilePath(path, MustExist::Yes) && IsDirectory(GetFolderPart(path))) {
    return ExplorePath(GetFolderPart(path));
  }
  ErrorKey(L"MsgExploreFolderFailed");
  return false;
}

bool ShellCommands::ExploreActiveFile() {
  const std::wstring path = host_.CurrentStreamPath();
  // With no playing stream this returns false without an error notice.
  if (path.empty()) return false;
  if (IsFile(path)) return ExploreFile(path);
  ErrorKey(L"MsgExploreFileFailed");
  return false;
}

bool ShellCommands::ExploreActiveFileFolder() {
  // An empty stream path gives an empty folder, which is reported as a folder error, unlike in
  // ExploreActiveFile.
  const std::wstring folder = GetFolderPart(host_.CurrentStreamPath());
  if (!folder.empty() && IsDirectory(folder)) return ExplorePath(folder);
  ErrorKey(L"MsgExploreFolderFailed");
  return false;
}

bool ShellCommands::BrowseToActiveFolder(bool showTab) {
  const std::wstring folder = GetFolderPart(host_.CurrentStreamPath());
  if (folder.empty() || !IsDirectory(folder)) {
    Error(kCannotBrowseFolder);
    return false;
  }
  // The tab is shown before navigating. Either callback may be unset, and true is still returned
  // when navigate is missing.
  if (showTab && deps_.showBrowserTab) deps_.showBrowserTab();
  if (deps_.navigate) deps_.navigate(WithoutTrailingSlash(folder));
  return true;
}

bool ShellCommands::ExploreBrowserFolder(const std::wstring& folder) {
  if (folder.empty()) return false;
  if (IsDirectory(folder)) return ExplorePath(folder);
  ErrorKey(L"MsgExploreFolderFailed");
  return false;
}

bool ShellCommands::ShowFileProperties(const std::wstring& path) {
  // There is no fallback here: properties are shown only through the file-manager service.
  if (path.empty() || !deps_.fileManager) return false;
  return deps_.fileManager->ShowItemProperties(Uris({WithoutTrailingSlash(path)}));
}

bool ShellCommands::ShowSelectedFileProperties() {
  std::wstring path;
  if (GetFirstSelectedFilePath(path, MustExist::Yes)) return ShowFileProperties(path);
  Error(kCannotShowProperties);
  return false;
}

bool ShellCommands::ShowShellContextMenu(const std::wstring& path, QPoint screenPoint) {
  QV_FILELIST_MAIN_THREAD();
  if (path.empty()) return false;
  QMenu menu;
  QAction* open = menu.addAction(QStringLiteral("&Open"));
  QAction* explore = menu.addAction(QStringLiteral("Show in E&xplorer"));
  QAction* properties = menu.addAction(QStringLiteral("&Properties"));
  menu.setDefaultAction(open);
  // The chosen action is matched by pointer against the three added here. runMenu lets a caller
  // choose one without exec.
  QAction* chosen = deps_.runMenu ? deps_.runMenu(menu, screenPoint) : menu.exec(screenPoint);
  if (chosen == open) return Open(path);
  if (chosen == explore) return ExplorePath(path);
  if (chosen == properties) return ShowFileProperties(path);
  // Cancelling, or any other action, gives false.
  return false;
}

}  // namespace browse
