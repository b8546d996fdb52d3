// Footer notifications: the window's footer widgets behind the notifier,
// which keeps the status, the timed notices and their colours.
#include <QGuiApplication>
#include <QScreen>

#include "mainwin/MainFormInput.h"
#include "mainwin/WebLinks.h"
#include "render/Theme.h"

namespace mainwin {

using namespace canvas;
using namespace forms;
using namespace controls;

std::wstring TfrmMain::FooterWidgets::Text() const { return form_.labFooterText->Caption(); }

void TfrmMain::FooterWidgets::SetText(const std::wstring& text) {
  form_.labFooterText->SetCaption(text);
}

// The text colour goes to both the label and the clear button, and the background goes to the
// footer panel behind them.
void TfrmMain::FooterWidgets::SetColors(TColor text, TColor background) {
  form_.labFooterText->SetFontColor(text);
  form_.btnFooterClearNotify->SetFontColor(text);
  form_.panFooter->SetColor(background);
}

void TfrmMain::FooterWidgets::SetClearButtonVisible(bool visible) {
  form_.btnFooterClearNotify->SetVisible(visible);
}

// `footer` is built from `footerView`, which works only because `footerView` is declared first in
// the class.
TfrmMain::WindowInput::WindowInput(TfrmMain& form)
    : footerView(form), footer(footerView, *form.theme_, MakeQtFooterTimer), space(form) {
  form.btnFooterClearNotify->SetCaption(kFooterClearCaption);
  // Single-shot with a 200 ms interval: each `RestartSizeMoveTimer` pushes `SizeMoveSettled` back,
  // so it fires 200 ms after the last restart.
  sizeMoveTimer.setSingleShot(true);
  sizeMoveTimer.setInterval(kSizeMoveSettleMs);
  QObject::connect(&sizeMoveTimer, &QTimer::timeout, &form, [&form] { form.SizeMoveSettled(); });
  // Each connection uses the window as its context, so it is dropped when the window is destroyed.
  auto watchScreen = [&form](QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, &form, [&form] { form.ScreensChanged(); });
  };
  for (QScreen* screen : QGuiApplication::screens()) watchScreen(screen);
  // A newly added screen is watched from then on, and the layout is told at once.
  QObject::connect(qApp, &QGuiApplication::screenAdded, &form, [&form, watchScreen](QScreen* s) {
    watchScreen(s);
    form.ScreensChanged();
  });
  QObject::connect(qApp, &QGuiApplication::screenRemoved, &form, [&form] { form.ScreensChanged(); });
}

void TfrmMain::WindowInputDeleter::operator()(WindowInput* input) const { delete input; }

// Built on first use; the footer and screen watching start only when something first needs them.
TfrmMain::WindowInput& TfrmMain::Input() {
  if (!input_) input_.reset(new WindowInput(*this));
  return *input_;
}

void TfrmMain::ShowNotification(int kind, const std::wstring& text, int milliseconds) {
  Input().footer.Show(kind, text, milliseconds);
}

void TfrmMain::ClearStatus() { Input().footer.ClearStatus(); }

void TfrmMain::ClearNotification() { Input().footer.Clear(); }

// Reads the label directly rather than through `Input()`, so this const call never creates the
// input state.
std::wstring TfrmMain::FooterTextShown() const { return labFooterText->Caption(); }

void TfrmMain::btnFooterClearNotifyClick(TObject*) { ClearNotification(); }

void TfrmMain::imgFooterLikeClick(TObject*) {
  OpenWebLink(L"Quorvel on Facebook", mainwin::links::Facebook(), LinkConfirmation::Ask);
}

}  // namespace mainwin
