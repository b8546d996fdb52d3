// How the folder tree is painted from the theme: text colour and style per
// row, the hot row's rounded background, the area below the rows; and which
// popup menu a right click on a folder opens.
#pragma once

#include <Qt>

#include "platform/canvas/Canvas.h"
#include "platform/treeview/TreeView.h"
#include "render/ThemeElements.h"

namespace controls {
class TColorSource;
}

namespace browse {

class TfmeBrowser;
struct FolderNodeData;

// Theme elements the folder tree reads, as the numbers a colour source takes.
namespace listcolors {
inline constexpr int ListText = int(render::ThemeElement::ListText);
inline constexpr int ListGhostedText = int(render::ThemeElement::ListGhostedText);
inline constexpr int ListSelectedText = int(render::ThemeElement::ListSelectedText);
inline constexpr int ListSelectedPassiveText = int(render::ThemeElement::ListSelectedPassiveText);
inline constexpr int ListHotBg = int(render::ThemeElement::ListHotBg);
inline constexpr int ListHotText = int(render::ThemeElement::ListHotText);
inline constexpr int ListUnusedBg = int(render::ThemeElement::ListUnusedBg);
}  // namespace listcolors

struct FolderRowState {
  bool hasData = false;  // the node carries valid FolderNodeData
  bool section = false;
  bool ghosted = false;
  bool selected = false;
  bool hot = false;
  bool treeFocused = false;
  bool explorerTheme = false;
  int column = 0;
  treeview::TextType type = treeview::ttNormal;
};

// Sets the font's colour and style for one cell's text.
void ChooseFolderText(const controls::TColorSource& colors, const FolderRowState& row,
                      canvas::TFont& font);
// The hot row's background colour, when the theme defines one.
bool ChooseFolderHotBackground(const controls::TColorSource& colors, bool hot,
                               canvas::TColor& color);

// Hooks the painting handlers of the frame's tree to the colours, which
// must outlive the frame.
void InstallFolderTreePainting(TfmeBrowser& frame, const controls::TColorSource* colors);

enum class FolderPopupChoice { None, ShellMenu, BrowserMenu };
// A right click on a node: Shift asks for the shell's menu (only for an
// existing folder), Alt for none, anything else for pmBrowser.
FolderPopupChoice ChooseFolderPopup(const FolderNodeData* data, Qt::KeyboardModifiers modifiers);

}  // namespace browse
