// Keys, wheel, hotkeys and the jog/shuttle through the real window: a
// listed folder of three WAVs on the engine's manual clock, QTest keys on
// the offscreen form, wheel events sent to the controls, a fake hotkey
// backend and the fake controller library beside a redirected executable.
#include <dlfcn.h>

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "FakeHotkeys.h"
#include "MainFormFixture.h"
#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "browse/BrowserFrame.h"
#include "browse/FileSelectForm.h"
#include "browse/FileListView.h"
#include "commands/Actions.h"
#include "core/Paths.h"
#include "core/Timers.h"
#include "i18n/Localization.h"
#include "mainwin/MainFormHotkeys.h"
#include "platform/audiolib/Testing.h"
#include "platform/treeview/TreeView.h"
#include "render/VizSettings.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"
#include "storage/Storages.h"
#include "support/WavFixture.h"

using namespace core;
using namespace storage;
using namespace i18n;
using namespace render;
using namespace audio;
using namespace commands;
using namespace mainwin;

namespace mainwintest {
namespace {


class KeysWheelWindowTest : public MainFormTest {
 protected:
  void SetUp() override {
    audiolib::testing::SetManualClock(true);
    MainFormTest::SetUp();
    GetPendingActions().Clear();
    ASSERT_TRUE(GetLocalization().Load(L"english"));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder_.File("Album/Disc 1"))));
    const std::string wav = testsupport::ConstantWav(2 * 44100);
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) folder_.Write(std::string("Album/") + name, wav);
    album_ = text::FileNameToWide(folder_.File("Album"));
    ASSERT_TRUE(Database::Config().Set(config_keys::kBrowserLastLocation, album_));
    ASSERT_TRUE(Database::Config().Set(config_keys::kAutoAlignColumns, false));
    // QTest's modifier keys leave the application's modifier state behind
    // once the form has consumed a key between them; the window asks the
    // held modifiers when it starts and when the file list moves its focus.
    GetMainFormHooks().keyboardModifiers = [] { return Qt::KeyboardModifiers(); };
  }
  void TearDown() override {
    MainFormTest::TearDown();
    mainwin::SetHotkeyBackendFactory(nullptr);
    SetExecutablePathOverride(L"");
    GetPendingActions().Clear();
    audiolib::testing::SetManualClock(false);
  }

  // The window shown, active and listing the album.
  TfrmMain& ShowAndList() {
    TfrmMain& form = ShowActiveForm();
    EXPECT_TRUE(QTest::qWaitFor([&] { return IndexOf("message:10022") >= 0; }, 20000));
    EXPECT_NE(form.FileList(), nullptr);
    return form;
  }
  std::wstring Row(int index) const { return album_ + L"/" + wchar_t(L'a' + index) + L".wav"; }
  uint32_t State() const { return form_->CurrentStreamState(); }
  bool Playing() const { return (State() & kStreamPlaying) && !(State() & kStreamPaused); }
  bool Paused() const { return (State() & kStreamPaused) != 0; }
  double Position() const {
    double ratio = -1;
    form_->Player().GetCurrentStream()->GetPositionRatio(ratio);
    return ratio;
  }
  static bool FocusIn(QWidget* widget) {
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
  }
  static void Wheel(QWidget* widget, int delta) {
    const QPoint local = widget->rect().center();
    QWheelEvent event(QPointF(local), QPointF(widget->mapToGlobal(local)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
  }

  testsupport::TempDir folder_;
  std::wstring album_;
};

TEST_F(KeysWheelWindowTest, SpaceTapPausesOnceAfterTheReleaseAndAHoldDimsWithoutPausing) {
  TfrmMain& form = ShowAndList();
  ASSERT_TRUE(form.FileList()->FocusFirstFile());
  ASSERT_TRUE(Playing());
  // The hold is measured on a clock the test moves; the 50 ms timer is real.
  ManualPerfCounter clock;
  clock.SetNow(QueryPerformanceNow());
  ScopedPerfCounterSource scope(&clock);

  QTest::keyPress(&form, Qt::Key_Space);
  EXPECT_TRUE(Playing());  // nothing before the release
  clock.AdvanceMs(100);
  QTest::keyRelease(&form, Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Paused(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Ui().Get<TTimer>("keyHoldTimer")->Enabled(); }, 5000));
  EXPECT_TRUE(Paused());

  // While paused a press resumes at once, without measuring.
  QTest::keyClick(&form, Qt::Key_Space);
  EXPECT_TRUE(Playing());
  EXPECT_FALSE(Ui().Get<TTimer>("keyHoldTimer")->Enabled());

  // Held past 0.25 s: dimmed while down, undimmed on release, still playing.
  QTest::keyPress(&form, Qt::Key_Space);
  ASSERT_TRUE(Ui().Get<TTimer>("keyHoldTimer")->Enabled());
  clock.AdvanceMs(400);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.Player().IsDimmed(); }, 5000));
  QTest::keyRelease(&form, Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Player().IsDimmed(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Ui().Get<TTimer>("keyHoldTimer")->Enabled(); }, 5000));
  EXPECT_TRUE(Playing());
}

