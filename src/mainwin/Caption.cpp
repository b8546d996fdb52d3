/*
 * Builds the main window's caption and the tray hint from the application's name, edition and
 * version. A file-level flag lets the build date into only the first caption that asks for it.
 */
#include "mainwin/Caption.h"

#include "app/AppInfo.h"

namespace mainwin {

using namespace app;

namespace {

bool g_buildDateShown = false;

std::wstring Widen(const char* ascii) {
  std::wstring out;
  // Each char is cast on its own, which is enough for the ASCII of __DATE__.
  for (const char* p = ascii; *p; ++p) out.push_back(static_cast<wchar_t>(*p));
  return out;
}

}  // namespace

std::wstring VersionCaption() {
  return std::wstring(appinfo::kApplicationNameW) + L" - " + appinfo::kEditionName + L" " +
         std::to_wstring(appinfo::kVersionNumber);
}

std::wstring BuildDateText() { return Widen(__DATE__); }

CaptionTexts ComposeCaption(const std::wstring& text, WithBuildDate date, TrayIcon tray) {
  CaptionTexts out;
  // Text "a.mp3" gives "a.mp3 - " followed by the version caption.
  out.caption = text.empty() ? VersionCaption() : text + L" - " + VersionCaption();
  if (date == WithBuildDate::Yes) out.caption += L", " + BuildDateText();
  out.trayHint = appinfo::kApplicationNameW;
  if (!text.empty() && tray == TrayIcon::Visible) out.trayHint += L" - " + text;
  return out;
}

WithBuildDate TakeBuildDateOnce() {
  // The first call sets the flag, so every later call gives No until ResetBuildDateForTesting
  // clears it.
  if (g_buildDateShown) return WithBuildDate::No;
  g_buildDateShown = true;
  return WithBuildDate::Yes;
}

void ResetBuildDateForTesting() { g_buildDateShown = false; }

}  // namespace mainwin
