// Files in and out through the real main window: the clipboard keys on the
// file list, recycling, the file manager, a drag and selecting by mask, with
// real files in folders A and B of a temporary tree.
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "MainFormFixture.h"
#include "browse/BrowserFrame.h"
#include "browse/FileClipboard.h"
#include "browse/FileListCells.h"
#include "browse/FileListView.h"
#include "browse/FileSelectForm.h"
#include "controls/PaintControl.h"
#include "core/Hashing.h"
#include "platform/shell/FileOperationFs.h"
#include "platform/shell/ShellFolder.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"
#include "storage/LibraryStorage.h"
#include "storage/Storages.h"
#include "support/RecordingFileManager.h"
#include "support/RefusingTrash.h"

using namespace core;
using namespace canvas;
using namespace forms;
using namespace storage;
using namespace config;
using namespace audio;
using namespace controls;
using namespace mainwin;

namespace {

using mainwintest::MainFormTest;

// File names are kept as bytes, such as "\xE9", which alone is not UTF-8. They are turned to wide
// strings only where the form's API wants them.
std::wstring W(const std::string& bytes) { return text::FileNameToWide(bytes); }

// A file that cannot be opened reads as an empty string, so comparing against a missing file fails
// on content instead of throwing.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// symlink_status makes a dangling symlink count as present.
bool Exists(const std::string& path) {
  return std::filesystem::exists(std::filesystem::symlink_status(path));
}

using testsupport::RecordingFileManager;

class FilesInOutTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    // The footer's texts are checked here: no column-fit notice of the small
    // test window may come over them, whenever its message arrives.
    ASSERT_TRUE(Database::Config().Set(config_keys::kAutoAlignColumns, false));
    std::filesystem::create_directories(tree_.File("A"));
    std::filesystem::create_directories(tree_.File("B"));
    // a_ ends in "/" so that a_ + name is a path. b_ does not, so callers add "/" themselves.
    a_ = tree_.File("A") + "/";
    b_ = tree_.File("B");
    for (const std::string& name : names_)
      std::ofstream(a_ + name, std::ios::binary) << "RIFF bytes of " << name;
    // The system clipboard is cleared so that a copy from an earlier test cannot feed a paste
    // here.
    QGuiApplication::clipboard()->clear();

