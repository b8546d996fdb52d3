/*
 * Supplies the default owner for AutoForm, the main form or null without an Application, and
 * centres a form's frame on an owner's frame or the primary screen's available area.
 */
#include "platform/forms/AutoForm.h"

#include <QGuiApplication>
#include <QScreen>

namespace forms {

TForm* DefaultFormOwner() { return Application ? Application->MainForm() : nullptr; }

void CentreForm(TForm& form, const TForm* owner) {
  QRect area;
  if (owner) {
    area = owner->frameGeometry();
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  if (area.isEmpty()) return;
  const QSize size = form.frameGeometry().size();
  form.move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

}  // namespace forms
