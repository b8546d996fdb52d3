// Drives the program's main window (TfrmMain) as a user would: the one
// place outside the window's own folder that sees its class. Components are
// reached by their object name, never through members: widgets as the
// generic driver finds them, and the components without a window (menu
// items, actions, timers, the tray icon) among the window's children.
//
// Header only; include it from programs that link qv_mainwin, Qt Test and
// GoogleTest.
#pragma once

#include <typeinfo>

#include <QObject>
#include <QString>

#include "mainwin/MainForm.h"
#include "support/WindowDriver.h"

namespace testsupport {

class MainWindowDriver : public WindowDriver {
 public:
  explicit MainWindowDriver(mainwin::TfrmMain& form) : WindowDriver(form), form_(&form) {}

  mainwin::TfrmMain& form() const { return *form_; }

  // The component named `name` as a T: a widget of the window or of a
  // popup, or a component without a window that the window owns. A missing
  // name, or one of another type, fails the test and gives null.
  template <class T>
  T* Get(const char* name) const {
    QObject* found = FindObject(name);
    if (!found) return nullptr;
    T* typed = dynamic_cast<T*>(found);
    if (!typed) ADD_FAILURE() << name << " is not a " << typeid(T).name();
    return typed;
  }

  // Any object named `name` the window owns, else a widget of a popup.
  QObject* FindObject(const char* name) const {
    const QString wanted = QString::fromLatin1(name);
    if (QObject* o = form_->findChild<QObject*>(wanted)) return o;
    return Find(name);
  }

 private:
  mainwin::TfrmMain* form_;
};

}  // namespace testsupport