    // The hook is on only while CreateForm runs.
    GetMainFormHooks().testBuildsBrowserViews = true;
    form_ = CreateForm();
    GetMainFormHooks().testBuildsBrowserViews = false;
    // The raw pointer is taken before the move: the form owns the manager, and the pointer stays
    // valid as long as the form does.
    auto manager = std::make_unique<RecordingFileManager>();
    fileManager_ = manager.get();
    form_->SetFileManager(std::move(manager));
    MakeBrowser();
    MakeFileList();
    // The order matters: ListFolderA fills the view that MakeFileList has just adopted into the
    // form.
    ListFolderA();
  }
  void TearDown() override {
    QGuiApplication::clipboard()->clear();
    DropFileList();
    MainFormTest::TearDown();
  }

  // The folder tree and the file list as construction makes them.
  void MakeBrowser() {
    browse::BrowserDeps deps;
    deps.host = form_;
    deps.config = &Database::Config();
    // The fixture keeps the enumerator because the browser is given only a raw pointer to it.
    enumerator_ =
        std::make_unique<shell::PosixFolderEnumerator>(shell::ShellEnvironment::FromProcess());
    deps.enumerator = enumerator_.get();
    auto* browser = new browse::TfmeBrowser(Ui().Get<TTabSheet>("tabBrowser"), deps);
    form_->AdoptFolderBrowserForTesting(browser);
    browser->Navigate(W(tree_.path()));
  }
  void MakeFileList() {
    treeview::TreeView& files = *Ui().Get<treeview::TreeView>("vtFiles");
    // Columns are added up to fcColumnCount, so every column index the file list view uses exists
    // in the header.
    for (int i = files.Header().ColumnCount(); i < browse::fcColumnCount; ++i)
      files.Header().AddColumn(L"", 60);
    files.Header().MainColumn = browse::fcFileName;
    // Multi-select lets SelectAll and the tests select more than one row at once.
    files.TreeOptions.SelectionOptions += treeview::toMultiSelect;
    files.OptionsChanged();
    browse::FileListViewDeps deps;
    // The view calls relist to refill itself. Here that re-reads folder A from disk, which is how
    // a moved or recycled file leaves the list.
    deps.relist = [this] { ListFolderA(); };
    deps.actions = {Ui().Get<TAction>("actEditCopySelected"), Ui().Get<TAction>("actEditPasteHere"),
                    Ui().Get<TAction>("actEditCutSelected"),
                    Ui().Get<TAction>("actEditDeleteSelected")};
    form_->AdoptFileListForTesting(
        std::make_unique<browse::FileListView>(files, *form_, std::move(deps)));
  }
  // The window tears its controls down before its members: the view over
  // vtFiles has to go first.
  void DropFileList() {
    if (form_) form_->AdoptFileListForTesting(nullptr);
  }
  // What the folder lister does for folder A: one row per file there.
  void ListFolderA() {
    SharedFileList& list = GetSharedFileList();
    list.Clear();
    int32_t index = 0;
    std::vector<std::string> present;
    // The names are sorted because directory_iterator gives no order. This keeps row order and row
    // index the same on every run.
    for (const auto& entry : std::filesystem::directory_iterator(a_))
      present.push_back(entry.path().filename().string());
    std::sort(present.begin(), present.end());
    for (const std::string& name : present) {
      FileListData row;
      row.SetFileInfo(W(a_), W(name), 100);
      row.cid = hashing::MakePathKey(row.GetFullPath());
      row.kind = 1;
      row.index = index++;
      list.Append(row);
    }
    browse::FileListView& view = *form_->FileList();
    view.BeginUpdate();
    view.Clear();
    // The view gets only a row count; rows are matched to shared list entries through their index.
    view.SetRootNodeCount(uint32_t(list.RowCount()));
    view.EndUpdate();
  }
  treeview::TreeView& Files() { return *Ui().Get<treeview::TreeView>("vtFiles"); }
  // Row returns nullptr when no row has that full path. Tests use this to show that a row is gone.
  treeview::Node* Row(const std::string& name) {
    for (treeview::Node* n = Files().GetFirst(); n; n = Files().GetNext(n))
      if (form_->FileList()->RowPath(n) == W(a_ + name)) return n;
    return nullptr;
  }
  void SelectAll() {
    for (treeview::Node* n = Files().GetFirst(); n; n = Files().GetNext(n))
      Files().SetSelected(n, true);
  }
  // Paste targets the folder focused in the tree, so the node whose path matches exactly is
  // focused and selected. FAIL ends only this helper when no node matches.
  void FocusFolder(const std::string& path) {
    auto* browser = dynamic_cast<browse::TfmeBrowser*>(Ui().Get<browse::TfmeBrowser>("fmeBrowser"));
    browser->Navigate(W(path));
    treeview::TreeView& folders = *browser->vtFolders;
    for (treeview::Node* n = folders.GetFirst(); n; n = folders.GetNext(n)) {
      browse::FolderNodeData* data = browser->Data(n);
      if (data && data->path == W(path)) {
        folders.ClearSelection();
        folders.SetFocusedNode(n);
        folders.SetSelected(n, true);
        return;
      }
    }
    FAIL() << "no folder node for " << path;
  }
  void Key(int key, Qt::KeyboardModifiers modifiers) {
    // Focus is set first so the key reaches the file list.
    Files().setFocus();
    QTest::keyClick(&Files(), Qt::Key(key), modifiers);
  }
  std::wstring Footer() const { return Ui().Get<TLabel>("labFooterText")->Caption(); }

  testsupport::TempDir tree_;
  std::string a_, b_;
  const std::vector<std::string> names_ = {"a1.wav", "a2 \xE9.wav", "a3.wav"};
  RecordingFileManager* fileManager_ = nullptr;
  std::unique_ptr<shell::PosixFolderEnumerator> enumerator_;
};

