/*
 * Drives a file list view through a real, shown tree widget with synthetic mouse and key events,
 * and checks what the view asks of a recording host. The fixture sets up the tree's columns and
 * selection options. It wires FileListViewDeps to lambdas that record tag requests, navigations
 * and status clears. It then lists five rows, of which the third has an unknown size, calls
 * FolderListed, and empties the host's records so each test starts with no plays or notices. Click
 * and Key flush the tree's pending change after each event, so the view's reaction is visible
 * before a test checks it.
 */
#include <gtest/gtest.h>

#include <QMimeData>
#include <QTest>

#include "FileListFixture.h"
#include "browse/FileListCells.h"
#include "browse/FileListView.h"
#include "browse/UriList.h"
#include "core/TextCodec.h"
#include "i18n/Formatting.h"
#include "platform/forms/ActnList.h"
#include "support/QtTestApp.h"
#include "support/TestSupport.h"

using namespace core;
using namespace canvas;
using namespace forms;
using namespace treeview;
using namespace config;
using namespace i18n;
using namespace audio;

using namespace browse;
using filelisttest::Row;

namespace {

class FileListViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testsupport_qt::EnsureApp(); }
  void SetUp() override {
    // One column per fc index, each 60 pixels wide, so that every cell the view fills, such as
    // fcFileName and fcSize, exists.
    for (int i = 0; i < fcColumnCount; ++i) tree.Header().AddColumn(L"", 60);
    tree.Header().MainColumn = fcFileName;
    tree.Header().Options += treeview::hoVisible;
    // Multi-select and full-row select are what the Ctrl and Shift click and key cases rely on.
    tree.TreeOptions.SelectionOptions += treeview::toMultiSelect;
    tree.TreeOptions.SelectionOptions += treeview::toFullRowSelect;
    tree.OptionsChanged();
    // The tree is sized and shown so GetDisplayRect returns real rectangles that the synthetic
    // clicks can hit.
    tree.resize(800, 300);
    tree.show();
    FileListViewDeps deps;
    deps.fileList = &list;
    // Every tag request must carry flags 1 and ask to be queued at the back;
    // ListedStatusAndTagRequests counts the paths recorded here.
    deps.enqueueTag = [this](const std::wstring& path, uint16_t flags, bool atFront, uint32_t) {
      tagRequests.push_back(path);
      EXPECT_EQ(flags, 1);
      EXPECT_FALSE(atFront);
    };
    // Navigating relists the same fixture list, so BrowseToPath and drops see the folder's rows
    // before the test calls FolderListed.
    deps.navigate = [this](const std::wstring& path) {
      navigations.push_back(path);
      filelisttest::List(*view, list);
    };
    deps.clearStatus = [this] { ++statusCleared; };
    deps.clearPendingStart = [this] { ++pendingStartCleared; };
    deps.actions.copySelected = &copy;
    view = std::make_unique<FileListView>(tree, host, deps);
    // The host gets the view pointer after construction; tests set currentFileId through it.
    host.view = view.get();
    copy.OnExecute = [this](TObject*) { ++copies; };
    // Rows by index: 0 a, 1 b, 2 gone (unknown size, cannot take the focus), 3 c, 4 d, all under
    // /music.
    filelisttest::Fill(list, {Row(L"a.wav"), Row(L"b.wav"), Row(L"gone.wav", kFileSizeUnknown),
                              Row(L"c.wav"), Row(L"d.wav")});
    filelisttest::List(*view, list);
    // Reporting the listing may play a file or post a notice, so the host's records are cleared
    // afterwards.
    view->FolderListed(5, 4000);
    host.plays.clear();
    host.notices.clear();
  }

  // Walks the rows in order and returns nullptr when no row has that index.
  treeview::Node* Node(int index) {
    for (treeview::Node* n = tree.GetFirst(); n; n = tree.GetNext(n))
      if (int(n->Index) == index) return n;
    return nullptr;
  }
  QPoint Center(int index) {
    TRect r = tree.GetDisplayRect(Node(index));
    // The point is 40 pixels into the row, which falls inside the first 60-pixel column, at the
    // row's vertical middle.
    return QPoint(r.Left + 40, (r.Top + r.Bottom) / 2);
  }
  void Click(int index, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mouseClick(tree.viewport(), button, mods, Center(index));
    tree.FlushChange();
  }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(&tree, Qt::Key(key), mods);
    tree.FlushChange();
  }
  std::wstring Path(const wchar_t* name) { return std::wstring(L"/music/") + name; }
  // Reduces the host's recorded plays to their paths, in play order.
  std::vector<std::wstring> Played() {
    std::vector<std::wstring> paths;
    for (const auto& p : host.plays) paths.push_back(p.path);
    return paths;
  }

  treeview::TreeView tree;
  filelisttest::RecordingHost host;
  SharedFileList list;
  std::unique_ptr<FileListView> view;
  std::vector<std::wstring> tagRequests;
  std::vector<std::wstring> navigations;
  int statusCleared = 0;
  int pendingStartCleared = 0;
  TAction copy{static_cast<TComponent*>(nullptr)};
  int copies = 0;
};

