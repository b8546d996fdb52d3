// Two processes on a private runtime folder: the helper program plays the
// running instance and the second start.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <memory>
#include <string>

#include "app/SingleInstance.h"
#include "platform/process/InstanceLock.h"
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
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("QV_TEST_ANSWER");
    if (!answer.isEmpty()) env.insert("QV_TEST_ANSWER", answer);
    if (!closeWaitMs.isEmpty()) env.insert("QV_TEST_CLOSE_WAIT_MS", closeWaitMs);
    p->setProcessEnvironment(env);
    if (!cwd.isEmpty()) p->setWorkingDirectory(cwd);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QV_INSTANCE_HELPER, args);
    EXPECT_TRUE(p->waitForStarted(kWaitMs));
    return p;
  }

  // Reads lines until one equals `line`; everything read is kept.
  bool WaitForLine(QProcess& p, std::string& seen, const std::string& line) {
    for (;;) {
      while (p.canReadLine()) {
        const std::string got = p.readLine().trimmed().toStdString();
        seen += got + "\n";
        if (got == line) return true;
      }
      if (!p.waitForReadyRead(kWaitMs)) return false;
    }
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

}  // namespace
