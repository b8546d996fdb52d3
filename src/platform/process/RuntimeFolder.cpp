#include "platform/process/RuntimeFolder.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/process/HandOverServer.h"

namespace process {

RuntimeFolderEnv RuntimeFolderEnv::System() {
  RuntimeFolderEnv env;
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR")) env.xdgRuntimeDir = dir;
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  if (cache && cache[0] == '/')
    env.cacheBase = cache;
  else if (home && home[0] == '/')
    env.cacheBase = std::string(home) + "/.cache";
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0) env.hostName = host;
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

namespace {

// The socket's whole path must fit a local socket address.
bool SocketPathFits(const std::string& folder) {
  return folder.size() + 1 + std::strlen(kHandOverSocketName) < sizeof(sockaddr_un{}.sun_path);
}

std::string PrivateCacheFolder(const RuntimeFolderEnv& env) {
  if (env.cacheBase.empty() || env.cacheBase.front() != '/') return {};
  std::string base = env.cacheBase;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // A missing cache folder is made the way the desktop would make it.
  if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return {};
  std::string host;
  for (char c : env.hostName) host += c == '/' ? '_' : c;
  const std::string folder = base + "/quorvel-run-" + (host.empty() ? "local" : host);
  if (!SocketPathFits(folder) || !EnsurePrivateFolder(folder, env.uid)) return {};
  return folder + '/';
}

}  // namespace

std::string PrepareRuntimeFolder(const RuntimeFolderEnv& env, std::string* notice) {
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
  // Somebody else's folder (or a link) under our name: using it would let
  // them see or block the instance lock, and going without it would
  // silently allow a second instance.
  const std::string fallback = PrivateCacheFolder(env);
  if (notice) {
    *notice = folder + " is not a private folder of this user; ";
    *notice += fallback.empty() ? std::string("running without the single-instance check")
                                : "using " + fallback + " instead";
  }
  return fallback;
}

}  // namespace process
