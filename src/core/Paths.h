// Path text and file-system queries.
//
// Paths are POSIX: "/" is the only separator, a path is absolute when it
// starts with "/", and "\" and ":" are ordinary name characters. The root
// "/" is never stripped to an empty text. Every name is converted to bytes
// with text::FileNameFromWide right at the system call, so names that are
// not valid UTF-8 work like any other. Nothing here throws or shows a
// message; failures come back as results.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/FileTime.h"

// ---- Path text ------------------------------------------------------------

namespace core {

// Collapses every run of "/" into one.
void NormalizePathSeparators(std::wstring& path);
// Appends "/" unless the text already ends with one; "" becomes "/".
void EnsureTrailingSeparator(std::wstring& path);
// Removes trailing "/" but keeps a lone "/" (the root).
void StripTrailingSeparators(std::wstring& path);
// A file name's bytes percent-encoded, as file URIs and the trash's
// information files hold them: letters, digits, "-._~" and "/" stay, every
// other byte becomes %XX, so names that are not UTF-8 come back exactly.
std::string PercentEncodePath(std::string_view bytes);

// The folder part up to and including the last "/", normalised: "/a/b.mp3"
// gives "/a/", "/a.mp3" gives "/"; "" when the path holds no "/".
std::wstring GetFolderPart(const std::wstring& path);
// The text after the last "/" (all of it when there is none), trailing blanks
// and tabs dropped.
std::wstring GetFileNamePart(const std::wstring& path);
// The text after the last "." of the last component (blanks and tabs at its
// end dropped); defaultExt when that component holds no "."; "" when it
// ends with ".".
std::wstring GetFileExtension(const std::wstring& path, const std::wstring& defaultExt);
// There are no drive letters here: always 0.
wchar_t GetDriveLetter(const std::wstring& path, bool upper);

// The executable's folder + "/" + relative, normalised. "./" when the
// executable's path cannot be found.
std::wstring GetAppPath(const std::wstring& relative);
// Replaces the executable's path that GetAppPath starts from (tests, or a
// launcher that knows better); an empty text goes back to /proc/self/exe.
void SetExecutablePathOverride(const std::wstring& exePath);

// ---- File system ----------------------------------------------------------

// Anything exists at path (file, folder, or other), following links.
bool PathExists(const std::wstring& path);
bool IsFile(const std::wstring& path);       // a regular file
bool IsDirectory(const std::wstring& path);  // a folder; false for ""

// Creates every missing folder of path up to its last "/" (callers pass
// folder paths ending with "/"; a last component without one is taken for a
// file name and not created). True when path already is a folder or every
// folder could be made; false as soon as one cannot (read-only parent,
// a file in the way).
bool CreateFolderPath(const std::wstring& path);

// Whether a file can be created at path: creates it (replacing a regular
// file of that name), closes it, deletes it. Never follows a symbolic link
// at path and never blocks on a FIFO.
bool TestCreateFile(const std::wstring& path);

// Moves a file or folder to the desktop trash on its exact name bytes
// (core/Trash.h: the home trash, or a $topdir/.Trash-$uid on other mounts).
// False when no trash takes it; it then stays where it was. Never deletes
// permanently.
bool DeleteToRecycleBin(const std::wstring& path);

// Size of a regular file, all 64 bits. On failure size is 0 and the result
// false.
bool GetFileSize32(const std::wstring& path, uint64_t& size);

// Birth, access and modification time of a regular file, each marked UTC.
// A time the file system does not keep (often the birth time) is left 0.
// False, with times untouched, when path does not name a regular file.
bool GetFileTimes(fileTimes_t& times, const std::wstring& path);

// Shifts a UTC time into the local zone that applied at that moment and
// marks it local. True without change when it is already local; an unset
// time stays 0 (and is marked local). False, unchanged, when the zone cannot
// be found or the shift would leave the range.
bool ToLocalFileTime(fileTime_t& time);

// ---- Folder listing -------------------------------------------------------

struct FolderEntry {
  enum Kind { kFile, kFolder, kOther };
  std::wstring name;   // the entry's name alone, decoded losslessly
  Kind kind = kOther;  // after following a link; a dangling link is kOther
  uint64_t size = 0;   // regular files only
  fileTimes_t times;   // UTC
};

// Calls visit for every entry of folder except "." and "..", in the order
// the file system gives them, until visit returns false. False when the
// folder cannot be opened or read.
bool ForEachFolderEntry(const std::wstring& folder,
                        const std::function<bool(const FolderEntry&)>& visit);

}  // namespace core
