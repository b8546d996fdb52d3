// Helpers the views use on any tree view: an update bracket, finding
// selectable, selected and random nodes, focusing with scrolling, wheel
// scrolling, repainting and column fitting. Null trees and nodes are
// accepted everywhere and do nothing.
#pragma once

#include <cstdint>

#include "platform/treeview/TreeView.h"

namespace browse {

namespace VTSupport {

// BeginUpdate on construction, EndUpdate on destruction.
class AutoUpdate {
 public:
  explicit AutoUpdate(treeview::TreeView* tree);
  ~AutoUpdate();
  AutoUpdate(const AutoUpdate&) = delete;
  AutoUpdate& operator=(const AutoUpdate&) = delete;

 private:
  treeview::TreeView* tree_;
};

// A uniformly drawn top-level node: n in [0, top-level count) and n steps
// to the next sibling from start (null: the first top-level node); a step
// past the last sibling gives null. validate initialises the node.
treeview::Node* GetRandomChild(treeview::TreeView* tree, treeview::Node* start, bool validate);
// The generator is seeded once per process from the system; tests fix it.
void SetRandomSeed(std::uint64_t seed);

// The focused node when nothing is selected, else the first selected.
treeview::Node* GetFirstSelectedOrFocused(treeview::TreeView* tree);
// The next selected node after node; null when nothing is selected.
treeview::Node* GetNextSelected(treeview::TreeView* tree, treeview::Node* node);
// Focuses node (asking the tree's focus handler), scrolls it into view when
// asked and repaints the previously focused node.
void SetFocusedNode(treeview::TreeView* tree, treeview::Node* node, bool scroll, bool center);

// The first node from node (or after it, unless includeStart) in full tree
// order, forward or backward, that is enabled and not hidden. The walk
// initialises nodes, so a row disabled by its initialisation is skipped even
// when it was never painted.
treeview::Node* GetSelectableNode(treeview::TreeView* tree, treeview::Node* node, bool includeStart,
                                  bool forward);
treeview::Node* GetNextSelectableNode(treeview::TreeView* tree, treeview::Node* node,
                                      bool includeStart);
treeview::Node* GetPreviousSelectableNode(treeview::TreeView* tree, treeview::Node* node,
                                          bool includeStart);

// Scrolls by a wheel delta (120 a notch) the tree's wheel lines of default
// node height, or a client height per notch with the page setting; a
// positive delta moves toward the top. Fractions of a pixel carry over to
// the tree's next wheel event.
void ScrollByWheel(treeview::TreeView* tree, int delta);
// Repaints every row in view, inside an update bracket.
void InvalidateVisibleNodes(treeview::TreeView* tree);
// Lays the header out again and repaints it without changing any column
// width, fires OnAfterColumnWidthTracking for column 1 when set, then
// repaints the rows.
void RefreshHeader(treeview::TreeView* tree);
// Gives the column the client width left by the other shown columns, less
// a vertical scroll bar's width and 2 pixels, plus extra. When that is
// below minimum (or 0) the column is fitted to its content instead, gets
// extra pixels on top, and the result is false.
bool FitColumnToClient(treeview::TreeView* tree, treeview::TreeHeader* header, int column,
                       int minimum, int extra);

}  // namespace VTSupport

}  // namespace browse
