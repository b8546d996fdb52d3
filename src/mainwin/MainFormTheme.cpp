// The theme applied to the window: panel colours, fonts, the page controls'
// tabs, the four trees' colours and options, and the custom scroll bars
// beside the trees (shown for a theme of its own colours; a system theme
// keeps the trees' native bars).
#include <initializer_list>

#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "browse/BrowserFrame.h"
#include "controls/CustomScrollBar.h"
#include "controls/VolumeBar.h"
#include "core/Paths.h"
#include "mainwin/MainForm.h"
#include "mainwin/MainFormInput.h"
#include "mainwin/MainThreadCheck.h"
#include "platform/forms/VclUtils.h"
#include "platform/treeview/TreeView.h"
#include "render/Theme.h"
#include "render/ThemeElements.h"

namespace mainwin {

using namespace core;
using namespace canvas;
using namespace forms;
using namespace render;
using namespace audio;
using namespace controls;

namespace {

using TE = ThemeElement;

// Point sizes of the window's text; the trees use kTreeFontSize.
constexpr int kBodyFontSize = 9;
// Point size of the three header labels, which ApplyFonts sets in the narrow header face.
constexpr int kHeaderFontSize = 11;
// Assigned to every tree's font and header font in ConfigureTree, which runs after ApplyFonts has
// chosen their face, so face and size come from two different passes.
constexpr int kTreeFontSize = 8;
// Default row height of every tree; ConfigureTree also uses it as the vertical scroll step, so one
// step moves one row of 18 pixels.
constexpr int kTreeNodeHeight = 18;
// Assigned to each tree's ChangeDelay in ConfigureTree.
constexpr int kTreeChangeDelayMs = 20;

// A divider line: shown only when the theme defines its element.
void ApplyDivider(const Theme& theme, TShape* line, TE element) {
  // Visibility and colour are set independently: an undefined element still receives whatever
  // GetColor returns for it, but the line stays hidden.
  line->SetVisible(theme.IsDefined(element));
  line->SetBrushColor(theme.GetColor(element));
}

// A control given a text colour has a font of its own from then on: it
// takes the window's body face unless it already has a face.
void SetTextColor(TControl* control, TColor color, const TFont& body) {
  // Works on a copy of the control's current font so its style survives; only colour, and for a
  // faceless font the face and size, are replaced.
  TFont font = control->Font();
  font.Color = color;
  // An empty face means the control had none of its own; taking the body's size as well keeps such
  // a control's text the same size as the window's, 9 point after ApplyFonts.
  if (font.Name.empty()) {
    font.Name = body.Name;
    font.Size = body.Size;
  }
  control->SetFont(font);
}

// The first installed face of the list, else `otherwise`.
std::wstring FirstInstalled(std::initializer_list<const wchar_t*> faces,
                            const std::wstring& otherwise) {
  // Order decides: the first face FontExists accepts wins, so Arial is taken over Liberation Sans
  // when both are installed.
  for (const wchar_t* face : faces)
    if (forms::FontExists(face)) return face;
  // Reached when no listed face is installed or the list is empty.
  return otherwise;
}

// The body face is Arial or a face of the same metrics; the header takes
// the narrow cut of it when one is installed.
struct WindowFaces {
  std::wstring body;
  std::wstring header;
};

WindowFaces ChooseFaces() {
  WindowFaces faces;
  // When none of the three is installed, the name Arial is used anyway.
  faces.body = FirstInstalled({L"Arial", L"Liberation Sans", L"Nimbus Sans"}, L"Arial");
  // The header falls back to the chosen body face, so without any narrow cut the header and body
  // share one face.
  faces.header = FirstInstalled({L"Arial Narrow", L"Liberation Sans Narrow", L"Nimbus Sans Narrow"},
                                faces.body);
  return faces;
}

// The control keeps its colour and style; only the face and size change.
void SetFace(TControl* control, const std::wstring& face, int size) {
  TFont font = control->Font();
  font.Name = face;
  font.Size = size;
  control->SetFont(font);
}

// Null for a null widget or for one that is not a tree view; every caller returns at once in that
// case.
treeview::TreeView* AsTree(QWidget* widget) { return dynamic_cast<treeview::TreeView*>(widget); }

// Any one of the three tab colours is enough to make the tabs owner drawn, even when the other two
// are undefined.
bool DefinesAnyTab(const Theme& theme) {
  return theme.IsDefined(TE::TabBg) || theme.IsDefined(TE::TabPassiveBg) ||
         theme.IsDefined(TE::TabActiveBg);
}

// Resets each tree to a fixed option set: unwanted features are removed, then the selection model
// is set. The id follows ApplyTheme's list: 0 folders, 1 library, 2 files, 3 playlist.
void ApplyMiscAndSelectionOptions(treeview::TreeOptions& o, int id) {
  o.StringOptions -= treeview::toShowStaticText;
  o.AnimationOptions -= treeview::toAnimatedToggle;
  o.AnimationOptions -= treeview::toAdvancedAnimatedToggle;
  for (treeview::AutoOption a :
       {treeview::toAutoScroll, treeview::toAutoExpand, treeview::toAutoSort})
    o.AutoOptions -= a;
  for (treeview::MiscOption m :
       {treeview::toCheckSupport, treeview::toReportMode, treeview::toEditable,
        treeview::toEditOnClick, treeview::toEditOnDblClick, treeview::toFullRowDrag,
        treeview::toWheelPanning, treeview::toReadOnly})
    o.MiscOptions -= m;
  // Rows may differ in height; DefaultNodeHeight, set later in ConfigureTree, is only the default.
  o.MiscOptions += treeview::toVariableNodeHeight;
  for (treeview::SelectionOption s :
       {treeview::toDisableDrawSelection, treeview::toLevelSelectConstraint,
        treeview::toSiblingSelectConstraint, treeview::toExtendedFocus,
        treeview::toMiddleClickSelect, treeview::toRightClickSelect,
        treeview::toCenterScrollIntoView, treeview::toSimpleDrawSelection})
    o.SelectionOptions -= s;
  // Every tree starts as multi-select with full-row selection before the per-tree exceptions
  // below.
  o.SelectionOptions += treeview::toMultiSelect;
  o.SelectionOptions += treeview::toFullRowSelect;
  // The folder tree (id 0) selects a single node at a time.
  if (id == 0) o.SelectionOptions -= treeview::toMultiSelect;
  if (id == 2) {
    o.SelectionOptions += treeview::toFullRowSelect;
    o.MiscOptions -= treeview::toWheelPanning;
  }
}

// Only the two theme flags depend on the theme; every other paint flag is forced on or off
// whatever the theme.
void ApplyPaintOptions(treeview::TreeOptions& o, bool systemTheme) {
  for (treeview::PaintOption p :
       {treeview::toHideFocusRect, treeview::toShowButtons, treeview::toShowHorzGridLines,
        treeview::toShowVertGridLines, treeview::toHotTrack, treeview::toUseBlendedImages,
        treeview::toGhostedIfUnfocused, treeview::toFullVertGridLines})
    o.PaintOptions += p;
  for (treeview::PaintOption p :
       {treeview::toHideSelection, treeview::toPopupMode, treeview::toShowBackground,
        treeview::toShowDropmark, treeview::toShowRoot, treeview::toShowTreeLines,
        treeview::toUseBlendedSelection, treeview::toAlwaysHideSelection})
    o.PaintOptions -= p;
  // With the system theme the trees draw with the platform's theme; otherwise they draw with the
  // colours ApplyTreeColors set.
  o.PaintOptions.Set(treeview::toThemeAware, systemTheme);
  o.PaintOptions.Set(treeview::toUseExplorerTheme, systemTheme);
}

// Edits a copy of the header options and writes it back with a single SetOptions.
void ApplyHeaderOptions(treeview::TreeHeader& header, int id, bool ownerDraw) {
  auto options = header.Options;
  options -= treeview::hoAutoResize;
  options -= treeview::hoAutoSpring;
  options += treeview::hoColumnResize;
  options -= treeview::hoHotTrack;
  // Only the file list (id 2) shows its header; the other trees have it hidden.
  options.Set(treeview::hoVisible, id == 2);
  // The folder and library trees get auto resize back after it was cleared above; the file list
  // and playlist keep it off.
  if (id == 0 || id == 1) options += treeview::hoAutoResize;
  // ConfigureTree passes true only for a custom theme that defines a header background or header
  // text colour.
  options.Set(treeview::hoOwnerDraw, ownerDraw);
  header.SetOptions(options);
}

// What the file list's form gives its header before the common style:
// resizable, fitted by a double click, owner drawn, columns dragged within
// the header, images and sort glyphs, 17 to 40 pixels high.
void ApplyFileListFormSettings(treeview::TreeView& tree) {
  // ConfigureTree calls ApplyHeaderOptions after this, which sets hoVisible and hoOwnerDraw again,
  // so those two end up as that function decides.
  auto options = tree.Header().Options;
  for (treeview::HeaderOption h :
       {treeview::hoVisible, treeview::hoColumnResize, treeview::hoDblClickResize,
        treeview::hoOwnerDraw, treeview::hoDrag, treeview::hoRestrictDrag, treeview::hoShowImages,
        treeview::hoShowSortGlyphs})
    options += h;
  tree.Header().SetOptions(options);
  tree.Header().MinHeight = 17;
  tree.Header().MaxHeight = 40;
  tree.BottomSpace = 2;
  // ApplyMiscAndSelectionOptions, run afterwards, does not clear this flag, so the file list keeps
  // accepting drops.
  tree.TreeOptions.MiscOptions += treeview::toAcceptOLEDrop;
}

}  // namespace

// Returns whether Load succeeded; the theme file is found under the application path.
bool TfrmMain::LoadTheme() { return theme_->Load(GetAppPath(L"themes/ridiv/theme.ini")); }

// Order matters: fonts first so SetTextColor copies the new body face, then panel colours and
// tabs, then all tree colours before all tree options, then scroll bars and a relayout. With
// freeze set, redraw is off from start to end.
void TfrmMain::ApplyTheme(bool freeze) {
  // Checked on entry; CheckMainThread receives this method's name.
  mainwin::CheckMainThread("TfrmMain::ApplyTheme");
  const bool frozen = freeze;
  if (frozen) forms::DisableRedraw(this);
  ApplyFonts();
  ApplyPanelColors();
  volumeBar_->ShowValueText(freeze ? 5000 : 0);
  ApplyPageControlStyle();
  // Without a browser frame the folder entry is null; ApplyTreeColors and ConfigureTree skip it
  // through AsTree.
  const std::pair<QWidget*, int> trees[] = {
      {fmeBrowser ? fmeBrowser->vtFolders : nullptr, 0}, {vtLibrary, 1}, {vtFiles, 2}, {vtPlaylist, 3}};
  for (const auto& [tree, id] : trees) ApplyTreeColors(tree, id);
  for (const auto& [tree, id] : trees) ConfigureTree(tree, id);
  // Custom bars show only for a theme of its own; with the system theme they are hidden and
  // ConfigureTree gives the trees both native bars instead.
  const bool customBars = !theme_->IsSystemTheme();
  // Three bars, for folders, library and files; a bar not yet created is skipped.
  for (TCustomScrollBar* bar : {folderScrollBar_.get(), libraryScrollBar_.get(), fileScrollBar_.get()}) {
    if (!bar) continue;
    ApplyScrollBarTheme(*bar);
    bar->SetVisible(customBars);
  }
  // Kind colours are refreshed only when a stream with a channel is loaded.
  if (BassStream* stream = player_ ? player_->GetCurrentStream() : nullptr)
    if (stream->HasChannel()) UpdateKindColours();
  PostRelayout();
  // Redraw comes back on only for the frozen case, following the window's visibility.
  if (frozen) forms::EnableRedraw(this, Visible());
}

void TfrmMain::ApplyPanelColors() {
  const Theme& theme = *theme_;
  // Copied after ApplyFonts has run, so controls that get a text colour and have no face take the
  // new body face.
  const TFont body = Font();
  // The background is always set; a text colour is applied only when an element other than None is
  // given.
  auto panel = [&](TControl* control, TE background, TE text = TE::None) {
    control->SetColor(theme.GetColor(background));
    if (text != TE::None) SetTextColor(control, theme.GetColor(text), body);
  };
  for (TControl* c : {static_cast<TControl*>(this), static_cast<TControl*>(panMain.data()),
                      static_cast<TControl*>(panLeft.data()), static_cast<TControl*>(panMiddle.data())})
    panel(c, TE::MainBg);
  panel(panHeader, TE::HeaderBg);
  panel(panHeaderLogo, TE::HeaderBg);
  // The header labels get only a font colour, so the header face and size from ApplyFonts stay.
  labHeaderState->SetFontColor(theme.GetColor(TE::HeaderStateText));
  labHeaderFileName->SetFontColor(theme.GetColor(TE::HeaderFileNameText));
  labHeaderDuration->SetFontColor(theme.GetColor(TE::HeaderDurationText));
  ApplyDivider(theme, shpHeaderDivider, TE::HeaderDivider);
  panel(panInfoBar, TE::InfoBarBg, TE::InfoBarText);
  // The donate label takes the info bar's lighter text colour over the panel's text.
  SetTextColor(labInfoDonate, theme.GetColor(TE::InfoBarLightText), body);
  panel(panTrans, TE::TransportBg, TE::TransportText);
  for (TControl* part : {static_cast<TControl*>(fpanTransLeft.data()),
                         static_cast<TControl*>(fpanTransRight.data()),
                         static_cast<TControl*>(fpanProRight.data())})
    panel(part, TE::TransportBg);
  panel(panPro, TE::TransportBg, TE::TransportText);
  ApplyDivider(theme, shpTransportDivider, TE::TransportDivider);
  panel(splitterLeft, TE::SplitterLeftBg);
  panel(splitterRight, TE::SplitterRightBg);
  panel(splitterViz, TE::SplitterVizBg);
  ApplyDivider(theme, shpFooterDivider, TE::FooterDivider);
  panel(panFooter, TE::FooterBg, TE::FooterText);
  // The browser frame and log are optional and skipped when absent.
  if (fmeBrowser) panel(fmeBrowser, TE::ListBg, TE::ListText);
  if (memLog) panel(memLog, TE::ListBg, TE::ListText);
  // These three panels have their outer bevel removed on every theme.
  for (TPanel* p : {panViz.data(), panTrans.data(), panVertZoomFactor.data()})
    p->SetBevelOuter(bvNone);
  // The footer's notice keeps its own colours over the panel's.
  Input().footer.ApplyColors();
}

void TfrmMain::ApplyFonts() {
  const WindowFaces faces = ChooseFaces();
  // Starts from the window's current font; face, size and colour are replaced before SetFont.
  TFont body = Font();
  body.Name = faces.body;
  body.Size = kBodyFontSize;
  body.Color = clDefault;  // the panels' own text colours stay
  SetFont(body);
  for (TLabel* label : {labHeaderState.data(), labHeaderFileName.data(), labHeaderDuration.data()})
    SetFace(label, faces.header, kHeaderFontSize);
  SetFace(labFooterText, faces.body, kBodyFontSize);
  // Only the file list and folder tree get the body face here; their size is set later in
  // ConfigureTree, and the library and playlist keep their face.
  for (treeview::TreeView* tree : {vtFiles.data(), fmeBrowser ? fmeBrowser->vtFolders : nullptr}) {
    if (!tree) continue;
    tree->Font.Name = faces.body;
    tree->Header().Font.Name = faces.body;
  }
}

void TfrmMain::ApplyPageControlStyle() {
  // Owner drawing follows the theme's tab colours; the style is classic tabs for the system theme
  // and flat buttons for a theme of its own.
  const bool ownerDraw = DefinesAnyTab(*theme_);
  const TTabStyle style = theme_->IsSystemTheme() ? tsTabs : tsFlatButtons;
  for (TPageControl* pages : {pcLeft.data(), pcMiddle.data(), pcRight.data()}) {
    pages->SetOwnerDraw(ownerDraw);
    pages->SetStyle(style);
    // Owner-drawn tabs sit on pages of the tab colour.
    if (ownerDraw)
      for (int i = 0; i < pages->PageCount(); ++i)
        pages->Pages(i)->SetColor(theme_->GetColor(TE::TabBg));
    // Each page control goes back to its first page whenever the theme is applied; an empty one is
    // left alone.
    if (pages->PageCount() > 0) pages->SetActivePageIndex(0);
  }
}

void TfrmMain::ApplyTreeColors(QWidget* widget, int) {
  // Colours come from the theme's list elements and apply to the tree body; header colours are
  // left to owner drawing.
  treeview::TreeView* tree = AsTree(widget);
  if (!tree) return;
  const Theme& theme = *theme_;
  tree->Color = theme.GetColor(TE::ListBg);
  tree->Font.Color = theme.GetColor(TE::ListText);
  treeview::TreeColors& c = tree->Colors;
  c.GridLineColor = theme.GetColor(TE::ListGridLine);
  c.TreeLineColor = theme.GetColor(TE::ListTreeLine);
  c.BorderColor = theme.GetColor(TE::ListBorder);
  c.HotColor = theme.GetColor(TE::ListHotBg);
  c.FocusedSelectionColor = theme.GetColor(TE::ListSelectedBg);
  c.FocusedSelectionBorderColor = TColor(0);
  c.UnfocusedSelectionColor = theme.GetColor(TE::ListSelectedPassiveBg);
  c.UnfocusedSelectionBorderColor = TColor(0);
  c.SelectionRectangleBlendColor = theme.GetColor(TE::ListSelectRectBg);
  c.SelectionRectangleBorderColor = theme.GetColor(TE::ListSelectRectBorder);
  c.DropMarkColor = theme.GetColor(TE::ListDropMark);
  // Drop target fill and border use the tree's own background.
  c.DropTargetColor = tree->Color;
  c.DropTargetBorderColor = tree->Color;
  // Repaints the viewport so the new colours show at once.
  tree->viewport()->update();
}

// The file list's form settings come first, then the common options that override part of them,
// and OptionsChanged is called once at the end.
void TfrmMain::ConfigureTree(QWidget* widget, int id) {
  treeview::TreeView* tree = AsTree(widget);
  if (!tree) return;
  const Theme& theme = *theme_;
  const bool system = theme.IsSystemTheme();
  if (id == 2) ApplyFileListFormSettings(*tree);
  tree->ShowHint = true;
  tree->HintMode = treeview::hmTooltip;
  tree->ChangeDelay = kTreeChangeDelayMs;
  ApplyMiscAndSelectionOptions(tree->TreeOptions, id);
  ApplyPaintOptions(tree->TreeOptions, system);
  tree->DefaultNodeHeight = kTreeNodeHeight;
  tree->Font.Size = kTreeFontSize;
  tree->Header().Font.Size = kTreeFontSize;
  // A theme of its own keeps only the native horizontal bar; the vertical one is the custom bar
  // that ApplyTheme shows beside the tree.
  tree->ScrollBarOptions.ScrollBars = system ? treeview::ssBoth : treeview::ssHorizontal;
  // One horizontal step is the width of an X in the tree font, measured after the 8 point size was
  // set above.
  tree->ScrollBarOptions.HorizontalIncrement = QFontMetrics(ToQFont(tree->Font)).horizontalAdvance('X');
  tree->ScrollBarOptions.VerticalIncrement = tree->DefaultNodeHeight;
  // True only for a theme of its own that defines a header background or header text colour.
  const bool ownerDrawHeader =
      !system && (theme.IsDefined(TE::ListHeaderBg) || theme.IsDefined(TE::ListHeaderText));
  ApplyHeaderOptions(tree->Header(), id, ownerDrawHeader);
  tree->OptionsChanged();
}

// Five colours, each from its own theme element; visibility is set separately by ApplyTheme.
void TfrmMain::ApplyScrollBarTheme(TCustomScrollBar& bar) {
  const Theme& theme = *theme_;
  bar.SetBackgroundColor(theme.GetColor(TE::ScrollBarBg));
  bar.SetThumbColor(theme.GetColor(TE::ScrollBarThumb));
  bar.SetHotColor(theme.GetColor(TE::ScrollBarHot));
  bar.SetDisabledColor(theme.GetColor(TE::ScrollBarDisabled));
  bar.SetGrayedColor(theme.GetColor(TE::ScrollBarGrayed));
}

// Every page control's tabs, when the theme colours them.
void TfrmMain::pcMiddleDrawTab(TObject* control, int tabIndex, const TRect& rect, bool active) {
  // Shared by all page controls; the sender identifies which. Nothing is drawn for a sender that
  // is not a page control, one with no canvas, or a tab index outside its pages.
  auto* pages = dynamic_cast<TPageControl*>(control);
  if (!pages || !pages->Canvas() || tabIndex < 0 || tabIndex >= pages->PageCount()) return;
  const Theme& theme = *theme_;
  TCanvas& canvas = *pages->Canvas();
  canvas.Brush.Style = bsSolid;
  // Active and passive tabs take separate background and text colours.
  canvas.Brush.Color = theme.GetColor(active ? TE::TabActiveBg : TE::TabPassiveBg);
  canvas.Font = pages->Font();
  canvas.Font.Color = theme.GetColor(active ? TE::TabActiveText : TE::TabPassiveText);
  canvas.FillRect(rect);
  const std::wstring caption = pages->Pages(tabIndex)->Caption();
  const int textWidth = canvas.TextWidth(caption);
  canvas.Brush.Style = bsClear;
  // Centred across the tab: Left plus half of the width left over; for a tab from 10 to 90 with
  // text 40 wide, x is 10 + (80 - 40) / 2 = 30, and the text sits 3 pixels below the top.
  canvas.TextOut(rect.Left + (rect.Right - rect.Left - textWidth) / 2, rect.Top + 3, caption);
}

void TfrmMain::LoadHeaderImages() {
  // Header painting is held for this scope and resumes when freeze goes out of scope.
  forms::AutoFreeze freeze(panHeader);
  for (const auto& [image, name] : {std::pair{imgHeaderLogo.data(), L"header_logo"},
                                    std::pair{imgHeaderEdition.data(), L"header_edition_special"}}) {
    // Auto size is on only while loading, so each image takes its picture's size once and then
    // keeps it.
    image->SetAutoSize(true);
    const bool loaded = forms::LoadPngResource(image, name);
    image->SetAutoSize(false);
    // Shown only when loading succeeded and the picture has a non-zero width and height.
    image->SetVisible(loaded && image->Picture().width() > 0 && image->Picture().height() > 0);
  }
  delete imgHeaderBranding.data();
  // The header only grows to fit the edition picture; it never becomes shorter here.
  if (imgHeaderEdition->Picture().height() > 0)
    panHeader->SetHeight(std::max(panHeader->Height(), imgHeaderEdition->Picture().height()));
}

}  // namespace mainwin
