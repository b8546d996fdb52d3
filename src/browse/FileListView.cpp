/*
 * Shows the shared file list in a tree view and turns focus changes into playback. Each node holds
 * a FileNodeData with its row's position in the list and the row's cid, and every handler that
 * reads a row does so under the list's lock. A focus change plays the newly focused file when
 * playOnFocus holds and focusReason allows it; the key, mouse and code paths set focusReason just
 * before they move the focus. currentFileId marks the playing file so that re-listings focus it
 * again. pendingFocusId, set by BrowseToPath, makes InitNode focus and play a chosen file when its
 * node first appears.
 */
#include "browse/FileListView.h"

#include <QMimeData>

#include "audio/TagThread.h"
#include "browse/FileListCells.h"
#include "browse/FileListChecks.h"
#include "browse/UriList.h"
#include "browse/VTSupport.h"
#include "controls/FooterNotifier.h"
#include "core/ActionIds.h"
#include "core/Hashing.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "core/StreamStates.h"
#include "i18n/Formatting.h"
#include "platform/forms/ActnList.h"
#include "platform/threads/Thread.h"

namespace browse {

using namespace core;
using namespace canvas;
using namespace forms;
using namespace config;
using namespace i18n;
using namespace audio;
using namespace controls;

namespace {

constexpr int kActionPlayNext = kActBrowserPlayNext;
constexpr int kActionPlayPrevious = kActBrowserPlayPrevious;

// Holds the list's lock for the scope that declares it; every row read below happens while one
// exists.
class ListLock {
 public:
  explicit ListLock(SharedFileList& list) : lock_(list.List()) {}

