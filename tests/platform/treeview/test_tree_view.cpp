/*
 * Tests of the TreeView widget driven through synthetic Qt mouse, key, drag and help events, with
 * each test checking callback order, selection, focus, scroll ranges or painted pixels. The
 * fixture builds a shown, frameless 400x800 tree whose nodes each carry one int, set to the node's
 * Index when it initialises, and whose text is "Row " plus that int. Record() swaps in handlers
 * that append each callback's name to a shared log, so a test can compare exact sequences. Paint()
 * renders through PaintTree into an image. HeaderTest adds three bounded columns and logs header
 * callbacks into the same log.
 */
#include <gtest/gtest.h>

#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <memory>
#include <string>
#include <vector>

#include "platform/treeview/TreeView.h"
#include "support/QtTestApp.h"

using namespace canvas;
using namespace treeview;

using treeview::Node;
using treeview::TreeView;

namespace {

// Builds a mouse event with both local and global position and delivers it synchronously with
// sendEvent, so every handler has run before Send returns and no event loop turn happens in
// between. `button` is the button that changed and `buttons` is the state after the event, which
// is why releases pass Qt::NoButton.
void Send(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
          Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, mods);
  QApplication::sendEvent(w, &e);
}

// Press then release at one point with no move in between, so a click never starts a drag or a
// rubber band.
void Click(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Send(w, QEvent::MouseButtonPress, pos, button, button, mods);
  Send(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton, mods);
}

// keyClick sends a press and a release to the widget, which must have focus for the tree to act on
// them.
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::keyClick(w, Qt::Key(key), mods);
}

// A shown tree of numbered rows (the node data is the row's number) with an
// event log.
class TreeViewTest : public ::testing::Test {
 protected:
  // Widgets need an application object before the first one is created; it is ensured once for the
  // whole suite.
  static void SetUpTestSuite() { testsupport_qt::EnsureApp(); }

  // Each test gets a new tree, so handlers, options and counters never leak from one test to the
  // next.
  void SetUp() override {
    tree = std::make_unique<TreeView>();
    // With no frame the viewport fills the whole 400x800 widget, which numbers such as
    // ClientHeight() == 800 and the 800 in scroll maxima depend on.
    tree->setFrameStyle(0);
    tree->resize(400, 800);
    // Reserves room for one int per node, read back everywhere through GetNodeData<int>.
    tree->SetNodeDataSize(sizeof(int));
    // Multi-select is needed for the Ctrl-click and Shift-key tests that expect more than one
    // selected row.
    tree->TreeOptions.SelectionOptions += treeview::toMultiSelect;
    tree->TreeOptions.PaintOptions -= treeview::toShowRoot;
    tree->OptionsChanged();
    // Stores the sibling Index as the node's id and counts initialisations; the row equal to
    // disabledRow is marked disabled, and disabledRow is read each time a node initialises, so it
    // only affects nodes created after it is set.
    tree->OnInitNode = [this](Node*, Node* n, treeview::InitStates& s) {
      *tree->GetNodeData<int>(n) = int(n->Index);
      ++inits;
      if (disabledRow >= 0 && int(n->Index) == disabledRow) s |= treeview::ivsDisabled;
    };
    // Text comes from the stored int rather than from Index, so after sorting or moving a node its
    // caption still names the node.
    tree->OnGetText = [this](Node* n, int, treeview::TextType, std::wstring& s) {
      s = L"Row " + std::to_wstring(*tree->GetNodeData<int>(n));
    };
    // Shown so that geometry, focus and tooltips behave as for a real window.
    tree->show();
  }

  // Only sets the count; PaintInitialisesOnlyTheRowsItShows shows no node is initialised until
  // something needs it.
  void Fill(int count) { tree->SetRootNodeCount(count); }
  Node* Row(int r) { return tree->NodeAtRow(r); }
  // Yields "-" for a null node, e.g. a focus change that starts from no focused node.
  std::string Id(Node* n) {
    return n ? std::to_string(*tree->GetNodeData<int>(n)) : std::string("-");
  }
  // A point inside row r in viewport coordinates: x 30 lies in the text, y adds 9 to reach the
  // inside of an 18-pixel row, and OffsetY() (zero or negative when scrolled) moves content into
  // view; row 3 unscrolled gives (30, 63).
  QPoint RowPoint(int r) { return QPoint(30, r * tree->DefaultNodeHeight + 9 + tree->OffsetY()); }
  // Installed only when called, so clicks that prepare a test are not logged; allowFocus and
  // keyDefault are read through `this` at call time, so a test can flip them between actions.
  void Record() {
    tree->OnMouseDown = [this](TMouseButton, TShiftState, int, int) { log.push_back("MouseDown"); };
    tree->OnKeyDown = [this](int&, TShiftState) { log.push_back("KeyDown"); };
    tree->OnKeyAction = [this](int&, TShiftState, bool& doDefault) {
      log.push_back("KeyAction");
      doDefault = keyDefault;
    };
    tree->OnFocusChanging = [this](Node* o, Node* n, int, int, bool& allowed) {
      log.push_back("FocusChanging(" + Id(o) + "," + Id(n) + ")");
      allowed = allowFocus;
    };
    tree->OnFocusChanged = [this](Node* n, int) { log.push_back("FocusChanged(" + Id(n) + ")"); };
    tree->OnAddToSelection = [this](Node* n) { log.push_back("AddToSelection(" + Id(n) + ")"); };
    tree->OnRemoveFromSelection = [this](Node* n) {
      log.push_back("RemoveFromSelection(" + Id(n) + ")");
    };
    tree->OnChange = [this](Node*) { log.push_back("Change"); };
  }
  // Paints through PaintTree straight into an image of viewport size, so pixel checks do not
  // depend on a paint event reaching the widget; the magenta fill is whatever the tree leaves
  // unpainted.
  QImage Paint() {
    QImage img(tree->viewport()->size(), QImage::Format_RGB32);
    img.fill(Qt::magenta);
    QPainter p(&img);
    tree->PaintTree(p, img.rect());
    return img;
  }

