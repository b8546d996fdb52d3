// A popup (a menu) takes the pointer from the window below it without a
// Leave for the widget that had it: Qt sends the popup's Enter with no
// widget to leave. That widget would keep its hover look (a raised button
// frame, a hot header cell) after the popup closed, until the pointer
// entered and left it again. PopupHoverReset, an application event filter,
// leaves them when a popup shows: every widget outside popups that Qt still
// counts under the pointer gets its Leave then, and the next move over the
// window enters the widget under the pointer again.
//
// TApplication installs one. Main thread only.
#pragma once

#include <QObject>

namespace forms {

class PopupHoverReset : public QObject {
 public:
  explicit PopupHoverReset(QObject* parent = nullptr) : QObject(parent) {}
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace forms