// A middle click on the visualisation while Space is held pauses and
// measures the hold from the click: a release soon after is a tap again.
TEST_F(KeysWheelWindowTest, AMiddleClickDuringASpaceHoldMeasuresTheHoldFromTheClick) {
  TfrmMain& form = ShowAndList();
  ASSERT_TRUE(form.FileList()->FocusFirstFile());
  ASSERT_TRUE(Playing());
  ManualPerfCounter clock;
  clock.SetNow(QueryPerformanceNow());
  ScopedPerfCounterSource scope(&clock);

  QTest::keyPress(&form, Qt::Key_Space);
  ASSERT_TRUE(Ui().Get<TTimer>("keyHoldTimer")->Enabled());
  clock.AdvanceMs(200);
  Ui().Click("pbViz", Qt::MiddleButton);
  ASSERT_TRUE(Paused());
  clock.AdvanceMs(100);  // 0.3 s after the press, 0.1 s after the click
  QTest::keyRelease(&form, Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Ui().Get<TTimer>("keyHoldTimer")->Enabled(); }, 5000));
  EXPECT_TRUE(Playing());
  EXPECT_FALSE(form.Player().IsDimmed());

  // Without a hold being measured, the click leaves Space as it was: a
  // press while playing measures a new hold.
  Ui().Click("pbViz", Qt::MiddleButton);
  ASSERT_TRUE(Paused());
  Ui().Click("pbViz", Qt::MiddleButton);
  ASSERT_TRUE(Playing());
  QTest::keyPress(&form, Qt::Key_Space);
  EXPECT_TRUE(Ui().Get<TTimer>("keyHoldTimer")->Enabled());
  QTest::keyRelease(&form, Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Paused(); }, 5000));
}

TEST_F(KeysWheelWindowTest, TreeKeysRefreshFocusPlayCycleTheVisualisationAndSelectByMask) {
  TfrmMain& form = ShowAndList();
  browse::TfmeBrowser& frame = *Ui().Get<browse::TfmeBrowser>("fmeBrowser");
  treeview::TreeView& tree = *frame.vtFolders;
  ASSERT_NE(frame.LocationNode(), nullptr);

  // Tab: from the file list to the folder tree.
  Ui().Get<treeview::TreeView>("vtFiles")->setFocus();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return FocusIn(Ui().Get<treeview::TreeView>("vtFiles")); }, 5000));
  QTest::keyClick(&form, Qt::Key_Tab);
  ASSERT_TRUE(FocusIn(&tree));

  // F5 in the tree rebuilds it: a folder made since shows.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder_.File("Album/Disc 2"))));
  checkpoints_.clear();
  QTest::keyClick(&form, Qt::Key_F5);
  // The rebuilt tree lists its location again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return IndexOf("message:10022") >= 0; }, 20000));
  treeview::Node* location = frame.LocationNode();
  ASSERT_NE(location, nullptr);
  tree.SetExpanded(location, true);
  std::vector<std::wstring> children;
  for (treeview::Node* c = tree.GetFirstChild(location); c; c = tree.GetNextSibling(c))
    if (frame.Data(c)) children.push_back(frame.Data(c)->caption);
  EXPECT_EQ(children, (std::vector<std::wstring>{L"Disc 1", L"Disc 2"}));

  // Enter in the tree focuses the first file, which plays.
  tree.setFocus();
  QTest::keyClick(&form, Qt::Key_Return);
  EXPECT_EQ(form.CurrentStreamPath(), Row(0));

  // F12 steps over the events view (not tracker music); Shift+Alt+F12 back.
  ASSERT_TRUE(form.IsVizVisible());
  ASSERT_EQ(form.GetVizSettings().vizType, vizWaveform);
  QTest::keyClick(&form, Qt::Key_F12);
  EXPECT_EQ(form.GetVizSettings().vizType, vizAnalyzerLog);
  QTest::keyClick(&form, Qt::Key_F12, Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_EQ(form.GetVizSettings().vizType, vizWaveform);

  // Alt+numpad plus asks for a mask and selects the matching rows.
  QTimer typist;
  QObject::connect(&typist, &QTimer::timeout, [&] {
    auto* dialog = dynamic_cast<browse::TfrmFileSelect*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    typist.stop();
    dialog->edMask->selectAll();
    QTest::keyClicks(dialog->edMask, QStringLiteral("b*"));
    QTest::keyClick(dialog->edMask, Qt::Key_Return);
  });
  typist.start(20);
  QTest::keyClick(&form, Qt::Key_Plus, Qt::AltModifier | Qt::KeypadModifier);
  std::vector<std::wstring> selected;
  for (treeview::Node* n = Ui().Get<treeview::TreeView>("vtFiles")->GetFirst(); n;
       n = Ui().Get<treeview::TreeView>("vtFiles")->GetNext(n))
    if (Ui().Get<treeview::TreeView>("vtFiles")->Selected(n))
      selected.push_back(form.FileList()->RowPath(n));
  EXPECT_EQ(selected, std::vector<std::wstring>{Row(1)});
}