  std::unique_ptr<TreeView> tree;
  std::vector<std::string> log;
  // Counts OnInitNode calls of the fixture's handler.
  int inits = 0;
  // -1 disables no row.
  int disabledRow = -1;
  // Answer given to every OnFocusChanging question.
  bool allowFocus = true;
  // Value written into OnKeyAction's doDefault; false suppresses the key's built-in action.
  bool keyDefault = true;
};

TEST_F(TreeViewTest, PlainClickOrderAndOneDelayedChange) {
  Fill(10);
  // Focuses and selects row 1; FlushChange delivers its delayed change report now so it cannot
  // appear in the log started next.
  Click(tree->viewport(), RowPoint(1));
  tree->FlushChange();
  Record();
  Click(tree->viewport(), RowPoint(3));
  // Mouse-down first, then the focus question with old and new node, the old row deselected before
  // the new one is selected, and the focus report last; the change report is not here because it
  // is delayed.
  EXPECT_EQ(log,
            (std::vector<std::string>{"MouseDown", "FocusChanging(1,3)", "RemoveFromSelection(1)",
                                      "AddToSelection(3)", "FocusChanged(3)"}));
  // Waiting spins the event loop until the delayed change timer fires.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tree->ChangePending(); }, 5000));
  EXPECT_EQ(log.back(), "Change");
  EXPECT_EQ(std::count(log.begin(), log.end(), "Change"), 1);

  // Refused: nothing moves and nothing is reported after the question.
  log.clear();
  allowFocus = false;
  Click(tree->viewport(), RowPoint(5));
  EXPECT_FALSE(tree->ChangePending());  // so no change report can follow
  EXPECT_FALSE(tree->Timers().change);
  EXPECT_EQ(log, (std::vector<std::string>{"MouseDown", "FocusChanging(3,5)"}));
  EXPECT_EQ(tree->FocusedNode(), Row(3));
  EXPECT_EQ(tree->SelectedCount(), 1u);
  log.clear();
  EXPECT_FALSE(tree->SetFocusedNode(Row(5)));  // by code it asks too
  EXPECT_EQ(log, (std::vector<std::string>{"FocusChanging(3,5)"}));

  // A right click moves nothing.
  allowFocus = true;
  log.clear();
  // Only the mouse-down is reported: neither focus nor selection moves.
  Click(tree->viewport(), RowPoint(6), Qt::RightButton);
  EXPECT_EQ(log, (std::vector<std::string>{"MouseDown"}));
  EXPECT_EQ(tree->FocusedNode(), Row(3));

  // Five selection changes in quick succession are reported once.
  tree->OnChange = [this](Node*) { log.push_back("Change"); };
  log.clear();
  // Ctrl adds rows 4 to 8 to the already selected row 3, giving the six counted below.
  for (int r : {4, 5, 6, 7, 8})
    Click(tree->viewport(), RowPoint(r), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(tree->SelectedCount(), 6u);
  // The clicks run without the event loop in between, so the one restarted
  // timer is all that can report.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tree->ChangePending(); }, 5000));
  EXPECT_EQ(std::count(log.begin(), log.end(), "Change"), 1);
}

TEST_F(TreeViewTest, KeysAskFirstAndMoveTheFocus) {
  Fill(200);
  // Keys go to the focused widget, so the tree needs focus before Key() is sent.
  tree->SetFocus();
  Click(tree->viewport(), RowPoint(0));
  Record();
  Key(tree.get(), Qt::Key_Down);
  // Only the first three entries are compared; further reports follow the focus move.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ((std::vector<std::string>(log.begin(), log.begin() + 3)),
            (std::vector<std::string>{"KeyDown", "KeyAction", "FocusChanging(0,1)"}));
  EXPECT_EQ(tree->FocusedNode(), Row(1));

  // OnKeyAction now clears doDefault, so Down is swallowed and focus stays on row 1.
  keyDefault = false;
  Key(tree.get(), Qt::Key_Down);
  EXPECT_EQ(tree->FocusedNode(), Row(1));
  keyDefault = true;

  // Shift extends the selection from row 1 to row 2 instead of replacing it.
  Key(tree.get(), Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(tree->FocusedNode(), Row(2));
  EXPECT_EQ(tree->SelectedCount(), 2u);

  // A plain PageDown moves more than 30 rows and collapses the selection to the focused row; the
  // offset must not become positive.
  Key(tree.get(), Qt::Key_PageDown);
  EXPECT_GT(tree->RowOf(tree->FocusedNode()), 30);
  EXPECT_EQ(tree->SelectedCount(), 1u);
  EXPECT_LT(tree->OffsetY(), 0 + 1);
  // After End the top visible row is the one at viewport (0,0) and the scroll bar value mirrors
  // the negated offset.
  Key(tree.get(), Qt::Key_End);
  EXPECT_EQ(tree->FocusedNode(), Row(199));
  EXPECT_EQ(tree->TopNode(), tree->GetNodeAt(0, 0));
  EXPECT_EQ(tree->verticalScrollBar()->value(), -tree->OffsetY());
  Key(tree.get(), Qt::Key_Home);
  EXPECT_EQ(tree->FocusedNode(), Row(0));
  EXPECT_EQ(tree->OffsetY(), 0);

  // Row 1 is disabled from here on only for nodes initialised later, so the tree is rebuilt with
  // Clear and Fill before checking that Down from row 0 leaves focus where it is.
  disabledRow = 1;
  tree->DeleteNode(Row(1));
  tree->SetRootNodeCount(200);  // re-created rows initialise again
  tree->Clear();
  Fill(5);
  Click(tree->viewport(), RowPoint(0));
  Key(tree.get(), Qt::Key_Down);  // row 1 is disabled
  EXPECT_EQ(tree->FocusedNode(), Row(0));
}

TEST_F(TreeViewTest, PaintInitialisesOnlyTheRowsItShows) {
  Fill(100000);
  EXPECT_EQ(inits, 0);
  // Replaced so that a focus request arrives from inside initialisation while the paint pass is
  // running.
  tree->OnInitNode = [this](Node*, Node* n, treeview::InitStates&) {
    *tree->GetNodeData<int>(n) = int(n->Index);
    ++inits;
    if (n->Index == 7) tree->SetFocusedNode(n);  // a pending focus found while painting
  };
  ASSERT_EQ(tree->ClientHeight(), 800);
  Paint();
  // Only visible rows initialise: 800 / 18 rounded up is 45 of the 100000.
  EXPECT_EQ(inits, (800 + 17) / 18);
  EXPECT_EQ(tree->FocusedNode(), Row(7));
  // The maximum is content height minus client height: 100000 * 18 + 2 - 800 = 1799202.
  EXPECT_EQ(tree->verticalScrollBar()->maximum(), 100000 * 18 + 2 - 800);
}

// A handler that scrolls while the rows are painted (a row focused and
// brought into view as it initialises) gets the rows at the new place
// painted too, not only the pass that was running.
TEST_F(TreeViewTest, ScrollingFromAPaintHandlerPaintsAgain) {
  Fill(1000);
  // Lets the scroll bars and layout settle before the tree is cleared, so the later fill is
  // painted by the event loop with settled geometry.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();  // bars and layout settle
  tree->Clear();
  std::vector<int> painted;
  tree->OnAfterItemErase = [&](TCanvas&, Node* n, const TRect&) {
    painted.push_back(*tree->GetNodeData<int>(n));
  };
  tree->OnInitNode = [this](Node*, Node* n, treeview::InitStates&) {
    *tree->GetNodeData<int>(n) = int(n->Index);
    // When row 5 initialises during a paint, row 500 is scrolled to; the assertion below shows
    // that false puts its bottom at the bottom of the client area.
    if (n->Index == 5) tree->ScrollIntoView(Row(500), false);
  };
  Fill(1000);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  ASSERT_FALSE(painted.empty());
  EXPECT_EQ(tree->GetDisplayRect(Row(500)).Bottom, tree->ClientHeight());
  // Row 500 only reaches OnAfterItemErase if a paint pass ran at the new offset.
  EXPECT_GT(std::count(painted.begin(), painted.end(), 500), 0);
  EXPECT_EQ(tree->verticalScrollBar()->value(), -tree->OffsetY());
}

TEST_F(TreeViewTest, PaintHooksPerRowAndCellWithFreshCanvas) {
  tree->Header().AddColumn(L"A", 100);
  tree->Header().AddColumn(L"B", 100);
  // Three rows and two columns: six hook calls per row, 18 in all.
  Fill(3);
  std::vector<std::string> calls;
  bool boldLeaked = false;
  tree->OnBeforeItemErase = [&](TCanvas&, Node* n, const TRect&, TColor&,
                                treeview::ItemEraseAction&) {
    calls.push_back("BeforeItemErase" + Id(n));
  };
  tree->OnAfterItemErase = [&](TCanvas&, Node* n, const TRect&) {
    calls.push_back("AfterItemErase" + Id(n));
  };
  tree->OnBeforeCellPaint = [&](TCanvas&, Node* n, int c, treeview::CellPaintMode, const TRect&,
                                TRect&) {
    calls.push_back("BeforeCellPaint" + Id(n) + "/" + std::to_string(c));
  };
  tree->OnPaintText = [&](TCanvas& canvas, Node* n, int c, treeview::TextType) {
    calls.push_back("PaintText" + Id(n) + "/" + std::to_string(c));
    // Row 1's handler sets bold on the canvas; row 2 must not see it, so font changes made by a
    // handler do not carry over to the next row.
    if (*tree->GetNodeData<int>(n) == 2 && (canvas.Font.Style & fsBold)) boldLeaked = true;
    if (*tree->GetNodeData<int>(n) == 1) canvas.Font.Style |= fsBold;
  };
  // Fills the area left over below the rows; (200, 700) is far below three 18-pixel rows.
  tree->OnPaintBackground = [&](TCanvas& canvas, const TRect& r, bool& handled) {
    canvas.Brush.Color = clRed;
    canvas.FillRect(r);
    handled = true;
  };
  QImage img = Paint();
  std::vector<std::string> row0(calls.begin(), calls.begin() + 6);
  EXPECT_EQ(row0,
            (std::vector<std::string>{"BeforeItemErase0", "AfterItemErase0", "BeforeCellPaint0/0",
                                      "PaintText0/0", "BeforeCellPaint0/1", "PaintText0/1"}));
  EXPECT_EQ(calls.size(), 18u);
  EXPECT_FALSE(boldLeaked);
  EXPECT_EQ(img.pixelColor(200, 700), QColor(Qt::red));

  // Unhandled, the tree paints its own colour there.
  tree->OnPaintBackground = nullptr;
  tree->Color = clWhite;
  img = Paint();
  EXPECT_EQ(img.pixelColor(200, 700), QColor(Qt::white));
}

TEST_F(TreeViewTest, HandlersThatChangeTheTreeWhilePainting) {
  Fill(50);
  {  // SortTree from a text request: the pass ends and another is scheduled.
    bool sorted = false;
    // Reverses Index order, so an ascending sort reverses the rows.
    tree->OnCompareNodes = [](Node* a, Node* b, int, int& r) { r = int(b->Index) - int(a->Index); };
    tree->OnGetText = [&](Node*, int, treeview::TextType, std::wstring& s) {
      if (!sorted) {
        sorted = true;
        // Sorting from inside a text request, once only; the first PaintTree then returns false
        // for the abandoned pass and the second returns true.
        tree->SortTree(0, treeview::sdAscending);
      }
      s = L"x";
    };
    QImage img(400, 800, QImage::Format_RGB32);
    QPainter p(&img);
    EXPECT_FALSE(tree->PaintTree(p, img.rect()));
    EXPECT_TRUE(tree->PaintTree(p, img.rect()));
    p.end();
    // Gives the rescheduled pass its turn before the next block.
    QTest::qWait(5);
  }
  {  // Clear from a text request.
    // Every text request empties the tree; paint must then leave it empty and a second paint of
    // the empty tree must also work.
    tree->OnGetText = [&](Node*, int, treeview::TextType, std::wstring& s) { tree->Clear(); };
    Paint();
    EXPECT_EQ(tree->RootNodeCount(), 0u);
    EXPECT_EQ(tree->GetFirst(), nullptr);
    Paint();
  }
  {  // Clear from the delayed change report.
    Fill(10);
    tree->OnGetText = nullptr;
    // The delayed change report fires from the event loop after the click and empties the tree,
    // which is then painted.
    tree->OnChange = [&](Node*) { tree->Clear(); };
    Click(tree->viewport(), RowPoint(2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tree->RootNodeCount() == 0u; }, 5000));
    Paint();
  }
}

