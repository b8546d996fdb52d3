// Actions and action lists: commands with a caption, a check state and a
// shortcut, shared by menu items and executed by their shortcut.
//
// Every list's OnUpdate handlers run when the event loop goes idle (at
// most every 50 ms) and before a popup menu opens, so handlers that check
// or enable actions see the current state; UpdateAll runs them on demand.
#pragma once

#include <string>
#include <vector>

#include "platform/forms/Controls.h"

namespace forms {

class TActionList;
class TImageList;

// Something that shows an action (a linked menu item).
class TActionClient {
 public:
  virtual ~TActionClient() = default;
  virtual void ActionChanged() = 0;
  virtual void ActionDestroyed() = 0;
};

class TAction : public TNonVisual {
 public:
  explicit TAction(TComponent* owner);
  // Owned by the list and a member of it.
  explicit TAction(TActionList* list);
  ~TAction() override;

  TActionList* ActionList() const { return list_; }
  void SetActionList(TActionList* list);

  std::wstring Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);
  std::wstring Hint() const { return hint_; }
  void SetHint(const std::wstring& hint);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool AutoCheck() const { return autoCheck_; }
  void SetAutoCheck(bool autoCheck);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int index) { groupIndex_ = index; }
  int ShortCut() const { return shortCut_; }
  void SetShortCut(int shortCut);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);

  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;

  // OnUpdate, then, when enabled: AutoCheck, OnExecute. False when the
  // action is disabled or has no OnExecute.
  bool Execute();
  // Runs OnUpdate; false without one.
  bool Update();

  void AddClient(TActionClient* client);
  void RemoveClient(TActionClient* client);

 private:
  void Changed();

  TActionList* list_ = nullptr;
  std::vector<TActionClient*> clients_;
  std::wstring caption_;
  std::wstring hint_;
  bool checked_ = false;
  bool enabled_ = true;
  bool visible_ = true;
  bool autoCheck_ = false;
  int groupIndex_ = 0;
  int shortCut_ = 0;
  int imageIndex_ = -1;
};

class TActionList : public TNonVisual {
 public:
  explicit TActionList(TComponent* owner);
  ~TActionList() override;

  int ActionCount() const { return int(actions_.size()); }
  TAction* Actions(int index) const;
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images) { images_ = images; }

  // Every action's OnUpdate.
  void UpdateAll();
  // Executes the visible, enabled action with that shortcut; false when
  // there is none.
  bool IsShortCut(int shortCut);

  // Every list that exists, in creation order.
  static std::vector<TActionList*> All();
  static void UpdateAllLists();

 private:
  friend class TAction;
  std::vector<TAction*> actions_;
  TImageList* images_ = nullptr;
};

}  // namespace forms
