/*
 * Implements the file-system seam as thin wrappers over POSIX and Linux calls, each turning a
 * failed call into a negative errno through Result. Most methods are a single call. The ones with
 * logic are CopyChunk, which tries copy_file_range and falls back to a buffered read/write on the
 * refusals it lists, and Rename, which emulates a no-replace rename where renameat2 lacks the
 * flag. Readlink grows its buffer until the target fits, and ListFolder returns names sorted.
 * RealFileOperationFs hands out one shared instance.
 */
#include "platform/shell/FileOperationFs.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "core/Trash.h"

namespace shell {

namespace {

// Buffer size of the read/write fallback, so one fallback call copies at most 1 MiB however large
// `max` is.
constexpr size_t kFallbackChunk = 1u << 20;

// Converts -1 to -errno immediately, before a later call can overwrite errno; a success value (0,
// a count, a descriptor) passes through unchanged.
int Result(int rc) { return rc < 0 ? -errno : rc; }

// One chunk is a single read of at most min(max, 1 MiB) bytes, then writes until all of it is out,
// so a short write never drops bytes. It returns the count read, 0 at the source's end, or -errno.
// The buffer is allocated on each call.
ssize_t ReadWriteChunk(int in, int out, size_t max) {
  std::unique_ptr<char[]> buffer(new char[kFallbackChunk]);
  ssize_t got;
  do {
    got = ::read(in, buffer.get(), std::min(max, kFallbackChunk));
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return got < 0 ? -errno : 0;
  ssize_t done = 0;
  while (done < got) {
    ssize_t put = ::write(out, buffer.get() + done, static_cast<size_t>(got - done));
    // An interrupted write is retried; any other failure returns at once, with what was already
    // written left in the target.
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return -errno;
    done += put;
  }
  return got;
}

}  // namespace

int FileOperationFs::Lstat(const std::string& path, struct stat* st) {
  return Result(::lstat(path.c_str(), st));
}

int FileOperationFs::Fstat(int fd, struct stat* st) { return Result(::fstat(fd, st)); }

int FileOperationFs::OpenRead(const std::string& path) {
  return Result(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
}

int FileOperationFs::CreateNew(const std::string& path) {
  // With O_CREAT, O_EXCL fails with EEXIST when the name is taken, so an existing file is never
  // opened or truncated here.
  return Result(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
}

ssize_t FileOperationFs::CopyChunk(int in, int out, size_t max) {
  // Null offsets make the kernel use and advance both descriptors' positions, so successive calls
  // continue where the previous one stopped.
  ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, max, 0);
  if (n >= 0) return n;
  // These errors are treated as the kernel refusing this method for this pair of files, so the
  // same chunk goes through read/write instead; any other error is returned.
  if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
      errno == EBADF) {
    return ReadWriteChunk(in, out, max);
  }
  return -errno;
}

int FileOperationFs::Fchmod(int fd, mode_t mode) { return Result(::fchmod(fd, mode)); }

int FileOperationFs::Futimens(int fd, const struct timespec times[2]) {
  return Result(::futimens(fd, times));
}

int FileOperationFs::Fsync(int fd) { return Result(::fsync(fd)); }

int FileOperationFs::Close(int fd) { return Result(::close(fd)); }

int FileOperationFs::Rename(const std::string& from, const std::string& to, RenameMode mode) {
  // Replace uses plain rename, which swaps out an existing target in one step.
  if (mode == RenameMode::Replace) return Result(::rename(from.c_str(), to.c_str()));
  // RENAME_NOREPLACE makes the kernel itself fail with EEXIST when the target exists.
  int rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (rc == 0) return 0;
  // Only EINVAL and ENOSYS lead to the fallback; EEXIST and every other error return as they are.
  if (errno != EINVAL && errno != ENOSYS) return -errno;
  // A file system without the flag: a hard link cannot replace either.
  struct stat st;
  // For a non-folder, link fails with EEXIST if the target exists, so nothing is replaced. If the
  // later unlink fails, both names remain and its error is returned.
  if (::lstat(from.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    if (::link(from.c_str(), to.c_str()) != 0) return -errno;
    return Result(::unlink(from.c_str()));
  }
  // Folders cannot be hard-linked, so the target is tested with lstat and EEXIST returned when it
  // exists; otherwise a plain rename runs.
  if (::lstat(to.c_str(), &st) == 0) return -EEXIST;
  return Result(::rename(from.c_str(), to.c_str()));
}

int FileOperationFs::Unlink(const std::string& path) { return Result(::unlink(path.c_str())); }

int FileOperationFs::Mkdir(const std::string& path, mode_t mode) {
  return Result(::mkdir(path.c_str(), mode));
}

int FileOperationFs::Rmdir(const std::string& path) { return Result(::rmdir(path.c_str())); }

int FileOperationFs::Readlink(const std::string& path, std::string* target) {
  // readlink does not null-terminate, and a result that fills the buffer may be cut off, so the
  // buffer doubles until the length is smaller. Example: a 4096-byte target with a 4096-byte
  // buffer retries with 8192 and is kept.
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return -errno;
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      *target = std::move(buffer);
      return 0;
    }
    buffer.resize(buffer.size() * 2);
  }
}

int FileOperationFs::Symlink(const std::string& target, const std::string& path) {
  return Result(::symlink(target.c_str(), path.c_str()));
}

int FileOperationFs::SetFolderTimes(const std::string& path, const struct timespec times[2]) {
  // AT_SYMLINK_NOFOLLOW sets the times on a link itself rather than on what it points to.
  return Result(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int FileOperationFs::ListFolder(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return -errno;
  // readdir returns null both at the end and on an error; clearing errno first lets a nonzero
  // value afterwards mark the error.
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(std::move(name));
  }
  int err = errno;
  ::closedir(dir);
  if (err != 0) return -err;
  // Sorting by bytes makes the order fixed, whatever order the file system returns.
  std::sort(names->begin(), names->end());
  return 0;
}

int FileOperationFs::SyncFolder(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  int rc = Result(::fsync(fd));
  ::close(fd);
  // Some file systems refuse fsync on a folder; the entries are still there.
  return rc == -EINVAL ? 0 : rc;
}

int FileOperationFs::RealPath(const std::string& path, std::string* out) {
  // A null buffer makes realpath allocate the result, freed here after copying; a missing
  // component makes it fail.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return -errno;
  *out = resolved;
  std::free(resolved);
  return 0;
}

int FileOperationFs::MoveToTrash(const std::string& path) { return core::MoveToTrash(path); }

FileOperationFs& RealFileOperationFs() {
  // One function-local instance, built on first use; C++11 makes that construction thread-safe.
  static FileOperationFs fs;
  return fs;
}

}  // namespace shell
