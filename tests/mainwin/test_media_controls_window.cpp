// The desktop's media controls and media keys through the real window, on
// a private bus and the engine's manual clock: what the player methods do
// in each state, the status, the file's metadata, position and seeks, the
// volume, malformed and unknown calls, Next and Previous, the media keys and
// the program's icon.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QObject>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "MainFormFixture.h"
#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "browse/FileListView.h"
#include "commands/Actions.h"
#include "controls/VolumeBar.h"
#include "i18n/Localization.h"
#include "platform/audiolib/Testing.h"
#include "platform/qvlib/TagFixtures.h"
#include "platform/treeview/TreeView.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"
#include "storage/Storages.h"
#include "support/PrivateBus.h"
#include "support/WavFixture.h"
#include "support/WindowDriver.h"

using namespace core;
using namespace desktop;
using namespace storage;
using namespace i18n;
using namespace commands;
using namespace mainwin;

// What the player object announced on the bus.
class BusSignals : public QObject {
  Q_OBJECT
 public slots:
  // Slot for the player's Seeked signal. Each position, in microseconds as the tests compare it,
  // is appended in order of arrival.
  void Seeked(qlonglong position) { seeked.push_back(position); }
  // Slot for PropertiesChanged. Only the map of changed values is kept; the interface name and the
  // invalidated list are ignored.
  void Changed(const QString&, const QVariantMap& changed, const QStringList&) {
    // Copied because the parameter is const and the Metadata entry has to be replaced by its
    // demarshalled map.
    QVariantMap copy = changed;
    // The metadata arrives as a stream of its own, to be read once.
    if (copy.contains("Metadata"))
      copy["Metadata"] = qdbus_cast<QVariantMap>(copy.value("Metadata").value<QDBusArgument>());
    changes.push_back(copy);
  }

 public:
  // Seek positions in the order they were announced.
  std::vector<qlonglong> seeked;
  // One map per PropertiesChanged signal, in order of arrival, so back() is the latest. A property
  // absent from a map did not change in that signal.
  std::vector<QVariantMap> changes;
};

namespace mainwintest {
namespace {

constexpr const char* kPlayer = MprisService::kPlayerInterface;
constexpr const char* kProps = "org.freedesktop.DBus.Properties";
// The sample rate of every WAV written here, so kRate frames last one second and
// AdvanceOutput(kRate) moves the output clock by one second.
constexpr std::uint32_t kRate = 44100;

// Fixture that starts a private bus, points the window's media service at it, and listens on it
// through a separate client connection.
class MediaWindowTest : public MainFormTest {
 protected:
  void SetUp() override {
    // The manual clock is switched on before the base setup creates anything, so playback advances
    // only when a test calls AdvanceOutput.
    audiolib::testing::SetManualClock(true);
    MainFormTest::SetUp();
    GetPendingActions().Clear();
    ASSERT_TRUE(GetLocalization().Load(L"english"));
    ASSERT_TRUE(Database::Config().Set(config_keys::kAutoAlignColumns, false));
    // Reports that no modifier is held, so modifier keys held on the machine running the tests
    // cannot change how keys are handled.
    GetMainFormHooks().keyboardModifiers = [] { return Qt::KeyboardModifiers(); };
    // The private bus needs dbus-daemon; without it every test here stops at this assertion.
    ASSERT_TRUE(testsupport::PrivateBus::Available()) << "dbus-daemon is not installed";
    ASSERT_TRUE(bus_.Start());
    // Set before any form is created, so the window's media service registers on this private bus.
    SetMprisBusAddress(bus_.Address());
    client_.emplace(QDBusConnection::connectToBus(bus_.Address(), "media-window-client"));
    ASSERT_TRUE(client_->isConnected());
    // An empty service name accepts the signal from any sender on this path and interface.
    client_->connect(QString(), MprisService::kObjectPath, kPlayer, "Seeked", &signals_,
                     SLOT(Seeked(qlonglong)));
    client_->connect(QString(), MprisService::kObjectPath, kProps, "PropertiesChanged",
                     &signals_, SLOT(Changed(QString, QVariantMap, QStringList)));
  }
  void TearDown() override {
    // The base teardown runs first, while the bus address is still set. Then the address is
    // cleared, the client is dropped and its named connection closed, undoing SetUp in reverse.
    MainFormTest::TearDown();
    SetMprisBusAddress(QString());
    client_.reset();
    // The name must match the one given to connectToBus, or the connection stays registered into
    // the next test.
    QDBusConnection::disconnectFromBus("media-window-client");
    GetPendingActions().Clear();
    audiolib::testing::SetManualClock(false);
  }

