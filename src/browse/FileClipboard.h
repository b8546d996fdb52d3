// Files on the clipboard in the forms desktop file managers exchange:
//   text/uri-list                  file URLs, CR LF after each
//   x-special/gnome-copied-files   "copy" or "cut", then the URLs, LF between
//   application/x-kde-cutselection "1", for a cut only
// Reading: a move when the GNOME marker starts with "cut" or the KDE marker
// is "1", else a copy; the names from text/uri-list, else from the GNOME
// list; only local absolute file URLs count (see UriList.h). Main thread only.
#pragma once

#include <string>
#include <vector>

#include "core/Dnts.h"

class QMimeData;

namespace browse {

inline constexpr char kGnomeCopiedFilesMimeType[] = "x-special/gnome-copied-files";
inline constexpr char kKdeCutSelectionMimeType[] = "application/x-kde-cutselection";

enum class ClipboardEffect { Copy, Move };

// New MIME data for the names; the caller owns it.
QMimeData* MakeFileMimeData(const std::vector<std::wstring>& paths, ClipboardEffect effect);

struct ClipboardFiles {
  std::vector<std::wstring> paths;
  ClipboardEffect effect = ClipboardEffect::Copy;
};
ClipboardFiles ReadFileMimeData(const QMimeData* data);

// The terminated list onto the system clipboard; returns its count (0 for
// an empty list or when there is no clipboard).
int CopyFilesToClipboard(const core::str::Dnts& list, ClipboardEffect effect);
// Clears `list`, fills and terminates it; returns the count.
int ReadFilesFromClipboard(core::str::Dnts& list, ClipboardEffect& effect);
// Empties the clipboard when it still holds exactly this cut.
void ClearClipboardCut(const std::vector<std::wstring>& paths);

}  // namespace browse
