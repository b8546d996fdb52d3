// Cut, copy and paste of files through the clipboard, and recycling of the
// selected rows, for the file list. The rows come from the row walk; the
// files move on the file-operation layer's worker. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/shell/FileOperationRunner.h"

namespace i18n {
class TextLookup;
}

namespace browse {

class BrowseHost;
class FileListView;

struct FileEditDeps {
  const i18n::TextLookup* texts = nullptr;  // null: the program's language
  shell::FileOperationOptions operations;
};

class FileEditCommands {
 public:
  FileEditCommands(FileListView& view, BrowseHost& host, FileEditDeps deps = {});

  // The existing files of the walked rows onto the clipboard; a cut marks
  // their rows (a copy clears the marks). False when nothing went.
  bool CopySelectedToClipboard(bool cut);
  // The clipboard's files into `folder`, moved when they were cut.
  bool PasteFiles(const std::wstring& folder);
  // The paste action: `folder` is the path of the folder tree's focused
  // node ("" for none or a node without a path).
  void PasteHere(const std::wstring& folder);
  // The walked rows' files into the trash.
  void RecycleSelectedFiles();

 private:
  std::wstring Text(const wchar_t* section, const wchar_t* key) const;

  FileListView& view_;
  BrowseHost& host_;
  FileEditDeps deps_;
};

// A footer notification: kind, text, duration.
struct FileEditNotice {
  int kind = 0;
  std::wstring text;
  int ms = 0;
};

// What the footer says after a paste of `count` clipboard files into
// `folder`: all arrived (success), some or all skipped (notice), some or
// all failed (warning); nothing after a cancel.
std::optional<FileEditNotice> PasteOutcomeNotice(const shell::TransferReport& report, int count,
                                                 bool move, const std::wstring& folder);

// What the footer says after a recycle: all went (success), none or only
// some went (warning, with the counts when some did); nothing after a
// cancel.
std::optional<FileEditNotice> RecycleOutcomeNotice(const shell::RecycleReport& report);

// "File was " / "3 files were ".
std::wstring FilesWere(int count);
// The name a folder is shown by: its last component, or the whole text
// (the root "/").
std::wstring FolderDisplayName(const std::wstring& folder);

}  // namespace browse
