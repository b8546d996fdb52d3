// Close notifications of popup menus.
#include <QMenu>

#include "controls/PopupMenuNotifications.h"
#include "platform/forms/FormsTestApp.h"

using namespace forms;
using namespace controls;

using namespace formstest;

namespace {

// Creates an item owned by the parent, gives it a caption and appends it. The item is returned so
// that submenus can be built under it.
TMenuItem* AddItem(TMenuItem* parent, const std::wstring& caption) {
  auto* item = new TMenuItem(parent);
  item->SetCaption(caption);
  parent->Add(item);
  return item;
}

}  // namespace

// Runs first: nothing is installed yet.
TEST(PopupMenuNotifications, RegisteringWithoutTheListDoesNothing) {
  // Clearing the popup list makes Installed() false. Registration then fails, and removing a
  // handler that was never registered is tolerated.
  ReplacePopupList(nullptr);
  EXPECT_FALSE(TPopupMenuNotifications::Installed());
  EXPECT_FALSE(TPopupMenuNotifications::AddCloseHandler(
      this, 1, [](TObject*) {}, nullptr));
  TPopupMenuNotifications::RemoveCloseHandler(this, 1);
}

// Handlers are keyed by an owner pointer and an id. A null menu means the handler hears every
// close, while a given menu restricts it to that menu.
TEST(PopupMenuNotifications, HandlersForOneMenuOrForAll) {
  TPopupMenuNotifications::Install();
  TPopupMenuNotifications::Install();  // once is enough; handlers stay
  ASSERT_TRUE(TPopupMenuNotifications::Installed());

  TPopupMenu pmMenuButton(nullptr);
  TPopupMenu other(nullptr);
  TMenuItem* sub = AddItem(pmMenuButton.Items(), L"Sub");
  AddItem(sub, L"Leaf");
  AddItem(other.Items(), L"Item");

  std::vector<TObject*> forAll;
  std::vector<TObject*> forButton;
  int key = 0;
  ASSERT_TRUE(TPopupMenuNotifications::AddCloseHandler(
      &key, 1, [&](TObject* s) { forAll.push_back(s); }, nullptr));
  ASSERT_TRUE(TPopupMenuNotifications::AddCloseHandler(
      &key, 2, [&](TObject* s) { forButton.push_back(s); }, &pmMenuButton));
  // The same owner and id are refused a second time, even with a different menu, so id 2 stays
  // bound to pmMenuButton.
  EXPECT_FALSE(TPopupMenuNotifications::AddCloseHandler(
      &key, 2, [&](TObject*) { ADD_FAILURE(); }, &other))
      << "a handler registers once and keeps its first menu";

  other.Popup(0, 0);
  other.CloseMenu();
  EXPECT_EQ(forAll, (std::vector<TObject*>{&other}));
  EXPECT_TRUE(forButton.empty());

  pmMenuButton.Popup(0, 0);
  pmMenuButton.CloseMenu();
  EXPECT_EQ(forButton, (std::vector<TObject*>{&pmMenuButton}));

  // A submenu is not in the list: reported with no Sender, to "all" only.
  sub->SubMenu()->popup(QPoint(0, 0));
  sub->SubMenu()->hide();
  EXPECT_EQ(forAll.back(), nullptr);
  EXPECT_EQ(forButton.size(), 1u);

  // After removal, closing pmMenuButton no longer reaches either handler.
  TPopupMenuNotifications::RemoveCloseHandler(&key, 1);
  TPopupMenuNotifications::RemoveCloseHandler(&key, 2);
  pmMenuButton.Popup(0, 0);
  pmMenuButton.CloseMenu();
  EXPECT_EQ(forButton.size(), 1u);
}

TEST(PopupMenuNotifications, EmptyMenuReportsItsCloseAtOnce) {
  TPopupMenuNotifications::Install();
  TPopupMenu empty(nullptr);
  bool released = false;
  int key = 0;
  TPopupMenuNotifications::AddCloseHandler(
      &key, 1, [&](TObject*) { released = true; }, &empty);
  // A menu with no items closes at once, and its handler runs before Popup returns.
  empty.Popup(0, 0);
  EXPECT_TRUE(released) << "a button released on close must not stay down";
  TPopupMenuNotifications::RemoveCloseHandler(&key, 1);
}

TEST(PopupMenuNotifications, DeletedMenuMatchesNothing) {
  TPopupMenuNotifications::Install();
  auto* gone = new TPopupMenu(nullptr);
  int calls = 0;
  int key = 0;
  TPopupMenuNotifications::AddCloseHandler(
      &key, 1, [&](TObject*) { ++calls; }, gone);
  // The new menu may land at the freed address, yet it must not match the handler registered for
  // the deleted one.
  delete gone;
  TPopupMenu later(nullptr);
  later.Popup(0, 0);
  EXPECT_EQ(calls, 0);
  TPopupMenuNotifications::RemoveCloseHandler(&key, 1);
}
