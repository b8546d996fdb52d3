// The folder tree frame (fmeBrowser): the tree vtFolders whose top level is
// a fixed set of root sections (Desktop, Bookmarks, Drives, Libraries ...)
// and whose deeper levels are folders listed through the shell-folder layer.
// The frame keeps the current location, builds the tree so that the way
// down to it is expanded and its node focused and selected, and reports
// every new location through OnLocation; the main window turns that into a
// folder-listing job. It also holds the bookmarks, the recent locations and
// the removable-volume nodes.
//
// Main thread only. A rebuild never runs the event loop; a rebuild asked
// for while one runs (from a location handler, say) is done right after it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "browse/BrowseHost.h"
#include "browse/FolderNodeData.h"
#include "config/ValueMatrix.h"
#include "core/SharedFileQueue.h"
#include "core/SharedObjects.h"
#include "platform/forms/Components.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/shell/MountWatcher.h"
#include "platform/shell/ShellFolder.h"
#include "platform/treeview/TreeView.h"

class QMimeData;

namespace storage::Database {
class ConfigStorage;
class UserContentStorage;
}  // namespace storage::Database

namespace browse {

// A location report: kind 0 the current location changed to path (or was
// confirmed), 1 a node joined the tree's selection, 2 one left it. The
// extra text is always empty today.
struct LocationEvent {
  enum Kind : int { kLocation = 0, kAddedToSelection = 1, kRemovedFromSelection = 2 };
  int kind = kLocation;
  std::wstring path;
  std::wstring extra;
};

struct LocationHistoryItem : core::SharedFileQueueItem {
  using core::SharedFileQueueItem::SharedFileQueueItem;
};
inline constexpr unsigned kLocationHistorySize = 16;

// What the frame asks of the window around it beyond BrowseHost: the file
// list's focus moves and the shell commands. Each does nothing by default.
class FolderTreeOwner {
 public:
  virtual ~FolderTreeOwner() = default;
  virtual void FocusAdjacentFile(bool forward) {}
  virtual void FocusFirstFile() {}
  virtual void ExplorePath(const std::wstring& path) {}
  virtual void ShowFileProperties(const std::wstring& path) {}
  virtual void ShowShellContextMenu(const std::wstring& path, canvas::TPoint screenPoint) {}
};

// The real folders behind the sections; "" leaves a section out (Desktop,
// Downloads, Recent) or without children.
struct SectionFolders {
  std::wstring desktop;    // XDG desktop folder, when it exists
  std::wstring documents;  // XDG documents folder
  std::wstring downloads;  // the Downloads setting, when it names a folder
  std::wstring user;       // $HOME
  std::wstring publicShare;
  std::wstring recycler;  // the trash's files folder
  std::wstring recent;    // none on this platform
  static SectionFolders FromEnvironment(const shell::ShellEnvironment& env);
};

struct BrowserDeps {
  BrowseHost* host = nullptr;        // notifications, playback, modifier keys
  FolderTreeOwner* owner = nullptr;  // may be null
  storage::Database::ConfigStorage* config = nullptr;
  storage::Database::UserContentStorage* userContent = nullptr;
  shell::FolderEnumerator* enumerator = nullptr;
  SectionFolders folders;
  std::wstring home;  // never recycled
};

// The folder a browse to path lists: path itself when it is an existing
// folder (isFolder true), else its folder part without the trailing "/".
std::wstring FolderToBrowse(const std::wstring& path, bool* isFolder = nullptr);

// The local paths of a drop's "text/uri-list": "file:" URLs whose host is
// empty or "localhost", decoded from their percent-encoded bytes; other
// entries are skipped.
std::vector<std::wstring> DroppedLocalPaths(const QMimeData* data);

// Options of TfmeBrowser::AddNode.
struct AddNodeOptions {
  bool enumerate = false;      // list the children at once
  bool deleteIfEmpty = false;  // with enumerate: no children, no node
  bool expand = false;         // with enumerate: expand afterwards
  std::uint32_t extraMask = 0;
  std::uint32_t requiredMask = 0;  // shell attributes every child must have
};

class TfmeBrowser : public forms::TPanel {
 public:
  TfmeBrowser(forms::TWinControl* parent, BrowserDeps deps);
  ~TfmeBrowser() override;

  treeview::TreeView* vtFolders = nullptr;
  forms::TTimer* delayTimer = nullptr;  // 100 ms, disabled, does nothing
  forms::TPopupMenu* pmBrowser = nullptr;
  forms::TMenuItem* pmbBookmark = nullptr;
  forms::TMenuItem* pmbExploreFolder = nullptr;
  forms::TMenuItem* pmbRefresh = nullptr;
  forms::TMenuItem* pmbProperties = nullptr;
  forms::TMenuItem* pmbDismiss = nullptr;

  // Set by the main window; cleared before it goes away.
  std::function<void(const LocationEvent&)> OnLocation;

