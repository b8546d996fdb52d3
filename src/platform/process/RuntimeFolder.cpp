#include "platform/process/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace process {

RuntimeFolderEnv RuntimeFolderEnv::System() {
  RuntimeFolderEnv env;
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR")) env.xdgRuntimeDir = dir;
  env.uid = ::geteuid();
  return env;
}

bool EnsurePrivateFolder(const std::string& folder, uid_t uid) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != uid) return false;
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

std::string PrepareRuntimeFolder(const RuntimeFolderEnv& env) {
  if (!env.xdgRuntimeDir.empty() && env.xdgRuntimeDir.front() == '/') {
    std::string folder = env.xdgRuntimeDir;
    if (folder.back() != '/') folder += '/';
    folder += "quorvel";
    if (EnsurePrivateFolder(folder, env.uid)) return folder + '/';
  }
  std::string folder = env.tempBase;
  if (folder.empty() || folder.back() != '/') folder += '/';
  folder += "quorvel-" + std::to_string(env.uid);
  if (EnsurePrivateFolder(folder, env.uid)) return folder + '/';
  return {};
}

}  // namespace process
