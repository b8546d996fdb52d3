// The jog/shuttle controller: its button table, the callback's gate on the
// main window, and the library binding against a fake vendor library.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTest>
#include <filesystem>
#include <vector>

#include "commands/Actions.h"
#include "commands/ShuttleController.h"
#include "core/SharedObjects.h"
#include "core/TextCodec.h"
#include "platform/messages/AppMessages.h"
#include "support/QtTestApp.h"
#include "support/TestSupport.h"

using namespace core;
using namespace commands;

namespace {

namespace fs = std::filesystem;

// One event for ShuttleActionFor and what it should yield. id 0 means no action is expected. flags
// is compared only when id is non-zero. kind selects the button table: kinds 1, 2 and 3 map
// differently below, and kind 4 maps nothing.
struct Step {
  std::uint32_t code;
  bool pressed;
  std::uint16_t kind;
  int id;     // expected action, 0 none
  int flags;  // expected key 6
};

// A single ShuttleFlags lives across all steps, so a modifier press in one step changes how later
// steps map. Examples are 65 for shift, and 73 or 74 for jog. SCOPED_TRACE tags any failure with
// the step index and the code.
void RunSteps(const std::vector<Step>& steps) {
  ShuttleFlags flags;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE(testing::Message() << "step " << i << " code " << s.code);
    const QueuedAction a = ShuttleActionFor(flags, s.code, s.pressed, s.kind);
    EXPECT_EQ(a.id, s.id);
    if (s.id) {
      EXPECT_EQ(a.flags, s.flags);
    }
  }
}

// Table-mapped presses expect this flag. Jog-wheel steps, codes 0 and 1 while jog mode is on,
// expect flags 0.
constexpr int kBeep = kActFlagFromController;

// In kind 1, pressing 65 sets shift and queues nothing. While shift is held, 68, 64, 66 and 67
// give browser next, browser previous, play and stop. Once 65 is released, the same codes give
// playlist next, playlist previous, pause toggle and mute toggle. Codes 73 and 0 give nothing in
// this kind.
TEST(ShuttleTable, ShiftSelectsTheBrowserRow) {
  RunSteps({{68, true, 1, kActPlaylistPlayNext, kBeep},
            {65, true, 1, 0, 0},  // shift held
            {68, true, 1, kActBrowserPlayNext, kBeep},
            {64, true, 1, kActBrowserPlayPrevious, kBeep},
            {66, true, 1, kActPlay, kBeep},
            {67, true, 1, kActStop, kBeep},
            {65, false, 1, 0, 0},  // shift released
            {68, true, 1, kActPlaylistPlayNext, kBeep},
            {64, true, 1, kActPlaylistPlayPrevious, kBeep},
            {66, true, 1, kActPauseToggle, kBeep},
            {67, true, 1, kActMuteToggle, kBeep},
            {73, true, 1, 0, 0},
            {0, true, 1, 0, 0}});
}

// Code 0 is dead until jog mode is on. Pressing 74 in kind 3 turns jog on and also queues playlist
// next with the beep flag. After that, 0 steps back and 1 steps forward, both without the flag.
// Releasing 74 turns jog off again. In kind 2, 73 plays the same role but queues previous. Kind 3
// maps 65 to 68 straight to play, pause, stop and browser previous/next, with no shift involved.
TEST(ShuttleTable, JogModeStepsWithoutTheBeep) {
  RunSteps({{0, true, 3, 0, 0},  // no jog mode yet
            {74, true, 3, kActPlaylistPlayNext, kBeep},
            {0, true, 3, kActPlaylistPlayPrevious, 0},
            {1, true, 3, kActPlaylistPlayNext, 0},
            {1, false, 3, 0, 0},
            {74, false, 3, 0, 0},  // jog mode off
            {0, true, 3, 0, 0},
            {73, true, 2, kActPlaylistPlayPrevious, kBeep},
            {1, true, 2, kActPlaylistPlayNext, 0},
            {73, false, 2, 0, 0},
            {65, true, 3, kActPlay, kBeep},
            {66, true, 3, kActPauseToggle, kBeep},
            {67, true, 3, kActStop, kBeep},
            {64, true, 3, kActBrowserPlayPrevious, kBeep},
            {68, true, 3, kActBrowserPlayNext, kBeep},
            {99, true, 3, 0, 0},
            {68, true, 4, 0, 0}});  // unknown kind
}

// Codes 65, 73 and 74 are left out: the tests above show their releases clearing shift or jog.
// Every other release here must queue nothing and leave both flags alone.
TEST(ShuttleTable, ReleasesQueueNothing) {
  for (std::uint32_t code : {0u, 1u, 64u, 66u, 67u, 68u, 99u}) {
    for (std::uint16_t kind : {1, 2, 3}) {
      ShuttleFlags flags;
      // Presetting the flag that each kind uses lets the checks below catch a release that wrongly
      // clears it.
      flags.shift = kind == 1;
      flags.jog = kind != 1;
      EXPECT_EQ(ShuttleActionFor(flags, code, false, kind).id, 0);
      EXPECT_EQ(flags.shift.load(), kind == 1);
      EXPECT_EQ(flags.jog.load(), kind != 1);
    }
  }
}

