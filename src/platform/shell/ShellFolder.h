// The shell-folder layer: what the folder tree asks of the desktop's folder
// system, on plain POSIX calls.
//
// A folder path is either a real path ("/", "/home/u/Music") or one of the
// three virtual section folders named by their class-id texts (Drives,
// Libraries, Network), which the layer lists from the home folder, the XDG
// user folders and the mount table. Only folders are listed: links are
// followed, dangling links, loops (ELOOP) and special files are skipped and
// never opened. Enumeration is synchronous; a hung network mount can stall
// it. The folder tree takes the enumerator as an interface, so tests and a
// later asynchronous layer can replace it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/shell/MountTable.h"
#include "platform/shell/XdgFolders.h"

namespace shell {

// The class-id texts of the virtual folders the layer enumerates, and of the
// sections that stand for a real folder here.
inline constexpr wchar_t kDrivesFolder[] = L"::{20d04fe0-3aea-1069-a2d8-08002b30309d}";
inline constexpr wchar_t kLibrariesFolder[] = L"::{031e4825-7b94-4dc3-b131-e946b44c8dd5}";
inline constexpr wchar_t kNetworkFolder[] = L"::{208d2c60-3aea-1069-a2d7-08002b30309d}";
inline constexpr wchar_t kDocumentsFolder[] = L"::{450d8fba-ad25-11d0-98a8-0800361b1103}";
inline constexpr wchar_t kUserFolder[] = L"::{59031a47-3f72-44a7-89c5-5595fe6b30ee}";
inline constexpr wchar_t kPublicFolder[] = L"::{4336a54d-038b-4685-ab02-99bb52d3fb8b}";
inline constexpr wchar_t kRecyclerFolder[] = L"::{645ff040-5081-101b-9f08-00aa002f954e}";

// Item attributes.
enum Attribute : std::uint32_t {
  kAttrFileSystem = 1u << 0,    // a real path
  kAttrFolder = 1u << 1,        // always set on listed items
  kAttrHidden = 1u << 2,        // a dot name
  kAttrHasSubfolder = 1u << 3,  // at least one subfolder (assumed on network and FUSE mounts)
  kAttrRemovable = 1u << 4,     // under /media or /run/media, or a removable block device
  kAttrMountPoint = 1u << 5,    // a mount point (and "/")
};

struct FolderItem {
  std::wstring caption;  // display name
  std::wstring path;     // the real path, no trailing "/" except for "/"
  std::uint32_t attributes = 0;
};

class FolderEnumerator {
 public:
  virtual ~FolderEnumerator() = default;
  // The subfolders of path in the order the folder gives them; false (and
  // nothing listed) when path is neither a readable folder nor a virtual
  // folder of the layer.
  virtual bool Enumerate(const std::wstring& path, std::vector<FolderItem>& items) = 0;
};

// What the layer reads the virtual folders from; tests fill it by hand.
struct ShellEnvironment {
  std::wstring home;
  XdgFolders xdg;
  // Where the mount table comes from; null reads /proc/self/mountinfo.
  const MountSource* mounts = nullptr;
  // Folder of sysfs block devices ("/sys/block"); tests point it elsewhere.
  std::wstring sysBlock = L"/sys/block";
  // Links named by volume label ("/dev/disk/by-label").
  std::wstring byLabel = L"/dev/disk/by-label";
  // From $HOME and the XDG user-dirs file.
  static ShellEnvironment FromProcess();
};

class PosixFolderEnumerator : public FolderEnumerator {
 public:
  explicit PosixFolderEnumerator(ShellEnvironment env) : env_(std::move(env)) {}
  bool Enumerate(const std::wstring& path, std::vector<FolderItem>& items) override;
  const ShellEnvironment& Environment() const { return env_; }

 private:
  bool EnumerateReal(const std::wstring& path, const std::vector<MountEntry>& mounts,
                     std::vector<FolderItem>& items);
  void EnumerateDrives(const std::vector<MountEntry>& mounts, std::vector<FolderItem>& items);
  void EnumerateLibraries(const std::vector<MountEntry>& mounts, std::vector<FolderItem>& items);
  void EnumerateNetwork(const std::vector<MountEntry>& mounts, std::vector<FolderItem>& items);
  std::vector<MountEntry> ReadMounts() const;
  // An existing folder as an item, attributes probed; false when it is none.
  bool MakeItem(const std::wstring& path, const std::vector<MountEntry>& mounts,
                FolderItem& item);

  ShellEnvironment env_;
};

// ---- Helpers the folder tree shares --------------------------------------

// The last component; "/" for the root.
std::wstring DisplayName(const std::wstring& path);
// child + "/" + name without doubling the root's "/".
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
// Whether the folder holds at least one subfolder; stops at the first one.
// A link is followed only when the entry type is not a folder already.
bool HasSubfolder(const std::wstring& path);
// Under /media or /run/media, or its block device says removable in sysfs.
bool IsRemovableMount(const MountEntry& mount, const std::wstring& sysBlock);
// The file-system label of the mount's block device as udev lists it
// (byLabel holds links named by label, "\x20" for a space); "" when none.
std::wstring VolumeLabel(const MountEntry& mount,
                         const std::wstring& byLabel = L"/dev/disk/by-label");
// The label, else the mount point's name.
std::wstring VolumeName(const MountEntry& mount,
                        const std::wstring& byLabel = L"/dev/disk/by-label");

}  // namespace shell
