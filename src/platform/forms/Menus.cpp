/*
 * Maps key presses to shortcut codes and text, and builds menus as a tree of TMenuItem objects,
 * each driving one QAction. A parent item inserts its children's actions into its lazily created
 * QMenu, and radio children share a QActionGroup for their round marks. Item state lives in the
 * item's fields; UpdateAction copies it to the QAction after each setter, and ActionChanged first
 * pulls it from a linked TAction. TPopupMenu owns a root item whose QMenu is the top-level menu.
 * Every popup menu is registered in a process-wide TPopupList, which each QMenu tells when it
 * hides.
 */
#include "platform/forms/Menus.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>

#include "platform/forms/Components.h"

namespace forms {

using namespace canvas;

// Example: Ctrl+S is Qt::Key_S | Qt::ControlModifier; with keypad true a keypad key gets
// Qt::KeypadModifier, so it never matches the same key on the main keyboard.
TShortCut ShortCut(int key, TShiftState shift, bool keypad) {
  int mods = 0;
  if (shift.Contains(ssShift)) mods |= Qt::ShiftModifier;
  if (shift.Contains(ssCtrl)) mods |= Qt::ControlModifier;
  if (shift.Contains(ssAlt)) mods |= Qt::AltModifier;
  if (keypad) mods |= Qt::KeypadModifier;
  return key | mods;
}

TShortCut ShortCutFromKeyEvent(const QKeyEvent* event) {
  int key = event->key();
  Qt::KeyboardModifiers mods = event->modifiers();
  // Qt reports Shift+Tab as Key_Backtab; mapping it back lets it match ShortCut(Qt::Key_Tab,
  // ssShift).
  if (key == Qt::Key_Backtab) {
    key = Qt::Key_Tab;
    mods |= Qt::ShiftModifier;
  }
  // Only the four modifiers ShortCut can produce are kept, so a press with Meta still held
  // compares equal to a shortcut built without it.
  const int kept =
      int(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier));
  return key | kept;
}

std::wstring ShortCutToText(TShortCut shortCut) {
  if (shortCut == 0) return {};
  // The keypad bit is stripped before QKeySequence formats the key and is shown as a "Num " prefix
  // instead.
  const int withoutKeypad = shortCut & ~int(Qt::KeypadModifier);
  QString text = QKeySequence(withoutKeypad).toString(QKeySequence::NativeText);
  if (shortCut & Qt::KeypadModifier) text = QStringLiteral("Num ") + text;
  return FromQString(text);
}

// ---------------------------------------------------------------------------
// TMenuItem

TMenuItem::TMenuItem(TComponent* owner) : TNonVisual(owner) {
  qaction_ = new QAction(this);
  QObject::connect(qaction_, &QAction::triggered, this, [this](bool) { OnTriggered(); });
}

TMenuItem::~TMenuItem() {
  // actionAlive_ is checked so an action that is already gone is not called back.
  if (action_ && actionAlive_) action_->RemoveClient(this);
  // Each child's parent_ is cleared before it is deleted, so its destructor does not call Remove
  // on this item while items_ is being walked.
  std::vector<TMenuItem*> items;
  items.swap(items_);
  for (TMenuItem* item : items) {
    item->parent_ = nullptr;
    delete item;
  }
  if (parent_) parent_->Remove(this);
  // A menu deleted while open hides itself; that is no close to report.
  if (menu_) QObject::disconnect(menu_, nullptr, menu_, nullptr);
  delete menu_;
}

TMenuItem* TMenuItem::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[std::size_t(index)];
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : int(it - items_.begin());
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  // A null item or this item itself is ignored. An item that already has a parent is taken out
  // first, and the index is clamped after that removal, so moving within one parent stays in
  // range.
  if (!item || item == this) return;
  if (item->parent_) item->parent_->Remove(item);
  index = std::clamp(index, 0, Count());
  AttachChild(item, index);
}

