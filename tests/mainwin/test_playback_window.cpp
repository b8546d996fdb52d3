// The one "playback changed" notification through the real window: real
// clicks on play, pause and stop; after each the notification told its
// observers of one change of state, and the header, the caption and the
// media controls (a private bus) show that state. Nothing loaded is never
// shown as paused. From the tray, the desktop's controls change what the
// tray's hint and the dock (a recording layer) show.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QObject>

#include <optional>
#include <thread>
#include <vector>

#include "MainFormFixture.h"
#include "audio/BassStream.h"
#include "audio/PlayInfo.h"
#include "browse/FileListView.h"
#include "i18n/Localization.h"
#include "mainwin/Playback.h"
#include "mainwin/TaskbarState.h"
#include "platform/audiolib/Testing.h"
#include "platform/qvlib/Taskbar.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"
#include "storage/Storages.h"
#include "support/PrivateBus.h"
#include "support/WavFixture.h"
#include "support/WindowDriver.h"

using namespace storage;
using namespace i18n;
using namespace audio;

// The media controls' status as announced on the bus.
class StatusSignals : public QObject {
  Q_OBJECT
 public slots:
  void Changed(const QString&, const QVariantMap& changed, const QStringList&) {
    if (changed.contains("PlaybackStatus"))
      statuses.push_back(changed["PlaybackStatus"].toString());
  }

 public:
  std::vector<QString> statuses;
};

namespace mainwintest {
namespace {

namespace keys = config_keys;
using testsupport::WindowDriver;

class PlaybackWindowTest : public MainFormTest {
 protected:
  // The engine's manual clock: no file ends between a click and its checks.
  void SetUp() override {
    audiolib::testing::SetManualClock(true);
    MainFormTest::SetUp();
    ASSERT_TRUE(GetLocalization().Load(L"english"));
    folder_.Write("a.wav", testsupport::ConstantWav(441000, 2, 44100, 1000));
    folder_.Write("b.wav", testsupport::ConstantWav(220500, 2, 44100, 1000));
    ASSERT_TRUE(
        Database::Config().Set(keys::kBrowserLastLocation, text::FileNameToWide(folder_.path())));
    ASSERT_TRUE(Database::Config().Set(keys::kAutoAlignColumns, false));
    SetTaskbarLayer(layer_);
    ASSERT_TRUE(testsupport::PrivateBus::Available()) << "dbus-daemon is not installed";
    ASSERT_TRUE(bus_.Start());
    SetMprisBusAddress(bus_.Address());
    client_.emplace(QDBusConnection::connectToBus(bus_.Address(), "playback-window-client"));
    ASSERT_TRUE(client_->isConnected());
    client_->connect(QString(), MprisService::kObjectPath, "org.freedesktop.DBus.Properties",
                     "PropertiesChanged", &signals_,
                     SLOT(Changed(QString, QVariantMap, QStringList)));
  }
  void TearDown() override {
    MainFormTest::TearDown();
    SetMprisBusAddress(QString());
    client_.reset();
    QDBusConnection::disconnectFromBus("playback-window-client");
    SetTaskbarLayer(nullptr);
    TTrayIcon::ForceTrayAvailability(std::nullopt);
    audiolib::testing::SetManualClock(false);
  }

