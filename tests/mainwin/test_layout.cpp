// The window's look through the real form: the theme's kind and elements
// deciding scroll bars, tabs, the header row and the divider lines; the
// trees' options; the mode buttons' glyphs and hints; the panels at the
// largest and smallest sizes.
#include "MainFormFixture.h"

#include <filesystem>
#include <fstream>

#include <QImage>
#include <QTabBar>

#include "core/Paths.h"
#include "browse/BrowserFrame.h"
#include "i18n/Localization.h"
#include "platform/forms/VclUtils.h"
#include "platform/treeview/TreeView.h"
#include "render/Theme.h"
#include "storage/ConfigKeys.h"
#include "storage/Storages.h"

using namespace core;
using namespace canvas;
using namespace forms;
using namespace storage;
using namespace i18n;
using namespace mainwin;

namespace mainwintest {
namespace {

class LayoutTest : public MainFormTest {
 protected:
  // English is loaded so the hints compared below read as English text, and automatic column
  // alignment is switched off before any form is built.
  void SetUp() override {
    MainFormTest::SetUp();
    ASSERT_TRUE(GetLocalization().Load(L"english"));
    ASSERT_TRUE(Database::Config().Set(config_keys::kAutoAlignColumns, false));
  }
  // The executable override is cleared before the base teardown, so a later test does not find its
  // themes beside this test's redirected path.
  void TearDown() override {
    SetExecutablePathOverride(L"");
    MainFormTest::TearDown();
  }

  // The theme file the form loads, beside a redirected executable.
  std::filesystem::path UseTheme(const std::string& text) {
    // Only the path is used: no executable is written there, just the folder beside it that holds
    // themes/ridiv/theme.ini.
    const std::filesystem::path exe = data_.path() + "/bin/quorvel";
    const std::filesystem::path ini = exe.parent_path() / "themes/ridiv/theme.ini";
    std::filesystem::create_directories(ini.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the override makes the form look for it.
    std::ofstream(ini) << text;
    // Must run before ShowFormSized, because the theme is read when the form is created; each test
    // calls UseTheme first for this reason.
    SetExecutablePathOverride(text::FileNameToWide(exe.string()));
    // The path is returned so a test can later replace the file, as the folder test at the end
    // does.
    return ini;
  }

  // The size is applied after Show and may land later, so the wait checks both sides; the final
  // processEvents lets the layout pass that follows the resize run before any geometry is read.
  TfrmMain& ShowFormSized(int width, int height) {
    TfrmMain& form = *CreateForm();
    form.Show();
    form.SetBounds(0, 0, width, height);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Width() == width && form.Height() == height; },
                                5000));
    QCoreApplication::processEvents();
    return form;
  }

