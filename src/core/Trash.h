// The desktop trash, on exact name bytes, in the freedesktop.org layout: a
// trash folder holds files/<name> and info/<name>.trashinfo, which says
// "[Trash Info]", Path= (the bytes of the old path, each byte other than
// A-Z a-z 0-9 - . _ ~ and "/" written as %XX) and DeletionDate= (local
// time, YYYY-MM-DDThh:mm:ss).
//
// Which trash a file goes to:
//   - the home trash ($XDG_DATA_HOME/Trash, else $HOME/.local/share/Trash;
//     made when missing, but only inside an existing data folder, and
//     needed for every file) when the file is on its file system; Path= is
//     the absolute path;
//   - on another mount, $topdir/.Trash/$uid when an administrator made
//     $topdir/.Trash (a sticky folder, no link), else $topdir/.Trash-$uid;
//     either is made when missing and used only as a folder of this user
//     that is no link; Path= is relative to $topdir.
// The information file comes first (O_EXCL, which also takes the name),
// then the file is renamed into files/ without replacing anything; a failed
// rename takes the information file away again. Nothing is ever copied or
// deleted: a file that no trash on its own file system takes stays where it
// was.
#pragma once

#include <string>

namespace core {

// Moves a file, link or folder (absolute path, or relative to the working
// folder; trailing "/" ignored) into the trash. 0 when it is there; else a
// negative errno, and the file is where it was.
int MoveToTrash(const std::string& path);

// The trash folder of the mount whose top folder is topdir, as above,
// made when missing: 0 with *trash set, or a negative errno.
int TopDirTrash(const std::string& topdir, std::string* trash);

}  // namespace core