TEST_F(FileListViewTest, ClicksPlayOnlyWhenPlain) {
  // Each case starts with no selection and no focused row, so only the button and modifiers decide
  // whether the click plays.
  struct Case {
    const char* what;
    Qt::MouseButton button;
    Qt::KeyboardModifiers mods;
    bool plays;
  } cases[] = {
      {"plain", Qt::LeftButton, Qt::NoModifier, true},
      {"ctrl", Qt::LeftButton, Qt::ControlModifier, false},
      {"shift", Qt::LeftButton, Qt::ShiftModifier, false},
      {"right", Qt::RightButton, Qt::NoModifier, false},
  };
  for (const Case& c : cases) {
    view->ClearFileSelection(FileListView::Notify::No);
    tree.SetFocusedNode(nullptr);
    host.plays.clear();
    Click(1, c.button, c.mods);
    EXPECT_EQ(host.plays.size(), c.plays ? 1u : 0u) << c.what;
  }
  // The right click selected the row without moving the focus there.
  EXPECT_TRUE(tree.Selected(Node(1)));

  // A click among two selected rows moves the focus only.
  host.plays.clear();
  // A plain click plays a. The Ctrl-click then adds d without playing, which leaves two selected
  // rows for the next click.
  Click(0);
  Click(3, Qt::LeftButton, Qt::ControlModifier);
  ASSERT_EQ(tree.SelectedCount(), 2u);
  host.plays.clear();
  Click(0);
  EXPECT_TRUE(host.plays.empty());
  EXPECT_EQ(tree.FocusedNode(), Node(0));
}

TEST_F(FileListViewTest, ArrowKeysPlaySkipUnknownAndWrap) {
  Click(1);
  // Each arrow press below that lands on a playable row records one more play, so the expected
  // list has five entries.
  ASSERT_EQ(Played(), std::vector<std::wstring>{Path(L"b.wav")});
  Key(Qt::Key_Down);  // skips the row of unknown size
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);  // wraps to the first
  Key(Qt::Key_Up);    // and back to the last
  EXPECT_EQ(Played(), (std::vector<std::wstring>{Path(L"b.wav"), Path(L"c.wav"), Path(L"d.wav"),
                                                 Path(L"a.wav"), Path(L"d.wav")}));
  host.plays.clear();
  // From d at index 4, Shift+Up moves the focus to c at index 3 and plays nothing.
  Key(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_TRUE(host.plays.empty()) << "Shift extends the selection only";
  EXPECT_EQ(tree.FocusedNode(), Node(3));

  // The unknown-size row refuses the focus.
  EXPECT_FALSE(tree.SetFocusedNode(Node(2)));
  // The size cell of a row of unknown size shows this text instead of a number.
  EXPECT_EQ(tree.GetText(Node(2), fcSize), L"Unavailable");
}

TEST_F(FileListViewTest, CtrlArrowsRunFolderActionsAndCtrlCCopies) {
  Key(Qt::Key_Down, Qt::ControlModifier);
  Key(Qt::Key_Up, Qt::ControlModifier);
  // Ctrl+Down and Ctrl+Up reach the host as these action ids, in key order, and neither plays a
  // file.
  EXPECT_EQ(host.actions, (std::vector<int>{39, 40}));
  EXPECT_TRUE(host.plays.empty());
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(copies, 1);
}

TEST_F(FileListViewTest, PlayingRowIsNotRestartedAndRelistingRefocuses) {
  Click(1);
  view->ClearFileSelection(FileListView::Notify::No);
  tree.SetFocusedNode(Node(0));  // by code: plays a
  host.plays.clear();
  // Marks b as the current file with stream state 1, so the next click on b must not restart it.
  host.view->currentFileId = hashing::MakePathKey(Path(L"b.wav"));
  host.streamState = 1;
  Click(1);  // the playing row, not selected
  EXPECT_TRUE(host.plays.empty());

  // A new listing of the same folder focuses the playing row again, silently.
  filelisttest::List(*view, list);
  view->FolderListed(5, 4000);
  EXPECT_TRUE(host.plays.empty());
  ASSERT_NE(tree.FocusedNode(), nullptr);
  // The relisting puts the focus back on b at index 1, the row whose key matches currentFileId.
  EXPECT_EQ(tree.FocusedNode()->Index, 1u);
}

TEST_F(FileListViewTest, BrowseToPathPlaysOnce) {
  // A file path navigates to its parent folder; the file is focused and played only once
  // FolderListed reports the listing, and then pendingFocusId is back to 0.
  view->BrowseToPath(Path(L"c.wav"), FileListView::SelectFile::Yes);
  EXPECT_EQ(navigations, std::vector<std::wstring>{L"/music"});
  view->FolderListed(5, 4000);
  EXPECT_EQ(Played(), std::vector<std::wstring>{Path(L"c.wav")});
  EXPECT_EQ(view->pendingFocusId, 0u);
  EXPECT_TRUE(view->playOnFocus);

  // A folder: its first file plays when the listing is finished.
  testsupport::TempDir dir;
  host.plays.clear();
  // A real folder path sets selectFirstOnListed. The navigate lambda still relists the fixture
  // rows, so a, the first row, plays, and the flag is cleared.
  view->BrowseToPath(text::FileNameToWide(dir.path()), FileListView::SelectFile::No);
  EXPECT_TRUE(view->selectFirstOnListed);
  view->FolderListed(5, 4000);
  EXPECT_FALSE(view->selectFirstOnListed);
  EXPECT_EQ(Played(), std::vector<std::wstring>{Path(L"a.wav")});
}

