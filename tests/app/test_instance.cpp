// Two processes on a private runtime folder: the helper program plays the
// running instance and the second start.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/SingleInstance.h"
#include "platform/process/InstanceLock.h"
#include "storage/StorageTestUtil.h"
#include "support/CoreTestApp.h"
#include "support/TestSupport.h"

namespace {

constexpr int kWaitMs = 20000;

using testsupport_qt::EnsureCoreApp;

class TwoProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApp();
    folder_ = dir_.path() + "/quorvel/";
  }

  std::unique_ptr<QProcess> Start(const QStringList& args, const QString& answer = {},
                                  const QString& cwd = {}, const QString& closeWaitMs = {}) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_.path()));
    env.insert("HOME", QString::fromStdString(dir_.path()));
    env.insert("XDG_DATA_HOME", QString::fromStdString(dir_.File("data")));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("QV_TEST_ANSWER");
    env.remove("QV_TEST_BUSY_MS");
    if (!answer.isEmpty()) env.insert("QV_TEST_ANSWER", answer);
    if (!closeWaitMs.isEmpty()) env.insert("QV_TEST_CLOSE_WAIT_MS", closeWaitMs);
    if (!busyMs_.isEmpty()) env.insert("QV_TEST_BUSY_MS", busyMs_);
    p->setProcessEnvironment(env);
    if (!cwd.isEmpty()) p->setWorkingDirectory(cwd);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QV_INSTANCE_HELPER, args);
    EXPECT_TRUE(p->waitForStarted(kWaitMs));
    return p;
  }

  // Reads lines until one equals `line`; everything read is kept.
  bool WaitForLine(QProcess& p, std::string& seen, const std::string& line) {
    return WaitForPrefix(p, seen, line, true);
  }
  // Reads lines until one starts with `prefix`; false when the process
  // ended (or kWaitMs passed) first.
  static bool WaitForPrefix(QProcess& p, std::string& seen, const std::string& prefix,
                            bool whole = false) {
    for (;;) {
      while (p.canReadLine()) {
        const std::string got = p.readLine().trimmed().toStdString();
        seen += got + "\n";
        if (whole ? got == prefix : got.rfind(prefix, 0) == 0) return true;
      }
      if (!p.waitForReadyRead(kWaitMs)) return false;
    }
  }

  // Ended, by now or within kWaitMs (waitForFinished alone says false for a
  // process already seen to end).
  static bool Ended(QProcess& p) {
    return p.state() == QProcess::NotRunning || p.waitForFinished(kWaitMs);
  }

  // A line for a box that waits on standard input.
  static void Answer(QProcess& p, const char* answer) {
    p.write((std::string(answer) + "\n").c_str());
    p.waitForBytesWritten(kWaitMs);
  }

  static int EndWithSigterm(QProcess& p) {
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    if (!p.waitForFinished(kWaitMs)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  }

  // The settings file the boot helper's data folder holds, with one row.
  std::string MakeSettingsFile() {
    const std::string folder = dir_.File("data/Zolvat/Quorvel Ridiv");
    std::filesystem::create_directories(folder);
    storagetest::RawDb db(folder + "/config-2.db");
    EXPECT_TRUE(storagetest::RawExec(
        db.get(),
        "CREATE TABLE [config] ([name] TEXT NOT NULL, [value] BLOB, PRIMARY KEY "
        "([name]) ); INSERT INTO config VALUES ('kept', 42);"));
    return folder + "/config-2.db";
  }

  std::unique_ptr<QProcess> StartHolder(const char* mode) {
    auto holder = Start({"hold", mode});
    std::string seen;
    EXPECT_TRUE(WaitForLine(*holder, seen, "ready")) << seen;
    return holder;
  }

  // Runs a second start to its end; its output in `out`, its status back.
  int RunSecond(const QStringList& args, std::string& out, const QString& answer = {},
                const QString& cwd = {}, const QString& closeWaitMs = {}) {
    auto second = Start(QStringList{"second"} + args, answer, cwd, closeWaitMs);
    EXPECT_TRUE(second->waitForFinished(kWaitMs));
    out = second->readAllStandardOutput().toStdString();
    return second->exitStatus() == QProcess::NormalExit ? second->exitCode() : -1;
  }

  testsupport::TempDir dir_;
  std::string folder_;
  QString busyMs_;  // the settings file's busy timeout in boot starts
};