  // QImage equality also depends on format, so glyphs and reference pictures are brought to one
  // format to compare by pixels.
  static QImage Argb(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  // The icon is rendered at the button's own icon size, the same size for every state, so two
  // glyphs compare pixel for pixel.
  static QImage GlyphOf(TSpeedButton* button) {
    const QSize size = button->iconSize();
    return Argb(button->icon().pixmap(size).toImage());
  }
  static QImage Png(const std::wstring& name) { return Argb(forms::LoadPngImage(name)); }
};

// One theme text and the four outcomes expected of it: native look, owner-drawn tabs, owner-drawn
// list header and visible divider lines.
struct ThemeCase {
  const char* name;
  const char* ini;
  bool systemTheme;
  bool tabsOwnerDrawn;
  bool headerOwnerDrawn;
  bool dividersShown;
};

// The first two cases both carry tab, header and divider elements and differ in SystemTheme; the
// third has only a background, so nothing is owner drawn and no divider shows.
TEST_F(LayoutTest, TheThemesKindAndElementsDecideBarsTabsHeaderAndDividers) {
  const ThemeCase cases[] = {
      {"own colours, all elements",
       "[Theme]\nSystemTheme = no\n[Elements]\nTabBg = #101010\nListHeaderBg = #202020\n"
       "HeaderDivider = #303030\nTransportDivider = #404040\nFooterDivider = #505050\n",
       false, true, true, true},
      {"system theme, same elements",
       "[Theme]\nSystemTheme = yes\n[Elements]\nTabActiveBg = #101010\nListHeaderText = #202020\n"
       "HeaderDivider = #303030\nTransportDivider = #404040\nFooterDivider = #505050\n",
       true, true, false, true},
      {"own colours, no tab, header or divider elements",
       "[Theme]\nSystemTheme = no\n[Elements]\nMainBg = #fafafa\n", false, false, false, false},
  };
  // Each case writes its theme, builds a fresh form and destroys it at the end, because the theme
  // is only read at construction here.
  for (const ThemeCase& c : cases) {
    SCOPED_TRACE(c.name);
    UseTheme(c.ini);
    ShowFormSized(1000, 700);
    ASSERT_TRUE(Ui().Get<browse::TfmeBrowser>("fmeBrowser"));
    for (treeview::TreeView* tree :
         {Ui().Get<browse::TfmeBrowser>("fmeBrowser")->vtFolders,
          Ui().Get<treeview::TreeView>("vtLibrary"), Ui().Get<treeview::TreeView>("vtFiles"),
          Ui().Get<treeview::TreeView>("vtPlaylist")}) {
      SCOPED_TRACE(tree->objectName().toStdString());
      // The vertical bar is native only under a system theme; otherwise the custom track panels
      // stand in. The horizontal bar stays as needed in every case.
      EXPECT_EQ(tree->verticalScrollBarPolicy(),
                c.systemTheme ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
      EXPECT_EQ(tree->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
      EXPECT_EQ(tree->TreeOptions.PaintOptions.Contains(treeview::toThemeAware), c.systemTheme);
    }
    // A system theme keeps the native bars: the custom ones stay hidden.
    if (c.systemTheme) {
      for (const char* track : {"panFolderScrollBar", "panLibraryScrollBar", "panFileScrollBar"})
        EXPECT_FALSE(Ui().Get<TPanel>(track)->Visible()) << track;
    }
    for (const char* name : {"pcLeft", "pcMiddle", "pcRight"}) {
      TPageControl* pages = Ui().Get<TPageControl>(name);
      EXPECT_EQ(pages->OwnerDraw(), c.tabsOwnerDrawn);
      // The tab style follows SystemTheme alone, not owner drawing: case two has owner-drawn tabs
      // yet keeps tsTabs.
      EXPECT_EQ(pages->Style(), c.systemTheme ? tsTabs : tsFlatButtons);
    }
    // Case two lists ListHeaderText yet expects no owner-drawn header, so the system theme wins
    // over a header element.
    EXPECT_EQ(
        Ui().Get<treeview::TreeView>("vtFiles")->Header().Options.Contains(treeview::hoOwnerDraw),
        c.headerOwnerDrawn);
    for (const char* line : {"shpHeaderDivider", "shpTransportDivider", "shpFooterDivider"})
      EXPECT_EQ(Ui().Get<TShape>(line)->Visible(), c.dividersShown) << line;
    // Destroyed here so the next case's CreateForm loads the rewritten theme.
    DestroyForm();
  }
}

TEST_F(LayoutTest, EachTreeGetsItsOwnSetUpAndOnlyTheFileListShowsItsHeader) {
  UseTheme("[Theme]\nSystemTheme = no\n");
  ShowFormSized(1000, 700);
  struct TreeCase {
    treeview::TreeView* tree;
    bool multiSelect, headerShown, autoResize;
  };
  // The folder tree is the only single-select tree, only the file list shows its header, and only
  // the folder tree and the library resize their columns automatically.
  const TreeCase cases[] = {
      {Ui().Get<browse::TfmeBrowser>("fmeBrowser")->vtFolders, false, false, true},
      {Ui().Get<treeview::TreeView>("vtLibrary"), true, false, true},
      {Ui().Get<treeview::TreeView>("vtFiles"), true, true, false},
      {Ui().Get<treeview::TreeView>("vtPlaylist"), true, false, false},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.tree->objectName().toStdString());
    // The same row height, font size, full-row selection and hot tracking hold for all four trees;
    // only the three flags in the case differ.
    const treeview::TreeOptions& o = c.tree->TreeOptions;
    EXPECT_EQ(o.SelectionOptions.Contains(treeview::toMultiSelect), c.multiSelect);
    EXPECT_TRUE(o.SelectionOptions.Contains(treeview::toFullRowSelect));
    EXPECT_FALSE(o.MiscOptions.Contains(treeview::toWheelPanning));
    EXPECT_FALSE(o.PaintOptions.Contains(treeview::toShowRoot));
    EXPECT_TRUE(o.PaintOptions.Contains(treeview::toHotTrack));
    EXPECT_EQ(c.tree->Header().Options.Contains(treeview::hoVisible), c.headerShown);
    EXPECT_EQ(c.tree->Header().Options.Contains(treeview::hoAutoResize), c.autoResize);
    EXPECT_EQ(c.tree->DefaultNodeHeight, 18);
    EXPECT_EQ(c.tree->Font.Size, 8);
  }
  // The file list's header row is on screen above its rows.
  EXPECT_GE(Ui().Get<treeview::TreeView>("vtFiles")->Header().Height(), 17);
  EXPECT_LE(Ui().Get<treeview::TreeView>("vtFiles")->Header().Height(), 40);
  EXPECT_TRUE(Ui().Get<treeview::TreeView>("vtFiles")->Header().isVisible());
  EXPECT_TRUE(Ui().Get<browse::TfmeBrowser>("fmeBrowser")->vtFolders->isVisible());
}

TEST_F(LayoutTest, OwnerDrawnTabsWearTheThemesColours) {
  UseTheme("[Theme]\nSystemTheme = no\n[Elements]\nTabActiveBg = #c03020\n"
           "TabPassiveBg = #2030c0\nTabActiveText = #ffffff\n");
  ShowFormSized(1000, 700);
  QTabBar* bar = Ui().Get<TPageControl>("pcMiddle")->tabBar();
  const QRect tab = bar->tabRect(Ui().Get<TPageControl>("pcMiddle")->ActivePageIndex());
  const QImage shot = bar->grab().toImage();
  // The sample point sits one pixel inside the active tab's bottom-left corner, away from any
  // border, where TabActiveBg #c03020 must be painted.
  EXPECT_EQ(shot.pixelColor(tab.left() + 1, tab.bottom() - 1), QColor(0xc0, 0x30, 0x20));
}

TEST_F(LayoutTest, ModeButtonsShowTheGlyphAndHintOfTheirState) {
  TfrmMain& form = ShowFormSized(1000, 700);
  struct ABCase {
    int asked, state;
    const wchar_t* glyph;
    const wchar_t* hint;
  };
  // The last two cases ask for values outside 0..2: after the case that set 2, asking -1 reads 2,
  // and asking 3 reads 0.
  const ABCase ab[] = {
      {0, 0, L"1090", L"Click to A-B repeat a section of the file"},
      {1, 1, L"1091", L"Click to set end point for A-B repeat"},
      {2, 2, L"1092", L"Click to clear A-B repeat"},
      {-1, 2, L"1092", L"Click to clear A-B repeat"},
      {3, 0, L"1090", L"Click to A-B repeat a section of the file"},
  };
  for (const ABCase& c : ab) {
    SCOPED_TRACE(c.asked);
    form.SetABState(c.asked);
    EXPECT_EQ(form.ABState(), c.state);
    EXPECT_EQ(Ui().Get<TSpeedButton>("btnTransABRepeat")->Hint(), c.hint);
    EXPECT_EQ(GlyphOf(Ui().Get<TSpeedButton>("btnTransABRepeat")), Png(c.glyph));
    // The blink phase starts true whenever a repeat is set or being set, and false when cleared.
    EXPECT_EQ(form.ABBlinkPhase(), c.state != 0);
    // The blink's dark phase, then the state's own glyph again.
    form.BlinkABRepeatGlyph(false);
    EXPECT_EQ(GlyphOf(Ui().Get<TSpeedButton>("btnTransABRepeat")), Png(L"1093"));
    form.BlinkABRepeatGlyph(true);
    EXPECT_EQ(GlyphOf(Ui().Get<TSpeedButton>("btnTransABRepeat")),
              Png(c.state == 1 ? L"1091" : L"1092"));
  }
  // Mode 0 is sequential with picture 1050 and mode 1 random with 1051; the loop ends in mode 1,
  // which the click below then advances.
  const std::pair<int, const wchar_t*> advance[] = {{0, L"Play sequentially"},
                                                    {1, L"Play in random order"}};
  for (const auto& [mode, hint] : advance) {
    form.SetAdvanceMode(mode);
    EXPECT_EQ(Ui().Get<TSpeedButton>("btnTransAdvanceMode")->Hint(), hint);
    EXPECT_EQ(GlyphOf(Ui().Get<TSpeedButton>("btnTransAdvanceMode")),
              Png(mode == 0 ? L"1050" : L"1051"));
  }
  Ui().Get<TSpeedButton>("btnTransAdvanceMode")->Click();  // 1 + 1 wraps to sequential
  EXPECT_EQ(form.AdvanceMode(), 0);
  EXPECT_EQ(Ui().Get<TSpeedButton>("btnTransStopMode")->Hint(), L"Stop after current file");
}

TEST_F(LayoutTest, TransportButtonsShowGlyphsWithTheCaptionAsHintAndAMissingPictureKeepsTheCaption) {
  TfrmMain& form = ShowFormSized(1000, 700);
  EXPECT_EQ(Ui().Get<TSpeedButton>("btnTransPlay")->Caption(), L"");
  EXPECT_EQ(Ui().Get<TSpeedButton>("btnTransPlay")->Hint(), L"Play the focused track");
  EXPECT_EQ(GlyphOf(Ui().Get<TSpeedButton>("btnTransPlay")), Png(L"play"));
  EXPECT_EQ(Ui().Get<TSpeedButton>("btnTransPlay")->toolButtonStyle(), Qt::ToolButtonIconOnly);
  // A language reload puts the captions back; the buttons stay pictures.
  form.ReloadLanguage();
  EXPECT_EQ(Ui().Get<TSpeedButton>("btnTransNext")->Caption(), L"");
  EXPECT_EQ(Ui().Get<TSpeedButton>("btnTransNext")->Hint(), L"Play the next track");

  Ui().Get<TSpeedButton>("btnTransDim")->SetCaption(L"Dim");
  // A name with no picture leaves the existing caption, so the button stays readable as text.
  form.SetButtonGlyph(Ui().Get<TSpeedButton>("btnTransDim"), L"no_such_picture", L"");
  EXPECT_EQ(Ui().Get<TSpeedButton>("btnTransDim")->Caption(), L"Dim");
}

// The two sizes straddle the 1000-pixel width where the transport bar switches between one row and
// two.
TEST_F(LayoutTest, NothingOverlapsOrFallsOutOfThePanelsAtTheLargestAndSmallestSize) {
  for (const QSize size : {QSize(1280, 800), QSize(640, 400)}) {
    SCOPED_TRACE(size.width());
    TfrmMain& form = ShowFormSized(size.width(), size.height());
    // The transport bar is refitted after the layout pass: one row when wide.
    const TAlign leftHalf = size.width() >= 1000 ? alLeft : alTop;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Ui().Get<TFlowPanel>("fpanTransLeft")->Align() == leftHalf; }, 5000));
    QCoreApplication::processEvents();
    // The panels stack without gaps or overlaps down to the footer.
    int y = 0;
    for (const char* name :
         {"panHeader", "panInfoBar", "panViz", "splitterViz", "panTrans", "panMain", "panFooter"}) {
      TControl* panel = Ui().Get<TControl>(name);
      if (!panel->Visible()) continue;
      EXPECT_EQ(panel->Top(), y) << name;
      y += panel->Height();
    }
    // The running sum reaching the client height shows the footer ends at the bottom edge with no
    // gap below.
    EXPECT_EQ(y, form.ClientHeight());
    EXPECT_GT(Ui().Get<TPanel>("panMain")->Height(), 100);
    // Every shown part of the transport bar lies inside its half, and the
    // halves inside the bar without overlapping.
    for (TFlowPanel* half :
         {Ui().Get<TFlowPanel>("fpanTransLeft"), Ui().Get<TFlowPanel>("fpanTransRight")}) {
      EXPECT_LE(half->Left() + half->Width(), Ui().Get<TPanel>("panTrans")->Width());
      EXPECT_LE(half->Top() + half->Height(), Ui().Get<TPanel>("panTrans")->Height());
      for (int i = 0; i < half->ControlCount(); ++i) {
        TControl* c = half->Controls(i);
        if (!c->Visible()) continue;
        // Child geometry is relative to its half, hence a rectangle starting at 0,0 rather than
        // the half's own position.
        EXPECT_TRUE(QRect(0, 0, half->Width(), half->Height()).contains(c->Widget()->geometry()))
            << c->Widget()->objectName().toStdString();
      }
    }
    EXPECT_FALSE(Ui().Get<TFlowPanel>("fpanTransLeft")
                     ->Widget()
                     ->geometry()
                     .intersects(Ui().Get<TFlowPanel>("fpanTransRight")->Widget()->geometry()));
    // Destroyed so the next size starts from a freshly built form instead of a resized one.
    DestroyForm();
  }
}

