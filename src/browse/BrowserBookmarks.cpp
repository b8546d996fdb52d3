/*
 * Keeps the folder bookmark flags in the user-content storage and keeps the folder tree in step
 * with them and with removable volumes. UpdateFolderFlags reads a folder's stored flags, changes
 * the requested bits and writes them back. ToggleBookmark drives it from the bookmark menu item
 * and reports the result through the host's footer notice. UpdateBookmarkItem sets that item's
 * check and enabled state from the focused node. AddBookmarks fills the Bookmarks section from the
 * stored rows. The callback that WatchMounts installs routes mount changes to HandleDeviceChange,
 * which replaces nodes by path under the Drives section.
 */
#include "browse/BrowserBookmarks.h"

#include "browse/BrowserFrame.h"
#include "controls/FooterNotifier.h"
#include "core/Paths.h"
#include "storage/CacheStorages.h"

namespace browse {

using namespace core;
using namespace shell;
using namespace storage;
using namespace controls;

namespace {

using Database::UserContentStorage;

// A bookmark's caption: the folder's name, or the whole path where the
// last component is empty (the root).
std::wstring BookmarkCaption(const std::wstring& path) {
  std::wstring name = GetFileNamePart(path);
  return name.empty() ? path : name;
}

}  // namespace

int UpdateFolderFlags(treeview::TreeView* tree, treeview::Node* node, int value, int bits,
                      UserContentStorage* storage) {
  if (!tree || !node || !storage) return 0;
  const FolderNodeData* d = tree->GetNodeData<FolderNodeData>(node);
  // Nodes without data, freed nodes (valid false) and nodes whose key is 0, such as
  // removable-volume roots, are refused with 0.
  if (!d || !d->valid || d->key == 0) return 0;
  int old = 0;
  // A mark that cannot be read is not overwritten on a guess.
  if (!storage->GetItemFlags(d->key, UserContentStorage::kFolderItem, old)) return 0;
  // Value 1 sets the bits; -1 sets them unless all are already set; any other value clears them.
  // Example: old 0b0101, bits 0b0011, value -1: old & bits is 0b0001, which is not bits, so the
  // bits are set and now is 0b0111.
  const bool set = value == 1 || (value == -1 && (old & bits) != bits);
  const int now = set ? (old | bits) : (old & ~bits);
  // The result follows from the new flags alone, so 1 means every bit in bits is now set and 2
  // means at least one is clear.
  int result = (now & bits) == bits ? 1 : 2;
  tree->InvalidateNode(node);
  // A folder left with no flags loses its row, and the delete's outcome does not change the
  // result. Otherwise an update is tried first, and only when it fails is a new row inserted with
  // the folder's path; 0 is returned only if both fail.
  if (now == 0) {
    storage->DeleteItem(d->key, UserContentStorage::kFolderItem);
  } else if (!storage->UpdateItemFlags(d->key, UserContentStorage::kFolderItem, now) &&
             !storage->InsertItem(d->key, UserContentStorage::kFolderItem, now, d->path)) {
    result = 0;
  }
  return result;
}

void TfmeBrowser::AddBookmarks(treeview::Node* section) {
  int added = 0;
  if (deps_.userContent) {
    std::uint64_t cid = 0;
    std::wstring path;
    // NextItem yields the i-th folder row that carries the bookmark bit and returns false after
    // the last one; cid is filled but not used here.
    for (int i = 0; deps_.userContent->NextItem(i, UserContentStorage::kFolderItem,
                                                UserContentStorage::kFolderBookmark, cid, path);
         ++i) {
      std::uint32_t flags = kNodeFileSystem | kNodeFolder | kNodeBookmark;
      // Only the root path "/" is marked as a drive root. A bookmark whose folder no longer exists
      // is still listed, shown ghosted.
      if (path == L"/") flags |= kNodeDriveRoot;
      if (!IsDirectory(path)) flags |= kNodeGhosted;
      // Every bookmark is given the expander; OnExpanding drops it when listing the folder finds
      // nothing.
      flags |= kNodeHasSubfolders;
      if (AddNode(BookmarkCaption(path), path, flags, kBookmarkNodeKind, section, {})) ++added;
      // Adding a node runs the tree's handlers. If the section itself has gone, the loop stops at
      // once, with neither the sort nor the count caption applied.
      if (!vtFolders->IsValidNode(section)) return;
    }
  }
  // Bookmarks are sorted by natural caption order. An empty section keeps its node but gets " (0)"
  // appended to its caption.
  if (added > 0) {
    vtFolders->Sort(section, 0, treeview::sdAscending, true);
    vtFolders->SetExpanded(section, true);
  } else if (FolderNodeData* d = Data(section)) {
    d->caption += L" (0)";
  }
}

void TfmeBrowser::UpdateBookmarkItem() {
  const FolderNodeData* d = Data(vtFolders->FocusedNode());
  bool checked = false;
  bool enabled = false;
  if (d && d->valid && d->key != 0) {
    int flags = 0;
    checked = deps_.userContent &&
              deps_.userContent->GetItemFlags(d->key, UserContentStorage::kFolderItem, flags) &&
              (flags & UserContentStorage::kFolderBookmark) != 0;
    // A bookmark node stays enabled even when its folder is missing; any other node needs an
    // existing directory. The explore item follows the same rule.
    enabled = d->kind == kBookmarkNodeKind || IsDirectory(d->path);
  }
  pmbBookmark->SetChecked(checked);
  pmbBookmark->SetEnabled(enabled);
  pmbExploreFolder->SetEnabled(enabled);
}

void TfmeBrowser::ToggleBookmark() {
  // A checked menu item means the folder is bookmarked now, so value 0 clears the bit; an
  // unchecked one sets it with 1.
  const int result =
      UpdateFolderFlags(vtFolders, vtFolders->FocusedNode(), pmbBookmark->Checked() ? 0 : 1,
                        UserContentStorage::kFolderBookmark, deps_.userContent);
  if (!deps_.host) return;
  // Result 0 shows nothing. A duration of 0 lets the footer time the notice by its text length.
  if (result == 1)
    deps_.host->ShowNotification(kNotifyNotice,
                                 L"Folder was bookmarked. Press CTRL-F5 to refresh browser.", 0);
  else if (result == 2)
    deps_.host->ShowNotification(kNotifyNotice, L"Folder was removed from bookmarks.", 0);
}

// ---- Removable volumes ------------------------------------------------------

void TfmeBrowser::WatchMounts(shell::MountWatcher& watcher, const std::wstring& byLabel) {
  // The callback keeps this frame and a copy of byLabel, so the frame must outlive the watcher's
  // use of it. Only an arrival resolves a volume name.
  watcher.OnChange = [this, byLabel](shell::MountChange kind, const shell::MountEntry& mount) {
    HandleDeviceChange(
        kind, mount.mountPoint,
        kind == shell::MountChange::Arrival ? shell::VolumeName(mount, byLabel) : std::wstring());
  };
}

void TfmeBrowser::HandleDeviceChange(shell::MountChange kind, const std::wstring& mountPath,
                                     const std::wstring& name) {
  // The path is normalized the same way on arrival and removal so that RemoveNodesByPath matches
  // the node added earlier.
  std::wstring path = mountPath;
  NormalizePathSeparators(path);
  StripTrailingSeparators(path);
  if (path.empty()) return;
  // Old nodes for the path are removed on every kind of change, so a repeated arrival replaces the
  // node instead of adding a duplicate.
  RemoveNodesByPath(path, true);
  if (kind != shell::MountChange::Arrival) return;
  treeview::Node* drives = SectionNode(BNT_ROOT_DRIVES);
  if (!drives) return;
  AddNodeOptions options;
  options.enumerate = true;
  options.expand = true;
  // When the watcher gives no name, the shell's display name for the path is used, e.g. "Removable
  // (USB)".
  const std::wstring caption =
      L"Removable (" + (name.empty() ? shell::DisplayName(path) : name) + L")";
  treeview::Node* node =
      AddNode(caption, path, kNodeFileSystem | kNodeRemovable | kNodeDriveRoot, 0, drives, options);
  // Key 0 keeps the volume root out of UpdateFolderFlags and makes the bookmark menu item disabled
  // for it.
  if (FolderNodeData* d = Data(node)) d->key = 0;
}

bool TfmeBrowser::RemoveNodesByPath(const std::wstring& path, bool all) {
  bool any = false;
  // The walk runs backwards from the last node without initializing nodes. After a deletion it
  // restarts from the end, because deleting a node also frees its children and the current pointer
  // is then gone. With all false, only the last match in tree order is deleted.
  treeview::Node* n = vtFolders->GetLastNoInit();
  while (n) {
    const FolderNodeData* d = Data(n);
    if (d && d->valid && d->path == path) {
      vtFolders->DeleteNode(n);
      any = true;
      if (!all) break;
      n = vtFolders->GetLastNoInit();
      continue;
    }
    n = vtFolders->GetPreviousNoInit(n);
  }
  if (any) vtFolders->Invalidate();
  return any;
}

}  // namespace browse