 private:
  SharedObjectLock<std::deque<FileListData>> lock_;
};

// True only when the key part of shift is exactly the given modifier: Ctrl+Shift fails a test for
// Ctrl.
bool OnlyModifier(TShiftState shift, TShiftStateItem item) { return shift.Keys() == item; }

// A null action is skipped; the key still counts as handled by the caller.
void RunAction(TAction* action) {
  if (action) action->Execute();
}

}  // namespace

FileListView::FileListView(treeview::TreeView& tree, BrowseHost& host, FileListViewDeps deps)
    : tree_(tree),
      host_(host),
      deps_(std::move(deps)),
      list_(deps_.fileList ? deps_.fileList : &GetSharedFileList()) {
  // Gives each node FileNodeData storage, which GetFileNodeData reads back.
  tree_.SetNodeDataType<FileNodeData>();
  Wire();
}

FileListView::~FileListView() {
  tree_.OnInitNode = nullptr;
  tree_.OnGetText = nullptr;
  tree_.OnGetImageIndex = nullptr;
  tree_.OnCompareNodes = nullptr;
  tree_.OnGetSortKeys = nullptr;
  tree_.OnHeaderClick = nullptr;
  tree_.OnFocusChanging = nullptr;
  tree_.OnChange = nullptr;
  tree_.OnKeyDown = nullptr;
  tree_.OnKeyAction = nullptr;
  tree_.OnMouseDown = nullptr;
  tree_.OnMouseMove = nullptr;
  tree_.OnDragAllowed = nullptr;
  tree_.OnDragOver = nullptr;
  tree_.OnDragDrop = nullptr;
  tree_.OnScroll = nullptr;
}

void FileListView::Wire() {
  tree_.OnInitNode = [this](treeview::Node*, treeview::Node* node, treeview::InitStates& states) {
    InitNode(node, states);
  };
  tree_.OnGetText = [this](treeview::Node* node, int column, treeview::TextType type,
                           std::wstring& text) { GetText(node, column, type, text); };
  tree_.OnGetImageIndex = [this](treeview::Node* node, treeview::ImageKind kind, int column,
                                 bool& ghosted,
                                 int& index) { GetImageIndex(node, kind, column, ghosted, index); };
  tree_.OnCompareNodes = [this](treeview::Node* a, treeview::Node* b, int column, int& result) {
    CompareNodes(a, b, column, result);
  };
  tree_.OnGetSortKeys = [this](int column, const std::vector<treeview::Node*>& nodes,
                               std::vector<treeview::SortKey>& keys,
                               treeview::SortTextCompare& compare) {
    GetSortKeys(column, nodes, keys);
    // Text keys compare naturally, so "track2" sorts before "track10".
    compare = str::NaturalCompare;
    return true;
  };
  tree_.OnHeaderClick = [this](int column, TMouseButton button, TShiftState) {
    HeaderClick(column, button);
  };
  tree_.OnFocusChanging = [this](treeview::Node* oldNode, treeview::Node* newNode, int, int,
                                 bool& allowed) { FocusChanging(oldNode, newNode, allowed); };
  tree_.OnChange = [this](treeview::Node*) { SelectionChanged(); };
  // Marks the next focus change as coming from a key and keeps the modifiers for FocusMayPlay.
  tree_.OnKeyDown = [this](int&, TShiftState shift) {
    focusReason = kFocusByKey;
    keyShiftState = shift;
  };
  tree_.OnKeyAction = [this](int& key, TShiftState shift, bool& doDefault) {
    KeyAction(key, shift, doDefault);
  };
  tree_.OnMouseDown = [this](TMouseButton button, TShiftState shift, int x, int y) {
    MouseDown(button, shift, x, y);
  };
  // Reports the tree as the control under the pointer whenever the mouse moves over it.
  tree_.OnMouseMove = [this](TShiftState, int, int) { host_.SetHoveredControl(&tree_); };
  // Every node may be dragged.
  tree_.OnDragAllowed = [](treeview::Node*, int, bool& allowed) { allowed = true; };
  tree_.OnDragOver = [this](const QMimeData* data, TShiftState, treeview::DragState, TPoint,
                            Qt::DropAction& effect,
                            bool& accept) { DragOver(data, effect, accept); };
  tree_.OnDragDrop = [this](const QMimeData* data, const QStringList&, TShiftState, TPoint,
                            Qt::DropAction& effect) { DragDrop(data, effect); };
  tree_.OnScroll = [this](int dx, int) {
    // A horizontal scroll repaints the whole tree; a vertical one is left to the tree.
    if (dx != 0) tree_.Invalidate();
  };
}

// ---- FileListViewSink ----

void FileListView::BeginUpdate() {
  QV_FILELIST_MAIN_THREAD();
  tree_.BeginUpdate();
}
void FileListView::Clear() { tree_.Clear(); }
void FileListView::SetRootNodeCount(uint32_t count) { tree_.SetRootNodeCount(count); }
void FileListView::EndUpdate() { tree_.EndUpdate(); }

// ---- Handlers ----

void FileListView::InitNode(treeview::Node* node, treeview::InitStates& states) {
  FileNodeData* data = GetFileNodeData(node);
  // A node that already holds a cid is left as it is, so its binding to a row is made only once.
  if (data == nullptr || data->cid != 0) return;
  // The node's index at its first init is its row's position. Later sorts move the node, but it
  // keeps this position.
  data->position = int32_t(node->Index);
  {
    ListLock lock(*list_);
    const FileListData& row = list_->RowAt(data->position);
    data->cid = row.cid;
    // A row of unknown size is disabled, and FocusChanging refuses to focus disabled nodes.
    if (row.size == kFileSizeUnknown) states |= treeview::ivsDisabled;
    // Tag reading is queued for every row with a file name, while the lock is still held.
    if (!row.fileName.empty() && deps_.enqueueTag)
      deps_.enqueueTag(row.GetFullPath(), kTagRequestRow, false, row.formatId);
  }
  // A zero cid cannot match either focus id below.
  if (data->cid == 0) return;
  if (pendingFocusId != 0 && pendingFocusId == data->cid) {
    currentFileId = pendingFocusId;
    pendingFocusId = 0;
    // The node is still initialising: its disabled state is applied after
    // this handler, so a row of unknown size is refused here by hand.
    if (!(states & treeview::ivsDisabled)) {
      // The start comes from a command line, a hand-over or the resume, not
      // from the list's last key or click (Ctrl+F5 leaves one behind): the
      // rule that keeps a key from restarting the playing row must not
      // hold it back.
      focusReason = kFocusByCode;
      FocusFileNode(node, PlayOnFocus::Yes);
    }
  } else if (currentFileId == data->cid && !(states & treeview::ivsDisabled)) {
    // After a re-listing, the current file's node takes the focus again without playing.
    FocusFileNode(node, PlayOnFocus::No);
  }
}

void FileListView::GetText(treeview::Node* node, int column, treeview::TextType type,
                           std::wstring& text) {
  // Only normal text is filled in; other text types stay empty.
  if (type != treeview::ttNormal) return;
  const FileNodeData* data = GetFileNodeData(node);
  // A node without data reads position -1.
  const int position = data ? data->position : -1;
  ListLock lock(*list_);
  text = FileCellText(list_->RowAt(position), column, position);
}

void FileListView::GetImageIndex(treeview::Node* node, treeview::ImageKind kind, int column,
                                 bool& ghosted, int& index) {
  ghosted = tree_.IsCutOrCopy(node);
  // ghosted is set on every call. An icon is given only for the kind column, and only for normal
  // and selected images.
  if (column != fcKind || (kind != treeview::ikNormal && kind != treeview::ikSelected)) return;
  const FileNodeData* data = GetFileNodeData(node);
  ListLock lock(*list_);
  index = GetFileImageIndex(list_->RowAt(data ? data->position : -1));
}

void FileListView::CompareNodes(treeview::Node* a, treeview::Node* b, int column, int& result) {
  const FileNodeData* da = GetFileNodeData(a);
  const FileNodeData* db = GetFileNodeData(b);
  const int pa = da ? da->position : -1;
  const int pb = db ? db->position : -1;
  // List order compares stored positions without the lock: positions 4 and 9 give -1.
  if (column == fcListOrder) {
    result = pa < pb ? -1 : (pa > pb ? 1 : 0);
    return;
  }
  ListLock lock(*list_);
  result = CompareFileRows(list_->RowAt(pa), list_->RowAt(pb), column);
}

// The rows' keys under one lock, so that a sort neither locks nor reaches
// into the list per comparison.
void FileListView::GetSortKeys(int column, const std::vector<treeview::Node*>& nodes,
                               std::vector<treeview::SortKey>& keys) {
  ListLock lock(*list_);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const FileNodeData* data = GetFileNodeData(nodes[i]);
    const int position = data ? data->position : -1;
    // For list order the key is the row's position, so a sort on that column restores the listing
    // order.
    if (column == fcListOrder)
      keys[i].number = position;
    else
      FileRowSortKey(list_->RowAt(position), column, keys[i].number, keys[i].text);
  }
}

