// The file list's menus: the row menu "pmFileList" with its clipboard,
// refresh, explore and properties items, the column chooser that a right
// click on the header opens, and the choice between them (and the shell's
// own menu with Shift, none with Alt) on a right click.
//
// The clipboard, recycle, explore and properties items run actions: the
// window's own (linked, so they follow its enable rules), or, standing
// alone, actions of their own without a handler, which stay disabled.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QtCore/Qt>

#include "platform/canvas/Geometry.h"
#include "platform/treeview/TreeView.h"

namespace forms {
class TAction;
}
namespace forms {
class TMenuItem;
}
namespace forms {
class TPopupMenu;
}

namespace browse {

class BrowseHost;
class FileListColumns;
class FileListView;
struct FileListEditActions;

// Actions made elsewhere (the window's) for the file list's items; a null
// entry gets an action of its own.
struct FileListActionLinks {
  forms::TAction* cutSelected = nullptr;
  forms::TAction* copySelected = nullptr;
  forms::TAction* pasteHere = nullptr;
  forms::TAction* deleteSelected = nullptr;
  forms::TAction* exploreSelectedFiles = nullptr;
  forms::TAction* exploreSelectedFileFolder = nullptr;
  forms::TAction* showSelectedFileProperties = nullptr;
};

// The actions behind the file list's keys and menu items, named as the
// window's other actions. Those made here are disabled until something
// gives them a handler; linked ones stay their owner's.
class FileListActions {
  // First: the members below are made from it.
  std::vector<std::unique_ptr<forms::TAction>> owned_;

 public:
  explicit FileListActions(const FileListActionLinks& links = {});
  ~FileListActions();
  FileListActions(const FileListActions&) = delete;
  FileListActions& operator=(const FileListActions&) = delete;

  forms::TAction* cutSelected;                 // actEditCutSelected
  forms::TAction* copySelected;                // actEditCopySelected
  forms::TAction* pasteHere;                   // actEditPasteHere
  forms::TAction* deleteSelected;              // actEditDeleteSelected
  forms::TAction* exploreSelectedFiles;        // actEditExploreSelectedFiles
  forms::TAction* exploreSelectedFileFolder;   // actEditExploreSelectedFileFolder
  forms::TAction* showSelectedFileProperties;  // pmfProperties

  FileListEditActions EditActions() const;

 private:
  forms::TAction* LinkOrMake(forms::TAction* linked, const wchar_t* name);
};

// What a right click in the file list opens.
enum class FilePopupChoice { ColumnChooser, FileMenu, ShellMenu, None };

struct FilePopupQuery {
  bool headerVisible = true;
  int clientY = 0;                  // y < 0: above the rows, on the header
  bool overNode = false;            // a node lies under the point
  bool rowHasFolder = false;        // that node's row is valid with a folder
  Qt::KeyboardModifiers modifiers;  // held right now
};

FilePopupChoice ChooseFilePopup(const FilePopupQuery& query);

struct FileListMenusDeps {
  // Lists the folder tree anew (Ctrl+F5).
  std::function<void()> refreshBrowserTree;
  // The shell's context menu of a file at a screen point; null opens none.
  std::function<void(const std::wstring& path, canvas::TPoint screen)> showShellContextMenu;
};

class FileListMenus {
 public:
  FileListMenus(FileListView& view, FileListColumns& columns, BrowseHost& host,
                FileListActions& actions, FileListMenusDeps deps = {});
  ~FileListMenus();
  FileListMenus(const FileListMenus&) = delete;
  FileListMenus& operator=(const FileListMenus&) = delete;

  forms::TPopupMenu& FileMenu() { return *pmFileList_; }
  // The last column chooser opened from the header, or null.
  forms::TPopupMenu* ColumnChooser() { return chooser_.get(); }
  forms::TMenuItem* FindItem(const std::wstring& name) const;

  // The right-click handling of the rows; point in client coordinates.
  void GetPopupMenu(treeview::Node* node, canvas::TPoint point);
  // A right click on the header: the column chooser at the header point.
  void ShowColumnChooser(canvas::TPoint headerPoint);

 private:
  void BuildFileMenu();
  forms::TMenuItem* AddItem(const wchar_t* name, const wchar_t* caption, int shortCut,
                            forms::TAction* action = nullptr);
  void AddSeparator();

  FileListView& view_;
  FileListColumns& columns_;
  BrowseHost& host_;
  FileListActions& actions_;
  FileListMenusDeps deps_;
  std::unique_ptr<forms::TPopupMenu> pmFileList_;
  std::unique_ptr<forms::TPopupMenu> chooser_;
};

}  // namespace browse