void TMenuItem::AttachChild(TMenuItem* item, int index) {
  QMenu* menu = SubMenu();
  QAction* before =
      index < Count() ? items_[std::size_t(index)]->qaction_ : static_cast<QAction*>(nullptr);
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  // The parent item owns its sub-items from now on, whoever created them.
  item->setParent(this);
  menu->insertAction(before, item->qaction_);
  // Runs after parent_ is set, because the group comes from the parent.
  item->JoinRadioGroup();
}

// Qt draws a checkable action as a radio item only inside an exclusive
// action group. The groups never decide a check mark (see OnTriggered), so
// they may leave all of their items unchecked.
QActionGroup* TMenuItem::RadioGroup(int index) {
  // operator[] creates a null entry for a new group index, which is then filled.
  QActionGroup*& group = radioGroups_[index];
  if (!group) {
    group = new QActionGroup(this);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  }
  return group;
}

void TMenuItem::JoinRadioGroup() {
  // Only a radio item with a parent belongs to a group; anything else leaves its current one.
  QActionGroup* wanted = radioItem_ && parent_ ? parent_->RadioGroup(groupIndex_) : nullptr;
  QActionGroup* current = qaction_->actionGroup();
  if (current == wanted) return;
  if (current) current->removeAction(qaction_);
  if (wanted) wanted->addAction(qaction_);
}

void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return;
  items_.erase(it);
  if (menu_) menu_->removeAction(item->qaction_);
  item->parent_ = nullptr;
  // With parent_ cleared, the removed item also leaves its radio group.
  item->JoinRadioGroup();
}

void TMenuItem::Delete(int index) {
  // The sub-item's destructor takes it out of items_ through Remove.
  if (TMenuItem* item = Items(index)) delete item;
}

// Each deletion removes the last item from items_ by way of its destructor, so the loop ends when
// the vector is empty.
void TMenuItem::Clear() {
  while (!items_.empty()) delete items_.back();
}

bool TMenuItem::HasVisibleItems() const {
  return std::any_of(items_.begin(), items_.end(), [](TMenuItem* i) { return i->visible_; });
}

TPopupMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* root = this;
  while (root->parent_) root = root->parent_;
  return root->rootOf_;
}

QMenu* TMenuItem::SubMenu() {
  if (!menu_) {
    menu_ = new QMenu();
    // A popup's root QMenu is opened directly, while a sub-item's menu is attached to its action
    // so Qt shows it as a submenu.
    if (!rootOf_) qaction_->setMenu(menu_);
    QMenu* m = menu_;
    // GetPopupList is looked up at hide time, so a list installed later by ReplacePopupList
    // receives the report.
    QObject::connect(menu_, &QMenu::aboutToHide, menu_, [m] { GetPopupList()->MenuClosed(m); });
  }
  return menu_;
}

void TMenuItem::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  UpdateAction();
}

void TMenuItem::SetChecked(bool checked) {
  checked_ = checked;
  // Only siblings that are radio items with the same group index are unchecked; other checked
  // siblings keep their marks.
  if (checked && radioItem_ && parent_) {
    for (TMenuItem* sibling : parent_->items_) {
      if (sibling != this && sibling->radioItem_ && sibling->groupIndex_ == groupIndex_ &&
          sibling->checked_) {
        sibling->checked_ = false;
        sibling->UpdateAction();
      }
    }
  }
  UpdateAction();
}

void TMenuItem::SetAutoCheck(bool autoCheck) {
  autoCheck_ = autoCheck;
  UpdateAction();
}

void TMenuItem::SetRadioItem(bool radio) {
  radioItem_ = radio;
  JoinRadioGroup();
  UpdateAction();
}

void TMenuItem::SetGroupIndex(int index) {
  groupIndex_ = index;
  JoinRadioGroup();
}

void TMenuItem::SetEnabled(bool enabled) {
  enabled_ = enabled;
  UpdateAction();
}