TEST_F(FilesInOutTest, CopyAndCutRowsIntoAnotherFolder) {
  ASSERT_EQ(Files().RootNodeCount(), 3u);
  SelectAll();
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Footer(), L"3 files were copied to clipboard.");

  // Pasting waits up to 10 seconds because the copy finishes later and only then reports through
  // the footer.
  FocusFolder(b_);
  Key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return Footer() == L"3 files were copied to folder \"B\"."; }, 10000))
      << text::WideToUtf8(Footer());
  for (const std::string& name : names_)
    EXPECT_EQ(ReadAll(b_ + "/" + name), ReadAll(a_ + name)) << name;

  Files().ClearSelection();
  Files().SetSelected(Row("a3.wav"), true);
  Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Footer(), L"File was cut to clipboard.");
  // B's copy of a3.wav from the first paste is removed, so the move meets no file of that name in
  // B.
  std::filesystem::remove(b_ + "/a3.wav");
  Key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return Footer() == L"File was moved to folder \"B\"."; }, 10000))
      << text::WideToUtf8(Footer());
  EXPECT_FALSE(Exists(a_ + "a3.wav"));
  EXPECT_EQ(ReadAll(b_ + "/a3.wav"), "RIFF bytes of a3.wav");
  EXPECT_EQ(Files().RootNodeCount(), 2u) << "the list shows the folder anew";
}

// With neither a selection nor a focused row, Update disables cut, copy and delete. Paste stays
// enabled without an Update call.
TEST_F(FilesInOutTest, EditActionsNeedARowExceptPaste) {
  Files().ClearSelection();
  Files().SetFocusedNode(nullptr);
  for (TAction* action :
       {Ui().Get<TAction>("actEditCutSelected"), Ui().Get<TAction>("actEditCopySelected"),
        Ui().Get<TAction>("actEditDeleteSelected")}) {
    action->Update();
    EXPECT_FALSE(action->Enabled()) << text::WideToUtf8(action->Name());
  }
  EXPECT_TRUE(Ui().Get<TAction>("actEditPasteHere")->Enabled());
  Files().SetFocusedNode(Row("a1.wav"));
  Ui().Get<TAction>("actEditCopySelected")->Update();
  EXPECT_TRUE(Ui().Get<TAction>("actEditCopySelected")->Enabled()) << "a focused row is enough";
}

TEST_F(FilesInOutTest, CtrlDeleteRecyclesTheFocusedRow) {
  Files().ClearSelection();
  form_->FileList()->playOnFocus = false;
  Files().SetFocusedNode(Row("a1.wav"));
  Key(Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Footer() == L"Selected files were recycled."; }, 10000))
      << text::WideToUtf8(Footer());
  EXPECT_FALSE(Exists(a_ + "a1.wav"));
  // The trash sits under the test's data folder, in the freedesktop layout: the contents under
  // files/ and a .trashinfo record under info/.
  const std::string trash = data_.path() + "/Trash";
  EXPECT_EQ(ReadAll(trash + "/files/a1.wav"), "RIFF bytes of a1.wav");
  EXPECT_TRUE(Exists(trash + "/info/a1.wav.trashinfo"));
  EXPECT_EQ(Row("a1.wav"), nullptr) << "gone from the list";
  EXPECT_EQ(Files().RootNodeCount(), 2u);
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Ctrl+Delete on rows the trash takes only in part: what went (a name that
// is not UTF-8 too) is in the trash and leaves the list, what the trash
// refused stays in its folder and listed, and the footer says both.
TEST_F(FilesInOutTest, CtrlDeleteRecyclesWhatTheTrashTakesAndKeepsTheRest) {
  testsupport::RefusingTrashFs fs;
  // The fake trash refuses only a3.wav, so two of the three selected rows go. The hook has to be
  // set before Ctrl+Delete.
  fs.refused = {"a3.wav"};
  GetMainFormHooks().fileOperationFs = &fs;
  form_->FileList()->playOnFocus = false;
  form_->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_, 5000));
  SelectAll();
  Ui().Key("vtFiles", Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return Footer() == L"Warning: 2 files were recycled; 1 could not be recycled."; },
      10000))
      << text::WideToUtf8(Footer());

  const std::string trash = data_.path() + "/Trash";
  EXPECT_EQ(Names(trash + "/files"), (std::vector<std::string>{"a1.wav", "a2 \xE9.wav"}));
  EXPECT_EQ(Names(trash + "/info"),
            (std::vector<std::string>{"a1.wav.trashinfo", "a2 \xE9.wav.trashinfo"}));
  for (const char* name : {"a1.wav", "a2 \xE9.wav"})
    EXPECT_EQ(ReadAll(trash + "/files/" + name), std::string("RIFF bytes of ") + name);
  EXPECT_EQ(Names(a_), std::vector<std::string>{"a3.wav"});
  EXPECT_EQ(ReadAll(a_ + "a3.wav"), "RIFF bytes of a3.wav");
  EXPECT_EQ(Files().RootNodeCount(), 1u);
  EXPECT_NE(Row("a3.wav"), nullptr) << "the refused row stays listed";
  // No message box is raised: the partial refusal is reported only in the footer.
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// Another program removes each source the moment its copy is whole (the
// move copies, as across file systems): the file was moved all the same.
class SourceTakenAwayFs : public shell::FileOperationFs {
 public:
  int Rename(const std::string& from, const std::string& to, shell::RenameMode mode) override {
    if (from.find(".qvpart") == std::string::npos) return -EXDEV;
    return FileOperationFs::Rename(from, to, mode);
  }
  int Unlink(const std::string& path) override {
    ::unlink(path.c_str());
    return FileOperationFs::Unlink(path);
  }
};

