// The form layer's own behaviour: visibility flag, alignment, splitters,
// closing, key and wheel dispatch, speed-button groups, focus, owner-drawn
// tabs and the exception guard.
#include <stdexcept>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "platform/forms/ActnList.h"
#include "platform/forms/Components.h"
#include "platform/forms/DialogRecorder.h"
#include "platform/forms/Forms.h"
#include "platform/forms/FormsTestApp.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "core/TextCodec.h"

using namespace core;
using namespace canvas;
using namespace forms;

using namespace formstest;

namespace {

// Shortens the many bounds checks below to one call.
TRect Rect(TControl* c) { return c->BoundsRect(); }

// Takes the global position from the caller instead of mapping it, because a splitter moves under
// the cursor during a drag, so each step's local point must be worked out from a fixed global
// path.
void MouseAt(QWidget* w, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(local), QPointF(global), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

}  // namespace

// Visible reports the layer's flag, not Qt's isVisible: on a form never shown, an unhidden panel
// still reports true and a hidden one false.
TEST(Layer, VisibleIsTheLayersOwnFlag) {
  TForm form;
  auto* hidden = new TPanel(&form);
  auto* shown = new TPanel(&form);
  hidden->Hide();
  // Qt calls every child of a never-shown window invisible.
  EXPECT_FALSE(hidden->Visible());
  EXPECT_TRUE(shown->Visible());
  EXPECT_FALSE(form.Visible());

  form.SetBounds(0, 0, 200, 100);
  form.Show();
  // Created only after the form is shown, so Showing checks that a new child of a shown parent is
  // put on screen at once.
  auto* late = new TPanel(shown);
  EXPECT_TRUE(late->Visible());
  EXPECT_TRUE(late->Showing()) << "a child created under a shown parent must be shown";
  EXPECT_FALSE(hidden->Showing());
  form.Hide();
}

// Trace on a 400x300 form: top1 takes 0..20, top2 20..50, bottom 260..300, left is 50 wide between
// 50 and 260, and client fills 50..400 by 50..260. Hiding top1 moves everything up by 20.
TEST(Layer, AlignByCreationOrderSkippingHidden) {
  TForm form;
  auto* top1 = new TPanel(&form);
  auto* top2 = new TPanel(&form);
  auto* bottom = new TPanel(&form);
  auto* left = new TPanel(&form);
  auto* client = new TPanel(&form);
  top1->SetHeight(20);
  top2->SetHeight(30);
  bottom->SetHeight(40);
  left->SetWidth(50);
  // Client first: the order of creation decides, not the order of Align.
  client->SetAlign(alClient);
  left->SetAlign(alLeft);
  bottom->SetAlign(alBottom);
  top2->SetAlign(alTop);
  top1->SetAlign(alTop);
  form.SetBounds(0, 0, 400, 300);

  EXPECT_EQ(Rect(top1), TRect(0, 0, 400, 20));
  EXPECT_EQ(Rect(top2), TRect(0, 20, 400, 50));
  EXPECT_EQ(Rect(bottom), TRect(0, 260, 400, 300));
  EXPECT_EQ(Rect(left), TRect(0, 50, 50, 260));
  EXPECT_EQ(Rect(client), TRect(50, 50, 400, 260));

  top1->Hide();
  EXPECT_EQ(Rect(top2), TRect(0, 0, 400, 30));
  EXPECT_EQ(Rect(left), TRect(0, 30, 50, 260));
  EXPECT_EQ(Rect(client), TRect(50, 30, 400, 260));

  // Nested containers follow at once, before the window was ever shown.
  auto* inner = new TPanel(client);
  inner->SetAlign(alClient);
  // Client is 350 by 230 after top1 is hidden (400-50 wide, 260-30 high), so an alClient child
  // fills exactly that from its own origin.
  EXPECT_EQ(Rect(inner), TRect(0, 0, 350, 230));
}

// Hides a control when the watched widget is resized, as a custom scroll
// bar does when its list grows tall enough to show every row.
class HideOnResize : public QObject {
 public:
  // Keeps the control without owning it; the control must outlive the filter.
  explicit HideOnResize(TControl* target) : target_(target) {}
  bool eventFilter(QObject*, QEvent* event) override {
    // The Visible check makes it hide the target only once, and returning false lets the resize
    // still reach the watched widget.
    if (event->type() == QEvent::Resize && target_->Visible()) target_->SetVisible(false);
    return false;
  }

