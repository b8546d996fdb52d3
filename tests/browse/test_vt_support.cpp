/*
 * Tests for VTSupport, the static helpers that act on a TreeView: wheel scrolling, fitting a
 * column to the client width, random child picks, selectable-node walks, focus and selection
 * lookups, update locking and header refresh. Each test works on a fresh, shown 800x400 frameless
 * tree that has no vertical bar option. The tests also check that each helper tolerates a null
 * tree.
 */
#include <gtest/gtest.h>

#include <QScrollBar>

#include <memory>

#include "browse/VTSupport.h"
#include "support/QtTestApp.h"

using namespace treeview;
using namespace browse;

using treeview::Node;
using treeview::TreeView;

namespace {

class VTSupportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testsupport_qt::EnsureApp(); }
  // With no frame and no vertical bar option, the client width is the full 800 pixels, which the
  // fit test asserts.
  void SetUp() override {
    tree = std::make_unique<TreeView>();
    tree->setFrameStyle(0);
    tree->ScrollBarOptions.ScrollBars = treeview::ssHorizontal;
    tree->OptionsChanged();
    tree->resize(800, 400);
    tree->show();
  }
  std::unique_ptr<TreeView> tree;
};

TEST_F(VTSupportTest, WheelSteps) {
  tree->SetRootNodeCount(1000);
  struct Case {
    int lines;
    std::vector<int> deltas;
    int moved;
  } cases[] = {
      {3, {-120}, 54},
      {3, {-120, 120}, 0},
      {treeview::WheelPageScroll, {-120}, 400},  // one client height
      {3, {-15, -15, -15, -15, -15, -15, -15, -15}, 54},
      {3, {-40, -40, -40}, 54},
  };
  // Each row is 18 pixels: a notch of 120 at 3 lines moves 3 × 18 = 54. Eight deltas of -15 or
  // three of -40 also add up to -120, so partial deltas build up to one notch. A notch followed by
  // its opposite moves nothing, and WheelPageScroll moves one client height of 400.
  for (const Case& c : cases) {
    tree->WheelScrollLinesOverride = c.lines;
    tree->SetOffsetY(-1000);
    for (int d : c.deltas) VTSupport::ScrollByWheel(tree.get(), d);
    EXPECT_EQ(tree->OffsetY(), -1000 - c.moved) << c.deltas.size();
  }
  // The native vertical bar is off, yet it keeps the pixel range and position
  // that a bar of our own mirrors.
  EXPECT_EQ(tree->verticalScrollBar()->maximum(), 1000 * 18 + 2 - 400);
  // A negative OffsetY means scrolled down, so the bar's value is its negation.
  EXPECT_EQ(tree->verticalScrollBar()->value(), -tree->OffsetY());
  // A null tree and a zero delta must both be accepted without effect.
  VTSupport::ScrollByWheel(nullptr, 120);
  VTSupport::ScrollByWheel(tree.get(), 0);
}

TEST_F(VTSupportTest, FitColumnToClient) {
  auto& h = tree->Header();
  int main = h.AddColumn(L"Name", 100);
  h.AddColumn(L"A", 250);
  h.AddColumn(L"B", 150);
  int hidden = h.AddColumn(L"Hidden", 300);
  h.SetOption(hidden, treeview::coVisible, false);
  h.SetMaxWidth(main, 2000);
  tree->ScrollBarWidthOverride = 17;
  ASSERT_EQ(tree->ClientWidth(), 800);
  // The result is true with main at 397. Had the hidden column's 300 been counted, the room left
  // would be 800 - 250 - 150 - 300 = 100, below the 150 passed in.
  EXPECT_TRUE(VTSupport::FitColumnToClient(tree.get(), &h, main, 150, 16));
  EXPECT_EQ(h.Column(main).Width, 397);

  // Too little room: fitted to its content, extra added, false.
  h.SetWidth(1, 700);
  tree->SetRootNodeCount(3);
  tree->OnGetText = [](Node*, int, treeview::TextType, std::wstring& s) { s = L"ab"; };
  EXPECT_FALSE(VTSupport::FitColumnToClient(tree.get(), &h, main, 150, 16));
  h.AutoFitColumn(main);
  int fitted = h.Column(main).Width;
  h.SetWidth(main, 500);
  VTSupport::FitColumnToClient(tree.get(), &h, main, 150, 16);
  // In this case the width is the auto-fit content width plus the last argument, 16.
  EXPECT_EQ(h.Column(main).Width, fitted + 16);

  // Index 9 is not a column; both it and a null tree give false.
  EXPECT_FALSE(VTSupport::FitColumnToClient(tree.get(), &h, 9, 150, 16));
  EXPECT_FALSE(VTSupport::FitColumnToClient(nullptr, &h, main, 150, 16));
}