TEST_F(TwoProcesses, SecondStartHandsOverAnAbsolutePathAndEnds) {
  auto holder = StartHolder("listen");
  ASSERT_EQ(::mkdir(dir_.File("cwd").c_str(), 0700), 0);
  std::string out;
  EXPECT_EQ(RunSecond({"music/a b.flac", "--exit-after-peak-scan"}, out, {},
                      QString::fromStdString(dir_.File("cwd"))),
            3);
  EXPECT_EQ(out, "end\n") << "no question box";

  std::string seen;
  ASSERT_TRUE(WaitForLine(*holder, seen, "exit-flag 1")) << seen;
  const std::string path = dir_.File("cwd") + "/music/a b.flac";
  EXPECT_EQ(seen, "activate\ncopydata 1 \"" + std::string(QV_INSTANCE_HELPER) + "\" \"" + path +
                      "\" \"--exit-after-peak-scan\"\npath " + path + "\nexit-flag 1\n");
  holder->kill();
  holder->waitForFinished(kWaitMs);
}

TEST_F(TwoProcesses, AKilledHoldersLockIsFreeAtOnce) {
  auto holder = StartHolder("deaf");
  EXPECT_EQ(process::InstanceLock(folder_).state(), process::InstanceLock::State::Busy);
  ::kill(static_cast<pid_t>(holder->processId()), SIGKILL);
  ASSERT_TRUE(holder->waitForFinished(kWaitMs));
  EXPECT_TRUE(process::InstanceLock(folder_).held());
}

