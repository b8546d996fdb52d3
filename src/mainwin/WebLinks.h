#pragma once
// The web pages the main menu, the header logo, the footer and the donation
// label open: all on our own site, each marked as opened from the program.

#include <string>

#include "app/AppInfo.h"

namespace mainwin::links {

inline std::wstring Page(const wchar_t* path) {
  return std::wstring(app::appinfo::kMakerAddress) + path;
}

inline std::wstring Shortcuts() { return Page(L"help/shortcuts/?app=1"); }
inline std::wstring WhatsNew() { return Page(L"news/?app=1"); }
inline std::wstring Home() { return Page(L"?app=1"); }
inline std::wstring Facebook() { return Page(L"social/facebook/?app=1"); }
inline std::wstring Twitter() { return Page(L"social/twitter/?app=1"); }
inline std::wstring Donate() { return Page(L"donate/?app=1"); }

}  // namespace mainwin::links
