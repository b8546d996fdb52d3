/*
 * Builds and drives the folder tree of the browser frame. DoRebuild adds the enabled sections from
 * nodeConfig_; AddNode lists a section's folders through the enumerator dependency;
 * AddFolderChildren expands each child on the way to location_. Expanding fires OnExpanding, which
 * lists that child in turn, so one rebuild builds the whole way down. locationNode_ and
 * locationMatch_ are shared across all sections during a rebuild, enumerationDepth_ tracks nested
 * listing, and listedNode_ keeps a node that was just listed from being listed again. Every entry
 * point is main-thread only, and location changes reach listeners through OnLocation.
 */
#include "browse/BrowserFrame.h"

#include <QCoreApplication>
#include <QThread>

#include <QResizeEvent>

#include "core/Hashing.h"
#include "core/Paths.h"
#include "core/Precondition.h"
#include "core/RegIO.h"
#include "core/StrUtils.h"
#include "core/TextCodec.h"
#include "browse/FolderTreeIcons.h"
#include "browse/VTSupport.h"
#include "config/BinaryIO.h"
#include "storage/ConfigStorage.h"

namespace browse {

using namespace core;
using namespace canvas;
using namespace forms;
using namespace storage;
using namespace config;

namespace {

// One root section: its id, caption, node flags and how AddSection lists it. deleteIfEmpty drops
// the section when listing finds no folders.
struct SectionDef {
  int id;
  const wchar_t* caption;
  std::uint32_t flags;
  bool enumerate;  // children listed at once, then expanded
  bool deleteIfEmpty;
};

const SectionDef kSections[] = {
    {BNT_ROOT_DESKTOP, L"Desktop", 0x41, false, false},
    {BNT_ROOT_DB_BOOKMARKS, L"Bookmarks", 0x1, false, false},
    {BNT_ROOT_DRIVES, L"Drives", 0x8041, true, false},
    {BNT_ROOT_LIBRARIES, L"Libraries", 0x41, true, true},
    {BNT_ROOT_NETWORK, L"Network", 0x41, true, true},
    {BNT_ROOT_DOCUMENTS, L"Documents", 0x41, false, false},
    {BNT_ROOT_DOWNLOADS, L"Downloads", 0x41, false, false},
    {BNT_ROOT_USER, L"User", 0x41, false, false},
    {BNT_ROOT_PUBLIC, L"Public", 0x41, false, false},
    {BNT_ROOT_RECYCLER, L"Recycler", 0x41, false, false},
    {BNT_ROOT_RECENT_DOCUMENTS, L"Recent", 0x41, false, false},
};

// Linear lookup; an id without an entry gives null, and AddSection then adds nothing.
const SectionDef* FindSection(int id) {
  for (const SectionDef& s : kSections)
    if (s.id == id) return &s;
  return nullptr;
}

std::uint32_t FlagsFromAttributes(std::uint32_t a) {
  // Every listed item becomes a folder node, and each shell attribute bit maps to one node flag.
  std::uint32_t flags = kNodeFolder;
  if (a & shell::kAttrHasSubfolder) flags |= kNodeHasSubfolders;
  if (a & shell::kAttrFileSystem) flags |= kNodeFileSystem;
  if (a & shell::kAttrRemovable) flags |= kNodeRemovable;
  if (a & shell::kAttrHidden) flags |= kNodeHidden;
  if (a & shell::kAttrMountPoint) flags |= kNodeDriveRoot;
  return flags;
}

// The folders the program itself keeps: the Downloads setting.
std::wstring DownloadsFolder() {
  RegIO reg;
  // If the key cannot be opened, or the stored path is not an existing directory, the result is
  // empty and AddSection skips the Downloads section.
  if (!reg.OpenKey(L"HKCU/Software/Microsoft/Windows/CurrentVersion/Explorer/User Shell Folders",
                   RegIO::kRead))
    return {};
  std::wstring path = reg.ReadString(L"{374DE290-123F-4565-9164-39C4925E467B}", L"", 1024);
  return IsDirectory(path) ? path : std::wstring();
}

// The frame is main-thread only; the debug and sanitizer builds check it.
void CheckMainThread() {
  // The check passes when no application object exists, so code without a running application can
  // call in from any thread.
  QV_CHECK(QCoreApplication::instance() == nullptr ||
               QThread::currentThread() == QCoreApplication::instance()->thread(),
           "TfmeBrowser used off the main thread");
}

}  // namespace

std::wstring FolderToBrowse(const std::wstring& path, bool* isFolder) {
  // For a file path the containing folder is browsed; isFolder is optional and reports which case
  // applied. Example: "/music/a.mp3" gives "/music" with *isFolder false.
  const bool folder = IsDirectory(path);
  if (isFolder) *isFolder = folder;
  std::wstring result = folder ? path : GetFolderPart(path);
  StripTrailingSeparators(result);
  return result;
}

SectionFolders SectionFolders::FromEnvironment(const shell::ShellEnvironment& env) {
  SectionFolders f;
  // Desktop and public share are set only when those folders exist; documents keeps its configured
  // path even if it is missing.
  f.desktop = env.xdg.Existing(shell::XdgFolder::Desktop);
  f.documents = env.xdg.Path(shell::XdgFolder::Documents);
  f.downloads = DownloadsFolder();
  f.user = env.home;
  f.publicShare = env.xdg.Existing(shell::XdgFolder::PublicShare);
  std::wstring data;
  // A relative XDG_DATA_HOME is ignored, and the fallback is home/.local/share. Example: home
  // "/home/u" gives the recycler "/home/u/.local/share/Trash/files".
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
    data = text::FileNameToWide(xdg);
  else if (!env.home.empty())
    data = env.home + L"/.local/share";
  // recent is not set here, so the Recent section, which AddSection needs a path for, stays out
  // unless the caller fills it in.
  if (!data.empty()) f.recycler = data + L"/Trash/files";
  return f;
}

TfmeBrowser::TfmeBrowser(TWinControl* parent, BrowserDeps deps)
    : TPanel(parent), deps_(std::move(deps)) {
  SetName(L"fmeBrowser");
  SetShowCaption(false);
  delayTimer = new TTimer(this);
  delayTimer->SetName(L"delayTimer");
  // The timer is created off with a 100 ms interval.
  delayTimer->SetInterval(100);
  delayTimer->SetEnabled(false);
  // The tree must exist before the hooks and the menu refer to vtFolders; ResetNodeConfig only
  // stores defaults and does not build the tree.
  SetUpTree();
  HookNodeEvents();
  HookInputEvents();
  SetUpMenu();
  ResetNodeConfig();
}

TfmeBrowser::~TfmeBrowser() {
  // OnLocation is cleared first so that no location event reaches listeners during teardown.
  OnLocation = nullptr;
  // The tree's handlers point back here: silence them before it goes.
  if (vtFolders) {
    vtFolders->OnFreeNode = nullptr;
    vtFolders->OnFocusChanging = nullptr;
    vtFolders->Clear();
  }
}

void TfmeBrowser::SetUpTree() {
  vtFolders = new treeview::TreeView();
  vtFolders->setObjectName(QStringLiteral("vtFolders"));
  // Data() reads every node's payload as FolderNodeData, so the type is set before any node is
  // added.
  vtFolders->SetNodeDataType<FolderNodeData>();
  {
    auto options = vtFolders->Header().Options;
    options.Exclude(treeview::hoVisible);
    vtFolders->Header().SetOptions(options);
  }
  auto& o = vtFolders->TreeOptions;
  o.AutoOptions.Exclude(treeview::toAutoDropExpand);
  o.PaintOptions.Exclude(treeview::toShowRoot);
  o.PaintOptions.Include(treeview::toHotTrack);
  o.PaintOptions.Include(treeview::toShowButtons);
  o.PaintOptions.Include(treeview::toShowDropmark);
  o.MiscOptions.Include(treeview::toAcceptOLEDrop);
  o.MiscOptions.Exclude(treeview::toWheelPanning);
  vtFolders->Indent = 10;
  images_ = MakeFolderTreeImages(this);
  vtFolders->Images = images_;
  vtFolders->OptionsChanged();
  InsertPlain(vtFolders);
}

void TfmeBrowser::resizeEvent(QResizeEvent* event) {
  TPanel::resizeEvent(event);
  vtFolders->setGeometry(0, 0, width(), height());  // the tree fills the frame
}

void TfmeBrowser::HookNodeEvents() {
  treeview::TreeView* t = vtFolders;
  t->OnInitNode = [this](treeview::Node*, treeview::Node* node, treeview::InitStates& states) {
    const FolderNodeData* d = Data(node);
    if (!d || !d->valid) return;
    // A section that stands for a real folder opens like one.
    const bool realSection = (d->flags & kNodeSection) && (d->flags & kNodeFolder) &&
                             !d->path.empty() && d->path[0] == L'/' && IsDirectory(d->path);
    if ((d->flags & kNodeHasSubfolders) || realSection) states |= treeview::ivsHasChildren;
  };
  // A node that may have subfolders gets one placeholder child so that it shows an expander;
  // OnExpanding replaces it with the real listing.
  t->OnInitChildren = [this](treeview::Node* node, std::uint32_t& count) {
    const FolderNodeData* d = Data(node);
    if (d && d->valid && (d->flags & (kNodeHasSubfolders | kNodeSection))) count = 1;
  };
  t->OnExpanding = [this](treeview::Node* node, bool& allowed) {
    FolderNodeData* d = Data(node);
    if (!d || !d->valid || !(d->flags & (kNodeHasSubfolders | kNodeFolder))) return;
    // The bookmarks section's children come from AddBookmarks, and listedNode_ was just listed by
    // EnumerateChildren, so neither is listed again here. A node with an empty path is also left
    // alone.
    if (d->path.empty() || d->kind == BNT_ROOT_DB_BOOKMARKS || node == listedNode_) return;
    vtFolders->DeleteChildren(node);
    // The tree finishes the expansion itself once this returns.
    if (EnumerateChildren(node, d->path, 0, 0, false) == 0) {
      d->flags &= ~kNodeHasSubfolders;
      vtFolders->DeleteChildren(node, true);
      allowed = false;
    }
  };
  t->OnGetImageIndex = [this](treeview::Node* node, treeview::ImageKind kind, int column, bool&,
                              int& index) {
    const FolderNodeData* d = Data(node);
    if (column > 0 || !d) return;
    // State and overlay images are turned off (-1). The normal image depends on whether the node
    // is expanded and on the home path.
    if (kind == treeview::ikState || kind == treeview::ikOverlay) {
      index = -1;
      return;
    }
    index = FolderImageIndex(*d, vtFolders->Expanded(node), deps_.home);
  };
  t->OnGetText = [this](treeview::Node* node, int column, treeview::TextType type,
                        std::wstring& text) {
    const FolderNodeData* d = Data(node);
    if (d && d->valid && type == treeview::ttNormal && column <= 0) text = d->caption;
  };
  t->OnMeasureTextWidth = [this](TCanvas& canvas, treeview::Node* node, int,
                                 const std::wstring& text, int& width) {
    const FolderNodeData* d = Data(node);
    // Section captions are measured bold; the canvas font style is restored afterwards so other
    // nodes measure normally.
    if (!d || !d->valid || !(d->flags & kNodeSection)) return;
    const TFontStyles old = canvas.Font.Style;
    canvas.Font.Style |= fsBold;
    width = canvas.TextWidth(text);
    canvas.Font.Style = old;
  };
  t->OnCompareNodes = [this](treeview::Node* a, treeview::Node* b, int column, int& result) {
    const FolderNodeData* da = Data(a);
    const FolderNodeData* db = Data(b);
    if (column <= 0 && da && db && da->valid && db->valid)
      result = str::NaturalCompare(da->caption, db->caption);
  };
  t->OnFreeNode = [this](treeview::Node* node) {
    // Pointers the frame keeps to a freed node are cleared here. The data is also marked invalid
    // so that any later lookup treats the node as gone.
    if (node == locationNode_) locationNode_ = nullptr;
    for (treeview::Node*& s : sections_)
      if (s == node) s = nullptr;
    if (FolderNodeData* d = Data(node)) {
      d->caption.clear();
      d->path.clear();
      d->valid = false;
    }
  };
  t->OnBeforeItemErase = [](TCanvas& canvas, treeview::Node*, const TRect&, TColor&,
                            treeview::ItemEraseAction&) { canvas.Pen.Style = psClear; };
}

FolderNodeData* TfmeBrowser::Data(treeview::Node* node) const {
  return node ? vtFolders->GetNodeData<FolderNodeData>(node) : nullptr;
}

treeview::Node* TfmeBrowser::SectionNode(int id) const {
  // sections_ is indexed directly, so ids outside the section range give null instead of reading
  // past the array.
  if (id < kFirstSectionId || id > kLastSectionId) return nullptr;
  treeview::Node* n = sections_[id];
  return vtFolders->IsValidNode(n) ? n : nullptr;
}

// ---- Navigation -------------------------------------------------------------

bool TfmeBrowser::Navigate(std::wstring path) {
  CheckMainThread();
  NormalizePathSeparators(path);
  // Trailing separators are stripped only from paths longer than one character, so "/" stays the
  // root. Example: "/music/" becomes "/music".
  if (path.size() > 1) StripTrailingSeparators(path);
  // A new path, or a pending rebuild, rebuilds the tree. The same path only repeats the location
  // event. The result is always true.
  if (path != location_ || rebuildPending_) {
    rebuildPending_ = false;
    location_ = path;
    locationNode_ = nullptr;
    RebuildTree();
  } else {
    FireLocationEvent();
  }
  return true;
}

void TfmeBrowser::RebuildIfIdle(bool force) {
  // During a running rebuild, force lets RebuildTree queue one more pass; without force the
  // request is dropped.
  if (force || !rebuilding_) RebuildTree();
}

void TfmeBrowser::RebuildTree() {
  CheckMainThread();
  if (rebuilding_) {  // asked from a handler of the running rebuild
    rebuildQueued_ = true;
    return;
  }
  rebuilding_ = true;
  // A handler may navigate again while the tree is built; each such request
  // is served by one more pass, a bounded number of times.
  for (int pass = 0; pass < 8; ++pass) {
    rebuildQueued_ = false;
    DoRebuild();
    if (!rebuildQueued_) break;
  }
  rebuilding_ = false;
}

void TfmeBrowser::DoRebuild() {
  setUpdatesEnabled(false);
  // The location search restarts from zero so that the deepest match is sought over all sections
  // of this build.
  locationNode_ = nullptr;
  locationMatch_ = 0;
  clickActivation_ = false;
  vtFolders->Clear();
  for (treeview::Node*& s : sections_) s = nullptr;
  {
    VTSupport::AutoUpdate update(vtFolders);
    for (int id : nodeConfig_.GetRows())
      if (id != 0 && nodeConfig_.GetBool(id, 0, true)) AddSection(id);
    if (vtFolders->IsValidNode(locationNode_)) {
      treeview::Node* node = locationNode_;
      // Focus goes to the location's own node, even a hidden one, while the selection goes to the
      // nearest visible node above it.
      VTSupport::SetFocusedNode(vtFolders, node, false, false);
      node = ShownNodeOf(node);
      if (vtFolders->IsValidNode(node)) {
        vtFolders->ClearSelection();
        vtFolders->SetSelected(node, true);
      }
    } else {
      vtFolders->SetFocusedNode(nullptr);
    }
  }
  // After updates are re-enabled, the view scrolls to the shown location node, or to the Desktop
  // section when the location was not reached.
  if (treeview::Node* shown = ShownNodeOf(locationNode_); vtFolders->IsValidNode(shown))
    vtFolders->ScrollIntoView(shown, true);
  else if (treeview::Node* desktop = SectionNode(BNT_ROOT_DESKTOP))
    vtFolders->ScrollIntoView(desktop, false);
  setUpdatesEnabled(true);
}

void TfmeBrowser::AddSection(int id) {
  const SectionDef* def = FindSection(id);
  if (!def) return;
  const SectionFolders& f = deps_.folders;
  std::wstring path;
  switch (id) {
    case BNT_ROOT_DESKTOP: path = f.desktop; break;
    case BNT_ROOT_DB_BOOKMARKS: break;
    case BNT_ROOT_DRIVES: path = shell::kDrivesFolder; break;
    case BNT_ROOT_LIBRARIES: path = shell::kLibrariesFolder; break;
    case BNT_ROOT_NETWORK: path = shell::kNetworkFolder; break;
    case BNT_ROOT_DOCUMENTS: path = f.documents; break;
    case BNT_ROOT_DOWNLOADS: path = f.downloads; break;
    case BNT_ROOT_USER: path = f.user; break;
    case BNT_ROOT_PUBLIC: path = f.publicShare; break;
    case BNT_ROOT_RECYCLER: path = f.recycler; break;
    case BNT_ROOT_RECENT_DOCUMENTS: path = f.recent; break;
  }
  // Only Desktop, Downloads and Recent are dropped when their folder is unknown. The other
  // sections are added even with an empty path, and then they are simply not listed.
  const bool needsFolder = id == BNT_ROOT_DESKTOP || id == BNT_ROOT_DOWNLOADS ||
                           id == BNT_ROOT_RECENT_DOCUMENTS;
  if (needsFolder && path.empty()) return;
  AddNodeOptions options;
  options.enumerate = def->enumerate;
  options.deleteIfEmpty = def->deleteIfEmpty;
  options.expand = def->enumerate;
  // The Drives section lists only items that carry the file-system attribute.
  if (id == BNT_ROOT_DRIVES) options.requiredMask = shell::kAttrFileSystem;
  // A section that is deleted for being empty, or that fails validation, leaves null in sections_.
  sections_[id] = AddNode(def->caption, path, def->flags, id, nullptr, options);
}

treeview::Node* TfmeBrowser::AddNode(const std::wstring& caption, const std::wstring& path,
                                     std::uint32_t flags, int kind, treeview::Node* parent,
                                     const AddNodeOptions& options) {
  treeview::Node* node = vtFolders->AddChild(parent);
  FolderNodeData* d = Data(node);
  d->valid = true;
  d->caption = caption;
  d->path = path;
  d->key = hashing::MakePathKey(path);
  d->flags = flags;
  d->kind = kind;
  // Validation runs the tree's init handlers; a node that did not survive it gives null.
  vtFolders->ValidateNode(node);
  if (!vtFolders->IsValidNode(node)) return nullptr;
  if (options.enumerate && !path.empty()) {
    const int added =
        EnumerateChildren(node, path, options.extraMask, options.requiredMask, options.expand);
    // With deleteIfEmpty, a listing that adds no folders removes the section node, which happens
    // to Libraries and Network when they are empty.
    if (added == 0 && options.deleteIfEmpty) {
      vtFolders->DeleteNode(node);
      return nullptr;
    }
  }
  if (kind == BNT_ROOT_DB_BOOKMARKS) AddBookmarks(node);
  // Listing and expansion run handlers that may free the node, so its validity is checked again
  // before it is returned.
  return vtFolders->IsValidNode(node) ? node : nullptr;
}

// A hidden folder stays out of sight: the nearest folder above it that the
// tree shows stands for it (selected and scrolled to) while it is the
// location; the focus stays on the location's own node.
treeview::Node* TfmeBrowser::ShownNodeOf(treeview::Node* node) const {
  while (vtFolders->IsValidNode(node) && !vtFolders->IsVisible(node)) node = node->Parent;
  return vtFolders->IsValidNode(node) ? node : nullptr;
}

// The location is path itself or lies below it. Compared exactly: paths
// here are case-sensitive.
bool TfmeBrowser::IsLocationOrAncestor(const std::wstring& path) const {
  if (path.empty() || location_.size() < path.size()) return false;
  if (location_.compare(0, path.size(), path) != 0) return false;
  // Worked example with location "/music/rock": path "/music" matches because the next character
  // is '/', "/mus" fails on 'i', and "/" matches because it ends with '/'.
  return path.back() == L'/' || location_.size() == path.size() || location_[path.size()] == L'/';
}

treeview::Node* TfmeBrowser::AddFolderChild(treeview::Node* parent, const shell::FolderItem& item,
                                            std::uint32_t extraMask) {
  treeview::Node* child = vtFolders->AddChild(parent);
  FolderNodeData* d = Data(child);
  d->valid = true;
  d->caption = item.caption;
  d->path = item.path;
  d->key = hashing::MakePathKey(item.path);
  // extraMask is merged into the item's own attribute bits before they are turned into node flags.
  d->flags = FlagsFromAttributes(item.attributes | extraMask);
  d->kind = 0;
  vtFolders->ValidateNode(child);
  if (!vtFolders->IsValidNode(child)) return nullptr;
  // A hidden folder is still added, but disabled and invisible, so it can lie on the way to the
  // location while ShownNodeOf stands in for it.
  if (d->flags & kNodeHidden) {
    vtFolders->SetDisabled(child, true);
    vtFolders->SetVisible(child, false);
  }
  return child;
}

int TfmeBrowser::EnumerateChildren(treeview::Node* node, const std::wstring& path,
                                   std::uint32_t extraMask, std::uint32_t requiredMask,
                                   bool expand) {
  // A missing enumerator, a freed node or a failed listing all count as zero folders found.
  if (!deps_.enumerator || !vtFolders->IsValidNode(node)) return 0;
  std::vector<shell::FolderItem> items;
  if (!deps_.enumerator->Enumerate(path, items)) return 0;
  // Outside a build every expansion looks for the way down afresh.
  if (enumerationDepth_ == 0 && !rebuilding_) locationMatch_ = 0;
  // The depth counts nested listings, because AddFolderChildren expands children and that
  // expansion re-enters this method through OnExpanding.
  ++enumerationDepth_;
  const int added = AddFolderChildren(node, items, extraMask, requiredMask);
  --enumerationDepth_;
  if (expand && vtFolders->IsValidNode(node)) {
    // Just listed: the expansion must not list it a second time.
    treeview::Node* previous = listedNode_;
    // The previous value is restored afterwards, because expanding can nest listings of other
    // nodes.
    listedNode_ = node;
    vtFolders->SetExpanded(node, true);
    listedNode_ = previous;
  }
  return added;
}

int TfmeBrowser::AddFolderChildren(treeview::Node* node,
                                   const std::vector<shell::FolderItem>& items,
                                   std::uint32_t extraMask, std::uint32_t requiredMask) {
  int added = 0;
  {
    VTSupport::AutoUpdate update(vtFolders);
    for (const shell::FolderItem& item : items) {
      // Adding children runs handlers; if the parent is freed midway, the count so far is returned
      // without sorting.
      if (!vtFolders->IsValidNode(node)) return added;
      if (!(item.attributes & shell::kAttrFolder)) continue;
      // requiredMask needs every one of its bits; a mask of 0 lets every folder through.
      if (requiredMask && (item.attributes & requiredMask) != requiredMask) continue;
      treeview::Node* child = AddFolderChild(node, item, extraMask);
      if (!child) continue;
      ++added;
      // The first way that reaches deepest toward the location wins, so a
      // folder listed under several roots is expanded only once. Expanding
      // lists the child in turn, which builds the whole way down; a hidden
      // folder on the way counts too (it stays out of sight).
      const FolderNodeData* d = Data(child);
      // A strictly longer match is needed. Example with location "/home/a/b": a child "/home/a/b"
      // found under Desktop gets match 9 and is expanded, so when the User section lists the same
      // folder later, 9 is not greater than 9 and it stays collapsed.
      if (IsLocationOrAncestor(d->path) && d->path.size() > locationMatch_) {
        locationNode_ = child;
        locationMatch_ = d->path.size();
        vtFolders->SetExpanded(child, true);
      }
    }
    const FolderNodeData* parent = Data(node);
    // Hidden parents are not sorted.
    if (added > 0 && parent && !(parent->flags & kNodeHidden))
      vtFolders->Sort(node, 0, treeview::sdAscending, true);
  }
  return added;
}

void TfmeBrowser::Fire(int kind, const std::wstring& path) {
  // Listeners are called under eventLock_. The event carries the kind, the path and an empty third
  // field.
  CriticalSectionLock lock(eventLock_);
  if (OnLocation) OnLocation(LocationEvent{kind, path, std::wstring()});
}

void TfmeBrowser::FireLocationEvent() { Fire(LocationEvent::kLocation, location_); }

void TfmeBrowser::RefreshBrowserTree() {
  // The scroll offsets are saved and restored around the rebuild so that the view does not jump. A
  // rebuild already running makes this a no-op apart from the repaint.
  const int x = vtFolders->OffsetX();
  const int y = vtFolders->OffsetY();
  RebuildIfIdle(false);
  vtFolders->SetOffsetXY(x, y);
  vtFolders->Invalidate();
}

// ---- Settings ---------------------------------------------------------------------

void TfmeBrowser::SetSectionShown(int id, bool shown) { nodeConfig_.SetBool(id, 0, shown); }

void TfmeBrowser::ResetNodeConfig() {
  // After clearing, every section gets an explicit row, so switched-off sections stay listed as
  // hidden instead of falling back to shown.
  nodeConfig_.Clear();
  const struct {
    int id;
    bool shown;
  } defaults[] = {
      {BNT_ROOT_RECENT_DOCUMENTS, false}, {BNT_ROOT_DESKTOP, true},   {BNT_ROOT_DB_BOOKMARKS, true},
      {BNT_ROOT_DRIVES, true},            {BNT_ROOT_LIBRARIES, true}, {BNT_ROOT_DOWNLOADS, false},
      {BNT_ROOT_NETWORK, false},          {BNT_ROOT_DOCUMENTS, true}, {BNT_ROOT_USER, false},
      {BNT_ROOT_PUBLIC, false},           {BNT_ROOT_RECYCLER, false},
  };
  for (const auto& d : defaults) SetSectionShown(d.id, d.shown);
}

void TfmeBrowser::SaveNodeConfig() {
  if (!deps_.config) return;
  BinaryIO io;
  // Nothing is stored when serializing the node config fails.
  if (nodeConfig_.Write(io)) deps_.config->SetBinary(config_keys::kBrowserNodeConfig.name, io);
}

void TfmeBrowser::SaveLastLocation() {
  if (deps_.config) deps_.config->Set(config_keys::kBrowserLastLocation, location_);
}

bool TfmeBrowser::LoadLastLocation() {
  try {
    std::wstring path;
    // Without a config store the path stays empty.
    if (deps_.config) path = deps_.config->Get(config_keys::kBrowserLastLocation);
    Navigate(path);
    return true;
  } catch (...) {
    Navigate(std::wstring());
    return false;
  }
}

}  // namespace browse