TEST_F(TreeViewTest, DragsAndDropsSurviveClearingTheTree) {
  Fill(10);
  tree->OnDragAllowed = [](Node*, int, bool& allowed) { allowed = true; };
  tree->OnCreateDataObject = [](QMimeData*& data) {
    data = new QMimeData;
    data->setText("x");
  };
  std::vector<std::size_t> draggedAtEnd;
  int starts = 0;
  tree->OnStartDrag = [&](Qt::DropActions&) { ++starts; };
  // Stands in for running the drag, so no real drag loop starts; it checks that rows 2 and 3 are
  // the dragged nodes and then deletes every node in the middle of the drag.
  tree->DragExecutor = [&](QDrag&, Qt::DropActions) {
    EXPECT_EQ(tree->DraggedNodes().size(), 2u);
    tree->SetRootNodeCount(0);
    return Qt::CopyAction;
  };
  // Records how many dragged nodes remain when the drag ends; the expected 0 shows that deleting
  // the nodes empties the list.
  tree->OnEndDrag = [&](Qt::DropAction) { draggedAtEnd.push_back(tree->DraggedNodes().size()); };
  Click(tree->viewport(), RowPoint(2));
  Click(tree->viewport(), RowPoint(3), Qt::LeftButton, Qt::ControlModifier);
  QPoint from = RowPoint(3);
  // Pressing on already selected row 3 and moving 30 pixels down starts the drag, counted once by
  // OnStartDrag.
  Send(tree->viewport(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  Send(tree->viewport(), QEvent::MouseMove, from + QPoint(0, 30), Qt::NoButton, Qt::LeftButton);
  Send(tree->viewport(), QEvent::MouseButtonRelease, from + QPoint(0, 30), Qt::LeftButton,
       Qt::NoButton);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(draggedAtEnd, (std::vector<std::size_t>{0}));
  EXPECT_EQ(tree->RootNodeCount(), 0u);

  // Clear from a drag-over report.
  Fill(10);
  int overs = 0;
  // Clears the tree on each report and still answers with a link action; the enter and the move
  // each call it, hence two reports.
  tree->OnDragOver = [&](const QMimeData*, TShiftState, treeview::DragState, TPoint,
                         Qt::DropAction& e, bool& accept) {
    ++overs;
    tree->Clear();
    e = Qt::LinkAction;
    accept = true;
  };
  QMimeData data;
  data.setText("f");
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &enter);
  QDragMoveEvent move(QPoint(20, 40), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                      Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &move);
  EXPECT_EQ(overs, 2);
  EXPECT_TRUE(move.isAccepted());
  EXPECT_EQ(move.dropAction(), Qt::LinkAction);
  // Painting after the drag-over cleared the tree.
  Paint();
}

TEST_F(TreeViewTest, ExpansionAndScrollRange) {
  Node* a = tree->AddChild(nullptr);
  tree->AddChild(nullptr);
  int initChildren = 0;
  bool allow = false;
  // Replaced by a handler that stores nothing, so nodes here carry no id.
  tree->OnInitNode = [](Node*, Node*, treeview::InitStates& s) {};
  tree->SetHasChildren(a, true);
  // Gives any expanded node 100 children and counts how often children are asked for.
  tree->OnInitChildren = [&](Node*, std::uint32_t& n) {
    ++initChildren;
    n = 100;
  };
  tree->OnExpanding = [&](Node*, bool& allowed) { allowed = allow; };
  // OnExpanding refuses while allow is false, and the two root rows fit the view, so there is no
  // scroll range.
  EXPECT_FALSE(tree->SetExpanded(a, true));
  EXPECT_EQ(tree->verticalScrollBar()->maximum(), 0);
  allow = true;
  // With this option the first row's expand button lies at the left edge, where the click at (5,
  // 9) lands.
  tree->TreeOptions.PaintOptions += treeview::toShowRoot;
  Click(tree->viewport(), QPoint(5, 9));  // the expand button of the first row
  EXPECT_TRUE(tree->Expanded(a));
  // Two roots plus 100 children: 102 * 18 + 2 - 800 = 1038.
  EXPECT_EQ(tree->verticalScrollBar()->maximum(), 102 * 18 + 2 - 800);
  tree->ToggleNode(a);
  tree->ToggleNode(a);
  // Collapsing and expanding again reuses the children: they are asked for only once.
  EXPECT_EQ(initChildren, 1);
  tree->DeleteChildren(a, true);
  EXPECT_FALSE(tree->HasChildren(a));
  // DeleteChildren with true also clears the has-children flag, and the range returns to 0.
  EXPECT_EQ(tree->verticalScrollBar()->maximum(), 0);
  EXPECT_FALSE(tree->ScrollIntoView(nullptr, true));

  // Expanding a row near the bottom brings its children into view, unless
  // switched off.
  tree->SetRootNodeCount(100);
  // Row 43 spans y 774 to 792 in an 800-high view, so its five children would end below the
  // bottom.
  Node* p = Row(43);
  tree->SetChildCount(p, 5);
  for (bool option : {true, false}) {
    tree->TreeOptions.AutoOptions.Set(treeview::toAutoScrollOnExpand, option);
    // Each round starts collapsed and unscrolled, so only the option decides whether expanding
    // scrolls.
    tree->SetExpanded(p, false);
    tree->SetOffsetY(0);
    ASSERT_TRUE(tree->SetExpanded(p, true));
    EXPECT_EQ(tree->GetDisplayRect(tree->GetLastChild(p)).Bottom == tree->ClientHeight(), option);
    EXPECT_EQ(tree->OffsetY() < 0, option);
  }
}

TEST_F(TreeViewTest, AutoSortOnExpansionAndAutoExpandOnFocus) {
  tree->Header().AddColumn(L"A", 200);
  tree->Header().SetSortColumn(0);
  tree->Header().SetSortDirection(treeview::sdDescending);
  tree->OnCompareNodes = [this](Node* x, Node* y, int, int& r) {
    r = *tree->GetNodeData<int>(x) - *tree->GetNodeData<int>(y);
  };
  Fill(2);
  Node* a = Row(0);
  Node* b = Row(1);
  tree->SetChildCount(a, 3);
  tree->SetChildCount(b, 3);
  // ValidateNode makes each child initialise before Id reads its stored int.
  auto children = [&](Node* p) {
    std::string out;
    for (Node* c = tree->GetFirstChild(p); c; c = tree->GetNextSibling(c)) {
      tree->ValidateNode(c);
      out += Id(c);
    }
    return out;
  };
  tree->TreeOptions.AutoOptions += treeview::toAutoSort;
  ASSERT_TRUE(tree->SetExpanded(a, true));
  // Children 0, 1, 2 come out as 2, 1, 0 because the header sorts column 0 descending.
  EXPECT_EQ(children(a), "210");  // by the header's sort column and direction
  tree->TreeOptions.AutoOptions -= treeview::toAutoSort;
  ASSERT_TRUE(tree->SetExpanded(b, true));
  EXPECT_EQ(children(b), "012");

  // Collapsed, rows 0 and 1 are a and b again; with toAutoExpand focusing b by key opens b and
  // leaves a closed.
  tree->FullCollapse();
  tree->TreeOptions.AutoOptions += treeview::toAutoExpand;
  tree->SetFocus();
  tree->SetFocusedNode(a);
  Key(tree.get(), Qt::Key_Down);
  EXPECT_EQ(tree->FocusedNode(), b);
  EXPECT_TRUE(tree->Expanded(b));
  EXPECT_FALSE(tree->Expanded(a));
}

TEST_F(TreeViewTest, MeasuredRowHeights) {
  Fill(1000);
  std::vector<int> asked;
  tree->OnMeasureItem = [&](TCanvas&, Node* n, int& h) {
    int id = *tree->GetNodeData<int>(n);
    asked.push_back(id);
    // Rows 2 and 900 are 40 high; every other row keeps the height it was given.
    if (id == 2 || id == 900) h = 40;
  };
  Paint();
  EXPECT_TRUE(asked.empty());  // only asked with the option
  tree->TreeOptions.MiscOptions += treeview::toVariableNodeHeight;
  tree->OptionsChanged();
  Paint();
  QCoreApplication::processEvents();
  // Rows 0 and 1 take 36 pixels and row 2 takes 40, so row 3 starts at 76; 41 rows of 18 are
  // needed to pass 800, giving 3 + 41 = 44 measured rows.
  EXPECT_EQ(asked.size(), 44u);  // 0..2, then rows of 18 from y 76 to the bottom
  EXPECT_EQ(tree->GetNodeAt(0, 60), Row(2));
  EXPECT_EQ(tree->GetNodeAt(0, 80), Row(3));
  EXPECT_EQ(tree->GetDisplayRect(Row(3)).Top, 76);
  // Only row 2's extra 22 pixels count so far; row 900 is still unmeasured.
  EXPECT_EQ(tree->verticalScrollBar()->maximum(), 1000 * 18 + 22 + 2 - 800);
  Paint();
  // A second paint measures no node again.
  EXPECT_EQ(asked.size(), 44u);  // once per node

  // A row scrolled to is measured first, so it ends exactly at the bottom.
  ASSERT_TRUE(tree->ScrollIntoView(Row(900), false));
  EXPECT_EQ(tree->NodeHeight(Row(900)), 40);
  EXPECT_EQ(tree->GetDisplayRect(Row(900)).Bottom, tree->ClientHeight());
  Paint();
  EXPECT_EQ(tree->GetNodeAt(0, tree->ClientHeight() - 1), Row(900));

  // Without the option every row is DefaultNodeHeight high again.
  tree->TreeOptions.MiscOptions -= treeview::toVariableNodeHeight;
  tree->OptionsChanged();
  // Turning the option off drops the measured heights: row 2 is 18 high and the content is 1000 *
  // 18 + 2.
  EXPECT_EQ(tree->GetDisplayRect(Row(2)).Height(), 18);
  EXPECT_EQ(tree->ContentHeight(), 1000 * 18 + 2);
}

TEST_F(TreeViewTest, RubberBandAndHintForCutText) {
  Fill(10);
  // Dragging up from the empty space below the rows selects what it spans.
  QPoint below(100, 700);
  // The press at y 700 is below the ten rows (which end at 180), so it hits no node and starts a
  // rubber band that selects rows 6 to 9 and leaves no node focused.
  Send(tree->viewport(), QEvent::MouseButtonPress, below, Qt::LeftButton, Qt::LeftButton);
  Send(tree->viewport(), QEvent::MouseMove, RowPoint(6), Qt::NoButton, Qt::LeftButton);
  Send(tree->viewport(), QEvent::MouseButtonRelease, RowPoint(6), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(tree->SelectedCount(), 4u);  // rows 6..9
  EXPECT_EQ(tree->FocusedNode(), nullptr);

  // A 40-pixel column cuts the long text, so a tooltip request over it shows the whole text.
  tree->Header().AddColumn(L"Narrow", 40);
  tree->OnGetText = [](Node*, int, treeview::TextType, std::wstring& s) {
    s = L"A rather long text";
  };
  QHelpEvent help(QEvent::ToolTip, RowPoint(1), tree->viewport()->mapToGlobal(RowPoint(1)));
  QApplication::sendEvent(tree->viewport(), &help);
  EXPECT_EQ(QToolTip::text(), QString("A rather long text"));
  // At 390 pixels the text fits; the same request then hides the tip.
  tree->Header().SetWidth(0, 390);
  QApplication::sendEvent(tree->viewport(), &help);
  // A hidden tip goes after a short delay of Qt's own.
  EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::text().isEmpty(); }, 5000));
}

