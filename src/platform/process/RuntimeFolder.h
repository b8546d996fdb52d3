// The private folder that holds the instance lock and the hand-over socket.
#pragma once

#include <sys/types.h>

#include <string>

namespace process {

struct RuntimeFolderEnv {
  std::string xdgRuntimeDir;  // $XDG_RUNTIME_DIR; used only when absolute
  std::string tempBase = "/tmp";
  // $XDG_CACHE_HOME, else $HOME/.cache: the last resort when the shared
  // temporary folder's name is taken by somebody else.
  std::string cacheBase;
  std::string hostName;  // a home may be shared by several machines
  uid_t uid = 0;

  // The running process's environment and effective user.
  static RuntimeFolderEnv System();
};

// Makes sure a folder exists as a real folder (not a link) owned by uid with
// no access for group and others, creating it with mode 0700 and tightening
// the mode of one of ours. False when something else is there.
bool EnsurePrivateFolder(const std::string& folder, uid_t uid);

// "$XDG_RUNTIME_DIR/quorvel/", else "<tempBase>/quorvel-<uid>/", else
// "<cacheBase>/quorvel-run-<host>/", each made private as above; empty when
// none can be used (then there is no lock and no hand-over, and the
// program runs on its own). When the temporary folder's name was taken by
// something not ours, `notice` (if given) gets a line for the user saying
// so and which folder is used instead.
std::string PrepareRuntimeFolder(const RuntimeFolderEnv& env, std::string* notice = nullptr);

}  // namespace process
