// Menu items over checkable Qt actions, popup menus, actions and their
// updates.
#include <QAbstractEventDispatcher>
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

#include "platform/forms/ActnList.h"
#include "platform/forms/Components.h"
#include "platform/forms/Forms.h"
#include "platform/forms/FormsTestApp.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"

using namespace canvas;
using namespace forms;

using namespace formstest;

namespace {

// Makes a captioned item under the parent and appends it, so the item is both created and listed
// under that parent.
TMenuItem* AddItem(TMenuItem* parent, const std::wstring& caption) {
  auto* item = new TMenuItem(parent);
  item->SetCaption(caption);
  parent->Add(item);
  return item;
}

// Records which menus the layer reports closed.
class ClosedLog : public TPopupList {
 public:
  // Records each menu the layer reports closed, in order, so tests can check which menu was
  // reported and how many times.
  void MenuClosed(QMenu* menu) override { closed.push_back(menu); }
  std::vector<QMenu*> closed;
};

}  // namespace

TEST(Menus, CheckMarksFollowTheItemNotQt) {
  TPopupMenu menu(nullptr);
  TMenuItem* plain = AddItem(menu.Items(), L"Plain");
  plain->SetChecked(true);
  std::vector<bool> seen;
  plain->OnClick = [&](TObject*) { seen.push_back(plain->Checked()); };
  // Qt toggles the checkable action on every trigger.
  plain->QtAction()->trigger();
  plain->QtAction()->trigger();
  EXPECT_EQ(seen, (std::vector<bool>{true, true}));
  EXPECT_TRUE(plain->QtAction()->isChecked());

  TMenuItem* toggle = AddItem(menu.Items(), L"Toggle");
  toggle->SetAutoCheck(true);
  std::vector<bool> toggled;
  toggle->OnClick = [&](TObject*) { toggled.push_back(toggle->Checked()); };
  // With AutoCheck the item flips Checked before OnClick runs, so the two triggers see true and
  // then false.
  toggle->QtAction()->trigger();
  toggle->QtAction()->trigger();
  EXPECT_EQ(toggled, (std::vector<bool>{true, false})) << "AutoCheck toggles before OnClick";

  TMenuItem* disabled = AddItem(menu.Items(), L"Off");
  int clicks = 0;
  disabled->OnClick = [&](TObject*) { ++clicks; };
  disabled->SetEnabled(false);
  // Click on a disabled item does not run OnClick.
  disabled->Click();
  EXPECT_EQ(clicks, 0);
}

TEST(Menus, RadioGroupKeepsOneChecked) {
  TPopupMenu menu(nullptr);
  std::vector<TMenuItem*> items;
  for (const wchar_t* c : {L"A", L"B", L"C"}) {
    TMenuItem* i = AddItem(menu.Items(), c);
    i->SetRadioItem(true);
    i->SetAutoCheck(true);
    i->SetGroupIndex(1);
    items.push_back(i);
  }
  TMenuItem* other = AddItem(menu.Items(), L"Other group");
  other->SetRadioItem(true);
  other->SetGroupIndex(2);
  other->SetChecked(true);

  // Trace: A is set checked, triggering B checks it and unchecks A, triggering B again keeps it
  // checked, and setting C unchecks B and B's Qt action; the item in group 2 is untouched
  // throughout.
  items[0]->SetChecked(true);
  items[1]->QtAction()->trigger();
  items[1]->QtAction()->trigger();  // clicking the checked one keeps it
  EXPECT_FALSE(items[0]->Checked());
  EXPECT_TRUE(items[1]->Checked());
  items[2]->SetChecked(true);
  EXPECT_FALSE(items[1]->Checked());
  EXPECT_FALSE(items[1]->QtAction()->isChecked());
  EXPECT_TRUE(other->Checked());
}

TEST(Menus, LinkedItemMirrorsAndExecutesItsAction) {
  TActionList list(nullptr);
  auto* action = new TAction(&list);
  action->SetCaption(L"Loop");
  action->SetShortCut(ShortCut(Qt::Key_L, ssCtrl));
  action->SetAutoCheck(true);
  int executed = 0;
  action->OnExecute = [&](TObject* sender) {
    EXPECT_EQ(sender, static_cast<TObject*>(action));
    ++executed;
  };
  TPopupMenu menu(nullptr);
  TMenuItem* item = AddItem(menu.Items(), L"");
  // Linking copies the action's caption into the item; the shortcut appears only in the Qt text
  // after a tab and is never set as a Qt shortcut.
  item->SetAction(action);
  EXPECT_EQ(item->Caption(), L"Loop");
  EXPECT_TRUE(item->QtAction()->text().startsWith(QStringLiteral("Loop\t")))
      << "the shortcut is shown after a tab";
  EXPECT_TRUE(item->QtAction()->shortcut().isEmpty()) << "and never registered with Qt";

  // Triggering the item runs the action's OnExecute with the action as sender, and the action's
  // AutoCheck checks both the action and the item.
  item->QtAction()->trigger();
  EXPECT_EQ(executed, 1);
  EXPECT_TRUE(action->Checked());
  EXPECT_TRUE(item->Checked());
  action->SetEnabled(false);
  EXPECT_FALSE(item->QtAction()->isEnabled());

  // Deleting the action unlinks the item, so it holds no pointer to it afterwards.
  delete action;
  EXPECT_EQ(item->Action(), nullptr);
}