TEST_F(TreeViewTest, StateChangeFollowsButtonsPaintingAndThemes) {
  Fill(10);
  std::vector<std::pair<treeview::TreeStateSet, treeview::TreeStateSet>> changes;
  tree->OnStateChange = [&](treeview::TreeStateSet enter, treeview::TreeStateSet leave) {
    changes.emplace_back(enter, leave);
  };
  bool paintingSeen = false;
  // Records whether tsPainting is set while a row's text is painted.
  tree->OnPaintText = [&](TCanvas&, Node*, int, treeview::TextType) {
    paintingSeen = (tree->TreeStates() & treeview::tsPainting) != 0;
  };
  Paint();
  EXPECT_TRUE(paintingSeen);
  EXPECT_FALSE(tree->TreeStates() & treeview::tsPainting);
  using C = std::pair<treeview::TreeStateSet, treeview::TreeStateSet>;
  // A paint produces exactly two state changes: entering tsPainting and leaving it.
  EXPECT_EQ(changes, (std::vector<C>{{treeview::tsPainting, 0}, {0, treeview::tsPainting}}));

  changes.clear();
  tree->ChangeDelay = 0;  // reported on the next turn of the event loop: pending here
  // A press alone sets the button, drag-pending and change-pending states, checked before the
  // release clears them.
  Send(tree->viewport(), QEvent::MouseButtonPress, RowPoint(2), Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(tree->TreeStates() & treeview::tsLeftButtonDown);
  EXPECT_TRUE(tree->TreeStates() & treeview::tsOLEDragPending);
  EXPECT_TRUE(tree->TreeStates() & treeview::tsChangePending);
  Send(tree->viewport(), QEvent::MouseButtonRelease, RowPoint(2), Qt::LeftButton, Qt::NoButton);
  tree->FlushChange();
  // After release and flush only theme states may remain.
  EXPECT_EQ(tree->TreeStates() & ~(treeview::tsUseThemes | treeview::tsUseExplorerTheme), 0u);
  ASSERT_FALSE(changes.empty());
  EXPECT_TRUE(changes.front().first & treeview::tsLeftButtonDown);

  // A zero delay still reports, once the click's events are over.
  int reported = 0;
  tree->OnChange = [&](Node*) { ++reported; };
  // With a zero delay the click reports nothing synchronously; one turn of the event loop delivers
  // exactly one report.
  Click(tree->viewport(), RowPoint(4));
  EXPECT_EQ(reported, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(reported, 1);
  tree->ChangeDelay = 20;

  // Theme states mirror the options.
  struct Case {
    bool themeAware, explorer;
    treeview::TreeStateSet states;
  } cases[] = {{false, false, 0},
               {true, false, treeview::tsUseThemes},
               {true, true, treeview::tsUseThemes | treeview::tsUseExplorerTheme}};
  // Each option combination is applied with OptionsChanged and must show up as the matching theme
  // states.
  for (const Case& c : cases) {
    tree->TreeOptions.PaintOptions.Set(treeview::toThemeAware, c.themeAware);
    tree->TreeOptions.PaintOptions.Set(treeview::toUseExplorerTheme, c.explorer);
    tree->OptionsChanged();
    EXPECT_EQ(tree->TreeStates() & (treeview::tsUseThemes | treeview::tsUseExplorerTheme),
              c.states);
  }
}

// Drags over the tree scroll it near an edge and open collapsed nodes they
// rest on, each only with its option.
TEST_F(TreeViewTest, DragOverAutoScrollsAndExpands) {
  Fill(100);
  // Zero delays and a 5 ms interval make the scroll and expand timers fire promptly.
  tree->AutoScrollDelay = 0;
  tree->AutoScrollInterval = 5;
  tree->AutoExpandDelay = 0;
  tree->OnDragOver = [](const QMimeData*, TShiftState, treeview::DragState, TPoint,
                        Qt::DropAction& effect, bool& accept) {
    effect = Qt::CopyAction;
    accept = true;
  };
  QMimeData data;
  data.setText("x");
  // Sends the entry and the move at the same point, so every call starts a fresh drag over the
  // tree.
  auto dragTo = [&](QPoint pos) {
    // Qt hands moves only to the widget that accepted the drag's entry.
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &move);
  };
  auto leave = [&] {
    QDragLeaveEvent e;
    QApplication::sendEvent(tree->viewport(), &e);
  };
  struct Case {
    bool option;
    int y;
    bool scrolls;
  } cases[] = {
      {true, 795, true},    // bottom border
      {false, 795, false},  // option off
      {true, 400, false},   // middle of the view
  };
  // Each case starts unscrolled; y 795 lies within a few pixels of the 800-pixel bottom edge, y
  // 400 in the middle.
  for (const Case& c : cases) {
    tree->TreeOptions.AutoOptions.Set(treeview::toAutoScroll, c.option);
    tree->SetOffsetY(0);
    dragTo(QPoint(100, c.y));
    if (c.scrolls) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return tree->OffsetY() < 0; }, 5000)) << c.y;
    } else {
      // Without scrolling no scroll timer may even be running.
      EXPECT_FALSE(tree->Timers().scroll) << c.option << " " << c.y;
      EXPECT_EQ(tree->OffsetY(), 0) << c.option << " " << c.y;
    }
    leave();
  }
  // Leaving stops the scrolling.
  EXPECT_FALSE(tree->Timers().scroll);
  EXPECT_FALSE(tree->TreeStates() & (treeview::tsScrolling | treeview::tsScrollPending));

  // A collapsed parent under the pointer opens.
  tree->SetOffsetY(0);
  Node* parent = Row(1);
  tree->SetChildCount(parent, 3);
  tree->TreeOptions.AutoOptions -= treeview::toAutoScroll;
  dragTo(RowPoint(1));
  EXPECT_TRUE(QTest::qWaitFor([&] { return tree->Expanded(parent); }, 5000));
  leave();
  // With the option removed no expand timer starts and the parent stays collapsed.
  tree->TreeOptions.AutoOptions -= treeview::toAutoDropExpand;
  tree->SetExpanded(parent, false);
  dragTo(RowPoint(1));
  EXPECT_FALSE(tree->Timers().expand);
  EXPECT_FALSE(tree->Expanded(parent));
  leave();
}