  // ---- Navigation ----
  // Separators normalised; a new path (or the first navigation) rebuilds
  // the tree, the same path is only reported again. Always true.
  bool Navigate(std::wstring path);
  void RebuildTree();
  // Rebuilds unless a rebuild is running (or always, with force).
  void RebuildIfIdle(bool force);
  void FireLocationEvent();
  bool FocusPreviousFolder();
  bool FocusNextFolder();
  const std::wstring& CurrentLocation() const { return location_; }
  treeview::Node* LocationNode() const { return locationNode_; }
  treeview::Node* SectionNode(int id) const;
  bool Rebuilding() const { return rebuilding_; }

  treeview::Node* AddNode(const std::wstring& caption, const std::wstring& path,
                          std::uint32_t flags, int kind, treeview::Node* parent,
                          const AddNodeOptions& options);
  // Lists the folder's subfolders as children of node; the number added.
  int EnumerateChildren(treeview::Node* node, const std::wstring& path, std::uint32_t extraMask,
                        std::uint32_t requiredMask, bool expand);
  FolderNodeData* Data(treeview::Node* node) const;

  // ---- Sections and settings ----
  void SetSectionShown(int id, bool shown);
  void ResetNodeConfig();
  const config::BinaryValueMatrix& NodeConfig() const { return nodeConfig_; }
  void SaveNodeConfig();
  void SaveLastLocation();
  bool LoadLastLocation();

  // ---- Recent locations ----
  void AddToLocationHistory(const std::wstring& path);
  core::SharedFileQueueEx<LocationHistoryItem>& LocationHistory() { return history_; }
  // Empties the menu item's sub-items and adds one per entry, newest first.
  void BuildLocationHistoryMenu(forms::TMenuItem* root);
  void LocationHistoryItemClick(forms::TMenuItem* item);

  // ---- Removable volumes ----
  // A volume mounted or gone; name is its label or mount-point name
  // (empty: the mount point's last component).
  void HandleDeviceChange(shell::MountChange kind, const std::wstring& mountPath,
                          const std::wstring& name = std::wstring());
  // Routes the watcher's reports to HandleDeviceChange with volume names.
  void WatchMounts(shell::MountWatcher& watcher, const std::wstring& byLabel = L"/dev/disk/by-label");
  // Deletes nodes whose path is path (compared exactly), from the last node
  // backwards; all: every one, else the first found. True when any went.
  bool RemoveNodesByPath(const std::wstring& path, bool all);

  // ---- Commands ----
  // Rebuilds keeping the scroll position; the location is listed again.
  void RefreshBrowserTree();
  // The key handling of the tree (Ctrl+Up/Down, Ctrl+Delete).
  void HandleTreeKey(int& key, canvas::TShiftState shift, bool& doDefault);
  // Ctrl+Delete on the focused folder: asks, then moves it to the trash.
  void RecycleFocusedFolder();
  // The bookmark menu item's state for the focused node.
  void UpdateBookmarkItem();
  void ToggleBookmark();

  // ---- Dropping ----
  const std::vector<std::wstring>& DroppedNames() const { return droppedNames_; }
  void DropData(const QMimeData* data);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SetUpTree();
  void SetUpMenu();
  void HookNodeEvents();
  void HookInputEvents();
  void AddSection(int id);
  int AddFolderChildren(treeview::Node* node, const std::vector<shell::FolderItem>& items,
                        std::uint32_t extraMask, std::uint32_t requiredMask);
  treeview::Node* AddFolderChild(treeview::Node* parent, const shell::FolderItem& item,
                                 std::uint32_t extraMask);
  void AddBookmarks(treeview::Node* section);
  // Focus activation: lists the node unless the gesture says otherwise.
  void ActivateNode(treeview::Node* node);
  void MouseDown(canvas::TMouseButton button, canvas::TShiftState shift, int x, int y);
  bool IsOnExpandButton(treeview::Node* node, int x);
  bool IsLocationOrAncestor(const std::wstring& path) const;
  treeview::Node* ShownNodeOf(treeview::Node* node) const;
  bool RefusesRecycling(const FolderNodeData& data) const;
  void Fire(int kind, const std::wstring& path);
  void DoRebuild();

  BrowserDeps deps_;
  core::SharedFileQueueEx<LocationHistoryItem> history_;
  config::BinaryValueMatrix nodeConfig_;
  core::CriticalSection eventLock_;
  bool rebuildPending_ = true;
  bool rebuilding_ = false;
  bool rebuildQueued_ = false;
  std::wstring location_;
  treeview::Node* locationNode_ = nullptr;
  std::size_t locationMatch_ = 0;  // length of the path the location node matched
  int enumerationDepth_ = 0;
  treeview::Node* listedNode_ = nullptr;  // being expanded right after its listing
  std::vector<std::wstring> droppedNames_;
  bool clickActivation_ = false;
  bool rightClickFocus_ = false;
  treeview::Node* sections_[kLastSectionId + 1] = {};
  forms::TImageList* images_ = nullptr;
};

}  // namespace browse
