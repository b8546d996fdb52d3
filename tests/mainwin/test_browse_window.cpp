// The folder tree and the file list inside the real window: the last
// location comes back at start and is listed, a click on a row focuses its
// file with its exact bytes, a bookmark shows after Ctrl+F5, and a hidden
// column, the bookmark and the location survive a restart.
#include "MainFormFixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QTimer>

#include "browse/BrowserFrame.h"
#include "commands/Actions.h"
#include "browse/FileListCells.h"
#include "browse/FileListColumns.h"
#include "browse/FileListMenus.h"
#include "browse/FileListView.h"
#include "platform/audiolib/Testing.h"
#include "platform/forms/Menus.h"
#include "platform/treeview/TreeView.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"
#include "storage/LibraryStorage.h"
#include "storage/QuotaVfs.h"
#include "storage/Storages.h"
#include "storage/WriteStop.h"
#include "support/RecordingFileManager.h"
#include "support/WavFixture.h"

using namespace core;
using namespace canvas;
using namespace forms;
using namespace storage;
using namespace commands;
using namespace app;
using namespace mainwin;

namespace mainwintest {
namespace {

constexpr int kArtistColumn = 3;

using testsupport::RecordingFileManager;

class BrowseWindowTest : public MainFormTest {
 protected:
  // The engine's manual clock: the tenth-of-a-second files never end (and
  // move the list on) while a test looks.
  void SetUp() override {
    audiolib::testing::SetManualClock(true);
    MainFormTest::SetUp();
    // A folder under HOME with three WAVs (one named with a byte that is
    // not UTF-8) beside three subfolders.
    for (const char* sub : {"Album", "Album/Disc 10", "Album/Disc 2", "Album/.hidden"})
      ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder_.File(sub))));
    const std::string wav = testsupport::ConstantWav(4410);
    for (const char* name : {"a.wav", "b.wav", "\xE9t\xE9.wav"})
      folder_.Write(std::string("Album/") + name, wav);
    folder_.Write("Album/Disc 2/c.wav", wav);
    album_ = text::FileNameToWide(folder_.File("Album"));
    disc2_ = text::FileNameToWide(folder_.File("Album/Disc 2"));
  }
  void TearDown() override {
    MainFormTest::TearDown();
    audiolib::testing::SetManualClock(false);
  }

  // Starts at the album with a recording file manager and the modifier keys
  // under the test's control.
  TfrmMain* StartAtAlbum() {
    EXPECT_TRUE(Database::Config().Set(config_keys::kBrowserLastLocation, album_));
    EXPECT_TRUE(Database::Config().Set(config_keys::kAutoAlignColumns, false));
    GetMainFormHooks().keyboardModifiers = [this] { return modifiers_; };
    TfrmMain* form = StartAndWaitForListing();
    auto manager = std::make_unique<RecordingFileManager>();
    fileManager_ = manager.get();
    form->SetFileManager(std::move(manager));
    return form;
  }
  // Waits until the list shows the rows of `folder` only.
  static bool WaitForRowsOf(browse::FileListView& view, const std::wstring& folder) {
    return QTest::qWaitFor(
        [&] {
          treeview::TreeView& tree = view.Tree();
          if (tree.RootNodeCount() == 0) return false;
          for (treeview::Node* n = tree.GetFirst(); n; n = tree.GetNext(n))
            if (view.RowPath(n).rfind(folder + L"/", 0) != 0) return false;
          return true;
        },
        20000);
  }
  void RightClick(QWidget* widget, QPoint at) {
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at), modifiers_);
    QApplication::sendEvent(widget, &e);
  }
  static treeview::Node* RowOf(browse::FileListView& view, const std::wstring& path) {
    for (treeview::Node* n = view.Tree().GetFirst(); n; n = view.Tree().GetNext(n))
      if (view.RowPath(n) == path) return n;
    return nullptr;
  }
  static QPoint CentreOf(treeview::TreeView& tree, treeview::Node* node) {
    const TRect r = tree.GetDisplayRect(node);
    return QPoint(r.Left + 40, (r.Top + r.Bottom) / 2);
  }

  TfrmMain* StartAndWaitForListing() {
    const size_t before = Listings();
    TfrmMain* form = CreateForm();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listings() > before; }, 20000)) << "no 10022";
    return form;
  }
  size_t Listings() const {
    return size_t(std::count(checkpoints_.begin(), checkpoints_.end(), "message:10022"));
  }

  static std::vector<std::wstring> RowPaths(browse::FileListView& view) {
    std::vector<std::wstring> paths;
    for (treeview::Node* n = view.Tree().GetFirst(); n; n = view.Tree().GetNext(n))
      paths.push_back(view.RowPath(n));
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  static std::vector<std::wstring> ChildCaptions(browse::TfmeBrowser& frame, treeview::Node* node) {
    std::vector<std::wstring> captions;
    if (!node) return captions;
    treeview::TreeView& tree = *frame.vtFolders;
    for (treeview::Node* c = tree.GetFirstChild(node); c; c = tree.GetNextSibling(c))
      if (auto* data = frame.Data(c); data && tree.IsVisible(c))
        captions.push_back(data->caption);
    return captions;
  }
  static bool BookmarkListed(browse::TfmeBrowser& frame, const std::wstring& path) {
    treeview::Node* section = frame.SectionNode(browse::BNT_ROOT_DB_BOOKMARKS);
    treeview::TreeView& tree = *frame.vtFolders;
    for (treeview::Node* c = section ? tree.GetFirstChild(section) : nullptr; c;
         c = tree.GetNextSibling(c))
      if (frame.Data(c) && frame.Data(c)->path == path) return true;
    return false;
  }
  void HideArtistColumn(TfrmMain& form) {
    TPopupMenu menu(nullptr);
    form.FileColumns()->BuildColumnChooserMenu(menu);
    for (int i = 0; i < menu.Items()->Count(); ++i)
      if (menu.Items()->Items(i)->Tag == browse::kMenuTagBase + kArtistColumn)
        menu.Items()->Items(i)->Click();
  }

  testsupport::TempDir folder_;
  std::wstring album_, disc2_;
  Qt::KeyboardModifiers modifiers_;
  RecordingFileManager* fileManager_ = nullptr;
};

