// The lock that makes one instance the running one: an exclusive flock on
// "QuorvelDupeMutex" in the runtime folder. The holder writes its process
// id into the file and keeps the lock until it ends; the kernel releases it
// when the process dies in any way, so a killed holder frees it at once.
#pragma once

#include <sys/types.h>

#include <string>

namespace process {

inline constexpr char kInstanceLockName[] = "QuorvelDupeMutex";

class InstanceLock {
 public:
  enum class State {
    Acquired,  // this process holds it
    Busy,      // another process holds it
    Failed,    // the file could not be opened (or is not ours)
  };

  // Tries once, without waiting. folder ends with "/".
  explicit InstanceLock(const std::string& folder);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  State state() const { return state_; }
  bool held() const { return state_ == State::Acquired; }
  // While Busy: tries once more; true when this process holds it now.
  bool TryAgain();

 private:
  void TakeOver();

  std::string path_;
  int fd_ = -1;
  State state_ = State::Failed;
};

// The process id written by the holder; 0 when the file is missing, empty
// or holds no number.
pid_t ReadLockHolderPid(const std::string& folder);

}  // namespace process
