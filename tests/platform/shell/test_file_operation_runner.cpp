/*
 * Drives shell::MoveOrCopyFiles and shell::RecycleFiles end to end with wide paths. DialogRecorder
 * captures each message box and returns answers queued before the call, in order, so the worker's
 * conflict and error questions can be checked. A QTimer polls for the progress dialog, reads its
 * labels and then cancels or closes it while a FaultFs holds the copy at its first chunk.
 * Recycling is checked against the trash folder under TrashHomeFolder.
 */
#include "platform/shell/FileOperationRunner.h"

#include <gtest/gtest.h>

#include "support/TrashHome.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/forms/DialogRecorder.h"
#include "platform/shell/ShellFixtures.h"
#include "support/QtTestApp.h"

using namespace core;
using namespace forms;

using namespace shelltest;

namespace {

// Paths are handed to the shell functions as wide strings made from the file-name bytes.
std::wstring W(const std::string& bytes) { return text::FileNameToWide(bytes); }

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    from = dir.File("A");
    to = dir.File("B");
    std::filesystem::create_directories(from);
    std::filesystem::create_directories(to);
  }
  std::string Put(const std::string& folder, const std::string& name, const std::string& bytes) {
    std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  testsupport::TempDir dir;
  std::string from, to;
  formstest::DialogRecorder boxes;
};

TEST_F(RunnerTest, QuestionsReachTheMessageBoxesFromTheWorker) {
  std::string a = Put(from, "a.wav", "new a");
  std::string b = Put(from, "b\xE9.wav", "new b");
  Put(to, "a.wav", "old a");
  Put(to, "b\xE9.wav", "old b");
  boxes.Answer(IDYES);  // replace a
  boxes.Answer(IDNO);   // skip b
  // true makes this a move, so afterwards A holds only the skipped file.
  shell::TransferReport report =
      shell::MoveOrCopyFiles({W(a), W(b)}, W(to), true, {shell::ShowProgress::No});
  EXPECT_FALSE(report.aborted);
  EXPECT_EQ(report.done, 1);
  EXPECT_EQ(report.skipped, 1);
  EXPECT_FALSE(report.allDone());
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  // The conflict box offers Yes, No and Cancel and names the target path.
  EXPECT_EQ(boxes.Boxes()[0].Buttons(), MB_YESNOCANCEL);
  EXPECT_NE(boxes.Boxes()[0].text.find(W(to + "/a.wav")), std::wstring::npos);
  EXPECT_EQ(ReadAll(to + "/a.wav"), "new a");
  EXPECT_EQ(ReadAll(to + "/b\xE9.wav"), "old b");
  EXPECT_EQ(Names(from), std::vector<std::string>{"b\xE9.wav"});

  // An error names the item and the system's text; Cancel reports an abort.
  boxes.Answer(IDCANCEL);
  // false makes this a copy; the missing source raises one error box, and the queued Cancel
  // aborts.
  report = shell::MoveOrCopyFiles({W(from + "/gone.wav")}, W(to), false, {shell::ShowProgress::No});
  EXPECT_TRUE(report.aborted);
  EXPECT_FALSE(report.allDone());
  ASSERT_EQ(boxes.Boxes().size(), 3u);
  EXPECT_EQ(boxes.Boxes()[2].Icon(), MB_ICONERROR);
  EXPECT_NE(boxes.Boxes()[2].text.find(W(from + "/gone.wav")), std::wstring::npos);
  EXPECT_NE(boxes.Boxes()[2].text.find(shell::SystemErrorText(ENOENT)), std::wstring::npos);
}

// The dialog names the file at work (a byte that is not UTF-8 shows as
// U+FFFD); Cancel and closing it both stop inside the file and leave nothing.
TEST_F(RunnerTest, ProgressDialogNamesTheItemAndCancelStopsInsideTheFile) {
  // 4 MiB is sixteen 256 KiB chunks, so stopping inside the file leaves most of it uncopied.
  std::string source = Put(from, "long \xE9.wav", Pattern(4 << 20, 'z'));
  for (bool closeWindow : {false, true}) {
    SCOPED_TRACE(closeWindow ? "close" : "Cancel");
    std::atomic<bool> dialogUp{false};
    FaultFs fs;
    fs.crossDevice = true;  // a move that has to copy
    fs.onChunk = [&] {
      // The first chunk waits (with a generous deadline) until the dialog shows.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!dialogUp.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    };
    QString title, item;
    QTimer poll;
    // Every 5 ms the timer looks for the modal dialog; once labItem has text it records the label
    // and title, presses Cancel or closes the window, then sets dialogUp, which lets the worker's
    // first chunk proceed.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog || dialogUp) return;
      auto* itemLabel = dialog->findChild<QLabel*>(QStringLiteral("labItem"));
      if (!itemLabel || itemLabel->text().isEmpty()) return;
      item = itemLabel->text();
      title = dialog->windowTitle();
      if (closeWindow) {
        dialog->close();
      } else {
        dialog->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
      }
      dialogUp = true;
    });
    poll.start(5);
    // Passing fs applies the EXDEV fault and the chunk hold to this run.
    shell::FileOperationOptions options{shell::ShowProgress::Yes, &fs};
    shell::TransferReport report = shell::MoveOrCopyFiles({W(source)}, W(to), true, options);
    EXPECT_TRUE(report.aborted);
    EXPECT_EQ(report.done, 0);
    EXPECT_EQ(title, QStringLiteral("Now moving file(s)"));
    // The label holds the file name, a newline, then the source folder.
    EXPECT_EQ(item, QString::fromStdWString(L"long \uFFFD.wav\n") + QString::fromStdString(from));
    EXPECT_TRUE(Names(to).empty()) << "no copy and no temporary file";
    EXPECT_EQ(ReadAll(source), Pattern(4 << 20, 'z'));
    // A cancel is not an error, so no message box appears.
    EXPECT_TRUE(boxes.Boxes().empty());
  }
}

TEST_F(RunnerTest, RecycleGoesToTheTrashAndReportsARefusal) {
  std::string a = Put(from, "a.wav", "a");
  // The missing file counts as failed and a.wav as recycled; neither aborts the run.
  shell::RecycleReport report =
      shell::RecycleFiles({W(from + "/missing.wav"), W(a)}, {shell::ShowProgress::Yes});
  EXPECT_FALSE(report.aborted);
  EXPECT_EQ(report.recycled, 1);
  EXPECT_EQ(report.failed, 1);
  EXPECT_FALSE(Exists(a));
  // A recycled file lands in files/ with a matching .trashinfo under info/.
  std::string trash = testsupport::TrashHomeFolder().File(".local/share/Trash");
  EXPECT_TRUE(Exists(trash + "/files/a.wav"));
  EXPECT_TRUE(Exists(trash + "/info/a.wav.trashinfo"));

  std::string b = Put(from, "b.wav", "b");
  report = shell::RecycleFiles({W(b)}, {shell::ShowProgress::No});
  EXPECT_TRUE(report.allDone());
  EXPECT_EQ(report.recycled, 1);
  EXPECT_FALSE(Exists(b));
}

}  // namespace