// With the columns fitted to the list (the default), loading their layout
// while the window is still being built raises no fit warning, which would
// cover the first listing's status line. (Later size checks of this narrow
// offscreen window may warn rightly, so the footer is read at once.)
TEST_F(BrowseWindowTest, StartUpLayoutLoadRaisesNoColumnFitWarning) {
  ASSERT_TRUE(Database::Config().Set(config_keys::kBrowserLastLocation, album_));
  TfrmMain* form = CreateForm();
  EXPECT_EQ(form->FooterTextShown(), L"") << text::WideToUtf8(form->FooterTextShown());
}

TEST_F(BrowseWindowTest, LastLocationListsClickFocusesBookmarkAndLayoutSurviveRestart) {
  ASSERT_TRUE(Database::Config().Set(config_keys::kBrowserLastLocation, album_));
  // The offscreen window is too narrow for the default columns; their fit
  // warning would cover the status line read here.
  ASSERT_TRUE(Database::Config().Set(config_keys::kAutoAlignColumns, false));
  TfrmMain* form = StartAndWaitForListing();
  ASSERT_NE(Ui().Get<browse::TfmeBrowser>("fmeBrowser"), nullptr);
  browse::TfmeBrowser& frame = *Ui().Get<browse::TfmeBrowser>("fmeBrowser");
  browse::FileListView& view = *form->FileList();

  // Tree: it fills the left panel; the location is focused, its subfolders
  // in natural order, no dot folder.
  EXPECT_GT(frame.vtFolders->height(), Ui().Get<TPanel>("panLeft")->height() / 2);
  EXPECT_EQ(frame.CurrentLocation(), album_);
  ASSERT_NE(frame.LocationNode(), nullptr);
  EXPECT_EQ(frame.vtFolders->FocusedNode(), frame.LocationNode());
  frame.vtFolders->SetExpanded(frame.LocationNode(), true);
  EXPECT_EQ(ChildCaptions(frame, frame.LocationNode()),
            (std::vector<std::wstring>{L"Disc 2", L"Disc 10"}));

  // Rows with their exact bytes, and the status line.
  const std::wstring odd = text::FileNameToWide(folder_.File("Album/\xE9t\xE9.wav"));
  std::vector<std::wstring> expected = {album_ + L"/a.wav", album_ + L"/b.wav", odd};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(RowPaths(view), expected);
  EXPECT_EQ(Ui().Get<TLabel>("labFooterText")->Caption().rfind(L"3 files, ", 0), 0u)
      << text::WideToUtf8(Ui().Get<TLabel>("labFooterText")->Caption());

  if (const char* shot = std::getenv("QV_BROWSE_SCREENSHOT")) form->grab().save(shot);

  // A plain click on the odd row focuses it; its path is the file's bytes.
  treeview::Node* oddNode = nullptr;
  for (treeview::Node* n = view.Tree().GetFirst(); n; n = view.Tree().GetNext(n))
    if (view.RowPath(n) == odd) oddNode = n;
  ASSERT_NE(oddNode, nullptr);
  view.Tree().ScrollIntoView(oddNode, false);
  const TRect r = view.Tree().GetDisplayRect(oddNode);
  QTest::mouseClick(view.Tree().viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(r.Left + 40, (r.Top + r.Bottom) / 2));
  view.Tree().FlushChange();
  ASSERT_EQ(view.Tree().FocusedNode(), oddNode);
  EXPECT_EQ(text::FileNameFromWide(view.RowPath(view.Tree().FocusedNode())),
            folder_.File("Album/\xE9t\xE9.wav"));

  // Bookmark the location; Ctrl+F5 rebuilds the tree and lists it.
  ASSERT_EQ(frame.vtFolders->FocusedNode(), frame.LocationNode());
  frame.ToggleBookmark();
  TMenuItem* refreshAll = form->FileMenus()->FindItem(L"pmfRefreshBrowser");
  ASSERT_NE(refreshAll, nullptr);
  EXPECT_EQ(refreshAll->ShortCut(), ShortCut(Qt::Key_F5, TShiftState(ssCtrl)));
  refreshAll->Click();
  EXPECT_TRUE(BookmarkListed(frame, album_));

  HideArtistColumn(*form);
  EXPECT_FALSE(view.Tree().Header().Column(kArtistColumn).Shown());
  CloseAndDestroy();
  ResetGlobalEvents();
  Application->ClearTerminated();
  mainwin::ResetBuildDateForTesting();

  // Again: the column stays hidden, the bookmark and the location are back.
  form = StartAndWaitForListing();
  ASSERT_NE(Ui().Get<browse::TfmeBrowser>("fmeBrowser"), nullptr);
  EXPECT_FALSE(form->FileList()->Tree().Header().Column(kArtistColumn).Shown());
  EXPECT_TRUE(form->FileList()->Tree().Header().Column(kArtistColumn + 1).Shown());
  EXPECT_EQ(Ui().Get<browse::TfmeBrowser>("fmeBrowser")->CurrentLocation(), album_);
  EXPECT_TRUE(BookmarkListed(*Ui().Get<browse::TfmeBrowser>("fmeBrowser"), album_));
  EXPECT_EQ(RowPaths(*form->FileList()), expected);
}