  // The window shown and active, with its media controls on the bus.
  TfrmMain& Show() {
    TfrmMain& form = ShowActiveForm();
    EXPECT_TRUE(form.HasMediaControls());
    return form;
  }
  // Shown and listing `folder`.
  TfrmMain& ShowListing(const std::string& folder) {
    // Stored before the window is shown, so the browser opens on folder at start-up.
    EXPECT_TRUE(Database::Config().Set(config_keys::kBrowserLastLocation,
                                       text::FileNameToWide(folder)));
    TfrmMain& form = Show();
    // Waits up to 20 seconds for the checkpoint message:10022 before requiring that the file list
    // exists.
    EXPECT_TRUE(QTest::qWaitFor([&] { return IndexOf("message:10022") >= 0; }, 20000));
    EXPECT_NE(form.FileList(), nullptr);
    return form;
  }
  // Writes name into the test data folder as a two-channel WAV of seconds times kRate frames and
  // returns its path. The default of two seconds gives 88200 frames.
  std::wstring Wav(const std::string& name, double seconds = 2.0) {
    return text::FileNameToWide(data_.Write(
        name, testsupport::ConstantWav(std::uint32_t(seconds * kRate), 2, kRate, 8000)));
  }

  // Sends the call asynchronously and waits for the reply with qWaitFor, which keeps this
  // process's events running meanwhile. That lets the window in the same process handle the call.
  // A call that times out yields an error reply instead of hanging the test.
  QDBusMessage Call(const char* iface, const char* method, const QList<QVariant>& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(MprisService::kServiceName,
                                                    MprisService::kObjectPath, iface, method);
    m.setArguments(args);
    QDBusPendingCall pending = client_->asyncCall(m, 10000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 15000));
    return pending.reply();
  }
  // Get wraps the value in a variant, which is unwrapped here. An error reply, or a reply without
  // arguments, gives an invalid QVariant that compares unequal to any real value.
  QVariant Property(const char* name) {
    const QDBusMessage r = Call(kProps, "Get", {QString(kPlayer), QString(name)});
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return {};
    return r.arguments().first().value<QDBusVariant>().variant();
  }
  QDBusMessage SetProperty(const char* name, const QVariant& value) {
    // Set takes its value as a variant, so the value is wrapped in a QDBusVariant before sending.
    return Call(kProps, "Set", {QString(kPlayer), QString(name), QVariant::fromValue(QDBusVariant(value))});
  }
  QString Status() { return Property("PlaybackStatus").toString(); }
  // The metadata dictionary comes back as a QDBusArgument and must be demarshalled into a map.
  QVariantMap Metadata() {
    return qdbus_cast<QVariantMap>(Property("Metadata").value<QDBusArgument>());
  }
  double Position() const {
    // The ratio is the played fraction of the current stream. It starts at -1, so a stream that
    // leaves the ratio unwritten reads as -1.
    double ratio = -1;
    form_->Player().GetCurrentStream()->GetPositionRatio(ratio);
    return ratio;
  }
  std::wstring CurrentPath() const { return form_->CurrentStreamPath(); }