TEST_F(LayoutTest, TheFooterGlyphTogglesTheLeftPanelAndTheRightOneStaysHidden) {
  ShowFormSized(1000, 700);
  testsupport::MainWindowDriver& ui = Ui();
  TPanel* left = ui.Get<TPanel>("panLeft");
  TImage* glyph = ui.Get<TImage>("imgFooterLeftPanel");
  ASSERT_TRUE(left->Visible());
  // The glyph picture is kept so the second click can be checked to restore exactly the same
  // image.
  const QImage shown = glyph->Picture();
  ui.Click("imgFooterLeftPanel");
  EXPECT_FALSE(left->Visible());
  EXPECT_FALSE(ui.Get<TSplitter>("splitterLeft")->Visible());
  EXPECT_NE(glyph->Picture(), shown);
  ui.Click("imgFooterLeftPanel");
  EXPECT_TRUE(left->Visible());
  EXPECT_EQ(glyph->Picture(), shown);
  // The right glyph gives no way to bring the right panel back: after its click the panel and its
  // splitter are hidden.
  ui.Click("imgFooterRightPanel");
  EXPECT_FALSE(ui.Get<TPanel>("panRight")->Visible());
  EXPECT_FALSE(ui.Get<TSplitter>("splitterRight")->Visible());
}