TEST_F(FilesInOutTest, AMoveWhoseSourceWasTakenAwayAfterItsCopyIsAMove) {
  SourceTakenAwayFs fs;
  GetMainFormHooks().fileOperationFs = &fs;
  form_->FileList()->playOnFocus = false;
  form_->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_, 5000));
  Files().ClearSelection();
  Files().SetSelected(Row("a3.wav"), true);
  Ui().Key("vtFiles", Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Footer(), L"File was cut to clipboard.");
  FocusFolder(b_);
  Ui().Key("vtFiles", Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return Footer() == L"File was moved to folder \"B\"."; }, 10000))
      << text::WideToUtf8(Footer());
  EXPECT_EQ(Names(b_), std::vector<std::string>{"a3.wav"});
  EXPECT_EQ(ReadAll(b_ + "/a3.wav"), "RIFF bytes of a3.wav");
  EXPECT_EQ(Names(a_), (std::vector<std::string>{"a1.wav", "a2 \xE9.wav"}));
  EXPECT_EQ(Files().RootNodeCount(), 2u);
  EXPECT_TRUE(boxes_.Boxes().empty()) << "nothing to ask about";
}

TEST_F(FilesInOutTest, ShowInFileManagerGetsExactUris) {
  Files().SetSelected(Row("a1.wav"), true);
  Files().SetSelected(Row("a2 \xE9.wav"), true);
  Ui().Get<TAction>("actEditExploreSelectedFiles")->Execute();
  ASSERT_EQ(fileManager_->shown.size(), 1u);
  // Both files come in a single call. The space becomes %20 and the raw byte E9 becomes %E9, so
  // the URI encodes the name's bytes as they are.
  EXPECT_EQ(fileManager_->shown[0],
            (std::vector<std::string>{"file://" + a_ + "a1.wav", "file://" + a_ + "a2%20%E9.wav"}));
}

TEST_F(FilesInOutTest, RowDragCarriesTheUriList) {
  std::string uris;
  Qt::DropActions allowed;
  // The executor stands in for a real drag: it records the uri-list payload and the allowed
  // actions, then reports a copy.
  Files().DragExecutor = [&](QDrag& drag, Qt::DropActions actions) {
    uris = drag.mimeData()->data(QStringLiteral("text/uri-list")).toStdString();
    allowed = actions;
    return Qt::CopyAction;
  };
  form_->FileList()->playOnFocus = false;
  Files().SetSelected(Row("a3.wav"), true);
  const TRect r = Files().GetDisplayRect(Row("a3.wav"));
  const QPoint from(r.Left + 20, (r.Top + r.Bottom) / 2);
  auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(pos), QPointF(Files().viewport()->mapToGlobal(pos)), button, held,
                  Qt::ControlModifier);
    QApplication::sendEvent(Files().viewport(), &e);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  // The pointer moves 40 px down with the left button held; this movement is what starts the drag.
  send(QEvent::MouseMove, from + QPoint(0, 40), Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, from + QPoint(0, 40), Qt::LeftButton, Qt::NoButton);
  // Each uri-list line ends in CRLF, as the text/uri-list format requires. Only CopyAction is
  // offered, even with Ctrl held.
  EXPECT_EQ(uris, "file://" + a_ + "a3.wav\r\n");
  EXPECT_EQ(allowed, Qt::DropActions(Qt::CopyAction));
  EXPECT_EQ(Footer(), L"Dragging one file; drop copies, ESC aborts") << text::WideToUtf8(Footer());
}

