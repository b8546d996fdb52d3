// The rows the clipboard, the shell commands and drags act on: the selected
// rows, else the focused row; visible nodes only; rows of the current list
// only. Positions and paths are copied while the list lock is held and the
// lock is let go before the caller touches the file system, the clipboard
// or the tree. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace treeview {
class TreeView;
}

namespace browse {

class FileListView;

struct WalkedRow {
  int32_t position = -1;
  std::wstring path;  // folder + name
};

std::vector<WalkedRow> WalkSelectedRows(FileListView& view);

// The walked rows whose files still exist, tested outside the lock; stops
// once `limitMs` milliseconds have gone by and keeps what it has.
std::vector<WalkedRow> ExistingRows(std::vector<WalkedRow> rows, int limitMs = 30000);

// Sets the cut mark on the visible rows at `positions` that are still in
// the list, clearing it everywhere else; repaints the visible rows.
void MarkCutRows(FileListView& view, const std::vector<WalkedRow>& rows);

}  // namespace browse
