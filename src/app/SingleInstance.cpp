/*
 * Decides at start-up whether this process runs or ends because another instance holds the
 * per-user lock. CheckSingleInstance takes the lock; when it is busy, it keeps offering the
 * command line on the hand-over socket and retrying the lock until answerWaitMs passes. Then it
 * asks the user and, on Yes, CloseOtherInstance signals the holder. Every outside effect goes
 * through SingleInstanceDeps, whose System() fills in the real process calls.
 */
#include "app/SingleInstance.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/forms/Dialogs.h"
#include "platform/process/HandOverServer.h"
#include "platform/process/ProcessIdentity.h"

namespace app {

using namespace forms;

namespace {

// Asks the holder to close and gives it the time its close needs (settings
// and resume point are written then); kills it once when it does not end.
void CloseOtherInstance(const SingleInstanceDeps& deps, process::InstanceLock& lock) {
  const pid_t pid = process::ReadLockHolderPid(deps.runtimeFolder);
  // The holder's pid is checked first, so that no other program is ever signalled.
  if (!deps.isOurProgram(pid)) {
    std::fprintf(stderr, "quorvel: the lock holder (pid %d) is not this program; left alone\n",
                 static_cast<int>(pid));
    return;
  }
  deps.sendSignal(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deps.closeWaitMs);
  for (;;) {
    // The lock coming free means the holder ended, so no kill follows.
    if (lock.TryAgain()) return;
    if (std::chrono::steady_clock::now() >= deadline) break;
    deps.pause(20);
  }
  // Checked again, as the holder may have ended since the last look; SIGKILL is sent at most once.
  if (deps.isOurProgram(pid)) deps.sendSignal(pid, SIGKILL);
}

}  // namespace

SingleInstanceDeps SingleInstanceDeps::System(std::string runtimeFolder, std::wstring commandLine) {
  SingleInstanceDeps deps;
  deps.runtimeFolder = std::move(runtimeFolder);
  deps.commandLine = std::move(commandLine);
  deps.isOurProgram = process::IsOurProgram;
  deps.sendSignal = [](pid_t pid, int signo) { return ::kill(pid, signo); };
  deps.pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  return deps;
}

InstanceDecision CheckSingleInstance(const SingleInstanceDeps& deps,
                                     std::unique_ptr<process::InstanceLock>& lock) {
  if (deps.runtimeFolder.empty()) {
    std::fprintf(stderr, "quorvel: no private runtime folder; running without the instance check\n");
    return InstanceDecision::Run;
  }
  lock = std::make_unique<process::InstanceLock>(deps.runtimeFolder);
  switch (lock->state()) {
    case process::InstanceLock::State::Acquired:
      return InstanceDecision::Run;
    case process::InstanceLock::State::Failed:
      std::fprintf(stderr, "quorvel: the instance lock cannot be opened; running without it\n");
      return InstanceDecision::Run;
    case process::InstanceLock::State::Busy:
      break;
  }
  const std::string socket = deps.runtimeFolder + process::kHandOverSocketName;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(deps.answerWaitMs);
  for (;;) {
    // Any result other than NotConnected means someone listened, so this start ends even when the
    // send itself failed.
    if (process::SendHandOver(socket, deps.commandLine, deps.timeouts) !=
        process::HandOverResult::NotConnected)
      return InstanceDecision::EndThis;
    // A holder that ended while we waited leaves the lock to us, and this process runs as the
    // first instance.
    if (lock->TryAgain()) return InstanceDecision::Run;
    if (std::chrono::steady_clock::now() >= deadline) break;
    deps.pause(20);
  }
  if (forms::MessageBox(kAlreadyOpenQuestion, kAlreadyOpenCaption, MB_ICONQUESTION | MB_YESNO) !=
      IDYES)
    return InstanceDecision::Run;
  CloseOtherInstance(deps, *lock);
  return InstanceDecision::EndThis;
}

}  // namespace app