void FileListView::HeaderClick(int column, TMouseButton button) {
  if (button != mbLeft) return;
  treeview::TreeHeader& header = tree_.Header();
  // The direction flips on every left click, even when the column changes: after a descending sort
  // on one column, a click on another column sorts it ascending.
  header.SetSortDirection(header.GetSortDirection() == treeview::sdDescending
                              ? treeview::sdAscending
                              : treeview::sdDescending);
  header.SetSortColumn(column);
  tree_.SortTree(column, header.GetSortDirection());
}

// Key focus may play unless Shift is held. Mouse focus may play only with at most one row selected
// and without Ctrl, Shift or the right button. Focus by code, or with no reason set, may always
// play; none of this applies while playOnFocus is off.
bool FileListView::FocusMayPlay() const {
  if (!playOnFocus) return false;
  switch (focusReason) {
    case kFocusByKey:
      return !keyShiftState.Contains(ssShift);
    case kFocusByMouse:
      if (tree_.SelectedCount() > 1) return false;
      return !mouseShiftState.Contains(ssCtrl) && !mouseShiftState.Contains(ssShift) &&
             !mouseShiftState.Contains(ssRight);
    default:
      return true;
  }
}

void FileListView::FocusChanging(treeview::Node* oldNode, treeview::Node* newNode, bool& allowed) {
  // Disabled rows, those of unknown size, never take the focus.
  if (tree_.IsDisabled(newNode)) {
    allowed = false;
    return;
  }
  bool play = FocusMayPlay();
  // Only focus moved by a key or a click is held back when it lands on the playing file.
  const bool suppressIfPlaying =
      playOnFocus && (focusReason == kFocusByKey || focusReason == kFocusByMouse);
  std::wstring path;
  if (const FileNodeData* data = GetFileNodeData(newNode)) {
    ListLock lock(*list_);
    const FileListData& row = list_->RowAt(data->position);
    if (row.valid) {
      focusedListIndex = row.index;
      // Moving by key or click onto the playing file's row while it plays, with that row not
      // selected, moves the focus without restarting the file.
      if (suppressIfPlaying && row.cid == currentFileId && !tree_.Selected(newNode) &&
          (host_.CurrentStreamState() & kStreamPlaying))
        play = false;
      if (play) {
        currentFileDuration = row.duration;
        path = row.GetFullPath();
      }
    }
  }
  // The reason is used up here, so a later focus change is not judged by an old key or click.
  focusReason = kFocusNone;
  // The mode is 1 when the same node is focused again (as StepToRow does) and 0 otherwise; it goes
  // to the host's PlayFile through Play.
  if (!path.empty()) Play(path, newNode == oldNode ? 1 : 0, 0.0);
}