  testsupport::PrivateBus bus_;
  std::optional<QDBusConnection> client_;
  BusSignals signals_;
};

TEST_F(MediaWindowTest, PlayerMethodsRunTheWindowsControlsAndTheStatusFollows) {
  Show();
  const std::wstring a = Wav("a.wav");
  const std::string noise = data_.Write("noise.mp3", std::string(4096, '\x5a'));
  // Each step may prepare state, may make one call, then checks the reported status and runs its
  // own check. Steps run in order, each starting from the state the previous one left.
  struct Step {
    const char* what;
    std::function<void()> before;
    const char* method;  // nullptr: no call
    const char* status;
    std::function<void()> check;
  };
  // Set once the file has played half a second, then used as the lower bound that later positions
  // must not fall below.
  double position = 0;
  // Stop resets the Position property to 0, and PlayPause after a stop plays a again. The last
  // file has an mp3 name but holds 4096 copies of one byte, so PlayFile accepts it yet the status
  // ends at Stopped.
  const Step steps[] = {
      {"nothing loaded", [] {}, nullptr, "Stopped", [] {}},
      {"a file plays",
       [&] {
         ASSERT_TRUE(form_->PlayFile(a, 0, 0, 0.0));
         // Half a second of a two-second file gives a ratio of about 0.25, above the 0.2 asserted.
         ASSERT_TRUE(audiolib::testing::AdvanceOutput(kRate / 2));
         position = Position();
         ASSERT_GT(position, 0.2);
       },
       nullptr, "Playing", [] {}},
      {"Play while playing keeps the position", [] {}, "Play", "Playing",
       [&] { EXPECT_GE(Position(), position); }},
      {"Pause", [] {}, "Pause", "Paused", [&] { EXPECT_GE(Position(), position); }},
      {"Pause while paused changes nothing", [] {}, "Pause", "Paused", [] {}},
      {"PlayPause resumes", [] {}, "PlayPause", "Playing",
       [&] { EXPECT_GE(Position(), position); }},
      {"Stop", [] {}, "Stop", "Stopped", [&] { EXPECT_EQ(Property("Position").toLongLong(), 0); }},
      {"Pause while stopped changes nothing", [] {}, "Pause", "Stopped", [] {}},
      {"PlayPause while stopped plays the current file", [] {}, "PlayPause", "Playing",
       [&] { EXPECT_EQ(CurrentPath(), a); }},
      {"a file that fails to open",
       [&] { ASSERT_TRUE(form_->PlayFile(text::FileNameToWide(noise), 0, 0, 0.0)); }, nullptr,
       "Stopped", [] {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.before();
    if (step.method) {
      // Only the reply type is checked here; the call's effect shows in the status and check that
      // follow.
      EXPECT_EQ(Call(kPlayer, step.method).type(), QDBusMessage::ReplyMessage);
    }
    EXPECT_EQ(Status(), QString(step.status));
    step.check();
  }
  // Each change of status was announced.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // Waits until the latest announced status is Stopped, as left by the final step.
        return !signals_.changes.empty() &&
               signals_.changes.back().value("PlaybackStatus").toString() == "Stopped";
      },
      5000));
}