 private:
  TControl* target_;
};

TEST(Layer, AControlHiddenWhileItsParentAlignsGivesUpItsSpace) {
  TForm form;
  // A page whose size the toolkit sets (as a tab widget does its pages):
  // only its own resize event aligns it.
  auto* page = new TPanel(&form);
  auto* bar = new TPanel(page);
  auto* list = new TPanel(page);
  bar->SetWidth(14);
  bar->SetAlign(alRight);
  list->SetAlign(alClient);
  form.SetBounds(0, 0, 400, 300);
  form.Show();
  // Resizing the Qt widget directly, as a tab widget would, bypasses the layer's bounds; the list
  // then gets 200 minus the 14-wide bar.
  page->Widget()->resize(200, 100);
  ASSERT_EQ(Rect(list), TRect(0, 0, 186, 100));
  HideOnResize hide(bar);
  list->Widget()->installEventFilter(&hide);
  // The list's resize during alignment hides the bar, and the list must then take the whole
  // 300x200, so the layer has to align again after a hide that happens mid-alignment.
  page->Widget()->resize(300, 200);
  EXPECT_FALSE(bar->Visible());
  EXPECT_EQ(Rect(list), TRect(0, 0, 300, 200));
  form.Hide();
}

TEST(Layer, SplitterResizesItsNeighbourWithinLimits) {
  TForm form;
  auto* left = new TPanel(&form);
  left->SetWidth(100);
  left->SetAlign(alLeft);
  auto* splitter = new TSplitter(&form, alLeft);
  auto* client = new TPanel(&form);
  client->SetAlign(alClient);
  form.SetBounds(0, 0, 400, 300);
  // The splitter, aligned left and created after the left panel, resizes that panel.
  ASSERT_EQ(splitter->Neighbour(), left);
  int moved = 0;
  splitter->OnMoved = [&](TObject*) { ++moved; };

  // Presses one pixel into the splitter, moves in three equal global steps and releases at start
  // plus dx.
  auto drag = [&](int dx) {
    const QPoint start = splitter->mapToGlobal(QPoint(1, 10));
    MouseAt(splitter, QEvent::MouseButtonPress, QPoint(1, 10), start, Qt::LeftButton);
    for (int step = 1; step <= 3; ++step) {
      const QPoint g = start + QPoint(dx * step / 3, 0);
      MouseAt(splitter, QEvent::MouseMove, splitter->mapFromGlobal(g), g, Qt::LeftButton);
    }
    const QPoint end = start + QPoint(dx, 0);
    MouseAt(splitter, QEvent::MouseButtonRelease, splitter->mapFromGlobal(end), end, Qt::NoButton);
  };

  // Trace: the left panel grows from 100 to 130, the splitter starts where it ends, and the client
  // starts at 133, three pixels further on.
  drag(30);
  EXPECT_EQ(left->Width(), 130);
  EXPECT_EQ(splitter->Left(), 130);
  EXPECT_EQ(client->Left(), 133);
  EXPECT_EQ(moved, 1) << "OnMoved once per drag";

  // A drag of -500 stops at a left width of 30 and one of 1000 leaves the client 30 wide; with the
  // first drag that makes three OnMoved calls, one per drag.
  drag(-500);
  EXPECT_EQ(left->Width(), 30) << "MinSize";
  drag(1000);
  EXPECT_EQ(client->Width(), 30) << "the client keeps MinSize too";
  EXPECT_EQ(moved, 3);
}

TEST(Layer, CloseAsksTheFormAndClosingTheMainFormEndsTheApplication) {
  TForm form;
  form.Show();
  bool allow = false;
  int closes = 0;
  form.OnCloseQuery = [&](TObject*, bool& canClose) { canClose = allow; };
  form.OnClose = [&](TObject*, TCloseAction& action) {
    ++closes;
    EXPECT_EQ(action, caHide);
  };
  // OnCloseQuery refuses, so neither the layer's Close nor Qt's own close hides the form or
  // reaches OnClose.
  form.Close();
  form.close();  // as the window manager asks
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(closes, 0);

  allow = true;
  form.Close();
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(closes, 1);

  // Closing the form set as main form terminates the application; the flag is cleared afterwards
  // so that later tests can still call Run.
  Application->SetMainForm(&form);
  form.Show();
  form.Close();
  EXPECT_TRUE(Application->Terminated());
  Application->SetMainForm(nullptr);
  Application->ClearTerminated();
}

TEST(Layer, ApplicationEventsFollowTheMainFormsWindowState) {
  TForm form;
  TApplicationEvents events(nullptr);
  std::vector<std::string> log;
  events.OnMinimize = [&](TObject*) { log.push_back("minimize"); };
  events.OnRestore = [&](TObject*) { log.push_back("restore"); };
  TForm other;
  other.Show();
  // A minimized form that is not the main form must not fire OnMinimize, so the log holds only the
  // main form's minimize and restore.
  other.SetWindowState(wsMinimized);  // not the main form
  Application->SetMainForm(&form);
  form.Show();
  Application->Minimize();
  EXPECT_EQ(form.WindowState(), wsMinimized);
  Application->Restore();
  EXPECT_EQ(log, (std::vector<std::string>{"minimize", "restore"}));
  Application->SetMainForm(nullptr);
  form.Hide();
  other.Hide();
}

TEST(Layer, TerminateBeforeRunReturnsAtOnce) {
  bool blocked = false;
  // Only fires when Run does not return by itself.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    blocked = true;
    QCoreApplication::exit(0);
  });
  guard.start(2000);
  Application->Terminate();
  Application->Run();
  EXPECT_FALSE(blocked);
  Application->ClearTerminated();
}

