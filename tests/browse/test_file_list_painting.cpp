/*
 * Tests how the file list paints rows and opens its popup menus. Chooser functions are driven
 * through tables: for a row state and a theme, they pick the row background, the sort column tint,
 * and the text colour and font style. A single offscreen paint of a real tree with the painter
 * attached then checks pixels of rows, the sort column, the area below the rows and the
 * owner-drawn header. The popup tests check which menu a right click chooses, the file menu's
 * items and action links, and real context menu events sent to the viewport and the header.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <QContextMenuEvent>
#include <QImage>
#include <QPainter>

#include "FileListFixture.h"
#include "browse/FileListCells.h"
#include "browse/FileListColumns.h"
#include "browse/FileListMenus.h"
#include "browse/FileListPainting.h"
#include "browse/FileListView.h"
#include "platform/forms/ActnList.h"
#include "platform/forms/Menus.h"
#include "render/ThemeElements.h"
#include "support/QtTestApp.h"

using namespace core;
using namespace canvas;
using namespace forms;
using namespace config;
using namespace render;
using namespace audio;
using namespace controls;

using namespace browse;
using enum ThemeElement;

namespace {

// A theme that defines exactly the elements given; the others answer with
// a grey that no test expects.
class FakeTheme : public TColorSource {
 public:
  // An element not in the map reports undefined and returns 0x808080 plus its element number. The
  // answers differ per element, so tests match a bare theme by calling GetColor themselves.
  FakeTheme(std::map<ThemeElement, TColor> colors = {}) : colors_(std::move(colors)) {}
  TColor GetColor(int element) const override {
    auto it = colors_.find(ThemeElement(element));
    return it != colors_.end() ? it->second : TColor(0x808080 + element);
  }
  bool IsDefined(int element) const override { return colors_.count(ThemeElement(element)) != 0; }

 private:
  std::map<ThemeElement, TColor> colors_;
};

// The colours are distinct, so each sampled pixel identifies the element that painted it.
constexpr TColor kActiveBg = 0x0000C0, kHotBg = 0x00C000, kEvenBg = 0xC00000, kOddBg = 0x404040,
                 kSortBg = 0x00C0C0, kUnusedBg = 0xC000C0, kText = 0x101010, kHeaderBg = 0x303060;

FakeTheme FullTheme() {
  return FakeTheme({{ListActiveBg, kActiveBg},
                    {ListHotBg, kHotBg},
                    {ListEvenBg, kEvenBg},
                    {ListOddBg, kOddBg},
                    {ListSortColumnBg, kSortBg},
                    {ListUnusedBg, kUnusedBg},
                    {ListHeaderBg, kHeaderBg},
                    {ListHeaderText, 0x00000A},
                    {ListText, kText},
                    {ListActiveText, 0x000001},
                    {ListSelectedText, 0x000002},
                    {ListSelectedPassiveText, 0x000003},
                    {ListDeleteText, 0x000004},
                    {ListGhostedText, 0x000005},
                    {ListHotText, 0x000006},
                    {LosslessText, 0x000007},
                    {ListEvenText, 0x000008},
                    {ListOddText, 0x000009}});
}

// Builds a row with data in a focused tree at the given index. Each flag name sets one field
// ("lossless" sets kind 1), and unknown names are ignored.
FileRowState State(std::initializer_list<const char*> flags, uint32_t index = 0) {
  FileRowState s;
  s.hasData = true;
  s.index = index;
  s.treeFocused = true;
  for (std::string f : flags) {
    if (f == "selected") s.selected = true;
    if (f == "current") s.current = true;
    if (f == "hot") s.hot = true;
    if (f == "cut") s.cutOrCopy = true;
    if (f == "delete") s.userFlags |= kUserFlagDelete;
    if (f == "bold") s.userFlags |= kUserFlagBold;
    if (f == "lossless") s.kind = 1;
    if (f == "unfocused") s.treeFocused = false;
  }
  return s;
}

TEST(FileListPaintingChoosers, Backgrounds) {
  const FakeTheme full = FullTheme(), none;
  // Current beats hot. Plain rows alternate, index 1 taking ListEvenBg and index 0 ListOddBg, and
  // only plain rows get the sort tint. Selected rows and rows without data get neither, shown as
  // nullopt. With the bare theme, only the current row still gets a colour: the fallback for
  // ListActiveBg.
  struct Case {
    const char* what;
    const TColorSource& theme;
    FileRowState row;
    std::optional<TColor> background;
    std::optional<TColor> tint;
  } cases[] = {
      {"current, another row hot", full, State({"current"}), kActiveBg, std::nullopt},
      {"current and hot", full, State({"current", "hot"}), kActiveBg, std::nullopt},
      {"hot", full, State({"hot"}, 1), kHotBg, std::nullopt},
      {"second row", full, State({}, 1), kEvenBg, kSortBg},
      {"first row", full, State({}, 0), kOddBg, kSortBg},
      {"selected", full, State({"selected", "current"}), std::nullopt, std::nullopt},
      {"no data", full, FileRowState(), std::nullopt, std::nullopt},
      {"bare theme, plain", none, State({}, 1), std::nullopt, std::nullopt},
      {"bare theme, current", none, State({"current"}), none.GetColor(int(ListActiveBg)),
       std::nullopt},
      {"bare theme, hot", none, State({"hot"}), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseFileRowBackground(c.theme, c.row), c.background) << c.what;
    EXPECT_EQ(ChooseSortColumnTint(c.theme, c.row), c.tint) << c.what;
  }
}

TEST(FileListPaintingChoosers, Texts) {
  const FakeTheme full = FullTheme(), none;
  // Delete marking beats selection and current state and strikes the text out. Bold keeps
  // clWindowText. Cut rows take the ghosted colour. Focus decides between the selected and passive
  // colours. Hot beats lossless. Index 1 takes ListEvenText and index 2 ListOddText. The bare
  // theme falls back to ListText even for a lossless row.
  struct Case {
    const char* what;
    const TColorSource& theme;
    FileRowState row;
    TColor color;
    TFontStyles style;
  } cases[] = {
      {"delete, selected", full, State({"delete", "selected"}), 0x000004, fsStrikeOut},
      {"delete, current", full, State({"delete", "current"}), 0x000004, fsStrikeOut},
      {"bold keeps colour", full, State({"bold", "current"}), clWindowText, fsBold},
      {"cut", full, State({"cut", "selected"}), 0x000005, 0},
      {"selected focused", full, State({"selected", "current"}), 0x000002, 0},
      {"selected unfocused", full, State({"selected", "unfocused"}), 0x000003, 0},
      {"current", full, State({"current", "hot"}), 0x000001, 0},
      {"hot loses underline", full, State({"hot", "lossless"}), 0x000006, 0},
      {"lossless", full, State({"lossless"}), 0x000007, 0},
      {"second row", full, State({}, 1), 0x000008, 0},
      {"first row", full, State({}, 2), 0x000009, 0},
      {"bare theme", none, State({"lossless"}, 1), none.GetColor(int(ListText)), 0},
      {"bare theme, current", none, State({"current"}), none.GetColor(int(ListActiveText)), 0},
  };
  for (const Case& c : cases) {
    TFont font;
    // Hot rows start underlined, so the hot case shows that the chooser removes the underline;
    // other rows start with no style.
    font.Style = fsUnderline & (c.row.hot ? 0xFF : 0);
    ChooseFileText(c.theme, c.row, treeview::ttNormal, font);
    EXPECT_EQ(font.Color, c.color) << c.what;
    EXPECT_EQ(font.Style, c.style) << c.what;
  }
}

// One offscreen paint of the real view with the painter's handlers.
TEST(FileListPaintingRender, PixelsOfRowsSortColumnAndUnusedArea) {
  // The tree is shown at 1100 by 200 with an owner-drawn header sorted by Artist, so the sort tint
  // and header painting both take part.
  testsupport_qt::EnsureApp();
  filelisttest::RecordingHost host;
  SharedFileList list;
  treeview::TreeView tree;
  for (int i = 0; i < fcColumnCount; ++i) tree.Header().AddColumn(L"", 60);
  tree.Header().Options += treeview::hoVisible;
  tree.Header().Options += treeview::hoOwnerDraw;
  tree.Header().SetText(fcTitle, L"Title");
  tree.Header().SetSortColumn(fcArtist);
  tree.resize(1100, 200);
  tree.show();
  FileListViewDeps deps;
  deps.fileList = &list;
  FileListView view(tree, host, deps);
  const FakeTheme theme = FullTheme();
  FileListPainter painter(view, theme);
  FileListData marked = filelisttest::Row(L"c.wav");
  marked.userFlags = kUserFlagDelete;
  filelisttest::Fill(list, {filelisttest::Row(L"a.wav"), filelisttest::Row(L"b.wav"), marked});
  filelisttest::List(view, list);
  // Makes b.wav current by its path key, so row 1 is current while row 0 is hot.
  view.currentFileId = hashing::MakePathKey(L"/music/b.wav");
  tree.SetHotNode(tree.GetFirst());  // another row is hot

  QImage image(tree.viewport()->size(), QImage::Format_RGB32);
  // Magenta is not a theme colour, so any pixel the paint misses fails its check.
  image.fill(Qt::magenta);
  {
    QPainter p(&image);
    tree.PaintTree(p, image.rect());
  }
  // Samples 8 pixels in from a cell's right edge, at mid height.
  auto pixel = [&](int row, int column) {
    const TRect cell = tree.GetDisplayRect(tree.NodeAtRow(row), column);
    return image.pixelColor(cell.Right - 8, (cell.Top + cell.Bottom) / 2);
  };
  EXPECT_EQ(pixel(0, fcTitle), ToQColor(kHotBg));
  EXPECT_EQ(pixel(1, fcTitle), ToQColor(kActiveBg)) << "current row while another is hot";
  // Row 2 is plain, and index 2 takes the odd background. Its Artist cell gets the sort tint,
  // while the current and hot rows keep their own colours in that column.
  EXPECT_EQ(pixel(2, fcTitle), ToQColor(kOddBg));
  EXPECT_EQ(pixel(2, fcArtist), ToQColor(kSortBg));
  EXPECT_EQ(pixel(1, fcArtist), ToQColor(kActiveBg)) << "no tint on the current row";
  EXPECT_EQ(pixel(0, fcArtist), ToQColor(kHotBg)) << "no tint on the hot row";
  // A point 20 pixels under the last row lies in the unused area.
  const int below = tree.GetDisplayRect(tree.NodeAtRow(2)).Bottom + 20;
  EXPECT_EQ(image.pixelColor(500, below), ToQColor(kUnusedBg));

  // The header in the theme's colours: background and caption.
  const QImage header = tree.Header().grab().toImage();
  const int left = tree.Header().ColumnLeft(fcTitle);
  EXPECT_EQ(header.pixelColor(left + 50, header.height() - 3), ToQColor(kHeaderBg));
  // Any pixel near the left of Title's header cell that differs from the header background shows
  // that the caption was drawn.
  bool captionPainted = false;
  for (int x = left + 2; x < left + 40; ++x)
    for (int y = 2; y < header.height() - 2; ++y)
      captionPainted |= header.pixelColor(x, y) != ToQColor(kHeaderBg);
  EXPECT_TRUE(captionPainted);
}

TEST(FileListPopup, Choice) {
  struct Case {
    const char* what;
    FilePopupQuery query;
    FilePopupChoice choice;
  } cases[] = {
      {"header", {true, -5, false, false, {}}, FilePopupChoice::ColumnChooser},
      {"below the rows", {true, 40, false, false, Qt::ShiftModifier}, FilePopupChoice::FileMenu},
      {"row with shift", {true, 40, true, true, Qt::ShiftModifier}, FilePopupChoice::ShellMenu},
      {"invalid row with shift", {true, 40, true, false, Qt::ShiftModifier}, FilePopupChoice::None},
      {"row with alt", {true, 40, true, true, Qt::AltModifier}, FilePopupChoice::None},
      {"row", {true, 40, true, true, {}}, FilePopupChoice::FileMenu},
  };
  // A header hit opens the column chooser, and below the rows the file menu opens even with Shift.
  // On a row, Shift asks for the shell menu only when the row is valid, Alt gives no menu, and no
  // modifier gives the file menu.
  for (const Case& c : cases) EXPECT_EQ(ChooseFilePopup(c.query), c.choice) << c.what;
}

TEST(FileListPopup, FileMenuItemsAndActions) {
  testsupport_qt::EnsureApp();
  filelisttest::RecordingHost host;
  SharedFileList list;
  treeview::TreeView tree;
  FileListViewDeps deps;
  deps.fileList = &list;
  FileListView view(tree, host, deps);
  FileListColumns columns(tree, host, {});
  FileListActions actions;
  FileListMenus menus(view, columns, host, actions);
  TMenuItem* root = menus.FileMenu().Items();
  std::vector<std::wstring> captions;
  for (int i = 0; i < root->Count(); ++i) captions.push_back(root->Items(i)->Caption());
  // Separators appear as "-", and & marks each accelerator letter.
  EXPECT_EQ(captions,
            (std::vector<std::wstring>{
                L"C&ut", L"&Copy", L"&Paste here", L"-", L"Delete (Recycle)...", L"-", L"&Refresh",
                L"Refresh All", L"-", L"Show in &Explorer", L"Show folder in E&xplorer", L"-",
                L"&Properties", L"-", L"Dismiss", L"Dismiss and &Deselect",
                L"Lock / unlock list selections"}));
  // Linked to the file operations' actions, which stay off until filled in.
  TMenuItem* copy = menus.FindItem(L"pmfClipCopy");
  ASSERT_NE(copy, nullptr);
  // The Copy item is bound to the shared copy action and reads as disabled while the action is.
  EXPECT_EQ(copy->Action(), actions.copySelected);
  EXPECT_FALSE(copy->Enabled());
  EXPECT_EQ(copy->ShortCut(), ShortCut(Qt::Key_C, TShiftState(ssCtrl)));
  EXPECT_EQ(actions.copySelected->ShortCut(), 0) << "the list's key, not the window's";
  // Dismiss is the menu's default item.
  EXPECT_TRUE(menus.FindItem(L"pmfDismiss")->Default());
  int copies = 0;
  // Once the action is enabled, clicking the item runs its handler exactly once.
  actions.copySelected->OnExecute = [&](TObject*) { ++copies; };
  actions.copySelected->SetEnabled(true);
  copy->Click();
  EXPECT_EQ(copies, 1);
}

// Right clicks through the tree's own context-menu event.
TEST(FileListPopup, RightClicksOpenTheChosenMenu) {
  testsupport_qt::EnsureApp();
  filelisttest::RecordingHost host;
  SharedFileList list;
  treeview::TreeView tree;
  for (int i = 0; i < fcColumnCount; ++i) tree.Header().AddColumn(L"Column", 60);
  tree.Header().Options += treeview::hoVisible;
  tree.resize(800, 200);
  tree.show();
  FileListViewDeps deps;
  deps.fileList = &list;
  FileListView view(tree, host, deps);
  FileListColumns columns(tree, host, {});
  FileListActions actions;
  std::vector<std::wstring> shellPaths;
  FileListMenusDeps menuDeps;
  // Records each path the shell menu is asked for instead of opening one.
  menuDeps.showShellContextMenu = [&](const std::wstring& path, TPoint) {
    shellPaths.push_back(path);
  };
  FileListMenus menus(view, columns, host, actions, menuDeps);
  filelisttest::Fill(list, {filelisttest::Row(L"a.wav")});
  filelisttest::List(view, list);
  // Sends a mouse context menu event straight to the widget, with the global position mapped from
  // the local one.
  auto rightClick = [&](QWidget* widget, QPoint pos) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &event);
  };
  const TRect row = tree.GetDisplayRect(tree.GetFirst());
  const QPoint onRow(row.Left + 20, row.Top + 5), below(20, row.Bottom + 40);

  rightClick(tree.viewport(), onRow);
  EXPECT_TRUE(menus.FileMenu().IsOpen());
  menus.FileMenu().CloseMenu();
  // The host's modifiers decide the menu when the event arrives.
  host.modifiers = Qt::AltModifier;
  rightClick(tree.viewport(), onRow);
  EXPECT_FALSE(menus.FileMenu().IsOpen());
  // The area below the rows ignores Alt.
  rightClick(tree.viewport(), below);
  EXPECT_TRUE(menus.FileMenu().IsOpen()) << "empty space: the row menu even with Alt";
  menus.FileMenu().CloseMenu();
  host.modifiers = Qt::ShiftModifier;
  rightClick(tree.viewport(), onRow);
  // Shift on a row passes the row's full path to the shell menu hook and leaves the file menu
  // closed.
  EXPECT_EQ(shellPaths, std::vector<std::wstring>{L"/music/a.wav"});
  EXPECT_FALSE(menus.FileMenu().IsOpen());

  // A right click on the header opens the column chooser rather than the file menu.
  rightClick(&tree.Header(), QPoint(30, 5));
  ASSERT_NE(menus.ColumnChooser(), nullptr);
  EXPECT_TRUE(menus.ColumnChooser()->IsOpen());
  EXPECT_GT(menus.ColumnChooser()->Items()->Count(), 10) << "filled when it opened";
  menus.ColumnChooser()->CloseMenu();
}

}  // namespace