// Next and Previous are offered where a row is to go to; a step from one
// file to the next tells no stop between them; Next at the end of the list
// stops.
TEST_F(MediaWindowTest, NextAndPreviousAreOfferedWhereARowIsAndTellNoStopBetweenTwoFiles) {
  testsupport::TempDir folder;
  const std::string wav = testsupport::ConstantWav(2 * kRate);
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) folder.Write(name, wav);
  TfrmMain& form = ShowListing(folder.path());
  // Focusing the first file plays it, so the status is already Playing before any call is made.
  ASSERT_TRUE(form.FileList()->FocusFirstFile());
  EXPECT_EQ(Status(), QString("Playing"));
  // True when an announced change carries metadata whose url ends with name. A map missing either
  // key gives an empty string and so never matches.
  auto urlEndsWith = [](const QVariantMap& change, const char* name) {
    return change.value("Metadata")
        .toMap()
        .value("xesam:url")
        .toString()
        .endsWith(QLatin1String(name));
  };
  // For each file, whether Next and Previous are offered while it plays: the first file has no
  // Previous and the last has no Next.
  struct {
    const char* file;
    bool canGoNext;
    bool canGoPrevious;
  } steps[] = {{"a.wav", true, false}, {"b.wav", true, true}, {"c.wav", false, true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.file);
    // The first file is already playing, so only the later steps call Next.
    if (step.file[0] != 'a') {
      // Changes before this index belong to earlier steps and are not searched.
      const std::size_t from = signals_.changes.size();
      EXPECT_EQ(Call(kPlayer, "Next").type(), QDBusMessage::ReplyMessage);
      // The next file's announcement, and no stop announced before it.
      std::size_t reached = 0;
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            // reached is set to one past the change that announced the file. Since it is then at
            // least 1, the lambda returns true.
            for (std::size_t i = from; i < signals_.changes.size(); ++i)
              if (urlEndsWith(signals_.changes[i], step.file)) return (reached = i + 1) != 0;
            return false;
          },
          5000));
      // Every change up to and including that announcement is checked. A change without
      // PlaybackStatus gives an empty string, so only an explicit Stopped fails.
      for (std::size_t i = from; i < reached; ++i)
        EXPECT_NE(signals_.changes[i].value("PlaybackStatus").toString().toStdString(), "Stopped")
            << i;
    }
    EXPECT_TRUE(CurrentPath().ends_with(text::FileNameToWide(step.file)));
    EXPECT_EQ(Status(), QString("Playing"));
    EXPECT_EQ(Property("CanGoNext"), QVariant(step.canGoNext));
    EXPECT_EQ(Property("CanGoPrevious"), QVariant(step.canGoPrevious));
  }
  // The last change of CanGoNext was announced.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // Searches backwards for the latest change that carries CanGoNext and requires it to be
        // false, as it is once the last file is reached.
        for (auto it = signals_.changes.rbegin(); it != signals_.changes.rend(); ++it)
          if (it->contains("CanGoNext")) return it->value("CanGoNext") == QVariant(false);
        return false;
      },
      5000));
  // Next from the last row has no row to go to, so playback stops. On failure the stream state is
  // printed in hex.
  EXPECT_EQ(Call(kPlayer, "Next").type(), QDBusMessage::ReplyMessage);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Status() == "Stopped"; }, 5000))
      << std::hex << form.CurrentStreamState();
}

// Next and Previous play the adjacent row whatever key came before: the
// Pause key (XF86AudioPause, reached through Shift), also when it finds the
// player paused, then Play by key or on the bus; or Shift+Down, which moved
// the focus to the next row without playing it.
TEST_F(MediaWindowTest, NextAndPreviousPlayTheAdjacentRowWhateverKeyCameBefore) {
  testsupport::TempDir folder;
  // Four files of four seconds each, long enough that none ends during the cases.
  const std::string wav = testsupport::ConstantWav(4 * kRate);
  for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"}) folder.Write(name, wav);
  TfrmMain& form = ShowListing(folder.path());
  browse::FileListView& list = *form.FileList();
  // Path of the file with a one-letter name; for example, row('b') is b.wav.
  auto row = [&](char name) {
    return text::FileNameToWide(folder.File(std::string(1, name) + ".wav"));
  };
  ASSERT_TRUE(list.FocusFirstFile());
  ASSERT_EQ(CurrentPath(), row('a'));

  auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = {}) { Ui().X11Key("vtFiles", k, mods); };
  // Shift is held with the Pause key, as the comment above the test describes.
  auto pauseKey = [&] { key(Qt::Key_MediaPause, Qt::ShiftModifier); };
  auto bus = [&](const char* method) {
    EXPECT_EQ(Call(kPlayer, method).type(), QDBusMessage::ReplyMessage) << method;
  };
  // Cases run in order, each from the row the previous case reached: a to b, to c, back to b, to
  // a, to b. Then Shift+Down leaves b playing with the focus on c, and Next plays c.
  struct {
    const char* what;
    std::function<void()> before;
    std::function<void()> step;
    char reached;
  } cases[] = {
      {"the Next key", [] {}, [&] { key(Qt::Key_MediaNext); }, 'b'},
      {"Pause, Play keys, Next key",
       [&] {
         pauseKey();
         key(Qt::Key_MediaPlay);
       },
       [&] { key(Qt::Key_MediaNext); }, 'c'},
      {"Pause key twice, Play on the bus, Previous key",
       [&] {
         pauseKey();
         pauseKey();
         bus("Play");
       },
       [&] { key(Qt::Key_MediaPrevious); }, 'b'},
      {"Pause, Play keys, Previous on the bus",
       [&] {
         pauseKey();
         key(Qt::Key_MediaPlay);
       },
       [&] { bus("Previous"); }, 'a'},
      {"Pause key, Play on the bus, Next on the bus",
       [&] {
         pauseKey();
         bus("Play");
       },
       [&] { bus("Next"); }, 'b'},
      {"Shift+Down, Next key",
       [&] {
         Ui().Key("vtFiles", Qt::Key_Down, Qt::ShiftModifier);
         ASSERT_EQ(list.RowPath(list.Tree().FocusedNode()), row('c'));
         ASSERT_EQ(CurrentPath(), row('b'));
       },
       [&] { key(Qt::Key_MediaNext); }, 'c'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    // Each case's preparation must leave playback running, whichever pause and play path it took.
    EXPECT_EQ(Status(), QString("Playing"));
    c.step();
    EXPECT_EQ(CurrentPath(), row(c.reached));
    // Both the playing file and the focused row must move to the reached row.
    EXPECT_EQ(list.RowPath(list.Tree().FocusedNode()), row(c.reached));
    EXPECT_EQ(Status(), QString("Playing"));
  }
}