void FileListView::SelectionChanged() {
  // When the selection empties, the focus returns to the current file's node without playing it.
  if (tree_.SelectedCount() == 0) FocusFileNode(GetCurrentFileNode(), PlayOnFocus::No);
}

void FileListView::KeyAction(int& key, TShiftState shift, bool& doDefault) {
  const TShiftState keys = shift.Keys();
  // Plain Up or Down moves the focus by code through FocusAdjacentFile. Shift leaves the tree to
  // extend the selection, and Ctrl asks the host to play the next or previous file. Any other
  // combination returns with doDefault unchanged.
  if (key == Qt::Key_Up || key == Qt::Key_Down) {
    const bool down = key == Qt::Key_Down;
    if (keys == TShiftState()) {
      FocusAdjacentFile(down ? Direction::Forward : Direction::Backward);
      doDefault = false;
    } else if (keys == ssShift) {
      doDefault = true;
    } else if (keys == ssCtrl) {
      host_.PushActionFrontAndRun(down ? kActionPlayNext : kActionPlayPrevious);
      doDefault = false;
    }
    return;
  }
  // The other keys act only with Ctrl alone, through the actions. A null action still takes the
  // key from the tree.
  if (!OnlyModifier(shift, ssCtrl)) return;
  TAction* action = nullptr;
  switch (key) {
    case Qt::Key_C:
      action = deps_.actions.copySelected;
      break;
    case Qt::Key_V:
      action = deps_.actions.pasteHere;
      break;
    case Qt::Key_X:
      action = deps_.actions.cutSelected;
      break;
    case Qt::Key_Delete:
      action = deps_.actions.deleteSelected;
      break;
    default:
      return;
  }
  RunAction(action);
  doDefault = false;
}

void FileListView::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // A click focuses the tree first, so key handling follows the click.
  if (tree_.CanFocus() && !tree_.Focused()) tree_.SetFocus();
  const TShiftState rightOnly = TShiftState(ssRight);
  // A right click with no keys held selects the row under the pointer unless that row is already
  // selected. The menu then acts on that row, and an existing multiple selection survives a click
  // on one of its rows.
  if (button == mbRight && shift == rightOnly) {
    if (treeview::Node* node = tree_.GetNodeAt(x, y)) {
      focusReason = kFocusByMouse;
      mouseShiftState = shift;
      if (!tree_.Selected(node)) {
        tree_.ClearSelection();
        tree_.SetSelected(node, true);
      }
    }
    return;
  }
  // Alt with a right click clears the selection with a notice, then falls into the branch below
  // that resets the reason.
  if (button == mbRight && shift == (TShiftState(ssAlt) | ssRight)) ClearFileSelection(Notify::Yes);
  if (button != mbLeft) {
    focusReason = kFocusNone;
    return;
  }
  focusReason = kFocusByMouse;
  mouseShiftState = shift;
}

void FileListView::DragOver(const QMimeData* data, Qt::DropAction& effect, bool& accept) {
  // A drag is accepted only as a uri-list that decodes to at least one path, and it is shown as a
  // link.
  accept = data != nullptr && data->hasFormat(kUriListMimeType) &&
           !DecodeUriList(data->data(kUriListMimeType).toStdString()).paths.empty();
  effect = accept ? Qt::LinkAction : Qt::IgnoreAction;
}

void FileListView::DragDrop(const QMimeData* data, Qt::DropAction& effect) {
  effect = Qt::IgnoreAction;
  if (data == nullptr || !data->hasFormat(kUriListMimeType)) return;
  const UriListEntries entries = DecodeUriList(data->data(kUriListMimeType).toStdString());
  if (entries.paths.empty()) return;
  effect = Qt::LinkAction;
  // Any pending start is dropped before the view browses to the dropped path.
  if (deps_.clearPendingStart) deps_.clearPendingStart();
  // Only the first dropped path is used: a folder is listed, and a file is selected for focus and
  // playback once it is listed.
  BrowseToPath(entries.paths.front(), SelectFile::Yes);
}

