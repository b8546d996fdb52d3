// The folder tree's icons: folder, open folder, drive, removable volume and
// home, from the desktop's icon theme when it has them, else drawn here.
#pragma once

#include <string>

namespace forms {
class TComponent;
}
namespace forms {
class TImageList;
}

namespace browse {

struct FolderNodeData;

enum FolderIcon : int {
  kIconNone = -1,
  kIconFolder = 0,
  kIconFolderOpen = 1,
  kIconDrive = 2,
  kIconRemovable = 3,
  kIconHome = 4,
};

// The five icons at 16x16, in FolderIcon order.
forms::TImageList* MakeFolderTreeImages(forms::TComponent* owner);
// Sections (other than bookmarks) and nodes without the folder flag show no
// icon; mount points show a drive, removable ones their own, the home
// folder a house, an expanded folder the open one.
int FolderImageIndex(const FolderNodeData& data, bool expanded, const std::wstring& home);

}  // namespace browse