// The list follows the row that starts playing: the row the end of a file,
// a media key or the bus reaches is scrolled into view.
TEST_F(MediaWindowTest, TheListFollowsTheRowThatStartsPlaying) {
  testsupport::TempDir folder;
  const std::string wav = testsupport::ConstantWav(kRate / 2);
  // Forty half-second files named 100 to 139, so sorting by name matches creation order and the
  // list is longer than the view.
  for (int i = 0; i < 40; ++i) folder.Write(std::to_string(100 + i) + ".wav", wav);
  TfrmMain& form = ShowListing(folder.path());
  browse::FileListView& list = *form.FileList();
  treeview::TreeView& tree = list.Tree();
  // A row counts as in view only when its whole display rectangle lies between 0 and the client
  // height. A null node is never in view.
  auto inView = [&](treeview::Node* node) {
    if (!node) return false;
    const canvas::TRect r = tree.GetDisplayRect(node);
    return r.Top >= 0 && r.Bottom <= tree.ClientHeight();
  };
  // The last row wholly in view plays; the one after it is out of view.
  treeview::Node* last = tree.GetFirst();
  while (tree.GetNext(last) && inView(tree.GetNext(last))) last = tree.GetNext(last);
  // There must be a row after the last wholly visible one, or the first case could not require
  // scrolling.
  ASSERT_NE(tree.GetNext(last), nullptr);
  list.FocusFileNode(last, browse::PlayOnFocus::Yes);
  ASSERT_EQ(CurrentPath(), list.RowPath(last));

  // One second of output is longer than a half-second file, so the first case reaches the next row
  // by the file ending. The Previous case first scrolls as far down as the offset allows, and the
  // bus case scrolls back to the top.
  struct {
    const char* what;
    std::function<void()> step;
    int rows;  // from the playing row
  } cases[] = {
      {"the end of the file", [] { ASSERT_TRUE(audiolib::testing::AdvanceOutput(kRate)); }, 1},
      {"the Next key", [&] { Ui().X11Key("vtFiles", Qt::Key_MediaNext); }, 1},
      {"the Previous key with the list scrolled to its end",
       [&] {
         tree.SetOffsetY(-1000000);
         Ui().X11Key("vtFiles", Qt::Key_MediaPrevious);
       },
       -1},
      {"Next on the bus with the list scrolled to its start",
       [&] {
         tree.SetOffsetY(0);
         EXPECT_EQ(Call(kPlayer, "Next").type(), QDBusMessage::ReplyMessage);
       },
       1},
  };
  // from and to are taken from the playing row before each step, so each case starts where the
  // previous one ended.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    treeview::Node* from = list.GetCurrentFileNode();
    treeview::Node* to = c.rows > 0 ? tree.GetNext(from) : tree.GetPrevious(from);
    ASSERT_NE(to, nullptr);
    c.step();
    // Waits until the target row plays, then requires it to be wholly in view. The failure message
    // gives the row's top against the client height.
    ASSERT_TRUE(QTest::qWaitFor([&] { return CurrentPath() == list.RowPath(to); }, 5000));
    EXPECT_TRUE(inView(to)) << tree.GetDisplayRect(to).Top << " of " << tree.ClientHeight();
  }
}