// Focus is how the list plays: the first row focused by code plays its file,
// and the next-row action moves the focus on and plays the next one.
TEST_F(BrowseWindowTest, FocusPlaysAndTheNextRowActionMovesOn) {
  ASSERT_TRUE(Database::Config().Set(config_keys::kBrowserLastLocation, album_));
  ASSERT_TRUE(Database::Config().Set(config_keys::kAutoAlignColumns, false));
  TfrmMain* form = StartAndWaitForListing();
  browse::FileListView& view = *form->FileList();
  ASSERT_TRUE(view.FocusFirstFile());
  treeview::Node* first = view.Tree().FocusedNode();
  ASSERT_NE(first, nullptr);
  const std::wstring firstPath = view.GetFileNodeData(first) ? RowPaths(view).front() : L"";
  EXPECT_EQ(form->CurrentStreamPath(), firstPath);

  EnqueueAction(kActPlaylistPlayNext, true);
  form->ProcessActionQueue();
  treeview::Node* second = view.Tree().FocusedNode();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(form->CurrentStreamPath(), RowPaths(view)[1]);
}

// A file the tag library reads without audio properties (an RF64 WAV: no
// rate, no length there) shows in the list the length, rate and channels it
// plays with.
TEST_F(BrowseWindowTest, TheListShowsLengthRateAndChannelsOfAnRf64File) {
  folder_.Write("Album/long.wav", testsupport::ConstantRf64(8000 * 5 / 2, 1, 8000));
  TfrmMain* form = StartAtAlbum();
  browse::FileListView& view = *form->FileList();
  const auto cell = [&](int column) {
    std::wstring text;
    if (treeview::Node* row = RowOf(view, album_ + L"/long.wav"))
      view.Tree().OnGetText(row, column, treeview::ttNormal, text);
    return text;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return cell(browse::fcDuration) == L"0:02"; }, 20000))
      << text::WideToUtf8(cell(browse::fcDuration));
  EXPECT_EQ(cell(browse::fcSampleRate), L"8000");
  EXPECT_EQ(cell(browse::fcChannels), L"1");
}

