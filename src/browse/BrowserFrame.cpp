#include "browse/BrowserFrame.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <QResizeEvent>

#include "core/Hashing.h"
#include "core/Paths.h"
#include "core/RegIO.h"
#include "core/StrUtils.h"
#include "core/TextCodec.h"
#include "browse/FolderTreeIcons.h"
#include "browse/VTSupport.h"
#include "platform/forms/Dialogs.h"
#include "config/BinaryIO.h"
#include "storage/ConfigStorage.h"

namespace browse {

namespace {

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

const SectionDef* FindSection(int id) {
  for (const SectionDef& s : kSections)
    if (s.id == id) return &s;
  return nullptr;
}

std::uint32_t FlagsFromAttributes(std::uint32_t a) {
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
  if (!reg.OpenKey(L"HKCU/Software/Microsoft/Windows/CurrentVersion/Explorer/User Shell Folders",
                   RegIO::kRead))
    return {};
  std::wstring path = reg.ReadString(L"{374DE290-123F-4565-9164-39C4925E467B}", L"", 1024);
  return IsDirectory(path) ? path : std::wstring();
}

// The frame is main-thread only; the sanitizer build checks it.
void CheckMainThread() {
#if defined(__SANITIZE_ADDRESS__)
  const QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() != app->thread()) {
    std::fprintf(stderr, "TfmeBrowser used off the main thread\n");
    std::abort();
  }
#endif
}

}  // namespace

std::wstring FolderToBrowse(const std::wstring& path, bool* isFolder) {
  const bool folder = IsDirectory(path);
  if (isFolder) *isFolder = folder;
  std::wstring result = folder ? path : GetFolderPart(path);
  StripTrailingSeparators(result);
  return result;
}

SectionFolders SectionFolders::FromEnvironment(const shell::ShellEnvironment& env) {
  SectionFolders f;
  f.desktop = env.xdg.Existing(shell::XdgFolder::Desktop);
  f.documents = env.xdg.Path(shell::XdgFolder::Documents);
  f.downloads = DownloadsFolder();
  f.user = env.home;
  f.publicShare = env.xdg.Existing(shell::XdgFolder::PublicShare);
  std::wstring data;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
    data = text::FileNameToWide(xdg);
  else if (!env.home.empty())
    data = env.home + L"/.local/share";
  if (!data.empty()) f.recycler = data + L"/Trash/files";
  return f;
}

TfmeBrowser::TfmeBrowser(TWinControl* parent, BrowserDeps deps)
    : TPanel(parent), deps_(std::move(deps)) {
  SetName(L"fmeBrowser");
  SetShowCaption(false);
  delayTimer = new TTimer(this);
  delayTimer->SetName(L"delayTimer");
  delayTimer->SetInterval(100);
  delayTimer->SetEnabled(false);
  SetUpTree();
  HookTreeEvents();
  SetUpMenu();
  ResetNodeConfig();
}

TfmeBrowser::~TfmeBrowser() {
  OnLocation = nullptr;
  // The tree's handlers point back here: silence them before it goes.
  if (vtFolders) {
    vtFolders->OnFreeNode = nullptr;
    vtFolders->OnFocusChanging = nullptr;
    vtFolders->Clear();
  }
}

