/*
 * Keeps actions, the lists that hold them and the clients that show them in step. An action sits
 * in at most one list's actions_ through SetActionList, and each setter that changes a value calls
 * Changed, which tells every linked client. Lists join a process-wide vector so UpdateAllLists can
 * reach each list's OnUpdate handlers. Update, Execute, UpdateAll and IsShortCut hold QPointers
 * because a handler may delete the action or list it runs on. Destruction unlinks both ways: an
 * action leaves its list and tells its clients, and a list detaches every action it holds.
 */
#include "platform/forms/ActnList.h"

#include <algorithm>

#include <QPointer>

namespace forms {

namespace {

// Main thread only, like every component.
std::vector<TActionList*>& Lists() {
  // Heap-allocated and never deleted, so the vector stays usable for lists destroyed after other
  // statics have gone.
  static std::vector<TActionList*>* lists = new std::vector<TActionList*>;
  return *lists;
}

}  // namespace

TAction::TAction(TComponent* owner) : TNonVisual(owner) {}

// The list is both the QObject owner and the list the action joins.
TAction::TAction(TActionList* list) : TNonVisual(list) { SetActionList(list); }

// The action leaves its list first; the clients are swapped out so clients_ is already empty while
// each hears ActionDestroyed, and a RemoveClient call from one of them touches nothing being
// iterated.
TAction::~TAction() {
  SetActionList(nullptr);
  std::vector<TActionClient*> clients;
  clients.swap(clients_);
  for (TActionClient* c : clients) c->ActionDestroyed();
}

void TAction::SetActionList(TActionList* list) {
  // Setting the same list again, or null on null, does nothing, so an action appears in a list's
  // vector at most once.
  if (list_ == list) return;
  if (list_) {
    auto& v = list_->actions_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  list_ = list;
  if (list_) list_->actions_.push_back(this);
}

void TAction::Changed() {
  // A client may drop its link while it is told.
  std::vector<TActionClient*> clients = clients_;
  for (TActionClient* c : clients) {
    // Checked against the live vector: a client unlinked by an earlier client's ActionChanged is
    // skipped, and one linked during the loop waits for the next change.
    if (std::find(clients_.begin(), clients_.end(), c) != clients_.end()) c->ActionChanged();
  }
}

void TAction::SetCaption(const std::wstring& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  Changed();
}

void TAction::SetHint(const std::wstring& hint) {
  if (hint_ == hint) return;
  hint_ = hint;
  Changed();
}

void TAction::SetChecked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  // Radio groups: checking an action with GroupIndex above 0 unchecks every other checked action
  // of that group in the same list, e.g. A and B in group 2 with B checked, SetChecked(true) on A
  // unchecks B and tells B's clients before A's. Unchecking never checks another.
  if (checked && groupIndex_ > 0 && list_) {
    for (TAction* a : list_->actions_) {
      if (a != this && a->groupIndex_ == groupIndex_ && a->checked_) {
        a->checked_ = false;
        a->Changed();
      }
    }
  }
  Changed();
}

void TAction::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Changed();
}

void TAction::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Changed();
}

void TAction::SetAutoCheck(bool autoCheck) {
  if (autoCheck_ == autoCheck) return;
  autoCheck_ = autoCheck;
  Changed();
}

void TAction::SetShortCut(int shortCut) {
  if (shortCut_ == shortCut) return;
  shortCut_ = shortCut;
  Changed();
}

void TAction::SetImageIndex(int index) {
  if (imageIndex_ == index) return;
  imageIndex_ = index;
  Changed();
}

// True whenever a handler exists, whatever the handler did.
bool TAction::Update() {
  if (!OnUpdate) return false;
  forms::Fire(OnUpdate, static_cast<TObject*>(this));
  return true;
}

bool TAction::Execute() {
  // OnUpdate may delete this action; alive turns null then and nothing more is touched.
  QPointer<QObject> alive(this);
  Update();
  if (!alive || !enabled_) return false;
  // A grouped action always ends checked, an ungrouped one toggles; this happens before OnExecute
  // so the handler sees the new state, even when there is no OnExecute.
  if (autoCheck_) SetChecked(groupIndex_ > 0 ? true : !checked_);
  if (!OnExecute) return false;
  forms::Fire(OnExecute, static_cast<TObject*>(this));
  return true;
}

void TAction::AddClient(TActionClient* client) {
  // Duplicates are ignored, so one RemoveClient drops the link.
  if (std::find(clients_.begin(), clients_.end(), client) == clients_.end())
    clients_.push_back(client);
}

void TAction::RemoveClient(TActionClient* client) {
  clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

TActionList::TActionList(TComponent* owner) : TNonVisual(owner) { Lists().push_back(this); }

TActionList::~TActionList() {
  auto& v = Lists();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  // Copied because SetActionList erases from actions_ while the loop runs.
  std::vector<TAction*> actions = actions_;
  for (TAction* a : actions) a->SetActionList(nullptr);
}

TAction* TActionList::Actions(int index) const {
  // Out of range, including index == ActionCount(), gives nullptr.
  if (index < 0 || index >= ActionCount()) return nullptr;
  return actions_[std::size_t(index)];
}

void TActionList::UpdateAll() {
  QPointer<QObject> alive(this);
  // Runs up to 20 times a second while anything happens: only the few
  // actions with a handler are guarded against being deleted by one.
  std::vector<QPointer<QObject>> actions;
  for (TAction* a : actions_)
    if (a->OnUpdate) actions.emplace_back(a);
  for (const auto& a : actions) {
    // A handler that deletes this list ends the pass; deleted actions are skipped through their
    // null QPointers.
    if (!alive) return;
    if (a) static_cast<TAction*>(a.data())->Update();
  }
}

bool TActionList::IsShortCut(int shortCut) {
  // 0 means no shortcut, so actions without one never match.
  if (shortCut == 0) return false;
  // Only the first action with that shortcut is tried: if it is hidden or disabled after its
  // update, the answer is false without trying later ones.
  for (TAction* a : actions_) {
    if (a->ShortCut() != shortCut) continue;
    QPointer<QObject> alive(a);
    a->Update();
    if (!alive || !a->Visible() || !a->Enabled()) return false;
    // Execute runs OnUpdate again; its result is ignored, so true comes back even without an
    // OnExecute.
    a->Execute();
    return true;
  }
  return false;
}

std::vector<TActionList*> TActionList::All() { return Lists(); }

void TActionList::UpdateAllLists() {
  // Snapshot of QPointers: a list deleted by another list's handlers is skipped, and a list made
  // meanwhile waits for the next call.
  std::vector<QPointer<QObject>> lists;
  for (TActionList* l : Lists()) lists.emplace_back(l);
  for (const auto& l : lists)
    if (l) static_cast<TActionList*>(l.data())->UpdateAll();
}

}  // namespace forms