TEST_F(LayoutTest, TheCoverBoxIsSquareUnlessTheLeftPanelIsShort) {
  // With the left panel 200 wide the cover box is 200 high at a window height of 800, but only 100
  // at 400, where the panel is too short for a square.
  for (const auto& [height, expected] : {std::pair{800, 200}, std::pair{400, 100}}) {
    TfrmMain& form = ShowFormSized(1000, height);
    Ui().Get<TPanel>("panLeft")->SetWidth(200);
    QCoreApplication::processEvents();
    // Called directly because setting the width does not run the splitter handler that recomputes
    // the cover box.
    form.splitterLeftMoved(Ui().Get<TSplitter>("splitterLeft"));
    EXPECT_EQ(Ui().Get<TPaintBox>("pbCover")->Height(), expected) << height;
    DestroyForm();
  }
}

// From the first frame, before anything plays, every text of the header,
// the information bar and the footer shows whole.
TEST_F(LayoutTest, TheHeaderAndBarTextsFitFromTheFirstFrame) {
  ShowFormSized(1000, 700);
  for (const char* name : {"labHeaderState", "labHeaderFileName", "labHeaderDuration",
                           "labInfoFormat", "labInfoDonate", "labFooterText"}) {
    TLabel* label = Ui().Get<TLabel>(name);
    // A label is whole when its content area is at least as wide as the advance of its full text
    // at its own font.
    EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
        << name << ": " << label->text().toStdString();
  }
  // The state label already has text before anything plays, so an empty label cannot pass the fit
  // check above.
  EXPECT_FALSE(Ui().Get<TLabel>("labHeaderState")->text().isEmpty());
}

