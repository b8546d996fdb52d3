/*
 * Implements the tree-view helpers declared in the header. Every function first checks its tree
 * (and node where it takes one) and returns null, false or nothing when it is absent. AutoUpdate
 * is the update bracket that ScrollByWheel and InvalidateVisibleNodes hold while they repaint, and
 * RefreshHeader reaches the row repaint through InvalidateVisibleNodes. GetRandomChild draws from
 * one generator shared by the whole process, which SetRandomSeed reseeds.
 */
#include "browse/VTSupport.h"

#include <algorithm>
#include <random>

namespace browse {

namespace VTSupport {

namespace {

// One generator for the process: reseeding per draw repeats picks made
// within one clock tick.
std::mt19937_64& Engine() {
  // A function-local static, so it is seeded on first use only and SetRandomSeed reseeds this same
  // engine.
  static std::mt19937_64 engine{std::random_device{}()};
  return engine;
}

}  // namespace

// With a null tree neither BeginUpdate nor the destructor's EndUpdate is called, so the pair stays
// balanced.
AutoUpdate::AutoUpdate(treeview::TreeView* tree) : tree_(tree) {
  if (tree_) tree_->BeginUpdate();
}

AutoUpdate::~AutoUpdate() {
  if (tree_) tree_->EndUpdate();
}

void SetRandomSeed(std::uint64_t seed) { Engine().seed(seed); }

treeview::Node* GetRandomChild(treeview::TreeView* tree, treeview::Node* start, bool validate) {
  // The empty check must come first: with a count of 0, count - 1 would wrap to the largest
  // unsigned value.
  if (tree == nullptr || tree->RootNodeCount() == 0) return nullptr;
  std::uint32_t count = tree->RootNodeCount();
  std::uniform_int_distribution<std::uint32_t> pick(0, count - 1);
  // The draw happens before start is checked, so it consumes the engine even when the call then
  // returns null.
  std::uint32_t n = pick(Engine());
  if (start == nullptr) start = tree->GetFirstNoInit();
  if (!tree->IsValidNode(start)) return nullptr;
  // n sibling steps, taken at once: siblings are indexed.
  std::uint64_t index = std::uint64_t(start->Index) + n;
  std::uint32_t siblings = start->Parent->ChildCount();
  if (index >= siblings) return nullptr;
  treeview::Node* node = (*start->Parent->Children)[std::size_t(index)];
  // Initialising first lets the validity check below see the node's initialised state.
  if (validate) tree->ValidateNode(node);
  return tree->IsValidNode(node) ? node : nullptr;
}

treeview::Node* GetFirstSelectedOrFocused(treeview::TreeView* tree) {
  if (tree == nullptr) return nullptr;
  return tree->SelectedCount() == 0 ? tree->FocusedNode() : tree->GetFirstSelected();
}

treeview::Node* GetNextSelected(treeview::TreeView* tree, treeview::Node* node) {
  if (tree == nullptr || tree->SelectedCount() == 0) return nullptr;
  return tree->GetNextSelected(node);
}

void SetFocusedNode(treeview::TreeView* tree, treeview::Node* node, bool scroll, bool center) {
  if (tree == nullptr) return;
  // Read before the change so the old node can still be repainted afterwards.
  treeview::Node* old = tree->FocusedNode();
  tree->SetFocusedNode(node);
  if (scroll && tree->IsValidNode(node)) tree->ScrollIntoView(node, center);
  if (tree->IsValidNode(old)) tree->InvalidateNode(old);
}

treeview::Node* GetSelectableNode(treeview::TreeView* tree, treeview::Node* node, bool includeStart,
                                  bool forward) {
  if (tree == nullptr || !tree->IsValidNode(node)) return nullptr;
  treeview::Node* n = node;
  // Validating the start node lets the loop's disabled and visible tests judge it on its
  // initialised state.
  if (includeStart)
    tree->ValidateNode(n);
  else
    n = forward ? tree->GetNext(n) : tree->GetPrevious(n);
  while (n != nullptr) {
    if (!tree->IsDisabled(n) && tree->IsVisible(n)) return n;
    n = forward ? tree->GetNext(n) : tree->GetPrevious(n);
  }
  return nullptr;
}

treeview::Node* GetNextSelectableNode(treeview::TreeView* tree, treeview::Node* node,
                                      bool includeStart) {
  return GetSelectableNode(tree, node, includeStart, true);
}

treeview::Node* GetPreviousSelectableNode(treeview::TreeView* tree, treeview::Node* node,
                                          bool includeStart) {
  return GetSelectableNode(tree, node, includeStart, false);
}

void ScrollByWheel(treeview::TreeView* tree, int delta) {
  if (tree == nullptr || delta == 0) return;
  AutoUpdate update(tree);
  // The whole client is marked for repaint inside the bracket before the scroll moves the rows.
  tree->Invalidate();
  tree->ScrollByWheelDelta(delta);
}

void InvalidateVisibleNodes(treeview::TreeView* tree) {
  if (tree == nullptr) return;
  AutoUpdate update(tree);
  for (treeview::Node* n = tree->TopNode(); n != nullptr; n = tree->GetNextVisibleNoInit(n)) {
    tree->InvalidateNode(n);
    // Stops once a row's bottom reaches the client height, so a last row that is only partly in
    // view is still repainted.
    if (tree->GetDisplayRect(n).Bottom >= tree->ClientHeight()) break;
  }
}

void RefreshHeader(treeview::TreeView* tree) {
  if (tree == nullptr) return;
  // Widths stay as they are: a column at its maximum must not lose a pixel
  // to a grow-then-shrink round trip.
  tree->Header().Changed();
  if (tree->OnAfterColumnWidthTracking) tree->OnAfterColumnWidthTracking(1);
  InvalidateVisibleNodes(tree);
}

bool FitColumnToClient(treeview::TreeView* tree, treeview::TreeHeader* header, int column,
                       int minimum, int extra) {
  if (tree == nullptr || header == nullptr || !header->IsValidColumn(column)) return false;
  int others = 0;
  // Hidden columns take no space, so only shown columns are summed.
  for (int c = 0; c < header->ColumnCount(); ++c)
    if (c != column && header->Column(c).Shown()) others += header->Column(c).Width;
  int bar = tree->VerticalScrollBarWidth();
  // For example, a client width of 800 with a 17-pixel bar, 300 pixels of other columns and extra
  // 0 gives 800 - 17 - 300 - 2 = 481.
  int width = tree->ClientWidth() + extra - (bar >= 1 ? bar : 0) - others - 2;
  bool fitted = true;
  // A negative minimum counts as 0, so a width below zero always falls back to fitting the
  // content.
  if (width < std::max(minimum, 0)) {
    header->AutoFitColumn(column);
    width = extra + header->Column(column).Width;
    fitted = false;
  }
  header->SetWidth(column, width);
  return fitted;
}

}  // namespace VTSupport

}  // namespace browse