TEST(Layer, ShowModalEndsWithModalResult) {
  TForm dialog;
  auto* ok = new TButton(&dialog);
  ok->ModalResult = mrOk;
  // The click runs inside ShowModal's loop, and the button's ModalResult becomes the form's result
  // and hides the form.
  QTimer::singleShot(0, [&] { ok->click(); });
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  EXPECT_FALSE(dialog.Visible());
}

TEST(Layer, KeyDispatchOrder) {
  TForm form;
  auto* panel = new TPanel(&form);
  panel->SetAlign(alClient);
  auto* edit = new QLineEdit;
  panel->InsertPlain(edit);
  form.SetBounds(0, 0, 200, 100);
  form.Show();
  edit->setFocus();

  auto* menu = new TPopupMenu(&form);
  auto* item = new TMenuItem(menu);
  menu->Items()->Add(item);
  item->SetShortCut(ShortCut(Qt::Key_K, ssCtrl));
  int itemClicks = 0;
  item->OnClick = [&](TObject*) { ++itemClicks; };
  panel->SetPopupMenu(menu);

  auto* actions = new TActionList(&form);
  auto* action = new TAction(actions);
  action->SetShortCut(ShortCut(Qt::Key_L, ssCtrl));
  int executed = 0;
  action->OnExecute = [&](TObject*) { ++executed; };

  std::vector<int> seen;
  form.OnShortCut = [&](int key, TShiftState shift, bool& handled) {
    seen.push_back(key);
    // Only F4 and Shift+Tab count as handled, so every other key must go on down the dispatch
    // order.
    handled = key == Qt::Key_F4 || (key == Qt::Key_Tab && shift == TShiftState(ssShift));
  };

  // The parent's popup-menu shortcut wins over the form's handler.
  EXPECT_TRUE(Key(edit, Qt::Key_K, Qt::ControlModifier));
  EXPECT_EQ(itemClicks, 1);
  EXPECT_TRUE(seen.empty());

  // Handled by the form: the focused control never sees it.
  QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
  QApplication::sendEvent(edit, &f4);
  EXPECT_EQ(seen.back(), Qt::Key_F4);
  // Backtab is Shift+Tab to the form.
  Key(edit, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(seen.back(), Qt::Key_Tab);

  // Left unhandled: an enabled action's shortcut, then the control itself.
  Key(edit, Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(executed, 1);
  action->SetEnabled(false);
  Key(edit, Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(executed, 1);

  // A plain 'a' with text is shown to the form first, left unhandled, and then typed into the
  // edit.
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(edit, &a);
  EXPECT_EQ(seen.back(), Qt::Key_A);
  EXPECT_EQ(edit->text(), QStringLiteral("a"));
  form.Hide();
}

TEST(Layer, FormSeesEveryWheelTurnFirst) {
  TForm form;
  auto* panel = new TPanel(&form);
  auto* label = new TLabel(panel);
  int turns = 0;
  int lastDelta = 0;
  // Handled only with Ctrl held, so the first turn (from the label, with Ctrl) stops at the form
  // and the second (from the panel) does not; the form is still called for both, and 120 is the
  // last delta.
  form.OnMouseWheel = [&](TObject*, TShiftState shift, int delta, TPoint, bool& handled) {
    ++turns;
    lastDelta = delta;
    handled = shift.Contains(ssCtrl);
  };
  Wheel(label, -120, Qt::ControlModifier);
  Wheel(panel, 120);
  EXPECT_EQ(turns, 2);
  EXPECT_EQ(lastDelta, 120);
}

// A press on a control that handles the mouse stays with it; a press on a
// control without handlers goes on to the panel behind (whose press may
// start a window move).
TEST(Layer, AControlThatHandlesTheMouseKeepsItsPress) {
  TForm form;
  form.SetBounds(0, 0, 300, 100);
  auto* panel = new TPanel(&form);
  panel->SetBounds(0, 0, 300, 100);
  auto* handled = new TPaintBox(panel);
  handled->SetBounds(10, 10, 50, 50);
  auto* clicked = new TLabel(panel);
  clicked->SetBounds(100, 10, 50, 50);
  auto* bare = new TPaintBox(panel);
  bare->SetBounds(200, 10, 50, 50);
  int panelPresses = 0, boxPresses = 0, clicks = 0;
  panel->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++panelPresses; };
  handled->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++boxPresses; };
  clicked->OnClick = [&](TObject*) { ++clicks; };
  form.Show();
  // Real window events go through Qt's hit testing, so the child under each point receives the
  // press; the form must be exposed first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 5000));
  QWindow* window = form.windowHandle();

  for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton})
    QTest::mouseClick(window, button, {}, QPoint(30, 30));
  QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(30, 30));
  // Left click, right click and double click each press the handled box, so at least three presses
  // reach it.
  EXPECT_GE(boxPresses, 3);
  // The label has only OnClick, yet that is enough for it to keep its press, so the panel behind
  // it sees none.
  QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(120, 30));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(panelPresses, 0);
  // A paint box with no mouse handlers lets its press through to the panel.
  QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(220, 30));
  EXPECT_EQ(panelPresses, 1);
}

