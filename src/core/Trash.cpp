#include "core/Trash.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "core/Paths.h"

namespace core {

namespace {

constexpr char kInfoSuffix[] = ".trashinfo";
// The information file's name must fit as well.
constexpr size_t kMaxTrashName = NAME_MAX - (sizeof kInfoSuffix - 1);
constexpr size_t kMaxExtension = 16;
constexpr int kMaxNameTries = 10000;

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// A folder (a link to one counts); made when missing.
int EnsureFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return -errno;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -errno;
  return S_ISDIR(st.st_mode) ? 0 : -ENOTDIR;
}

// A folder of this user that is no link; made when missing.
int EnsurePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return -errno;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return -errno;
  if (!S_ISDIR(st.st_mode)) return -ENOTDIR;
  return st.st_uid == ::getuid() ? 0 : -EPERM;
}

// files/ and info/ of a trash, and the device files/ is on.
int PrepareTrash(const std::string& trash, dev_t* device) {
  int rc = EnsureFolder(trash + "/files");
  if (rc == 0) rc = EnsureFolder(trash + "/info");
  struct stat st;
  if (rc == 0 && ::stat((trash + "/files").c_str(), &st) != 0) rc = -errno;
  if (rc == 0) *device = st.st_dev;
  return rc;
}

// $XDG_DATA_HOME, else $HOME/.local/share; "" when neither is absolute.
std::string DataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share";
  return {};
}

// The top folder of the mount that holds `folder` (a real path): the
// highest folder above it that is still on `device`.
std::string MountTop(std::string folder, dev_t device) {
  while (folder != "/") {
    const std::string parent = Parent(folder);
    struct stat st;
    if (::stat(parent.c_str(), &st) != 0 || st.st_dev != device) break;
    folder = parent;
  }
  return folder;
}

struct Place {
  std::string trash;
  std::string recorded;  // the Path= value before encoding
};

// The trash for an entry `name` of `folder` (absolute, on `device`).
int ChoosePlace(const std::string& folder, const std::string& name, dev_t device, Place* place) {
  const std::string data = DataHome();
  if (data.empty()) return -ENOENT;
  const std::string home = data + "/Trash";
  dev_t trashDevice = 0;
  int rc = EnsureFolder(home);
  if (rc == 0) rc = PrepareTrash(home, &trashDevice);
  if (rc != 0) return rc;
  if (trashDevice == device) {
    *place = {home, Join(folder, name)};
    return 0;
  }
  char* real = ::realpath(folder.c_str(), nullptr);
  if (!real) return -errno;
  const std::string realFolder = real;
  std::free(real);
  const std::string top = MountTop(realFolder, device);
  std::string trash;
  if ((rc = TopDirTrash(top, &trash)) != 0 || (rc = PrepareTrash(trash, &trashDevice)) != 0)
    return rc;
  if (trashDevice != device) return -EXDEV;
  const std::string full = Join(realFolder, name);
  *place = {trash, top == "/" ? full : full.substr(top.size() + 1)};
  return 0;
}

// "a.wav", then "a.2.wav", "a.3.wav"; cut to fit, never inside a UTF-8
// character.
std::string TrashName(const std::string& name, int n) {
  std::string stem = name, extension;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxExtension) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  const std::string suffix = n > 1 ? "." + std::to_string(n) : "";
  const size_t room = kMaxTrashName - suffix.size() - extension.size();
  if (stem.size() > room) {
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  return stem + suffix + extension;
}

std::string InfoText(const std::string& recorded) {
  char date[32] = "";
  const time_t now = ::time(nullptr);
  struct tm local;
  if (::localtime_r(&now, &local)) ::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + PercentEncodePath(recorded) + "\nDeletionDate=" + date + "\n";
}

int WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return -errno;
    done += static_cast<size_t>(put);
  }
  return 0;
}

// A rename that never replaces anything. Where the file system lacks the
// flag, a hard link takes the new name of anything but a folder, and a
// folder is renamed only into a name that is free.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -errno;
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return -errno;
  if (S_ISDIR(st.st_mode)) {
    if (::lstat(to.c_str(), &st) == 0) return -EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : -errno;
  }
  if (::link(from.c_str(), to.c_str()) != 0) return -errno;
  if (::unlink(from.c_str()) == 0) return 0;
  const int err = errno;
  ::unlink(to.c_str());
  return -err;
}

// Takes a free name in the trash by its information file, then moves the
// source there.
int MoveInto(const std::string& source, const std::string& name, const Place& place) {
  const std::string info = InfoText(place.recorded);
  for (int n = 1; n <= kMaxNameTries; ++n) {
    const std::string trashName = TrashName(name, n);
    const std::string target = place.trash + "/files/" + trashName;
    const std::string infoPath = place.trash + "/info/" + trashName + kInfoSuffix;
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0) continue;
    const int fd =
        ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -errno;
    int rc = WriteAll(fd, info);
    if (::close(fd) != 0 && rc == 0) rc = -errno;
    if (rc == 0) rc = RenameNoReplace(source, target);
    if (rc == 0) return 0;
    ::unlink(infoPath.c_str());
    if (rc != -EEXIST) return rc;  // else someone took the name meanwhile
  }
  return -EEXIST;
}

std::string Absolute(const std::string& path) {
  if (path[0] == '/') return path;
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  return cwd ? Join(cwd.get(), path) : std::string();
}

}  // namespace

int TopDirTrash(const std::string& topdir, std::string* trash) {
  const std::string uid = std::to_string(::getuid());
  const std::string shared = Join(topdir, ".Trash");
  struct stat st;
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    const std::string own = shared + "/" + uid;
    if (EnsurePrivateFolder(own) == 0) {
      *trash = own;
      return 0;
    }
  }
  const std::string own = Join(topdir, ".Trash-" + uid);
  const int rc = EnsurePrivateFolder(own);
  if (rc == 0) *trash = own;
  return rc;
}

int MoveToTrash(const std::string& given) {
  if (given.empty() || given.find('\0') != std::string::npos) return -EINVAL;
  std::string path = Absolute(given);
  if (path.empty()) return -ENOENT;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::string folder = Parent(path);
  const std::string name = path.substr(path.rfind('/') + 1);
  if (name.empty() || name == "." || name == "..") return -EINVAL;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || ::stat(folder.c_str(), &st) != 0) return -errno;
  Place place;
  const int rc = ChoosePlace(folder, name, st.st_dev, &place);
  return rc != 0 ? rc : MoveInto(path, name, place);
}

}  // namespace core