// The lock is held but nobody listens (the other instance has no window
// yet, or hangs before it): the user is asked.
TEST_F(TwoProcesses, QuestionBoxNoRunsBesideYesClosesTheOther) {
  auto holder = StartHolder("deaf");
  std::string out;
  EXPECT_EQ(RunSecond({"/m/a.flac"}, out, "no"), 0);
  EXPECT_EQ(out,
            "box: Quorvel Startup | Quorvel is already open. Try to close the other instance?\n"
            "run\n");
  EXPECT_EQ(holder->state(), QProcess::Running);

  // Time enough for its close on a loaded machine: a kill would show below.
  EXPECT_EQ(RunSecond({"/m/a.flac"}, out, "yes", {}, "60000"), 3);
  std::string seen;
  EXPECT_TRUE(WaitForLine(*holder, seen, "signal 15")) << "closed by SIGTERM, not killed";
  ASSERT_TRUE(holder->waitForFinished(kWaitMs));
  EXPECT_EQ(holder->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(holder->exitCode(), 0);
}

TEST_F(TwoProcesses, YesKillsOnceAHolderThatIgnoresTheRequest) {
  auto holder = StartHolder("stubborn");
  std::string out;
  EXPECT_EQ(RunSecond({}, out, "yes", {}, "200"), 3);
  ASSERT_TRUE(holder->waitForFinished(kWaitMs));
  EXPECT_EQ(holder->exitStatus(), QProcess::CrashExit);
}

TEST_F(TwoProcesses, YesSignalsOnlyAProcessOfThisProgram) {
  // This test program holds the lock: its executable is not the helper's.
  ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
  process::InstanceLock ours(folder_);
  ASSERT_TRUE(ours.held());
  std::string out;
  EXPECT_EQ(RunSecond({}, out, "yes"), 3);
  EXPECT_TRUE(ours.held()) << "still alive and holding";
}

TEST_F(TwoProcesses, AListenerThatNeverReadsHangsNoStart) {
  auto holder = StartHolder("unread");
  std::string out;
  EXPECT_EQ(RunSecond({"/m/a.flac"}, out), 3);
  EXPECT_EQ(out, "end\n") << "connected: no question";
  holder->kill();
  holder->waitForFinished(kWaitMs);
}

// ---- The entry ------------------------------------------------------------------

TEST_F(TwoProcesses, EntryClosesTheFormOnSigtermAfterTheDatabases) {
  auto entry = Start({"entry", "run"});
  std::string seen;
  ASSERT_TRUE(WaitForLine(*entry, seen, "form built")) << seen;
  ::kill(static_cast<pid_t>(entry->processId()), SIGTERM);
  ASSERT_TRUE(entry->waitForFinished(kWaitMs));
  EXPECT_EQ(entry->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(entry->exitCode(), 0);
  seen += entry->readAllStandardOutput().toStdString();
  EXPECT_EQ(seen, "form built\ndatabases closed\nform destroyed\n");
}

// A logout while the start-up error box waits for an answer: the box goes,
// the process ends with the status of the failed start.
TEST_F(TwoProcesses, SigtermClosesTheStartupErrorBoxAndEndsWithStatusOne) {
  auto entry = Start({"entry", "boxfail"});
  std::string seen;
  ASSERT_TRUE(WaitForLine(*entry, seen, "box up: Quorvel Startup Error")) << seen;
  ::kill(static_cast<pid_t>(entry->processId()), SIGTERM);
  ASSERT_TRUE(entry->waitForFinished(kWaitMs)) << "the box held the process";
  EXPECT_EQ(entry->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(entry->exitCode(), 1);
  seen += entry->readAllStandardOutput().toStdString();
  EXPECT_EQ(seen, "box up: Quorvel Startup Error\nbox closed\ndatabases closed\n");
}

TEST_F(TwoProcesses, AnExceptionEscapingTheEntryIsStatusOne) {
  auto entry = Start({"entry", "throw"});
  ASSERT_TRUE(entry->waitForFinished(kWaitMs));
  EXPECT_EQ(entry->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(entry->exitCode(), 1);
  EXPECT_EQ(entry->readAllStandardOutput().toStdString(),
            "databases closed\nbox: Quorvel | the form could not be built\n");
}

// ---- Starts with their settings file --------------------------------------------

// Two starts at a damaged settings file: only the start that holds the
// instance lock asks about it, the other hands over without a question, so
// the new file the first one made is never set aside by the second.
TEST_F(TwoProcesses, TwoStartsAtADamagedSettingsFileAskOnceAndKeepTheNewFile) {
  const std::string file = MakeSettingsFile();
  std::string damaged = storagetest::FileBytes(file);
  damaged.replace(0, 16, "not a database!!");
  { std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged; }

  auto first = Start({"boot", "/m/a.flac"}, "stdin");
  std::string firstSeen;
  ASSERT_TRUE(WaitForPrefix(*first, firstSeen, "box: Quorvel Startup Error")) << firstSeen;
  auto second = Start({"boot", "/m/b.flac"}, "stdin");
  std::string secondSeen;
  const bool secondAsked = WaitForPrefix(*second, secondSeen, "box: ");
  Answer(*first, "yes");
  ASSERT_TRUE(WaitForLine(*first, firstSeen, "saved")) << firstSeen;
  EXPECT_NE(firstSeen.find(file + ": file is not a database"), std::string::npos) << firstSeen;
  if (secondAsked) Answer(*second, "yes");
  ASSERT_TRUE(Ended(*second));
  secondSeen += second->readAllStandardOutput().toStdString();
  EXPECT_FALSE(secondAsked) << secondSeen;
  EXPECT_EQ(second->exitCode(), 3) << secondSeen;
  ASSERT_TRUE(WaitForPrefix(*first, firstSeen, "copydata ")) << firstSeen;
  EXPECT_NE(firstSeen.find("/m/b.flac"), std::string::npos) << firstSeen;
  EXPECT_EQ(EndWithSigterm(*first), 0);

  // One file set aside, the damaged one byte for byte; the new one holds
  // what the window stored.
  std::vector<std::string> aside;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
    if (entry.path().filename().string().rfind("config-2.db.damaged-", 0) == 0)
      aside.push_back(entry.path().string());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(storagetest::FileBytes(aside[0]), damaged);
  storagetest::RawDb db(file);
  EXPECT_EQ(storagetest::RawInt(db.get(), "SELECT value FROM config WHERE name = 'test.window';"),
            1);
}

// Another process holds the settings file past the busy timeout while an
// instance runs: the start hands its file over and shows no box.
TEST_F(TwoProcesses, ASettingsFileHeldElsewhereHandsOverWithoutABox) {
  const std::string file = MakeSettingsFile();
  auto holder = StartHolder("listen");
  storagetest::RawDb other(file);
  ASSERT_TRUE(storagetest::RawExec(other.get(), "BEGIN EXCLUSIVE;"));
  busyMs_ = "200";
  auto start = Start({"boot", "/m/c.flac"});
  ASSERT_TRUE(start->waitForFinished(kWaitMs));
  const std::string out = start->readAllStandardOutput().toStdString();
  EXPECT_EQ(start->exitCode(), 3) << out;
  EXPECT_EQ(out, "") << "no box, no window";
  std::string seen;
  ASSERT_TRUE(WaitForPrefix(*holder, seen, "copydata ")) << seen;
  EXPECT_NE(seen.find("/m/c.flac"), std::string::npos) << seen;
  storagetest::RawExec(other.get(), "ROLLBACK;");
  EXPECT_EQ(storagetest::RawInt(other.get(), "SELECT value FROM config WHERE name = 'kept';"), 42);
  holder->kill();
  holder->waitForFinished(kWaitMs);
}

// A burst of starts on a data folder none of them has made yet: one of them
// becomes the window and every other hands its file over to it; none shows
// a box or ends with status 1.
TEST_F(TwoProcesses, ABurstOfStartsHandsEveryFileToTheOneWindow) {
  constexpr int kStarts = 20;
  std::vector<std::unique_ptr<QProcess>> starts;
  for (int i = 0; i < kStarts; ++i)
    starts.push_back(Start({"boot", QStringLiteral("/m/f%1.flac").arg(i)}));
  int window = -1;
  std::string windowSeen;
  std::set<std::string> handedOver;
  for (int i = 0; i < kStarts; ++i) {
    SCOPED_TRACE(i);
    std::string seen;
    if (WaitForPrefix(*starts[i], seen, "window ")) {
      EXPECT_EQ(window, -1) << "a second window";
      window = i;
      windowSeen = seen;
      continue;
    }
    ASSERT_TRUE(Ended(*starts[i]));
    seen += starts[i]->readAllStandardOutput().toStdString();
    EXPECT_EQ(starts[i]->exitCode(), 3) << seen;
    EXPECT_EQ(seen, "") << "no box";
    handedOver.insert("/m/f" + std::to_string(i) + ".flac");
  }
  ASSERT_NE(window, -1);
  EXPECT_EQ(handedOver.size(), static_cast<size_t>(kStarts - 1));
  EXPECT_NE(windowSeen.find("/m/f" + std::to_string(window) + ".flac"), std::string::npos);
  // Each file handed over reaches the window.
  std::set<std::string> received;
  while (received.size() < handedOver.size() &&
         WaitForPrefix(*starts[window], windowSeen, "copydata ")) {
    for (const std::string& f : handedOver)
      if (windowSeen.find(f + "\"") != std::string::npos) received.insert(f);
  }
  EXPECT_EQ(received, handedOver) << windowSeen;
  EXPECT_EQ(EndWithSigterm(*starts[window]), 0);
}

}  // namespace