TEST_F(MediaWindowTest, MetadataOfATaggedMp3AndOfAnUntaggedWavWithANameThatIsNotUtf8) {
  Show();
  tagfixtures::Fields tags;
  // Title and artist hold multi-byte UTF-8 text and are compared after the same decoding.
  tags.title = "Smile \xF0\x9F\x98\x80";
  tags.artist = "Art\xC3\xADst";
  tags.album = "Album";
  const std::string mp3 = data_.File("tagged.mp3");
  ASSERT_TRUE(tagfixtures::WriteTagged(mp3, tags));
  ASSERT_TRUE(form_->PlayFile(text::FileNameToWide(mp3), 0, 0, 0.0));
  // Lengths are in microseconds: 40 × 1152 / 44100 s is 1044898 µs, and the one-second WAV below
  // is 1000000 µs.
  QVariantMap m = Metadata();
  EXPECT_EQ(m.value("xesam:title").toString(), QString::fromUtf8(tags.title.c_str()));
  EXPECT_EQ(m.value("xesam:artist").toStringList(), QStringList{QString::fromUtf8(tags.artist.c_str())});
  EXPECT_EQ(m.value("xesam:album").toString(), QString("Album"));
  EXPECT_EQ(m.value("xesam:url").toString(), "file://" + QString::fromStdString(mp3));
  // 40 frames of 1152 samples at 44100 Hz.
  EXPECT_NEAR(m.value("mpris:length").toLongLong(), 1044898, 30000);
  // The track id is an object path. It is kept so the next file can be checked to get a different
  // one.
  const QString mp3Id = m.value("mpris:trackid").value<QDBusObjectPath>().path();
  EXPECT_TRUE(mp3Id.startsWith("/")) << mp3Id.toStdString();

  // A file name that is not valid UTF-8, so the url and the title have to deal with raw bytes.
  const std::string name = "\xFF\xFE caf\xE9.wav";  // Latin-1 bytes
  const std::string wav = data_.Write(name, testsupport::ConstantWav(kRate, 2, kRate, 8000));
  ASSERT_TRUE(form_->PlayFile(text::FileNameToWide(wav), 0, 0, 0.0));
  m = Metadata();
  // In the url each such byte, and the space, is percent-encoded; for example, the space becomes
  // %20.
  EXPECT_EQ(m.value("xesam:url").toString().toStdString(),
            "file://" + QString::fromStdString(data_.path()).toStdString() + "/%FF%FE%20caf%E9.wav");
  // With no title tag, the title is the whole file name, extension included, as QString::fromUtf8
  // reads those bytes.
  EXPECT_EQ(m.value("xesam:title").toString(), QString::fromUtf8(name.c_str(), int(name.size())));
  // Tags the file lacks are left out of the map rather than sent empty.
  EXPECT_FALSE(m.contains("xesam:artist"));
  EXPECT_FALSE(m.contains("xesam:album"));
  EXPECT_NEAR(m.value("mpris:length").toLongLong(), 1000000, 1000);
  EXPECT_NE(m.value("mpris:trackid").value<QDBusObjectPath>().path(), mp3Id);
  // At least one announced change carried metadata, so playing a file is signalled on the bus and
  // not only readable from it.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        for (const QVariantMap& change : signals_.changes)
          if (change.contains("Metadata")) return true;
        return false;
      },
      5000));
}

