// How the folder tree takes its colours and styles from the theme, the
// right-click menu choice, and one offscreen render.
#include <gtest/gtest.h>

#include <QPainter>

#include <map>

#include "browse/BrowserTestSupport.h"
#include "browse/FolderTreeIcons.h"
#include "browse/FolderTreePaint.h"
#include "controls/ColorSource.h"
#include "core/Hashing.h"
#include "platform/forms/Components.h"
#include "support/QtTestApp.h"

using namespace core;
using namespace canvas;
using namespace forms;
using namespace controls;

namespace {

using namespace browse;
using namespace browse::listcolors;
using browsetest::BrowserTest;

// Elements a theme defined itself; the others answer with a fallback that
// tells which element was asked for.
class FakeTheme : public TColorSource {
 public:
  std::map<int, TColor> defined;
  // Looks an element up among the defined ones and otherwise returns Fallback, while IsDefined
  // reports only the map.
  TColor GetColor(int element) const override {
    auto it = defined.find(element);
    return it != defined.end() ? it->second : Fallback(element);
  }
  bool IsDefined(int element) const override { return defined.count(element) != 0; }
  // Each element gets its own value; element 2, for instance, gives 0x00020077. A test can
  // therefore tell which element a colour came from.
  static TColor Fallback(int element) { return TColor(0x00010000 * element + 0x77); }
};

// The font's starting colour; a result still equal to it shows that the chooser left the colour
// alone.
constexpr TColor kStart = TColor(0x123456);

TEST(FolderTreePaint, TextChooser) {
  const FakeTheme none;
  FakeTheme full;
  for (int e : {ListText, ListGhostedText, ListSelectedText, ListSelectedPassiveText, ListHotText})
    full.defined[e] = TColor(0x000100 * e);

  struct Case {
    const char* name;
    const FakeTheme& theme;
    FolderRowState row;
    TFontStyles startStyle;
    TColor color;
    TFontStyles style;
  };
  FolderRowState plain{true};
  // Each state copies plain and changes only the fields that case is about.
  FolderRowState section = plain;
  section.section = true;
  FolderRowState ghostSelected = plain;
  ghostSelected.ghosted = ghostSelected.selected = ghostSelected.treeFocused = true;
  FolderRowState selected = plain;
  selected.selected = selected.treeFocused = true;
  FolderRowState passive = plain;
  passive.selected = true;
  FolderRowState explorer = selected;
  explorer.explorerTheme = true;
  FolderRowState hot = plain;
  hot.hot = true;
  FolderRowState staticText = plain;
  staticText.type = treeview::ttStatic;
  FolderRowState otherColumn = plain;
  otherColumn.column = 1;

  const Case cases[] = {
      {"no elements", none, plain, 0, FakeTheme::Fallback(ListText), 0},
      {"section bold", none, section, 0, FakeTheme::Fallback(ListText), fsBold},
      {"others plain", full, plain, fsBold | fsItalic, full.GetColor(ListText), 0},
      {"ghosted stays italic when selected", full, ghostSelected, 0,
       full.GetColor(ListGhostedText), fsItalic},
      {"selected, focused", full, selected, 0, full.GetColor(ListSelectedText), 0},
      {"selected, not focused", full, passive, 0, full.GetColor(ListSelectedPassiveText), 0},
      {"selected, undefined colour left alone", none, selected, 0, kStart, 0},
      {"explorer theme draws the selection", full, explorer, 0, full.GetColor(ListText), 0},
      {"hot loses its underline", full, hot, fsUnderline, full.GetColor(ListHotText), 0},
      {"hot without its colour", none, hot, 0, FakeTheme::Fallback(ListText), 0},
      {"static text", full, staticText, fsItalic, full.GetColor(ListText), fsItalic},
      {"other columns keep their style", full, otherColumn, fsBold, full.GetColor(ListText),
       fsBold},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFont font;
    font.Color = kStart;
    font.Style = c.startStyle;
    ChooseFolderText(c.theme, c.row, font);
    EXPECT_EQ(font.Color, c.color);
    EXPECT_EQ(font.Style, c.style);
  }

  // ChooseFolderHotBackground returns false, leaving the colour untouched, while ListHotBg is
  // undefined or its second argument is false. It writes the colour only when it returns true.
  TColor color = kStart;
  EXPECT_FALSE(ChooseFolderHotBackground(full, true, color));
  full.defined[ListHotBg] = TColor(0x00AA00);
  EXPECT_FALSE(ChooseFolderHotBackground(full, false, color));
  EXPECT_TRUE(ChooseFolderHotBackground(full, true, color));
  EXPECT_EQ(color, TColor(0x00AA00));
}

TEST(FolderTreePaint, PopupChoice) {
  testsupport::TempDir tmp;
  // The folder node names the existing temp directory, and the gone node names a path under it
  // that was never created.
  FolderNodeData folder{true, 1, L"x", browsetest::W(tmp.path()), 0, kNodeFolder};
  FolderNodeData gone{true, 1, L"x", browsetest::W(tmp.path() + "/gone"), 0, kNodeFolder};
  FolderNodeData section{true, 1, L"Drives", L"::{20d04fe0-3aea-1069-a2d8-08002b30309d}", 4, 0x8041};
  struct Case {
    const FolderNodeData* data;
    Qt::KeyboardModifiers mods;
    FolderPopupChoice choice;
  } cases[] = {
      {&folder, {}, FolderPopupChoice::BrowserMenu},
      {&folder, Qt::ShiftModifier, FolderPopupChoice::ShellMenu},
      {&gone, Qt::ShiftModifier, FolderPopupChoice::None},
      {&section, Qt::ShiftModifier, FolderPopupChoice::None},
      {&folder, Qt::AltModifier, FolderPopupChoice::None},
      {&section, {}, FolderPopupChoice::BrowserMenu},
      {nullptr, Qt::ShiftModifier, FolderPopupChoice::None},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseFolderPopup(c.data, c.mods), c.choice);
}

TEST(FolderTreePaint, IconChoice) {
  struct Case {
    std::uint32_t flags;
    std::wstring path;
    bool expanded;
    int icon;
  } cases[] = {
      {0x41, L"/home/u/Desktop", false, kIconNone},  // a section
      {0x1, L"", true, kIconNone},                   // Bookmarks
      {0x6020, L"/media/u/X", false, kIconNone},     // removable node: no folder flag
      {0x2042 | 0x1000, L"/a", false, kIconFolder},  // a bookmark
      {0x2040, L"/a", true, kIconFolderOpen},
      {0x2060, L"/", false, kIconDrive},
      {0x6060, L"/media/u/X", false, kIconRemovable},
      {0x2040 | 0x1000, L"/home/u", true, kIconHome},
  };
  for (const Case& c : cases) {
    FolderNodeData d{true, 1, L"x", c.path, 0, c.flags};
    // The third argument is the home path, which the last case matches exactly to get kIconHome.
    EXPECT_EQ(FolderImageIndex(d, c.expanded, L"/home/u"), c.icon) << std::hex << c.flags;
  }
  testsupport_qt::EnsureApp();
  // The image list is created with no owner, so the test deletes it itself.
  TImageList* images = MakeFolderTreeImages(nullptr);
  EXPECT_EQ(images->Count(), 5);
  EXPECT_EQ(images->Width(), 16);
  delete images;
}

class FolderTreeRender : public BrowserTest {
 protected:
  static void SetUpTestSuite() { testsupport_qt::EnsureApp(); }
};

QColor Pixel(const QImage& img, int x, int y) { return img.pixelColor(x, y); }
// TColor keeps red in the low byte, so TColor(0x00FFFF) becomes red 255, green 255, blue 0.
QColor Q(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Whether some pixel of the row's text area has about this colour.
bool RowShows(const QImage& img, const TRect& row, TColor color) {
  const QColor want = Q(color);
  for (int y = row.Top; y < row.Bottom; ++y)
    for (int x = row.Left; x < row.Right; ++x) {
      const QColor p = img.pixelColor(x, y);
      if (std::abs(p.red() - want.red()) + std::abs(p.green() - want.green()) +
              std::abs(p.blue() - want.blue()) < 40)
        return true;
    }
  return false;
}

TEST_F(FolderTreeRender, ThemedRowsAndBackground) {
  Folders({"Samples", "Music"});
  const std::wstring gone = Root("/Gone");
  // The gone folder is added to the content store by path only; it was never created on disk.
  ASSERT_TRUE(content.InsertItem(hashing::MakePathKey(gone), 1, 2, gone));
  MakeFrame();
  FakeTheme theme;
  theme.defined = {{ListText, TColor(0x000000)},     {ListGhostedText, TColor(0x0000FF)},
                   {ListSelectedText, TColor(0x00FF00)}, {ListHotBg, TColor(0xFFFF00)},
                   {ListUnusedBg, TColor(0x00FFFF)}};
  InstallFolderTreePainting(*frame, &theme);
  treeview::TreeView* t = frame->vtFolders;
  // Theme-aware painting is off and the tree's own selection and background colours are white, so
  // only the themed colours can differ from white.
  t->TreeOptions.PaintOptions.Exclude(treeview::toThemeAware);
  t->Colors.FocusedSelectionColor = t->Colors.UnfocusedSelectionColor = TColor(0xFFFFFF);
  t->Colors.FocusedSelectionBorderColor = t->Colors.UnfocusedSelectionBorderColor = TColor(0xFFFFFF);
  t->Color = TColor(0xFFFFFF);
  t->OptionsChanged();
  frame->Navigate(L"");

  treeview::Node* bookmark = t->GetFirstChild(frame->SectionNode(BNT_ROOT_DB_BOOKMARKS));
  ASSERT_NE(bookmark, nullptr);
  treeview::Node* drives = frame->SectionNode(BNT_ROOT_DRIVES);
  // The ghosted bookmark is selected, so its row must show the ghosted colour and not the selected
  // one.
  t->SetSelected(bookmark, true);  // a ghosted bookmark, selected
  t->SetHotNode(drives);
  QImage img(t->viewport()->size(), QImage::Format_RGB32);
  // The magenta fill stands out wherever the tree paints nothing.
  img.fill(Qt::magenta);
  {
    QPainter p(&img);
    t->PaintTree(p, img.rect());
  }
  const TRect hotRow = t->GetDisplayRect(drives);
  // The hot row's background, 20 pixels in from its right edge, is filled with the theme's
  // ListHotBg.
  EXPECT_EQ(Pixel(img, hotRow.Right - 20, (hotRow.Top + hotRow.Bottom) / 2), Q(0xFFFF00));
  const TRect ghostRow = t->GetDisplayRect(bookmark);
  EXPECT_TRUE(RowShows(img, ghostRow, theme.GetColor(ListGhostedText)));
  EXPECT_FALSE(RowShows(img, ghostRow, theme.GetColor(ListSelectedText)));
  // Space below the last visible row takes the theme's ListUnusedBg colour.
  const TRect last = t->GetDisplayRect(t->GetLastVisible());
  EXPECT_EQ(Pixel(img, 10, last.Bottom + 5), Q(0x00FFFF));  // below the rows
}

}  // namespace
