// The file-system calls the file operations make, behind one seam, so that
// tests can inject a full disk at byte N, a refused target, a vanished source,
// a cross-device rename or a file the trash refuses. Paths are the exact name bytes. Every call
// returns 0 (or a count, or a descriptor) on success and a negative errno on
// failure; nothing here reads errno afterwards.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace shell {

enum class RenameMode { Replace, NoReplace };

class FileOperationFs {
 public:
  virtual ~FileOperationFs() = default;

  virtual int Lstat(const std::string& path, struct stat* st);
  virtual int Fstat(int fd, struct stat* st);
  // Opens for reading, never following a final link and never blocking on
  // a FIFO; the caller checks the type with Fstat.
  virtual int OpenRead(const std::string& path);
  // Creates a new file (O_EXCL), owner-only until the mode is set.
  virtual int CreateNew(const std::string& path);
  // Copies up to `max` bytes at the current offsets; 0 at the end of the
  // source. copy_file_range first, 1 MiB read/write where it is refused.
  virtual ssize_t CopyChunk(int in, int out, size_t max);
  virtual int Fchmod(int fd, mode_t mode);
  virtual int Futimens(int fd, const struct timespec times[2]);
  virtual int Fsync(int fd);
  virtual int Close(int fd);
  virtual int Rename(const std::string& from, const std::string& to, RenameMode mode);
  virtual int Unlink(const std::string& path);
  virtual int Mkdir(const std::string& path, mode_t mode);
  virtual int Rmdir(const std::string& path);
  virtual int Readlink(const std::string& path, std::string* target);
  virtual int Symlink(const std::string& target, const std::string& path);
  virtual int SetFolderTimes(const std::string& path, const struct timespec times[2]);
  // The names in a folder, without "." and "..", sorted by bytes.
  virtual int ListFolder(const std::string& path, std::vector<std::string>* names);
  // Flushes a folder's entries (after a rename into it).
  virtual int SyncFolder(const std::string& path);
  // The canonical form of an existing path.
  virtual int RealPath(const std::string& path, std::string* out);
  // Into the desktop trash (core/Trash.h); the file stays where it was
  // when that fails.
  virtual int MoveToTrash(const std::string& path);
};

// The real calls.
FileOperationFs& RealFileOperationFs();

}  // namespace shell
