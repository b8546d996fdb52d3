// Whether a process id belongs to this program: the only kind of process a
// start-up may ask to end.
#pragma once

#include <sys/types.h>

#include <string>

namespace process {

// The target of /proc/<pid>/exe; empty when it cannot be read (no such
// process, or another user's).
std::string ExecutableOf(pid_t pid);

// True when pid is another live process whose executable is the file this
// process runs. An executable replaced on disk since that process started
// still counts (the link then ends in " (deleted)").
bool IsOurProgram(pid_t pid);

}  // namespace process
