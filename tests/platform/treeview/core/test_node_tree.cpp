/*
 * Tests NodeTree, a tree model whose nodes are created in bulk and initialised lazily. The NoInit
 * walks leave nodes untouched; text requests, plain walks, validation and sorting with doInit fire
 * OnInitNode once per node, and OnFreeNode fires only for initialised nodes. NumberedTree stores
 * each node's creation number as int data, so Order and Row check placement after sorts and
 * deletions. Recorder logs focus and selection events as strings to check their order. Other
 * groups cover asked-first focus changes, one delayed OnChange, stable sorts, handlers that
 * restructure the tree mid-call, expansion, typed data and nested update brackets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/StrUtils.h"
#include "core/TextCodec.h"
#include "platform/treeview/core/NodeTree.h"

using namespace core;
using namespace treeview;

using treeview::Node;
using treeview::NodeTree;

namespace {

// Records events as short strings with row numbers ("FocusChanging(1,3)").
struct Recorder {
  std::vector<std::string> log;
  NodeTree* tree = nullptr;

  // Prints a node's int data: "-" for no node, and -1 when GetNodeData returns null.
  std::string Id(Node* n) const {
    if (n == nullptr) return "-";
    return std::to_string(tree->GetNodeData<int>(n) ? *tree->GetNodeData<int>(n) : -1);
  }
  // Assigning replaces any handlers set before, so tests attach after their setup focus and its
  // events stay out of the log.
  void Attach(NodeTree& t) {
    tree = &t;
    t.OnFocusChanging = [this](Node* o, Node* n, int, int, bool&) {
      log.push_back("FocusChanging(" + Id(o) + "," + Id(n) + ")");
    };
    t.OnFocusChanged = [this](Node* n, int) { log.push_back("FocusChanged(" + Id(n) + ")"); };
    t.OnAddToSelection = [this](Node* n) { log.push_back("AddToSelection(" + Id(n) + ")"); };
    t.OnRemoveFromSelection = [this](Node* n) {
      log.push_back("RemoveFromSelection(" + Id(n) + ")");
    };
    t.OnChange = [this](Node* n) { log.push_back("Change"); };
  }
};

// A flat tree whose nodes carry their creation number as int data.
struct NumberedTree {
  NodeTree tree;
  int inits = 0;
  int frees = 0;
  explicit NumberedTree(int count) {
    // The data size is set while the tree is still empty; once nodes exist it is refused, as
    // TypedDataLivesWithItsNode shows.
    tree.SetNodeDataSize(sizeof(int));
    tree.OnInitNode = [this](Node*, Node*, treeview::InitStates&) { ++inits; };
    tree.OnFreeNode = [this](Node*) { ++frees; };
    tree.SetRootNodeCount(count);
    int i = 0;
    // The numbers are filled through the NoInit walk, so building the tree fires no OnInitNode and
    // inits starts at 0.
    for (Node* n = tree.GetFirstNoInit(); n; n = tree.GetNextNoInit(n))
      *tree.GetNodeData<int>(n) = i++;
  }
  // A visible row number; in a flat tree with nothing hidden, row r holds node r until a sort or a
  // deletion moves nodes.
  Node* Row(int r) { return tree.NodeAtRow(r); }
  // Reads the data in tree order without initialising, so checking the order never changes the
  // init count.
  std::vector<int> Order() {
    std::vector<int> out;
    for (Node* n = tree.GetFirstNoInit(); n; n = tree.GetNextNoInit(n))
      out.push_back(*tree.GetNodeData<int>(n));
    return out;
  }
};

TEST(NodeTreeLazy, NodesInitialiseOnFirstTouchOnly) {
  NumberedTree t(100000);
  EXPECT_EQ(t.tree.RootNodeCount(), 100000u);
  EXPECT_EQ(t.inits, 0);
  int walked = 0;
  // The NoInit visible walk reaches all 100000 nodes and still initialises none.
  for (Node* n = t.tree.GetFirstVisibleNoInit(); n; n = t.tree.GetNextVisibleNoInit(n)) ++walked;
  EXPECT_EQ(walked, 100000);
  EXPECT_EQ(t.inits, 0);
  // A text request initialises its node; asking again for the same node does not initialise it
  // twice.
  t.tree.GetText(t.Row(5), 0);
  EXPECT_EQ(t.inits, 1);
  t.tree.GetText(t.Row(5), 0);
  EXPECT_EQ(t.inits, 1);
  // Plain walks initialise each node they step onto.
  Node* n = t.tree.GetFirst();
  n = t.tree.GetNext(n);
  EXPECT_EQ(t.inits, 3);  // rows 0, 1 and 5
  t.tree.OnCompareNodes = [](Node*, Node*, int, int& r) { r = 0; };
  // With doInit the sort initialises every node, even though the comparison calls every pair equal
  // and nothing moves.
  t.tree.SortTree(0, treeview::sdAscending, true);
  EXPECT_EQ(t.inits, 100000);

  // A negative count is refused, and the tree keeps its nodes.
  EXPECT_FALSE(t.tree.SetRootNodeCount(-1));
  EXPECT_EQ(t.tree.RootNodeCount(), 100000u);
  // Drops the last 99990 nodes; the first ten stay in creation order because the all-equal sort
  // moved nothing.
  t.tree.SetRootNodeCount(10);
  EXPECT_EQ(t.frees, 99990);  // every removed node was initialised by the sort
  EXPECT_EQ(t.Order(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// A sort with doInit initialises every node, a lone one too (the file list
// finds the row to play by it after a listing of one file).
TEST(NodeTreeLazy, SortWithInitInitialisesEveryNodeWhateverTheCount) {
  // Counts 1 and 2 cover trees small enough to need at most one comparison.
  for (int count : {1, 2, 5}) {
    NumberedTree t(count);
    t.tree.OnCompareNodes = [](Node*, Node*, int, int& r) { r = 0; };
    // Without doInit, a comparison that never reads its nodes initialises none.
    t.tree.SortTree(0, treeview::sdAscending, false);
    EXPECT_EQ(t.inits, 0) << count;
    t.tree.SortTree(0, treeview::sdAscending, true);
    EXPECT_EQ(t.inits, count) << count;
  }
}

TEST(NodeTreeLazy, FreeNodeOnlyForInitialisedNodes) {
  NumberedTree t(10);
  t.tree.ValidateNode(t.Row(2));
  t.tree.ValidateNode(t.Row(7));
  // Node 2 was validated, so its deletion fires one free. Clear then frees only node 7, and the
  // eight nodes never initialised fire nothing.
  t.tree.DeleteNode(t.Row(2));
  EXPECT_EQ(t.frees, 1);
  t.tree.Clear();
  EXPECT_EQ(t.frees, 2);
  EXPECT_EQ(t.tree.RootNodeCount(), 0u);
  EXPECT_EQ(t.tree.GetFirst(), nullptr);
}

TEST(NodeTreeLazy, InitNodeThatFocusesItsNodeDoesNotRecurse) {
  NumberedTree t(20);
  int focusChanges = 0;
  t.tree.OnFocusChanged = [&](Node*, int) { ++focusChanges; };
  // The init handler re-enters the tree: it focuses node 4 and reads the text of the node being
  // initialised. Each node must still initialise once (inits ends at 20), and the focus changes
  // once.
  t.tree.OnInitNode = [&](Node*, Node* n, treeview::InitStates&) {
    ++t.inits;
    if (*t.tree.GetNodeData<int>(n) == 4) t.tree.SetFocusedNode(n);  // a pending focus
    t.tree.GetText(n, 0);                                            // touches it again
  };
  for (Node* n = t.tree.GetFirstVisible(); n; n = t.tree.GetNextVisible(n)) {
  }
  EXPECT_EQ(t.inits, 20);
  EXPECT_EQ(focusChanges, 1);
  EXPECT_EQ(t.tree.FocusedNode(), t.Row(4));
}

TEST(NodeTreeFocus, UserFocusAsksFirstThenChangesSelection) {
  NumberedTree t(10);
  t.tree.SetMultiSelect(true);
  // The setup focus comes before the recorder attaches and is flushed, so its OnChange stays out
  // of the log.
  t.tree.FocusByUser(t.Row(1), 0, treeview::SelectMode::Replace);
  t.tree.FlushChange();
  Recorder rec;
  rec.Attach(t.tree);
  EXPECT_TRUE(t.tree.FocusByUser(t.Row(3), 0, treeview::SelectMode::Replace));
  // Focus and selection events fire at once, but OnChange waits for FlushChange.
  EXPECT_TRUE(t.tree.ChangePending());
  t.tree.FlushChange();
  t.tree.FlushChange();  // nothing left to report
  // Order: asked with old and new node, old selection removed, new one added, focus reported, then
  // the one delayed Change.
  EXPECT_EQ(rec.log, (std::vector<std::string>{"FocusChanging(1,3)", "RemoveFromSelection(1)",
                                               "AddToSelection(3)", "FocusChanged(3)", "Change"}));
}

TEST(NodeTreeFocus, HandlerSeesOldSelectionAndRefusalChangesNothing) {
  NumberedTree t(10);
  t.tree.SetMultiSelect(true);
  t.tree.FocusByUser(t.Row(1), 0, treeview::SelectMode::Replace);
  t.tree.FlushChange();
  Recorder rec;
  rec.Attach(t.tree);
  std::uint32_t seenCount = 99;
  bool seenSelected = true;
  // The handler runs before anything moves: only row 1 is selected and row 3 is not.
  t.tree.OnFocusChanging = [&](Node*, Node* n, int, int, bool& allowed) {
    seenCount = t.tree.SelectedCount();
    seenSelected = t.tree.Selected(n);
    allowed = false;
  };
  EXPECT_FALSE(t.tree.FocusByUser(t.Row(3), 0, treeview::SelectMode::Replace));
  EXPECT_EQ(seenCount, 1u);
  EXPECT_FALSE(seenSelected);
  EXPECT_EQ(t.tree.FocusedNode(), t.Row(1));
  EXPECT_TRUE(t.tree.Selected(t.Row(1)));
  EXPECT_FALSE(t.tree.Selected(t.Row(3)));
  // A refusal leaves no change pending, so nothing is reported later either.
  EXPECT_FALSE(t.tree.ChangePending());
  EXPECT_TRUE(rec.log.empty());

  // By code too: asked, refused, nothing moves.
  EXPECT_FALSE(t.tree.SetFocusedNode(t.Row(5)));
  EXPECT_EQ(t.tree.FocusedNode(), t.Row(1));
}

TEST(NodeTreeFocus, SelectionModesAndCoalescedChange) {
  NumberedTree t(10);
  t.tree.SetMultiSelect(true);
  int changes = 0;
  t.tree.OnChange = [&](Node*) { ++changes; };
  t.tree.FocusByUser(t.Row(2), 0, treeview::SelectMode::Replace);
  // Range runs from the anchor set by the Replace (row 2) to row 5 inclusive: rows 2, 3, 4 and 5
  // make 4.
  t.tree.FocusByUser(t.Row(5), 0, treeview::SelectMode::Range);
  EXPECT_EQ(t.tree.SelectedCount(), 4u);  // 2..5
  // Toggle deselects row 3, so 4 becomes 3.
  t.tree.FocusByUser(t.Row(3), 0, treeview::SelectMode::Toggle);
  EXPECT_EQ(t.tree.SelectedCount(), 3u);
  // Keep moves focus to row 8 without selecting it, so the count stays 3.
  t.tree.FocusByUser(t.Row(8), 0, treeview::SelectMode::Keep);
  EXPECT_EQ(t.tree.SelectedCount(), 3u);
  EXPECT_EQ(t.tree.FocusedNode(), t.Row(8));
  t.tree.FlushChange();
  EXPECT_EQ(changes, 1);  // many selection changes, one report

  // Without multi-select every gesture replaces.
  t.tree.SetMultiSelect(false);
  // Turning multi-select off leaves exactly one node selected.
  EXPECT_EQ(t.tree.SelectedCount(), 1u);
  // Range now acts as Replace: still one selected node, now row 0.
  t.tree.FocusByUser(t.Row(0), 0, treeview::SelectMode::Range);
  EXPECT_EQ(t.tree.SelectedCount(), 1u);
  EXPECT_TRUE(t.tree.Selected(t.Row(0)));
}

TEST(NodeTreeFocus, DisabledNodeRefusedForUserAndBadNodesForCode) {
  NumberedTree t(5);
  t.tree.OnInitNode = [&](Node*, Node* n, treeview::InitStates& s) {
    // Row 2 is not yet initialised when FocusByUser is called, so the tree has to initialise it
    // before it can see the disabled state and refuse.
    if (*t.tree.GetNodeData<int>(n) == 2) s |= treeview::ivsDisabled;
  };
  EXPECT_FALSE(
      t.tree.FocusByUser(t.Row(2), 0, treeview::SelectMode::Replace));  // disabled after init
  EXPECT_EQ(t.tree.FocusedNode(), nullptr);

  NumberedTree other(5);
  int asked = 0;
  t.tree.OnFocusChanging = [&](Node*, Node*, int, int, bool&) { ++asked; };
  // A node of another tree is refused without asking OnFocusChanging.
  EXPECT_FALSE(t.tree.SetFocusedNode(other.Row(1)));
  Node* stale = t.Row(4);
  t.tree.DeleteNode(stale);
  // IsValidNode tells that the deleted pointer no longer belongs to the tree.
  EXPECT_FALSE(t.tree.IsValidNode(stale));
  EXPECT_FALSE(t.tree.SetFocusedNode(stale));
  EXPECT_EQ(asked, 0);
  // A null node, a second deletion of the stale node and an unmatched EndUpdate are all ignored:
  // the update count stays 0 and the tree keeps 4 of its 5 nodes.
  t.tree.DeleteNode(nullptr);
  t.tree.DeleteNode(stale);
  t.tree.EndUpdate();  // without BeginUpdate
  EXPECT_EQ(t.tree.UpdateCount(), 0);
  EXPECT_EQ(t.tree.RootNodeCount(), 4u);
}

TEST(NodeTreeSort, StableBothWaysAndKeepsStates) {
  struct Case {
    std::vector<int> keys;
    treeview::SortDirection dir;
    int column;
    std::vector<int> order;  // creation numbers
  } cases[] = {
      {{3, 1, 2}, treeview::sdAscending, 0, {1, 2, 0}},
      {{3, 1, 2}, treeview::sdDescending, 0, {0, 2, 1}},
      {{1, 0, 1, 0, 1}, treeview::sdAscending, 0, {1, 3, 0, 2, 4}},
      {{1, 0, 1, 0, 1},
       treeview::sdDescending,
       0,
       {0, 2, 4, 1, 3}},                                  // equal keys keep listing order
      {{5, 4, 3}, treeview::sdAscending, -1, {0, 1, 2}},  // the handler says "equal"
  };
  for (const Case& c : cases) {
    NumberedTree t(int(c.keys.size()));
    t.tree.OnCompareNodes = [&](Node* a, Node* b, int column, int& r) {
      // Column -1 makes every pair equal, so the last case checks that the column reaches the
      // handler. Worked example: keys {3,1,2} ascending give node 1 (key 1), node 2 (key 2), node
      // 0 (key 3), that is {1,2,0}.
      r = column < 0 ? 0
                     : c.keys[*t.tree.GetNodeData<int>(a)] - c.keys[*t.tree.GetNodeData<int>(b)];
    };
    t.tree.SetMultiSelect(true);
    // Focus and an extra selection are set before the sort and must stay on the same node objects
    // after it moves them.
    Node* focus = t.Row(0);
    t.tree.FocusByUser(focus, 0, treeview::SelectMode::Replace);
    Node* extra = t.Row(2);
    t.tree.SetSelected(extra, true);
    t.tree.SortTree(c.column, c.dir);
    EXPECT_EQ(t.Order(), c.order);
    EXPECT_EQ(t.tree.FocusedNode(), focus);
    EXPECT_TRUE(t.tree.Selected(extra));
    EXPECT_EQ(t.tree.SelectedCount(), 2u);
    std::uint32_t i = 0;
    // Index is renumbered to match each node's new position among its siblings.
    for (Node* n = t.tree.GetFirstNoInit(); n; n = t.tree.GetNextNoInit(n))
      EXPECT_EQ(n->Index, i++);
  }
}

// Sorting a few hundred file-like names through the tree gives exactly what
// a stable sort of the same list with the same comparison gives, both ways:
// equal names (and names equal but for case) keep their listing order.
TEST(NodeTreeSort, TextsSortAsAStableSortOfTheSameList) {
  // Empty names, case variants, digit runs and converted byte names give ties and near-ties under
  // each comparison.
  const std::vector<std::wstring> names = {
      L"",
      L"",
      L"a",
      L"A",
      L"b",
      L"Track 2",
      L"track 2",
      L"Track 10",
      L"Track 02",
      L"track 1",
      L"Disc 9",
      L"Disc 10",
      L"disc 010",
      L"123",
      L"45",
      L"\u00e9t\u00e9",
      L"\u00c9T\u00c9",
      L"zz",
      L"Zz",
      L"~",
      text::FileNameToWide("bad \xff\xfe name"),
      text::FileNameToWide("bad \xff name"),
      text::FileNameToWide("\xc3\x28"),
      L"bad  name",
  };
  std::vector<std::wstring> listed;  // every name several times, shuffled
  // Twelve copies shuffled with a fixed seed, so every run sees the same listing order.
  for (int copy = 0; copy < 12; ++copy) listed.insert(listed.end(), names.begin(), names.end());
  std::shuffle(listed.begin(), listed.end(), std::mt19937(5));

  // Both ways of sorting: the comparison handler, and keys handed over
  // once (null text comparison: code point order).
  const treeview::SortTextCompare comparisons[] = {str::NaturalCompare, str::CompareNoCase,
                                                   nullptr};
  for (treeview::SortTextCompare compare : comparisons) {
    // With no compare function, plain wstring comparison is used, matching the code-point order
    // the tree uses for null.
    auto cmp = [compare](const std::wstring& a, const std::wstring& b) {
      return compare ? compare(a, b) : a.compare(b);
    };
    for (bool byKeys : {false, true}) {
      for (treeview::SortDirection dir : {treeview::sdAscending, treeview::sdDescending}) {
        NumberedTree t(int(listed.size()));
        t.tree.OnCompareNodes = [&](Node* a, Node* b, int, int& r) {
          // When the key handler accepts, the tree must not fall back to this handler.
          ASSERT_FALSE(byKeys) << "keys were given";
          r = cmp(listed[*t.tree.GetNodeData<int>(a)], listed[*t.tree.GetNodeData<int>(b)]);
        };
        t.tree.OnGetSortKeys = [&](int, const std::vector<Node*>& nodes,
                                   std::vector<treeview::SortKey>& keys,
                                   treeview::SortTextCompare& how) {
          for (std::size_t i = 0; i < nodes.size(); ++i)
            keys[i].text = listed[*t.tree.GetNodeData<int>(nodes[i])];
          how = compare;
          // Returning false declines the keys and sends the sort to OnCompareNodes.
          return byKeys;
        };
        t.tree.SortTree(0, dir);
        std::vector<int> expected(listed.size());
        for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = int(i);
        // Descending flips the predicate instead of reversing the result, so equal names keep
        // their listing order in both directions.
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
          int r = cmp(listed[a], listed[b]);
          return dir == treeview::sdAscending ? r < 0 : r > 0;
        });
        EXPECT_EQ(t.Order(), expected) << "direction " << dir << " keys " << byKeys;
      }
    }
  }
}

// Keys compare by number first, then by text; the sort is stable on ties,
// and nodes are initialised before their keys are asked for.
TEST(NodeTreeSort, KeysCompareNumberThenText) {
  struct Row {
    std::int64_t number;
    const wchar_t* text;
  } rows[] = {{2, L"b"}, {-1, L"z"}, {2, L"a"}, {0, L""}, {2, L"a"}, {INT64_MIN, L"q"}};
  for (treeview::SortDirection dir : {treeview::sdAscending, treeview::sdDescending}) {
    NumberedTree t(6);
    t.tree.OnGetSortKeys = [&](int, const std::vector<Node*>& nodes,
                               std::vector<treeview::SortKey>& keys, treeview::SortTextCompare&) {
      // Keys are asked for only after all six nodes are initialised.
      EXPECT_EQ(t.inits, 6);
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Row& r = rows[*t.tree.GetNodeData<int>(nodes[i])];
        keys[i] = {r.number, r.text};
      }
      return true;
    };
    t.tree.SortTree(0, dir);
    // Ascending: INT64_MIN (5), -1 (1), 0 (3), then the three 2s by text: "a" (2), "a" (4), "b"
    // (0). Descending puts "b" (0) first, yet the equal "a" rows still keep listing order 2 then
    // 4.
    EXPECT_EQ(t.Order(), dir == treeview::sdAscending ? (std::vector<int>{5, 1, 3, 2, 4, 0})
                                                      : (std::vector<int>{0, 2, 4, 3, 1, 5}));
  }
}

// Initialisation that hides or expands nodes (a hidden folder, a folder
// shown open) moves no node out of the list being sorted: the sort goes on,
// whether the tree initialises first or the comparison touches the nodes.
TEST(NodeTreeSort, InitialisationThatHidesOrExpandsDoesNotStopTheSort) {
  for (bool doInit : {true, false}) {
    NumberedTree t(6);
    t.tree.OnInitNode = [&](Node*, Node* n, treeview::InitStates& s) {
      ++t.inits;
      int id = *t.tree.GetNodeData<int>(n);
      // Odd-numbered nodes are hidden; node 4 comes out expanded with children.
      if (id % 2 == 1) s |= treeview::ivsHidden;
      if (id == 4) s |= treeview::ivsHasChildren | treeview::ivsExpanded;
    };
    t.tree.OnInitChildren = [](Node*, std::uint32_t& count) { count = 2; };
    t.tree.OnCompareNodes = [&](Node* a, Node* b, int column, int& r) {
      // Reading the texts initialises both nodes from inside the comparison, which is the only
      // initialisation when doInit is false.
      t.tree.GetText(a, column);
      t.tree.GetText(b, column);
      // Reverse creation order.
      r = *t.tree.GetNodeData<int>(b) - *t.tree.GetNodeData<int>(a);
    };
    t.tree.SortTree(0, treeview::sdAscending, doInit);
    std::vector<int> order;
    // This sibling walk includes hidden nodes, so all six appear in sorted order.
    for (Node* n = t.tree.GetFirstChild(nullptr); n; n = t.tree.GetNextSibling(n))
      order.push_back(*t.tree.GetNodeData<int>(n));
    EXPECT_EQ(order, (std::vector<int>{5, 4, 3, 2, 1, 0})) << doInit;
    // Six roots less hidden 1, 3 and 5 leave 0, 2 and 4, plus node 4's two children.
    EXPECT_EQ(t.tree.VisibleRowCount(), 5u) << doInit;  // 4, its two children, 2, 0
  }
}

TEST(NodeTreeSort, ExpansionSurvivesAndChildrenSortToo) {
  NodeTree tree;
  tree.SetNodeDataSize(sizeof(int));
  Node* a = tree.AddChild(nullptr);
  Node* b = tree.AddChild(nullptr);
  *tree.GetNodeData<int>(a) = 2;
  *tree.GetNodeData<int>(b) = 1;
  for (int k : {9, 7, 8}) *tree.GetNodeData<int>(tree.AddChild(a)) = k;
  tree.SetExpanded(a, true);
  // Root 1 (b) moves before root 2 (a), and a's children 9, 7, 8 become 7, 8, 9.
  tree.OnCompareNodes = [&](Node* x, Node* y, int, int& r) {
    r = *tree.GetNodeData<int>(x) - *tree.GetNodeData<int>(y);
  };
  tree.SortTree(0, treeview::sdAscending);
  EXPECT_TRUE(tree.Expanded(a));
  std::vector<int> rows;
  for (long long r = 0; r < tree.VisibleRowCount(); ++r)
    rows.push_back(*tree.GetNodeData<int>(tree.NodeAtRow(r)));
  EXPECT_EQ(rows, (std::vector<int>{1, 2, 7, 8, 9}));
}

TEST(NodeTreeDelete, FocusHotAndSelectionFollowDeletion) {
  NumberedTree t(6);
  t.tree.SetMultiSelect(true);
  t.tree.FocusByUser(t.Row(1), 0, treeview::SelectMode::Replace);
  // RangeAdd adds rows 1 to 3 from the anchor set by the Replace, giving three selected.
  t.tree.FocusByUser(t.Row(3), 0, treeview::SelectMode::RangeAdd);
  // The hot node is set without initialising row 4.
  t.tree.SetHotNode(t.Row(4));
  EXPECT_EQ(t.tree.SelectedCount(), 3u);
  int asked = 0;
  t.tree.OnFocusChanging = [&](Node*, Node*, int, int, bool&) { ++asked; };
  // Deleting the focused node clears the focus without asking OnFocusChanging and drops the node
  // from the selection, so 3 becomes 2.
  t.tree.DeleteNode(t.Row(3));  // focused and selected
  EXPECT_EQ(t.tree.FocusedNode(), nullptr);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(t.tree.SelectedCount(), 2u);
  t.tree.DeleteNode(t.tree.HotNode());
  EXPECT_EQ(t.tree.HotNode(), nullptr);
  EXPECT_EQ(t.Order(), (std::vector<int>{0, 1, 2, 5}));
  EXPECT_EQ(t.Row(3)->Index, 3u);  // renumbered
  EXPECT_EQ(t.frees, 1);           // the hot row was never initialised
}

// Each handler below changes the tree under the caller's feet; the tree must
// come out consistent.
TEST(NodeTreeReentrancy, StructuralChangesFromHandlers) {
  // Compares the counts the tree keeps against full walks. These trees are flat with nothing
  // hidden, so visible rows must equal the root count.
  auto consistent = [](NodeTree& tree) {
    std::uint32_t n = 0;
    for (Node* x = tree.GetFirst(); x; x = tree.GetNext(x)) ++n;
    EXPECT_EQ(n, tree.TotalNodeCount());
    EXPECT_EQ(tree.VisibleRowCount(), tree.RootNodeCount());
    std::uint32_t sel = 0;
    for (Node* x = tree.GetFirstSelected(); x; x = tree.GetNextSelected(x)) ++sel;
    EXPECT_EQ(sel, tree.SelectedCount());
  };
  {  // Clear while a focus change is being asked for.
    NumberedTree t(8);
    // The handler empties the tree while the focus change is still being asked for, so the change
    // must fail.
    t.tree.OnFocusChanging = [&](Node*, Node*, int, int, bool&) { t.tree.Clear(); };
    EXPECT_FALSE(t.tree.FocusByUser(t.Row(3), 0, treeview::SelectMode::Replace));
    EXPECT_EQ(t.tree.FocusedNode(), nullptr);
    consistent(t.tree);
  }
  {  // Clear from the delayed change report.
    NumberedTree t(8);
    // OnChange fires from FlushChange, after the focus change has finished.
    t.tree.OnChange = [&](Node*) { t.tree.Clear(); };
    t.tree.FocusByUser(t.Row(3), 0, treeview::SelectMode::Replace);
    t.tree.FlushChange();
    EXPECT_EQ(t.tree.RootNodeCount(), 0u);
    consistent(t.tree);
  }
  {  // Clear from a text request; the text still arrives empty and safe.
    NumberedTree t(8);
    t.tree.OnGetText = [&](Node*, int, treeview::TextType, std::wstring& s) {
      t.tree.Clear();
      s = L"x";
    };
    EXPECT_EQ(t.tree.GetText(t.Row(2), 0), L"x");
    consistent(t.tree);
  }
  {  // The focused node deleted from the focus-changed report.
    NumberedTree t(8);
    // The focus-changed report deletes its own node, leaving no focus and 8 - 1 = 7 roots.
    t.tree.OnFocusChanged = [&](Node* n, int) { t.tree.DeleteNode(n); };
    t.tree.FocusByUser(t.Row(3), 0, treeview::SelectMode::Replace);
    EXPECT_EQ(t.tree.FocusedNode(), nullptr);
    EXPECT_EQ(t.tree.RootNodeCount(), 7u);
    consistent(t.tree);
  }
  {  // The comparison clears the tree mid-sort.
    NumberedTree t(50);
    t.tree.OnCompareNodes = [&](Node*, Node*, int, int& r) {
      // Every pair compares as "greater", and the first comparison already shrinks the tree to
      // three; those three come out in creation order.
      r = 1;
      t.tree.SetRootNodeCount(3);
    };
    t.tree.SortTree(0, treeview::sdAscending, false);
    EXPECT_EQ(t.Order(), (std::vector<int>{0, 1, 2}));
    consistent(t.tree);
  }
  {  // The key handler deletes a node, or hands back too few keys.
    for (bool shrink : {false, true}) {
      NumberedTree t(20);
      t.tree.OnGetSortKeys = [&](int, const std::vector<Node*>& nodes,
                                 std::vector<treeview::SortKey>& keys, treeview::SortTextCompare&) {
        if (shrink) {
          keys.resize(3);
        } else {
          t.tree.DeleteNode(nodes[4]);
        }
        // Each key gets minus its position, so a sort that went ahead would reverse the rows; the
        // unchanged order shows the sort did not apply them.
        for (treeview::SortKey& k : keys) k.number = -std::int64_t(&k - keys.data());
        return true;
      };
      t.tree.SortTree(0, treeview::sdAscending, false);
      std::vector<int> expected(20);
      for (int i = 0; i < 20; ++i) expected[std::size_t(i)] = i;
      if (!shrink) expected.erase(expected.begin() + 4);
      EXPECT_EQ(t.Order(), expected) << shrink;  // nothing sorted, nothing lost
      consistent(t.tree);
    }
  }
}

TEST(NodeTreeExpand, RefusalInitChildrenAndResetButton) {
  NodeTree tree;
  Node* a = tree.AddChild(nullptr);
  tree.AddChild(nullptr);
  int initChildren = 0;
  bool allow = false;
  // Every node reports children when initialised, so expanding asks OnInitChildren for three.
  tree.OnInitNode = [](Node*, Node*, treeview::InitStates& s) { s |= treeview::ivsHasChildren; };
  tree.OnInitChildren = [&](Node*, std::uint32_t& count) {
    ++initChildren;
    count = 3;
  };
  tree.OnExpanding = [&](Node*, bool& allowed) { allowed = allow; };
  // The refused expansion creates no children: across the whole test OnInitChildren runs once.
  EXPECT_FALSE(tree.SetExpanded(a, true));
  EXPECT_FALSE(tree.Expanded(a));
  EXPECT_EQ(tree.VisibleRowCount(), 2u);
  allow = true;
  EXPECT_TRUE(tree.SetExpanded(a, true));
  // Two roots plus a's three children.
  EXPECT_EQ(tree.VisibleRowCount(), 5u);
  tree.ToggleNode(a);
  EXPECT_EQ(tree.VisibleRowCount(), 2u);
  tree.ToggleNode(a);
  // Collapsing and expanding again reuses the children instead of asking for them again.
  EXPECT_EQ(initChildren, 1);
  // a is row 0 and its children are rows 1 to 3.
  EXPECT_EQ(tree.RowOf(tree.GetLastChild(a)), 3);

  // With true, a then reports no children and is collapsed, and only the two roots remain as rows.
  tree.DeleteChildren(a, true);
  EXPECT_FALSE(tree.HasChildren(a));
  EXPECT_FALSE(tree.Expanded(a));
  EXPECT_EQ(tree.VisibleRowCount(), 2u);

  // A hidden node drops out of the rows and the visible walks.
  Node* b = tree.GetNextSibling(a);
  tree.SetVisible(a, false);
  EXPECT_EQ(tree.VisibleRowCount(), 1u);
  EXPECT_EQ(tree.GetFirstVisible(), b);
  // A hidden node has row -1.
  EXPECT_EQ(tree.RowOf(a), -1);
}

TEST(NodeTreeData, TypedDataLivesWithItsNode) {
  NodeTree tree;
  // Accepted because the tree has no nodes yet.
  EXPECT_TRUE(tree.SetNodeDataType<std::wstring>());
  Node* n = tree.AddChild(nullptr);
  *tree.GetNodeData<std::wstring>(n) = std::wstring(200, L'x');  // heap-held: leaks show
  std::wstring seen;
  // The handler copies the string while its node still exists, so the data must still be intact
  // when OnFreeNode runs.
  tree.OnFreeNode = [&](Node* x) { seen = *tree.GetNodeData<std::wstring>(x); };
  // Validating makes n initialised, so Clear fires OnFreeNode for it; the nodes SetRootNodeCount
  // adds are never initialised.
  tree.ValidateNode(n);
  EXPECT_FALSE(tree.SetNodeDataSize(8));  // nodes exist
  tree.SetRootNodeCount(1000);
  tree.Clear();
  EXPECT_EQ(seen.size(), 200u);
  // Once the tree is empty, the data size can change again.
  EXPECT_TRUE(tree.SetNodeDataSize(8));
}

TEST(NodeTreeUpdate, NestedBracketReportsOnce) {
  // Counts each notification the tree sends its host.
  struct Host : treeview::NodeTreeHost {
    int structure = 0, invalidations = 0, timers = 0;
    void StructureChanged() override { ++structure; }
    void NodeInvalidated(Node*) override { ++invalidations; }
    void StartChangeTimer(int) override { ++timers; }
  } host;
  NumberedTree t(3);
  t.tree.SetHost(&host);
  std::vector<treeview::UpdateState> states;
  t.tree.OnUpdating = [&](treeview::UpdateState s) { states.push_back(s); };
  std::vector<std::pair<treeview::TreeStateSet, treeview::TreeStateSet>> changes;
  t.tree.OnStateChange = [&](treeview::TreeStateSet enter, treeview::TreeStateSet leave) {
    changes.emplace_back(enter, leave);
  };
  // Nested brackets: nothing reaches the host until the outer EndUpdate.
  t.tree.BeginUpdate();
  t.tree.BeginUpdate();
  t.tree.SetRootNodeCount(10);
  t.tree.SetSelected(t.Row(1), true);
  t.tree.SetSelected(t.Row(2), true);  // single selection: row 1 goes
  t.tree.EndUpdate();
  EXPECT_EQ(host.structure, 0);
  t.tree.EndUpdate();
  // All the changes inside the brackets are reported as one StructureChanged.
  EXPECT_EQ(host.structure, 1);
  EXPECT_EQ(host.invalidations, 1);
  EXPECT_EQ(host.timers, 3);  // every change restarts the wait
  EXPECT_EQ(states, (std::vector<treeview::UpdateState>{treeview::usBegin, treeview::usUpdate,
                                                        treeview::usUpdate, treeview::usEnd}));
  // After the brackets only the pending change remains, and FlushChange clears it.
  EXPECT_EQ(t.tree.TreeStates(), treeview::tsChangePending);
  t.tree.FlushChange();
  EXPECT_EQ(t.tree.TreeStates(), 0u);
  using C = std::pair<treeview::TreeStateSet, treeview::TreeStateSet>;
  // Updating is entered, then change pending; updating is left at the outer EndUpdate, and change
  // pending is left at the flush.
  EXPECT_EQ(changes, (std::vector<C>{{treeview::tsUpdating, 0},
                                     {treeview::tsChangePending, 0},
                                     {0, treeview::tsUpdating},
                                     {0, treeview::tsChangePending}}));
}

}  // namespace