// With nothing playing, a middle click on the visualisation plays the
// focused row again.
TEST_F(BrowseWindowTest, MiddleClickOnTheVisualisationPlaysTheFocusedRowWhenStopped) {
  ASSERT_TRUE(Database::Config().Set(config_keys::kBrowserLastLocation, album_));
  TfrmMain* form = StartAndWaitForListing();
  browse::FileListView& view = *form->FileList();
  ASSERT_TRUE(view.FocusFirstFile());
  const std::wstring firstPath = RowPaths(view).front();
  ASSERT_EQ(form->CurrentStreamPath(), firstPath);
  EnqueueAction(kActStop, true);
  form->ProcessActionQueue();
  ASSERT_TRUE(QTest::qWaitFor([&] { return (form->CurrentStreamState() & 4u) != 0; }, 5000));
  form->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 5000));
  ASSERT_EQ(view.RowPath(view.Tree().FocusedNode()), firstPath);
  Ui().Click("pbViz", Qt::MiddleButton);
  EXPECT_EQ(form->CurrentStreamPath(), firstPath);
  EXPECT_NE(form->CurrentStreamState() & 1u, 0u) << std::hex << form->CurrentStreamState();
}

// A right click on the real file list: the header gives the column
// chooser, the space below the rows and a plain click on a row the file
// menu (whose items run the window's actions under their enable rules),
// Shift on a row our shell menu, Alt none.
TEST_F(BrowseWindowTest, RightClickChoiceOnTheFileList) {
  TfrmMain* form = StartAtAlbum();
  browse::FileListView& view = *form->FileList();
  treeview::TreeView& tree = view.Tree();
  browse::FileListMenus& menus = *form->FileMenus();
  TPopupMenu& fileMenu = menus.FileMenu();
  view.playOnFocus = false;
  tree.ClearSelection();
  tree.SetFocusedNode(nullptr);

  RightClick(&tree.Header(), QPoint(20, 5));
  ASSERT_NE(menus.ColumnChooser(), nullptr);
  EXPECT_TRUE(menus.ColumnChooser()->IsOpen());
  EXPECT_FALSE(fileMenu.IsOpen());
  menus.ColumnChooser()->CloseMenu();

  const TRect last = tree.GetDisplayRect(tree.GetLast());
  ASSERT_LT(last.Bottom + 20, tree.viewport()->height());
  RightClick(tree.viewport(), QPoint(40, last.Bottom + 20));
  ASSERT_TRUE(fileMenu.IsOpen());
  TMenuItem* copy = menus.FindItem(L"pmfClipCopy");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Action(), Ui().Get<TAction>("actEditCopySelected"));
  EXPECT_FALSE(copy->Enabled()) << "no row to copy";
  EXPECT_TRUE(menus.FindItem(L"pmfClipPasteHere")->Enabled());
  EXPECT_TRUE(menus.FindItem(L"pmfProperties")->Enabled());
  fileMenu.CloseMenu();

  const std::wstring a = album_ + L"/a.wav";
  treeview::Node* row = RowOf(view, a);
  ASSERT_NE(row, nullptr);
  tree.SetSelected(row, true);
  RightClick(tree.viewport(), CentreOf(tree, row));
  ASSERT_TRUE(fileMenu.IsOpen());
  EXPECT_TRUE(copy->Enabled()) << "a selected row";
  menus.FindItem(L"pmfExploreFile")->Click();
  fileMenu.CloseMenu();
  ASSERT_EQ(fileManager_->shown.size(), 1u);
  EXPECT_EQ(fileManager_->shown[0],
            std::vector<std::string>{"file://" + folder_.File("Album/a.wav")});
  menus.FindItem(L"pmfProperties")->Click();
  ASSERT_EQ(fileManager_->properties.size(), 1u);

  // Shift: our shell menu for the row's file; its explore item reaches the
  // file manager with the file itself.
  QStringList shellItems;
  QTimer chooser;
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!popup || !shellItems.isEmpty()) return;
    for (QAction* action : popup->actions()) shellItems << action->text();
    popup->setActiveAction(popup->actions().value(1));
    QTest::keyClick(popup, Qt::Key_Return);
  });
  chooser.start(5);
  modifiers_ = Qt::ShiftModifier;
  RightClick(tree.viewport(), CentreOf(tree, row));
  chooser.stop();
  EXPECT_EQ(shellItems,
            (QStringList{QStringLiteral("&Open"), QStringLiteral("Show in E&xplorer"),
                         QStringLiteral("&Properties")}));
  EXPECT_FALSE(fileMenu.IsOpen());
  ASSERT_EQ(fileManager_->shown.size(), 2u);
  EXPECT_EQ(fileManager_->shown[1], fileManager_->shown[0]);

  modifiers_ = Qt::AltModifier;
  RightClick(tree.viewport(), CentreOf(tree, row));
  EXPECT_FALSE(fileMenu.IsOpen());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// The recent-locations menu lists the folders played from, newest first,