TEST_F(TreeViewTest, MiddleButtonPansOnlyWithWheelPanning) {
  Fill(1000);
  QPoint start(200, 400);
  for (bool option : {false, true}) {
    tree->TreeOptions.MiscOptions.Set(treeview::toWheelPanning, option);
    // Starting far from either end leaves room to scroll in both directions.
    tree->SetOffsetY(-5000);
    Send(tree->viewport(), QEvent::MouseButtonPress, start, Qt::MiddleButton, Qt::MiddleButton);
    // Moving 100 pixels below the press point pans downwards, making the offset more negative, but
    // only when toWheelPanning is set.
    Send(tree->viewport(), QEvent::MouseMove, start + QPoint(0, 100), Qt::NoButton,
         Qt::MiddleButton);
    if (option) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return tree->OffsetY() < -5000; }, 5000));
    } else {
      EXPECT_FALSE(tree->Timers().pan);
      EXPECT_EQ(tree->OffsetY(), -5000);
    }
    EXPECT_EQ((tree->TreeStates() & treeview::tsWheelPanning) != 0, option);
    // Press, move, release: panning ends with the release.
    Send(tree->viewport(), QEvent::MouseButtonRelease, start + QPoint(0, 100), Qt::MiddleButton,
         Qt::NoButton);
    EXPECT_FALSE(tree->TreeStates() & treeview::tsWheelPanning);
  }
  // A click leaves panning on until the next press, which selects nothing.
  Click(tree->viewport(), start, Qt::MiddleButton);
  EXPECT_TRUE(tree->TreeStates() & treeview::tsWheelPanning);
  Click(tree->viewport(), start);
  EXPECT_FALSE(tree->TreeStates() & treeview::tsWheelPanning);
  EXPECT_EQ(tree->SelectedCount(), 0u);
}

