// Footer notifications; timing and colours are completed with the footer.
#include "mainwin/MainForm.h"

void TfrmMain::ShowNotification(int kind, const std::wstring& text, int) {
  std::wstring prefix;
  if (kind == 3) prefix = L"Warning: ";
  if (kind == 4) prefix = L"Error: ";
  previousNotificationKind_ = notificationKind_;
  notificationKind_ = kind;
  footerPreviousText_ = footerText_;
  footerText_ = prefix + text;
  labFooterText->SetCaption(footerText_);
}

void TfrmMain::ClearStatus() {
  notificationKind_ = 0;
  footerText_.clear();
  labFooterText->SetCaption(L"");
}

void TfrmMain::btnFooterClearNotifyClick(TObject*) {}
void TfrmMain::imgFooterLikeClick(TObject*) {}