// and browses to the one chosen; a click on the header's file name goes
// back to the playing file's folder (Ctrl: shows the file in the file
// manager; nothing without a file name).
// The file named on the command line plays once its folder is listed, also
// when it is the folder's only file and the list was not painted yet.
TEST_F(BrowseWindowTest, CommandLineFileAloneInItsFolderPlaysWhenListed) {
  const std::wstring c = disc2_ + L"/c.wav";
  GetMainFormHooks().commandLine = [&] { return L"quorvel \"" + c + L"\""; };
  TfrmMain* form = StartAndWaitForListing();
  EXPECT_EQ(Ui().Get<browse::TfmeBrowser>("fmeBrowser")->CurrentLocation(), disc2_);
  EXPECT_EQ(form->CurrentStreamPath(), c);
  EXPECT_EQ(form->FileList()->pendingFocusId, 0u);
}

TEST_F(BrowseWindowTest, HistoryMenuAndHeaderFileNameBrowse) {
  TfrmMain* form = StartAtAlbum();
  browse::TfmeBrowser& frame = *Ui().Get<browse::TfmeBrowser>("fmeBrowser");
  browse::FileListView& view = *form->FileList();
  ASSERT_TRUE(view.FocusFirstFile());
  frame.Navigate(disc2_);
  ASSERT_TRUE(WaitForRowsOf(view, disc2_));
  ASSERT_TRUE(view.FocusFirstFile());
  const std::wstring c = disc2_ + L"/c.wav";
  ASSERT_EQ(form->CurrentStreamPath(), c);

  Ui().Get<TSpeedButton>("btnTransLocationHistory")->Click();
  TPopupMenu* history = form->LocationHistoryMenu();
  ASSERT_NE(history, nullptr);
  EXPECT_TRUE(history->IsOpen());
  ASSERT_EQ(history->Items()->Count(), 2);
  EXPECT_EQ(history->Items()->Items(0)->Caption(), L"01 - " + disc2_);
  EXPECT_EQ(history->Items()->Items(1)->Caption(), L"02 - " + album_);
  history->Items()->Items(1)->Click();
  history->CloseMenu();
  EXPECT_EQ(frame.CurrentLocation(), album_);
  ASSERT_TRUE(WaitForRowsOf(view, album_));

  // The header's file name: back to the playing file's folder, its row focused.
  ASSERT_EQ(Ui().Get<TLabel>("labHeaderFileName")->Caption(), L"c.wav");
  Ui().Get<TLabel>("labHeaderFileName")->OnClick(Ui().Get<TLabel>("labHeaderFileName"));
  EXPECT_EQ(frame.CurrentLocation(), disc2_);
  ASSERT_TRUE(WaitForRowsOf(view, disc2_));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return view.RowPath(view.Tree().FocusedNode()) == c; }, 20000))
      << "the playing row is focused again";
  EXPECT_EQ(form->CurrentStreamPath(), c);

  modifiers_ = Qt::ControlModifier;
  Ui().Get<TLabel>("labHeaderFileName")->OnClick(Ui().Get<TLabel>("labHeaderFileName"));
  ASSERT_EQ(fileManager_->shown.size(), 1u);
  EXPECT_EQ(fileManager_->shown[0],
            std::vector<std::string>{"file://" + folder_.File("Album/Disc%202/c.wav")});

  modifiers_ = {};
  frame.Navigate(album_);
  Ui().Get<TLabel>("labHeaderFileName")->SetCaption(L"");
  Ui().Get<TLabel>("labHeaderFileName")->OnClick(Ui().Get<TLabel>("labHeaderFileName"));
  EXPECT_EQ(frame.CurrentLocation(), album_) << "no file name, nothing to go back to";
}