TEST_F(FilesInOutTest, SelectFilesByMaskSelectsTheTypedMatches) {
  // notes.txt is added and the list refilled, giving four rows of which three match "*.wav".
  std::ofstream(a_ + "notes.txt") << "text";
  ListFolderA();
  QTimer timer;
  bool typed = false;
  // SelectFilesByMask runs a modal dialog, and this timer fires inside that dialog's event loop.
  // The typed flag makes sure the mask is entered only once.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dialog = dynamic_cast<browse::TfrmFileSelect*>(QApplication::activeModalWidget());
    if (typed || !dialog || !dialog->isVisible()) return;
    typed = true;
    dialog->edMask->selectAll();
    QTest::keyClicks(dialog->edMask, QStringLiteral("*.wav"));
    QTest::keyClick(dialog->edMask, Qt::Key_Return);
  });
  timer.start(5);
  EXPECT_EQ(form_->SelectFilesByMask(1), 3);
  EXPECT_TRUE(typed);
  int selected = 0;
  for (treeview::Node* n = Files().GetFirst(); n; n = Files().GetNext(n))
    if (Files().Selected(n)) ++selected;
  EXPECT_EQ(selected, 3);
  EXPECT_FALSE(Files().Selected(Row("notes.txt")));
  // The mask typed in the dialog is also stored in the config.
  EXPECT_EQ(Database::Config().Get(config_keys::kSelectMask), L"*.wav");
}

TEST_F(FilesInOutTest, FileListModeWrapsAndIsRemembered) {
  // Each click moves to the next mode, 0 to 1 to 2 and back to 0. Setting -1 gives 2, so values
  // outside the range wrap modulo 3.
  form_->SetFileListMode(0);
  const wchar_t* hints[] = {L"Report view with groups", L"List view", L"Report view"};
  for (const wchar_t* hint : hints) {
    Ui().Get<TSpeedButton>("btnFileListMode")->Click();
    EXPECT_EQ(Ui().Get<TSpeedButton>("btnFileListMode")->Hint(), hint);
  }
  EXPECT_EQ(form_->FileListMode(), 0);
  form_->SetFileListMode(-1);
  EXPECT_EQ(form_->FileListMode(), 2);
  // The file list is dropped before the window closes, as DropFileList requires. Closing is what
  // stores the mode.
  DropFileList();
  CloseAndDestroy();
  EXPECT_EQ(Database::Config().Get(config_keys::kFileListMode), 2);
}

}  // namespace

namespace {

TEST_F(FilesInOutTest, LibraryAlbumLettersAndJump) {
  Database::LibraryStorage& library = Database::Library();
  // There are 63 albums in all: 3 named ones plus 30 starting "Album " and 30 starting "Zz ".
  std::vector<std::wstring> albums = {L"1999 Hits", L"Zulu Night", L"Zeta"};
  for (int i = 0; i < 30; ++i) {
    albums.push_back(L"Album " + std::to_wstring(100 + i));
    albums.push_back(L"Zz " + std::to_wstring(100 + i));
  }
  for (const std::wstring& name : albums) {
    int64_t id = 0;
    ASSERT_TRUE(library.GetOrAddAlbumId(name, id));
  }
  treeview::TreeView& tree = *Ui().Get<treeview::TreeView>("vtLibrary");
  // A 200×100 tree cannot show all 63 rows, so TopNode changes when a jump scrolls.
  tree.resize(200, 100);
  form_->FillLibrary(1);
  ASSERT_EQ(tree.RootNodeCount(), albums.size());
  TPaintMenu& letters = *form_->LibraryLetters();
  std::vector<std::wstring> captions;
  for (int i = 0; i < letters.ButtonCount(); ++i) captions.push_back(letters.Buttons(i)->Caption);
  EXPECT_EQ(captions, (std::vector<std::wstring>{L"#", L"A", L"Z"}));

  // A lowercase letter finds names starting with "Z". Index 31 is "Zeta", right after "1999 Hits"
  // at 0 and the 30 albums at 1 to 30.
  form_->JumpToLibraryLetter(L'z');
  ASSERT_NE(tree.TopNode(), nullptr);
  // Names in the storage's order: "1999 Hits", 30 "Album", "Zeta", ...
  EXPECT_EQ(tree.TopNode()->Index, 31u);
  form_->JumpToLibraryLetter(L'#');
  EXPECT_EQ(tree.TopNode()->Index, 31u) << "no name starts with '#'";
}

}  // namespace
