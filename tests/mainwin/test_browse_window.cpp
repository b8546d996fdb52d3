// The folder tree and the file list inside the real window: the last
// location comes back at start and is listed, a click on a row focuses its
// file with its exact bytes, a bookmark shows after Ctrl+F5, and a hidden
// column, the bookmark and the location survive a restart.
#include "MainFormFixture.h"

#include <algorithm>

#include <QDir>

#include "browse/BrowserFrame.h"
#include "commands/Actions.h"
#include "browse/FileListColumns.h"
#include "browse/FileListMenus.h"
#include "browse/FileListView.h"
#include "platform/forms/Menus.h"
#include "platform/treeview/TreeView.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"
#include "storage/Storages.h"
#include "support/WavFixture.h"

namespace mainwintest {
namespace {

constexpr int kArtistColumn = 3;

class BrowseWindowTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    // A folder under HOME with three WAVs (one named with a byte that is
    // not UTF-8) beside three subfolders.
    for (const char* sub : {"Album", "Album/Disc 10", "Album/Disc 2", "Album/.hidden"})
      ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder_.File(sub))));
    const std::string wav = testsupport::ConstantWav(4410);
    for (const char* name : {"a.wav", "b.wav", "\xE9t\xE9.wav"})
      folder_.Write(std::string("Album/") + name, wav);
    album_ = text::FileNameToWide(folder_.File("Album"));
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
    for (vt::Node* n = view.Tree().GetFirst(); n; n = view.Tree().GetNext(n))
      paths.push_back(view.RowPath(n));
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  static std::vector<std::wstring> ChildCaptions(browse::TfmeBrowser& frame, vt::Node* node) {
    std::vector<std::wstring> captions;
    if (!node) return captions;
    vt::TreeView& tree = *frame.vtFolders;
    for (vt::Node* c = tree.GetFirstChild(node); c; c = tree.GetNextSibling(c))
      if (auto* data = frame.Data(c); data && tree.IsVisible(c))
        captions.push_back(data->caption);
    return captions;
  }
  static bool BookmarkListed(browse::TfmeBrowser& frame, const std::wstring& path) {
    vt::Node* section = frame.SectionNode(browse::BNT_ROOT_DB_BOOKMARKS);
    vt::TreeView& tree = *frame.vtFolders;
    for (vt::Node* c = section ? tree.GetFirstChild(section) : nullptr; c;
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
  std::wstring album_;
};

TEST_F(BrowseWindowTest, LastLocationListsClickFocusesBookmarkAndLayoutSurviveRestart) {
  ASSERT_TRUE(Database::Config().Set(config_keys::kBrowserLastLocation, album_));
  // The offscreen window is too narrow for the default columns; their fit
  // warning would cover the status line read here.
  ASSERT_TRUE(Database::Config().Set(config_keys::kAutoAlignColumns, false));
  TfrmMain* form = StartAndWaitForListing();
  ASSERT_NE(form->fmeBrowser, nullptr);
  browse::TfmeBrowser& frame = *form->fmeBrowser;
  browse::FileListView& view = *form->FileList();

  // Tree: the location is focused, its subfolders in natural order, no dot folder.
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
  EXPECT_EQ(form->labFooterText->Caption().rfind(L"3 files, ", 0), 0u)
      << text::WideToUtf8(form->labFooterText->Caption());

  if (const char* shot = std::getenv("QV_BROWSE_SCREENSHOT")) form->grab().save(shot);

  // A plain click on the odd row focuses it; its path is the file's bytes.
  vt::Node* oddNode = nullptr;
  for (vt::Node* n = view.Tree().GetFirst(); n; n = view.Tree().GetNext(n))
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
  ASSERT_NE(form->fmeBrowser, nullptr);
  EXPECT_FALSE(form->FileList()->Tree().Header().Column(kArtistColumn).Shown());
  EXPECT_TRUE(form->FileList()->Tree().Header().Column(kArtistColumn + 1).Shown());
  EXPECT_EQ(form->fmeBrowser->CurrentLocation(), album_);
  EXPECT_TRUE(BookmarkListed(*form->fmeBrowser, album_));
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
  vt::Node* first = view.Tree().FocusedNode();
  ASSERT_NE(first, nullptr);
  const std::wstring firstPath = view.GetFileNodeData(first) ? RowPaths(view).front() : L"";
  EXPECT_EQ(form->CurrentStreamPath(), firstPath);

  EnqueueAction(kActPlaylistPlayNext, true);
  form->ProcessActionQueue();
  vt::Node* second = view.Tree().FocusedNode();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(form->CurrentStreamPath(), RowPaths(view)[1]);
}

}  // namespace
}  // namespace mainwintest