TEST_F(KeysWheelWindowTest, WheelStepsTheVolumeOverTheBarAndSeeksOncePerNotchOverTheTime) {
  TfrmMain& form = ShowAndList();
  ASSERT_TRUE(form.FileList()->FocusFirstFile());
  form.Player().SetVolume(0.5f, false);

  form.SetHoveredControl(Ui().Get<TPaintBox>("pbVolumeBar"));
  Wheel(Ui().Get<TPaintBox>("pbVolumeBar"), -120);
  EXPECT_NEAR(form.Player().GetVolume(), 0.465, 1e-4);
  Wheel(Ui().Get<TPaintBox>("pbVolumeBar"), 0);  // a touchpad's phase event
  EXPECT_NEAR(form.Player().GetVolume(), 0.465, 1e-4);

  // A fine wheel: eight turns of 15 are one notch, a seek back by 3.5 %.
  ASSERT_TRUE(form.Player().GetCurrentStream()->SeekToRatio(0.5));
  ASSERT_TRUE(Ui().Get<TPaintBox>("pbTransportTime")->isVisible());
  form.SetHoveredControl(Ui().Get<TPaintBox>("pbTransportTime"));
  for (int i = 0; i < 7; ++i) Wheel(Ui().Get<TPaintBox>("pbTransportTime"), 15);
  EXPECT_NEAR(Position(), 0.5, 0.002);
  Wheel(Ui().Get<TPaintBox>("pbTransportTime"), 15);
  EXPECT_NEAR(Position(), 0.465, 0.002);
  EXPECT_NEAR(form.Player().GetVolume(), 0.465, 1e-4);
}

// Over the file list Alt with the wheel plays the next row (down) or the
// previous one (up), Ctrl+Alt another row at random; X11 delivers these
// turns sideways.
TEST_F(KeysWheelWindowTest, AltWheelOverTheListPlaysTheNextOrPreviousRowCtrlAltARandomOne) {
  TfrmMain& form = ShowAndList();
  ASSERT_TRUE(form.FileList()->FocusFirstFile());
  ASSERT_EQ(form.CurrentStreamPath(), Row(0));
  const QPoint over = Ui().At("vtFiles", 0.5, 0.8);
  Ui().Move("vtFiles", over);
  struct {
    int delta;
    Qt::KeyboardModifiers mods;
    int row;  // -1: any row but the one before
  } turns[] = {
      {-120, Qt::AltModifier, 1},
      {-120, Qt::AltModifier, 2},
      {120, Qt::AltModifier, 1},
      {-120, Qt::ControlModifier | Qt::AltModifier, -1},
  };
  for (const auto& turn : turns) {
    SCOPED_TRACE(turn.delta);
    const std::wstring before = form.CurrentStreamPath();
    Ui().Wheel("vtFiles", over, turn.delta, turn.mods);
    if (turn.row >= 0) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return form.CurrentStreamPath() == Row(turn.row); }, 5000));
    } else {
      EXPECT_TRUE(QTest::qWaitFor([&] { return form.CurrentStreamPath() != before; }, 5000));
      EXPECT_TRUE(form.CurrentStreamPath() == Row(0) || form.CurrentStreamPath() == Row(2));
    }
    EXPECT_TRUE(Playing());
  }
}

