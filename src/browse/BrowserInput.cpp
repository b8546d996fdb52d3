// Input on the folder tree: focus activation, mouse, keys, recycling a
// folder and drops.
#include <QMimeData>

#include "browse/BrowserFrame.h"
#include "browse/UriList.h"
#include "browse/VTSupport.h"
#include "controls/FooterNotifier.h"
#include "core/Paths.h"
#include "core/TextCodec.h"
#include "platform/forms/Dialogs.h"

namespace browse {

using namespace core;
using namespace canvas;
using namespace forms;
using namespace controls;

// Wires the tree's callbacks to the frame. A focus move activates the new node unless a plain
// right click caused it. A selection change of a node with valid data is reported as event 1 or 2.
// A drop of local files navigates. A double click hands focus to the file list, and a mouse move
// marks the tree as the hovered control.
void TfmeBrowser::HookInputEvents() {
  treeview::TreeView* t = vtFolders;
  t->OnFocusChanging = [this](treeview::Node*, treeview::Node* node, int, int, bool&) {
    // MouseDown sets rightClickFocus_ just before a plain right click moves focus, so that one
    // focus change lists nothing. The flag is cleared on every focus change, so it never outlives
    // it.
    if (node && !rightClickFocus_) {
      ActivateNode(node);
      vtFolders->Invalidate();
    }
    rightClickFocus_ = false;
  };
  t->OnMouseDown = [this](TMouseButton b, TShiftState s, int x, int y) { MouseDown(b, s, x, y); };
  t->OnAddToSelection = [this](treeview::Node* node) {
    const FolderNodeData* d = Data(node);
    if (d && d->valid) Fire(LocationEvent::kAddedToSelection, d->path);
  };
  t->OnRemoveFromSelection = [this](treeview::Node* node) {
    const FolderNodeData* d = Data(node);
    if (d && d->valid) Fire(LocationEvent::kRemovedFromSelection, d->path);
  };
  t->OnDragAllowed = [](treeview::Node*, int, bool& allowed) { allowed = true; };
  t->OnDragOver = [](const QMimeData* data, TShiftState, treeview::DragState, TPoint,
                     Qt::DropAction& effect, bool& accept) {
    // A drag is accepted only when its uri-list decodes to at least one local path, and it is then
    // shown as a link.
    accept = !DroppedLocalPaths(data).empty();
    effect = accept ? Qt::LinkAction : Qt::IgnoreAction;
  };
  t->OnDragDrop = [this](const QMimeData* data, const QStringList& formats, TShiftState, TPoint,
                         Qt::DropAction& effect) {
    effect = Qt::IgnoreAction;
    // Drops without a uri-list keep the ignore effect and change nothing.
    if (!formats.contains(QStringLiteral("text/uri-list"))) return;
    effect = Qt::LinkAction;
    DropData(data);
  };
  t->OnKeyAction = [this](int& key, TShiftState shift, bool& doDefault) {
    HandleTreeKey(key, shift, doDefault);
  };
  t->OnDblClick = [this] {
    if (deps_.owner) deps_.owner->FocusFirstFile();
  };
  t->OnMouseMove = [this](TShiftState, int, int) {
    if (deps_.host) deps_.host->SetHoveredControl(vtFolders);
  };
}

// ---- Activation, mouse and keys --------------------------------------------------

void TfmeBrowser::ActivateNode(treeview::Node* node) {
  // clickActivation_ comes from MouseDown. With it, Ctrl does nothing (selecting only), and a
  // click on the focused node toggles it, though the check below then stops the report. Without it
  // (keyboard focus moves), holding Shift skips activation.
  CriticalSectionLock lock(eventLock_);
  const Qt::KeyboardModifiers mods =
      deps_.host ? deps_.host->QueryKeyboardModifiers() : Qt::KeyboardModifiers();
  if (clickActivation_) {
    if (mods & Qt::ControlModifier) return;
    if (node == vtFolders->FocusedNode())
      vtFolders->ToggleNode(node);
    else if (!vtFolders->Expanded(node))
      vtFolders->SetExpanded(node, true);
  } else if (mods & Qt::ShiftModifier) {
    return;
  }
  // A node that already has focus is never reported again.
  if (!vtFolders->IsValidNode(node) || node == vtFolders->FocusedNode()) return;
  const FolderNodeData* d = Data(node);
  // The path is copied before firing so the event doesn't refer into node data while handlers run.
  // clickActivation_ is reset only once a location was actually reported.
  if (OnLocation && d && d->valid) {
    location_ = d->path;
    const std::wstring path = d->path;
    Fire(LocationEvent::kLocation, path);
    clickActivation_ = false;
  }
}

// The expand button is taken to fill the last indent column before the node. For example, with
// OffsetX 0, Indent 18 and level 2, right is 36, so x from 18 to 35 hits it. Level 0 nodes and
// nodes without children have none.
bool TfmeBrowser::IsOnExpandButton(treeview::Node* node, int x) {
  if (!vtFolders->HasChildren(node)) return false;
  const int level = vtFolders->GetNodeLevel(node);
  if (level <= 0) return false;
  const int right = vtFolders->OffsetX() + level * vtFolders->Indent;
  return x >= right - vtFolders->Indent && x < right;
}

void TfmeBrowser::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (!vtFolders->Focused()) vtFolders->SetFocus();
  treeview::Node* node = vtFolders->GetNodeAt(x, y);
  if (!node) return;
  const TShiftState keys = shift.Keys();
  // A plain right click keeps an existing multi-selection that includes the node, otherwise it
  // selects just that node. When the node already has focus, no focus change will follow to clear
  // rightClickFocus_, so it is cleared here, or it would swallow the next real activation.
  if (button == mbRight && keys.Empty()) {
    clickActivation_ = false;
    rightClickFocus_ = true;
    if (!vtFolders->Selected(node)) {
      vtFolders->ClearSelection();
      vtFolders->SetSelected(node, true);
    }
    if (vtFolders->FocusedNode() != node)
      vtFolders->SetFocusedNode(node);
    else
      rightClickFocus_ = false;
    return;
  }
  if (button == mbRight && keys.Contains(ssAlt)) {
    vtFolders->ClearSelection();
    return;
  }
  // Any other press (left, middle, or right with Ctrl or Shift) marks the coming focus change as a
  // click for ActivateNode.
  clickActivation_ = true;
  // A click on the focused folder moves no focus, so the tree asks nothing:
  // toggle it here (the expand button toggles by itself).
  if (button == mbLeft && node == vtFolders->FocusedNode() && !IsOnExpandButton(node, x))
    ActivateNode(node);
}

