#include "platform/process/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace process {

namespace {

int OpenLockFile(const std::string& path, int flags) {
  // No link is followed: the folder is private, but the file name is fixed.
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

InstanceLock::InstanceLock(const std::string& folder) : path_(folder + kInstanceLockName) {
  fd_ = OpenLockFile(path_, O_RDWR | O_CREAT);
  if (fd_ < 0) return;
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    TakeOver();
  } else {
    state_ = (errno == EWOULDBLOCK) ? State::Busy : State::Failed;
  }
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);  // releases the lock
}

bool InstanceLock::TryAgain() {
  if (state_ != State::Busy) return held();
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) return false;
  TakeOver();
  return true;
}

void InstanceLock::TakeOver() {
  state_ = State::Acquired;
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, pid.data(), pid.size(), 0) < 0) {
    // The lock is what counts; a missing pid only means a Yes in another
    // start's question box cannot signal this process.
  }
}

pid_t ReadLockHolderPid(const std::string& folder) {
  const std::string path = folder + kInstanceLockName;
  const int fd = OpenLockFile(path, O_RDONLY);
  if (fd < 0) return 0;
  char buf[32] = {};
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  ::close(fd);
  if (n <= 0) return 0;
  char* end = nullptr;
  const long value = std::strtol(buf, &end, 10);
  if (end == buf || value <= 0 || value > 0x3FFFFFFF) return 0;
  return static_cast<pid_t>(value);
}

}  // namespace process