TEST_F(KeysWheelWindowTest, AHotkeyStoredLaterIsGrabbedOn11501AndItsPressPlays) {
  RegisterBuiltinActions();
  static FakeHotkeys state;  // outlives the window's control thread
  mainwin::SetHotkeyBackendFactory([] { return std::make_unique<FakeBackend>(state); });
  TfrmMain& form = ShowAndList();
  ASSERT_TRUE(form.FileList()->FocusFirstFile());
  form.RunAtFront(kActStop);
  ASSERT_FALSE(Playing());

  const FakeHotkeys::Combo ctrlAltF9{0x78, 3};
  ASSERT_TRUE(Database::Config().ExecSql(
      L"INSERT INTO [actions] ([name],[key],[mod]) VALUES ('transport.play',120,3);"));
  messages::PostToMainWindow(messages::WM_CONTROL_RELOAD_HOTKEYS);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state.Holds(ctrlAltF9); }, 5000));
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.press = ctrlAltF9;
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return Playing(); }, 5000));
  EXPECT_EQ(form.CurrentStreamPath(), Row(0));
}

TEST_F(KeysWheelWindowTest, TheShuttlesNextButtonPlaysTheNextRow) {
  // The fake controller library where the program looks for it.
  const std::filesystem::path exe = folder_.path() + "/bin/quorvel";
  const std::filesystem::path library = exe.parent_path() / "plugins/ShuttleSDK.so";
  std::filesystem::create_directories(library.parent_path());
  std::filesystem::copy_file(FAKE_SHUTTLE_PATH, library);
  SetExecutablePathOverride(text::FileNameToWide(exe.string()));
  TfrmMain& form = ShowAndList();
  ASSERT_TRUE(form.FileList()->FocusFirstFile());
  ASSERT_EQ(form.CurrentStreamPath(), Row(0));

  void* handle = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle) return false;
        auto log = reinterpret_cast<const char* (*)()>(dlsym(handle, "FakeShuttle_Log"));
        if (std::string(log()).find("global 3,1") != std::string::npos) return true;
        dlclose(handle);
        handle = nullptr;
        return false;
      },
      5000));
  auto fire = reinterpret_cast<void (*)(std::uint32_t, int, std::uint16_t)>(
      dlsym(handle, "FakeShuttle_Fire"));
  fire(68, 1, 1);  // "next" pressed, controller kind 1
  fire(68, 0, 1);  // its release queues nothing
  dlclose(handle);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.CurrentStreamPath() == Row(1); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return GetPendingActions().Size() == 0; }, 5000));
  EXPECT_EQ(form.CurrentStreamPath(), Row(1));
}

// 10023 moves the shared log lines into the memo, emptying it past 1000.
TEST_F(KeysWheelWindowTest, LogLinesMoveIntoTheMemoWhichEmptiesPastAThousandLines) {
  CreateForm();
  auto post = [&](int count, const std::wstring& text) {
    {
      SharedObjectLock<std::vector<std::wstring>> lock(GetSharedMessageList());
      for (int i = 0; i < count; ++i) GetSharedMessageList().Get().push_back(text);
    }
    checkpoints_.clear();
    messages::PostToMainWindow(messages::WM_MAIN_FLUSH_LOG);
    ASSERT_TRUE(QTest::qWaitFor([&] { return IndexOf("message:10023") >= 0; }, 5000));
  };
  post(1001, L"line");
  EXPECT_EQ(Ui().Get<TMemo>("memLog")->LineCount(), 1001);
  post(1, L"after");
  post(1, L"");
  EXPECT_EQ(Ui().Get<TMemo>("memLog")->Text(), L"after\n");
  SharedObjectLock<std::vector<std::wstring>> lock(GetSharedMessageList());
  EXPECT_TRUE(GetSharedMessageList().Get().empty());
}

// The command line asked to end after the peak scan: the quit flag is up
// before the close begins.
TEST_F(KeysWheelWindowTest, EndingAfterThePeakScanSetsTheQuitFlagBeforeTheClose) {
  std::optional<bool> quitAtClose;
  GetMainFormHooks().checkpoint = [&](std::string_view what) {
    checkpoints_.emplace_back(what);
    if (what == "close" && !quitAtClose) quitAtClose = GetGlobalEvent(kEventQuit).IsSet();
  };
  TfrmMain& form = *CreateForm();
  ASSERT_TRUE(form.HandleCommandLine(L"quorvel --exit-after-peak-scan /no/such.flac", true));
  messages::PostToMainWindow(messages::WM_MAIN_PEAK_SCAN_DONE);
  ASSERT_TRUE(QTest::qWaitFor([&] { return IndexOf("closed") >= 0; }, 5000));
  ASSERT_TRUE(quitAtClose.has_value());
  EXPECT_TRUE(*quitAtClose);
}

}  // namespace
}  // namespace mainwintest
