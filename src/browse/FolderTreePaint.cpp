/*
 * Chooses the folder tree's text colour and style, the hot row's background and the right-click
 * popup, and wires the first two into the tree's paint events. The installed handlers gather a
 * node's state into a FolderRowState and pass it to ChooseFolderText, so the rules themselves take
 * plain values. The handlers hold a reference to the frame and a pointer to the colours, and both
 * are read on every paint.
 */
#include "browse/FolderTreePaint.h"

#include "browse/BrowserFrame.h"
#include "controls/ColorSource.h"
#include "core/Paths.h"

namespace browse {

using namespace core;
using namespace canvas;
using namespace controls;

using namespace listcolors;

// The order of the returns sets the priority: ghosted beats selected, selected beats hot, and hot
// beats plain ListText. A selected row under the explorer theme skips the selection branch. For
// example, a ghosted section row in column 0 comes out bold italic in the ghosted colour.
void ChooseFolderText(const TColorSource& colors, const FolderRowState& row, TFont& font) {
  // Text other than the normal cell text only gets ListText, and its style is left as it was.
  if (row.type != treeview::ttNormal) {
    font.Color = colors.GetColor(ListText);
    return;
  }
  if (row.hot) font.Style &= TFontStyles(~fsUnderline);
  // In the first column of a node with data, the style is replaced outright: bold for sections and
  // none otherwise.
  if (row.hasData && row.column <= 0)
    font.Style = row.section ? TFontStyles(font.Style | fsBold) : TFontStyles(0);
  if (row.ghosted) {
    font.Color = colors.GetColor(ListGhostedText);
    font.Style |= fsItalic;
    return;
  }
  if (row.selected && !row.explorerTheme) {
    const int element = row.treeFocused ? ListSelectedText : ListSelectedPassiveText;
    // When the theme lacks the selected colour, the font keeps the colour it came in with rather
    // than getting ListText.
    if (colors.IsDefined(element)) font.Color = colors.GetColor(element);
    return;
  }
  if (row.hot && colors.IsDefined(ListHotText)) {
    font.Color = colors.GetColor(ListHotText);
    return;
  }
  font.Color = colors.GetColor(ListText);
}

bool ChooseFolderHotBackground(const TColorSource& colors, bool hot, TColor& color) {
  // Returning false leaves color untouched and tells the caller to paint nothing.
  if (!hot || !colors.IsDefined(ListHotBg)) return false;
  color = colors.GetColor(ListHotBg);
  return true;
}

FolderPopupChoice ChooseFolderPopup(const FolderNodeData* data, Qt::KeyboardModifiers modifiers) {
  // Shift takes precedence over Alt. It gives the shell menu only for a valid node whose non-empty
  // path is an existing directory, and no menu otherwise. A null data pointer without modifiers
  // still gets the browser menu.
  if (modifiers & Qt::ShiftModifier) {
    const bool folder = data && data->valid && !data->path.empty() && IsDirectory(data->path);
    return folder ? FolderPopupChoice::ShellMenu : FolderPopupChoice::None;
  }
  return (modifiers & Qt::AltModifier) ? FolderPopupChoice::None : FolderPopupChoice::BrowserMenu;
}

void InstallFolderTreePainting(TfmeBrowser& frame, const TColorSource* colors) {
  treeview::TreeView* tree = frame.vtFolders;
  tree->OnPaintText = [&frame, tree, colors](TCanvas& canvas, treeview::Node* node, int column,
                                             treeview::TextType type) {
    const FolderNodeData* d = frame.Data(node);
    FolderRowState row;
    // frame.Data may give null; hasData then stays false, and section and ghosted stay false with
    // it.
    row.hasData = d && d->valid;
    row.section = row.hasData && (d->flags & kNodeSection);
    row.ghosted = row.hasData && (d->flags & kNodeGhosted);
    row.selected = tree->Selected(node);
    row.hot = node == tree->HotNode();
    row.treeFocused = tree->Focused();
    row.explorerTheme = (tree->TreeStates() & treeview::tsUseExplorerTheme) != 0;
    row.column = column;
    row.type = type;
    ChooseFolderText(*colors, row, canvas.Font);
  };
  tree->OnAfterItemErase = [tree, colors](TCanvas& canvas, treeview::Node* node,
                                          const TRect& rect) {
    TColor color;
    // Only the hot node with ListHotBg defined gets a rounded fill of radius 5. The pen is
    // cleared, so no outline is drawn.
    if (!ChooseFolderHotBackground(*colors, node == tree->HotNode(), color)) return;
    canvas.Brush.Color = color;
    canvas.Brush.Style = bsSolid;
    canvas.Pen.Style = psClear;
    canvas.RoundRect(rect, 5, 5);
  };
  tree->OnPaintBackground = [colors](TCanvas& canvas, const TRect& rect, bool& handled) {
    // Without ListUnusedBg, handled is left as passed, so the tree paints its own background.
    if (!colors->IsDefined(ListUnusedBg)) return;
    canvas.Brush.Color = colors->GetColor(ListUnusedBg);
    canvas.Brush.Style = bsSolid;
    TRect r = rect;
    canvas.FillRect(r);
    handled = true;
  };
}

}  // namespace browse