void TMenuItem::SetVisible(bool visible) {
  visible_ = visible;
  UpdateAction();
}

void TMenuItem::SetDefault(bool isDefault) {
  default_ = isDefault;
  UpdateAction();
}

void TMenuItem::SetImageIndex(int index) {
  imageIndex_ = index;
  UpdateAction();
}

void TMenuItem::SetShortCut(TShortCut shortCut) {
  ownShortCut_ = shortCut;
  const TAction* action = actionAlive_ ? action_ : nullptr;
  // The linked action's shortcut wins when it has one; ownShortCut_ is kept so ActionChanged can
  // fall back to it.
  shortCut_ = action && action->ShortCut() != 0 ? action->ShortCut() : shortCut;
  UpdateAction();
}

void TMenuItem::SetBitmap(const QImage& bitmap) {
  bitmap_ = bitmap;
  UpdateAction();
}

void TMenuItem::UpdateAction() {
  const bool separator = caption_ == L"-";
  qaction_->setSeparator(separator);
  // A separator with a text is a section to Qt, which draws the text.
  QString text = separator ? QString() : ToQString(caption_);
  if (shortCut_ != 0 && !separator)
    text += QLatin1Char('\t') + ToQString(ShortCutToText(shortCut_));
  qaction_->setText(text);
  // An item shows a check mark when it is checked, auto-checks or is a radio item.
  qaction_->setCheckable(checked_ || autoCheck_ || radioItem_);
  qaction_->setChecked(checked_);
  qaction_->setEnabled(enabled_);
  qaction_->setVisible(visible_);
  QFont f = qaction_->font();
  f.setBold(default_);
  qaction_->setFont(f);
  QImage icon = bitmap_;
  // An explicit bitmap wins; otherwise, for example, ImageIndex 2 takes image 2 of the owning
  // popup's image list, if there is one.
  if (icon.isNull() && imageIndex_ >= 0) {
    TPopupMenu* popup = GetParentMenu();
    if (popup && popup->Images()) icon = popup->Images()->GetImage(imageIndex_);
  }
  qaction_->setIcon(icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(icon)));
}

void TMenuItem::SetAction(TAction* action) {
  if (action_ && actionAlive_) action_->RemoveClient(this);
  action_ = action;
  // The QPointer tracks whether the action object still exists, independently of the raw pointer.
  actionAlive_ = action;
  if (action_) {
    action_->AddClient(this);
    // The item takes the action's state at once instead of waiting for the next change.
    ActionChanged();
  }
}

void TMenuItem::ActionChanged() {
  if (!action_) return;
  caption_ = action_->Caption();
  hint_ = action_->Hint();
  checked_ = action_->Checked();
  enabled_ = action_->Enabled();
  visible_ = action_->Visible();
  shortCut_ = action_->ShortCut() != 0 ? action_->ShortCut() : ownShortCut_;
  imageIndex_ = action_->ImageIndex();
  UpdateAction();
}

void TMenuItem::ActionDestroyed() {
  action_ = nullptr;
  actionAlive_ = nullptr;
}

void TMenuItem::OnTriggered() {
  // Qt has toggled the action (and in a radio group unchecked the others)
  // already; what the items show is decided here.
  if (qaction_->actionGroup() && parent_)
    for (TMenuItem* sibling : parent_->items_)
      if (sibling != this && sibling->qaction_->actionGroup() == qaction_->actionGroup())
        sibling->qaction_->setChecked(sibling->checked_);
  qaction_->setChecked(checked_);
  Click();
}

void TMenuItem::Click() {
  if (!enabled_) return;
  TAction* action = actionAlive_ ? action_ : nullptr;
  // Without an action, a radio item is always checked and any other item toggles; a linked item
  // keeps the action's state.
  if (autoCheck_ && !action) SetChecked(radioItem_ ? true : !checked_);
  // OnClick takes precedence; the action is executed only when the item has no handler.
  if (OnClick) {
    forms::Fire(OnClick, static_cast<TObject*>(this));
  } else if (action) {
    action->Execute();
  }
}