  // The window shown, active and listing a.wav (focused) and b.wav.
  TfrmMain& ShowListing() {
    TfrmMain& form = ShowActiveForm();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return form.FileList() && form.FileList()->Tree().RootNodeCount() == 2; }, 20000));
    EXPECT_TRUE(form.HasMediaControls());
    if (browse::FileListView* list = form.FileList())
      list->FocusFileNode(list->Tree().GetFirst(), browse::PlayOnFocus::No);
    return form;
  }
  // A player method of the media controls, answered.
  void CallPlayer(const char* method) {
    QDBusMessage m =
        QDBusMessage::createMethodCall(MprisService::kServiceName, MprisService::kObjectPath,
                                       MprisService::kPlayerInterface, method);
    QDBusPendingCall pending = client_->asyncCall(m, 10000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 15000));
  }
  // The progress states handed to the dock since the layer was cleared.
  std::vector<std::uint64_t> DockStates() const {
    std::vector<std::uint64_t> states;
    for (const auto& call : layer_->Calls())
      if (call.op == RecordingTaskbarLayer::Op::ProgressState) states.push_back(call.a);
    return states;
  }

  // The media controls' status, asked over the bus.
  QString MediaStatus() {
    QDBusMessage m =
        QDBusMessage::createMethodCall(MprisService::kServiceName, MprisService::kObjectPath,
                                       "org.freedesktop.DBus.Properties", "Get");
    m.setArguments({QString(MprisService::kPlayerInterface), QString("PlaybackStatus")});
    QDBusPendingCall pending = client_->asyncCall(m, 10000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 15000));
    const QDBusMessage reply = pending.reply();
    if (reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant().toString();
  }

  std::vector<HeaderState> told_;
  std::vector<std::pair<std::wstring, std::wstring>> named_;  // named file, stream's file
  std::shared_ptr<RecordingTaskbarLayer> layer_ = std::make_shared<RecordingTaskbarLayer>();
  testsupport::TempDir folder_;
  testsupport::PrivateBus bus_;
  std::optional<QDBusConnection> client_;
  StatusSignals signals_;
};

// The header's classes of a state as one word, for the table.
const char* Word(HeaderState state) {
  switch (state) {
    case HeaderState::kError:
      return "error";
    case HeaderState::kPaused:
      return "paused";
    case HeaderState::kPlaying:
      return "playing";
    case HeaderState::kStopped:
      return "stopped";
    case HeaderState::kNoTrack:
      return "no track";
    case HeaderState::kUnchanged:
      break;
  }
  return "unchanged";
}

TEST_F(PlaybackWindowTest, EachClickIsOneChangeAndEveryObserverShowsIt) {
  TfrmMain& form = ShowListing();
  ASSERT_NE(form.FileList(), nullptr);
  WindowDriver driver(form);

  // What the notification said, as the header's classes (the form's close
  // still tells it).
  std::vector<HeaderState>& told = told_;
  form.GetPlayback().Subscribe(
      [&](const mainwin::PlaybackState& s) { told.push_back(ClassifyPlayState(s.streamState)); });
  TLabel* header = driver.FindAs<TLabel>("labHeaderState");
  ASSERT_NE(header, nullptr);
  auto text = [](const wchar_t* key) {
    return GetLocalization().GetString(L"Transport", key).toStdWString();
  };

  struct Row {
    const char* button;
    HeaderState state;  // kUnchanged: the click changes nothing
    const wchar_t* headerKey;
    const char* media;
    bool captionNamesFile;
  };
  const Row rows[] = {
      // Nothing loaded: a pause changes nothing and nothing shows paused.
      {"btnTransPause", HeaderState::kUnchanged, L"InfoNoTrackLoaded", "Stopped", false},
      {"btnTransPlay", HeaderState::kPlaying, L"PlayStatePlaying", "Playing", true},
      {"btnTransPause", HeaderState::kPaused, L"PlayStatePaused", "Paused", true},
      {"btnTransPause", HeaderState::kPlaying, L"PlayStatePlaying", "Playing", true},
      {"btnTransStop", HeaderState::kStopped, L"PlayStateStopped", "Stopped", false},
      {"btnTransPlay", HeaderState::kPlaying, L"PlayStatePlaying", "Playing", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.button) + " -> " + Word(row.state));
    const HeaderState before = told.empty() ? HeaderState::kUnchanged : told.back();
    told.clear();
    signals_.statuses.clear();
    // The click runs its action before it returns; a fade's end may come later
    // (the stop's fade-out ends within half a second of output).
    driver.Click(row.button);
    ASSERT_TRUE(audiolib::testing::AdvanceOutput(44100 / 2));
    const bool changes = row.state != HeaderState::kUnchanged;
    if (changes) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return !told.empty() && told.back() == row.state; }, 5000));
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return !signals_.statuses.empty() && signals_.statuses.back() == row.media; },
          5000));
    }

    // One change of state, told once (a fade may tell the old state first).
    std::vector<HeaderState> seen;
    for (HeaderState s : told)
      if (s != before && (seen.empty() || seen.back() != s)) seen.push_back(s);
    EXPECT_EQ(seen, changes ? std::vector<HeaderState>{row.state} : std::vector<HeaderState>{});
    EXPECT_EQ(signals_.statuses.size(), changes ? 1u : 0u);
    EXPECT_EQ(header->Caption(), text(row.headerKey));
    EXPECT_EQ(MediaStatus(), row.media);
    EXPECT_EQ(form.windowTitle().startsWith("a.wav - "), row.captionNamesFile)
        << form.windowTitle().toStdString();
  }
}

