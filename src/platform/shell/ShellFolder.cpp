/*
 * Lists subfolders for the folder tree, either of a real directory or of the three virtual
 * sections, and tags each item with attribute bits. Enumerate reads the mount table once per call
 * and passes that snapshot to the section listers and to EnumerateReal, so every mount lookup
 * within one listing sees the same table. EnumerateDrives and EnumerateLibraries build items
 * through MakeItem, which checks that the path is a folder and probes mount, removable, label and
 * subfolder state. EnumerateNetwork builds its items from the mount table alone, without touching
 * the file system.
 */
#include "platform/shell/ShellFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

#include "core/Paths.h"
#include "core/TextCodec.h"

namespace shell {

using namespace core;

namespace {

// Type of a directory entry after following links; false for a dangling
// link, a loop or any other failure.
bool EntryIsFolder(int dirFd, const dirent* entry) {
  // A DT_DIR entry is answered without a system call. Only links and entries from file systems
  // that report DT_UNKNOWN need statx, which follows the link relative to the open directory
  // descriptor.
  if (entry->d_type == DT_DIR) return true;
  if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
  struct statx sx;
  if (::statx(dirFd, entry->d_name, AT_STATX_SYNC_AS_STAT, STATX_TYPE, &sx) != 0) return false;
  return S_ISDIR(sx.stx_mode);
}

bool IsDotName(const char* name) {
  // Matches exactly "." and ".."; names such as "..x" or ".cache" pass.
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// The comparison is exact, so the path must be in the same form as the mount point, with no
// trailing "/".
const MountEntry* FindMount(const std::vector<MountEntry>& mounts, const std::wstring& path) {
  const MountEntry* found = nullptr;
  for (const MountEntry& m : mounts)  // the last mount over a point wins
    if (m.mountPoint == path) found = &m;
  return found;
}

// The block device's name under sysfs: "/dev/sdb1" -> "sdb".
std::wstring BlockDeviceName(const std::string& source) {
  // Only plain nodes directly under /dev qualify; "/dev/mapper/x" gives "" because of the second
  // slash.
  if (source.rfind("/dev/", 0) != 0) return {};
  std::string name = source.substr(5);
  if (name.find('/') != std::string::npos) return {};
  // nvme and mmcblk partitions end in "p" and digits: "nvme0n1p2" is cut at its last 'p' to
  // "nvme0n1", and "mmcblk0p1" to "mmcblk0". A whole disk such as "nvme0n1" has no 'p' and is
  // kept. Other names lose trailing digits, so "sdb1" becomes "sdb".
  if (name.rfind("nvme", 0) == 0 || name.rfind("mmcblk", 0) == 0) {
    const size_t p = name.rfind('p');
    if (p != std::string::npos && p > 4) name.resize(p);
  } else {
    while (!name.empty() && name.back() >= '0' && name.back() <= '9') name.pop_back();
  }
  return text::FileNameToWide(name);
}

}  // namespace

// Trailing separators are stripped first, so "/home/u/" gives "u". A path without any slash is
// returned unchanged, and the root keeps "/" as its name.
std::wstring DisplayName(const std::wstring& path) {
  std::wstring p = path;
  StripTrailingSeparators(p);
  if (p == L"/") return p;
  const size_t slash = p.rfind(L'/');
  return slash == std::wstring::npos ? p : p.substr(slash + 1);
}

// "/" and "usr" give "/usr", and "/home" and "u" give "/home/u". An empty folder yields "/name".
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
  if (!folder.empty() && folder.back() == L'/') return folder + name;
  return folder + L"/" + name;
}

bool HasSubfolder(const std::wstring& path) {
  const std::string bytes = text::FileNameFromWide(path);
  const int fd = ::open(bytes.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  // On success fdopendir owns the descriptor and closedir closes it. Only on failure must it be
  // closed by hand.
  if (!dir) {
    ::close(fd);
    return false;
  }
  bool found = false;
  while (const dirent* e = ::readdir(dir)) {
    if (IsDotName(e->d_name)) continue;
    // Stops at the first folder, so the cost depends on how many entries come before it. An
    // unreadable folder counts as having none.
    if (EntryIsFolder(::dirfd(dir), e)) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

bool IsRemovableMount(const MountEntry& mount, const std::wstring& sysBlock) {
  const std::wstring& p = mount.mountPoint;
  // A path prefix answers without reading sysfs. Otherwise source "/dev/sdb1" reads
  // "<sysBlock>/sdb/removable", where a first byte of '1' means removable. An unknown device or a
  // missing file gives false.
  if (p.rfind(L"/media/", 0) == 0 || p.rfind(L"/run/media/", 0) == 0) return true;
  const std::wstring device = BlockDeviceName(mount.source);
  if (device.empty() || sysBlock.empty()) return false;
  std::ifstream in(text::FileNameFromWide(sysBlock + L"/" + device + L"/removable"));
  char c = 0;
  return in.get(c) && c == '1';
}

namespace {

// udev writes unsafe label bytes as \xHH.
std::string UnescapeUdev(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    // The check i + 3 < size guarantees that both hex digits exist. "My\x20Disk" becomes "My
    // Disk". A backslash not followed by "x" and two hex digits is copied as it is.
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
      out.push_back(char(std::stoi(name.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    } else {
      out.push_back(name[i]);
    }
  }
  return out;
}

std::string RealPath(const std::string& path) {
  // Gives "" when the path cannot be resolved, for example a missing file or a dangling link. The
  // buffer is allocated by realpath and must be freed.
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string out = real;
  std::free(real);
  return out;
}

}  // namespace

std::wstring VolumeLabel(const MountEntry& mount, const std::wstring& byLabel) {
  // Sources that are not paths, such as "tmpfs", have no label. The source is resolved to its
  // canonical device, and each by-label link is resolved and compared with it. The first match's
  // name, unescaped, is the label.
  if (mount.source.empty() || mount.source[0] != '/') return {};
  const std::string device = RealPath(mount.source);
  const std::string folder = text::FileNameFromWide(byLabel);
  DIR* dir = device.empty() ? nullptr : ::opendir(folder.c_str());
  if (!dir) return {};
  std::string label;
  while (const dirent* e = ::readdir(dir)) {
    if (IsDotName(e->d_name)) continue;
    if (RealPath(folder + "/" + e->d_name) == device) {
      label = UnescapeUdev(e->d_name);
      break;
    }
  }
  ::closedir(dir);
  return text::FileNameToWide(label);
}

std::wstring VolumeName(const MountEntry& mount, const std::wstring& byLabel) {
  std::wstring label = VolumeLabel(mount, byLabel);
  // An unlabelled mount at "/run/media/u/USB" is named "USB".
  return label.empty() ? DisplayName(mount.mountPoint) : label;
}

ShellEnvironment ShellEnvironment::FromProcess() {
  ShellEnvironment env;
  // HOME is used only when it is absolute. Otherwise home stays empty, and XDG folders without an
  // absolute entry in the file resolve to "".
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    env.home = text::FileNameToWide(home);
    NormalizePathSeparators(env.home);
    StripTrailingSeparators(env.home);
  }
  env.xdg = LoadUserDirs(env.home);
  return env;
}

std::vector<MountEntry> PosixFolderEnumerator::ReadMounts() const {
  // The source is read again on every call; nothing is cached.
  const MountSource& source = env_.mounts ? *env_.mounts : ProcMountSource::Instance();
  return ParseMountInfo(source.Read());
}

bool PosixFolderEnumerator::MakeItem(const std::wstring& path,
                                     const std::vector<MountEntry>& mounts, FolderItem& item) {
  // A path that is no longer a folder is dropped by returning false.
  if (!IsDirectory(path)) return false;
  item.path = path;
  item.caption = DisplayName(path);
  item.attributes = kAttrFileSystem | kAttrFolder;
  // A lone "." is not hidden. Hiddenness is judged on the directory name, because a volume label
  // may replace the caption below.
  if (item.caption.size() > 1 && item.caption[0] == L'.') item.attributes |= kAttrHidden;
  const MountEntry* mount = FindMount(mounts, path);
  // The root is flagged as a mount point even when the table lacks it.
  if (mount || path == L"/") item.attributes |= kAttrMountPoint;
  if (mount && IsRemovableMount(*mount, env_.sysBlock)) item.attributes |= kAttrRemovable;
  if (mount && IsVolumeMount(*mount)) item.caption = VolumeName(*mount, env_.byLabel);
  // A slow or remote file system is not probed: it is assumed to have some.
  if (mount && (IsNetworkMount(*mount) || IsFuseMount(*mount)))
    item.attributes |= kAttrHasSubfolder;
  else if (HasSubfolder(path))
    item.attributes |= kAttrHasSubfolder;
  return true;
}

bool PosixFolderEnumerator::EnumerateReal(const std::wstring& path,
                                          const std::vector<MountEntry>& mounts,
                                          std::vector<FolderItem>& items) {
  const std::string bytes = text::FileNameFromWide(path);
  const int fd = ::open(bytes.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  while (const dirent* e = ::readdir(dir)) {
    // Entries that are not folders after following links are skipped, dangling links included.
    if (IsDotName(e->d_name) || !EntryIsFolder(::dirfd(dir), e)) continue;
    FolderItem item;
    // The caption comes straight from the entry name, so unlike MakeItem no volume label replaces
    // it. Items are appended, and any earlier contents of items are kept.
    item.caption = text::FileNameToWide(e->d_name);
    item.path = JoinPath(path, item.caption);
    item.attributes = kAttrFileSystem | kAttrFolder;
    if (e->d_name[0] == '.') item.attributes |= kAttrHidden;
    const MountEntry* mount = FindMount(mounts, item.path);
    if (mount) {
      item.attributes |= kAttrMountPoint;
      if (IsRemovableMount(*mount, env_.sysBlock)) item.attributes |= kAttrRemovable;
    }
    if (mount && (IsNetworkMount(*mount) || IsFuseMount(*mount)))
      item.attributes |= kAttrHasSubfolder;
    else if (HasSubfolder(item.path))
      item.attributes |= kAttrHasSubfolder;
    items.push_back(std::move(item));
  }
  ::closedir(dir);
  return true;
}

void PosixFolderEnumerator::EnumerateDrives(const std::vector<MountEntry>& mounts,
                                            std::vector<FolderItem>& items) {
  // Candidates are collected in display order: home, six XDG folders, the root, then volume
  // mounts. An XDG folder equal to home is left out.
  std::vector<std::wstring> paths;
  if (!env_.home.empty()) paths.push_back(env_.home);
  for (XdgFolder f : {XdgFolder::Desktop, XdgFolder::Documents, XdgFolder::Download,
                      XdgFolder::Music, XdgFolder::Pictures, XdgFolder::Videos}) {
    std::wstring p = env_.xdg.Existing(f);
    if (!p.empty() && p != env_.home) paths.push_back(p);
  }
  paths.push_back(L"/");
  for (const MountEntry& m : mounts)
    if (IsVolumeMount(m)) paths.push_back(m.mountPoint);
  std::vector<std::wstring> seen;
  // A duplicate keeps only its first position. A volume mounted at an XDG path, for example,
  // appears once, among the XDG folders.
  for (const std::wstring& p : paths) {
    bool dup = false;
    for (const std::wstring& s : seen) dup = dup || s == p;
    if (dup) continue;
    seen.push_back(p);
    FolderItem item;
    if (MakeItem(p, mounts, item)) items.push_back(std::move(item));
  }
}

void PosixFolderEnumerator::EnumerateLibraries(const std::vector<MountEntry>& mounts,
                                               std::vector<FolderItem>& items) {
  // Fixed order of Music, Videos, Pictures, Documents. Missing folders and folders equal to home
  // are skipped.
  for (XdgFolder f : {XdgFolder::Music, XdgFolder::Videos, XdgFolder::Pictures,
                      XdgFolder::Documents}) {
    FolderItem item;
    const std::wstring p = env_.xdg.Existing(f);
    if (!p.empty() && p != env_.home && MakeItem(p, mounts, item)) items.push_back(std::move(item));
  }
}

void PosixFolderEnumerator::EnumerateNetwork(const std::vector<MountEntry>& mounts,
                                             std::vector<FolderItem>& items) {
  // Built from the table alone. The caption is the mount point's last component, not a volume
  // label.
  for (const MountEntry& m : mounts) {
    if (!IsNetworkMount(m)) continue;
    FolderItem item;
    item.path = m.mountPoint;
    item.caption = DisplayName(m.mountPoint);
    // Never touched: a hung share must not stall the tree.
    item.attributes = kAttrFileSystem | kAttrFolder | kAttrMountPoint | kAttrHasSubfolder;
    items.push_back(std::move(item));
  }
}

bool PosixFolderEnumerator::Enumerate(const std::wstring& path, std::vector<FolderItem>& items) {
  // The table is read before the path is checked, even for a path that is rejected afterwards.
  const std::vector<MountEntry> mounts = ReadMounts();
  // Virtual names start with "::", so they are matched before the absolute-path test rejects them.
  if (path == kDrivesFolder) {
    EnumerateDrives(mounts, items);
    return true;
  }
  if (path == kLibrariesFolder) {
    EnumerateLibraries(mounts, items);
    return true;
  }
  if (path == kNetworkFolder) {
    EnumerateNetwork(mounts, items);
    return true;
  }
  if (path.empty() || path[0] != L'/') return false;
  return EnumerateReal(path, mounts, items);
}

}  // namespace shell