// A view's menu shows keys its view handles itself: linked to an action
// without a key, the item keeps and shows its own; a key of the action wins.
TEST(Menus, ALinkedItemKeepsItsOwnShortCutWhileTheActionHasNone) {
  TActionList list(nullptr);
  auto* action = new TAction(&list);
  action->SetCaption(L"Copy");
  TPopupMenu menu(nullptr);
  TMenuItem* item = AddItem(menu.Items(), L"");
  item->SetAction(action);
  item->SetShortCut(ShortCut(Qt::Key_C, ssCtrl));
  // A later change to the action's caption updates the item's text but keeps the item's own key.
  action->SetCaption(L"Copy rows");  // the action changes: the item's key stays
  EXPECT_EQ(item->ShortCut(), ShortCut(Qt::Key_C, ssCtrl));
  EXPECT_EQ(action->ShortCut(), 0) << "the action gets no key: it would act window-wide";
  EXPECT_TRUE(item->QtAction()->text().startsWith(QStringLiteral("Copy rows\t")));
  // A key on the action replaces the item's key, and clearing it brings the item's own Ctrl+C
  // back.
  action->SetShortCut(ShortCut(Qt::Key_K, ssCtrl));
  EXPECT_EQ(item->ShortCut(), ShortCut(Qt::Key_K, ssCtrl));
  action->SetShortCut(0);
  EXPECT_EQ(item->ShortCut(), ShortCut(Qt::Key_C, ssCtrl));
}

TEST(Menus, PopupRunsOnPopupAndUpdatesBeforeOpening) {
  // Installs the log as the popup list so every menu close the layer reports is recorded.
  ClosedLog* log = new ClosedLog;
  ReplacePopupList(std::unique_ptr<TPopupList>(log));
  TActionList list(nullptr);
  auto* action = new TAction(&list);
  int updates = 0;
  action->OnUpdate = [&](TObject*) { ++updates; };

  TPopupMenu menu(nullptr);
  int popups = 0;
  menu.OnPopup = [&](TObject*) { ++popups; };
  // Nothing to show: the menu stays shut and reports its close at once.
  menu.Popup(10, 10);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(updates, 1);
  EXPECT_FALSE(menu.IsOpen());
  ASSERT_EQ(log->closed.size(), 1u);
  EXPECT_EQ(log->closed[0], menu.Menu());

  // Items added by OnPopup are shown.
  menu.OnPopup = [&](TObject*) {
    if (menu.Items()->Count() == 0) AddItem(menu.Items(), L"Late");
  };
  menu.Popup(10, 10);
  EXPECT_TRUE(menu.IsOpen());
  menu.CloseMenu();
  EXPECT_EQ(log->closed.size(), 2u);
  EXPECT_EQ(log->closed[1], menu.Menu());
  // The popup list maps the Qt menu back to the popup menu that owns it.
  EXPECT_EQ(log->FindMenu(menu.Menu()), &menu);
  ReplacePopupList(nullptr);
}

TEST(Menus, ShortCutFindsVisibleEnabledItemsInSubmenus) {
  TPopupMenu menu(nullptr);
  TMenuItem* sub = AddItem(menu.Items(), L"Sub");
  TMenuItem* deep = AddItem(sub, L"Deep");
  // The third argument marks the keypad key, which does not match the same key off the keypad.
  deep->SetShortCut(ShortCut(Qt::Key_1, TShiftState(), true));
  int clicks = 0;
  deep->OnClick = [&](TObject*) { ++clicks; };
  EXPECT_FALSE(menu.IsShortCut(ShortCut(Qt::Key_1, TShiftState())))
      << "the keypad key is another key";
  // IsShortCut searches submenus and runs the matching item; once the item is hidden it finds
  // nothing, so the click count stays at 1.
  EXPECT_TRUE(menu.IsShortCut(ShortCut(Qt::Key_1, TShiftState(), true)));
  deep->SetVisible(false);
  EXPECT_FALSE(menu.IsShortCut(ShortCut(Qt::Key_1, TShiftState(), true)));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(deep->GetParentMenu(), &menu);
}

