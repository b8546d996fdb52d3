// Folders of small files for the file-operation tests, a scripted set of
// answers, and a file system that injects faults.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/TextCodec.h"
#include "platform/shell/FileOperation.h"
#include "support/TestSupport.h"

using namespace shell;

namespace shelltest {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Names in a folder, sorted, without "." and "..".
inline std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string Pattern(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 + i / 4096);
  return bytes;
}

class ScriptedQuestions : public shell::FileOperationQuestions {
 public:
  shell::ConflictAnswer conflict = shell::ConflictAnswer::Cancel;
  shell::ErrorAnswer error = shell::ErrorAnswer::Cancel;
  std::vector<std::wstring> conflicts;
  std::vector<std::wstring> errors;  // "item|reason"
  std::function<void()> onConflict;

  shell::ConflictAnswer AskReplace(const std::wstring& target) override {
    conflicts.push_back(target);
    if (onConflict) onConflict();
    return conflict;
  }
  shell::ErrorAnswer AskAfterError(const std::wstring& item, const std::wstring& reason) override {
    errors.push_back(item + L"|" + reason);
    return error;
  }
};

// The real calls with faults switched on by the test.
class FaultFs : public shell::FileOperationFs {
 public:
  bool crossDevice = false;    // renames of anything but our own temporaries: EXDEV
  long long failAtByte = -1;   // the copy fails with `failErrno` once past this byte
  int failErrno = ENOSPC;
  int createErrno = 0;         // creating a temporary fails with this
  long long cancelAtByte = -1; // sets `cancel` once past this byte
  std::atomic<bool>* cancel = nullptr;
  std::function<void(const std::string&)> beforeOpen;  // before a source is opened
  std::function<void(const std::string&)> beforeUnlink;
  std::function<void()> onChunk;
  long long copied = 0;
  std::vector<std::string> log;  // "fsync", "sync folder", "unlink <path>" in order

  int Fsync(int fd) override {
    log.push_back("fsync");
    return FileOperationFs::Fsync(fd);
  }
  int SyncFolder(const std::string& path) override {
    log.push_back("sync folder");
    return FileOperationFs::SyncFolder(path);
  }
  int Unlink(const std::string& path) override {
    log.push_back("unlink " + path);
    if (beforeUnlink) beforeUnlink(path);
    return FileOperationFs::Unlink(path);
  }

  int OpenRead(const std::string& path) override {
    if (beforeOpen) beforeOpen(path);
    return FileOperationFs::OpenRead(path);
  }
  int CreateNew(const std::string& path) override {
    return createErrno ? -createErrno : FileOperationFs::CreateNew(path);
  }
  ssize_t CopyChunk(int in, int out, size_t max) override {
    if (onChunk) onChunk();
    ssize_t n = FileOperationFs::CopyChunk(in, out, std::min<size_t>(max, 256 * 1024));
    if (n > 0) copied += n;
    if (failAtByte >= 0 && copied > failAtByte) return -failErrno;
    if (cancelAtByte >= 0 && copied > cancelAtByte) cancel->store(true);
    return n;
  }
  int Rename(const std::string& from, const std::string& to, shell::RenameMode mode) override {
    if (crossDevice && from.find(".qvpart") == std::string::npos) return -EXDEV;
    return FileOperationFs::Rename(from, to, mode);
  }
};

}  // namespace shelltest