// ---- Operations ----

FileNodeData* FileListView::GetFileNodeData(treeview::Node* node) {
  return node ? tree_.GetNodeData<FileNodeData>(node) : nullptr;
}

treeview::Node* FileListView::FindFileNode(uint64_t cid) {
  // Zero never matches. The walk covers visible nodes without initialising them, so a node not yet
  // bound to its row is never found.
  if (cid == 0) return nullptr;
  for (treeview::Node* node = tree_.GetFirstVisibleNoInit(); node;
       node = tree_.GetNextVisibleNoInit(node)) {
    const FileNodeData* data = GetFileNodeData(node);
    if (data && data->cid == cid) return node;
  }
  return nullptr;
}

treeview::Node* FileListView::GetCurrentFileNode() {
  if (currentFileId != 0)
    if (treeview::Node* node = FindFileNode(currentFileId)) return node;
  // When the current file is not listed, the focused node stands in for it.
  return tree_.FocusedNode();
}

void FileListView::FocusFileNode(treeview::Node* node, PlayOnFocus play) {
  if (node == nullptr) return;
  // playOnFocus is put back afterwards, so the choice holds only for this one focus change.
  const bool previous = playOnFocus;
  playOnFocus = play == PlayOnFocus::Yes;
  tree_.SetFocusedNode(node);
  playOnFocus = previous;
}

void FileListView::StepToRow(treeview::Node* node, PlayOnFocus play, ScrollTo scroll) {
  if (node == nullptr) return;
  const bool previous = playOnFocus;
  playOnFocus = play == PlayOnFocus::Yes;
  focusReason = kFocusByCode;
  // Setting the focus to the node that already has it fires no event, so FocusChanging is called
  // directly to replay the row.
  if (node == tree_.FocusedNode()) {
    // The tree sees no change of focus: the row is focused anew.
    bool allowed = true;
    FocusChanging(node, node, allowed);
  } else {
    tree_.SetFocusedNode(node);
  }
  playOnFocus = previous;
  // The row is scrolled to only if the focus really landed on it; FocusChanging refuses disabled
  // rows.
  if (tree_.IsValidNode(node) && tree_.FocusedNode() == node)
    tree_.ScrollIntoView(node, scroll == ScrollTo::Centre);
}

bool FileListView::ClearFileSelection(Notify notify) {
  if (tree_.SelectedCount() == 0) return false;
  tree_.ClearSelection();
  // Returns false, with no notice, when nothing was selected.
  if (notify == Notify::Yes) host_.ShowNotification(kNotifyStatus, L"Selection cleared.", 0);
  return true;
}

void FileListView::FocusAdjacentFile(Direction direction) {
  const bool forward = direction == Direction::Forward;
  // When no enabled row lies that way, FirstSelectable starts from the other end of the list: Down
  // on the last row moves to the first enabled row.
  treeview::Node* node = VTSupport::GetSelectableNode(&tree_, GetCurrentFileNode(), false, forward);
  if (node == nullptr) node = FirstSelectable(direction);
  if (node == nullptr) return;
  focusReason = kFocusByCode;
  ClearFileSelection(Notify::No);
  VTSupport::SetFocusedNode(&tree_, node, true, false);
}

treeview::Node* FileListView::FirstSelectable(Direction direction) {
  // A row of unknown size cannot take the focus: the end rows are the
  // first enabled ones from either end.
  const bool forward = direction == Direction::Forward;
  return VTSupport::GetSelectableNode(
      &tree_, forward ? tree_.GetFirstVisible() : tree_.GetLastVisible(), true, forward);
}

bool FileListView::FocusFirstFile() {
  treeview::Node* node = FirstSelectable(Direction::Forward);
  if (node == nullptr) return false;
  focusReason = kFocusByCode;
  VTSupport::SetFocusedNode(&tree_, node, true, false);
  return true;
}

std::wstring FileListView::RowPath(treeview::Node* node) {
  const FileNodeData* data = GetFileNodeData(node);
  if (data == nullptr) return {};
  ListLock lock(*list_);
  const FileListData& row = list_->RowAt(data->position);
  // A row that is not valid gives an empty path, which callers take as nothing to play.
  return row.valid ? row.GetFullPath() : std::wstring();
}