TEST(Layer, SpeedButtonGroups) {
  TForm form;
  auto* a = new TSpeedButton(&form);
  auto* b = new TSpeedButton(&form);
  auto* plain = new TSpeedButton(&form);
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };

  // a and b share group 1: pressing b raises a, pressing b again keeps it down, and only with
  // AllowAllUp does a click raise it; all three clicks on b run OnClick.
  a->Click();
  EXPECT_TRUE(a->Down());
  b->Click();
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down()) << "one button of a group is down";
  b->Click();
  EXPECT_TRUE(b->Down()) << "a down button stays down without AllowAllUp";
  b->SetAllowAllUp(true);
  b->Click();
  EXPECT_FALSE(b->Down());
  EXPECT_EQ(clicks, 3);

  // A button with no group springs back after a click but stays down when set down in code.
  plain->Click();
  EXPECT_FALSE(plain->Down()) << "without a group a click does not keep it down";
  plain->SetDown(true);
  EXPECT_TRUE(plain->Down());
}

TEST(Layer, ContainersSeeFocusEnterAndLeaveTheirSubtree) {
  TForm form;
  auto* left = new TPanel(&form);
  left->SetAlign(alLeft);
  left->SetWidth(100);
  auto* right = new TPanel(&form);
  right->SetAlign(alClient);
  auto* e1 = new QLineEdit;
  auto* e2 = new QLineEdit;
  left->InsertPlain(e1);
  right->InsertPlain(e2);
  std::vector<std::string> log;
  left->OnEnter = [&](TObject*) { log.push_back("enter left"); };
  left->OnExit = [&](TObject*) { log.push_back("exit left"); };
  right->OnEnter = [&](TObject*) { log.push_back("enter right"); };
  right->OnExit = [&](TObject*) { log.push_back("exit right"); };
  form.SetBounds(0, 0, 300, 100);
  form.Show();
  // The window must be active for setFocus to deliver focus events; pumping lets the offscreen
  // platform make it active.
  QApplication::setActiveWindow(&form);
  Pump();
  ASSERT_TRUE(form.isActiveWindow());

  e1->setFocus();
  log.clear();
  e2->setFocus();
  e1->setFocus();
  // Each move of focus reports the exit of the old subtree before the entry of the new one.
  EXPECT_EQ(log,
            (std::vector<std::string>{"exit left", "enter right", "exit right", "enter left"}));
  form.Hide();
}