TMenuItem* TMenuItem::FindShortCut(TShortCut shortCut) {
  if (shortCut == 0) return nullptr;
  for (TMenuItem* item : items_) {
    // A hidden or disabled item is skipped together with all of its sub-items, and the search is
    // depth-first, each item tested before its sub-items.
    if (!item->visible_ || !item->enabled_) continue;
    if (item->shortCut_ == shortCut) return item;
    if (TMenuItem* found = item->FindShortCut(shortCut)) return found;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// TPopupMenu

TPopupMenu::TPopupMenu(TComponent* owner) : TNonVisual(owner) {
  items_ = new TMenuItem(this);
  items_->rootOf_ = this;
  // Creates the top-level QMenu, which is not attached to the root's action because rootOf_ is
  // already set.
  items_->SubMenu();
  GetPopupList()->Add(this);
}

TPopupMenu::~TPopupMenu() {
  // The menu leaves the list before its items are deleted, so FindMenu no longer returns it.
  GetPopupList()->Remove(this);
  delete items_;
}

QMenu* TPopupMenu::Menu() const { return items_->menu_; }

void TPopupMenu::SetPopupComponent(TControl* control) {
  popupComponent_ = control;
  popupComponentAlive_ = control ? control->Widget() : nullptr;
}

void TPopupMenu::Popup(int X, int Y) {
  // OnPopup or the action list updates may delete this menu; alive turns null then and the method
  // stops.
  QPointer<QObject> alive(this);
  popupPoint_ = TPoint(X, Y);
  forms::Fire(OnPopup, static_cast<TObject*>(this));
  if (!alive) return;
  TActionList::UpdateAllLists();
  if (!alive) return;
  // A menu with no visible item is not shown, but its close is reported just as if it had been.
  if (!items_->HasVisibleItems()) {
    GetPopupList()->MenuClosed(Menu());
    return;
  }
  // popup is non-blocking, so Popup returns while the menu stays open.
  Menu()->popup(QPoint(X, Y));
}

void TPopupMenu::CloseMenu() {
  if (Menu()->isVisible()) Menu()->hide();
}

bool TPopupMenu::IsOpen() const { return Menu()->isVisible(); }

bool TPopupMenu::IsShortCut(TShortCut shortCut) {
  TMenuItem* item = items_->FindShortCut(shortCut);
  if (!item) return false;
  item->Click();
  return true;
}

// ---------------------------------------------------------------------------
// TPopupList

namespace {

TPopupList*& CurrentList() {
  // Never freed: popup menus may outlive static destruction order.
  static TPopupList* list = new TPopupList;
  return list;
}

}  // namespace

void TPopupList::Add(TPopupMenu* menu) {
  // Adding a menu twice keeps one entry.
  if (std::find(menus_.begin(), menus_.end(), menu) == menus_.end()) menus_.push_back(menu);
}

void TPopupList::Remove(TPopupMenu* menu) {
  menus_.erase(std::remove(menus_.begin(), menus_.end(), menu), menus_.end());
}

TPopupMenu* TPopupList::FindMenu(const QMenu* menu) const {
  if (!menu) return nullptr;
  for (TPopupMenu* m : menus_)
    if (m->Menu() == menu) return m;
  return nullptr;
}

TPopupList* GetPopupList() { return CurrentList(); }

void ReplacePopupList(std::unique_ptr<TPopupList> list) {
  // A null list is replaced by a base TPopupList, which reports nothing.
  if (!list) list = std::make_unique<TPopupList>();
  TPopupList*& current = CurrentList();
  // Registered menus are copied into the new list before the old one is deleted.
  for (TPopupMenu* m : current->Menus()) list->Add(m);
  delete current;
  current = list.release();
}

}  // namespace forms