bool FileListView::PlayFocusedFile(int mode) {
  const std::wstring path = RowPath(tree_.FocusedNode());
  if (path.empty()) return false;
  return Play(path, mode, 0.0);
}

bool FileListView::PlayActiveFile(int mode, double startFraction) {
  const std::wstring path = host_.CurrentStreamPath();
  if (path.empty()) return false;
  return Play(path, mode, startFraction);
}

bool FileListView::Play(const std::wstring& path, int mode, double startFraction) {
  const bool started = host_.PlayFile(path, mode, 0, startFraction);
  if (!started) return false;
  // The current file: painted as such and focused again after a re-listing.
  currentFileId = hashing::MakePathKey(path);
  // played is called only after a successful start.
  if (deps_.played) deps_.played(path);
  return true;
}

bool FileListView::BrowseToPath(const std::wstring& path, SelectFile selectFile) {
  // For a folder, both focus ids are cleared and selectFirstOnListed makes FolderListed focus the
  // first enabled row.
  if (IsDirectory(path)) {
    selectFirstOnListed = true;
    currentFileId = 0;
    pendingFocusId = 0;
    if (deps_.navigate) deps_.navigate(path);
    return true;
  }
  // playOnFocus is raised only while navigate runs, then put back.
  const bool previous = playOnFocus;
  if (selectFile == SelectFile::Yes) {
    pendingFocusId = hashing::MakePathKey(path);
    playOnFocus = true;
  }
  std::wstring folder = GetFolderPart(path);
  // Folder paths carry no trailing "/", except the root.
  if (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
  if (deps_.navigate) deps_.navigate(folder);
  playOnFocus = previous;
  return true;
}

void FileListView::RefreshFileList() {
  QV_FILELIST_MAIN_THREAD();
  VTSupport::AutoUpdate update(&tree_);
  // The offset is put back at once, before the new listing arrives, so it
  // only holds when the folder lists as it did.
  const int offset = tree_.OffsetY();
  // The offset is restored right after relist returns.
  if (deps_.relist) deps_.relist();
  tree_.SetOffsetY(offset);
  tree_.Invalidate();
}

// ---- Messages ----

void FileListView::ResortTree(bool doInit) {
  treeview::TreeHeader& header = tree_.Header();
  VTSupport::AutoUpdate update(&tree_);
  // Re-sorts by the header's current column and direction, inside one update block.
  tree_.SortTree(header.SortColumn(), header.GetSortDirection(), doInit);
}

void FileListView::FolderListed(int fileCount, uint64_t byteTotal) {
  QV_FILELIST_MAIN_THREAD();
  // Nodes are initialised during this sort, so InitNode binds rows and may focus the pending or
  // current file.
  ResortTree(true);
  if (treeview::Node* current = FindFileNode(currentFileId)) tree_.ScrollIntoView(current, false);
  // Set only by BrowseToPath for a folder, and used once.
  if (selectFirstOnListed) {
    selectFirstOnListed = false;
    focusReason = kFocusByCode;
    ClearFileSelection(Notify::No);
    if (treeview::Node* first = FirstSelectable(Direction::Forward))
      VTSupport::SetFocusedNode(&tree_, first, true, false);
    tree_.SetFocus();
  }
  if (fileCount > 0) {
    wchar_t head[64];
    // 1 gives "1 file, " and 3 gives "3 files, "; the formatted byte total follows.
    swprintf(head, 64, L"%d file%ls, ", fileCount, fileCount == 1 ? L"" : L"s");
    host_.ShowNotification(kNotifyStatus, head + FormatByteSize(int64_t(byteTotal)), -1);
  } else if (deps_.clearStatus) {
    deps_.clearStatus();
  }
}

void FileListView::TagsUpdated() {
  QV_FILELIST_MAIN_THREAD();
  // Repaints every row so that new tag text shows.
  tree_.setUpdatesEnabled(false);
  tree_.Invalidate();
  tree_.setUpdatesEnabled(true);
}

void FileListView::TagBatchDone() {
  QV_FILELIST_MAIN_THREAD();
  // Tags can change the sort keys, so the tree is re-sorted without initialising nodes, then the
  // columns are re-fitted when that callback is set.
  ResortTree(false);
  if (deps_.autoAlignColumns) deps_.autoAlignColumns();
}

}  // namespace browse