TEST_F(LayoutTest, TheHeadersFileNameReadsAsALinkOnlyWithText) {
  TfrmMain& form = ShowFormSized(1000, 700);
  testsupport::MainWindowDriver& ui = Ui();
  TLabel* name = ui.Get<TLabel>("labHeaderFileName");
  name->SetCaption(L"kick.wav");
  ASSERT_TRUE(QTest::qWaitFor([&] { return name->isVisible() && name->Width() > 4; }, 5000))
      << name->isVisible() << " " << name->Width();
  // Moving over the transport panel first makes the next move an entry into the label, which is
  // what switches on the hand cursor and underline.
  ui.Move("panTrans", ui.At("panTrans"));  // the pointer comes in from elsewhere
  ui.Move("labHeaderFileName", ui.At("labHeaderFileName"));
  EXPECT_EQ(name->Cursor(), crHandPoint);
  EXPECT_TRUE(name->font().underline());
  ui.Move("panTrans", ui.At("panTrans"));  // the pointer comes in from elsewhere
  EXPECT_FALSE(name->font().underline());
  // With an empty caption the hover gives neither hand cursor nor underline, so only a shown name
  // reads as a link.
  name->SetCaption(L"");
  ui.Move("labHeaderFileName", ui.At("labHeaderFileName"));
  EXPECT_EQ(name->Cursor(), crDefault);
  EXPECT_FALSE(name->font().underline());
  // A window with a border ignores a double click on its header.
  form.panHeaderDblClick(Ui().Get<TPanel>("panHeader"));
  EXPECT_FALSE(form.isMaximized());
}

TEST_F(LayoutTest, AThemePathThatIsAFolderFailsWithAnErrorAndKeepsTheColours) {
  const std::filesystem::path ini = UseTheme("[Elements]\nHeaderBg = #405060\n");
  TfrmMain& form = ShowFormSized(1000, 700);
  const TColor header = Ui().Get<TPanel>("panHeader")->Color();
  // A folder of the same name replaces the theme file, so the reload finds the path but cannot
  // read it as a file.
  std::filesystem::remove(ini);
  std::filesystem::create_directory(ini);
  form.ReloadTheme();
  // The failure shows in the footer and the theme records an error, while the header keeps the
  // colour it had before the reload.
  EXPECT_EQ(form.FooterTextShown(), L"Error: Theme could not be loaded.");
  EXPECT_EQ(Ui().Get<TPanel>("panHeader")->Color(), header);
  EXPECT_FALSE(form.GetTheme().LastError().empty());
}

}  // namespace
}  // namespace mainwintest