// Moves focus and a single selection to the previous visible node. It returns false without a
// focused node or at the top.
bool TfmeBrowser::FocusPreviousFolder() {
  vtFolders->ClearSelection();
  treeview::Node* from = vtFolders->FocusedNode();
  if (!from) return false;
  treeview::Node* to = vtFolders->GetPreviousVisible(from);
  if (!to) return false;
  vtFolders->SetSelected(from, false);
  VTSupport::SetFocusedNode(vtFolders, to, true, false);
  vtFolders->SetSelected(to, true);
  return true;
}

// Like FocusPreviousFolder, towards the next visible node; false at the bottom.
bool TfmeBrowser::FocusNextFolder() {
  vtFolders->ClearSelection();
  treeview::Node* from = vtFolders->FocusedNode();
  if (!from) return false;
  treeview::Node* to = vtFolders->GetNextVisible(from);
  if (!to) return false;
  vtFolders->SetSelected(from, false);
  VTSupport::SetFocusedNode(vtFolders, to, true, false);
  vtFolders->SetSelected(to, true);
  return true;
}

void TfmeBrowser::HandleTreeKey(int& key, TShiftState shift, bool& doDefault) {
  const TShiftState keys = shift.Keys();
  // Only Ctrl alone counts. Ctrl+Shift+Down, say, falls through to the tree's default handling.
  if ((key == Qt::Key_Up || key == Qt::Key_Down) && keys == TShiftState(ssCtrl)) {
    if (deps_.owner) deps_.owner->FocusAdjacentFile(key == Qt::Key_Down);
    doDefault = false;
  } else if (key == Qt::Key_Delete && keys == TShiftState(ssCtrl)) {
    RecycleFocusedFolder();
    doDefault = false;
  }
}

bool TfmeBrowser::RefusesRecycling(const FolderNodeData& d) const {
  // Section nodes, drive roots, "/" and the home folder are never recycled. Home is compared only
  // when it is set.
  if (d.flags & (kNodeSection | kNodeDriveRoot)) return true;
  return d.path == L"/" || (!deps_.home.empty() && d.path == deps_.home);
}

void TfmeBrowser::RecycleFocusedFolder() {
  const FolderNodeData* d = Data(vtFolders->FocusedNode());
  // The focused node must carry valid data, still exist as a directory on disk and not be refused.
  // Otherwise nothing is asked.
  if (!d || !d->valid || !IsDirectory(d->path) || RefusesRecycling(*d)) return;
  const std::wstring path = d->path;
  if (forms::MessageBox(L"Move this folder to the Recycle Bin?\n" + d->caption, L"Quorvel",
                        MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  // While any stream is current, playback is stopped and streams are freed before the folder is
  // moved.
  if (deps_.host && !deps_.host->CurrentStreamPath().empty()) {
    deps_.host->StopPlayback();
    deps_.host->FreeStreams();
  }
  const bool ok = DeleteToRecycleBin(path);
  if (deps_.host) {
    if (ok)
      deps_.host->ShowNotification(kNotifySuccess, L"Folder was recycled.", 1500);
    else
      deps_.host->ShowNotification(kNotifyWarning, L"Folder could not be recycled.", 0);
  }
  // The tree is rebuilt whether or not the move succeeded.
  RefreshBrowserTree();
}

// ---- Dropping ---------------------------------------------------------------------

std::vector<std::wstring> DroppedLocalPaths(const QMimeData* data) {
  const QString type = QString::fromLatin1(kUriListMimeType);
  // Null data or data without a uri-list yields an empty list.
  if (!data || !data->hasFormat(type)) return {};
  const QByteArray list = data->data(type);
  return DecodeUriList(std::string_view(list.constData(), size_t(list.size()))).paths;
}

void TfmeBrowser::DropData(const QMimeData* data) {
  droppedNames_ = DroppedLocalPaths(data);
  if (droppedNames_.empty()) return;
  // All dropped paths are kept, but only the first one is browsed. A dropped file, such as
  // /music/a.flac, browses its folder /music.
  Navigate(FolderToBrowse(droppedNames_.front()));
}

}  // namespace browse
