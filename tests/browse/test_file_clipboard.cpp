/*
 * Exercises the file clipboard in two layers. MakeFileMimeData and ReadFileMimeData are checked
 * directly against the text/uri-list, GNOME and KDE layouts. FileEditCommands is then driven on
 * real files through the RealFilesTest fixture: selected rows are copied or cut onto the system
 * clipboard, pasted into another folder, or recycled into a trash under the test trash home. Each
 * command test starts from a cleared clipboard and checks the files on disk, the host's notices
 * and the relist count. Message box answers are queued on a DialogRecorder before the paste that
 * asks.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <filesystem>
#include <fstream>

#include "RealFilesFixture.h"
#include "browse/FileClipboard.h"
#include "browse/FileEditCommands.h"
#include "browse/FileListCells.h"
#include "browse/RowWalk.h"
#include "core/TextCodec.h"
#include "i18n/TextLookup.h"
#include "platform/forms/DialogRecorder.h"
#include "support/QtTestApp.h"
#include "support/RefusingTrash.h"
#include "support/TestSupport.h"
#include "support/TrashHome.h"

using namespace core;
using namespace forms;
using namespace treeview;

using namespace browse;

namespace {

using filelisttest::Exists;
using filelisttest::W;

// Reads a file's bytes unchanged in binary mode; a file that cannot be opened gives an empty
// string rather than an error, so a content check on a missing file fails by mismatch.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}


// Fetches one format's payload, the type given as a Latin-1 C string so the mime type constants
// can be passed as they are.
QByteArray Data(const QMimeData* data, const char* type) { return data->data(QString::fromLatin1(type)); }

// A copy writes a CRLF-terminated uri-list and a GNOME list that opens with the verb and has no
// trailing newline, with spaces and non-ASCII bytes percent-encoded one byte at a time; the KDE
// marker is written only for a move, as 1.
TEST(FileClipboard, WrittenLayouts) {
  std::unique_ptr<QMimeData> copy(
      MakeFileMimeData({L"/m/a.wav", W("/m/caf\xE9.wav"), L"/m/x y.wav"}, ClipboardEffect::Copy));
  EXPECT_EQ(Data(copy.get(), "text/uri-list"),
            "file:///m/a.wav\r\nfile:///m/caf%E9.wav\r\nfile:///m/x%20y.wav\r\n");
  EXPECT_EQ(Data(copy.get(), kGnomeCopiedFilesMimeType),
            "copy\nfile:///m/a.wav\nfile:///m/caf%E9.wav\nfile:///m/x%20y.wav");
  // A copy carries no KDE marker at all, not even one holding 0.
  EXPECT_FALSE(copy->hasFormat(QString::fromLatin1(kKdeCutSelectionMimeType)));
  ClipboardFiles back = ReadFileMimeData(copy.get());
  EXPECT_EQ(back.effect, ClipboardEffect::Copy);
  ASSERT_EQ(back.paths.size(), 3u);
  // The percent-encoded byte decodes back to the very byte that was written.
  EXPECT_EQ(text::FileNameFromWide(back.paths[1]), "/m/caf\xE9.wav");

  std::unique_ptr<QMimeData> cut(MakeFileMimeData({L"/m/a.wav"}, ClipboardEffect::Move));
  EXPECT_EQ(Data(cut.get(), kGnomeCopiedFilesMimeType), "cut\nfile:///m/a.wav");
  EXPECT_EQ(Data(cut.get(), kKdeCutSelectionMimeType), "1");
}

// Payloads as other file managers may leave them: GNOME's cut verb or a KDE marker of 1 makes a
// move, anything else is a copy, and the GNOME list is read even with no uri-list. Foreign hosts,
// other schemes, relative entries, blank lines and an encoded NUL are dropped, while a localhost
// host counts as local.
TEST(FileClipboard, ReadingOtherProgramsData) {
  struct Case {
    const char* name;
    QByteArray uris, gnome, kde;
    ClipboardEffect effect;
    std::vector<std::wstring> paths;
  };
  const std::vector<Case> cases = {
      {"GNOME cut", "file:///a\r\n", "cut\nfile:///a", "", ClipboardEffect::Move, {L"/a"}},
      {"KDE cut", "file:///a\r\n", "", "1", ClipboardEffect::Move, {L"/a"}},
      {"no marker", "file:///a\r\n", "", "", ClipboardEffect::Copy, {L"/a"}},
      {"KDE 0", "file:///a\r\n", "copy\nfile:///a", "0", ClipboardEffect::Copy, {L"/a"}},
      {"GNOME list only", "", "cut\nfile:///g%20h\nfile://localhost/i", "",
       ClipboardEffect::Move, {L"/g h", L"/i"}},
      {"foreign entries", "http://x/a\r\nfile://host/b\r\nrel/c\r\n\r\nfile:///ok\r\nfile:///n%00ul\r\n",
       "", "", ClipboardEffect::Copy, {L"/ok"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMimeData data;
    // Only non-empty columns are set, so an empty column means the format is absent, not present
    // but empty.
    if (!c.uris.isEmpty()) data.setData(QStringLiteral("text/uri-list"), c.uris);
    if (!c.gnome.isEmpty()) data.setData(QString::fromLatin1(kGnomeCopiedFilesMimeType), c.gnome);
    if (!c.kde.isEmpty()) data.setData(QString::fromLatin1(kKdeCutSelectionMimeType), c.kde);
    ClipboardFiles files = ReadFileMimeData(&data);
    EXPECT_EQ(files.effect, c.effect);
    EXPECT_EQ(files.paths, c.paths);
  }
}


// Builds the commands over the fixture's view and host with progress hidden and a trash whose
// refusals each test can set, then empties the clipboard so no earlier test's data is read back.
class FileEditTest : public filelisttest::RealFilesTest {
 protected:
  void SetUp() override {
    RealFilesTest::SetUp();
    commands = std::make_unique<FileEditCommands>(
        *view, host, FileEditDeps{&texts, {shell::ShowProgress::No, &trashFs}});
    QGuiApplication::clipboard()->clear();
  }
  // Empty when the clipboard holds no file data.
  std::vector<std::wstring> ClipboardPaths() {
    return ReadFileMimeData(QGuiApplication::clipboard()->mimeData()).paths;
  }
  testsupport::RefusingTrashFs trashFs;
  std::unique_ptr<FileEditCommands> commands;
};

// With nothing selected, only the focused row is walked. Once rows are selected, hidden ones are
// skipped and each walked row keeps its own position, 0 and 3 here.
TEST_F(FileEditTest, RowWalkTakesVisibleValidSelectedRowsElseTheFocusedOne) {
  Rows({"r0.wav", "r1.wav", "r2.wav", "r3.wav"});
  tree.SetFocusedNode(Node(2));
  std::vector<WalkedRow> rows = WalkSelectedRows(*view);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].path, W(a + "r2.wav"));

  Select({0, 1, 3});
  tree.SetVisible(Node(1), false);
  rows = WalkSelectedRows(*view);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].position, 0);
  EXPECT_EQ(rows[1].position, 3);

  // The walk reads the list, not only the tree, so a cleared list yields no rows.
  list.Clear();  // the lister cleared the rows; the nodes are still there
  EXPECT_TRUE(WalkSelectedRows(*view).empty());
}

// Missing files are left out of both the clipboard and the count: four rows selected, one gone,
// three copied. A cut marks its rows in the tree, and a later copy clears those marks.
TEST_F(FileEditTest, CopyAndCutSelectedRows) {
  Rows({"k1.wav", "k2.wav", "gone.wav", "k3.wav"}, {"gone.wav"});
  Select({0, 1, 2, 3});
  ASSERT_TRUE(commands->CopySelectedToClipboard(false));
  ASSERT_EQ(host.notices.size(), 1u);
  EXPECT_EQ(host.notices[0].text, L"3 files were copied to clipboard.");
  EXPECT_EQ(host.notices[0].kind, 2);
  EXPECT_EQ(host.notices[0].ms, 1500);
  EXPECT_EQ(ClipboardPaths(),
            (std::vector<std::wstring>{W(a + "k1.wav"), W(a + "k2.wav"), W(a + "k3.wav")}));
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  // Three CRLF separators show that the uri-list holds exactly the three existing files.
  EXPECT_EQ(Data(data, "text/uri-list").count("\r\n"), 3);
  EXPECT_FALSE(data->hasFormat(QString::fromLatin1(kKdeCutSelectionMimeType)));

  Select({1});
  ASSERT_TRUE(commands->CopySelectedToClipboard(true));
  EXPECT_EQ(host.notices.back().text, L"File was cut to clipboard.");
  EXPECT_TRUE(tree.IsCutOrCopy(Node(1)));
  EXPECT_FALSE(tree.IsCutOrCopy(Node(0)));
  Select({0});
  ASSERT_TRUE(commands->CopySelectedToClipboard(false));
  EXPECT_FALSE(tree.IsCutOrCopy(Node(1))) << "a copy clears the cut marks";

  // Only missing files: nothing on the clipboard, no message.
  QGuiApplication::clipboard()->clear();
  host.notices.clear();
  Select({2});
  // When every selected file is missing, the command returns false.
  EXPECT_FALSE(commands->CopySelectedToClipboard(false));
  EXPECT_TRUE(host.notices.empty());
  EXPECT_TRUE(ClipboardPaths().empty());
}

// A copy paste duplicates the bytes into folder B, relists once and leaves the data on the
// clipboard for another paste. A cut paste moves the file and empties the clipboard.
TEST_F(FileEditTest, PasteCopiesThenMovesAndClearsTheCut) {
  Rows({"p1.wav", "p2\xE9.wav", "p3.wav"});
  Select({0, 1});
  ASSERT_TRUE(commands->CopySelectedToClipboard(false));
  ASSERT_TRUE(commands->PasteFiles(W(b)));
  EXPECT_EQ(host.notices.back().text, L"2 files were copied to folder \"B\".");
  EXPECT_EQ(host.notices.back().kind, 1);
  EXPECT_EQ(host.notices.back().ms, 2500);
  EXPECT_EQ(ReadAll(b + "/p2\xE9.wav"), ReadAll(a + "p2\xE9.wav"));
  EXPECT_EQ(relists, 1);
  EXPECT_EQ(ClipboardPaths().size(), 2u) << "a copy stays on the clipboard";

  Select({2});
  ASSERT_TRUE(commands->CopySelectedToClipboard(true));
  ASSERT_TRUE(commands->PasteFiles(W(b)));
  EXPECT_EQ(host.notices.back().text, L"File was moved to folder \"B\".");
  EXPECT_FALSE(Exists(a + "p3.wav"));
  EXPECT_EQ(ReadAll(b + "/p3.wav"), "bytes of p3.wav");
  EXPECT_TRUE(ClipboardPaths().empty()) << "a pasted cut leaves the clipboard";
}

// An empty target pastes silently; a folder that does not exist posts the key
// Main.MsgPasteFilesFailed as its text, with kind 4.
TEST_F(FileEditTest, PasteTargetsAndFailures) {
  Rows({"t.wav"});
  Select({0});
  ASSERT_TRUE(commands->CopySelectedToClipboard(false));
  host.notices.clear();
  commands->PasteHere(L"");
  EXPECT_TRUE(host.notices.empty());
  commands->PasteHere(W(dir.File("vanished")));
  ASSERT_EQ(host.notices.size(), 1u);
  EXPECT_EQ(host.notices[0].text, L"Main.MsgPasteFilesFailed");
  EXPECT_EQ(host.notices[0].kind, 4);

  // A cut file that vanished before the paste: the error is skipped, the
  // warning follows; cancelled, nothing more is said.
  ASSERT_TRUE(commands->CopySelectedToClipboard(true));
  // The only cut file is removed before the paste, so the paste's error box appears. OK on it
  // leads to the kind 3 warning, while the Cancel answer below ends the paste with no further
  // notice.
  std::filesystem::remove(a + "t.wav");
  formstest::DialogRecorder boxes;
  boxes.Answer(IDOK);
  EXPECT_FALSE(commands->PasteFiles(W(b)));
  EXPECT_EQ(host.notices.back().text, L"Files could not be moved here.");
  EXPECT_EQ(host.notices.back().kind, 3);
  const size_t said = host.notices.size();
  boxes.Answer(IDCANCEL);
  EXPECT_FALSE(commands->PasteFiles(W(b)));
  EXPECT_EQ(host.notices.size(), said);
  // One box per paste: two pastes, two boxes.
  EXPECT_EQ(boxes.Boxes().size(), 2u);

  // The root is kept as it is; any other folder shows only its last component, with the trailing
  // slash ignored.
  EXPECT_EQ(FolderDisplayName(L"/"), L"/");
  EXPECT_EQ(FolderDisplayName(L"/m/B/"), L"B");
  QGuiApplication::clipboard()->clear();
  EXPECT_FALSE(commands->PasteFiles(W(b)));
  EXPECT_EQ(host.notices.size(), said) << "an empty clipboard pastes nothing, silently";
}

// A cut of two files pasted into B: the footer tells what happened, the
// cut stays on the clipboard unless every file moved, and every file is
// whole at its source or at its target.
TEST_F(FileEditTest, PasteOutcomeTable) {
  // Each case seeds B with files holding old, so that an IDNO answer on the overwrite box can be
  // seen to keep them; files removed from the source make the error box appear, answered IDOK.
  struct Case {
    const char* name;
    bool cut;
    std::vector<std::string> targetHas;  // in B already, holding "old"
    std::vector<std::string> vanish;     // gone from A before the paste
    std::vector<int> answers;            // message boxes, in order
    int kind;
    std::wstring footer;
    bool arrived1, arrived2;  // f1.wav, f2.wav now in B with their bytes
  };
  const std::vector<Case> cases = {
      {"all moved", true, {}, {}, {}, 1, L"2 files were moved to folder \"B\".", true, true},
      {"one skipped by No", true, {"f2.wav"}, {}, {IDNO}, 2,
       L"File was moved to folder \"B\"; 1 skipped.", true, false},
      {"all skipped by No", true, {"f1.wav", "f2.wav"}, {}, {IDNO, IDNO}, 2,
       L"No files were moved; 2 skipped.", false, false},
      {"one failed", true, {}, {"f2.wav"}, {IDOK}, 3,
       L"File was moved to folder \"B\"; 1 could not be moved.", true, false},
      {"one copied, one failed", false, {}, {"f2.wav"}, {IDOK}, 3,
       L"File was copied to folder \"B\"; 1 could not be copied.", true, false},
      {"skipped and failed", true, {"f1.wav"}, {"f2.wav"}, {IDNO, IDOK}, 3,
       L"Files could not be moved here.", false, false},
      {"all failed", true, {}, {"f1.wav", "f2.wav"}, {IDOK, IDOK}, 3,
       L"Files could not be moved here.", false, false},
  };
  // PasteOutcomeNotice alone: of six files, 3 done, 1 skipped and 2 failed give a footer naming
  // all three counts; once aborted is set, it returns nothing.
  shell::TransferReport mixed;
  mixed.done = 3;
  mixed.skipped = 1;
  mixed.failed = 2;
  EXPECT_EQ(PasteOutcomeNotice(mixed, 6, false, W(b))->text,
            L"3 files were copied to folder \"B\"; 1 skipped, 2 could not be copied.");
  mixed.aborted = true;
  EXPECT_FALSE(PasteOutcomeNotice(mixed, 6, false, W(b))) << "a cancel says nothing";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // B is rebuilt empty and the source rows are made again for every case, so no file from an
    // earlier case can pass as arrived.
    std::filesystem::remove_all(b);
    std::filesystem::create_directories(b);
    Rows({"f1.wav", "f2.wav"});
    for (const std::string& name : c.targetHas) std::ofstream(b + "/" + name, std::ios::binary) << "old";
    Select({0, 1});
    ASSERT_TRUE(commands->CopySelectedToClipboard(c.cut));
    for (const std::string& name : c.vanish) std::filesystem::remove(a + name);
    formstest::DialogRecorder boxes;
    for (int answer : c.answers) boxes.Answer(answer);

    // PasteFiles returns true only when both files arrived, and exactly one box is expected per
    // queued answer.
    const bool all = c.arrived1 && c.arrived2;
    EXPECT_EQ(commands->PasteFiles(W(b)), all);
    EXPECT_EQ(boxes.Boxes().size(), c.answers.size());
    EXPECT_EQ(host.notices.back().text, c.footer);
    EXPECT_EQ(host.notices.back().kind, c.kind);
    EXPECT_EQ(ClipboardPaths().empty(), c.cut && all) << "a cut leaves only when all of it moved";
    const bool arrived[] = {c.arrived1, c.arrived2};
    for (int i = 0; i < 2; ++i) {
      const std::string name = i == 0 ? "f1.wav" : "f2.wav";
      SCOPED_TRACE(name);
      const bool vanished = std::count(c.vanish.begin(), c.vanish.end(), name) > 0;
      const bool wasThere = std::count(c.targetHas.begin(), c.targetHas.end(), name) > 0;
      if (arrived[i]) {
        EXPECT_EQ(ReadAll(b + "/" + name), "bytes of " + name);
      }
      if (wasThere) {
        EXPECT_EQ(ReadAll(b + "/" + name), "old") << "kept after No";
      }
      if (!arrived[i] && !wasThere) {
        EXPECT_FALSE(Exists(b + "/" + name));
      }
      // A file stays at its source unless it vanished or a cut moved it. In the one failed case,
      // f1 moved away and f2 vanished, so neither is at the source; in the one copied, one failed
      // case, f1 stays.
      const bool atSource = !vanished && (!arrived[i] || !c.cut);
      EXPECT_EQ(Exists(a + name), atSource);
      if (atSource) {
        EXPECT_EQ(ReadAll(a + name), "bytes of " + name);
      }
    }
  }
}

// The trash takes what it can; the footer says what went, and the list is
// shown anew whenever something did.
TEST_F(FileEditTest, RecycleSaysWhatWentAndWhatStayed) {
  // The test trash refuses the two refused names; other files really go to the trash home's files
  // folder, each with a trashinfo entry.
  Rows({"focused.wav", "refused.wav", "caf\xE9.wav", "also refused.wav"});
  trashFs.refused = {"refused.wav", "also refused.wav"};
  const std::string trash = testsupport::TrashHomeFolder().File(".local/share/Trash");

  tree.SetFocusedNode(Node(0));  // nothing selected: the focused row
  commands->RecycleSelectedFiles();
  EXPECT_FALSE(Exists(a + "focused.wav"));
  EXPECT_EQ(ReadAll(trash + "/files/focused.wav"), "bytes of focused.wav");
  EXPECT_TRUE(Exists(trash + "/info/focused.wav.trashinfo"));
  ASSERT_EQ(host.notices.size(), 1u);
  EXPECT_EQ(host.notices[0].text, L"Selected files were recycled.");
  EXPECT_EQ(host.notices[0].kind, 1);
  EXPECT_EQ(relists, 1);

  Select({1, 2});  // one refused, one whose name is not UTF-8
  commands->RecycleSelectedFiles();
  EXPECT_EQ(ReadAll(a + "refused.wav"), "bytes of refused.wav");
  EXPECT_FALSE(Exists(a + "caf\xE9.wav"));
  EXPECT_EQ(ReadAll(trash + "/files/caf\xE9.wav"), "bytes of caf\xE9.wav");
  EXPECT_TRUE(Exists(trash + "/info/caf\xE9.wav.trashinfo"));
  // One went and one was refused: the footer names both, the kind is 3, and the list is relisted
  // because something went.
  EXPECT_EQ(host.notices.back().text, L"File was recycled; 1 could not be recycled.");
  EXPECT_EQ(host.notices.back().kind, 3);
  EXPECT_EQ(relists, 2);

  Select({1, 3});  // both refused: nothing went, the list stays as it is
  commands->RecycleSelectedFiles();
  EXPECT_TRUE(Exists(a + "refused.wav"));
  EXPECT_TRUE(Exists(a + "also refused.wav"));
  EXPECT_EQ(host.notices.back().text, L"Selected files could not be recycled.");
  EXPECT_EQ(host.notices.back().kind, 3);
  EXPECT_EQ(relists, 2);
  // A refused file leaves neither a copy nor an info entry in the trash.
  EXPECT_FALSE(Exists(trash + "/files/refused.wav"));
  EXPECT_FALSE(Exists(trash + "/info/refused.wav.trashinfo"));
}

}  // namespace
