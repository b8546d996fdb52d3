/*
 * Starts drags of files out of the program and builds the header label's context menu.
 * AttachFileDrag installs handlers on the file list's tree. When a drag starts, they pack the
 * existing files of the walked rows into MIME data and show a timed status. HeaderFileDrag takes
 * the label's mouse events and, once the press has moved far enough, runs one QDrag carrying the
 * host's current stream file. Both kinds of drag offer only Qt::CopyAction.
 */
#include "browse/FileDrag.h"

#include <QDrag>
#include <QMimeData>

#include "browse/BrowseHost.h"
#include "browse/FileListChecks.h"
#include "browse/FileListView.h"
#include "browse/RowWalk.h"
#include "controls/FooterNotifier.h"
#include "core/Paths.h"
#include "platform/forms/ActnList.h"
#include "platform/forms/Menus.h"

namespace browse {

using namespace core;
using namespace forms;
using namespace controls;

namespace {

// How long, in ms, the drag status stays up; it is passed to ShowNotification.
constexpr int kDragStatusMs = 3500;

// With an action, the item takes the action's caption, and `caption` fills it only when the action
// has none; `enabled` applies only to items without an action.
void AddMenuItem(TPopupMenu& menu, const wchar_t* name, const wchar_t* caption, TAction* action,
                 bool enabled = true) {
  auto* item = new TMenuItem(nullptr);
  item->SetName(name);
  if (action) {
    // A linked item shows its action's caption.
    if (action->Caption().empty()) action->SetCaption(caption);
    item->SetAction(action);
  } else {
    item->SetCaption(caption);
    item->SetEnabled(enabled);
  }
  menu.Items()->Add(item);
}

}  // namespace

std::wstring DraggingText(int count) {
  if (count == 1) return L"Dragging one file; drop copies, ESC aborts";
  return L"Dragging " + std::to_wstring(count) + L" files; drop copies, ESC aborts";
}

void AttachFileDrag(FileListView& view, BrowseHost& host) {
  treeview::TreeView& tree = view.Tree();
  // A handler installed earlier is kept; only a tree without one gets this one, which allows every
  // drag.
  if (!tree.OnDragAllowed) {
    tree.OnDragAllowed = [](treeview::Node*, int, bool& allowed) { allowed = true; };
  }
  // view and host are captured by reference, so both must outlive the tree's handler. When none of
  // the walked rows' files exists, `data` is left as it was and no status is shown.
  tree.OnCreateDataObject = [&view, &host](QMimeData*& data) {
    QV_FILELIST_MAIN_THREAD();
    TDropObject object;
    object.ClearAll();
    object.InitFileList();
    for (const WalkedRow& row : ExistingRows(WalkSelectedRows(view))) object.AddFile(row.path);
    if (object.Files().empty()) return;
    data = object.MakeMimeData();
    host.ShowNotification(kNotifyStatus, DraggingText(int(object.Files().size())), kDragStatusMs);
  };
  tree.OnStartDrag = [](Qt::DropActions& allowed) { allowed = Qt::CopyAction; };
}

HeaderFileDrag::HeaderFileDrag(QObject& source, BrowseHost& host, Executor executor)
    : source_(source), host_(host), executor_(std::move(executor)) {}

bool HeaderFileDrag::MouseMove(int x, int y) {
  QV_FILELIST_MAIN_THREAD();
  // dropSource_ decides when a press has moved far enough; until then no drag runs.
  if (!dropSource_.MouseMove(x, y, kThreshold)) return false;
  const std::wstring path = host_.CurrentStreamPath();
  if (path.empty() || !IsFile(path)) return false;
  // dropObject_ is reused for every drag, so it is emptied before the one file is added.
  dropObject_.ClearAll();
  dropObject_.InitFileList();
  dropObject_.AddFile(path);
  // Qt may still use the drag after exec returns; it goes with deleteLater.
  auto* drag = new QDrag(&source_);
  drag->setMimeData(dropObject_.MakeMimeData());
  if (executor_) {
    executor_(*drag, Qt::CopyAction);
  } else {
    drag->exec(Qt::CopyAction, Qt::CopyAction);
  }
  drag->deleteLater();
  return true;
}

void BuildHeaderFileNameMenu(TPopupMenu& menu, const HeaderFileNameActions& actions) {
  menu.Items()->Clear();
  AddMenuItem(menu, L"pmhBrowseToFolder", L"&Browse to file location", actions.browseToFolder);
  AddMenuItem(menu, L"pmhExploreFile", L"Show in &Explorer", actions.exploreFile);
  AddMenuItem(menu, L"pmhExploreFolder", L"Show folder in E&xplorer", actions.exploreFolder);
  AddMenuItem(menu, L"pmhLine1", L"-", nullptr);
  AddMenuItem(menu, L"pmhHintClick", L"You can click this filename.", nullptr, false);
  AddMenuItem(menu, L"pmhHintDrag", L"You can drag and drop this filename.", nullptr, false);
  AddMenuItem(menu, L"pmhLine2", L"-", nullptr);
  AddMenuItem(menu, L"pmhDismiss", L"Dismiss", nullptr);
}

}  // namespace browse
