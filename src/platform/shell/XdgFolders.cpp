/*
 * Resolves XDG user folders. LoadUserDirs finds user-dirs.dirs under $XDG_CONFIG_HOME or
 * home/.config, reads it as raw bytes and hands it to ParseUserDirs, which records each recognised
 * key's path in the XdgFolders map. Path prefers a map entry and otherwise falls back to the
 * table's fixed name under home. Existing additionally requires an actual directory. The kNames
 * table links each file key to its enum value and fallback name, for both parsing and fallback.
 */
#include "platform/shell/XdgFolders.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/Paths.h"
#include "core/TextCodec.h"

namespace shell {

using namespace core;

namespace {

struct Name {
  const char* key;
  XdgFolder folder;
  const wchar_t* fallback;
};

const Name kNames[] = {
    {"XDG_DESKTOP_DIR", XdgFolder::Desktop, L"Desktop"},
    {"XDG_DOCUMENTS_DIR", XdgFolder::Documents, L"Documents"},
    {"XDG_DOWNLOAD_DIR", XdgFolder::Download, L"Downloads"},
    {"XDG_MUSIC_DIR", XdgFolder::Music, L"Music"},
    {"XDG_PICTURES_DIR", XdgFolder::Pictures, L"Pictures"},
    {"XDG_VIDEOS_DIR", XdgFolder::Videos, L"Videos"},
    {"XDG_PUBLICSHARE_DIR", XdgFolder::PublicShare, L"Public"},
};

std::wstring Joined(const std::wstring& home, const std::wstring& rest) {
  // "$HOME/Music" passes rest "/Music", so the raw join holds a doubled separator before it is
  // normalised and trailing separators are stripped.
  std::wstring path = home + L"/" + rest;
  NormalizePathSeparators(path);
  StripTrailingSeparators(path);
  return path;
}

}  // namespace

std::wstring XdgFolders::Path(XdgFolder folder) const {
  // A file entry wins even when it points outside home. Download with no entry and home "/home/u"
  // gives "/home/u/Downloads".
  auto it = paths.find(folder);
  if (it != paths.end()) return it->second;
  if (home.empty()) return {};
  for (const Name& n : kNames)
    if (n.folder == folder) return Joined(home, n.fallback);
  return {};
}

std::wstring XdgFolders::Existing(XdgFolder folder) const {
  std::wstring path = Path(folder);
  return IsDirectory(path) ? path : std::wstring();
}

XdgFolders ParseUserDirs(std::string_view text, const std::wstring& home) {
  XdgFolders result;
  result.home = home;
  // The last line is processed even without a final newline. Leading spaces and tabs are trimmed,
  // but the key is not, so "XDG_MUSIC_DIR =" matches nothing.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, eq);
    std::string_view value = line.substr(eq + 1);
    // The value must open with a quote and have a closing one. Text after the closing quote is
    // ignored.
    if (value.size() < 2 || value.front() != '"') continue;
    const size_t close = value.find('"', 1);
    if (close == std::string_view::npos) continue;
    value = value.substr(1, close - 1);
    for (const Name& n : kNames) {
      if (key != n.key) continue;
      std::wstring path;
      // Only a leading "$HOME" is expanded. With home unknown such a line is dropped, and relative
      // values are dropped too.
      if (value.substr(0, 5) == "$HOME") {
        if (home.empty()) break;
        path = Joined(home, text::FileNameToWide(value.substr(5)));
      } else if (!value.empty() && value.front() == '/') {
        path = text::FileNameToWide(value);
        NormalizePathSeparators(path);
        StripTrailingSeparators(path);
      } else {
        break;
      }
      // A later line with the same key overwrites an earlier one.
      result.paths[n.folder] = path;
    }
  }
  return result;
}

XdgFolders LoadUserDirs(const std::wstring& home) {
  std::string config;
  // XDG_CONFIG_HOME counts only when absolute. A missing file leaves the text empty, so every
  // folder falls back.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
    config = xdg;
  else if (!home.empty())
    config = text::FileNameFromWide(home) + "/.config";
  std::string bytes;
  if (!config.empty()) {
    std::ifstream in(config + "/user-dirs.dirs", std::ios::binary);
    if (in) {
      std::ostringstream all;
      all << in.rdbuf();
      bytes = all.str();
    }
  }
  return ParseUserDirs(bytes, home);
}

}  // namespace shell