// A copy of a fake library in a folder laid out like an installation.
class ShuttleLibrary : public ::testing::Test {
 protected:
  // The pending queue, the main-ready and quit events, and the shuttle flags are process-wide.
  // They are reset here so one test's presses cannot leak into the next. The MainWindow target
  // counts WM_MAIN_PROCESS_ACTIONS messages, which gives tests a wake-up they can wait on.
  void SetUp() override {
    testsupport_qt::EnsureApp();
    GetPendingActions().Clear();
    GetGlobalEvent(kEventMainReady).Reset();
    GetGlobalEvent(kEventQuit).Reset();
    GetShuttleFlags().shift = false;
    GetShuttleFlags().jog = false;
    dispatcher_ = std::make_unique<messages::MessageDispatcher>();
    dispatcher_->RegisterTarget(messages::MessageTarget::MainWindow, nullptr,
                                [this](const messages::AppMessage& m) {
                                  if (m.message == messages::WM_MAIN_PROCESS_ACTIONS) ++wakeUps_;
                                  return intptr_t(0);
                                });
  }
  // Leaving main-ready reset means the next test starts with the callback's gate closed.
  void TearDown() override {
    GetPendingActions().Clear();
    GetGlobalEvent(kEventMainReady).Reset();
  }

  // Creates any missing parent folders, then copies the file in. copy_file with default options
  // throws if the target already exists. The returned full path is what Control later looks up.
  std::string Install(const char* source, const std::string& relative) {
    const fs::path target = fs::path(dir_.path()) / relative;
    fs::create_directories(target.parent_path());
    fs::copy_file(source, target);
    return target.string();
  }
  // The temp folder in wide form, passed to ShuttleSDKDLL as the installation folder that Open
  // searches.
  std::wstring Dir() const { return text::FileNameToWide(dir_.path()); }

  // RTLD_NOLOAD returns a handle only for a library that is already loaded. This reaches the copy
  // that ShuttleSDKDLL opened instead of loading a second one. dlclose drops just the reference
  // this call added, so fn stays usable while the wrapper holds the library.
  template <class Fn>
  static Fn Control(const std::string& path, const char* name) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr);
    Fn fn = handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
    if (handle) dlclose(handle);
    return fn;
  }
  // The fake's call log as one string of ';'-ended entries, or "" if the entry point is absent.
  static std::string Log(const std::string& path) {
    auto log = Control<const char* (*)()>(path, "FakeShuttle_Log");
    return log ? log() : "";
  }

  // Drains the pending queue through RunPass into (id, flags) pairs in the order RunPass visits
  // them. Items without a flags key read as 0.
  std::vector<std::pair<int, int>> Queue() {
    std::vector<std::pair<int, int>> out;
    GetPendingActions().RunPass(
        [&](ActItem& item) { out.push_back({item.id, item.params.GetInt(kActParamFlags, 0)}); });
    return out;
  }

  testsupport::TempDir dir_;
  std::unique_ptr<messages::MessageDispatcher> dispatcher_;
  // Incremented on the dispatcher thread by the MainWindow target registered in SetUp.
  int wakeUps_ = 0;
};

// Registering with the last argument true is logged as "global k,b". The library is found under
// plugins/, the first place Open looks. The log is read inside the block, while sdk still holds
// the library, because Control only finds libraries that are already loaded.
TEST_F(ShuttleLibrary, ButtonsFromTheLibrarysThreadReachTheQueueOnceTheWindowExists) {
  const std::string lib = Install(FAKE_SHUTTLE_PATH, "plugins/ShuttleSDK.so");
  std::string log;
  {
    ShuttleSDKDLL sdk(Dir());
    ASSERT_TRUE(sdk.Open());
    EXPECT_EQ(sdk.LoadedPath(), text::FileNameToWide(lib));
    EXPECT_EQ(sdk.RegisterCallback(ShuttleButtonCallback, 1, 1, true), 0);
    EXPECT_EQ(sdk.RegisterCallback(ShuttleButtonCallback, 3, 1, true), 0);
    auto fire = Control<void (*)(std::uint32_t, int, std::uint16_t)>(lib, "FakeShuttle_Fire");
    ASSERT_NE(fire, nullptr);

    // Before start-up completes: dropped, and the shift press is forgotten.
    fire(65, 1, 1);
    fire(68, 1, 1);
    EXPECT_EQ(GetPendingActions().Size(), 0u);
    EXPECT_FALSE(GetShuttleFlags().shift.load());

    GetGlobalEvent(kEventMainReady).Set();
    EnqueueAction(kActStop, false);
    fire(65, 1, 1);
    fire(68, 1, 1);
    // qWaitFor runs the Qt event loop for up to 10 s until the dispatcher delivers the wake-up
    // message.
    EXPECT_TRUE(QTest::qWaitFor([&] { return wakeUps_ >= 1; }, 10000));
    // The expected order puts the controller's action ahead of the stop queued earlier through
    // EnqueueAction.
    EXPECT_EQ(Queue(), (std::vector<std::pair<int, int>>{{kActBrowserPlayNext, kBeep},
                                                         {kActStop, 0}}));
    // Quitting closes the gate again.
    GetGlobalEvent(kEventQuit).Set();
    // 66 in kind 1 would map to pause toggle, so an empty queue here shows the quit event blocked
    // it.
    fire(66, 1, 1);
    GetGlobalEvent(kEventQuit).Reset();
    EXPECT_EQ(GetPendingActions().Size(), 0u);
    log = Log(lib);
  }
  EXPECT_EQ(log, "global 1,1;global 3,1;");
}

