// The folder tree frame on a temporary tree: sections, navigation, focus
// activation, re-entrant rebuilds and bad input.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QMimeData>

#include "browse/BrowserTestSupport.h"
#include "config/BinaryIO.h"
#include "support/QtTestApp.h"

using namespace core;
using namespace canvas;
using namespace forms;
using namespace config;

namespace {

using namespace browse;
using browsetest::BrowserTest;
using browsetest::W;

// The folders cover natural sorting (Disc 2 before Disc 10), a hidden folder, names differing only
// in case, a sibling that is a prefix of another (Mus and Music), and a name that is not UTF-8.
class Navigation : public BrowserTest {
 protected:
  static void SetUpTestSuite() { testsupport_qt::EnsureApp(); }
  void SetUp() override {
    BrowserTest::SetUp();
    Folders({"Music/Rock/Live", "Music/Disc 10", "Music/Disc 2", "Music/Jazz", "Mus/x", ".hidden/y",
             "Audio/a", "audio/b", "Documents", "caf\xE9/z"});
    MakeFrame();
  }
};

TEST_F(Navigation, SectionsAtEveryStart) {
  // The empty path builds the sections but focuses nothing and fires no event.
  frame->Navigate(L"");
  // Desktop (no folder), Downloads, Network (no share), User, Public,
  // Recycler and Recent stay out.
  EXPECT_EQ(Captions(nullptr),
            (std::vector<std::wstring>{L"Bookmarks (0)", L"Drives", L"Libraries", L"Documents"}));
  treeview::Node* drives = frame->SectionNode(BNT_ROOT_DRIVES);
  ASSERT_NE(drives, nullptr);
  EXPECT_TRUE(frame->vtFolders->Expanded(drives));
  // Home, the XDG folders that exist, "/", in that order: not sorted.
  EXPECT_EQ(Captions(drives), (std::vector<std::wstring>{L"home", L"Documents", L"Music", L"/"}));
  EXPECT_EQ(Data(drives)->flags, 0x8041u);
  EXPECT_EQ(Data(drives)->path, shell::kDrivesFolder);
  EXPECT_EQ(Captions(frame->SectionNode(BNT_ROOT_LIBRARIES)),
            (std::vector<std::wstring>{L"Documents", L"Music"}));
  EXPECT_EQ(Data(frame->SectionNode(BNT_ROOT_DOCUMENTS))->path, Root("/Documents"));
  EXPECT_EQ(frame->vtFolders->FocusedNode(), nullptr);
  EXPECT_TRUE(events.empty());

  // The node configuration keeps every section's row and is stored as given.
  frame->SaveNodeConfig();
  BinaryIO io;
  ASSERT_TRUE(config.GetBlob(L"browser.node_config", io));
  BinaryValueMatrix stored;
  ASSERT_TRUE(stored.Read(io, true, false));
  EXPECT_EQ(stored.GetRows(), (std::set<int>{1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_TRUE(stored.GetBool(4, 0, false));
  EXPECT_FALSE(stored.GetBool(12, 0, true));
  EXPECT_EQ(stored.GetCell(1, 0)->type, ValueMatrix::CellData::kBool);
}

class EmptyHome : public BrowserTest {
 protected:
  static void SetUpTestSuite() { testsupport_qt::EnsureApp(); }
};

// No folder is created, so home has no user folder under it; navigating to home fires one event
// for home.
TEST_F(EmptyHome, LibrariesGoWhenEmpty) {
  MakeFrame();
  frame->Navigate(Root());
  // No XDG folder exists: Libraries is left out, Documents stays (without
  // an expand button), Drives holds home and "/".
  EXPECT_EQ(Captions(nullptr),
            (std::vector<std::wstring>{L"Bookmarks (0)", L"Drives", L"Documents"}));
  EXPECT_EQ(frame->SectionNode(BNT_ROOT_LIBRARIES), nullptr);
  EXPECT_EQ(Captions(frame->SectionNode(BNT_ROOT_DRIVES)),
            (std::vector<std::wstring>{L"home", L"/"}));
  EXPECT_FALSE(frame->vtFolders->HasChildren(frame->SectionNode(BNT_ROOT_DOCUMENTS)));
  EXPECT_FALSE(frame->vtFolders->SetExpanded(frame->SectionNode(BNT_ROOT_DOCUMENTS), true));
  EXPECT_EQ(LocationPaths(), std::vector<std::wstring>{Root()});
}

// Each asked path is tidied before use. Doubled and trailing slashes are dropped, a missing tail
// is cut back to the nearest existing ancestor, and the spelling's case is kept. The listed folder
// becomes the focused node, the only selected node, and the location node.
TEST_F(Navigation, LocationTable) {
  struct Case {
    std::string asked;
    std::string listed;
    std::wstring focusedCaption;
  } cases[] = {
      {"/Music//Rock", "/Music/Rock", L"Rock"},
      {"/Music/Gone/Deeper", "/Music", L"Music"},  // nearest existing ancestor
      {"/audio", "/audio", L"audio"},              // the exact spelling
      {"/Audio/", "/Audio", L"Audio"},
      {"/caf\xE9", "/caf\xE9", W("caf\xE9")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    events.clear();
    frame->Navigate(Root(c.asked));
    ASSERT_EQ(LocationPaths(), std::vector<std::wstring>{Root(c.listed)});
    EXPECT_EQ(frame->CurrentLocation(), Root(c.listed));
    treeview::Node* focused = frame->vtFolders->FocusedNode();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused, frame->LocationNode());
    EXPECT_EQ(Data(focused)->caption, c.focusedCaption);
    EXPECT_EQ(Data(focused)->path, Root(c.listed));
    EXPECT_TRUE(frame->vtFolders->Selected(focused));
    EXPECT_EQ(frame->vtFolders->SelectedCount(), 1u);
  }
  // The non-UTF-8 name keeps its exact bytes.
  EXPECT_EQ(text::FileNameFromWide(frame->CurrentLocation()), root + "/caf\xE9");
}

TEST_F(Navigation, TheWayDownIsExpandedOnce) {
  frame->Navigate(Root("/Music//Rock"));
  treeview::TreeView* t = frame->vtFolders;
  treeview::Node* drives = frame->SectionNode(BNT_ROOT_DRIVES);
  treeview::Node* home = Child(drives, L"home");
  treeview::Node* music = Child(home, L"Music");
  ASSERT_TRUE(home && music);
  EXPECT_TRUE(t->Expanded(home));
  EXPECT_TRUE(t->Expanded(music));
  // Levels count from the sections: Drives 0, home 1, Music 2, Rock 3.
  EXPECT_EQ(t->GetNodeLevel(t->FocusedNode()), 3);
  EXPECT_EQ(t->FocusedNode(), Child(music, L"Rock"));
  EXPECT_TRUE(t->Expanded(t->FocusedNode()));  // the location opens too
  // Siblings sorted naturally; the hidden folder is there but not shown.
  EXPECT_EQ(Captions(music), (std::vector<std::wstring>{L"Disc 2", L"Disc 10", L"Jazz", L"Rock"}));
  // Audio and audio both come before caf\xE9 and Documents, so a difference in case does not split
  // the list.
  EXPECT_EQ(Captions(home), (std::vector<std::wstring>{L"Audio", L"audio", W("caf\xE9"),
                                                       L"Documents", L"Mus", L"Music"}));
  treeview::Node* hidden = Child(home, L".hidden");
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(t->IsVisible(hidden));
  // The hidden folder is also disabled, not only invisible.
  EXPECT_TRUE(t->IsDisabled(hidden));
  // A sibling whose name starts like the location is neither opened nor taken.
  EXPECT_FALSE(t->Expanded(Child(home, L"Mus")));
  // The same folder under Drives and Libraries, and "/", stay closed.
  EXPECT_FALSE(t->Expanded(Child(drives, L"Music")));
  EXPECT_FALSE(t->Expanded(Child(drives, L"/")));
  EXPECT_FALSE(t->Expanded(Child(frame->SectionNode(BNT_ROOT_LIBRARIES), L"Music")));
}

TEST_F(Navigation, SameFolderIsListedAgainWithoutRebuild) {
  frame->Navigate(Root("/Music/Rock"));
  // Generation changes with each rebuild. Navigating to the same folder, spelled differently,
  // keeps it but still fires a second location event.
  const auto generation = frame->vtFolders->Generation();
  treeview::Node* node = frame->LocationNode();
  frame->Navigate(Root("/Music//Rock/"));
  EXPECT_EQ(frame->vtFolders->Generation(), generation);
  EXPECT_EQ(frame->LocationNode(), node);
  EXPECT_EQ(LocationPaths(), (std::vector<std::wstring>(2, Root("/Music/Rock"))));

  // Refresh All rebuilds and lists the location again.
  frame->RefreshBrowserTree();
  // The rebuild adds a third event for the same folder.
  EXPECT_EQ(LocationPaths().size(), 3u);
  EXPECT_EQ(Data(frame->vtFolders->FocusedNode())->path, Root("/Music/Rock"));
}

TEST_F(Navigation, FocusActivation) {
  frame->Navigate(Root("/Music/Rock"));
  treeview::TreeView* t = frame->vtFolders;
  treeview::Node* music = t->FocusedNode()->Parent;
  treeview::Node* jazz = Child(music, L"Jazz");
  events.clear();

  // Shift held while code or keys move the focus: nothing is listed.
  host.modifiers = Qt::ShiftModifier;
  // With Shift held, a focus move made by code lists nothing.
  t->SetFocusedNode(jazz);
  EXPECT_TRUE(LocationPaths().empty());
  host.modifiers = {};
  t->SetFocusedNode(Child(music, L"Disc 2"));
  EXPECT_EQ(LocationPaths(), std::vector<std::wstring>{Root("/Music/Disc 2")});
  EXPECT_EQ(frame->CurrentLocation(), Root("/Music/Disc 2"));

  // Selection changes are reported as kinds 1 and 2.
  events.clear();
  // Focusing Jazz with Replace selects it and drops Disc 2, which reports one added-to-selection
  // event for Jazz and at least one removed event.
  t->FocusByUser(jazz, treeview::NoColumn, treeview::SelectMode::Replace);
  EXPECT_EQ(LocationPaths(LocationEvent::kAddedToSelection),
            std::vector<std::wstring>{Root("/Music/Jazz")});
  EXPECT_FALSE(LocationPaths(LocationEvent::kRemovedFromSelection).empty());

  // Keyboard neighbours: previous and next visible folder.
  events.clear();
  // From Jazz the previous visible folder in natural order is Disc 10. Each of these moves lists
  // the folder it reaches and keeps the selection at one node.
  EXPECT_TRUE(frame->FocusPreviousFolder());
  EXPECT_EQ(Data(t->FocusedNode())->caption, L"Disc 10");
  EXPECT_EQ(t->SelectedCount(), 1u);
  EXPECT_TRUE(frame->FocusNextFolder());
  EXPECT_EQ(Data(t->FocusedNode())->caption, L"Jazz");
  EXPECT_EQ(LocationPaths(), (std::vector<std::wstring>{Root("/Music/Disc 10"), Root("/Music/Jazz")}));
}

TEST_F(Navigation, MouseGestures) {
  // Shown first so the nodes have display rectangles for the simulated clicks.
  frame->show();
  frame->Navigate(Root("/Music/Rock"));
  treeview::TreeView* t = frame->vtFolders;
  treeview::Node* rock = t->FocusedNode();
  treeview::Node* jazz = Child(rock->Parent, L"Jazz");
  const auto pointOf = [&](treeview::Node* n) {
    const TRect r = t->GetDisplayRect(n);
    // Sixty pixels in from the node's left edge and halfway down its height.
    return std::make_pair(r.Left + 60, (r.Top + r.Bottom) / 2);
  };
  const auto press = [&](treeview::Node* n, TMouseButton b, TShiftState s) {
    auto [x, y] = pointOf(n);
    t->OnMouseDown(b, s, x, y);
  };
  events.clear();
  // Right click: selected and focused, not listed.
  press(jazz, mbRight, {});
  EXPECT_EQ(t->FocusedNode(), jazz);
  EXPECT_TRUE(t->Selected(jazz));
  EXPECT_TRUE(LocationPaths().empty());
  // A left click on the focused folder opens it without listing it again.
  press(jazz, mbLeft, {});
  EXPECT_TRUE(LocationPaths().empty());
  // Jazz has no subfolder: nothing to open. Rock has one.
  t->SetFocusedNode(rock);  // by code: listed
  events.clear();
  ASSERT_TRUE(t->Expanded(rock));  // the location was opened by the build
  press(rock, mbLeft, {});
  // A left click on the focused folder that has a subfolder toggles it closed and, on the next
  // click, open again, listing nothing either time.
  EXPECT_FALSE(t->Expanded(rock));
  press(rock, mbLeft, {});
  EXPECT_TRUE(t->Expanded(rock));
  EXPECT_TRUE(LocationPaths().empty());
  // Ctrl+click does nothing; a plain click on another folder lists it.
  host.modifiers = Qt::ControlModifier;
  press(jazz, mbLeft, TShiftState(ssCtrl));
  t->FocusByUser(jazz, treeview::NoColumn, treeview::SelectMode::Replace);
  EXPECT_TRUE(LocationPaths().empty());
  host.modifiers = {};
  t->SetFocusedNode(rock);
  events.clear();
  press(jazz, mbLeft, {});
  // A plain click followed by the user's focus change lists Jazz once.
  t->FocusByUser(jazz, treeview::NoColumn, treeview::SelectMode::Replace);
  EXPECT_EQ(LocationPaths(), std::vector<std::wstring>{Root("/Music/Jazz")});
}

TEST_F(Navigation, ExpandingListsCurrentSubfolders) {
  frame->Navigate(Root("/Music"));
  treeview::TreeView* t = frame->vtFolders;
  treeview::Node* music = t->FocusedNode();
  treeview::Node* jazz = Child(music, L"Jazz");
  EXPECT_FALSE(t->HasChildren(jazz));
  Folders({"Music/Jazz/Bebop"});
  // Collapsed again and re-opened: the folder is listed anew.
  treeview::Node* rock = Child(music, L"Rock");
  ASSERT_TRUE(t->SetExpanded(rock, true));
  EXPECT_EQ(Captions(rock), std::vector<std::wstring>{L"Live"});
  // After Live is removed, collapsing and reopening Rock lists it anew. SetExpanded then fails,
  // and the node loses its children and its subfolder bit.
  std::filesystem::remove_all(root + "/Music/Rock/Live");
  t->SetExpanded(rock, false);
  EXPECT_FALSE(t->SetExpanded(rock, true));  // nothing left: no expand button
  EXPECT_FALSE(t->HasChildren(rock));
  EXPECT_EQ(Data(rock)->flags & kNodeHasSubfolders, 0u);
}

TEST_F(Navigation, LastLocationRoundTrip) {
  // The location with a name that is not UTF-8 is saved, and a new frame on the same storages
  // restores it, firing one event.
  frame->Navigate(Root("/caf\xE9"));
  frame->SaveLastLocation();
  frame.reset();
  events.clear();
  MakeFrame();
  EXPECT_TRUE(frame->LoadLastLocation());
  EXPECT_EQ(LocationPaths(), std::vector<std::wstring>{Root("/caf\xE9")});
}

TEST_F(Navigation, FolderToBrowse) {
  tmp.Write("home/Music/Rock/x.wav", "RIFF");
  // A file gives its folder with folder false, and a folder gives itself with folder true. A
  // missing file gives its nearest existing ancestor, and "/x.wav" gives "/".
  bool folder = false;
  EXPECT_EQ(FolderToBrowse(Root("/Music/Rock/x.wav"), &folder), Root("/Music/Rock"));
  EXPECT_FALSE(folder);
  EXPECT_EQ(FolderToBrowse(Root("/Music/Rock"), &folder), Root("/Music/Rock"));
  EXPECT_TRUE(folder);
  EXPECT_EQ(FolderToBrowse(Root("/Music/gone.wav")), Root("/Music"));
  EXPECT_EQ(FolderToBrowse(L"/x.wav"), L"/");
}

TEST_F(Navigation, DropsNavigateToTheFirstLocalName) {
  tmp.Write("home/Music/Rock/x.wav", "RIFF");
  struct Case {
    std::string list;
    // Only the first local file URI counts, so Jazz wins over Mus. Comment lines are skipped, a
    // host of localhost is allowed, and %E9 decodes to the raw byte 0xE9. A file gives its folder.
    // Other schemes, other hosts and relative names are refused.
    std::wstring listed;  // "" when nothing happens
  } cases[] = {
      {"file://" + root + "/Music/Jazz\r\nfile://" + root + "/Mus\r\n", Root("/Music/Jazz")},
      {"# comment\nfile://localhost" + root + "/Music/Disc%202\n", Root("/Music/Disc 2")},
      {"file://" + root + "/caf%E9\n", Root("/caf\xE9")},
      {"file://" + root + "/Music/Rock/x.wav\n", Root("/Music/Rock")},  // a file: its folder
      {"http://example.com/a\n", L""},
      {"file://otherhost" + root + "/Music\n", L""},
      {"Music/Rock\n", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    events.clear();
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString(c.list));
    Qt::DropAction effect = Qt::MoveAction;
    bool accept = false;
    // The drag is accepted only when a drop would navigate, and the effect offered is a link or
    // nothing.
    frame->vtFolders->OnDragOver(&data, {}, treeview::dsDragMove, TPoint(), effect, accept);
    EXPECT_EQ(accept, !c.listed.empty());
    EXPECT_EQ(effect, accept ? Qt::LinkAction : Qt::IgnoreAction);  // never a move
    frame->DropData(&data);
    if (c.listed.empty())
      EXPECT_TRUE(events.empty());
    else
      EXPECT_EQ(LocationPaths(), std::vector<std::wstring>{c.listed});
  }
}

// ---- Bad input ---------------------------------------------------------------

// An enumerator that refuses one folder, as an unreadable one does.
class RefusingEnumerator : public shell::FolderEnumerator {
 public:
  RefusingEnumerator(shell::FolderEnumerator& inner, std::wstring refused)
      : inner_(inner), refused_(std::move(refused)) {}
  bool Enumerate(const std::wstring& path, std::vector<shell::FolderItem>& items) override {
    // The refused path fails without asking the inner enumerator; every other path is passed
    // through.
    return path != refused_ && inner_.Enumerate(path, items);
  }

 private:
  shell::FolderEnumerator& inner_;
  std::wstring refused_;
};

// A link to itself, a link to the parent, a dangling link and a FIFO. Going through the "up" link
// keeps the path as spelled, and among these four only "up" shows up as a sibling folder.
TEST_F(Navigation, HarmlessBadInput) {
  ::symlink("loop", (root + "/Music/loop").c_str());
  ::symlink("..", (root + "/Music/up").c_str());  // a cycle through a valid link
  ::symlink("nowhere", (root + "/Music/dangling").c_str());
  ::mkfifo((root + "/Music/fifo").c_str(), 0600);
  frame->Navigate(Root("/Music/up/Music/up/Music/Rock"));
  EXPECT_EQ(frame->CurrentLocation(), Root("/Music/up/Music/up/Music/Rock"));
  EXPECT_EQ(Captions(frame->LocationNode()->Parent),
            (std::vector<std::wstring>{L"Disc 2", L"Disc 10", L"Jazz", L"Rock", L"up"}));

  // The location vanishes: the refresh lists the nearest ancestor left.
  frame->Navigate(Root("/Music/Rock/Live"));
  // Removing Rock while Live is the location makes the refresh fall back to Music.
  std::filesystem::remove_all(root + "/Music/Rock");
  events.clear();
  frame->RefreshBrowserTree();
  EXPECT_EQ(LocationPaths(), std::vector<std::wstring>{Root("/Music")});

  // An unreadable folder ends the way down there.
  RefusingEnumerator refusing(*enumerator, Root("/Music"));
  BrowserDeps deps;
  deps.host = &host;
  deps.enumerator = &refusing;
  deps.folders = SectionFolders::FromEnvironment(env);
  TfmeBrowser other(nullptr, deps);
  other.ResetNodeConfig();
  std::vector<std::wstring> seen;
  other.OnLocation = [&](const LocationEvent& e) {
    if (e.kind == LocationEvent::kLocation) seen.push_back(e.path);
  };
  other.Navigate(Root("/Music/Jazz"));
  EXPECT_EQ(seen, std::vector<std::wstring>{Root("/Music")});
  EXPECT_FALSE(other.vtFolders->HasChildren(other.LocationNode()));

  // Nothing stored and no storages at all: the empty location.
  EXPECT_TRUE(other.LoadLastLocation());
  EXPECT_EQ(other.CurrentLocation(), L"");
  EXPECT_EQ(other.vtFolders->FocusedNode(), nullptr);
}

TEST_F(Navigation, RebuildReenteredFromTheLocationHandler) {
  int calls = 0;
  frame->OnLocation = [&](const LocationEvent& e) {
    events.push_back(e);
    // Counting stops the handler's work after three location events, so the builds it queues
    // cannot recurse without end.
    if (e.kind != LocationEvent::kLocation || ++calls > 3) return;
    // While the tree is being built: a refresh is skipped, a new location
    // is built right after the running build.
    EXPECT_TRUE(frame->Rebuilding());
    frame->RefreshBrowserTree();
    frame->RebuildIfIdle(false);
    // Only the first event navigates. The new location is built after the running build ends,
    // which gives exactly the Rock and Jazz events.
    if (calls == 1) frame->Navigate(Root("/Music/Jazz"));
  };
  frame->Navigate(Root("/Music/Rock"));
  EXPECT_FALSE(frame->Rebuilding());
  EXPECT_EQ(LocationPaths(),
            (std::vector<std::wstring>{Root("/Music/Rock"), Root("/Music/Jazz")}));
  EXPECT_EQ(Data(frame->vtFolders->FocusedNode())->path, Root("/Music/Jazz"));
  EXPECT_EQ(frame->CurrentLocation(), Root("/Music/Jazz"));

  // Outside a build, a handler that rebuilds clears the tree under the
  // click that fired it.
  treeview::TreeView* t = frame->vtFolders;
  frame->OnLocation = [&](const LocationEvent& e) {
    events.push_back(e);
    if (e.kind == LocationEvent::kLocation) frame->RefreshBrowserTree();
  };
  events.clear();
  treeview::Node* rock = Child(t->FocusedNode()->Parent, L"Rock");
  // The user's focus on Rock fires its location event. The handler's rebuild then runs, and focus
  // still ends on Rock.
  t->FocusByUser(rock, treeview::NoColumn, treeview::SelectMode::Replace);
  ASSERT_FALSE(LocationPaths().empty());
  EXPECT_EQ(LocationPaths().front(), Root("/Music/Rock"));
  EXPECT_EQ(Data(t->FocusedNode())->path, Root("/Music/Rock"));
}

}  // namespace

namespace {

// Owner stub that records each call as a string, in order, with the path it was given.
class RecordingOwner : public browse::FolderTreeOwner {
 public:
  std::vector<std::string> calls;
  void FocusAdjacentFile(bool forward) override { calls.push_back(forward ? "next" : "previous"); }
  void FocusFirstFile() override { calls.push_back("first"); }
  void ExplorePath(const std::wstring& p) override { calls.push_back("explore " + text::WideToUtf8(p)); }
  void ShowFileProperties(const std::wstring& p) override {
    calls.push_back("properties " + text::WideToUtf8(p));
  }
  void ShowShellContextMenu(const std::wstring& p, TPoint) override {
    calls.push_back("shell " + text::WideToUtf8(p));
  }
};

// A frame with an owner but no storages, at Music. Ctrl+Down and Ctrl+Up go to the owner as next
// and previous and are consumed. Plain Down and Ctrl+Shift+Up are left to the tree. A double-click
// asks for the first file, and the two menu items pass the focused folder's path.
TEST(BrowserOwnerCalls, KeysMenuAndDoubleClick) {
  testsupport_qt::EnsureApp();
  testsupport::TempDir tmp;
  std::filesystem::create_directories(tmp.path() + "/Music/Rock");
  shell::ShellEnvironment env;
  env.home = W(tmp.path());
  shell::PosixFolderEnumerator enumerator(env);
  browsetest::RecordingHost host;
  RecordingOwner owner;
  BrowserDeps deps;
  deps.host = &host;
  deps.owner = &owner;
  deps.enumerator = &enumerator;
  TfmeBrowser frame(nullptr, deps);
  frame.Navigate(W(tmp.path() + "/Music"));
  const std::string music = tmp.path() + "/Music";

  struct Key {
    int key;
    TShiftState shift;
    bool handled;
  } keys[] = {
      {Qt::Key_Down, TShiftState(ssCtrl), true},
      {Qt::Key_Up, TShiftState(ssCtrl), true},
      {Qt::Key_Down, TShiftState(), false},
      {Qt::Key_Up, ssCtrl | ssShift, false},
  };
  for (const Key& k : keys) {
    int key = k.key;
    bool doDefault = true;
    frame.HandleTreeKey(key, k.shift, doDefault);
    EXPECT_EQ(doDefault, !k.handled);
  }
  frame.vtFolders->OnDblClick();
  frame.pmbProperties->Click();
  frame.pmbExploreFolder->Click();
  host.modifiers = Qt::ShiftModifier;
  bool askParent = true;
  QMenu* menu = nullptr;
  // With Shift held, the popup request goes to the owner's shell menu. No menu is returned, and
  // askParent is cleared.
  frame.vtFolders->OnGetPopupMenu(frame.vtFolders->FocusedNode(), 0, TPoint(5, 5), askParent, menu);
  EXPECT_FALSE(askParent);
  EXPECT_EQ(menu, nullptr);
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"next", "previous", "first",
                                                   "properties " + music, "explore " + music,
                                                   "shell " + music}));
  // Escape is the Dismiss item's shortcut and Ctrl+F5 is Refresh's.
  EXPECT_EQ(frame.pmbDismiss->ShortCut(), ShortCut(Qt::Key_Escape, {}));
  EXPECT_TRUE(frame.pmbDismiss->Default());
  EXPECT_EQ(frame.pmbRefresh->ShortCut(), ShortCut(Qt::Key_F5, TShiftState(ssCtrl)));
  EXPECT_EQ(frame.pmbExploreFolder->Caption(), L"Show folder in E&xplorer");
}

}  // namespace