void TfmeBrowser::SetUpTree() {
  vtFolders = new vt::TreeView();
  vtFolders->setObjectName(QStringLiteral("vtFolders"));
  vtFolders->SetNodeDataType<FolderNodeData>();
  {
    auto options = vtFolders->Header().Options;
    options.Exclude(vt::hoVisible);
    vtFolders->Header().SetOptions(options);
  }
  auto& o = vtFolders->TreeOptions;
  o.AutoOptions.Exclude(vt::toAutoDropExpand);
  o.PaintOptions.Exclude(vt::toShowRoot);
  o.PaintOptions.Include(vt::toHotTrack);
  o.PaintOptions.Include(vt::toShowButtons);
  o.PaintOptions.Include(vt::toShowDropmark);
  o.MiscOptions.Include(vt::toAcceptOLEDrop);
  o.MiscOptions.Exclude(vt::toWheelPanning);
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

void TfmeBrowser::HookTreeEvents() {
  vt::TreeView* t = vtFolders;
  t->OnInitNode = [this](vt::Node*, vt::Node* node, vt::InitStates& states) {
    const FolderNodeData* d = Data(node);
    if (!d || !d->valid) return;
    const bool realSection = (d->flags & kNodeSection) && (d->flags & kNodeFolder) &&
                             !d->path.empty() && d->path[0] == L'/';
    if ((d->flags & kNodeHasSubfolders) || realSection) states |= vt::ivsHasChildren;
  };
  t->OnInitChildren = [this](vt::Node* node, std::uint32_t& count) {
    const FolderNodeData* d = Data(node);
    if (d && d->valid && (d->flags & (kNodeHasSubfolders | kNodeSection))) count = 1;
  };
  t->OnExpanding = [this](vt::Node* node, bool& allowed) {
    FolderNodeData* d = Data(node);
    if (!d || !d->valid || !(d->flags & (kNodeHasSubfolders | kNodeFolder))) return;
    if (d->path.empty() || d->kind == BNT_ROOT_DB_BOOKMARKS || node == listedNode_) return;
    vtFolders->DeleteChildren(node);
    // The tree finishes the expansion itself once this returns.
    if (EnumerateChildren(node, d->path, 0, 0, false) == 0) {
      d->flags &= ~kNodeHasSubfolders;
      vtFolders->DeleteChildren(node, true);
      allowed = false;
    }
  };
  t->OnGetImageIndex = [this](vt::Node* node, vt::ImageKind kind, int column, bool&, int& index) {
    const FolderNodeData* d = Data(node);
    if (column > 0 || !d) return;
    if (kind == vt::ikState || kind == vt::ikOverlay) {
      index = -1;
      return;
    }
    index = FolderImageIndex(*d, vtFolders->Expanded(node), deps_.home);
  };
  t->OnGetText = [this](vt::Node* node, int column, vt::TextType type, std::wstring& text) {
    const FolderNodeData* d = Data(node);
    if (d && d->valid && type == vt::ttNormal && column <= 0) text = d->caption;
  };
  t->OnMeasureTextWidth = [this](TCanvas& canvas, vt::Node* node, int, const std::wstring& text,
                                 int& width) {
    const FolderNodeData* d = Data(node);
    if (!d || !d->valid || !(d->flags & kNodeSection)) return;
    const TFontStyles old = canvas.Font.Style;
    canvas.Font.Style |= fsBold;
    width = canvas.TextWidth(text);
    canvas.Font.Style = old;
  };
  t->OnCompareNodes = [this](vt::Node* a, vt::Node* b, int column, int& result) {
    const FolderNodeData* da = Data(a);
    const FolderNodeData* db = Data(b);
    if (column <= 0 && da && db && da->valid && db->valid)
      result = str::NaturalCompare(da->caption, db->caption);
  };
  t->OnFocusChanging = [this](vt::Node*, vt::Node* node, int, int, bool&) {
    if (node && !rightClickFocus_) {
      ActivateNode(node);
      vtFolders->Invalidate();
    }
    rightClickFocus_ = false;
  };
  t->OnMouseDown = [this](TMouseButton b, TShiftState s, int x, int y) { MouseDown(b, s, x, y); };
  t->OnAddToSelection = [this](vt::Node* node) {
    const FolderNodeData* d = Data(node);
    if (d && d->valid) Fire(LocationEvent::kAddedToSelection, d->path);
  };
  t->OnRemoveFromSelection = [this](vt::Node* node) {
    const FolderNodeData* d = Data(node);
    if (d && d->valid) Fire(LocationEvent::kRemovedFromSelection, d->path);
  };
  t->OnDragAllowed = [](vt::Node*, int, bool& allowed) { allowed = true; };
  t->OnDragOver = [](const QMimeData* data, TShiftState, vt::DragState, TPoint,
                     Qt::DropAction& effect, bool& accept) {
    accept = data && data->hasFormat(QStringLiteral("text/uri-list"));
    effect = accept ? Qt::LinkAction : Qt::IgnoreAction;
  };
  t->OnDragDrop = [this](const QMimeData* data, const QStringList& formats, TShiftState, TPoint,
                         Qt::DropAction& effect) {
    effect = Qt::IgnoreAction;
    if (!formats.contains(QStringLiteral("text/uri-list"))) return;
    effect = Qt::LinkAction;
    DropData(data);
  };
  t->OnFreeNode = [this](vt::Node* node) {
    if (node == locationNode_) locationNode_ = nullptr;
    for (vt::Node*& s : sections_)
      if (s == node) s = nullptr;
    if (FolderNodeData* d = Data(node)) {
      d->caption.clear();
      d->path.clear();
      d->valid = false;
    }
  };
  t->OnBeforeItemErase = [](TCanvas& canvas, vt::Node*, const TRect&, TColor&,
                            vt::ItemEraseAction&) { canvas.Pen.Style = psClear; };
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

FolderNodeData* TfmeBrowser::Data(vt::Node* node) const {
  return node ? vtFolders->GetNodeData<FolderNodeData>(node) : nullptr;
}

vt::Node* TfmeBrowser::SectionNode(int id) const {
  if (id < kFirstSectionId || id > kLastSectionId) return nullptr;
  vt::Node* n = sections_[id];
  return vtFolders->IsValidNode(n) ? n : nullptr;
}

// ---- Navigation -------------------------------------------------------------

bool TfmeBrowser::Navigate(std::wstring path) {
  CheckMainThread();
  NormalizePathSeparators(path);
  if (path.size() > 1) StripTrailingSeparators(path);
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
  locationNode_ = nullptr;
  locationMatch_ = 0;
  clickActivation_ = false;
  vtFolders->Clear();
  for (vt::Node*& s : sections_) s = nullptr;
  {
    VTSupport::AutoUpdate update(vtFolders);
    for (int id : nodeConfig_.GetRows())
      if (id != 0 && nodeConfig_.GetBool(id, 0, true)) AddSection(id);
    if (vtFolders->IsValidNode(locationNode_)) {
      vt::Node* node = locationNode_;
      VTSupport::SetFocusedNode(vtFolders, node, false, false);
      if (vtFolders->IsValidNode(node)) {
        vtFolders->ClearSelection();
        vtFolders->SetSelected(node, true);
      }
    } else {
      vtFolders->SetFocusedNode(nullptr);
    }
  }
  if (vtFolders->IsValidNode(locationNode_))
    vtFolders->ScrollIntoView(locationNode_, true);
  else if (vt::Node* desktop = SectionNode(BNT_ROOT_DESKTOP))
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
  const bool needsFolder = id == BNT_ROOT_DESKTOP || id == BNT_ROOT_DOWNLOADS ||
                           id == BNT_ROOT_RECENT_DOCUMENTS;
  if (needsFolder && path.empty()) return;
  AddNodeOptions options;
  options.enumerate = def->enumerate;
  options.deleteIfEmpty = def->deleteIfEmpty;
  options.expand = def->enumerate;
  if (id == BNT_ROOT_DRIVES) options.requiredMask = shell::kAttrFileSystem;
  sections_[id] = AddNode(def->caption, path, def->flags, id, nullptr, options);
}

vt::Node* TfmeBrowser::AddNode(const std::wstring& caption, const std::wstring& path,
                               std::uint32_t flags, int kind, vt::Node* parent,
                               const AddNodeOptions& options) {
  vt::Node* node = vtFolders->AddChild(parent);
  FolderNodeData* d = Data(node);
  d->valid = true;
  d->caption = caption;
  d->path = path;
  d->key = hashing::MakePathKey(path);
  d->flags = flags;
  d->kind = kind;
  vtFolders->ValidateNode(node);
  if (!vtFolders->IsValidNode(node)) return nullptr;
  if (options.enumerate && !path.empty()) {
    const int added =
        EnumerateChildren(node, path, options.extraMask, options.requiredMask, options.expand);
    if (added == 0 && options.deleteIfEmpty) {
      vtFolders->DeleteNode(node);
      return nullptr;
    }
  }
  if (kind == BNT_ROOT_DB_BOOKMARKS) AddBookmarks(node);
  return vtFolders->IsValidNode(node) ? node : nullptr;
}

// The location is path itself or lies below it. Compared exactly: paths
// here are case-sensitive.
bool TfmeBrowser::IsLocationOrAncestor(const std::wstring& path) const {
  if (path.empty() || location_.size() < path.size()) return false;
  if (location_.compare(0, path.size(), path) != 0) return false;
  return path.back() == L'/' || location_.size() == path.size() || location_[path.size()] == L'/';
}

vt::Node* TfmeBrowser::AddFolderChild(vt::Node* parent, const shell::FolderItem& item,
                                       std::uint32_t extraMask) {
  vt::Node* child = vtFolders->AddChild(parent);
  FolderNodeData* d = Data(child);
  d->valid = true;
  d->caption = item.caption;
  d->path = item.path;
  d->key = hashing::MakePathKey(item.path);
  d->flags = FlagsFromAttributes(item.attributes | extraMask);
  d->kind = 0;
  vtFolders->ValidateNode(child);
  if (!vtFolders->IsValidNode(child)) return nullptr;
  if (d->flags & kNodeHidden) {
    vtFolders->SetDisabled(child, true);
    vtFolders->SetVisible(child, false);
  }
  return child;
}

int TfmeBrowser::EnumerateChildren(vt::Node* node, const std::wstring& path,
                                   std::uint32_t extraMask, std::uint32_t requiredMask,
                                   bool expand) {
  if (!deps_.enumerator || !vtFolders->IsValidNode(node)) return 0;
  std::vector<shell::FolderItem> items;
  if (!deps_.enumerator->Enumerate(path, items)) return 0;
  // Outside a build every expansion looks for the way down afresh.
  if (enumerationDepth_ == 0 && !rebuilding_) locationMatch_ = 0;
  ++enumerationDepth_;
  const int added = AddFolderChildren(node, items, extraMask, requiredMask);
  --enumerationDepth_;
  if (expand && vtFolders->IsValidNode(node)) {
    // Just listed: the expansion must not list it a second time.
    vt::Node* previous = listedNode_;
    listedNode_ = node;
    vtFolders->SetExpanded(node, true);
    listedNode_ = previous;
  }
  return added;
}

int TfmeBrowser::AddFolderChildren(vt::Node* node, const std::vector<shell::FolderItem>& items,
                                   std::uint32_t extraMask, std::uint32_t requiredMask) {
  int added = 0;
  {
    VTSupport::AutoUpdate update(vtFolders);
    for (const shell::FolderItem& item : items) {
      if (!vtFolders->IsValidNode(node)) return added;
      if (!(item.attributes & shell::kAttrFolder)) continue;
      if (requiredMask && (item.attributes & requiredMask) != requiredMask) continue;
      vt::Node* child = AddFolderChild(node, item, extraMask);
      if (!child) continue;
      ++added;
      // The first way that reaches deepest toward the location wins, so a
      // folder listed under several roots is expanded only once. Expanding
      // lists the child in turn, which builds the whole way down.
      const FolderNodeData* d = Data(child);
      if (!(d->flags & kNodeHidden) && IsLocationOrAncestor(d->path) &&
          d->path.size() > locationMatch_) {
        locationNode_ = child;
        locationMatch_ = d->path.size();
        vtFolders->SetExpanded(child, true);
      }
    }
    const FolderNodeData* parent = Data(node);
    if (added > 0 && parent && !(parent->flags & kNodeHidden))
      vtFolders->Sort(node, 0, vt::sdAscending, true);
  }
  return added;
}

// ---- Activation, mouse and keys --------------------------------------------------

void TfmeBrowser::Fire(int kind, const std::wstring& path) {
  CriticalSectionLock lock(eventLock_);
  if (OnLocation) OnLocation(LocationEvent{kind, path, std::wstring()});
}

void TfmeBrowser::FireLocationEvent() { Fire(LocationEvent::kLocation, location_); }

void TfmeBrowser::ActivateNode(vt::Node* node) {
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
  if (!vtFolders->IsValidNode(node) || node == vtFolders->FocusedNode()) return;
  const FolderNodeData* d = Data(node);
  if (OnLocation && d && d->valid) {
    location_ = d->path;
    const std::wstring path = d->path;
    Fire(LocationEvent::kLocation, path);
    clickActivation_ = false;
  }
}

bool TfmeBrowser::IsOnExpandButton(vt::Node* node, int x) {
  if (!vtFolders->HasChildren(node)) return false;
  const int level = vtFolders->GetNodeLevel(node);
  if (level <= 0) return false;
  const int right = vtFolders->OffsetX() + level * vtFolders->Indent;
  return x >= right - vtFolders->Indent && x < right;
}

void TfmeBrowser::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (!vtFolders->Focused()) vtFolders->SetFocus();
  vt::Node* node = vtFolders->GetNodeAt(x, y);
  if (!node) return;
  const TShiftState keys = shift.Keys();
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
  clickActivation_ = true;
  // A click on the focused folder moves no focus, so the tree asks nothing:
  // toggle it here (the expand button toggles by itself).
  if (button == mbLeft && node == vtFolders->FocusedNode() && !IsOnExpandButton(node, x))
    ActivateNode(node);
}

bool TfmeBrowser::FocusPreviousFolder() {
  vtFolders->ClearSelection();
  vt::Node* from = vtFolders->FocusedNode();
  if (!from) return false;
  vt::Node* to = vtFolders->GetPreviousVisible(from);
  if (!to) return false;
  vtFolders->SetSelected(from, false);
  VTSupport::SetFocusedNode(vtFolders, to, true, false);
  vtFolders->SetSelected(to, true);
  return true;
}

bool TfmeBrowser::FocusNextFolder() {
  vtFolders->ClearSelection();
  vt::Node* from = vtFolders->FocusedNode();
  if (!from) return false;
  vt::Node* to = vtFolders->GetNextVisible(from);
  if (!to) return false;
  vtFolders->SetSelected(from, false);
  VTSupport::SetFocusedNode(vtFolders, to, true, false);
  vtFolders->SetSelected(to, true);
  return true;
}

void TfmeBrowser::HandleTreeKey(int& key, TShiftState shift, bool& doDefault) {
  const TShiftState keys = shift.Keys();
  if ((key == Qt::Key_Up || key == Qt::Key_Down) && keys == TShiftState(ssCtrl)) {
    if (deps_.owner) deps_.owner->FocusAdjacentFile(key == Qt::Key_Down);
    doDefault = false;
  } else if (key == Qt::Key_Delete && keys == TShiftState(ssCtrl)) {
    RecycleFocusedFolder();
    doDefault = false;
  }
}

bool TfmeBrowser::RefusesRecycling(const FolderNodeData& d) const {
  if (d.flags & (kNodeSection | kNodeDriveRoot)) return true;
  return d.path == L"/" || (!deps_.home.empty() && d.path == deps_.home);
}

void TfmeBrowser::RecycleFocusedFolder() {
  const FolderNodeData* d = Data(vtFolders->FocusedNode());
  if (!d || !d->valid || !IsDirectory(d->path) || RefusesRecycling(*d)) return;
  const std::wstring path = d->path;
  if (gui::MessageBox(L"Move this folder to the Recycle Bin?\n" + d->caption, L"Quorvel",
                      MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  if (deps_.host && !deps_.host->CurrentStreamPath().empty()) {
    deps_.host->StopPlayback();
    deps_.host->FreeStreams();
  }
  const bool ok = DeleteToRecycleBin(path);
  if (deps_.host) {
    if (ok)
      deps_.host->ShowNotification(1, L"Folder was recycled.", 1500);
    else
      deps_.host->ShowNotification(3, L"Folder could not be recycled.", 0);
  }
  RefreshBrowserTree();
}

void TfmeBrowser::RefreshBrowserTree() {
  const int x = vtFolders->OffsetX();
  const int y = vtFolders->OffsetY();
  RebuildIfIdle(false);
  vtFolders->SetOffsetXY(x, y);
  vtFolders->Invalidate();
}

// ---- Settings ---------------------------------------------------------------------

void TfmeBrowser::SetSectionShown(int id, bool shown) { nodeConfig_.SetBool(id, 0, shown); }

void TfmeBrowser::ResetNodeConfig() {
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
  if (nodeConfig_.Write(io)) deps_.config->SetBinary(config_keys::kBrowserNodeConfig.name, io);
}

void TfmeBrowser::SaveLastLocation() {
  if (deps_.config) deps_.config->Set(config_keys::kBrowserLastLocation, location_);
}

bool TfmeBrowser::LoadLastLocation() {
  try {
    std::wstring path;
    if (deps_.config) path = deps_.config->Get(config_keys::kBrowserLastLocation);
    Navigate(path);
    return true;
  } catch (...) {
    Navigate(std::wstring());
    return false;
  }
}

// ---- Dropping ---------------------------------------------------------------------

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The local path of a "file:" URL (host empty or "localhost"), decoded from
// its percent-encoded bytes; false for anything else.
bool LocalPathFromUrl(std::string_view url, std::wstring& path) {
  constexpr std::string_view kScheme = "file://";
  if (url.size() < kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  url.remove_prefix(kScheme.size());
  const size_t slash = url.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view host = url.substr(0, slash);
  if (!host.empty() && host != "localhost") return false;
  url.remove_prefix(slash);
  std::string bytes;
  for (size_t i = 0; i < url.size(); ++i) {
    if (url[i] == '%' && i + 2 < url.size() && HexValue(url[i + 1]) >= 0 && HexValue(url[i + 2]) >= 0) {
      bytes.push_back(char(HexValue(url[i + 1]) * 16 + HexValue(url[i + 2])));
      i += 2;
    } else {
      bytes.push_back(url[i]);
    }
  }
  if (bytes.find('\0') != std::string::npos) return false;
  path = text::FileNameToWide(bytes);
  return true;
}

}  // namespace

void TfmeBrowser::DropData(const QMimeData* data) {
  droppedNames_.clear();
  if (!data) return;
  const QByteArray list = data->data(QStringLiteral("text/uri-list"));
  std::string_view rest(list.constData(), size_t(list.size()));
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    std::wstring path;
    if (LocalPathFromUrl(line, path)) droppedNames_.push_back(path);
  }
  if (droppedNames_.empty()) return;
  Navigate(FolderToBrowse(droppedNames_.front()));
}

}  // namespace browse