TEST_F(TreeViewTest, WithoutColumnsRowsScrollHorizontallyUncut) {
  Fill(3);
  // 120 wide letters are far wider than the 400-pixel client area, so the horizontal range exceeds
  // 400.
  std::wstring text(120, L'W');
  tree->OnGetText = [&](Node*, int, treeview::TextType, std::wstring& s) { s = text; };
  // Black text on white makes drawn letters show as dark pixels.
  tree->Color = clWhite;
  tree->Font.Color = clBlack;
  tree->OptionsChanged();
  Paint();
  QCoreApplication::processEvents();  // the range is set after the paint
  int range = tree->horizontalScrollBar()->maximum();
  EXPECT_GT(range, 400);
  EXPECT_EQ(range, tree->ContentWidth() - tree->ClientWidth());
  // Scrolled to the end, the text's last letters are drawn: no ellipsis
  // cut it at the old client edge.
  tree->SetOffsetX(-range);
  QImage img = Paint();
  bool ink = false;
  // Looks for a dark pixel in the first row between x 300 and 390, where the last letters land
  // only if the text was drawn uncut.
  for (int x = 300; x < 390 && !ink; ++x)
    for (int y = 0; y < 18 && !ink; ++y) ink = img.pixelColor(x, y).lightness() < 128;
  EXPECT_TRUE(ink);
  // Short texts again: the range shrinks with the next full paint.
  text = L"short";
  tree->Invalidate();
  Paint();
  QCoreApplication::processEvents();
  // Once no text is wider than the view, the range drops to 0 and the offset is pulled back to 0.
  EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(tree->OffsetX(), 0);
}

