/*
 * When a popup window is shown, each widget outside popups that Qt still counts as under the
 * pointer loses that flag and gets a Leave, the deepest widgets before their ancestors.
 */
#include "platform/forms/PopupHover.h"

#include <vector>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace forms {

namespace {

void LeaveWidgetsBelowPopup() {
  std::vector<QPointer<QWidget>> hovered;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->windowType() == Qt::Popup) continue;
    if (top->underMouse()) hovered.emplace_back(top);
    for (QWidget* w : top->findChildren<QWidget*>())
      if (w->underMouse()) hovered.emplace_back(w);
  }
  // Innermost first, as Qt leaves them; a leave handler may delete widgets.
  for (auto it = hovered.rbegin(); it != hovered.rend(); ++it) {
    // A widget destroyed by an earlier Leave handler has a null QPointer and is skipped.
    if (!*it) continue;
    (*it)->setAttribute(Qt::WA_UnderMouse, false);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(*it, &leave);
  }
}

}  // namespace

bool PopupHoverReset::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->windowType() == Qt::Popup)
    LeaveWidgetsBelowPopup();
  // The filter never consumes the event, so the Show still reaches the popup.
  return QObject::eventFilter(watched, event);
}

}  // namespace forms
