/*
 * Parses the text of /proc/self/mountinfo into MountEntry values and classifies them.
 * ParseMountInfo splits each line into space-separated fields and finds the "-" separator after
 * the optional fields. It then takes the mount point, type and source, decoding the kernel's octal
 * escapes with UnescapeMountField. The Is* predicates match the type against fixed lists and the
 * mount point against folder prefixes, and IsVolumeMount builds on IsPseudoMount. ProcMountSource
 * reads the whole live file at once.
 */
#include "platform/shell/MountTable.h"

#include <fstream>
#include <sstream>

#include "core/TextCodec.h"

namespace shell {

using namespace core;

namespace {

// Splits on spaces only, skipping runs of them, so no empty field appears: "a  b" gives "a" and
// "b". Tabs are not separators.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos >= line.size()) break;
    size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    fields.push_back(line.substr(pos, end - pos));
    pos = end;
  }
  return fields;
}

// True only for a path strictly below `folder`: "/mnt/usb" is below "/mnt", but "/mnt" itself and
// "/mntx" are not.
bool StartsWithFolder(std::wstring_view path, std::wstring_view folder) {
  return path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
         path[folder.size()] == L'/';
}

bool OneOf(const std::string& value, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (value == n) return true;
  return false;
}

}  // namespace

std::string UnescapeMountField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    // Only a backslash followed by three octal digits is decoded: "\040" is 0*64 + 4*8 + 0 = 32, a
    // space. Anything else, such as a lone trailing backslash, is copied as it is.
    if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) &&
        octal(field[i + 2]) && octal(field[i + 3])) {
      const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      // \000 stays as text so no NUL byte enters a name, and so do \400 to \777.
      if (value > 0 && value < 256) {
        out.push_back(char(value));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> entries;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // A last line without a newline is still parsed; the loop ends once no text remains.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::vector<std::string_view> f = Fields(line);
    // id parent major:minor root mount-point options [optional...] - type source super
    size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    // Lines with fewer than seven fields, or without both type and source after the separator, are
    // skipped.
    if (f.size() < 7 || dash + 2 >= f.size()) continue;
    // An empty or relative mount point is skipped.
    if (f[4].empty() || f[4].front() != '/') continue;
    MountEntry entry;
    entry.mountPoint = text::FileNameToWide(UnescapeMountField(f[4]));
    entry.fsType = UnescapeMountField(f[dash + 1]);
    entry.source = UnescapeMountField(f[dash + 2]);
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool IsPseudoMount(const MountEntry& e) {
  if (OneOf(e.fsType, {"proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "cgroup", "cgroup2",
                       "securityfs", "pstore", "efivarfs", "bpf", "debugfs", "tracefs",
                       "configfs", "fusectl", "mqueue", "hugetlbfs", "autofs", "binfmt_misc",
                       "rpc_pipefs", "nsfs", "overlay", "squashfs", "ramfs", "selinuxfs"}))
    return true;
  const std::wstring& p = e.mountPoint;
  // /snap matches itself and anything below it, while /proc, /sys, /dev and /var/lib/snapd match
  // only paths below them; rfind from 0 is a prefix test.
  return p == L"/snap" || StartsWithFolder(p, L"/snap") || StartsWithFolder(p, L"/proc") ||
         StartsWithFolder(p, L"/sys") || StartsWithFolder(p, L"/dev") ||
         StartsWithFolder(p, L"/var/lib/snapd") ||
         e.fsType.rfind("fuse.snapfuse", 0) == 0;
}

bool IsNetworkMount(const MountEntry& e) {
  return OneOf(e.fsType, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph",
                          "glusterfs", "9p", "davfs", "fuse.sshfs", "fuse.davfs2",
                          "fuse.rclone", "fuse.gvfsd-fuse"});
}

bool IsFuseMount(const MountEntry& e) {
  // Plain "fuse", any "fuse." subtype and "fuseblk" count.
  return e.fsType == "fuse" || e.fsType.rfind("fuse.", 0) == 0 || e.fsType == "fuseblk";
}

bool IsVolumeMount(const MountEntry& e) {
  const std::wstring& p = e.mountPoint;
  return !IsPseudoMount(e) &&
         (StartsWithFolder(p, L"/media") || StartsWithFolder(p, L"/run/media") ||
          StartsWithFolder(p, L"/mnt"));
}

std::string ProcMountSource::Read() const {
  // The file is read whole and in binary; if it cannot be opened, the result is an empty string,
  // which parses to no entries.
  std::ifstream in("/proc/self/mountinfo", std::ios::binary);
  std::ostringstream all;
  if (in) all << in.rdbuf();
  return all.str();
}

const ProcMountSource& ProcMountSource::Instance() {
  static const ProcMountSource source;
  return source;
}

}  // namespace shell
