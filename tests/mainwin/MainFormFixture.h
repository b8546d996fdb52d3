// The process a main-window test runs in: one application object, one
// message dispatcher, the null audio output, offscreen Qt, and per test a
// fresh data folder with its databases open. Tests reach the window's
// components by object name through Ui(). Include it from exactly one
// source file of a test program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QTest>

#include "app/Boot.h"
#include "core/SharedObjects.h"
#include "core/TextCodec.h"
#include "mainwin/Caption.h"
#include "platform/desktop/MprisService.h"
#include "platform/forms/DialogRecorder.h"
#include "platform/forms/Forms.h"
#include "platform/messages/AppMessages.h"
#include "platform/qvlib/QvLib.h"
#include "platform/threads/Thread.h"
#include "support/MainWindowDriver.h"
#include "support/TestSupport.h"

using namespace core;
using namespace desktop;
using namespace forms;
using namespace qvlib;
using namespace app;
using namespace mainwin;

// Weak: every file of the window's test program includes this header.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libfreetype.so\n";
}

namespace mainwintest {

class AppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // A death test's child process inherits the parent's home and settings
    // and never runs its destructors: it makes no folder of its own.
    if (GTEST_FLAG_GET(internal_run_death_test).empty()) SetUpHome();
    static int argc = 1;
    static char name[] = "quorvel_mainwin_test";
    static char* argv[] = {name, nullptr};
    app_ = new TApplication(argc, argv);
    app_->setApplicationName(QStringLiteral("Quorvel"));
    threads::SetMainThread();
    dispatcher_ = new messages::MessageDispatcher();
    // No desktop bus: the window's media controls stay off in tests.
    SetMprisBusAddress(QString());
    int version = 0;
    qvlib_init(&version);
  }
  void TearDown() override {
    delete dispatcher_;
    delete app_;
  }

 private:
  // One 800 x 600 screen, a fresh home, silent audio.
  void SetUpHome() {
    home_.emplace();
    const std::string screens = home_->Write(
        "screens.json",
        R"({"screens": [{"name": "S1", "x": 0, "y": 0, "width": 800, "height": 600,)"
        R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).c_str(), 1);
    ::setenv("QV_AUDIO_OUTPUT", "null", 1);
    ::setenv("HOME", home_->path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home_->File("config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home_->path().c_str(), 1);
  }

  std::optional<testsupport::TempDir> home_;
  TApplication* app_ = nullptr;
  messages::MessageDispatcher* dispatcher_ = nullptr;
};

inline ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// A fresh data folder with the five databases open, the global events
// cleared and the hooks empty.
class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
    ResetBootStateForTesting();
    ASSERT_TRUE(OpenConfigStorage()) << text::WideToUtf8(GetStorageOpenError());
    ASSERT_TRUE(OpenStorages()) << text::WideToUtf8(GetStorageOpenError());
    ResetGlobalEvents();
    mainwin::ResetBuildDateForTesting();
    GetMainFormHooks() = {};
    GetMainFormHooks().checkpoint = [this](std::string_view what) {
      checkpoints_.emplace_back(what);
    };
    Application->ClearTerminated();
    Application->ShowMainForm = true;
  }
  void TearDown() override {
    DestroyForm();
    GetMainFormHooks() = {};
    CloseConfigStorage();
    CloseStorages();
    ResetBootStateForTesting();
    ResetGlobalEvents();
  }

  static void ResetGlobalEvents() {
    for (int i = 0; i < kGlobalEventCount; ++i) GetGlobalEvent(i).Reset();
  }

  TfrmMain* CreateForm() {
    form_ = new TfrmMain();
    Application->SetMainForm(form_);
    return form_;
  }
  // The form made, shown and active, as a user's start leaves it.
  TfrmMain& ShowActiveForm() {
    TfrmMain& form = *CreateForm();
    form.Show();
    form.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form, 5000));
    return form;
  }
  // The driver of the form CreateForm made: its components by object name,
  // real presses, keys and wheel turns.
  testsupport::MainWindowDriver& Ui() const {
    EXPECT_NE(form_, nullptr);
    if (!ui_ || &ui_->form() != form_) ui_.emplace(*form_);
    return *ui_;
  }
  // The menu button's menu opened, as a press on the button opens it (its
  // marks are set then), and closed again.
  void OpenAndCloseMainMenu() const {
    Ui().Get<TPopupMenu>("pmMenuButton")->Popup(0, 0);
    testsupport::WindowDriver::CloseMenus();
  }
  void CloseForm() {
    if (form_) form_->Close();
  }
  void DestroyForm() {
    if (!form_) return;
    if (!form_->FatalClose() && !GetGlobalEvent(kEventQuit).IsSet()) form_->Close();
    Application->SetMainForm(nullptr);
    ui_.reset();
    delete form_;
    form_ = nullptr;
  }
  // Runs the form's life: close, then destruction, as the entry does.
  void CloseAndDestroy() {
    CloseForm();
    DestroyForm();
  }
  std::string DataFile(const std::string& name) const {
    return text::FileNameFromWide(GetDataFolder()) + "/" + name;
  }
  int IndexOf(const std::string& checkpoint) const {
    for (size_t i = 0; i < checkpoints_.size(); ++i)
      if (checkpoints_[i] == checkpoint) return static_cast<int>(i);
    return -1;
  }

  testsupport::TempDir data_;
  formstest::DialogRecorder boxes_;
  TfrmMain* form_ = nullptr;
  mutable std::optional<testsupport::MainWindowDriver> ui_;
  std::vector<std::string> checkpoints_;
};

}  // namespace mainwintest
