// The user's XDG folders (Desktop, Documents, Music ...) as the
// user-dirs.dirs file names them.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace shell {

enum class XdgFolder { Desktop, Documents, Download, Music, Pictures, Videos, PublicShare };

struct XdgFolders {
  // Paths as written in the file, "$HOME" replaced; a folder the file does
  // not name falls back to its usual place under home.
  std::map<XdgFolder, std::wstring> paths;
  std::wstring home;

  // The folder's path, or "" when home is unknown and the file named none.
  std::wstring Path(XdgFolder folder) const;
  // The path when it is an existing folder, else "".
  std::wstring Existing(XdgFolder folder) const;
};

// Parses the text of user-dirs.dirs: lines XDG_<NAME>_DIR="$HOME/..." or
// "/abs/path"; comments, other lines and relative values are ignored. The
// bytes between the quotes are the path (no locale involved).
XdgFolders ParseUserDirs(std::string_view text, const std::wstring& home);
// Reads $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config) for home.
XdgFolders LoadUserDirs(const std::wstring& home);

}  // namespace shell
