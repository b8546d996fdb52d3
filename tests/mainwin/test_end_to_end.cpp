// The real program as a user's session would run it, headless: it starts,
// takes a second start's file over, saves its window and resume point when
// the session ends it with SIGTERM, and restores the window the next time.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <memory>
#include <string>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "support/TestSupport.h"

namespace {

// Each test gets its own temporary tree with home, data, config and run folders, and every started
// process has its environment pointed there, so the stored settings and the hand-over socket land
// inside that tree.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"home", "data", "config", "run"})
      QDir().mkpath(QString::fromStdString(dir_.File(sub)));
    // The runtime folder is made owner-only (0700), as the XDG base directory spec asks of
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(QString::fromStdString(dir_.File("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  // The start is checked with EXPECT, not ASSERT, so the caller always gets the process back.
  // ForwardedChannels sends the child's output into the test's own output. The offscreen platform
  // lets the window run without a display.
  std::unique_ptr<QProcess> Start(const QStringList& args) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(dir_.File("home")));
    env.insert("XDG_DATA_HOME", QString::fromStdString(dir_.File("data")));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir_.File("config")));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_.File("run")));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QV_AUDIO_OUTPUT", "null");
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(QString::fromStdString(dir_.path()));
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(QStringLiteral(QUORVEL_EXE), args);
    EXPECT_TRUE(p->waitForStarted(10000));
    return p;
  }

  // The running instance answers hand-overs once its socket exists.
  bool WaitForSocket() {
    const QString socket = QString::fromStdString(dir_.File("run/quorvel/QuorvelWnd"));
    // This polls every 20 ms for up to 30 seconds. It returns false only when the socket never
    // appeared in that time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (QFile::exists(socket)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // The result is the exit code after a normal exit, -1 if the process has not finished within 30
  // seconds, and -2 after a crash. Comparing it with 0 therefore also catches a hang or a crash.
  static int EndWithSigterm(QProcess& p) {
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    if (!p.waitForFinished(30000)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  }

  // The value is returned as "type:value": an integer 704 reads "integer:704", and a missing row
  // or a database that won't open reads "<absent>". Without SQLITE_OPEN_CREATE, a missing file is
  // not created.
  std::string Setting(const char* name) const {
    const std::string db = dir_.File("data/Zolvat/Quorvel Ridiv/config-2.db");
    sqlite3* handle = nullptr;
    std::string out = "<absent>";
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(handle, "SELECT typeof(value) || ':' || IFNULL(value, '') FROM config WHERE name = ?", -1,
                         &stmt, nullptr);
      sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC);
      if (sqlite3_step(stmt) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      sqlite3_finalize(stmt);
    }
    // This close sits outside the if because sqlite3_open_v2 can hand back a handle even when it
    // fails. Closing nullptr does nothing.
    sqlite3_close(handle);
    return out;
  }

  void SetSetting(const char* name, int value) const {
    const std::string db = dir_.File("data/Zolvat/Quorvel Ridiv/config-2.db");
    sqlite3* handle = nullptr;
    // A failed ASSERT here only leaves this helper; the test itself goes on.
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(handle, "INSERT OR REPLACE INTO config (name, value) VALUES (?, ?)", -1,
                       &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC);
    sqlite3_bind_int(stmt, 2, value);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
  }

  testsupport::TempDir dir_;
};

TEST_F(EndToEnd, StartsTakesAHandOverSavesOnSigtermAndRestoresNextTime) {
  // The temporary folder is also each process's working directory, so the relative "a.wav" given
  // to the second start names this file.
  dir_.Write("a.wav", "RIFF");
  auto first = Start({});
  ASSERT_TRUE(WaitForSocket());

  // A second start with a relative path hands it over and ends with 3.
  auto second = Start({QStringLiteral("a.wav")});
  ASSERT_TRUE(second->waitForFinished(20000));
  EXPECT_EQ(second->exitCode(), 3);

  // The first instance must still be running here, since the hand-over left it alive. The settings
  // are read only after it has ended.
  EXPECT_EQ(EndWithSigterm(*first), 0);
  EXPECT_EQ(Setting("window.actual_width"), "integer:704");
  EXPECT_EQ(Setting("window.maximized"), "integer:0");
  EXPECT_EQ(Setting("startup.resume_state"), "integer:0");
  EXPECT_EQ(Setting("startup.resume_fract_pos"), "real:0.0");

  // The next start restores what is stored: it saves the same again.
  SetSetting("window.remember_position", 1);
  SetSetting("window.actual_left", 30);
  SetSetting("window.actual_top", 40);
  SetSetting("window.actual_width", 650);
  SetSetting("window.actual_height", 450);
  auto third = Start({});
  ASSERT_TRUE(WaitForSocket());
  EXPECT_EQ(EndWithSigterm(*third), 0);
  EXPECT_EQ(Setting("window.actual_left"), "integer:30");
  EXPECT_EQ(Setting("window.actual_top"), "integer:40");
  EXPECT_EQ(Setting("window.actual_width"), "integer:650");
  EXPECT_EQ(Setting("window.actual_height"), "integer:450");
}

}  // namespace
