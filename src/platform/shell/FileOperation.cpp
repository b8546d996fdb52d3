/*
 * Copies or moves files, symbolic links and folder trees into a target folder through a
 * FileOperationFs, asking FileOperationQuestions about conflicts and errors. Run sends each source
 * through Entry, which sorts by file type; File settles an existing target and, for a move, tries
 * a rename first, copying only when the rename reports EXDEV. Folders recurse through Folder back
 * into Entry, while links and file data are written under a hidden .qvpart name that
 * PlaceTemporary renames onto the target. A move removes its source last; kind_, report_ and the
 * cancel flag are shared by every step of one Run.
 */
#include "platform/shell/FileOperation.h"

#include <string.h>

#include "core/SharedObjects.h"
#include "core/TextCodec.h"

namespace shell {

using namespace core;

namespace {

// Each CopyChunk call is limited to 1 MiB, so cancellation is checked at least once per MiB
// copied.
constexpr size_t kChunk = 1u << 20;
// Cutting the stem leaves room in the temporary name for the leading dot, .qvpart and a counter
// even when the target name is long.
constexpr size_t kMaxTemporaryStem = 180;

// Trailing slashes are stripped first, so "/music/album/" gives "album".
std::string LastName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::wstring Wide(const std::string& bytes) { return text::FileNameToWide(bytes); }

}  // namespace

// Example: ("song.mp3", 1) gives "song (copy).mp3" and ("song.mp3", 2) gives "song (copy 2).mp3";
// a name with no dot or only a leading one, like ".bashrc", gets the suffix at its end.
std::string CopyName(const std::string& name, int n) {
  std::string suffix = n <= 1 ? " (copy)" : " (copy " + std::to_string(n) + ")";
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

std::wstring SystemErrorText(int err) {
  char buffer[256];
  const char* message = ::strerror_r(err, buffer, sizeof buffer);
  return text::FileNameToWide(message);
}

FileTransfer::FileTransfer(FileOperationFs& fs, FileOperationQuestions& questions,
                           const std::atomic<bool>& cancel)
    : fs_(fs), questions_(questions), cancel_(cancel) {}

TransferReport FileTransfer::Run(const std::vector<std::string>& sources,
                                 const std::string& folder, TransferKind kind) {
  // Both are reset on each Run, so one FileTransfer can serve several runs in turn.
  kind_ = kind;
  report_ = {};
  for (const std::string& source : sources) {
    // The first cancellation stops the rest of the list and marks the report aborted; items
    // already done stay done.
    if (Cancelled() || Entry(source, folder, true) == Outcome::Cancelled) {
      report_.aborted = true;
      break;
    }
  }
  return report_;
}

bool FileTransfer::Cancelled() const {
  return cancel_.load(std::memory_order_acquire) || QuitRequested();
}

void FileTransfer::Count(Outcome outcome) {
  if (outcome == Outcome::Done) ++report_.done;
  if (outcome == Outcome::Skipped) ++report_.skipped;
  if (outcome == Outcome::Failed) ++report_.failed;
}

FileTransfer::Outcome FileTransfer::Resolve(const std::string& item, int err) {
  return Resolve(item, SystemErrorText(err < 0 ? -err : err));
}

FileTransfer::Outcome FileTransfer::Resolve(const std::string& item, const std::wstring& reason) {
  if (Cancelled()) return Outcome::Cancelled;
  ErrorAnswer answer = questions_.AskAfterError(Wide(item), reason);
  // Skip counts the item as failed and lets the walk go on; any other answer cancels the whole
  // transfer, and once cancelled no question is asked.
  return answer == ErrorAnswer::Skip ? Outcome::Failed : Outcome::Cancelled;
}

bool FileTransfer::IsInside(const std::string& folder, const std::string& source) {
  std::string realFolder, realSource;
  // A path that cannot be resolved is treated as not inside.
  if (fs_.RealPath(folder, &realFolder) != 0 || fs_.RealPath(source, &realSource) != 0) {
    return false;
  }
  if (realFolder == realSource) return true;
  // The added slash keeps folder "/a/bc" from matching source "/a/b", while "/a/b/c" matches;
  // source "/" already ends in a slash, so every folder is inside it.
  std::string prefix = realSource == "/" ? realSource : realSource + "/";
  return realFolder.compare(0, prefix.size(), prefix) == 0;
}

FileTransfer::Outcome FileTransfer::Entry(const std::string& source, const std::string& folder,
                                          bool topLevel) {
  if (itemObserver_) itemObserver_(source);
  struct stat st;
  // Lstat, so a symbolic link is handled as a link and never followed.
  int rc = fs_.Lstat(source, &st);
  Outcome outcome;
  if (rc != 0) {
    outcome = Resolve(source, rc);
  } else if (topLevel && S_ISDIR(st.st_mode) && IsInside(folder, source)) {
    outcome = Resolve(source, L"A folder cannot be moved or copied into itself.");
  } else if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) {
    outcome = File(source, st, folder, Join(folder, LastName(source)));
    // Folders count their contents themselves.
    if (S_ISDIR(st.st_mode) && outcome == Outcome::Done) return outcome;
  } else {
    outcome = Outcome::Skipped;  // FIFO, socket or device: never opened
  }
  Count(outcome);
  return outcome;
}

// Decides about an existing target, then moves by rename where it can and
// copies where it must. Serves files, links and folders alike.
FileTransfer::Outcome FileTransfer::File(const std::string& source, const struct stat& st,
                                         const std::string& folder, std::string target) {
  // Without a conflict the rename is asked not to replace; only an answered Replace changes that,
  // for both the move rename and PlaceTemporary.
  RenameMode mode = RenameMode::NoReplace;
  struct stat existing;
  if (fs_.Lstat(target, &existing) == 0) {
    if (SameFile(st, existing)) {
      if (kind_ == TransferKind::Move) return Outcome::Done;  // already there
      std::string name = LastName(target);
      // Copying a file onto itself takes the first free name: "a.txt" tries "a (copy).txt", then
      // "a (copy 2).txt", and so on.
      for (int n = 1; fs_.Lstat(target, &existing) == 0; ++n) {
        target = Join(folder, CopyName(name, n));
      }
    } else if (S_ISDIR(st.st_mode) && S_ISDIR(existing.st_mode)) {
      return Folder(source, st, target);  // merge
    } else {
      switch (questions_.AskReplace(Wide(target))) {
        case ConflictAnswer::Skip: return Outcome::Skipped;
        case ConflictAnswer::Cancel: return Outcome::Cancelled;
        case ConflictAnswer::Replace: mode = RenameMode::Replace; break;
      }
      // Even after Replace, a folder never replaces a file nor a file a folder; that is reported
      // as an error.
      if (S_ISDIR(st.st_mode) || S_ISDIR(existing.st_mode)) {
        return Resolve(target, EISDIR);
      }
    }
  }
  if (kind_ == TransferKind::Move) {
    int rc = fs_.Rename(source, target, mode);
    if (rc == 0) {
      fs_.SyncFolder(folder);
      return Outcome::Done;
    }
    // Only EXDEV, a move across filesystems, falls through to copying; any other error goes to the
    // user.
    if (rc != -EXDEV) return Resolve(source, rc);
  }
  if (S_ISDIR(st.st_mode)) return Folder(source, st, target);
  Outcome outcome = S_ISLNK(st.st_mode) ? Link(source, folder, target, mode)
                                        : CopyData(source, st, folder, target, mode);
  if (outcome != Outcome::Done || kind_ == TransferKind::Copy) return outcome;
  return RemoveSource(source, false);
}

FileTransfer::Outcome FileTransfer::Folder(const std::string& source, const struct stat& st,
                                           const std::string& target) {
  bool created = false;
  // The owner gets full access whatever the source's mode, so the entries can be created inside.
  int rc = fs_.Mkdir(target, (st.st_mode & 07777) | S_IRWXU);
  if (rc == 0) {
    created = true;
  } else if (rc != -EEXIST) {
    return Resolve(target, rc);
  }
  std::vector<std::string> names;
  if ((rc = fs_.ListFolder(source, &names)) != 0) return Resolve(source, rc);
  bool complete = true;  // every entry arrived
  bool failed = false;
  for (const std::string& name : names) {
    if (Cancelled()) return Outcome::Cancelled;
    Outcome outcome = Entry(Join(source, name), target, false);
    if (outcome == Outcome::Cancelled) return outcome;
    // complete needs every entry Done; a skipped entry keeps the source folder on a move.
    complete = complete && outcome == Outcome::Done;
    failed = failed || outcome == Outcome::Failed;
  }
  if (created) {
    // Times are set after the contents, since adding entries changes the folder's modification
    // time.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    fs_.SetFolderTimes(target, times);
  }
  // A move keeps a folder that still holds something; a copy is done
  // unless an entry failed (already counted).
  if (kind_ == TransferKind::Move) return complete ? RemoveSource(source, true) : Outcome::Skipped;
  return failed ? Outcome::Skipped : Outcome::Done;
}

FileTransfer::Outcome FileTransfer::Link(const std::string& source, const std::string& folder,
                                         const std::string& target, RenameMode mode) {
  std::string linkTarget;
  int rc = fs_.Readlink(source, &linkTarget);
  if (rc != 0) return Resolve(source, rc);
  std::string temporary;
  // Names are tried until one is free, ".x.qvpart", ".x.qvpart1" and so on, stopping after the try
  // with n 101.
  for (int n = 0;; ++n) {
    temporary = Join(folder, "." + LastName(target).substr(0, kMaxTemporaryStem) + ".qvpart" +
                                 (n ? std::to_string(n) : ""));
    rc = fs_.Symlink(linkTarget, temporary);
    if (rc != -EEXIST || n > 100) break;
  }
  if (rc != 0) return Resolve(source, rc);
  return PlaceTemporary(temporary, folder, target, mode, source);
}

int FileTransfer::OpenTemporary(const std::string& folder, const std::string& name,
                                std::string* path) {
  int fd = -EEXIST;
  // Tries n from 0 to 100 while the name is taken, returning -EEXIST if all are; any other error
  // stops the loop at once.
  for (int n = 0; fd == -EEXIST && n <= 100; ++n) {
    *path = Join(folder, "." + name.substr(0, kMaxTemporaryStem) + ".qvpart" +
                             (n ? std::to_string(n) : ""));
    fd = fs_.CreateNew(*path);
  }
  return fd;
}

FileTransfer::Outcome FileTransfer::CopyData(const std::string& source, const struct stat& st,
                                             const std::string& folder,
                                             const std::string& target, RenameMode mode) {
  int in = fs_.OpenRead(source);
  if (in < 0) return Resolve(source, in);
  struct stat opened;
  // Checking the opened file against the earlier Lstat refuses a source swapped between the two
  // calls, for example for a FIFO or another file.
  if (fs_.Fstat(in, &opened) != 0 || !SameFile(opened, st) || !S_ISREG(opened.st_mode)) {
    fs_.Close(in);
    return Resolve(source, ENOENT);
  }
  std::string temporary;
  int out = OpenTemporary(folder, LastName(target), &temporary);
  if (out < 0) {
    fs_.Close(in);
    return Resolve(source, out);
  }
  // Every failure once the temporary exists closes both descriptors and deletes it; err 0 stands
  // for cancellation and asks no question.
  auto discard = [&](int err) {
    fs_.Close(out);
    fs_.Close(in);
    fs_.Unlink(temporary);
    return err == 0 ? Outcome::Cancelled : Resolve(source, err);
  };
  off_t copied = 0;
  for (;;) {
    if (Cancelled()) return discard(0);
    ssize_t n = fs_.CopyChunk(in, out, kChunk);
    if (n < 0) return discard(static_cast<int>(n));
    if (n == 0) break;
    copied += n;
  }
  struct timespec times[2] = {opened.st_atim, opened.st_mtim};
  // Permission bits are kept, but set-user-ID and set-group-ID are dropped from the copy.
  int rc = fs_.Fchmod(out, opened.st_mode & 07777 & ~(S_ISUID | S_ISGID));
  if (rc == 0) rc = fs_.Futimens(out, times);
  // Mode, times and the flush all go to the temporary before its rename, so the target name only
  // ever shows finished data.
  if (rc == 0 && MustReachDisk(mode)) rc = fs_.Fsync(out);
  if (rc != 0) return discard(rc);
  struct stat after;
  // Size and modification time are compared before and after the copy; a source written to
  // meanwhile is refused rather than placed half-updated.
  if (fs_.Fstat(in, &after) != 0 || after.st_size != copied || opened.st_size != copied ||
      !SameTime(after.st_mtim, opened.st_mtim)) {
    fs_.Close(out);
    fs_.Close(in);
    fs_.Unlink(temporary);
    return Resolve(source, L"The file changed while it was copied.");
  }
  fs_.Close(in);
  // Close can report a write error, so its result decides whether the copy is kept.
  if ((rc = fs_.Close(out)) != 0) {
    fs_.Unlink(temporary);
    return Resolve(source, rc);
  }
  return PlaceTemporary(temporary, folder, target, mode, source);
}

// A move removes its source and a replace the old target afterwards: their
// new copy must be on the disk first. A plain copy loses nothing in a crash
// (the source stays), so it leaves flushing to the system.
bool FileTransfer::MustReachDisk(RenameMode mode) const {
  return kind_ == TransferKind::Move || mode == RenameMode::Replace;
}

FileTransfer::Outcome FileTransfer::PlaceTemporary(const std::string& temporary,
                                                   const std::string& folder,
                                                   const std::string& target, RenameMode mode,
                                                   const std::string& item) {
  // The item appears under its target name only with this rename; mode decides whether an existing
  // target may be replaced.
  int rc = fs_.Rename(temporary, target, mode);
  if (rc != 0) {
    fs_.Unlink(temporary);
    return Resolve(item, rc);
  }
  // Syncing the folder makes the rename itself durable before a move deletes its source or a
  // replace loses the old target.
  rc = MustReachDisk(mode) ? fs_.SyncFolder(folder) : 0;
  return rc == 0 ? Outcome::Done : Resolve(item, rc);
}

// Runs once the whole item is at its target (and on the disk). A source
// that another program removed in the meantime leaves the item moved all
// the same.
FileTransfer::Outcome FileTransfer::RemoveSource(const std::string& source, bool isFolder) {
  int rc = isFolder ? fs_.Rmdir(source) : fs_.Unlink(source);
  return rc == 0 || rc == -ENOENT ? Outcome::Done : Resolve(source, rc);
}

}  // namespace shell
