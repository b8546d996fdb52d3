// One running instance per user. The first start takes the instance lock
// and keeps it for its whole life; a later start hands its command line to
// the running instance and ends, or, when that instance does not answer the
// connection (it has no window yet, or hangs before making one), asks the
// user whether to close it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/process/HandOverClient.h"
#include "platform/process/InstanceLock.h"

namespace app {

inline constexpr wchar_t kAlreadyOpenQuestion[] =
    L"Quorvel is already open. Try to close the other instance?";
inline constexpr wchar_t kAlreadyOpenCaption[] = L"Quorvel Startup";

struct SingleInstanceDeps {
  std::string runtimeFolder;  // ends with "/"; empty: no guard is possible
  std::wstring commandLine;   // handed over as it is
  process::HandOverTimeouts timeouts;
  // How long the holder gets to close (settings saved) after SIGTERM
  // before it is killed.
  int closeWaitMs = 5000;
  // How long a busy lock's holder gets to answer on its socket before the
  // user is asked: it opens the socket right after taking the lock, and a
  // crowd of starts may come in between; one that is ending lets the lock go.
  int answerWaitMs = 500;
  std::function<bool(pid_t)> isOurProgram;           // process::IsOurProgram
  std::function<int(pid_t, int signo)> sendSignal;   // ::kill
  std::function<void(int ms)> pause;                 // between looks at the lock

  // The process's own: IsOurProgram, kill, a 20 ms sleep.
  static SingleInstanceDeps System(std::string runtimeFolder, std::wstring commandLine);
};

enum class InstanceDecision {
  Run,      // the first instance, or the user chose to run beside the other
  EndThis,  // handed over, or the other was asked to close: status 3
};

// The lock taken (if any) is left in `lock`; keep it for the life of the
// process. With a Busy lock the decision is:
//   connected to the running instance -> EndThis, whatever the send gives;
//   the lock free again while waiting up to answerWaitMs -> Run (lock held);
//   nobody listening after that -> the question box: No -> Run (no lock);
//   Yes -> SIGTERM to the lock holder only when it runs this program, up to
//   closeWaitMs for its lock, then SIGKILL once; EndThis either way.
InstanceDecision CheckSingleInstance(const SingleInstanceDeps& deps,
                                     std::unique_ptr<process::InstanceLock>& lock);

}  // namespace app