TEST(Layer, OwnerDrawnTabsArePaintedByTheHandler) {
  TForm form;
  auto* pc = new TPageControl(&form);
  pc->SetAlign(alClient);
  auto* one = new TTabSheet(pc);
  one->SetCaption(L"One");
  auto* two = new TTabSheet(pc);
  two->SetCaption(L"Two");
  form.SetBounds(0, 0, 300, 120);
  // Tabs follow the order the sheets were created in, and the second sheet reports page index 1.
  EXPECT_EQ(pc->tabText(1), QStringLiteral("Two"));
  EXPECT_EQ(two->PageIndex(), 1);

  std::vector<std::pair<int, bool>> drawn;
  pc->OnDrawTab = [&](TObject* control, int index, const TRect& rect, bool active) {
    EXPECT_EQ(control, static_cast<TObject*>(pc));
    ASSERT_NE(pc->Canvas(), nullptr);
    pc->Canvas()->Brush.Color = active ? clRed : clBlue;
    pc->Canvas()->FillRect(rect);
    drawn.emplace_back(index, active);
  };
  // Grabbing paints the control without showing it; while owner drawing is off the handler must
  // not be called.
  pc->grab();
  EXPECT_TRUE(drawn.empty()) << "not owner-drawn yet";
  pc->SetOwnerDraw(true);
  const QImage bar = pc->tabBar()->grab().toImage();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0], std::make_pair(0, true));
  EXPECT_EQ(drawn[1], std::make_pair(1, false));
  const QRect r0 = pc->tabBar()->tabRect(0);
  // Tab 0 is the active one, so the handler filled its rectangle red and its centre pixel shows
  // it.
  EXPECT_EQ(bar.pixelColor(r0.center()), QColor(Qt::red));
}

