/*
 * Exercises the file list column manager against a real configuration store in a temporary folder.
 * Each Window builds a tree, a view and the column manager, defines the columns and then loads
 * whatever layout is stored. Building a second Window after saving therefore plays the part of a
 * restart. The tests cover the first-start layout, the column chooser menu, saving hidden columns
 * and sort state, and restoring defaults after a confirmation dialog. They also cover recovery
 * from stored layouts that are short, long, contradictory or not a matrix at all, and how dragging
 * a column width switches off automatic alignment and resizing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "FileListFixture.h"
#include "browse/FileListCells.h"
#include "browse/FileListColumns.h"
#include "browse/FileListView.h"
#include "config/BinaryIO.h"
#include "config/ValueMatrix.h"
#include "core/TextCodec.h"
#include "i18n/TextLookup.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Menus.h"
#include "storage/ConfigStorage.h"
#include "support/QtTestApp.h"
#include "support/TestSupport.h"

using namespace core;
using namespace canvas;
using namespace forms;
using namespace storage;
using namespace config;
using namespace audio;

using namespace browse;

namespace {

// The English captions of the column section.
class ColumnTexts : public i18n::TextLookup {
 public:
  // Answers only for the column section, and a key missing from the table comes back as itself.
  // Kind maps to an empty caption, which is why the first shown caption in the layouts below is
  // empty.
  std::wstring Get(const std::wstring& section, const std::wstring& key) const override {
    static const std::map<std::wstring, std::wstring> texts = {{L"Kind", L""},
                                                               {L"Number", L"#"},
                                                               {L"FileName", L"File Name"},
                                                               {L"Size", L"Size"},
                                                               {L"Artist", L"Artist"},
                                                               {L"Title", L"Title"},
                                                               {L"Album", L"Album"},
                                                               {L"Year", L"Year"},
                                                               {L"Duration", L"Length"},
                                                               {L"Rating", L"Rating"},
                                                               {L"BitRate", L"kbps"},
                                                               {L"BitDepth", L"bits"},
                                                               {L"SampleRate", L"Hz"},
                                                               {L"Channels", L"chn"},
                                                               {L"DateCreated", L"Created"},
                                                               {L"DateAccessed", L"Accessed"},
                                                               {L"DateModified", L"Modified"}};
    if (section != kFileListColumnSection) return i18n::kMissingText;
    auto it = texts.find(key);
    return it != texts.end() ? it->second : key;
  }
  bool HasKey(const std::wstring&, const std::wstring&) const override { return true; }
};

class AnswerDialogs : public forms::Dialogs {
 public:
  // Records the text of each question and returns the preset answer, IDYES unless a test changes
  // it.
  int MessageBox(const std::wstring& text, const std::wstring&, unsigned) override {
    asked.push_back(text);
    return answer;
  }
  int answer = IDYES;
  std::vector<std::wstring> asked;
};

// One main window's worth of file list: tree, view and columns.
struct Window {
  // The tree is shown at 1400 by 300 so that widths and client size are real when the layout is
  // aligned.
  Window(Database::ConfigStorage& config, filelisttest::RecordingHost& host) {
    tree.resize(1400, 300);
    tree.show();
    tree.Header().Options += treeview::hoVisible;
    FileListViewDeps viewDeps;
    viewDeps.fileList = &list;
    // The view must exist before the column manager, which receives it through its deps. Columns
    // are defined before loading because the stored layout is applied to them.
    view = std::make_unique<FileListView>(tree, host, viewDeps);
    FileListColumnsDeps deps;
    deps.config = &config;
    deps.texts = &texts;
    deps.view = view.get();
    columns = std::make_unique<FileListColumns>(tree, host, deps);
    columns->DefineFileListColumns();
    columns->LoadFileListLayout();
  }
  std::vector<std::wstring> ShownInOrder() {
    std::vector<std::wstring> shown;
    // Walks header positions rather than column indexes and keeps only shown columns, giving the
    // captions from left to right.
    for (int c : tree.Header().ColumnsByPosition())
      if (tree.Header().Column(c).Shown()) shown.push_back(tree.Header().Column(c).Text);
    return shown;
  }
  // Declared before the tree, view and columns that use them, so they are destroyed after them.
  ColumnTexts texts;
  SharedFileList list;
  treeview::TreeView tree;
  std::unique_ptr<FileListView> view;
  std::unique_ptr<FileListColumns> columns;
};

class FileListColumnsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testsupport_qt::EnsureApp(); }
  void SetUp() override {
    // Opens the store on the temporary folder path with a trailing slash; a failure stops the test
    // and prints the store's error.
    ASSERT_TRUE(config.Open(text::FileNameToWide(dir.path()) + L"/")) << config.GetLastError();
  }
  // Serializes a matrix and writes it under the key the layout loader reads.
  void StoreBlob(const BinaryValueMatrix& matrix) {
    BinaryIO io;
    matrix.Write(io);
    config.SetBinary(L"filelist.column_config", io);
  }
  // Whatever was stored, the header is one a user can work with.
  void ExpectUsable(Window& w, const char* what) {
    const treeview::TreeHeader& h = w.tree.Header();
    // All columns must be present. Each width must lie between its minimum and the lower of its
    // maximum and the stored width cap. The lowest position must be 0, and File Name must be
    // shown.
    ASSERT_EQ(h.ColumnCount(), fcColumnCount) << what;
    std::set<int> positions;
    for (int c = 0; c < h.ColumnCount(); ++c) {
      const treeview::TreeColumn& col = h.Column(c);
      positions.insert(col.Position);
      EXPECT_GE(col.Width, col.MinWidth) << what << " column " << c;
      EXPECT_LE(col.Width, std::min(col.MaxWidth, VTHeaderManager::kStoredWidthCap))
          << what << " column " << c;
    }
    // A set drops duplicates, so its size equals the column count only when every position is
    // distinct.
    EXPECT_EQ(positions.size(), size_t(fcColumnCount)) << what;
    EXPECT_EQ(*positions.begin(), 0) << what;
    EXPECT_TRUE(h.Column(fcFileName).Shown()) << what;
  }

  // The folder is declared first, so the store is closed before the folder is removed.
  testsupport::TempDir dir;
  Database::ConfigStorage config;
  filelisttest::RecordingHost host;
};

TEST_F(FileListColumnsTest, FirstStartLayout) {
  Window w(config, host);
  // A first start shows eight columns in this order; the leading empty caption belongs to Kind.
  EXPECT_EQ(w.ShownInOrder(),
            (std::vector<std::wstring>{L"", L"File Name", L"Size", L"Artist", L"Title", L"Year",
                                       L"Length", L"Modified"}));
  EXPECT_EQ(w.tree.Header().SortColumn(), treeview::NoColumn);
  EXPECT_EQ(w.tree.Header().MainColumn, fcFileName);
  // Kind cannot be resized, and BitDepth cannot be switched on at all.
  EXPECT_FALSE(w.tree.Header().Column(fcKind).Options.Contains(treeview::coResizable));
  EXPECT_FALSE(w.tree.Header().Column(fcBitDepth).Options.Contains(treeview::coEnabled));
  ExpectUsable(w, "first start");
}

TEST_F(FileListColumnsTest, ChooserListsTheColumnsAUserMayToggle) {
  Window w(config, host);
  TPopupMenu menu(nullptr);
  w.columns->BuildColumnChooserMenu(menu);
  std::vector<std::wstring> captions;
  TMenuItem* root = menu.Items();
  for (int i = 0; i < root->Count(); ++i)
    if (root->Items(i)->Tag >= kMenuTagBase) captions.push_back(root->Items(i)->Caption());
  EXPECT_EQ(captions, (std::vector<std::wstring>{L"#", L"Size", L"Artist", L"Title", L"Album",
                                                 L"Year", L"Length", L"Rating", L"kbps", L"Hz",
                                                 L"chn", L"Created", L"Accessed", L"Modified"}));
  // Then the header menu's own items.
  ASSERT_EQ(root->Count(), int(captions.size()) + 6);
  // Six header items follow the toggles. The item at base + 1 is the auto-align option, checked by
  // default; base + 2 is hidden; base + 5 restores the defaults.
  const int base = int(captions.size());
  EXPECT_EQ(root->Items(base + 1)->Caption(), L"Avoid horizontal scrollbar, if possible");
  EXPECT_TRUE(root->Items(base + 1)->Checked());
  EXPECT_FALSE(root->Items(base + 2)->Visible());
  EXPECT_EQ(root->Items(base + 5)->Caption(), L"Restore defaults");
}

TEST_F(FileListColumnsTest, HiddenColumnSurvivesRestartAndDefaultsRestore) {
  {
    // This first Window lives only in the block, so its destruction before the second Window is
    // built plays the part of closing the program.
    Window w(config, host);
    TPopupMenu menu(nullptr);
    w.columns->BuildColumnChooserMenu(menu);
    TMenuItem* artist = nullptr;
    for (int i = 0; i < menu.Items()->Count(); ++i)
      if (menu.Items()->Items(i)->Caption() == L"Artist") artist = menu.Items()->Items(i);
    ASSERT_NE(artist, nullptr);
    // Clicking the Artist toggle hides the column at once.
    artist->Click();
    EXPECT_FALSE(w.tree.Header().Column(fcArtist).Shown());
    w.tree.Header().SetSortColumn(fcSize);
    w.tree.Header().SetSortDirection(treeview::sdDescending);
    // Layout and sort reach the store only through this save; the second Window reads them back.
    w.columns->SaveFileListLayout();
  }
  Window w(config, host);
  EXPECT_FALSE(w.tree.Header().Column(fcArtist).Shown());
  EXPECT_EQ(w.tree.Header().SortColumn(), fcSize);
  EXPECT_EQ(w.tree.Header().GetSortDirection(), treeview::sdDescending);
  // The default passed differs from the expected 1, so the check shows the direction key was
  // written.
  EXPECT_EQ(config.GetInt64(L"filelist.sort_direction", -5), 1);

  // Restore defaults: asked first; No changes nothing.
  AnswerDialogs dialogs;
  // Routes message boxes to the fake for the rest of the test.
  forms::ScopedDialogs scope(&dialogs);
  // The sort column changes after the last save, so the restore shows which sort it returns to.
  w.tree.Header().SetSortColumn(fcYear);
  dialogs.answer = IDNO;
  // Answering No must leave Artist hidden.
  w.columns->RestoreDefaults();
  EXPECT_FALSE(w.tree.Header().Column(fcArtist).Shown());
  dialogs.answer = IDYES;
  w.columns->RestoreDefaults();
  // Each of the two restore calls asked its question once.
  EXPECT_EQ(dialogs.asked.size(), 2u);
  EXPECT_EQ(dialogs.asked[0], L"Restore default file list columns?");
  EXPECT_TRUE(w.tree.Header().Column(fcArtist).Shown());
  EXPECT_EQ(w.tree.Header().SortColumn(), fcSize) << "the sort stored at the last close";
  // Besides resetting the columns, a restore turns play-on-focus on, posts a notice of kind 1 and
  // deletes the stored layout blob.
  EXPECT_TRUE(w.view->playOnFocus);
  ASSERT_FALSE(host.notices.empty());
  EXPECT_EQ(host.notices.back().kind, 1);
  EXPECT_EQ(host.notices.back().text, L"Default file list columns were restored.");
  BinaryIO io;
  EXPECT_FALSE(config.GetBlob(L"filelist.column_config", io));
}

TEST_F(FileListColumnsTest, BadStoredLayoutsGiveUsableHeaders) {
  struct Case {
    const char* what;
    std::function<void(BinaryValueMatrix&)> fill;
    std::function<void(Window&)> check;
  } cases[] = {
      {"three rows",
       [](BinaryValueMatrix& m) {
         // As the checks bear out, cell 0 of a row is read as the position, cell 1 as the width
         // and cell 2 as shown. Here row r gets position 2 - r and row 1 is shown; columns with no
         // row keep their defaults.
         for (int r = 0; r < 3; ++r) m.SetInt(r, 0, 2 - r);
         m.SetBool(1, 2, true);
       },
       [](Window& w) {
         EXPECT_TRUE(w.tree.Header().Column(fcNumber).Shown());
         EXPECT_EQ(w.tree.Header().Column(fcKind).Position, 2);
         EXPECT_TRUE(w.tree.Header().Column(fcArtist).Shown());  // not stored: default
       }},
      {"twenty rows",
       [](BinaryValueMatrix& m) {
         // There are more rows than columns. Even rows are shown and odd rows hidden, and the
         // header must still hold exactly the column count.
         for (int r = 0; r < 20; ++r) {
           m.SetInt(r, 0, 19 - r);
           m.SetInt(r, 1, 70);
           m.SetBool(r, 2, r % 2 == 0);
         }
       },
       [](Window& w) { EXPECT_FALSE(w.tree.Header().Column(fcSize).Shown()); }},
      {"duplicate positions",
       [](BinaryValueMatrix& m) {
         // Every stored position is 3. Kind keeps it, and the other columns must be given distinct
         // positions.
         for (int r = 0; r < 17; ++r) m.SetInt(r, 0, 3);
       },
       [](Window& w) { EXPECT_EQ(w.tree.Header().Column(fcKind).Position, 3); }},
      {"huge and negative widths",
       [](BinaryValueMatrix& m) {
         // Widths of a million and -40, and a position of -7, must still end inside the limits
         // that ExpectUsable checks, with Size clamped to its maximum width.
         m.AddRow(0);
         m.AddRow(1);
         m.SetInt(2, 1, 1000000);
         m.SetInt(4, 1, -40);
         m.SetInt(3, 0, -7);
         m.SetInt(3, 1, 1000000);
       },
       [](Window& w) {
         EXPECT_EQ(w.tree.Header().Column(fcSize).Width, w.tree.Header().Column(fcSize).MaxWidth);
       }},
      {"hidden main column",
       [](BinaryValueMatrix& m) {
         // With every column stored hidden, File Name is forced back on and is the only column
         // shown.
         for (int r = 0; r < 17; ++r) m.SetBool(r, 2, false);
       },
       [](Window& w) { EXPECT_EQ(w.ShownInOrder(), std::vector<std::wstring>{L"File Name"}); }},
  };
  // Each case overwrites the same stored blob and builds a fresh Window that loads it.
  for (const Case& c : cases) {
    BinaryValueMatrix matrix;
    c.fill(matrix);
    StoreBlob(matrix);
    Window w(config, host);
    ExpectUsable(w, c.what);
    c.check(w);
  }
  // Bytes that are no matrix at all leave the defaults.
  const char junk[] = "\xFF\xFF\xFF\x7Fgarbage";
  // The stored bytes cannot be read as a matrix, and the stored sort column is out of range. Both
  // are ignored, which leaves the eight default columns and no sort.
  config.SetBlob(L"filelist.column_config", junk, sizeof junk);
  config.SetInt64(L"filelist.sort_column", 1234567);
  Window w(config, host);
  ExpectUsable(w, "junk");
  EXPECT_EQ(w.ShownInOrder().size(), 8u);
  EXPECT_EQ(w.tree.Header().SortColumn(), treeview::NoColumn);
}

TEST_F(FileListColumnsTest, WidthDraggingSwitchesAutoAlignOff) {
  Window w(config, host);
  auto& tree = w.tree;
  TPoint track;
  bool allowed = true;
  // Tracking the width of a column other than File Name keeps auto-align on and posts nothing.
  tree.OnColumnWidthTracking(fcSize, TShiftState(), track, TPoint(), allowed);
  EXPECT_TRUE(w.columns->autoAlign);
  EXPECT_TRUE(host.notices.empty());
  // After another column's drag, File Name takes the room that is left.
  tree.Header().SetWidth(fcSize, 200);
  tree.OnAfterColumnWidthTracking(fcSize);
  EXPECT_EQ(tree.Header().TotalWidth(),
            tree.ClientWidth() + 16 - tree.VerticalScrollBarWidth() - 2);

  // With auto-resize on, dragging File Name itself switches both options off. The notices arrive
  // in order: resizing first, then the auto-align notice of kind 2 shown for 3500 ms.
  w.columns->autoResize = true;
  tree.OnColumnWidthTracking(fcFileName, TShiftState(), track, TPoint(), allowed);
  EXPECT_FALSE(w.columns->autoAlign);
  EXPECT_FALSE(w.columns->autoResize);
  ASSERT_EQ(host.notices.size(), 2u);
  EXPECT_EQ(host.notices[0].text, L"Columns are no longer automatically resized.");
  EXPECT_EQ(host.notices[1].text, L"Avoid horizontal scrollbar option disabled.");
  EXPECT_EQ(host.notices[1].kind, 2);
  EXPECT_EQ(host.notices[1].ms, 3500);

  // With no room left the warning says so.
  w.columns->autoAlign = true;
  host.notices.clear();
  // Title at 1500 is wider than the 1400 window, so alignment cannot fit the header, and Warn::Yes
  // lets that failure be reported.
  tree.Header().SetWidth(fcTitle, 1500);
  w.columns->AutoAlignFileColumns(FileListColumns::Warn::Yes);
  ASSERT_EQ(host.notices.size(), 1u);
  EXPECT_EQ(host.notices[0].text,
            L"Horizontal scrollbar could not be avoided. Please reduce some of the column "
            L"widths.");
  // With these arguments AutoAlignMessage posts nothing, so the count stays at one.
  w.columns->AutoAlignMessage(true, false);
  EXPECT_EQ(host.notices.size(), 1u) << "nothing before start-up is complete";
}

}  // namespace