TEST_F(MediaWindowTest, PositionFollowsPlaybackAndAClickSeekInTheWindowIsAnnounced) {
  TfrmMain& form = Show();
  ASSERT_TRUE(form.PlayFile(Wav("tone.wav", 4.0), 0, 0, 0.0));
  // The Position property in microseconds, read before and after one second of output.
  const qlonglong start = Property("Position").toLongLong();
  ASSERT_TRUE(audiolib::testing::AdvanceOutput(kRate));
  const qlonglong later = Property("Position").toLongLong();
  // One second is 1000000 µs, and the change must come within 150000 µs of that.
  EXPECT_NEAR(later - start, 1000000, 150000);

  testsupport::WindowDriver driver(form);
  // A click three quarters of the way across the visualisation of a four-second file seeks to 3 s,
  // which is 3000000 µs. The seek must be both signalled through Seeked and reported by Position.
  driver.Click("pbViz", driver.At("pbViz", 0.75, 0.5));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !signals_.seeked.empty(); }, 5000));
  EXPECT_NEAR(double(signals_.seeked.back()), 3000000.0, 200000.0);
  EXPECT_NEAR(double(Property("Position").toLongLong()), 3000000.0, 200000.0);
  // Seeking from outside stays off.
  EXPECT_EQ(Property("CanSeek"), QVariant(false));
}

TEST_F(MediaWindowTest, VolumeMovesTheVolumeBarClampedAndNaNRefused) {
  TfrmMain& form = Show();
  ASSERT_TRUE(form.PlayFile(Wav("tone.wav"), 0, 0, 0.0));
  // A volume of 0.25 must become the player's volume, the bar's 25% text and the property value,
  // and must then be announced.
  EXPECT_EQ(SetProperty("Volume", 0.25).type(), QDBusMessage::ReplyMessage);
  EXPECT_FLOAT_EQ(form.Player().GetVolume(), 0.25f);
  EXPECT_EQ(form.VolumeBar()->ValueText(), L"25%");
  EXPECT_DOUBLE_EQ(Property("Volume").toDouble(), 0.25);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return !signals_.changes.empty() && signals_.changes.back().value("Volume") == QVariant(0.25);
      },
      5000));

  // A NaN volume is refused with InvalidArgs and leaves 0.25 in place. Out-of-range values are
  // accepted but clamped: -1 becomes 0 and 7 becomes 1.
  const QDBusMessage nan = SetProperty("Volume", std::nan(""));
  EXPECT_EQ(nan.errorName(), QString("org.freedesktop.DBus.Error.InvalidArgs"));
  EXPECT_FLOAT_EQ(form.Player().GetVolume(), 0.25f);
  EXPECT_EQ(SetProperty("Volume", -1.0).type(), QDBusMessage::ReplyMessage);
  EXPECT_FLOAT_EQ(form.Player().GetVolume(), 0.0f);
  EXPECT_EQ(SetProperty("Volume", 7.0).type(), QDBusMessage::ReplyMessage);
  EXPECT_FLOAT_EQ(form.Player().GetVolume(), 1.0f);

  // A volume set in the window is announced too.
  form.SetVolumeSliding(0.5);
  // The property reads 0.5 after this update, so a volume changed in the window reaches the bus
  // once UpdateMediaStatus runs.
  form.UpdateMediaStatus();
  EXPECT_DOUBLE_EQ(Property("Volume").toDouble(), 0.5);
}

