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
std::optional<TColor> ChooseFileRowBackground(const TColorSource& theme, const FileRowState& row);
// The sort column's tint, for cells that get one.
std::optional<TColor> ChooseSortColumnTint(const TColorSource& theme, const FileRowState& row);
// Sets the font's colour and style for a cell's text.
void ChooseFileText(const TColorSource& theme, const FileRowState& row, vt::TextType type,
                    TFont& font);

class FileListPainter {
 public:
  FileListPainter(FileListView& view, const TColorSource& theme);
  ~FileListPainter();
  FileListPainter(const FileListPainter&) = delete;
  FileListPainter& operator=(const FileListPainter&) = delete;

  FileRowState RowState(vt::Node* node);

 private:
  void Wire();
  void AfterItemErase(TCanvas& canvas, vt::Node* node, const TRect& rect);
  void BeforeCellPaint(TCanvas& canvas, vt::Node* node, int column, vt::CellPaintMode mode,
                       const TRect& cellRect);
  void HeaderDraw(vt::HeaderPaintInfo& info, vt::HeaderPaintElements elements);

  FileListView& view_;
  vt::TreeView& tree_;
  const TColorSource& theme_;
};

}  // namespace browse