TEST_F(FileListViewTest, DropListsTheFirstFileAndPlaysIt) {
  QMimeData data;
  data.setData(kUriListMimeType,
               QByteArray::fromStdString(EncodeUriList({Path(L"d.wav"), Path(L"a.wav")})));
  Qt::DropAction effect = Qt::IgnoreAction;
  bool accept = false;
  // A URI list of local paths is accepted as a link.
  tree.OnDragOver(&data, TShiftState(), treeview::dsDragMove, TPoint(), effect, accept);
  EXPECT_TRUE(accept);
  EXPECT_EQ(effect, Qt::LinkAction);
  // The drop navigates to the folder of its first path, d. Once the listing is reported, d plays
  // and the pending start is cleared exactly once.
  tree.OnDragDrop(&data, {}, TShiftState(), TPoint(), effect);
  view->FolderListed(5, 4000);
  EXPECT_EQ(Played(), std::vector<std::wstring>{Path(L"d.wav")});
  EXPECT_EQ(pendingStartCleared, 1);

  QMimeData web;
  // A list that holds only a non-file URI and a file URI naming a host is refused, and the effect
  // is reset to IgnoreAction.
  web.setData(kUriListMimeType, "http://example.com/a.wav\r\nfile://host/a.wav\r\n");
  tree.OnDragOver(&web, TShiftState(), treeview::dsDragMove, TPoint(), effect, accept);
  EXPECT_FALSE(accept);
  EXPECT_EQ(effect, Qt::IgnoreAction);
}

TEST_F(FileListViewTest, ListedStatusAndTagRequests) {
  // Every initialised row with a name asked for its tags once.
  EXPECT_EQ(tagRequests.size(), 5u);
  view->FolderListed(1, 1000);
  view->FolderListed(3, 3000);
  ASSERT_EQ(host.notices.size(), 2u);
  // One file gets the singular "file" and three get "files", and each notice ends with the
  // formatted byte total.
  EXPECT_EQ(host.notices[0].text, L"1 file, " + FormatByteSize(1000));
  EXPECT_EQ(host.notices[1].text, L"3 files, " + FormatByteSize(3000));
  EXPECT_EQ(host.notices[1].ms, -1);
  // An empty listing clears the status through the dependency instead of posting a notice.
  view->FolderListed(0, 0);
  EXPECT_EQ(statusCleared, 1);
  EXPECT_EQ(host.notices.size(), 2u);
}

TEST_F(FileListViewTest, EndRowsSkipRowsOfUnknownSize) {
  // Here the unknown-size rows sit at both ends: 0 gone, 1 a, 2 b, 3 gone2.
  filelisttest::Fill(list, {Row(L"gone.wav", kFileSizeUnknown), Row(L"a.wav"), Row(L"b.wav"),
                            Row(L"gone2.wav", kFileSizeUnknown)});
  filelisttest::List(*view, list);
  view->FolderListed(4, 1000);
  host.plays.clear();
  // FocusFirstFile passes over index 0 and plays a.
  EXPECT_TRUE(view->FocusFirstFile());
  Key(Qt::Key_Up);  // wraps to the last row that can take the focus
  EXPECT_EQ(Played(), (std::vector<std::wstring>{Path(L"a.wav"), Path(L"b.wav")}));
}

TEST_F(FileListViewTest, PlayFocusedAndActiveFile) {
  // With no focused row, both calls return false and play nothing.
  EXPECT_FALSE(view->PlayFocusedFile(0));
  EXPECT_FALSE(view->PlayActiveFile(0, 0.5));
  EXPECT_TRUE(host.plays.empty());
  // The click plays c. PlayFocusedFile(1) and PlayActiveFile each play it again, and the second
  // recorded play carries mode 1.
  Click(3);
  EXPECT_TRUE(view->PlayFocusedFile(1));
  EXPECT_TRUE(view->PlayActiveFile(0, 0.5));
  EXPECT_EQ(Played(), (std::vector<std::wstring>{Path(L"c.wav"), Path(L"c.wav"), Path(L"c.wav")}));
  EXPECT_EQ(host.plays[1].mode, 1);
}

TEST_F(FileListViewTest, ClearSelectionNotices) {
  // With nothing selected, ClearFileSelection returns false and posts no notice, even when asked
  // to notify.
  EXPECT_FALSE(view->ClearFileSelection(FileListView::Notify::Yes));
  Click(0);
  EXPECT_TRUE(view->ClearFileSelection(FileListView::Notify::Yes));
  ASSERT_EQ(host.notices.size(), 1u);
  EXPECT_EQ(host.notices[0].text, L"Selection cleared.");
}

}  // namespace
