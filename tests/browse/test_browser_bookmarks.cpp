// Bookmarks, recent locations, removable volumes and recycling a folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "browse/BrowserBookmarks.h"
#include "browse/BrowserTestSupport.h"
#include "core/Hashing.h"
#include "platform/forms/DialogRecorder.h"
#include "support/QtTestApp.h"

using namespace core;
using namespace canvas;
using namespace forms;
using namespace storage;

namespace {

using namespace browse;
using browsetest::BrowserTest;
using browsetest::W;
using Database::UserContentStorage;

// Three folders under home; each bookmark is written straight into the user content storage under
// the path's hash with the folder-bookmark flag, before the frame is made.
class Bookmarks : public BrowserTest {
 protected:
  static void SetUpTestSuite() { testsupport_qt::EnsureApp(); }
  void SetUp() override {
    BrowserTest::SetUp();
    Folders({"Samples/kicks", "Music/Rock", "Zeta"});
  }
  void Bookmark(const std::wstring& path) {
    ASSERT_TRUE(content.InsertItem(hashing::MakePathKey(path), UserContentStorage::kFolderItem,
                                   UserContentStorage::kFolderBookmark, path));
  }
  int StoredFlags(const std::wstring& path) {
    // Stays -1 when no folder row exists for the path, and the EXPECT then fails.
    int flags = -1;
    EXPECT_TRUE(
        content.GetItemFlags(hashing::MakePathKey(path), UserContentStorage::kFolderItem, flags));
    return flags;
  }
};

TEST_F(Bookmarks, SectionListsStoredFolders) {
  Bookmark(Root("/Zeta"));
  Bookmark(L"/");
  Bookmark(Root("/Samples"));
  Bookmark(Root("/Gone"));
  // A file mark and a folder row without the bookmark bit are not listed.
  ASSERT_TRUE(content.InsertItem(7, UserContentStorage::kFolderItem, 4, Root("/Music")));
  ASSERT_TRUE(content.InsertItem(8, UserContentStorage::kFileItem, 2, Root("/Music/a.wav")));
  MakeFrame();
  // The empty path builds every section without focusing any folder.
  frame->Navigate(L"");
  treeview::Node* section = frame->SectionNode(BNT_ROOT_DB_BOOKMARKS);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(Data(section)->caption, L"Bookmarks");
  EXPECT_TRUE(frame->vtFolders->Expanded(section));
  // Bookmarks are sorted by caption, and one whose folder is gone is still listed. "/" keeps its
  // full path as caption; the others show their last name.
  EXPECT_EQ(Captions(section), (std::vector<std::wstring>{L"/", L"Gone", L"Samples", L"Zeta"}));

  // The expected flag words share a common part; the root bookmark and the ghosted missing folder
  // each add one more bit.
  struct Case {
    std::wstring caption;
    std::uint32_t flags;
  } cases[] = {
      {L"/", 0x2042 | 0x1000 | 0x20},
      {L"Gone", 0x2042 | 0x1000 | 0x10000},  // ghosted: the folder is missing
      {L"Samples", 0x2042 | 0x1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text::WideToUtf8(c.caption));
    treeview::Node* node = Child(section, c.caption);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Data(node)->flags, c.flags);
    EXPECT_EQ(Data(node)->kind, kBookmarkNodeKind);
  }
  // A bookmark opens like any folder.
  treeview::Node* samples = Child(section, L"Samples");
  // Returns true because Samples has the subfolder kicks.
  EXPECT_TRUE(frame->vtFolders->SetExpanded(samples, true));
  EXPECT_EQ(Captions(samples), std::vector<std::wstring>{L"kicks"});
}

TEST_F(Bookmarks, NoneGivesAnEmptyCountedSection) {
  MakeFrame();
  frame->Navigate(L"");
  treeview::Node* section = frame->SectionNode(BNT_ROOT_DB_BOOKMARKS);
  // With no bookmark the caption carries the count, 0, and the section has no children.
  EXPECT_EQ(Data(section)->caption, L"Bookmarks (0)");
  EXPECT_EQ(frame->vtFolders->ChildCount(section), 0u);
}

