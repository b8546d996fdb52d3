/*
 * Builds the file list's right-click menus and the actions behind them. FileListActions takes each
 * linked action as given or makes a disabled one of its own, and FileListMenus builds "pmFileList"
 * once from those actions. FileListMenus also takes over the tree's row and header popup events,
 * so the tree never shows a menu of its own. On a row click, GetPopupMenu fills a FilePopupQuery
 * and ChooseFilePopup picks the menu. A header click makes a fresh column chooser, which
 * FileListColumns fills as it opens.
 */
#include "browse/FileListMenus.h"

#include "browse/FileListColumns.h"
#include "browse/FileListView.h"
#include "platform/forms/ActnList.h"
#include "platform/forms/Menus.h"

namespace browse {

using namespace canvas;
using namespace forms;

namespace {

// The action has no owner component and no handler, and it starts disabled, so a menu item linked
// to it shows greyed until something enables it.
TAction* NewAction(const wchar_t* name) {
  auto* action = new TAction(static_cast<TComponent*>(nullptr));
  action->SetName(name);
  action->SetEnabled(false);
  return action;
}

// Maps a point in the tree's client coordinates to the screen through the viewport, the widget the
// rows are drawn in.
QPoint ToScreen(treeview::TreeView& tree, TPoint client) {
  return tree.viewport()->mapToGlobal(QPoint(client.X, client.Y));
}

}  // namespace

// ---- Actions ----

FileListActions::FileListActions(const FileListActionLinks& links)
    : cutSelected(LinkOrMake(links.cutSelected, L"actEditCutSelected")),
      copySelected(LinkOrMake(links.copySelected, L"actEditCopySelected")),
      pasteHere(LinkOrMake(links.pasteHere, L"actEditPasteHere")),
      deleteSelected(LinkOrMake(links.deleteSelected, L"actEditDeleteSelected")),
      exploreSelectedFiles(LinkOrMake(links.exploreSelectedFiles, L"actEditExploreSelectedFiles")),
      exploreSelectedFileFolder(
          LinkOrMake(links.exploreSelectedFileFolder, L"actEditExploreSelectedFileFolder")),
      showSelectedFileProperties(
          LinkOrMake(links.showSelectedFileProperties, L"actEditShowSelectedFileProperties")) {}

FileListActions::~FileListActions() = default;

// A linked action is returned untouched; otherwise one named like the window's action is made and
// kept in owned_, which frees it with this object. owned_ comes first in the class so it already
// exists when the member initialisers call this.
TAction* FileListActions::LinkOrMake(TAction* linked, const wchar_t* name) {
  if (linked) return linked;
  owned_.emplace_back(NewAction(name));
  return owned_.back().get();
}

// Only the four clipboard and recycle actions go into the edit set; the explore and properties
// actions stay out.
FileListEditActions FileListActions::EditActions() const {
  FileListEditActions edit;
  edit.copySelected = copySelected;
  edit.pasteHere = pasteHere;
  edit.cutSelected = cutSelected;
  edit.deleteSelected = deleteSelected;
  return edit;
}

// ---- Choice ----

FilePopupChoice ChooseFilePopup(const FilePopupQuery& query) {
  // A negative y lies above the rows, on the header, and counts only while the header is shown:
  // clientY -5 with a visible header opens the column chooser whatever keys are held.
  if (query.headerVisible && query.clientY < 0) return FilePopupChoice::ColumnChooser;
  if (!query.overNode) return FilePopupChoice::FileMenu;
  // With Shift held, the shell's menu opens only for a row that yields a path; any other row opens
  // nothing rather than the file menu.
  if (query.modifiers & Qt::ShiftModifier)
    return query.rowHasFolder ? FilePopupChoice::ShellMenu : FilePopupChoice::None;
  if (query.modifiers & Qt::AltModifier) return FilePopupChoice::None;
  return FilePopupChoice::FileMenu;
}

// ---- Menus ----

FileListMenus::FileListMenus(FileListView& view, FileListColumns& columns, BrowseHost& host,
                             FileListActions& actions, FileListMenusDeps deps)
    : view_(view),
      columns_(columns),
      host_(host),
      actions_(actions),
      deps_(std::move(deps)),
      pmFileList_(std::make_unique<TPopupMenu>(nullptr)) {
  pmFileList_->SetName(L"pmFileList");
  BuildFileMenu();
  treeview::TreeView& tree = view_.Tree();
  // Setting askParent to false and leaving menu null keep the tree from showing any menu of its
  // own; the popup is shown here instead.
  tree.OnGetPopupMenu = [this](treeview::Node* node, int, TPoint point, bool& askParent,
                               QMenu*& menu) {
    askParent = false;
    menu = nullptr;
    GetPopupMenu(node, point);
  };
  // The header click is handled the same way: no menu goes back to the tree, and the chooser is
  // shown directly.
  tree.OnGetHeaderPopupMenu = [this](int, TPoint point, QMenu*& menu) {
    menu = nullptr;
    ShowColumnChooser(point);
  };
}

// Clears both handlers so the tree stops calling lambdas that capture this object.
FileListMenus::~FileListMenus() {
  treeview::TreeView& tree = view_.Tree();
  tree.OnGetPopupMenu = nullptr;
  tree.OnGetHeaderPopupMenu = nullptr;
}

TMenuItem* FileListMenus::AddItem(const wchar_t* name, const wchar_t* caption, int shortCut,
                                  TAction* action) {
  auto* item = new TMenuItem(nullptr);
  item->SetName(name);
  if (action) {
    // A linked item shows its action's caption and runs it.
    if (action->Caption().empty()) action->SetCaption(caption);
    item->SetAction(action);
  } else {
    item->SetCaption(caption);
  }
  // The key only shows here: the list's own key handling and the window's
  // keys act on it where the user is. Given to the window's action, it
  // would act from every control (Ctrl+Del in the folder tree would
  // recycle the list's files).
  item->SetShortCut(shortCut);
  pmFileList_->Items()->Add(item);
  return item;
}

void FileListMenus::AddSeparator() {
  auto* item = new TMenuItem(nullptr);
  item->SetCaption(L"-");
  pmFileList_->Items()->Add(item);
}

void FileListMenus::BuildFileMenu() {
  const TShiftState ctrl(ssCtrl);
  AddItem(L"pmfClipCut", L"C&ut", ShortCut(Qt::Key_X, ctrl), actions_.cutSelected);
  AddItem(L"pmfClipCopy", L"&Copy", ShortCut(Qt::Key_C, ctrl), actions_.copySelected);
  AddItem(L"pmfClipPasteHere", L"&Paste here", ShortCut(Qt::Key_V, ctrl), actions_.pasteHere);
  AddSeparator();
  AddItem(L"pmfRecycle", L"Delete (Recycle)...", ShortCut(Qt::Key_Delete, ctrl),
          actions_.deleteSelected);
  AddSeparator();
  // Refresh has no action: its own click handler re-lists the file list.
  AddItem(L"pmfRefresh", L"&Refresh", ShortCut(Qt::Key_F5, TShiftState()))->OnClick =
      [this](TObject*) { view_.RefreshFileList(); };
  AddItem(L"pmfRefreshBrowser", L"Refresh All", ShortCut(Qt::Key_F5, ctrl))->OnClick =
      [this](TObject*) {
        // Without a refreshBrowserTree callback the item does nothing.
        if (deps_.refreshBrowserTree) deps_.refreshBrowserTree();
      };
  AddSeparator();
  AddItem(L"pmfExploreFile", L"Show in &Explorer", ShortCut(Qt::Key_Return, ctrl),
          actions_.exploreSelectedFiles);
  AddItem(L"pmfExploreFolder", L"Show folder in E&xplorer",
          ShortCut(Qt::Key_Return, TShiftState(ssCtrl) | ssShift),
          actions_.exploreSelectedFileFolder);
  AddSeparator();
  AddItem(L"pmfProperties", L"&Properties", ShortCut(Qt::Key_Return, TShiftState(ssAlt)),
          actions_.showSelectedFileProperties);
  AddSeparator();
  // Dismiss has no handler: choosing it only closes the menu. It is the menu's default item.
  AddItem(L"pmfDismiss", L"Dismiss", ShortCut(Qt::Key_Escape, TShiftState()))->SetDefault(true);
  AddItem(L"pmfDismissDeselect", L"Dismiss and &Deselect", 0)->OnClick = [this](TObject*) {
    view_.ClearFileSelection(FileListView::Notify::Yes);
  };
  // Nothing in the program locks the list's selections: the item has no command.
  AddItem(L"pmfLockSelections", L"Lock / unlock list selections", 0);
}

// Searches only the menu's top level, by component name, and returns null when nothing matches.
TMenuItem* FileListMenus::FindItem(const std::wstring& name) const {
  TMenuItem* root = pmFileList_->Items();
  for (int i = 0; i < root->Count(); ++i)
    if (root->Items(i)->Name() == name) return root->Items(i);
  return nullptr;
}

void FileListMenus::GetPopupMenu(treeview::Node* node, TPoint point) {
  treeview::TreeView& tree = view_.Tree();
  FilePopupQuery query;
  query.headerVisible = tree.Header().Options.Contains(treeview::hoVisible);
  query.clientY = point.Y;
  query.overNode = node != nullptr;
  query.modifiers = host_.QueryKeyboardModifiers();
  std::wstring path;
  // The path is read only with Shift held, the one case where ChooseFilePopup looks at
  // rowHasFolder. An empty path marks a row that is not valid.
  if (node && (query.modifiers & Qt::ShiftModifier)) {
    path = view_.RowPath(node);
    query.rowHasFolder = !path.empty();
  }
  const QPoint screen = ToScreen(tree, point);
  switch (ChooseFilePopup(query)) {
    case FilePopupChoice::ColumnChooser:
      // The chooser opens at the click's x, level with the top of the rows.
      ShowColumnChooser(TPoint(point.X, 0));
      break;
    case FilePopupChoice::FileMenu:
      pmFileList_->Popup(screen.x(), screen.y());
      break;
    case FilePopupChoice::ShellMenu:
      if (deps_.showShellContextMenu)
        deps_.showShellContextMenu(path, TPoint(screen.x(), screen.y()));
      break;
    case FilePopupChoice::None:
      break;
  }
}

void FileListMenus::ShowColumnChooser(TPoint headerPoint) {
  treeview::TreeView& tree = view_.Tree();
  // Each header click makes a new popup; the unique_ptr deletes the previous one, and
  // ColumnChooser() returns the new one.
  chooser_ = std::make_unique<TPopupMenu>(nullptr);
  chooser_->SetName(L"pmFileListHeader");
  // The items are built when the menu pops up, so the checks match the columns' state at that
  // moment.
  chooser_->OnPopup = [this](TObject*) { columns_.BuildColumnChooserMenu(*chooser_); };
  // Pops up at the top of the rows, under the header.
  const QPoint screen = tree.viewport()->mapToGlobal(QPoint(headerPoint.X, 0));
  chooser_->Popup(screen.x(), screen.y());
}

}  // namespace browse
