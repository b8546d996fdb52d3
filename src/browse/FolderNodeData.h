// The data of one folder-tree node, the root-section ids and the node flags.
#pragma once

#include <cstdint>
#include <string>

namespace browse {

// Root sections, added in ascending id order (there is no id 2).
enum browserNodeType_e : int {
  BNT_ROOT_DESKTOP = 1,
  BNT_ROOT_DB_BOOKMARKS = 3,
  BNT_ROOT_DRIVES = 4,
  BNT_ROOT_LIBRARIES = 5,
  BNT_ROOT_NETWORK = 6,
  BNT_ROOT_DOCUMENTS = 7,
  BNT_ROOT_DOWNLOADS = 8,
  BNT_ROOT_USER = 9,
  BNT_ROOT_PUBLIC = 10,
  BNT_ROOT_RECYCLER = 11,
  BNT_ROOT_RECENT_DOCUMENTS = 12,
};
inline constexpr int kFirstSectionId = BNT_ROOT_DESKTOP;
inline constexpr int kLastSectionId = BNT_ROOT_RECENT_DOCUMENTS;

// Kind of a bookmark entry node.
inline constexpr int kBookmarkNodeKind = 300;

// FolderNodeData::flags.
enum FolderNodeFlag : std::uint32_t {
  kNodeSection = 0x1,
  kNodeBookmark = 0x2,
  kNodeDriveRoot = 0x20,  // a mount point ("/", a volume, a removable drive)
  kNodeFolder = 0x40,
  kNodeHasSubfolders = 0x1000,  // expand button; enumerated when expanded
  kNodeFileSystem = 0x2000,
  kNodeRemovable = 0x4000,
  kNodeHidden = 0x8000,  // a hidden folder; on a parent: children stay unsorted
  kNodeGhosted = 0x10000,
  kNodeCanDelete = 0x20000,
  kNodeCanRename = 0x40000,
};

struct FolderNodeData {
  bool valid = false;
  std::uint64_t key = 0;  // MakePathKey(path); 0 for removable-drive nodes
  std::wstring caption;
  std::wstring path;  // a real path, or a virtual folder's class-id text
  std::int32_t kind = 0;  // section id, kBookmarkNodeKind, or 0
  std::uint32_t flags = 0;
};

}  // namespace browse