// The box's caption is the application name, which the test environment sets.
TEST(Layer, ThrowingHandlerGivesOneErrorBoxAndTheProgramGoesOn) {
  DialogRecorder boxes;
  TForm form;
  auto* button = new TButton(&form);
  int runs = 0;
  button->OnClick = [&](TObject*) {
    ++runs;
    throw std::runtime_error("boom");
  };
  button->click();
  Pump();
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, L"boom");
  EXPECT_EQ(boxes.Boxes()[0].caption, L"Quorvel");
  EXPECT_EQ(boxes.Boxes()[0].Icon(), MB_ICONERROR);
  EXPECT_EQ(boxes.Boxes()[0].Buttons(), MB_OK);

  // Each failing click gives its own box once the previous one has been shown.
  button->click();
  EXPECT_EQ(runs, 2);
  // A second failure before the first box is up is counted, not shown.
  button->click();
  const int suppressed = Application->SuppressedExceptions();
  Pump();
  EXPECT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(suppressed, 1);
}

namespace {

// A plain widget whose event handling throws what it is given.
class ThrowingWidget : public QWidget {
 public:
  std::function<void()> thrower;

 protected:
  bool event(QEvent* e) override {
    // Throws only for QEvent::User, so ordinary events during construction and destruction are
    // untouched.
    if (e->type() == QEvent::User) thrower();
    return QWidget::event(e);
  }
};

}  // namespace

// A std::exception shows its what() text; anything else shows a fixed message.
TEST(Layer, GuardCatchesWhatEscapesAnyEvent) {
  // Not only the layer's handlers: anything thrown inside an event.
  const struct {
    std::function<void()> thrower;
    std::wstring text;
  } cases[] = {
      {[] { throw std::runtime_error("disk gone"); }, L"disk gone"},
      {[] { throw 42; }, L"Unknown exception."},
  };
  for (const auto& c : cases) {
    DialogRecorder boxes;
    ThrowingWidget w;
    w.thrower = c.thrower;
    QEvent e(QEvent::User);
    QApplication::sendEvent(&w, &e);
    // The box is posted, not shown during sendEvent, so no box exists until events are pumped.
    EXPECT_TRUE(boxes.Boxes().empty()) << "shown after the event, not inside it";
    Pump();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, c.text);
    EXPECT_EQ(boxes.Boxes()[0].Icon(), MB_ICONERROR);
  }
}

TEST(Layer, ClickHandlerMayDeleteItsOwnControl) {
  TForm form;
  auto* button = new TButton(&form);
  button->SetBounds(0, 0, 80, 24);
  form.SetBounds(0, 0, 100, 40);
  form.Show();
  // QPointer becomes null when the button is deleted, which shows the deletion really happened.
  QPointer<QWidget> alive(button);
  int ups = 0;
  button->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++ups; };
  // The handler deletes the button during its own mouse release, so the OnMouseUp that would
  // follow must not run.
  button->OnClick = [&](TObject*) { delete button; };
  Click(button, QPoint(10, 10));
  EXPECT_TRUE(alive.isNull());
  EXPECT_EQ(ups, 0) << "nothing runs on a deleted control";
  form.Hide();
}

TEST(Layer, MemoKeepsEmptyLines) {
  TForm form;
  auto* memo = new TMemo(&form);
  EXPECT_EQ(memo->LineCount(), 0);
  // An empty first line is a line: the next one goes below it.
  const struct {
    std::vector<std::wstring> lines;
    std::wstring text;
  } cases[] = {
      {{L"", L"x"}, L"\nx"},
      {{L""}, L""},
      {{L"", L""}, L"\n"},
      {{L"a", L"", L"b"}, L"a\n\nb"},
  };
  for (const auto& c : cases) {
    memo->Clear();
    for (const std::wstring& line : c.lines) memo->Add(line);
    EXPECT_EQ(memo->Text(), c.text) << c.lines.size();
    EXPECT_EQ(memo->LineCount(), int(c.lines.size())) << text::WideToUtf8(c.text);
  }
  memo->Clear();
  EXPECT_EQ(memo->LineCount(), 0);
  EXPECT_EQ(memo->Text(), L"");
}