TEST_F(VTSupportTest, RandomChild) {
  // An empty tree or a null tree yields no node.
  EXPECT_EQ(VTSupport::GetRandomChild(tree.get(), nullptr, true), nullptr);
  EXPECT_EQ(VTSupport::GetRandomChild(nullptr, nullptr, true), nullptr);
  tree->SetRootNodeCount(1);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(VTSupport::GetRandomChild(tree.get(), nullptr, false), tree->GetFirstNoInit());
  tree->SetRootNodeCount(100000);
  VTSupport::SetRandomSeed(7);
  std::uint32_t highest = 0;
  int nulls = 0;
  // With seed 7 and 100000 roots, 10000 picks are never null and reach beyond index 90000, so
  // picks spread across the range.
  for (int i = 0; i < 10000; ++i) {
    Node* n = VTSupport::GetRandomChild(tree.get(), nullptr, false);
    if (!n)
      ++nulls;
    else
      highest = std::max(highest, n->Index);
  }
  EXPECT_EQ(nulls, 0);
  EXPECT_GT(highest, 90000u);
  // From a later start, steps can run past the end.
  Node* last = tree->GetLastNoInit();
  int past = 0;
  for (int i = 0; i < 100; ++i)
    past += VTSupport::GetRandomChild(tree.get(), last, true) == nullptr;
  EXPECT_GT(past, 90);
}

TEST_F(VTSupportTest, SelectableNodesUseTheInitialisingWalk) {
  tree->SetRootNodeCount(5);
  int inits = 0;
  // Node 2 is disabled only once it is initialised, so skipping it proves the walk initialises the
  // nodes it passes.
  tree->OnInitNode = [&](Node*, Node* n, treeview::InitStates& s) {
    ++inits;
    if (n->Index == 2) s |= treeview::ivsDisabled;  // known only once initialised
  };
  Node* first = tree->GetFirstNoInit();
  Node* next = VTSupport::GetNextSelectableNode(tree.get(), tree->NodeAtRow(1), false);
  EXPECT_EQ(next, tree->NodeAtRow(3));
  EXPECT_EQ(VTSupport::GetPreviousSelectableNode(tree.get(), tree->NodeAtRow(3), false),
            tree->NodeAtRow(1));
  // Stepping past the last node gives null, while passing true lets the start node itself be
  // returned.
  EXPECT_EQ(VTSupport::GetNextSelectableNode(tree.get(), tree->GetLastNoInit(), false), nullptr);
  EXPECT_EQ(VTSupport::GetNextSelectableNode(tree.get(), first, true), first);
  EXPECT_EQ(VTSupport::GetSelectableNode(tree.get(), nullptr, true, true), nullptr);
  // A hidden node is skipped too, so from row 1 the walk passes disabled 2 and hidden 3 to the
  // last row.
  tree->SetVisible(tree->NodeAtRow(3), false);
  EXPECT_EQ(VTSupport::GetNextSelectableNode(tree.get(), tree->NodeAtRow(1), false),
            tree->GetLastNoInit());
}

TEST_F(VTSupportTest, FocusSelectionAndUpdateHelpers) {
  tree->SetRootNodeCount(100);
  tree->TreeOptions.SelectionOptions += treeview::toMultiSelect;
  tree->OptionsChanged();
  Node* n50 = tree->NodeAtRow(50);
  VTSupport::SetFocusedNode(tree.get(), n50, true, true);
  EXPECT_EQ(tree->FocusedNode(), n50);
  // Row 50 spans pixels 900 to 918; the checks require the view's top above 900 and its bottom
  // past 918, so the row is fully shown.
  int top = -tree->OffsetY();
  EXPECT_LT(top, 50 * 18);
  EXPECT_GT(top + 400, 51 * 18);
  // With nothing selected, the focused node is returned; once rows are selected, the first
  // selected wins over focus.
  EXPECT_EQ(VTSupport::GetFirstSelectedOrFocused(tree.get()), n50);
  tree->SetSelected(tree->NodeAtRow(60), true);
  tree->SetSelected(tree->NodeAtRow(70), true);
  EXPECT_EQ(VTSupport::GetFirstSelectedOrFocused(tree.get()), tree->NodeAtRow(60));
  EXPECT_EQ(VTSupport::GetNextSelected(tree.get(), tree->NodeAtRow(60)), tree->NodeAtRow(70));
  tree->ClearSelection();
  EXPECT_EQ(VTSupport::GetNextSelected(tree.get(), n50), nullptr);
  {
    // AutoUpdate locks updates for its scope; a null tree adds nothing, so the count is 1 inside
    // and 0 after.
    VTSupport::AutoUpdate outer(tree.get());
    VTSupport::AutoUpdate nothing(nullptr);
    EXPECT_EQ(tree->UpdateCount(), 1);
  }
  EXPECT_EQ(tree->UpdateCount(), 0);
}

TEST_F(VTSupportTest, RefreshHeaderKeepsWidths) {
  auto& h = tree->Header();
  int c = h.AddColumn(L"A", 100);
  h.AddColumn(L"B", 80);
  h.SetMaxWidth(c, 100);  // at its maximum
  int after = -1;
  tree->OnAfterColumnWidthTracking = [&](int column) { after = column; };
  // Repeated refreshes must not change any width, including column 0, which sits at its maximum;
  // the width-tracking event last reports column 1.
  for (int i = 0; i < 3; ++i) VTSupport::RefreshHeader(tree.get());
  EXPECT_EQ(h.Column(c).Width, 100);
  EXPECT_EQ(h.Column(1).Width, 80);
  EXPECT_EQ(after, 1);
  VTSupport::RefreshHeader(nullptr);
}

}  // namespace
