// The recent-locations list of the folder tree frame and its menu.
#include "browse/BrowserFrame.h"

#include "core/Paths.h"

namespace browse {

using namespace core;
using namespace forms;

namespace {

// Menu captions treat "&" as a mnemonic mark; a path shows it as it is.
std::wstring MenuText(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (c == L'&') out += L'&';
    out += c;
  }
  return out;
}

std::wstring TwoDigits(int n) { return (n < 10 ? L"0" : L"") + std::to_wstring(n); }

}  // namespace

void TfmeBrowser::AddToLocationHistory(const std::wstring& path) {
  SharedFileQueueExLock lock(history_);
  history_.Remove(path);
  history_.Add(LocationHistoryItem(path), /*toFront=*/true, /*replace=*/false);
  while (history_.Size() > kLocationHistorySize) history_.DropBack();
}

void TfmeBrowser::BuildLocationHistoryMenu(TMenuItem* root) {
  if (!root) return;
  SharedFileQueueExLock lock(history_);
  root->Clear();
  for (int i = 0; i < int(history_.Size()); ++i) {
    std::wstring path;
    if (!history_.GetPathAt(i, path)) break;
    auto* item = new TMenuItem(root->Owner() ? root->Owner() : root);
    item->SetCaption(TwoDigits(i + 1) + L" - " + MenuText(path));
    item->SetEnabled(IsDirectory(path));
    item->Tag = 100 + i;
    item->OnClick = [this, item](TObject*) { LocationHistoryItemClick(item); };
    root->Add(item);
  }
}

void TfmeBrowser::LocationHistoryItemClick(TMenuItem* item) {
  if (!item || item->Tag < 100) return;
  std::wstring path;
  {
    SharedFileQueueExLock lock(history_);
    if (!history_.GetPathAt(item->Tag - 100, path)) return;
  }
  Navigate(path);
}

}  // namespace browse