TEST(Menus, IdleRunsUpdatesAndIdleHooks) {
  TActionList list(nullptr);
  auto* action = new TAction(&list);
  int updates = 0;
  action->OnUpdate = [&](TObject*) {
    ++updates;
    action->SetChecked(true);
  };
  TApplicationEvents events(nullptr);
  int idles = 0;
  events.OnIdle = [&](TObject*, bool& done) {
    ++idles;
    EXPECT_TRUE(done);
  };
  // One idle run updates each action and then calls OnIdle with done already true.
  Application->DoIdle();
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(idles, 1);
  EXPECT_TRUE(action->Checked());

  // An event within 40 ms of a run arms the next run for later; a run in
  // the meantime (the loop going idle past the interval) drops it. A
  // loaded machine may take the 40 ms between the two: then try again.
  bool armed = false;
  // Each attempt runs idle, delivers an event right after it and emits aboutToBlock as the loop
  // does before waiting; up to 20 attempts allow for a slow machine.
  for (int attempt = 0; attempt < 20 && !armed; ++attempt) {
    Application->DoIdle();
    QCoreApplication::postEvent(&list, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&list);
    emit QAbstractEventDispatcher::instance()->aboutToBlock();
    armed = Application->IdleArmed();
  }
  ASSERT_TRUE(armed);
  const int before = idles;
  // A run while armed clears the arming and calls OnIdle once more.
  Application->DoIdle();
  EXPECT_FALSE(Application->IdleArmed());
  EXPECT_EQ(idles, before + 1);
}

TEST(Menus, ActionGroupAndDisabledExecute) {
  TActionList list(nullptr);
  auto* a = new TAction(&list);
  auto* b = new TAction(&list);
  a->SetGroupIndex(3);
  b->SetGroupIndex(3);
  a->SetAutoCheck(true);
  b->SetAutoCheck(true);
  int runs = 0;
  a->OnExecute = b->OnExecute = [&](TObject*) { ++runs; };
  // Both actions share group 3 with AutoCheck, so executing b unchecks a; once disabled, Execute
  // returns false and runs nothing.
  a->Execute();
  b->Execute();
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
  b->SetEnabled(false);
  EXPECT_FALSE(b->Execute());
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(list.ActionCount(), 2);
}

TEST(Menus, RightClickOpensTheNearestPopupMenu) {
  TForm form;
  auto* panel = new TPanel(&form);
  auto* label = new TLabel(panel);
  auto* menu = new TPopupMenu(&form);
  AddItem(menu->Items(), L"Item");
  panel->SetPopupMenu(menu);
  form.SetBounds(0, 0, 100, 100);
  form.Show();
  // The label has no menu of its own: its parent's opens, for the label.
  QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(1, 1), label->mapToGlobal(QPoint(1, 1)));
  QApplication::sendEvent(label, &e);
  EXPECT_TRUE(menu->IsOpen());
  EXPECT_EQ(menu->PopupComponent(), label);
  menu->CloseMenu();

  // With AutoPopup off, the same right click no longer opens the menu.
  menu->SetAutoPopup(false);
  QContextMenuEvent again(QContextMenuEvent::Mouse, QPoint(1, 1), label->mapToGlobal(QPoint(1, 1)));
  QApplication::sendEvent(label, &again);
  EXPECT_FALSE(menu->IsOpen());
  form.Hide();
}

TEST(Menus, ASeparatorItemDrawsAsAPlainSeparator) {
  // An item captioned "-" must look exactly like a separator Qt made itself:
  // no "-" drawn at the menu's edge.
  TPopupMenu ours(nullptr);
  AddItem(ours.Items(), L"Above");
  AddItem(ours.Items(), L"-");
  AddItem(ours.Items(), L"Below");
  QMenu plain;
  plain.addAction(QStringLiteral("Above"));
  plain.addSeparator();
  plain.addAction(QStringLiteral("Below"));
  ASSERT_TRUE(ours.Items()->Items(1)->QtAction()->isSeparator());
  // Both menus must be laid out to their natural size before their sizes and pixels can be
  // compared.
  for (QMenu* menu : {ours.Menu(), &plain}) menu->adjustSize();
  ASSERT_EQ(ours.Menu()->size(), plain.size());
  // The images must match pixel for pixel, so the item's separator looks the same as the one Qt
  // made.
  EXPECT_EQ(ours.Menu()->grab().toImage(), plain.grab().toImage());
}