TEST_F(PlaybackWindowTest, FromTheTrayTheDesktopsControlsReachTheTrayAndTheDock) {
  TTrayIcon::ForceTrayAvailability(true);
  TfrmMain& form = ShowListing();
  WindowDriver(form).Click("btnTransPlay");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.CurrentStreamState() & kStreamPlaying; }, 5000));
  form.MinimizeToTray();
  ASSERT_FALSE(form.isVisible());
  auto* tray = form.findChild<TTrayIcon*>("trayIcon");
  ASSERT_NE(tray, nullptr);
  ASSERT_TRUE(tray->Visible());

  const struct {
    const char* method;
    int dock;
    const wchar_t* hint;
  } rows[] = {
      {"Pause", mainwin::kTaskbarPaused, L"Quorvel - a.wav"},
      {"Play", mainwin::kTaskbarNormal, L"Quorvel - a.wav"},
      {"Stop", mainwin::kTaskbarNoProgress, L"Quorvel"},
      {"Play", mainwin::kTaskbarNormal, L"Quorvel - a.wav"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.method);
    layer_->Clear();
    CallPlayer(row.method);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !DockStates().empty(); }, 5000));
    // Told once: one state for the dock.
    EXPECT_EQ(DockStates(), std::vector<std::uint64_t>{std::uint64_t(row.dock)});
    EXPECT_EQ(tray->Hint(), row.hint);
  }
}

// A start resets the A-B loop on its way; no observer may see the new file
// named beside the old stream (the header would show the old file's length
// and format under the new name).
TEST_F(PlaybackWindowTest, AStartIsToldOnlyOnceTheNewFileIsOpen) {
  TfrmMain& form = ShowListing();
  WindowDriver driver(form);
  driver.Click("btnTransPlay");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.CurrentStreamState() & kStreamPlaying; }, 5000));
  driver.Click("btnTransABRepeat");
  driver.Click("btnTransABRepeat");
  ASSERT_GE(form.ABState(), 2);

  auto& told = named_;
  form.GetPlayback().Subscribe(
      [&told](const mainwin::PlaybackState& s) { told.emplace_back(s.shownFile, s.path); });
  driver.Click("btnTransNext");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !told.empty() && told.back().first.ends_with(L"/b.wav"); }, 5000));
  for (const auto& [named, path] : told) EXPECT_EQ(named, path);
  EXPECT_EQ(form.ABState(), 0);
  auto* duration = driver.FindAs<TLabel>("labHeaderDuration");
  ASSERT_NE(duration, nullptr);
  EXPECT_EQ(duration->Caption(), L" \u00BB 0:05");  // b.wav's five seconds
}

#if defined(QUORVEL_CHECKS)
TEST(PlaybackDeathTest, ANotificationOffTheMainThreadAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        mainwin::Playback playback(nullptr);
        std::thread worker([&] { playback.Changed(); });
        worker.join();
      },
      "Playback::Changed: called off the main thread");
}
#endif

}  // namespace
}  // namespace mainwintest

#include "test_playback_window.moc"
