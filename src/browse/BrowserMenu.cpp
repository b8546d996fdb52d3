// The folder tree's popup menu pmBrowser and the right-click choice.
#include <QMenu>

#include "browse/BrowserFrame.h"
#include "browse/FolderTreePaint.h"
#include "core/Paths.h"

namespace browse {

using namespace core;
using namespace canvas;
using namespace forms;

namespace {

// Items are owned by the menu and appended in call order, which is the order they show.
TMenuItem* AddItem(TPopupMenu* menu, const wchar_t* name, const wchar_t* caption,
                   TShortCut shortCut) {
  auto* item = new TMenuItem(menu);
  item->SetName(name);
  item->SetCaption(caption);
  item->SetShortCut(shortCut);
  menu->Items()->Add(item);
  return item;
}

}  // namespace

void TfmeBrowser::SetUpMenu() {
  pmBrowser = new TPopupMenu(this);
  pmBrowser->SetName(L"pmBrowser");
  pmbBookmark = AddItem(pmBrowser, L"pmbBookmark", L"&Bookmark", 0);
  pmbExploreFolder = AddItem(pmBrowser, L"pmbExploreFolder", L"Show folder in E&xplorer", 0);
  pmbRefresh =
      AddItem(pmBrowser, L"pmbRefresh", L"Refresh All", ShortCut(Qt::Key_F5, TShiftState(ssCtrl)));
  pmbProperties = AddItem(pmBrowser, L"pmbProperties", L"&Properties", 0);
  pmbDismiss = AddItem(pmBrowser, L"pmbDismiss", L"Dismiss", ShortCut(Qt::Key_Escape, {}));
  // Dismiss is the default item, bound to Escape, and does nothing but close the menu.
  pmbDismiss->SetDefault(true);

  // The bookmark item is brought up to date each time the menu opens, for the node focused then.
  pmBrowser->OnPopup = [this](TObject*) { UpdateBookmarkItem(); };
  pmbBookmark->OnClick = [this](TObject*) { ToggleBookmark(); };
  pmbExploreFolder->OnClick = [this](TObject*) {
    const FolderNodeData* d = Data(vtFolders->FocusedNode());
    // Explore needs a valid node with a non-zero key and an owner.
    if (d && d->valid && d->key != 0 && deps_.owner) deps_.owner->ExplorePath(d->path);
  };
  pmbRefresh->OnClick = [this](TObject*) { RefreshBrowserTree(); };
  pmbProperties->OnClick = [this](TObject*) {
    const FolderNodeData* d = Data(vtFolders->FocusedNode());
    if (d && d->valid && IsDirectory(d->path) && deps_.owner)
      deps_.owner->ShowFileProperties(d->path);
  };
  pmbDismiss->OnClick = [](TObject*) {};

  vtFolders->OnGetPopupMenu = [this](treeview::Node* node, int, TPoint point, bool& askParent,
                                     QMenu*& menu) {
    // Clicks on empty space keep the tree's default handling. Otherwise the tree's own menu is
    // suppressed, and ChooseFolderPopup picks the shell menu, pmBrowser or nothing from the node's
    // data and the current modifier keys, with the point mapped from viewport to screen
    // coordinates.
    if (!node) return;
    askParent = false;
    menu = nullptr;
    const QPoint screen = vtFolders->viewport()->mapToGlobal(QPoint(point.X, point.Y));
    const Qt::KeyboardModifiers mods =
        deps_.host ? deps_.host->QueryKeyboardModifiers() : Qt::KeyboardModifiers();
    switch (ChooseFolderPopup(Data(node), mods)) {
      case FolderPopupChoice::ShellMenu:
        if (deps_.owner)
          deps_.owner->ShowShellContextMenu(Data(node)->path, TPoint{screen.x(), screen.y()});
        break;
      case FolderPopupChoice::BrowserMenu:
        pmBrowser->Popup(screen.x(), screen.y());
        break;
      case FolderPopupChoice::None:
        break;
    }
  };
}

}  // namespace browse