TEST_F(BrowseWindowTest, RecycleMarkedFilesItemWithNothingMarked) {
  ASSERT_NE(StartAtAlbum(), nullptr);
  ASSERT_NE(Ui().Get<TMenuItem>("pmoRecycleMarkedFiles"), nullptr);
  Ui().Get<TMenuItem>("pmoRecycleMarkedFiles")->Click();
  EXPECT_EQ(Ui().Get<TLabel>("labFooterText")->Caption(), L"No files marked for delete.");
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// The library's disk is full: the listing's tag pass is refused, the footer
// says so once with SQLite's text, and the next folder's pass says nothing
// more. The library file stays as it was.
TEST_F(BrowseWindowTest, AFullLibraryIsSaidOnceAndStopsTheWrites) {
  storagetest::QuotaVfs disk(-1);
  struct Restore {  // the window and the library go while the disk is still there
    std::function<void()> restore;
    ~Restore() { restore(); }
  } restore{[this] {
    DestroyForm();
    Database::Library().Close();
    Database::Library().SetVfsForTesting("");
    Database::ScanWriteStop().ResetForTesting();
  }};
  Database::LibraryStorage& library = Database::Library();
  library.Close();
  library.SetVfsForTesting(storagetest::QuotaVfs::kName);
  ASSERT_TRUE(library.Open(GetDataFolder()));
  const std::string file = DataFile("library-1.db");
  auto bytes = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes();
  // Three rows would fit the pages the file has: no write at all may land.
  disk.SetQuota(0);

  TfrmMain* form = StartAtAlbum();
  const std::wstring said =
      L"Error: library-1.db: database or disk is full. Scan results are not saved until the next "
      L"start.";
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->FooterTextShown() == said; }, 20000))
      << text::WideToUtf8(form->FooterTextShown());
  auto count = [&](const char* what) {
    return std::count(checkpoints_.begin(), checkpoints_.end(), what);
  };
  const auto passes = count("message:10026");
  Ui().Get<browse::TfmeBrowser>("fmeBrowser")->Navigate(disc2_);
  ASSERT_TRUE(WaitForRowsOf(*form->FileList(), disc2_));
  ASSERT_TRUE(QTest::qWaitFor([&] { return count("message:10026") > passes; }, 20000));
  EXPECT_EQ(count("message:10031"), 1) << "said once";
  EXPECT_EQ(bytes(), before);
}

}  // namespace
}  // namespace mainwintest