TEST_F(Bookmarks, ToggleFromTheMenu) {
  MakeFrame();
  frame->Navigate(Root("/Samples"));
  treeview::TreeView* t = frame->vtFolders;
  // OnPopup is called directly to run the menu's enable and check logic for the focused folder,
  // which Navigate made Samples.
  frame->pmBrowser->OnPopup(frame->pmBrowser);
  EXPECT_TRUE(frame->pmbBookmark->Enabled());
  EXPECT_FALSE(frame->pmbBookmark->Checked());

  // The click stores the flag and posts a kind 2 note asking for a refresh; it does not rebuild
  // the tree.
  frame->pmbBookmark->Click();
  EXPECT_EQ(StoredFlags(Root("/Samples")), UserContentStorage::kFolderBookmark);
  ASSERT_EQ(host.notes.size(), 1u);
  EXPECT_EQ(host.notes[0].kind, 2);
  EXPECT_EQ(host.notes[0].text, L"Folder was bookmarked. Press CTRL-F5 to refresh browser.");
  // The section changes only with the next rebuild.
  EXPECT_EQ(Data(frame->SectionNode(BNT_ROOT_DB_BOOKMARKS))->caption, L"Bookmarks (0)");
  frame->RefreshBrowserTree();
  EXPECT_EQ(Captions(frame->SectionNode(BNT_ROOT_DB_BOOKMARKS)),
            std::vector<std::wstring>{L"Samples"});

  frame->pmBrowser->OnPopup(frame->pmBrowser);
  EXPECT_TRUE(frame->pmbBookmark->Checked());
  // A second click clears the bit, leaving stored flags of 0.
  frame->pmbBookmark->Click();
  EXPECT_EQ(host.notes.back().text, L"Folder was removed from bookmarks.");
  EXPECT_EQ(StoredFlags(Root("/Samples")), 0);

  // Sections other than a real folder, and no focus at all: disabled.
  t->SetFocusedNode(frame->SectionNode(BNT_ROOT_DRIVES));
  frame->pmBrowser->OnPopup(frame->pmBrowser);
  EXPECT_FALSE(frame->pmbBookmark->Enabled());
  EXPECT_FALSE(frame->pmbExploreFolder->Enabled());
}

TEST_F(Bookmarks, UpdateFolderFlagsResults) {
  MakeFrame();
  frame->Navigate(Root("/Samples"));
  treeview::TreeView* t = frame->vtFolders;
  treeview::Node* node = t->FocusedNode();
  const std::wstring path = Root("/Samples");
  ASSERT_TRUE(
      content.InsertItem(hashing::MakePathKey(path), UserContentStorage::kFolderItem, 1, path));
  // The row starts with flags 1. A value of 1 sets the bits and 0 clears them. A value of -1 sets
  // them unless all are already set, in which case it clears them. The result is 1 when the bits
  // end up set and 2 when they end up cleared. For example, {-1, 3} on flags 1: 1 & 3 is not 3, so
  // the bits are set, giving 3 and result 1. After {0, 3} the row is gone, and the last case makes
  // a new row holding only 2.
  struct Case {
    int value, bits, result, stored;
  } cases[] = {
      {1, 2, 1, 3},  {1, 2, 1, 3},  {-1, 2, 2, 1}, {-1, 2, 1, 3},
      {0, 2, 2, 1},  {-1, 3, 1, 3}, {0, 3, 2, 0},  // the row goes with its last bit
      {-1, 2, 1, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpdateFolderFlags(t, node, c.value, c.bits, &content), c.result);
    EXPECT_EQ(StoredFlags(path), c.stored);
  }
  // A zero key, a null node or a null tree each give 0.
  Data(node)->key = 0;
  EXPECT_EQ(UpdateFolderFlags(t, node, 1, 2, &content), 0);
  EXPECT_EQ(UpdateFolderFlags(t, nullptr, 1, 2, &content), 0);
  EXPECT_EQ(UpdateFolderFlags(nullptr, node, 1, 2, &content), 0);
}

