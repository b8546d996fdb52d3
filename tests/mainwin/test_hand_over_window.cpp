// A second start's command line reaching the real window: handed over
// while the window is still being built (at each step of its
// construction), and after Ctrl+F5 fell back to an ancestor of a deleted
// folder. Either way the handed-over file plays, from the given fraction.
#include "MainFormFixture.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <QDir>

#include "app/HandOverEndpoint.h"
#include "app/Startup.h"
#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "browse/BrowserFrame.h"
#include "browse/FileListView.h"
#include "platform/audiolib/Testing.h"
#include "platform/process/HandOverClient.h"
#include "platform/process/HandOverServer.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"
#include "storage/Storages.h"
#include "support/WavFixture.h"
#include "support/WindowDriver.h"

using namespace core;
using namespace forms;
using namespace storage;
using namespace audio;
using namespace mainwin;

namespace mainwintest {
namespace {

constexpr int kWaitMs = 20000;

class HandOverWindowTest : public MainFormTest {
 protected:
  // On the engine's manual clock a file stands where it was started, however
  // long the window takes to come up.
  void SetUp() override {
    audiolib::testing::SetManualClock(true);
    MainFormTest::SetUp();
    // Ten seconds each: long enough to stand at a fraction while playing.
    const std::string wav = testsupport::ConstantWav(441000);
    for (const char* sub : {"music/A", "music/B", "music/DoomedX"})
      ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder_.File(sub))));
    for (const char* file : {"music/A/a.wav", "music/B/b.wav", "music/DoomedX/x.wav"})
      folder_.Write(file, wav);
    ASSERT_TRUE(Database::Config().Set(config_keys::kAutoAlignColumns, false));
  }
  void TearDown() override {
    app::CloseHandOverEndpoint();
    MainFormTest::TearDown();
    audiolib::testing::SetManualClock(false);
  }

  std::wstring Path(const char* relative) const {
    return text::FileNameToWide(folder_.File(relative));
  }
  size_t Listings() const {
    return size_t(std::count(checkpoints_.begin(), checkpoints_.end(), "message:10022"));
  }
  // The file the player holds, once it plays `path` at a fraction in
  // [low, high].
  bool WaitUntilPlaying(TfrmMain& form, const std::wstring& path, double low, double high) {
    return QTest::qWaitFor(
        [&] {
          const BassStream* stream = form.Player().GetCurrentStream();
          double ratio = -1.0;
          return form.CurrentStreamPath() == path && stream && stream->GetPositionRatio(ratio) &&
                 ratio >= low && ratio <= high;
        },
        kWaitMs);
  }
  void StartAgain() {
    CloseAndDestroy();
    app::CloseHandOverEndpoint();
    ResetGlobalEvents();
    Application->ClearTerminated();
    mainwin::ResetBuildDateForTesting();
    checkpoints_.clear();
  }

  testsupport::TempDir folder_;
};

// What a second process does: connect, send, wait for the answer. From a
// thread, as the window's thread is busy building it.
class SecondStart {
 public:
  explicit SecondStart(std::wstring commandLine) : commandLine_(std::move(commandLine)) {}
  ~SecondStart() {
    if (thread_.joinable()) thread_.join();
  }
  void Run() {
    thread_ = std::thread([this] {
      result_ = process::SendHandOver(app::RuntimeFolder() + process::kHandOverSocketName,
                                      commandLine_);
      done_ = true;
    });
  }
  bool Done() const { return done_; }
  process::HandOverResult Result() const { return result_; }

 private:
  std::wstring commandLine_;
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::atomic<process::HandOverResult> result_{process::HandOverResult::NotConnected};
};

// `quorvel a.wav & quorvel b.wav`: the second start arrives while the first
// window is at any step of its construction. It is answered at once, and
// once the window is up b plays from the handed-over fraction, whatever
// a's listing did in between.
TEST_F(HandOverWindowTest, AHandOverDuringConstructionPlaysItsFile) {
  GetMainFormHooks().commandLine = [this] { return L"quorvel \"" + Path("music/A/a.wav") + L"\""; };
  // The steps of an undisturbed construction.
  std::vector<std::string> steps;
  ASSERT_TRUE(app::OpenHandOverEndpoint());
  CreateForm();
  for (const std::string& step : checkpoints_) {
    if (step.rfind("message:", 0) == 0) continue;
    steps.push_back(step);
    if (step == "shown") break;
  }
  ASSERT_GE(steps.size(), 10u);
  ASSERT_EQ(steps.back(), "shown");

  for (const std::string& step : steps) {
    SCOPED_TRACE("handed over at " + step);
    StartAgain();
    // The boot opens the endpoint right after it took the instance lock.
    ASSERT_TRUE(app::OpenHandOverEndpoint());
    SecondStart second(L"quorvel \"" + Path("music/B/b.wav") + L"\" --start-fract=0.5");
    bool sent = false;
    GetMainFormHooks().checkpoint = [&](std::string_view what) {
      checkpoints_.emplace_back(what);
      if (sent || what != step) return;
      sent = true;
      second.Run();
      // The frames arrive and are answered while the window is built.
      EXPECT_TRUE(QTest::qWaitFor([&] { return second.Done(); }, kWaitMs));
    };
    TfrmMain* form = CreateForm();
    ASSERT_TRUE(sent);
    EXPECT_EQ(second.Result(), process::HandOverResult::Acknowledged) << "nobody answered";
    EXPECT_TRUE(WaitUntilPlaying(*form, Path("music/B/b.wav"), 0.45, 0.95))
        << "playing: " << text::WideToUtf8(form->CurrentStreamPath());
    GetMainFormHooks().checkpoint = [this](std::string_view what) { checkpoints_.emplace_back(what); };
  }
}

// Play x.wav, delete its folder, Ctrl+F5 in the list (the tree falls back
// to music/), then a second start hands over b.wav at half: b plays from
// there, although the list's last key was that Ctrl+F5.
TEST_F(HandOverWindowTest, AHandOverAfterRefreshAllFellBackPlaysTheNewFile) {
  ASSERT_TRUE(Database::Config().Set(config_keys::kBrowserLastLocation, Path("music/DoomedX")));
  TfrmMain* form = CreateForm();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Listings() > 0; }, kWaitMs));
  browse::FileListView& view = *form->FileList();
  // The rows may come after the first listing message on a slow machine.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.FocusFirstFile(); }, kWaitMs));
  ASSERT_EQ(form->CurrentStreamPath(), Path("music/DoomedX/x.wav"));

  ASSERT_TRUE(QDir(QString::fromStdString(folder_.File("music/DoomedX"))).removeRecursively());
  const size_t before = Listings();
  testsupport::WindowDriver driver(*form);
  driver.Key("vtFiles", Qt::Key_Control);
  driver.Key("vtFiles", Qt::Key_F5, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return Ui().Get<browse::TfmeBrowser>("fmeBrowser")->CurrentLocation() == Path("music") &&
               Listings() > before;
      },
      kWaitMs))
      << text::WideToUtf8(Ui().Get<browse::TfmeBrowser>("fmeBrowser")->CurrentLocation());

  form->OnCopyData(1, L"quorvel \"" + Path("music/B/b.wav") + L"\" --start-fract=0.5");
  EXPECT_TRUE(WaitUntilPlaying(*form, Path("music/B/b.wav"), 0.45, 0.95))
      << "playing: " << text::WideToUtf8(form->CurrentStreamPath());
}

}  // namespace
}  // namespace mainwintest
