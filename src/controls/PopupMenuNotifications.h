// Telling the program when a popup menu closes (the toolkit only says when
// one opens): the main window releases its menu button then.
//
// Install puts this list in place of the form layer's popup list once, at
// start-up. Handlers are registered for one menu or for every menu, keyed
// by (object, handler tag); a key registers once and keeps its first menu.
// When a menu closes, every handler for it or for all menus runs in key
// order with the menu as Sender; a submenu that closes is reported with a
// null Sender, to the handlers for all menus only.
#pragma once

#include <functional>
#include <map>
#include <utility>

#include <QPointer>

#include "platform/forms/Menus.h"

namespace controls {

class TPopupMenuNotifications : public forms::TPopupList {
 public:
  using THandler = std::function<void(forms::TObject* Sender)>;

  ~TPopupMenuNotifications() override;

  static void Install();
  static bool Installed();
  // menu null: every menu. False when nothing is installed or the key is
  // registered already.
  static bool AddCloseHandler(const void* object, int handlerTag, THandler handler,
                              forms::TPopupMenu* menu);
  static void RemoveCloseHandler(const void* object, int handlerTag);

  void MenuClosed(QMenu* menu) override;

 private:
  struct Entry {
    THandler handler;
    bool anyMenu = true;
    QPointer<QObject> menu;  // a menu deleted since matches nothing
  };
  std::map<std::pair<const void*, int>, Entry> handlers_;
};

}  // namespace controls
