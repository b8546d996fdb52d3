// The file list's colours: row backgrounds, the sort column's tint, each
// row's text colour and style, the area below the rows and the header, all
// from the theme's list elements. The choosers are plain functions of a
// row's state; FileListPainter hooks them into the tree's paint events.
// Painting keeps no state of its own, so a reloaded theme shows at the
// next repaint. Main thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "controls/ColorSource.h"
#include "platform/canvas/Canvas.h"
#include "platform/treeview/TreeView.h"

namespace browse {

class FileListView;

// User flags of a row that change its text.
inline constexpr uint32_t kUserFlagBold = 1;
inline constexpr uint32_t kUserFlagDelete = 16;

struct FileRowState {
  bool hasData = false;
  bool selected = false;
  bool current = false;  // the file loaded for playback
  bool hot = false;      // under the pointer
  bool cutOrCopy = false;
  bool treeFocused = false;
  bool explorerTheme = false;
  uint32_t index = 0;  // node index; odd rows are the "even" ones (2nd, 4th ...)
  uint32_t kind = 0;
  uint32_t userFlags = 0;
};

// The colour of the rounded rectangle behind a row that is not selected;
// none leaves the tree's own background.
std::optional<canvas::TColor> ChooseFileRowBackground(const controls::TColorSource& theme,
                                                      const FileRowState& row);
// The sort column's tint, for cells that get one.
std::optional<canvas::TColor> ChooseSortColumnTint(const controls::TColorSource& theme,
                                                   const FileRowState& row);
// Sets the font's colour and style for a cell's text.
void ChooseFileText(const controls::TColorSource& theme, const FileRowState& row,
                    treeview::TextType type, canvas::TFont& font);

class FileListPainter {
 public:
  FileListPainter(FileListView& view, const controls::TColorSource& theme);
  ~FileListPainter();
  FileListPainter(const FileListPainter&) = delete;
  FileListPainter& operator=(const FileListPainter&) = delete;

  FileRowState RowState(treeview::Node* node);

 private:
  void Wire();
  void AfterItemErase(canvas::TCanvas& canvas, treeview::Node* node, const canvas::TRect& rect);
  void BeforeCellPaint(canvas::TCanvas& canvas, treeview::Node* node, int column,
                       treeview::CellPaintMode mode, const canvas::TRect& cellRect);
  void HeaderDraw(treeview::HeaderPaintInfo& info, treeview::HeaderPaintElements elements);

  FileListView& view_;
  treeview::TreeView& tree_;
  const controls::TColorSource& theme_;
};

}  // namespace browse