TEST_F(MediaWindowTest, CallsWithWrongArgumentTypesAreErrorsAndChangeNothing) {
  TfrmMain& form = Show();
  ASSERT_TRUE(form.PlayFile(Wav("tone.wav"), 0, 0, 0.0));
  // Each case names an existing method but passes wrong arguments: a string where Seek needs a
  // number, arguments to methods that take none, Set with no arguments or with a string volume,
  // and Get without a property name.
  struct {
    const char* iface;
    const char* method;
    QList<QVariant> args;
  } cases[] = {
      {kPlayer, "Seek", {QString("abc")}},
      {kPlayer, "Pause", {1}},
      {kPlayer, "Stop", {QString("now")}},
      {kProps, "Set", {}},
      {kProps, "Set", {QString(kPlayer), QString("Volume"), QVariant::fromValue(QDBusVariant("loud"))}},
      {kProps, "Get", {QString(kPlayer)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    const QDBusMessage reply = Call(c.iface, c.method, c.args);
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), QString("org.freedesktop.DBus.Error.InvalidArgs"));
  }
  // A method the object does not have.
  for (const char* iface : {kPlayer, MprisService::kRootInterface, kProps}) {
    SCOPED_TRACE(iface);
    const QDBusMessage reply = Call(iface, "Rewind");
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName().toStdString(), "org.freedesktop.DBus.Error.UnknownMethod");
  }
  // After all these errors, playback continues and the volume is still the full 1.0.
  EXPECT_EQ(Status(), QString("Playing"));
  EXPECT_FLOAT_EQ(form.Player().GetVolume(), 1.0f);
}

TEST_F(MediaWindowTest, ThePlayPauseKeyPausesResumesAndNeverStartsTheFileAgain) {
  TfrmMain& form = Show();
  const std::wstring a = Wav("a.wav", 4.0);
  ASSERT_TRUE(form.PlayFile(a, 0, 0, 0.0));
  ASSERT_TRUE(audiolib::testing::AdvanceOutput(kRate));
  // In this sequence, Play toggles like PlayPause, Pause while paused stays paused, Stop stops,
  // and Play after Stop plays again.
  struct {
    Qt::Key key;  // XF86AudioPlay arrives as Key_MediaPlay
    const char* status;
  } keys[] = {
      {Qt::Key_MediaPlay, "Paused"},           {Qt::Key_MediaPlay, "Playing"},
      {Qt::Key_MediaTogglePlayPause, "Paused"}, {Qt::Key_MediaTogglePlayPause, "Playing"},
      {Qt::Key_MediaPause, "Paused"},          {Qt::Key_MediaPause, "Paused"},
      {Qt::Key_MediaPlay, "Playing"},          {Qt::Key_MediaStop, "Stopped"},
      {Qt::Key_MediaPlay, "Playing"},
  };
  // One second of a four-second file gives a ratio near 0.25.
  double before = Position();
  ASSERT_GT(before, 0.2);
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    SCOPED_TRACE(i);
    // After Stop, Play can start lower than the recorded position. So that step, and Stop itself,
    // skip the check that the position never goes back.
    const bool restartsAfterStop = i > 0 && keys[i - 1].key == Qt::Key_MediaStop;
    // Media keys have no text (QTest's keyClick would ask for one).
    QTest::sendKeyEvent(QTest::Click, form.windowHandle(), keys[i].key, QString(), {});
    EXPECT_EQ(Status(), QString(keys[i].status));
    // Every key, Stop and the restart included, keeps the same file current.
    EXPECT_EQ(CurrentPath(), a);
    if (!restartsAfterStop && keys[i].key != Qt::Key_MediaStop) {
      EXPECT_GE(Position(), before);
    }
    before = Position();
  }
}

TEST_F(MediaWindowTest, TheWindowTheApplicationAndTheTrayHaveTheProgramsIcon) {
  TfrmMain& form = Show();
  EXPECT_FALSE(form.windowIcon().isNull());
  EXPECT_FALSE(QApplication::windowIcon().isNull());
  // The tray icon must exist, because its Icon is read next.
  ASSERT_NE(Ui().Get<TTrayIcon>("trayIcon"), nullptr);
  const QIcon tray = Ui().Get<TTrayIcon>("trayIcon")->Icon();
  ASSERT_FALSE(tray.isNull());
  // Each requested size must yield a pixmap of exactly that size.
  for (int size : {16, 22, 32, 256}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(tray.pixmap(size, size).size(), QSize(size, size));
  }
}

}  // namespace
}  // namespace mainwintest

#include "test_media_controls_window.moc"
