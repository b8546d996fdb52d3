/*
 * Exercises shell::FileTransfer through the FaultFs and ScriptedQuestions fixtures. Each test
 * writes files into the temporary folders A and B, arms faults or scripted answers, and runs
 * copies or moves, then checks what is on disk, the returned report and which questions were
 * asked. Within one test the fixture's fs, questions and cancel flag carry over from one Run call
 * to the next, including recorded questions and the byte counter, unless the test resets them. The
 * quit event is global, so it is reset at teardown and between cases.
 */
#include "platform/shell/FileOperation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include "core/SharedObjects.h"
#include "platform/shell/ShellFixtures.h"

using namespace core;
using namespace shell;

using namespace shelltest;
using shell::ConflictAnswer;
using shell::ErrorAnswer;
using shell::TransferKind;

namespace {

class FileOperationTest : public ::testing::Test {
 public:
  void SetUp() override {
    from = dir.path() + "/A";
    to = dir.path() + "/B";
    ::mkdir(from.c_str(), 0755);
    ::mkdir(to.c_str(), 0755);
  }
  // Clearing kEventQuit here keeps a test that raised it from aborting transfers in later tests;
  // DataSafetyUnderFaults also calls this between its cases.
  void TearDown() override { GetGlobalEvent(kEventQuit).Reset(); }

