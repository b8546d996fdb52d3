/*
 * Picks the file list's paint colours from the theme and draws them through the tree's paint
 * events. RowState gathers a node's selection, hover, focus and index from the tree, and its kind
 * and user flags from the shared list under the list's lock. The Choose functions turn that state
 * into a colour or none, and FileListPainter's handlers paint with it. Colours are looked up at
 * paint time, and the destructor clears each event that Wire sets.
 */
#include "browse/FileListPainting.h"

#include "browse/FileListView.h"
#include "render/ThemeElements.h"

namespace browse {

using namespace core;
using namespace canvas;
using namespace config;
using namespace render;
using namespace audio;
using namespace controls;

namespace {

using enum ThemeElement;

// Corner radius, in pixels, of the rounded rectangle behind each row.
constexpr int kRowCorner = 5;

bool Defined(const TColorSource& theme, ThemeElement element) {
  return theme.IsDefined(int(element));
}

TColor Color(const TColorSource& theme, ThemeElement element) {
  return theme.GetColor(int(element));
}

// The colour a defined element gives; none when it is not defined.
std::optional<TColor> IfDefined(const TColorSource& theme, ThemeElement element) {
  if (!Defined(theme, element)) return std::nullopt;
  return Color(theme, element);
}

// Tests the low bit of the node index: index 1, the second row, counts as odd.
bool OddRow(const FileRowState& row) { return (row.index & 1u) != 0; }

// Steps of the normal text colour; false when none applies.
bool ChooseNormalText(const TColorSource& theme, const FileRowState& row, TFont& font) {
  // The checks run in priority order and the first that applies wins. A row flagged for delete is
  // struck out even when selected or current; flags 17 (bold and delete together) give only the
  // strike-out.
  if (row.userFlags & kUserFlagDelete) {
    if (auto c = IfDefined(theme, ListDeleteText)) font.Color = *c;
    // The strike-out applies even when the theme defines no delete colour; the font then keeps its
    // colour.
    font.Style |= fsStrikeOut;
    return true;
  }
  if (row.userFlags & kUserFlagBold) {
    // Bold keeps whatever colour the font already has.
    font.Style |= fsBold;
    return true;
  }
  if (row.cutOrCopy && Defined(theme, ListGhostedText)) {
    font.Color = Color(theme, ListGhostedText);
    return true;
  }
  // Under the explorer theme, a selected row skips this step and falls through to the later ones.
  if (row.selected && !row.explorerTheme) {
    // Picks the active or passive colour by whether the tree has focus. The step returns true even
    // when neither colour is defined, so ListText is not applied over the font's colour.
    if (auto c = IfDefined(theme, row.treeFocused ? ListSelectedText : ListSelectedPassiveText))
      font.Color = *c;
    return true;
  }
  // The current file takes ListActiveText ahead of the hover, kind and stripe colours.
  if (row.current) {
    font.Color = Color(theme, ListActiveText);
    return true;
  }
  if (row.hot && Defined(theme, ListHotText)) {
    font.Color = Color(theme, ListHotText);
    return true;
  }
  // Kinds 1 to 3 index the table from zero, so kind 2 takes LossyText. Any other kind, 0 included,
  // goes on to the stripe colours.
  static constexpr ThemeElement kKindText[] = {LosslessText, LossyText, MusicText};
  if (row.kind >= 1 && row.kind <= 3 && Defined(theme, kKindText[row.kind - 1])) {
    font.Color = Color(theme, kKindText[row.kind - 1]);
    return true;
  }
  // An odd index takes ListEvenText: index 3, the fourth row, gets the "even" colour.
  if (auto c = IfDefined(theme, OddRow(row) ? ListEvenText : ListOddText)) {
    font.Color = *c;
    return true;
  }
  return false;
}

}  // namespace

std::optional<TColor> ChooseFileRowBackground(const TColorSource& theme, const FileRowState& row) {
  // A selected row, or one without data, gets no fill, so the tree's own selection background
  // shows. Otherwise the fill is the current colour, then the hot colour if defined, then the
  // stripe colour.
  if (!row.hasData || row.selected) return std::nullopt;
  if (row.current) return Color(theme, ListActiveBg);
  if (row.hot && Defined(theme, ListHotBg)) return Color(theme, ListHotBg);
  return IfDefined(theme, OddRow(row) ? ListEvenBg : ListOddBg);
}

std::optional<TColor> ChooseSortColumnTint(const TColorSource& theme, const FileRowState& row) {
  // The tint is withheld wherever the row takes a state colour (selected, current, or hot with
  // ListHotBg defined), so only striped or plain rows are shaded.
  if (!row.hasData || !Defined(theme, ListSortColumnBg)) return std::nullopt;
  if (row.selected || row.current || (row.hot && Defined(theme, ListHotBg))) return std::nullopt;
  return Color(theme, ListSortColumnBg);
}

void ChooseFileText(const TColorSource& theme, const FileRowState& row, treeview::TextType type,
                    TFont& font) {
  // Static text always takes ListStaticText; none of the row's state applies to it.
  if (type == treeview::ttStatic) {
    font.Color = Color(theme, ListStaticText);
    return;
  }
  // Hovering removes the underline from the style the tree supplied.
  if (row.hot) font.Style &= TFontStyles(~fsUnderline);
  // ListText is the fallback for rows without data and for rows where no step applied.
  if (!row.hasData || !ChooseNormalText(theme, row, font)) font.Color = Color(theme, ListText);
}

// ---- Painter ----

FileListPainter::FileListPainter(FileListView& view, const TColorSource& theme)
    : view_(view), tree_(view.Tree()), theme_(theme) {
  Wire();
}

FileListPainter::~FileListPainter() {
  tree_.OnBeforeItemErase = nullptr;
  tree_.OnAfterItemErase = nullptr;
  tree_.OnBeforeCellPaint = nullptr;
  tree_.OnPaintText = nullptr;
  tree_.OnPaintBackground = nullptr;
  tree_.OnHeaderDrawQueryElements = nullptr;
  tree_.OnAdvancedHeaderDraw = nullptr;
}

FileRowState FileListPainter::RowState(treeview::Node* node) {
  FileRowState row;
  const FileNodeData* data = view_.GetFileNodeData(node);
  // A node without data gives the default state with hasData false, which every chooser treats as
  // "paint nothing special".
  if (data == nullptr) return row;
  row.hasData = true;
  row.selected = tree_.Selected(node);
  row.hot = node == tree_.HotNode();
  row.cutOrCopy = tree_.IsCutOrCopy(node);
  row.treeFocused = tree_.Focused();
  row.explorerTheme = (tree_.TreeStates() & treeview::tsUseExplorerTheme) != 0;
  row.index = node->Index;
  // A zero cid never matches, so a node not yet bound to a row is never the current one, even
  // while currentFileId is zero too.
  row.current = data->cid != 0 && data->cid == view_.currentFileId;
  SharedFileList& list = view_.Files();
  // The lock is held while the row is read and is released on return.
  SharedObjectLock<std::deque<FileListData>> lock(list.List());
  const FileListData& file = list.RowAt(data->position);
  row.kind = file.kind;
  row.userFlags = file.userFlags;
  return row;
}

void FileListPainter::Wire() {
  tree_.OnBeforeItemErase = [](TCanvas& canvas, treeview::Node*, const TRect&, TColor&,
                               treeview::ItemEraseAction&) { canvas.Pen.Style = psClear; };
  tree_.OnAfterItemErase = [this](TCanvas& canvas, treeview::Node* node, const TRect& rect) {
    AfterItemErase(canvas, node, rect);
  };
  tree_.OnBeforeCellPaint = [this](TCanvas& canvas, treeview::Node* node, int column,
                                   treeview::CellPaintMode mode, const TRect& cellRect, TRect&) {
    BeforeCellPaint(canvas, node, column, mode, cellRect);
  };
  tree_.OnPaintText = [this](TCanvas& canvas, treeview::Node* node, int, treeview::TextType type) {
    ChooseFileText(theme_, RowState(node), type, canvas.Font);
  };
  tree_.OnPaintBackground = [this](TCanvas& canvas, const TRect& rect, bool& handled) {
    // Without ListUnusedBg, handled is left untouched, so the tree paints the area below the rows
    // itself.
    if (!Defined(theme_, ListUnusedBg)) return;
    canvas.Brush.Color = Color(theme_, ListUnusedBg);
    canvas.Brush.Style = bsSolid;
    canvas.FillRect(rect);
    handled = true;
  };
  tree_.OnHeaderDrawQueryElements = [this](treeview::HeaderPaintInfo&,
                                           treeview::HeaderPaintElements& elements) {
    // Claims only the header parts the theme defines; the tree draws the others.
    if (Defined(theme_, ListHeaderBg)) elements |= treeview::hpeBackground;
    if (Defined(theme_, ListHeaderText)) elements |= treeview::hpeText;
  };
  tree_.OnAdvancedHeaderDraw = [this](treeview::HeaderPaintInfo& info,
                                      treeview::HeaderPaintElements elements) {
    HeaderDraw(info, elements);
  };
}

void FileListPainter::AfterItemErase(TCanvas& canvas, treeview::Node* node, const TRect& rect) {
  const std::optional<TColor> color = ChooseFileRowBackground(theme_, RowState(node));
  // With no colour, the tree's own background stays.
  if (!color) return;
  canvas.Pen.Style = psClear;
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = *color;
  canvas.RoundRect(rect, kRowCorner, kRowCorner);
}

void FileListPainter::BeforeCellPaint(TCanvas& canvas, treeview::Node* node, int column,
                                      treeview::CellPaintMode mode, const TRect& cellRect) {
  // Only the paint pass of the sort column's cells is tinted; other columns and modes return at
  // once.
  if (mode != treeview::cpmPaint || column != tree_.Header().SortColumn()) return;
  const std::optional<TColor> tint = ChooseSortColumnTint(theme_, RowState(node));
  if (!tint) return;
  canvas.Pen.Style = psClear;
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = *tint;
  canvas.FillRect(cellRect);
}

void FileListPainter::HeaderDraw(treeview::HeaderPaintInfo& info,
                                 treeview::HeaderPaintElements elements) {
  TCanvas* canvas = info.TargetCanvas;
  if (canvas == nullptr) return;
  // A call that carries the background flag fills only the background. The text branch runs only
  // on a call without that flag.
  if (elements & treeview::hpeBackground) {
    canvas->Brush.Style = bsSolid;
    canvas->Brush.Color = Color(theme_, ListHeaderBg);
    canvas->FillRect(info.PaintRectangle);
  } else if (elements & treeview::hpeText) {
    const treeview::TreeHeader& header = tree_.Header();
    // A column index the header does not know, such as the space past the last column, gets no
    // text.
    if (!header.IsValidColumn(info.Column)) return;
    canvas->Font.Color = Color(theme_, ListHeaderText);
    canvas->Brush.Style = bsClear;
    // The text is drawn 2 px in from the top-left and clipped to the column's rectangle, so a long
    // caption is cut at the column's edge.
    canvas->SetClipRect(info.PaintRectangle);
    canvas->TextOut(info.PaintRectangle.Left + 2, info.PaintRectangle.Top + 2,
                    header.Column(info.Column).Text);
    canvas->ResetClip();
  }
}

}  // namespace browse