TEST_F(Bookmarks, LocationHistory) {
  MakeFrame();
  // Twenty entries are added, but the menu shows only 16, newest first: f20 down to f5. Only f20
  // exists as a folder, so only the first item is enabled.
  for (int i = 1; i <= 20; ++i) frame->AddToLocationHistory(Root("/f" + std::to_string(i)));
  Folders({"f20"});
  TPopupMenu menu(nullptr);
  frame->BuildLocationHistoryMenu(menu.Items());
  ASSERT_EQ(menu.Items()->Count(), 16);
  EXPECT_EQ(menu.Items()->Items(0)->Caption(), L"01 - " + Root("/f20"));
  EXPECT_EQ(menu.Items()->Items(15)->Caption(), L"16 - " + Root("/f5"));
  EXPECT_TRUE(menu.Items()->Items(0)->Enabled());
  EXPECT_FALSE(menu.Items()->Items(1)->Enabled());  // that folder does not exist
  EXPECT_EQ(menu.Items()->Items(3)->Tag, 103);

  // Re-adding f10 moves it to the front instead of adding a duplicate; the count stays 16.
  frame->AddToLocationHistory(Root("/f10"));
  frame->BuildLocationHistoryMenu(menu.Items());
  ASSERT_EQ(menu.Items()->Count(), 16);
  EXPECT_EQ(menu.Items()->Items(0)->Caption(), L"01 - " + Root("/f10"));
  EXPECT_EQ(menu.Items()->Items(1)->Caption(), L"02 - " + Root("/f20"));

  // Clicking the second item, f20, fires exactly one location event for it.
  menu.Items()->Items(1)->Click();
  EXPECT_EQ(LocationPaths(), std::vector<std::wstring>{Root("/f20")});
}

TEST_F(Bookmarks, RemovableVolumesComeAndGo) {
  mounts.text += "";
  MakeFrame();
  const std::wstring stick = L"/media/u/MY STICK";
  // Bookmarked before the volume appears; the removable node later carries this same path.
  Bookmark(stick);
  frame->Navigate(L"");
  shell::MountWatcher watcher(mounts);
  Folders({"by-label"});
  frame->WatchMounts(watcher, Root("/by-label"));  // no label known: the mount point's name
  // The mount table writes a space in a mount point as \040, so this line mounts "/media/u/MY
  // STICK", and the caption uses its last name.
  mounts.text += "30 22 8:17 / /media/u/MY\\040STICK rw - vfat /dev/sdb1 rw\n";
  watcher.Poll();
  treeview::Node* drives = frame->SectionNode(BNT_ROOT_DRIVES);
  treeview::Node* removable = Child(drives, L"Removable (MY STICK)");
  ASSERT_NE(removable, nullptr);
  // Appended as the last child under Drives, with key 0 unlike a stored folder.
  EXPECT_EQ(frame->vtFolders->GetLastChild(drives), removable);
  EXPECT_EQ(Data(removable)->path, stick);
  EXPECT_EQ(Data(removable)->key, 0u);
  EXPECT_EQ(Data(removable)->flags, 0x6020u);
  // Arriving again replaces the node instead of adding a second one.
  frame->HandleDeviceChange(shell::MountChange::Arrival, stick);
  // Drives holds home, Music, "/" and the one removable node.
  EXPECT_EQ(Captions(drives).size(), 4u);

  ASSERT_NE(NodeByPath(stick), nullptr);
  // Restoring the default table drops the stick's line. The next Poll removes every valid node
  // with that path, both the removable node and the bookmark.
  mounts.text = browsetest::FixtureMounts().text;
  watcher.Poll();
  EXPECT_EQ(NodeByPath(stick), nullptr);  // the bookmark went with it
  EXPECT_EQ(Child(drives, L"Removable (MY STICK)"), nullptr);

  // A labelled volume is named by its label; its folders are listed.
  Folders({"vol/Tracks", "dev"});
  tmp.Write("home/dev/sdc1", "");
  ::symlink((root + "/dev/sdc1").c_str(), (root + "/by-label/Field\\x20Recorder").c_str());
  mounts.text += "31 22 8:33 / " + root + "/vol rw - ext4 " + root + "/dev/sdc1 rw\n";
  frame->HandleDeviceChange(
      shell::MountChange::Arrival, Root("/vol"),
      shell::VolumeName({Root("/vol"), "ext4", root + "/dev/sdc1"}, Root("/by-label")));
  treeview::Node* recorder = Child(drives, L"Removable (Field Recorder)");
  ASSERT_NE(recorder, nullptr);
  // A labelled volume's node opens at once and lists its subfolder.
  EXPECT_TRUE(frame->vtFolders->Expanded(recorder));
  EXPECT_EQ(Captions(recorder), std::vector<std::wstring>{L"Tracks"});
}

