// Moving and copying files and folders on their exact name bytes, so that
// no step can lose data:
//   - a move renames within a file system; across file systems it copies,
//     verifies and only then removes the source;
//   - every copy lands under a temporary name in the target folder, is
//     checked against the source (size, unchanged) and renamed into place;
//     before a move removes its source or a replace its old target, the new
//     file and its folder are flushed to the disk; a failure or a cancel
//     removes the temporary file and leaves the source as it was;
//   - an existing target is replaced only when the questions say so, and
//     only once the new file is complete; a file is never copied onto
//     itself ("name (copy).ext") and never moved onto itself;
//   - folders recurse and merge into existing ones, a folder is refused
//     into itself or below it, links stay links, FIFOs, sockets and
//     devices are skipped without being opened.
// This runs on whichever thread calls it; the questions decide how the
// user is asked.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/shell/FileOperationFs.h"

namespace shell {

enum class TransferKind { Copy, Move };
enum class ConflictAnswer { Replace, Skip, Cancel };
enum class ErrorAnswer { Skip, Cancel };

class FileOperationQuestions {
 public:
  virtual ~FileOperationQuestions() = default;
  // `target` (wide, full path) exists and is another file.
  virtual ConflictAnswer AskReplace(const std::wstring& target) = 0;
  // `item` (wide, full path) could not be moved or copied.
  virtual ErrorAnswer AskAfterError(const std::wstring& item, const std::wstring& reason) = 0;
};

struct TransferReport {
  int done = 0;     // files, links and folders that reached the target
  int skipped = 0;  // skipped by choice or because of their kind
  int failed = 0;   // errors the user skipped
  bool aborted = false;
  // Every item reached the target: nothing skipped, failed or cancelled.
  bool allDone() const { return !aborted && failed == 0 && skipped == 0; }
};

class FileTransfer {
 public:
  // `cancel` is polled between items and between chunks of a file; the
  // program's quit event cancels as well.
  FileTransfer(FileOperationFs& fs, FileOperationQuestions& questions,
               const std::atomic<bool>& cancel);

  // Sources and folder as exact bytes; each source goes into `folder`
  // under its own last name.
  TransferReport Run(const std::vector<std::string>& sources, const std::string& folder,
                     TransferKind kind);

  // Told each item (exact bytes, files inside folders too) as its work
  // starts; runs on the transfer's thread.
  void SetItemObserver(std::function<void(const std::string& item)> observer) {
    itemObserver_ = std::move(observer);
  }

 private:
  enum class Outcome { Done, Skipped, Failed, Cancelled };

  Outcome Entry(const std::string& source, const std::string& folder, bool topLevel);
  Outcome File(const std::string& source, const struct stat& st, const std::string& folder,
               std::string target);
  Outcome Folder(const std::string& source, const struct stat& st, const std::string& target);
  Outcome Link(const std::string& source, const std::string& folder, const std::string& target,
               RenameMode mode);
  Outcome CopyData(const std::string& source, const struct stat& st, const std::string& folder,
                   const std::string& target, RenameMode mode);
  Outcome PlaceTemporary(const std::string& temporary, const std::string& folder,
                         const std::string& target, RenameMode mode, const std::string& item);
  Outcome RemoveSource(const std::string& source, bool isFolder);
  Outcome Resolve(const std::string& item, int err);
  Outcome Resolve(const std::string& item, const std::wstring& reason);
  bool Cancelled() const;
  bool MustReachDisk(RenameMode mode) const;
  bool IsInside(const std::string& folder, const std::string& source);
  int OpenTemporary(const std::string& folder, const std::string& name, std::string* path);
  void Count(Outcome outcome);

  FileOperationFs& fs_;
  FileOperationQuestions& questions_;
  const std::atomic<bool>& cancel_;
  TransferKind kind_ = TransferKind::Copy;
  TransferReport report_;
  std::function<void(const std::string& item)> itemObserver_;
};

// "a.wav" -> "a (copy).wav", n = 2 -> "a (copy 2).wav"; names without an
// extension (or hidden names without another dot) take the suffix at the end.
std::string CopyName(const std::string& name, int n);

// The system's text for an errno value.
std::wstring SystemErrorText(int err);

}  // namespace shell
