/*
 * Sends the free MessageBox and InputQuery calls to whichever Dialogs object is installed, falling
 * back to one QtDialogs made on first use. InstallDialogs sets the global pointer directly.
 * ScopedDialogs saves the previous pointer and puts it back on destruction, so nested scopes
 * unwind in reverse order. QtDialogs turns the classic flag word into a QMessageBox and maps the
 * standard button that was pressed back to the classic result number.
 */
#include "platform/forms/Dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

#include <vector>

#include "platform/canvas/Canvas.h"

namespace forms {

using namespace canvas;

namespace {

// The installed boxes, not owned here; null means the production boxes.
Dialogs* g_installed = nullptr;

QtDialogs& ProductionDialogs() {
  // Created on first use and never deleted.
  static QtDialogs* dialogs = new QtDialogs;
  return *dialogs;
}

}  // namespace

int QtDialogs::MessageBox(const std::wstring& text, const std::wstring& caption, unsigned flags) {
  QMessageBox box;
  box.setWindowTitle(ToQString(caption));
  box.setText(ToQString(text));
  // Only the icon bits choose the icon. MB_ICONASTERISK shares 0x40 with MB_ICONINFORMATION, so
  // both give Information; a value not listed, such as no icon bits, leaves the box without an
  // icon.
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONWARNING:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONINFORMATION:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  struct Button {
    QMessageBox::StandardButton button;
    int id;
  };
  // The order of this vector is the order the classic default-button index counts in.
  std::vector<Button> buttons;
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_ABORTRETRYIGNORE:
      buttons = {{QMessageBox::Abort, IDABORT},
                 {QMessageBox::Retry, IDRETRY},
                 {QMessageBox::Ignore, IDIGNORE}};
      break;
    case MB_YESNOCANCEL:
      buttons = {
          {QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO:
      buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
      break;
    case MB_RETRYCANCEL:
      buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    default:
      buttons = {{QMessageBox::Ok, IDOK}};
      break;
  }
  QMessageBox::StandardButtons all;
  for (const Button& b : buttons) all |= b.button;
  box.setStandardButtons(all);
  // The default-button field sits in bits 8 to 11, so MB_DEFBUTTON2 (0x100) gives index 1, the
  // second entry. An index past the buttons, such as MB_DEFBUTTON3 with MB_YESNO, leaves Qt's own
  // default.
  const std::size_t def = (flags & MB_DEFMASK) >> 8;
  if (def < buttons.size()) box.setDefaultButton(buttons[def].button);
  if (flags & MB_TOPMOST) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);

  // exec returns the StandardButton that was pressed, which is matched against each entry.
  const int chosen = box.exec();
  for (const Button& b : buttons)
    if (chosen == b.button) return b.id;
  // Closed without a choice.
  for (const Button& b : buttons)
    if (b.id == IDCANCEL) return IDCANCEL;
  // With no Cancel entry, a Yes/No box answers IDNO and any other box answers IDOK.
  return (flags & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
}

Dialogs& CurrentDialogs() { return g_installed ? *g_installed : ProductionDialogs(); }

void InstallDialogs(Dialogs* dialogs) { g_installed = dialogs; }

int MessageBox(const std::wstring& text, const std::wstring& caption, unsigned flags) {
  return CurrentDialogs().MessageBox(text, caption, flags);
}

bool QtDialogs::InputQuery(const std::wstring& caption, const std::wstring& prompt,
                           std::wstring& text) {
  bool ok = false;
  // The active window, which may be null, parents the dialog.
  const QString entry = QInputDialog::getText(QApplication::activeWindow(), ToQString(caption),
                                              ToQString(prompt), QLineEdit::Normal,
                                              ToQString(text), &ok);
  // On Cancel, text keeps the caller's value.
  if (ok) text = entry.toStdWString();
  return ok;
}

bool InputQuery(const std::wstring& caption, const std::wstring& prompt, std::wstring& text) {
  return CurrentDialogs().InputQuery(caption, prompt, text);
}

// Saving the previous pointer, rather than restoring null afterwards, lets scopes nest.
ScopedDialogs::ScopedDialogs(Dialogs* dialogs) : previous_(g_installed) { g_installed = dialogs; }

ScopedDialogs::~ScopedDialogs() { g_installed = previous_; }

}  // namespace forms
