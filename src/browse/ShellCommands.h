// Handing files and folders to the desktop: show them selected in the file
// manager, show their properties, browse to the playing file's folder, and
// a small menu of these for one path. Failures are footer errors. Main
// thread only.
#pragma once

#include <QPoint>
#include <functional>
#include <string>

namespace desktop {
class FileManager1;
}
namespace i18n {
class TextLookup;
}
class QAction;
class QMenu;

namespace browse {

class BrowseHost;
class FileListView;

struct ShellDeps {
  desktop::FileManager1* fileManager = nullptr;  // null: none on the bus
  // Opens an encoded URL with the default application; null: the desktop's.
  std::function<bool(const std::string& url)> openUrl;
  // The folder tree lists a folder; the browser tab is shown first.
  std::function<void(const std::wstring& folder)> navigate;
  std::function<void()> showBrowserTab;
  const i18n::TextLookup* texts = nullptr;  // null: the program's language
  // Runs a menu at a screen point and gives the chosen action; null: exec.
  std::function<QAction*(QMenu& menu, QPoint point)> runMenu;
};

inline constexpr wchar_t kCannotBrowseFolder[] = L"Cannot browse to folder as it no longer exists.";
inline constexpr wchar_t kCannotShowProperties[] =
    L"Cannot show properties for selected or focused file.";

class ShellCommands {
 public:
  ShellCommands(FileListView& view, BrowseHost& host, ShellDeps deps);

  // The path selected in its parent's window (files and folders alike).
  bool ExplorePath(const std::wstring& path);
  // A file selected in its folder's window.
  bool ExploreFile(const std::wstring& path);
  bool ExploreSelectedFiles();
  bool ExploreSelectedFileFolder();
  bool ExploreActiveFile();
  bool ExploreActiveFileFolder();
  bool BrowseToActiveFolder(bool showTab);
  // The folder tree's focused folder ("" for a node without a path).
  bool ExploreBrowserFolder(const std::wstring& folder);
  // The file manager's result; false for "" or without the service.
  bool ShowFileProperties(const std::wstring& path);
  bool ShowSelectedFileProperties();
  // The first walked row's path (whose file exists, when asked).
  enum class MustExist { No, Yes };
  bool GetFirstSelectedFilePath(std::wstring& path, MustExist mustExist);
  // "&Open", "Show in E&xplorer", "&Properties" for the path; true when
  // one was chosen and did its work.
  bool ShowShellContextMenu(const std::wstring& path, QPoint screenPoint);

 private:
  bool ShowItemsOrOpen(const std::vector<std::wstring>& items, const std::wstring& folder);
  bool Open(const std::wstring& path);
  void Error(const std::wstring& text);
  void ErrorKey(const wchar_t* key);

  FileListView& view_;
  BrowseHost& host_;
  ShellDeps deps_;
};

}  // namespace browse
