// Menu items and popup menus over QMenu and QAction.
//
// A TMenuItem owns one QAction; an item with sub-items also owns the QMenu
// that shows them. Check marks are ours: Qt toggles a checkable action on
// every trigger, so the item puts its own state back before it runs its
// click (an item toggles only with AutoCheck; a radio item keeps one item
// of its group checked). Shortcut texts are shown in the menu but never
// registered with Qt: the form dispatches keys itself (Forms.h).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QPointer>

#include "platform/forms/ActnList.h"
#include "platform/forms/Controls.h"

class QAction;
class QActionGroup;
class QKeyEvent;
class QMenu;

namespace forms {

class TImageList;

// A key with its modifiers: a Qt key code or'ed with Qt::ShiftModifier,
// Qt::ControlModifier, Qt::AltModifier and, for the numeric keypad,
// Qt::KeypadModifier. 0 is no shortcut.
using TShortCut = int;

TShortCut ShortCut(int key, canvas::TShiftState shift, bool keypad = false);
// The shortcut a key press stands for (Backtab is Shift+Tab).
TShortCut ShortCutFromKeyEvent(const QKeyEvent* event);
std::wstring ShortCutToText(TShortCut shortCut);

using TMenuDrawItemEvent = std::function<void(TObject* Sender, canvas::TCanvas* ACanvas,
                                              const canvas::TRect& ARect, bool Selected)>;
using TMenuMeasureItemEvent =
    std::function<void(TObject* Sender, canvas::TCanvas* ACanvas, int& Width, int& Height)>;

class TPopupMenu;

class TMenuItem : public TNonVisual, public TActionClient {
 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;

  // Sub-items, owned by this item.
  int Count() const { return int(items_.size()); }
  TMenuItem* Items(int index) const;
  TMenuItem* Parent() const { return parent_; }
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  // Takes the item out without deleting it.
  void Remove(TMenuItem* item);
  void Delete(int index);  // deletes the sub-item
  void Clear();            // deletes every sub-item
  int IndexOf(const TMenuItem* item) const;
  bool HasVisibleItems() const;
  // The popup menu this item belongs to, or null.
  TPopupMenu* GetParentMenu() const;

  std::wstring Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool AutoCheck() const { return autoCheck_; }
  void SetAutoCheck(bool autoCheck);
  // The radio items of one group index under one parent show as one
  // exclusive group (round marks), and checking one unchecks the others.
  bool RadioItem() const { return radioItem_; }
  void SetRadioItem(bool radio);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int index);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Default() const { return default_; }
  void SetDefault(bool isDefault);
  std::wstring Hint() const { return hint_; }
  void SetHint(const std::wstring& hint) { hint_ = hint; }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int context) { helpContext_ = context; }
  // The action's key when linked to an action that has one, else the
  // item's own.
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut shortCut);
  const QImage& Bitmap() const { return bitmap_; }
  void SetBitmap(const QImage& bitmap);

  // Linked: the item shows the action's state and a click executes it.
  TAction* Action() const { return action_; }
  void SetAction(TAction* action);

  TNotifyEvent OnClick;
  TMenuDrawItemEvent OnDrawItem;        // kept for copies; Qt draws the items
  TMenuMeasureItemEvent OnMeasureItem;  // kept for copies

  // What a click does: AutoCheck, then OnClick, or the action when the item
  // has no handler of its own. Nothing for a disabled item.
  void Click();

  // The item's first sub-item (recursively) whose shortcut is this one,
  // visible and enabled.
  TMenuItem* FindShortCut(TShortCut shortCut);

  QAction* QtAction() const { return qaction_; }
  // The menu that shows the sub-items; created when first needed.
  QMenu* SubMenu();

  void ActionChanged() override;
  void ActionDestroyed() override;

 private:
  friend class TPopupMenu;
  void UpdateAction();
  void OnTriggered();
  void AttachChild(TMenuItem* item, int index);
  void JoinRadioGroup();
  QActionGroup* RadioGroup(int index);

  TMenuItem* parent_ = nullptr;
  TPopupMenu* rootOf_ = nullptr;  // set on the root item of a popup menu
  std::vector<TMenuItem*> items_;
  std::map<int, QActionGroup*> radioGroups_;  // of the sub-items, by group index
  QAction* qaction_ = nullptr;
  QMenu* menu_ = nullptr;
  TAction* action_ = nullptr;
  QPointer<QObject> actionAlive_;

  std::wstring caption_;
  std::wstring hint_;
  bool checked_ = false;
  bool autoCheck_ = false;
  bool radioItem_ = false;
  int groupIndex_ = 0;
  bool enabled_ = true;
  bool visible_ = true;
  bool default_ = false;
  int imageIndex_ = -1;
  int helpContext_ = 0;
  TShortCut shortCut_ = 0;
  TShortCut ownShortCut_ = 0;
  QImage bitmap_;
};

class TPopupMenu : public TNonVisual {
 public:
  explicit TPopupMenu(TComponent* owner);
  ~TPopupMenu() override;

  TMenuItem* Items() const { return items_; }
  bool AutoPopup() const { return autoPopup_; }
  void SetAutoPopup(bool autoPopup) { autoPopup_ = autoPopup; }
  // The control whose right click opened the menu last.
  TControl* PopupComponent() const { return popupComponentAlive_ ? popupComponent_ : nullptr; }
  void SetPopupComponent(TControl* control);
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images) { images_ = images; }

  // Before it opens: OnPopup (which may change the items), then every
  // action list's updates. A menu without a visible item does not open and
  // reports its close at once.
  TNotifyEvent OnPopup;

  // Opens the menu at screen coordinates and returns; the menu closes by
  // itself (a click, Escape, a click elsewhere) or by CloseMenu.
  void Popup(int X, int Y);
  void CloseMenu();
  bool IsOpen() const;
  canvas::TPoint PopupPoint() const { return popupPoint_; }

  // Clicks the visible, enabled item with that shortcut; false when none.
  bool IsShortCut(TShortCut shortCut);

  QMenu* Menu() const;

 private:
  TMenuItem* items_;
  bool autoPopup_ = true;
  TControl* popupComponent_ = nullptr;
  QPointer<QWidget> popupComponentAlive_;
  TImageList* images_ = nullptr;
  canvas::TPoint popupPoint_;
};

// The list of every popup menu of the program, told when a menu closes.
// The toolkit reports a menu opening but nothing here reports its closing
// by default; a replacement (see controls/PopupMenuNotifications.h) does.
class TPopupList {
 public:
  virtual ~TPopupList() = default;
  void Add(TPopupMenu* menu);
  void Remove(TPopupMenu* menu);
  const std::vector<TPopupMenu*>& Menus() const { return menus_; }
  // The popup menu whose top-level QMenu this is; null for submenus.
  TPopupMenu* FindMenu(const QMenu* menu) const;

  // A QMenu of the program hid (top-level or submenu), or an empty popup
  // menu was asked to open.
  virtual void MenuClosed(QMenu* menu) { (void)menu; }

 protected:
  std::vector<TPopupMenu*> menus_;
};

// The current list; never null.
TPopupList* GetPopupList();
// Puts list in place of the current one, which is destroyed; the menus
// registered so far move over.
void ReplacePopupList(std::unique_ptr<TPopupList> list);

}  // namespace forms