class Recycling : public BrowserTest {
 protected:
  static void SetUpTestSuite() { testsupport_qt::EnsureApp(); }
  // XDG_DATA_HOME points at a temporary folder so the trash is made there, and HOME is the test
  // home. "bad\xFF" gives a folder name that is not UTF-8.
  void SetUp() override {
    BrowserTest::SetUp();
    trash = tmp.path() + "/xdgdata";
    std::filesystem::create_directories(trash);
    ::setenv("XDG_DATA_HOME", trash.c_str(), 1);
    ::setenv("HOME", root.c_str(), 1);
    Folders({"Music/Old/sub", "Music/Keep", "bad\xFF"});
    MakeFrame();
  }
  void TearDown() override {
    BrowserTest::TearDown();
    ::unsetenv("XDG_DATA_HOME");
  }
  // Sends Ctrl+Delete to the frame's key handler. doDefault must come back false, so the key
  // counts as consumed even when the frame refuses to recycle.
  void CtrlDelete() {
    int key = Qt::Key_Delete;
    bool doDefault = true;
    frame->HandleTreeKey(key, TShiftState(ssCtrl), doDefault);
    EXPECT_FALSE(doDefault);
  }
  std::string trash;
};

TEST_F(Recycling, CtrlDeleteMovesTheFolderToTheTrash) {
  frame->Navigate(Root("/Music/Old"));
  // A stream inside the folder means playback is stopped and streams are freed before the move;
  // each is counted once below.
  host.streamPath = Root("/Music/Old/a.wav");
  formstest::DialogRecorder boxes;
  boxes.Answer(IDYES);
  CtrlDelete();
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, L"Move this folder to the Recycle Bin?\nOld");
  EXPECT_EQ(boxes.Boxes()[0].Buttons(), unsigned(MB_YESNO));
  EXPECT_EQ(boxes.Boxes()[0].Icon(), unsigned(MB_ICONWARNING));
  EXPECT_FALSE(std::filesystem::exists(root + "/Music/Old"));
  // The folder and its contents move into the trash's files folder, and an info file named after
  // the folder is written beside it.
  EXPECT_TRUE(std::filesystem::exists(trash + "/Trash/files/Old/sub"));
  EXPECT_TRUE(std::filesystem::exists(trash + "/Trash/info/Old.trashinfo"));
  EXPECT_EQ(host.stops, 1);
  EXPECT_EQ(host.frees, 1);
  ASSERT_EQ(host.notes.size(), 1u);
  EXPECT_EQ(host.notes[0].kind, 1);
  EXPECT_EQ(host.notes[0].text, L"Folder was recycled.");
  EXPECT_EQ(host.notes[0].ms, 1500);
  // Rebuilt: the nearest folder left is the location.
  EXPECT_EQ(frame->CurrentLocation(), Root("/Music"));

  // No: nothing happens.
  frame->Navigate(Root("/Music/Keep"));
  // Answering No leaves the folder in place and adds no note.
  boxes.Answer(IDNO);
  CtrlDelete();
  EXPECT_TRUE(std::filesystem::exists(root + "/Music/Keep"));
  EXPECT_EQ(host.notes.size(), 1u);
}

TEST_F(Recycling, RefusedWithoutAsking) {
  formstest::DialogRecorder boxes;  // any box fails the test
  frame->Navigate(Root(""));
  treeview::TreeView* t = frame->vtFolders;
  treeview::Node* drives = frame->SectionNode(BNT_ROOT_DRIVES);
  // Home, the root mount point and the Documents section are each refused before any message box
  // is shown.
  for (treeview::Node* node : {t->FocusedNode(),     // home
                               Child(drives, L"/"),  // the root, a mount point
                               frame->SectionNode(BNT_ROOT_DOCUMENTS)}) {
    ASSERT_NE(node, nullptr);
    t->SetFocusedNode(node);
    CtrlDelete();
  }
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(std::filesystem::exists(root));
  EXPECT_TRUE(host.notes.empty());
}

TEST_F(Recycling, RefusedTrashWarnsAndKeepsTheFolder) {
  ::setenv("XDG_DATA_HOME", (tmp.path() + "/no such folder").c_str(), 1);  // no trash at all
  frame->Navigate(Root("/bad\xFF"));
  formstest::DialogRecorder boxes;
  boxes.Answer(IDYES);
  CtrlDelete();
  EXPECT_TRUE(std::filesystem::exists(root + "/bad\xFF"));
  ASSERT_EQ(host.notes.size(), 1u);
  EXPECT_EQ(host.notes[0].kind, 3);
  EXPECT_EQ(host.notes[0].text, L"Folder could not be recycled.");
  EXPECT_EQ(host.stops, 0);  // nothing was playing
}

}  // namespace