// Registrations 1,1 (global) and 3,1 (plain, logged as "register") are kept. The refused 5,1 still
// reaches the library, so it shows in the log, but it is not counted. UnregisterAll then undoes
// the kept ones in registration order, each as an "unregister" entry.
TEST_F(ShuttleLibrary, EveryRegistrationIsUndoneAtTheEnd) {
  const std::string lib = Install(FAKE_SHUTTLE_PATH, "ShuttleSDK.so");
  auto logFn = [&] { return Log(lib); };
  ShuttleSDKDLL sdk(Dir());
  ASSERT_TRUE(sdk.Open());  // the second place: beside the executable
  sdk.RegisterCallback(ShuttleButtonCallback, 1, 1, true);
  sdk.RegisterCallback(ShuttleButtonCallback, 3, 1, false);
  auto setResult = Control<void (*)(int)>(lib, "FakeShuttle_SetResult");
  setResult(7);
  EXPECT_EQ(sdk.RegisterCallback(ShuttleButtonCallback, 5, 1, true), 7);  // refused: not kept
  EXPECT_EQ(sdk.RegistrationCount(), 2u);
  sdk.UnregisterAll();
  EXPECT_EQ(logFn(), "global 1,1;register 3,1;global 5,1;unregister 1,1;unregister 3,1;");
  EXPECT_EQ(sdk.RegistrationCount(), 0u);
}

// The partial fake answers plain registration (0) but lacks the global, unregister and
// window-unregister entry points. Each of those calls returns kShuttleMissingEntry instead of
// failing to load.
TEST_F(ShuttleLibrary, AMissingEntryPointAnswersFive) {
  Install(FAKE_SHUTTLE_PARTIAL_PATH, "plugins/ShuttleSDK.so");
  ShuttleSDKDLL sdk(Dir());
  ASSERT_TRUE(sdk.Open());
  EXPECT_EQ(sdk.RegisterCallback(ShuttleButtonCallback, 1, 1, true), kShuttleMissingEntry);
  EXPECT_EQ(sdk.RegisterCallback(ShuttleButtonCallback, 1, 1, false), 0);
  EXPECT_EQ(sdk.UnregisterCallback(1, 1), kShuttleMissingEntry);
  EXPECT_EQ(sdk.UnregisterWindow(1, 1, 1), kShuttleMissingEntry);
}

// First, a folder named like the library in plugins/ is passed over. The text file at the top
// level then fails to load, so nothing opens. With nothing loaded, RegisterCallback also answers
// kShuttleMissingEntry. OpenPath refuses a relative name.
TEST_F(ShuttleLibrary, OnlyTheTwoPlacesAndOnlyLibraries) {
  // A folder of that name is skipped; a text file is refused cleanly.
  fs::create_directories(fs::path(dir_.path()) / "plugins/ShuttleSDK.so");
  dir_.Write("ShuttleSDK.so", "not a library\n");
  ShuttleSDKDLL sdk(Dir());
  EXPECT_FALSE(sdk.Open());
  EXPECT_FALSE(sdk.IsLoaded());
  EXPECT_EQ(sdk.RegisterCallback(ShuttleButtonCallback, 1, 1, true), kShuttleMissingEntry);
  EXPECT_FALSE(sdk.OpenPath(L"ShuttleSDK.so"));  // relative

  // The working folder is never searched.
  testsupport::TempDir work;
  fs::copy_file(FAKE_SHUTTLE_PATH, fs::path(work.path()) / "ShuttleSDK.so");
  fs::create_directories(fs::path(work.path()) / "plugins");
  fs::copy_file(FAKE_SHUTTLE_PATH, fs::path(work.path()) / "plugins/ShuttleSDK.so");
  // The working folder is restored before the check and before work is destroyed, so later tests
  // do not run inside a deleted folder. Both places in it hold a good copy, but the executable
  // folder passed in is empty, so Open must fail.
  const fs::path before = fs::current_path();
  fs::current_path(work.path());
  testsupport::TempDir emptyExeDir;
  ShuttleSDKDLL elsewhere(text::FileNameToWide(emptyExeDir.path()));
  const bool opened = elsewhere.Open();
  fs::current_path(before);
  EXPECT_FALSE(opened);
}

}  // namespace
