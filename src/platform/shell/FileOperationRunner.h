// Moving, copying and recycling files for the user: the work runs on a
// worker thread, conflicts and errors are asked on the main thread through
// the message boxes (forms::MessageBox), and a modal progress dialog with a
// Cancel button stays up while it runs. Cancel, closing the dialog or the
// program quitting stop after the current chunk; what was not finished is
// left whole at its source. Main thread only; the caller holds no list lock
// or node pointer across the call.
#pragma once

#include <string>
#include <vector>

#include "platform/shell/FileOperation.h"
#include "platform/shell/FileOperationFs.h"

namespace shell {

enum class ShowProgress { No, Yes };

struct FileOperationOptions {
  ShowProgress progress = ShowProgress::Yes;
  FileOperationFs* fs = nullptr;  // null: the real file system
};

// What reached the folder, what was skipped (by the user's choice at a
// conflict, or for its kind) and what failed, counted apart; `aborted`
// tells a cancel. A worker that could not start counts every file failed.
TransferReport MoveOrCopyFiles(const std::vector<std::wstring>& files,
                               const std::wstring& folder, bool move,
                               const FileOperationOptions& options);

struct RecycleReport {
  int recycled = 0;      // now in the trash
  int failed = 0;        // refused by the trash: still where they were
  bool aborted = false;  // cancelled; the files after that were not tried
  bool allDone() const { return !aborted && failed == 0; }
};

// Each file into the desktop trash (never deleted for good), counted apart
// by what happened to it. A worker that could not start counts every file
// failed.
RecycleReport RecycleFiles(const std::vector<std::wstring>& files,
                           const FileOperationOptions& options);

// The progress titles.
inline constexpr wchar_t kMovingTitle[] = L"Now moving file(s)";
inline constexpr wchar_t kCopyingTitle[] = L"Now copying file(s)";
inline constexpr wchar_t kRecyclingTitle[] = L"Now recycling file(s)";

}  // namespace shell
