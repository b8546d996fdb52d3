// Drives a real, shown window as a user would: widgets are found by their
// object name, and presses, moves, keys and wheel turns enter through the
// window system's path (the top-level QWindow), so Qt picks the receiver
// under the pointer, applies the implicit grab of a held button, runs
// shortcuts and propagates what a widget ignores to its parents. A press
// that lands on the wrong receiver, or a handler that does nothing, shows.
//
// Header only; include it from test programs that link Qt Widgets and
// Qt Test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <iterator>
#include <string>
#include <utility>

namespace testsupport {

class WindowDriver {
 public:
  explicit WindowDriver(QWidget& window) : window_(&window) {}

  // The widget named `name` inside the window, else among all top-level
  // widgets (popup menus live there); a missing name fails the test.
  QWidget* Find(const char* name) const {
    const QString wanted = QString::fromLatin1(name);
    if (window_->objectName() == wanted) return window_;
    if (QWidget* w = window_->findChild<QWidget*>(wanted)) return w;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() == wanted) return top;
      if (QWidget* w = top->findChild<QWidget*>(wanted)) return w;
    }
    ADD_FAILURE() << "no widget named " << name;
    return nullptr;
  }
  template <class W>
  W* FindAs(const char* name) const {
    return dynamic_cast<W*>(Find(name));
  }

  // A point inside `name`, given as fractions of its width and height.
  QPoint At(const char* name, double fx = 0.5, double fy = 0.5) const {
    QWidget* w = Find(name);
    if (!w) return {};
    return QPoint(static_cast<int>(fx * (w->width() - 1)), static_cast<int>(fy * (w->height() - 1)));
  }

  // Mouse actions at a point local to `name` (its centre by default).
  void Press(const char* name, QPoint at, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers mods = {}) {
    Mouse(name, at, [&](QWindow* win, QPoint p) { QTest::mousePress(win, button, mods, p); });
  }
  void Release(const char* name, QPoint at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers mods = {}) {
    Mouse(name, at, [&](QWindow* win, QPoint p) { QTest::mouseRelease(win, button, mods, p); });
  }
  // A move; buttons held since a Press stay held (the QWindow path tracks them).
  void Move(const char* name, QPoint at) {
    Mouse(name, at, [&](QWindow* win, QPoint p) { QTest::mouseMove(win, p); });
  }
  void Click(const char* name, QPoint at, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers mods = {}) {
    Press(name, at, button, mods);
    Release(name, at, button, mods);
  }
  void Click(const char* name, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {}) {
    Click(name, At(name), button, mods);
  }
  void DoubleClick(const char* name, QPoint at, Qt::KeyboardModifiers mods = {}) {
    Mouse(name, at, [&](QWindow* win, QPoint p) { QTest::mouseDClick(win, Qt::LeftButton, mods, p); });
  }
  // Press at `from`, move in `steps` to `to`, release there.
  void Drag(const char* name, QPoint from, QPoint to, int steps = 4) {
    Press(name, from);
    for (int i = 1; i <= steps; ++i) Move(name, from + (to - from) * i / steps);
    Release(name, to);
  }

  // A key pressed and released while `name` has the keyboard focus (given
  // to it first); the key enters through the window, shortcuts included.
  void Key(const char* name, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
    if (!FocusOn(name)) return;
    QTest::keyClick(window_->windowHandle(), key, mods);
  }
  // A key without text (a media key, say) as X11 Qt delivers it: each
  // modifier is a key of its own, pressed first, then the key's press and
  // release, then the modifiers' releases. Every event carries the state
  // held before it, as X11 reports it, so that a modifier's press reads
  // its own bit held (QKeyEvent adds it) where QTest's keyClick reports
  // none. The usual keymaps put XF86AudioPause on the shifted level of
  // XF86AudioPlay's key, so it arrives after a press of Shift.
  void X11Key(const char* name, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
    if (!FocusOn(name)) return;
    QWindow* win = window_->windowHandle();
    static const std::pair<Qt::KeyboardModifier, Qt::Key> kModifierKeys[] = {
        {Qt::ShiftModifier, Qt::Key_Shift},
        {Qt::ControlModifier, Qt::Key_Control},
        {Qt::AltModifier, Qt::Key_Alt},
        {Qt::MetaModifier, Qt::Key_Meta},
    };
    Qt::KeyboardModifiers held;
    for (const auto& [bit, modifierKey] : kModifierKeys) {
      if (!(mods & bit)) continue;
      qt_handleKeyEvent(win, QEvent::KeyPress, modifierKey, held);
      held |= bit;
    }
    qt_handleKeyEvent(win, QEvent::KeyPress, key, held);
    qt_handleKeyEvent(win, QEvent::KeyRelease, key, held);
    for (auto it = std::rbegin(kModifierKeys); it != std::rend(kModifierKeys); ++it) {
      if (!(mods & it->first)) continue;
      qt_handleKeyEvent(win, QEvent::KeyRelease, it->second, held);
      held &= ~it->first;
    }
  }
  bool FocusOn(const char* name) {
    QWidget* w = Find(name);
    if (!w) return false;
    w->setFocus(Qt::OtherFocusReason);
    const bool focused = QTest::qWaitFor([&] {
      QWidget* f = QApplication::focusWidget();
      return f && (f == w || w->isAncestorOf(f));
    }, 5000);
    EXPECT_TRUE(focused) << "keyboard focus did not reach " << name;
    return focused;
  }

  // One wheel turn (120 per notch, positive away from the user) over a
  // point of `name`: delivered to the deepest widget under that point and
  // passed up while ignored, as Qt does with a wheel event from the window
  // system. With Alt held X11 Qt swaps the axes: the turn arrives sideways.
  void Wheel(const char* name, QPoint at, int delta, Qt::KeyboardModifiers mods = {}) {
    QWidget* w = Find(name);
    if (!w) return;
    const QPoint global = w->mapToGlobal(at);
    const QPoint angle = (mods & Qt::AltModifier) ? QPoint(delta, 0) : QPoint(0, delta);
    QWidget* target = Deepest(w, at);
    for (QWidget* r = target; r; r = r->parentWidget()) {
      const QPoint local = r->mapFromGlobal(global);
      QWheelEvent event(QPointF(local), QPointF(global), QPoint(), angle, Qt::NoButton, mods,
                        Qt::NoScrollPhase, false);
      event.setAccepted(false);
      QApplication::sendEvent(r, &event);
      if (event.isAccepted() || r->isWindow()) break;
    }
  }

  // The popup menu open now, or null.
  static QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
  // Waits up to a few seconds for a popup menu to open.
  static QMenu* WaitForMenu() {
    QMenu* menu = nullptr;
    if (!QTest::qWaitFor([&] { return (menu = OpenMenu()) != nullptr && menu->isVisible(); }, 5000))
      return nullptr;
    return menu;
  }
  // The item of `menu` whose text without '&' is `text`, or null.
  static QAction* MenuItem(QMenu* menu, const QString& text) {
    if (!menu) return nullptr;
    for (QAction* a : menu->actions())
      if (QString(a->text()).remove(QLatin1Char('&')) == QString(text).remove(QLatin1Char('&'))) return a;
    return nullptr;
  }
  // Clicks the item `text` of the open menu (a submenu opens on the click).
  static bool ClickMenuItem(QMenu* menu, const QString& text) {
    QAction* item = MenuItem(menu, text);
    if (!item) {
      ADD_FAILURE() << "no menu item " << text.toStdString();
      return false;
    }
    const QRect r = menu->actionGeometry(item);
    QWindow* win = menu->windowHandle();
    if (!win || r.isEmpty()) {
      ADD_FAILURE() << "menu item not shown: " << text.toStdString();
      return false;
    }
    QTest::mouseMove(win, r.center());
    QTest::mouseClick(win, Qt::LeftButton, {}, r.center());
    return true;
  }
  // Clicks the submenu item `text` of the open menu and waits until its
  // submenu shows; null (and a failure) when it does not.
  static QMenu* OpenSubmenu(QMenu* menu, const QString& text) {
    QAction* item = MenuItem(menu, text);
    QMenu* sub = item ? item->menu() : nullptr;
    if (!sub) {
      ADD_FAILURE() << "no submenu " << text.toStdString();
      return nullptr;
    }
    if (!ClickMenuItem(menu, text)) return nullptr;
    if (!QTest::qWaitFor([&] { return sub->isVisible(); }, 5000)) {
      ADD_FAILURE() << "submenu did not open: " << text.toStdString();
      return nullptr;
    }
    return sub;
  }
  // Closes every open popup with Escape.
  static void CloseMenus() {
    for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i) {
      QWidget* popup = QApplication::activePopupWidget();
      QTest::keyClick(popup, Qt::Key_Escape);
      if (!QTest::qWaitFor([&] { return QApplication::activePopupWidget() != popup; }, 2000)) break;
    }
  }

  QWidget& window() const { return *window_; }

 private:
  static QWidget* Deepest(QWidget* w, QPoint at) {
    QWidget* child = w->childAt(at);
    return child ? child : w;
  }
  // Sends a mouse action through the top-level window that holds `name`
  // (the window itself, or a popup), at `at` local to `name`.
  template <class F>
  void Mouse(const char* name, QPoint at, F send) {
    QWidget* w = Find(name);
    if (!w) return;
    QWidget* top = w->window();
    QWindow* win = top->windowHandle();
    if (!win) {
      ADD_FAILURE() << name << " is not in a shown window";
      return;
    }
    send(win, w->mapTo(top, at));
  }

  QPointer<QWidget> window_;
};

}  // namespace testsupport
