/*
 * Close handlers live in the popup list currently installed, reached through GetPopupList, so
 * AddCloseHandler returns false and RemoveCloseHandler does nothing until Install has run.
 * MenuClosed first collects the matching keys and only then calls them, so handlers can change the
 * map while they run.
 */
#include "controls/PopupMenuNotifications.h"

#include <vector>

namespace controls {

using namespace forms;

TPopupMenuNotifications::~TPopupMenuNotifications() { handlers_.clear(); }

void TPopupMenuNotifications::Install() {
  if (Installed()) return;
  ReplacePopupList(std::make_unique<TPopupMenuNotifications>());
}

bool TPopupMenuNotifications::Installed() {
  return dynamic_cast<TPopupMenuNotifications*>(GetPopupList()) != nullptr;
}

bool TPopupMenuNotifications::AddCloseHandler(const void* object, int handlerTag, THandler handler,
                                              TPopupMenu* menu) {
  auto* list = dynamic_cast<TPopupMenuNotifications*>(GetPopupList());
  if (!list) return false;
  Entry entry;
  entry.handler = std::move(handler);
  entry.anyMenu = menu == nullptr;
  entry.menu = menu;
  // emplace refuses an existing key, so a second registration returns false and the first entry,
  // including its menu, stays in place.
  return list->handlers_.emplace(std::make_pair(object, handlerTag), std::move(entry)).second;
}

void TPopupMenuNotifications::RemoveCloseHandler(const void* object, int handlerTag) {
  if (auto* list = dynamic_cast<TPopupMenuNotifications*>(GetPopupList()))
    list->handlers_.erase(std::make_pair(object, handlerTag));
}

void TPopupMenuNotifications::MenuClosed(QMenu* menu) {
  TPopupMenu* popup = FindMenu(menu);
  // Handlers may register or remove others (or themselves) while called.
  std::vector<std::pair<const void*, int>> keys;
  for (const auto& [key, entry] : handlers_) {
    // With popup null only the entries for all menus match, because entry.menu is never compared
    // then.
    if (entry.anyMenu || (popup && entry.menu == popup)) keys.push_back(key);
  }
  for (const auto& key : keys) {
    auto it = handlers_.find(key);
    // A handler called earlier may have removed this one; its key is then skipped.
    if (it == handlers_.end()) continue;
    // The handler is copied so that erasing its entry during the call does not destroy the
    // function while it is still running.
    const THandler handler = it->second.handler;
    forms::Fire(handler, static_cast<TObject*>(popup));
  }
}

}  // namespace controls