// Three columns 100, 80 and 80 wide, with column 0 limited to 60..150; the header becomes visible
// and header callbacks are logged into the fixture's log.
class HeaderTest : public TreeViewTest {
 protected:
  void SetUp() override {
    TreeViewTest::SetUp();
    auto& h = tree->Header();
    h.AddColumn(L"Name", 100);
    h.AddColumn(L"Size", 80);
    h.AddColumn(L"Date", 80);
    h.SetMinWidth(0, 60);
    h.SetMaxWidth(0, 150);
    // Options are copied, edited and applied as a whole through SetOptions.
    auto o = h.Options;
    o += treeview::hoVisible;
    o += treeview::hoDblClickResize;
    o += treeview::hoRestrictDrag;
    h.SetOptions(o);
    Fill(5);
    tree->OnBeforeColumnWidthTracking = [this](int c, TShiftState) {
      log.push_back("Before" + std::to_string(c));
    };
    tree->OnColumnWidthTracking = [this](int c, TShiftState, TPoint&, TPoint, bool&) {
      log.push_back("Tracking" + std::to_string(c));
    };
    tree->OnAfterColumnWidthTracking = [this](int c) {
      log.push_back("After" + std::to_string(c));
    };
    tree->OnHeaderClick = [this](int c, TMouseButton, TShiftState) {
      log.push_back("Click" + std::to_string(c));
    };
    tree->OnColumnWidthDblClickResize = [this](int c, TShiftState, TPoint, bool&) {
      log.push_back("DblClickResize" + std::to_string(c));
    };
  }
  // The header as a widget, so header tests can send events to it directly.
  QWidget* H() { return &tree->Header(); }
};

