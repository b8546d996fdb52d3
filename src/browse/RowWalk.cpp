/*
 * Collects the selected, or else focused, visible rows as position and path pairs, and sets the
 * tree's cut marks by position. WalkSelectedRows reads positions from the tree first, then takes
 * the list lock once to read the paths. ExistingRows checks those paths against the file system
 * without the lock and under a time limit. MarkCutRows matches nodes to rows through the same
 * PositionOf lookup.
 */
#include "browse/RowWalk.h"

#include <chrono>
#include <unordered_set>

#include "audio/FileList.h"
#include "browse/FileListChecks.h"
#include "browse/FileListView.h"
#include "browse/VTSupport.h"
#include "core/Paths.h"

namespace browse {

using namespace core;
using namespace config;
using namespace audio;

namespace {

int32_t PositionOf(FileListView& view, treeview::Node* node) {
  const FileNodeData* data = view.GetFileNodeData(node);
  // A stored position of 0 or more wins; otherwise the node's index is used.
  if (data && data->position >= 0) return data->position;
  return static_cast<int32_t>(node->Index);  // one top-level node per row
}

}  // namespace

std::vector<WalkedRow> WalkSelectedRows(FileListView& view) {
  QV_FILELIST_MAIN_THREAD();
  treeview::TreeView& tree = view.Tree();
  std::vector<int32_t> positions;
  // Positions are gathered before the lock is taken, so the tree walk itself runs unlocked.
  for (treeview::Node* node = VTSupport::GetFirstSelectedOrFocused(&tree); node;
       node = VTSupport::GetNextSelected(&tree, node)) {
    if (tree.IsVisible(node)) positions.push_back(PositionOf(view, node));
  }
  std::vector<WalkedRow> rows;
  rows.reserve(positions.size());
  SharedFileList& files = view.Files();
  SharedObjectLock<std::deque<FileListData>> lock(files.List());
  for (int32_t position : positions) {
    const FileListData& row = files.RowAt(position);
    // Rows that are no longer valid are dropped, so the result can be shorter than the selection.
    if (row.valid) rows.push_back({position, row.GetFullPath()});
  }
  return rows;
}

std::vector<WalkedRow> ExistingRows(std::vector<WalkedRow> rows, int limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  std::vector<WalkedRow> kept;
  kept.reserve(rows.size());
  for (WalkedRow& row : rows) {
    // The deadline is checked before each test, so at most one IsFile call starts after it passes.
    // Rows not yet tested are dropped, not kept untested.
    if (std::chrono::steady_clock::now() > deadline) break;
    if (IsFile(row.path)) kept.push_back(std::move(row));
  }
  return kept;
}

void MarkCutRows(FileListView& view, const std::vector<WalkedRow>& rows) {
  QV_FILELIST_MAIN_THREAD();
  std::unordered_set<int32_t> cut;
  for (const WalkedRow& row : rows) cut.insert(row.position);
  treeview::TreeView& tree = view.Tree();
  // Every node in this visible walk has its mark set or cleared, so an earlier cut's marks go
  // away. Nodes outside the walk keep theirs.
  for (treeview::Node* node = tree.GetFirstVisibleNoInit(); node;
       node = tree.GetNextVisibleNoInit(node)) {
    tree.SetCutOrCopy(node, cut.count(PositionOf(view, node)) != 0);
  }
  VTSupport::InvalidateVisibleNodes(&tree);
}

}  // namespace browse
