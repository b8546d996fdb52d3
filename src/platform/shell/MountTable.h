// The mount table as /proc/self/mountinfo gives it, and the rules that sort
// its entries into volumes, network shares and the rest.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct MountEntry {
  std::wstring mountPoint;  // octal escapes (\040 ...) decoded, bytes kept losslessly
  std::string fsType;
  std::string source;  // "/dev/sdb1", "server:/export" ...
};

// One entry per well-formed line, in the table's order; malformed lines are
// skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);
// Decodes the kernel's \ooo escapes (space, tab, newline, backslash).
std::string UnescapeMountField(std::string_view field);

// proc, sysfs, cgroup, tmpfs and the like, and snap packages.
bool IsPseudoMount(const MountEntry& entry);
// NFS, SMB/CIFS, sshfs, WebDAV and other network file systems.
bool IsNetworkMount(const MountEntry& entry);
// FUSE file systems (probing them may be slow).
bool IsFuseMount(const MountEntry& entry);
// A user volume: under /media, /run/media or /mnt and not a pseudo mount.
bool IsVolumeMount(const MountEntry& entry);

// Where the table is read from; tests give fixtures.
class MountSource {
 public:
  virtual ~MountSource() = default;
  virtual std::string Read() const = 0;
};

class ProcMountSource : public MountSource {
 public:
  std::string Read() const override;
  static const ProcMountSource& Instance();
};

}  // namespace shell