TEST_F(HeaderTest, DividerDragTracksClampsAndIsNoClick) {
  ASSERT_TRUE(H()->isVisible());
  // The divider between columns 0 and 1 at x 100, inside the header band.
  QPoint d(100, 8);
  Send(H(), QEvent::MouseButtonPress, d, Qt::LeftButton, Qt::LeftButton);
  Send(H(), QEvent::MouseMove, d + QPoint(20, 0), Qt::NoButton, Qt::LeftButton);
  Send(H(), QEvent::MouseMove, d + QPoint(200, 0), Qt::NoButton, Qt::LeftButton);
  Send(H(), QEvent::MouseButtonRelease, d + QPoint(200, 0), Qt::LeftButton, Qt::NoButton);
  // One Before, a Tracking per move and one After; the 200-pixel drag is clamped to the maximum of
  // 150, so column 1 now starts at 150.
  EXPECT_EQ(log, (std::vector<std::string>{"Before0", "Tracking0", "Tracking0", "After0"}));
  EXPECT_EQ(tree->Header().Column(0).Width, 150);  // clamped to the maximum
  EXPECT_EQ(tree->Header().ColumnLeft(1), 150);

  log.clear();
  // x 200 lies inside column 1 (150 to 230), so a plain click reports column 1.
  Click(H(), QPoint(200, 8));
  EXPECT_EQ(log, (std::vector<std::string>{"Click1"}));

  // A column moved by dragging: no click, and a drop outside the band is refused.
  log.clear();
  Send(H(), QEvent::MouseButtonPress, QPoint(200, 8), Qt::LeftButton, Qt::LeftButton);
  Send(H(), QEvent::MouseMove, QPoint(280, 8), Qt::NoButton, Qt::LeftButton);
  // Releasing at y 60, outside the header band, refuses the move because of hoRestrictDrag; column
  // 1 keeps position 1.
  Send(H(), QEvent::MouseButtonRelease, QPoint(280, 60), Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(tree->Header().Column(1).Position, 1);
  Send(H(), QEvent::MouseButtonPress, QPoint(200, 8), Qt::LeftButton, Qt::LeftButton);
  Send(H(), QEvent::MouseMove, QPoint(280, 8), Qt::NoButton, Qt::LeftButton);
  // Released inside the band at x 280, beyond column 2's middle, column 1 moves to position 2;
  // neither drag counts as a click.
  Send(H(), QEvent::MouseButtonRelease, QPoint(280, 8), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(tree->Header().Column(1).Position, 2);
  EXPECT_TRUE(log.empty());
}

TEST_F(HeaderTest, DoubleClickFitsAndHeightAndGlyph) {
  auto& h = tree->Header();
  h.SetWidth(0, 150);
  // A double-click on the divider at 150 reports the resize and fits column 0 to its widest text,
  // no narrower than its minimum of 60.
  Send(H(), QEvent::MouseButtonDblClick, QPoint(150, 8), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(log, (std::vector<std::string>{"DblClickResize0"}));
  EXPECT_LT(h.Column(0).Width, 150);  // "Row 4" is narrow
  EXPECT_GE(h.Column(0).Width, 60);

  // Heights are kept within 17..40: 5 becomes 17 and 99 becomes 40.
  h.SetHeight(5);
  EXPECT_EQ(h.Height(), 17);
  h.SetHeight(99);
  EXPECT_EQ(h.Height(), 40);

  QImage plain = H()->grab().toImage();
  h.SetSortColumn(1);
  QImage sorted = H()->grab().toImage();
  // 10 pixels in from column 1's right edge, 150 + 80 - 10 = 220, where the sort glyph is looked
  // for.
  int c1 = h.ColumnLeft(1) + h.Column(1).Width - 10;
  auto differs = [&](int x0, int x1) {
    for (int x = x0; x < x1; ++x)
      for (int y = 0; y < plain.height(); ++y)
        if (plain.pixel(x, y) != sorted.pixel(x, y)) return true;
    return false;
  };
  EXPECT_TRUE(differs(c1 - 5, c1 + 8));
  h.SetSortDirection(treeview::sdDescending);
  QImage down = H()->grab().toImage();
  EXPECT_NE(down, sorted);

  // Bad indexes are harmless.
  h.SetWidth(7, 10);
  EXPECT_EQ(h.Column(-1).Width, 50);
  h.SetSortColumn(42);
  EXPECT_EQ(h.SortColumn(), treeview::NoColumn);
}

TEST_F(HeaderTest, HotTrackingAndHeightByMouse) {
  auto& h = tree->Header();
  auto o = h.Options;
  o += treeview::hoHotTrack;
  o += treeview::hoHeightResize;
  o += treeview::hoHeightDblClickResize;
  h.SetOptions(o);
  // Red makes the hot caption easy to find in a grabbed image.
  tree->Colors.HeaderHotColor = clRed;
  QImage cold = H()->grab().toImage();
  // A move without buttons over column 0 makes only that caption hot; a Leave event makes it cold
  // again.
  Send(H(), QEvent::MouseMove, QPoint(30, 8), Qt::NoButton, Qt::NoButton);
  QImage hot = H()->grab().toImage();
  auto reddish = [](const QImage& img, int x0, int x1) {
    for (int x = x0; x < x1; ++x)
      for (int y = 0; y < img.height(); ++y) {
        QColor c = img.pixelColor(x, y);
        if (c.red() > 150 && c.green() < 100 && c.blue() < 100) return true;
      }
    return false;
  };
  EXPECT_FALSE(reddish(cold, 0, 100));
  EXPECT_TRUE(reddish(hot, 0, 100));     // the caption under the pointer
  EXPECT_FALSE(reddish(hot, 100, 260));  // the others stay as they were
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(H(), &leave);
  EXPECT_FALSE(reddish(H()->grab().toImage(), 0, 100));

  // The bottom edge drags the height, kept in 17..40; no click results.
  struct Case {
    int dy, height;
  } cases[] = {{6, 25}, {100, 40}, {-100, 17}};
  for (const Case& c : cases) {
    h.SetHeight(19);
    QPoint edge(50, h.Height() - 1);
    Send(H(), QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
    Send(H(), QEvent::MouseMove, edge + QPoint(0, c.dy), Qt::NoButton, Qt::LeftButton);
    Send(H(), QEvent::MouseButtonRelease, edge + QPoint(0, c.dy), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(h.Height(), c.height) << c.dy;
    EXPECT_EQ(H()->height(), c.height);
    EXPECT_EQ(tree->viewport()->geometry().top(), c.height);
  }
  // No height drag produced a click or column tracking report.
  EXPECT_TRUE(log.empty());
  // A double-click on the bottom edge resets the height to DefaultHeight.
  Send(H(), QEvent::MouseButtonDblClick, QPoint(50, h.Height() - 1), Qt::LeftButton,
       Qt::LeftButton);
  EXPECT_EQ(h.Height(), h.DefaultHeight);
}

}  // namespace