  // The file is written in binary so any bytes survive, and the temporary stream is closed at the
  // end of the statement, so the file is complete before the path is returned.
  std::string Put(const std::string& folder, const std::string& name, const std::string& bytes) {
    std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // A new FileTransfer is built for each call from the fixture's fs, questions and cancel, so
  // whatever faults and answers are armed on the fixture govern this run.
  shell::TransferReport Run(std::vector<std::string> sources, const std::string& folder,
                            TransferKind kind) {
    shell::FileTransfer transfer(fs, questions, cancel);
    return transfer.Run(sources, folder, kind);
  }

  testsupport::TempDir dir;
  std::string from, to;
  FaultFs fs;
  ScriptedQuestions questions;
  std::atomic<bool> cancel{false};
};

// Every fault leaves each item whole at its source or complete at its
// target, never neither and never a temporary file.
TEST_F(FileOperationTest, DataSafetyUnderFaults) {
  struct Case {
    const char* name;
    TransferKind kind;
    // arm changes the fixture after the source is written and before the run; arrives and aborted
    // are the expected outcome of the run.
    std::function<void(FileOperationTest&)> arm;
    bool arrives;  // complete at the target (and gone from the source for a move)
    bool aborted;
  };
  const std::vector<Case> cases = {
      {"cross-device move", TransferKind::Move, [](auto& t) { t.fs.crossDevice = true; }, true,
       false},
      {"cross-device move, disk full at byte N", TransferKind::Move,
       [](auto& t) {
         t.fs.crossDevice = true;
         // CopyChunk caps each chunk at 256 KiB, so the counter reaches 262144, then 524288, then
         // 786432; the third chunk passes 614400 and returns -ENOSPC halfway through the file.
         t.fs.failAtByte = 600 * 1024;
         t.questions.error = ErrorAnswer::Skip;
       },
       false, false},
      {"target refuses new files", TransferKind::Copy,
       [](auto& t) {
         // Every temporary creation returns -EACCES, so the copy cannot start and the Skip answer
         // leaves the source alone.
         t.fs.createErrno = EACCES;
         t.questions.error = ErrorAnswer::Skip;
       },
       false, false},
      {"source vanishes before it is read", TransferKind::Move,
       [](auto& t) {
         t.fs.crossDevice = true;
         // The source is renamed away just before it is opened, so the open fails; its bytes
         // survive as take.wav.gone, which the checks below look for.
         t.fs.beforeOpen = [](const std::string& path) { ::rename(path.c_str(), (path + ".gone").c_str()); };
         t.questions.error = ErrorAnswer::Skip;
       },
       false, false},
      {"another program removes the source once its copy is whole", TransferKind::Move,
       [](auto& t) {
         t.fs.crossDevice = true;
         // The source is already gone when the transfer unlinks it, and the case still expects a
         // complete arrival with no question asked.
         t.fs.beforeUnlink = [](const std::string& path) { ::unlink(path.c_str()); };
         t.questions.error = ErrorAnswer::Skip;
       },
       true, false},
      {"source grows while it is copied", TransferKind::Move,
       [](auto& t) {
         t.fs.crossDevice = true;
         std::string path = t.from + "/take.wav";
         // done is captured mutable, so the four bytes are appended only on the first chunk,
         // leaving the source longer than what was copied.
         t.fs.onChunk = [path, done = false]() mutable {
           if (!done) std::ofstream(path, std::ios::binary | std::ios::app) << "more";
           done = true;
         };
         t.questions.error = ErrorAnswer::Skip;
       },
       false, false},
      {"cancel inside the file", TransferKind::Copy,
       [](auto& t) {
         t.fs.cancel = &t.cancel;
         // The first chunk ends at 262144 bytes, under 307200; the second reaches 524288, so
         // cancel is set with most of the file still to go.
         t.fs.cancelAtByte = 300 * 1024;
       },
       false, true},
      {"quit inside the file", TransferKind::Move,
       [](auto& t) {
         t.fs.crossDevice = true;
         t.fs.onChunk = [] { GetGlobalEvent(kEventQuit).Set(); };
       },
       false, true},
  };
  // 1536 KiB is six 256 KiB chunks, so every byte threshold above is crossed with data still left
  // to copy.
  const std::string bytes = Pattern(1536 * 1024, 'a');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh fault set, fresh answers, a cleared cancel flag and quit
    // event, and with the previous case's files removed.
    FileOperationTest::TearDown();
    fs = FaultFs();
    questions = ScriptedQuestions();
    cancel = false;
    ::unlink((from + "/take.wav").c_str());
    ::unlink((from + "/take.wav.gone").c_str());
    ::unlink((to + "/take.wav").c_str());
    std::string source = Put(from, "take.wav", bytes);
    c.arm(*this);

    shell::TransferReport report = Run({source}, to, c.kind);
    // Quit is cleared right after the run so the next case starts unaborted.
    GetGlobalEvent(kEventQuit).Reset();

    EXPECT_EQ(report.aborted, c.aborted);
    EXPECT_EQ(report.allDone(), c.arrives);
    bool atTarget = Exists(to + "/take.wav");
    EXPECT_EQ(atTarget, c.arrives);
    if (atTarget) {
      EXPECT_EQ(ReadAll(to + "/take.wav"), bytes);
    }
    // A copy always keeps its source; a move keeps it unless the item arrived.
    bool keepsSource = !c.arrives || c.kind == TransferKind::Copy;
    std::string kept = Exists(source + ".gone") ? source + ".gone" : source;
    EXPECT_EQ(Exists(kept), keepsSource);
    if (keepsSource && kept == source) {
      // Only the prefix is compared because the growing-source case appended bytes after the
      // original data.
      EXPECT_EQ(ReadAll(source).substr(0, bytes.size()), bytes);
    }
    // Listing the whole target folder also proves that no temporary file was left behind.
    EXPECT_EQ(Names(to), c.arrives ? std::vector<std::string>{"take.wav"}
                                   : std::vector<std::string>{});
    if (c.arrives) {
      EXPECT_TRUE(questions.errors.empty()) << "nothing to ask about";
    }
    if (!c.arrives && !c.aborted) {
      ASSERT_EQ(questions.errors.size(), 1u);
      // The recorded question has the form "item|reason", so the source path must come first.
      EXPECT_EQ(questions.errors[0].find(text::FileNameToWide(source)), 0u) << "names the item";
    }
  }
}

// A source goes only once its copy is on the disk; a plain copy leaves
// flushing to the system.
TEST_F(FileOperationTest, FlushesBeforeTheSourceGoes) {
  std::string source = Put(from, "a.wav", "abc");
  EXPECT_TRUE(Run({source}, to, TransferKind::Copy).allDone());
  // A plain copy makes no fsync or folder sync.
  EXPECT_TRUE(fs.log.empty());

  ::unlink((to + "/a.wav").c_str());
  // With renames failing with EXDEV, the move copies the file, and the log must show the file
  // synced, then its folder, and only then the source unlinked.
  fs.crossDevice = true;
  EXPECT_TRUE(Run({source}, to, TransferKind::Move).allDone());
  EXPECT_EQ(fs.log, (std::vector<std::string>{"fsync", "sync folder", "unlink " + source}));
}

TEST_F(FileOperationTest, ErrorNamesTheSystemText) {
  std::string source = Put(from, "a.wav", "x");
  // Both files would fail to create; answering Cancel to the first question stops the run before
  // b.wav is tried.
  fs.createErrno = EACCES;
  questions.error = ErrorAnswer::Cancel;
  shell::TransferReport report = Run({source, Put(from, "b.wav", "y")}, to, TransferKind::Copy);
  EXPECT_TRUE(report.aborted);
  ASSERT_EQ(questions.errors.size(), 1u) << "Cancel stops before the second file";
  EXPECT_NE(questions.errors[0].find(shell::SystemErrorText(EACCES)), std::wstring::npos);
}

TEST_F(FileOperationTest, CopyKeepsBytesModeAndTimeButNotSetuid) {
  std::string name = "caf\xE9 take.wav";  // not UTF-8
  // 3 MiB plus 17 bytes is not a multiple of the 256 KiB chunk, so the last chunk is short.
  std::string source = Put(from, name, Pattern(3 * 1024 * 1024 + 17, 'q'));
  ::chmod(source.c_str(), 04751);
  // The access time is 1000000000 s and the modification time is 1234567890 s plus 123456789 ns;
  // the nanoseconds must survive too.
  struct timespec times[2] = {{1000000000, 0}, {1234567890, 123456789}};
  ::utimensat(AT_FDCWD, source.c_str(), times, 0);

  for (bool crossDevice : {false, true}) {
    fs.crossDevice = crossDevice;
    ::unlink((to + "/" + name).c_str());
    EXPECT_TRUE(Run({source}, to, TransferKind::Copy).allDone());
    struct stat st;
    ASSERT_EQ(::lstat((to + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(ReadAll(to + "/" + name), ReadAll(source));
  }
}

TEST_F(FileOperationTest, SameFileCopiesBesideItselfAndMoveDoesNothing) {
  std::string source = Put(from, "a.wav", "data");
  EXPECT_TRUE(Run({source}, from, TransferKind::Copy).allDone());
  // A second copy beside the same file takes the next free name, "a (copy 2).wav".
  EXPECT_TRUE(Run({source}, from, TransferKind::Copy).allDone());
  std::string link = from + "/b.wav";
  ::link(source.c_str(), link.c_str());  // another name of the same file
  // A hard link is named by the path given, so its copy becomes "b (copy).wav".
  EXPECT_TRUE(Run({link}, from, TransferKind::Copy).allDone());
  EXPECT_EQ(Names(from), (std::vector<std::string>{"a (copy 2).wav", "a (copy).wav", "a.wav",
                                                    "b (copy).wav", "b.wav"}));
  EXPECT_EQ(ReadAll(from + "/a (copy 2).wav"), "data");

  // Moving a file into its own folder changes nothing and raises no conflict question.
  EXPECT_TRUE(Run({source}, from, TransferKind::Move).allDone());
  EXPECT_EQ(ReadAll(source), "data");
  EXPECT_TRUE(questions.conflicts.empty());

  ::mkdir((from + "/kit").c_str(), 0755);
  Put(from + "/kit", "kick", "k");
  EXPECT_TRUE(Run({from + "/kit"}, from, TransferKind::Copy).allDone());
  EXPECT_EQ(ReadAll(from + "/kit (copy)/kick"), "k");
}

TEST_F(FileOperationTest, CopyNameTable) {
  // The count goes before the last extension; a count of 1 gives plain "(copy)", and a name
  // starting with a dot counts as having no extension.
  EXPECT_EQ(shell::CopyName("a.wav", 1), "a (copy).wav");
  EXPECT_EQ(shell::CopyName("a.b.wav", 3), "a.b (copy 3).wav");
  EXPECT_EQ(shell::CopyName("kit", 2), "kit (copy 2)");
  EXPECT_EQ(shell::CopyName(".hidden", 1), ".hidden (copy)");
}

TEST_F(FileOperationTest, FolderIntoItselfOrBelowIsRefused) {
  std::string kit = from + "/kit";
  ::mkdir(kit.c_str(), 0755);
  ::mkdir((kit + "/sub").c_str(), 0755);
  Put(kit, "kick.wav", "k");
  questions.error = ErrorAnswer::Skip;
  for (TransferKind kind : {TransferKind::Copy, TransferKind::Move}) {
    for (const std::string& target : {kit, kit + "/sub"}) {
      questions.errors.clear();
      // Every pairing of kind and target fails with exactly one question, and the checks below
      // show kit left untouched.
      EXPECT_FALSE(Run({kit}, target, kind).allDone());
      EXPECT_EQ(questions.errors.size(), 1u);
    }
  }
  EXPECT_EQ(Names(kit), (std::vector<std::string>{"kick.wav", "sub"}));
  EXPECT_TRUE(Names(kit + "/sub").empty());
}

TEST_F(FileOperationTest, ConflictAnswers) {
  // 700 KiB takes three chunks of at most 256 KiB, so a run over the whole file calls onChunk at
  // least twice.
  std::string source = Put(from, "a.wav", Pattern(700 * 1024, 'n'));
  Put(to, "a.wav", "old");
  questions.conflict = ConflictAnswer::Skip;
  shell::TransferReport report = Run({source}, to, TransferKind::Move);
  EXPECT_EQ(report.skipped, 1);
  EXPECT_EQ(report.done, 0);
  EXPECT_FALSE(report.allDone()) << "a skipped file did not arrive";
  EXPECT_EQ(ReadAll(to + "/a.wav"), "old");
  EXPECT_TRUE(Exists(source));

  questions.conflict = ConflictAnswer::Cancel;
  EXPECT_TRUE(Run({source}, to, TransferKind::Copy).aborted);
  EXPECT_EQ(ReadAll(to + "/a.wav"), "old");

  // Replace: the old file stays readable until the new one is complete,
  // and a failure while copying keeps it.
  questions.conflict = ConflictAnswer::Replace;
  std::vector<std::string> seen;
  // The target is read at every chunk; it must still hold "old", so new bytes never overwrite it
  // before the copy is complete.
  fs.onChunk = [&] { seen.push_back(ReadAll(to + "/a.wav")); };
  // The fs counter still holds bytes from earlier runs, so the first chunk already passes 307200
  // and fails; Skip keeps the old target.
  fs.failAtByte = 300 * 1024;
  questions.error = ErrorAnswer::Skip;
  EXPECT_FALSE(Run({source}, to, TransferKind::Copy).allDone());
  EXPECT_EQ(ReadAll(to + "/a.wav"), "old");
  fs.failAtByte = -1;
  // The next run is a cross-device Move that has to copy, with Replace answered.
  fs.crossDevice = true;
  EXPECT_TRUE(Run({source}, to, TransferKind::Move).allDone());
  for (const std::string& s : seen) EXPECT_EQ(s, "old");
  EXPECT_GE(seen.size(), 2u);
  EXPECT_EQ(ReadAll(to + "/a.wav"), Pattern(700 * 1024, 'n'));
  EXPECT_FALSE(Exists(source));
  // Only a.wav is in B, so no temporary survived either run.
  EXPECT_EQ(Names(to), std::vector<std::string>{"a.wav"});
}

TEST_F(FileOperationTest, FoldersMergeLinksStayLinksSpecialFilesAreSkipped) {
  std::string kit = from + "/kit";
  ::mkdir(kit.c_str(), 0755);
  ::mkdir((kit + "/deep").c_str(), 0700);
  Put(kit, "kick.wav", "kick");
  Put(kit + "/deep", "snare.wav", "snare");
  ::symlink("kick.wav", (kit + "/latest").c_str());
  ASSERT_EQ(::mkfifo((kit + "/pipe").c_str(), 0600), 0);
  ::mkdir((to + "/kit").c_str(), 0755);
  Put(to + "/kit", "hat.wav", "hat");  // already there: merged with

  for (TransferKind kind : {TransferKind::Copy, TransferKind::Move}) {
    SCOPED_TRACE(kind == TransferKind::Copy ? "copy" : "cross-device move");
    // The move runs with renames failing with EXDEV, so the folder is walked item by item instead
    // of renamed whole.
    fs.crossDevice = kind == TransferKind::Move;
    questions.conflict = ConflictAnswer::Replace;
    shell::TransferReport report = Run({kit}, to, kind);
    EXPECT_FALSE(report.aborted);
    EXPECT_EQ(report.skipped, kind == TransferKind::Copy ? 1 : 2) << "the FIFO, then the folder it keeps";
    EXPECT_EQ(Names(to + "/kit"),
              (std::vector<std::string>{"deep", "hat.wav", "kick.wav", "latest"}));
    EXPECT_EQ(ReadAll(to + "/kit/deep/snare.wav"), "snare");
    char target[64] = {};
    // The link is recreated as a link whose text stays the relative "kick.wav".
    ASSERT_GT(::readlink((to + "/kit/latest").c_str(), target, sizeof target), 0);
    EXPECT_STREQ(target, "kick.wav");
  }
  // The move left only what it could not take: the FIFO in its folder.
  EXPECT_EQ(Names(kit), std::vector<std::string>{"pipe"});
}

TEST_F(FileOperationTest, MoveWithinFileSystemRenamesFoldersWhole) {
  std::string kit = from + "/kit";
  ::mkdir(kit.c_str(), 0755);
  Put(kit, "kick.wav", "kick");
  struct stat before, after;
  ::lstat((kit + "/kick.wav").c_str(), &before);
  EXPECT_TRUE(Run({kit}, to, TransferKind::Move).allDone());
  ::lstat((to + "/kit/kick.wav").c_str(), &after);
  // The same inode shows the move renamed the folder rather than copying its contents.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_FALSE(Exists(kit));
}

}  // namespace
