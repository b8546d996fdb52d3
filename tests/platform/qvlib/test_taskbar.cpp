#include "platform/qvlib/Taskbar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTest>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariantMap>

#include "platform/qvlib/LauncherEntry.h"
#include "support/PrivateBusTest.h"

using namespace qvlib;

// Collects the launcher-entry signals seen on the bus.
class UpdateListener : public QObject {
  Q_OBJECT
 public:
  struct Update {
    QString uri;
    QVariantMap properties;
  };
  QList<Update> updates;

 public slots:
  void OnUpdate(const QString& uri, const QVariantMap& properties) {
    updates.append({uri, properties});
  }
};

namespace {

using Op = RecordingTaskbarLayer::Op;

TEST(Taskbar, TheFakeRecordsEveryCallAndButtonsAreRemembered) {
  auto fake = std::make_shared<RecordingTaskbarLayer>(77);
  SetTaskbarLayer(fake);
  const tbl_window window{42};
  unsigned message = 0;
  tbl_init(window, &message);
  EXPECT_EQ(message, 77u);

  EXPECT_TRUE(tbl_tbimagelist(window, {9, 5}));
  tbl_thumbbutton buttons[5];
  const wchar_t* tips[] = {L"Previous track", L"Play", L"Pause", L"Stop", L"Next track"};
  for (unsigned i = 0; i < 5; ++i) {
    buttons[i].mask = kThumbBitmap | kThumbTooltip;
    buttons[i].id = buttons[i].bitmap = i;
    SetThumbTip(buttons[i], tips[i]);
  }
  SetThumbTip(buttons[4], std::wstring(400, L'n'));  // cut to fit its field
  EXPECT_TRUE(tbl_tbadd(window, 5, buttons));
  tbl_pbstate(window, kTblNormal);
  tbl_pbvalue(window, 500, 1000);
  tbl_overlay(window, {3000}, L"Stop mode active");
  tbl_overlay(window, {}, nullptr);

  const auto& calls = fake->Calls();
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[0].op, Op::Init);
  EXPECT_EQ(calls[0].window, 42u);
  EXPECT_EQ(calls[1].op, Op::ImageList);
  EXPECT_EQ(calls[1].a, 9u);
  EXPECT_EQ(calls[1].b, 5u);
  EXPECT_EQ(calls[2].op, Op::AddButtons);
  ASSERT_EQ(calls[2].buttons.size(), 5u);
  EXPECT_EQ(std::wstring(calls[2].buttons[1].tip), L"Play");
  EXPECT_EQ(std::wstring(calls[2].buttons[4].tip).size(), 259u);
  EXPECT_EQ(calls[3].op, Op::ProgressState);
  EXPECT_EQ(calls[3].a, 2u);
  EXPECT_EQ(calls[4].op, Op::ProgressValue);
  EXPECT_EQ(calls[4].a, 500u);
  EXPECT_EQ(calls[4].b, 1000u);
  EXPECT_EQ(calls[5].op, Op::Overlay);
  EXPECT_EQ(calls[5].a, 3000u);
  EXPECT_EQ(calls[5].text, L"Stop mode active");
  EXPECT_EQ(calls[6].a, 0u);

  EXPECT_EQ(TaskbarRememberedButtons().size(), 5u);
  EXPECT_EQ(TaskbarRememberedImageList().id, 9u);
  std::wstring text = L"x";
  EXPECT_EQ(TaskbarRememberedOverlay(&text).id, 0u);
  EXPECT_EQ(text, L"");

  // Without a layer the calls do nothing, and the message never comes.
  SetTaskbarLayer(nullptr);
  tbl_init(window, &message);
  EXPECT_EQ(message, 0u);
  EXPECT_TRUE(tbl_tbadd(window, 0, nullptr));
  tbl_pbvalue(window, 1, 1000);
}

// A private session bus, never the desktop's.
class PrivateBus : public testsupport::PrivateBusTest {
 protected:
  void SetUp() override {
    PrivateBusTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    sender_ = std::make_unique<QDBusConnection>(Connect("sender"));
    receiver_ = std::make_unique<QDBusConnection>(Connect("receiver"));
    ASSERT_TRUE(sender_->isConnected());
    ASSERT_TRUE(receiver_->isConnected());
    ASSERT_TRUE(receiver_->connect(QString(), LauncherEntryTaskbarLayer::kObjectPath,
                                   LauncherEntryTaskbarLayer::kInterface, "Update", &listener_,
                                   SLOT(OnUpdate(QString, QVariantMap))));
  }

  void TearDown() override {
    sender_.reset();
    receiver_.reset();
    PrivateBusTest::TearDown();
  }

  // Runs the event loop until count updates arrived; a deadline of
  // seconds only guards against a hang.
  bool WaitFor(int count) {
    return QTest::qWaitFor([&] { return listener_.updates.size() >= count; }, 5000);
  }
  // The layer's clock: moves only when Advance says so.
  LauncherEntryTaskbarLayer::Clock FakeClock() {
    return [this] { return now_; };
  }
  void Advance(int ms) { now_ += std::chrono::milliseconds(ms); }

  std::unique_ptr<QDBusConnection> sender_, receiver_;
  UpdateListener listener_;
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
};

TEST_F(PrivateBus, ProgressAndStatesReachTheDock) {
  auto layer = std::make_shared<LauncherEntryTaskbarLayer>(*sender_);
  layer->SetClockForTesting(FakeClock());
  SetTaskbarLayer(layer);
  const tbl_window window{1};
  tbl_pbstate(window, kTblNormal);
  Advance(150);
  tbl_pbvalue(window, 500, 1000);
  ASSERT_TRUE(WaitFor(2));
  ASSERT_EQ(listener_.updates.size(), 2);
  const auto& last = listener_.updates.back();
  EXPECT_EQ(last.uri, "application://quorvel.desktop");
  EXPECT_DOUBLE_EQ(last.properties.value("progress").toDouble(), 0.5);
  EXPECT_TRUE(last.properties.value("progress-visible").toBool());
  EXPECT_FALSE(last.properties.value("urgent").toBool());

  Advance(150);
  tbl_pbstate(window, kTblNoProgress);
  ASSERT_TRUE(WaitFor(3));
  EXPECT_FALSE(listener_.updates.back().properties.value("progress-visible").toBool());

  Advance(150);
  tbl_pbstate(window, kTblError);
  ASSERT_TRUE(WaitFor(4));
  EXPECT_TRUE(listener_.updates.back().properties.value("urgent").toBool());
  EXPECT_TRUE(listener_.updates.back().properties.value("progress-visible").toBool());

  // Nothing changed: nothing sent and nothing waiting. The bus keeps the
  // sender's order, so once the next change arrives nothing came before it.
  Advance(150);
  tbl_pbstate(window, kTblError);
  EXPECT_FALSE(layer->SendPending());
  tbl_pbvalue(window, 250, 1000);
  ASSERT_TRUE(WaitFor(5));
  ASSERT_EQ(listener_.updates.size(), 5);
  EXPECT_DOUBLE_EQ(listener_.updates.back().properties.value("progress").toDouble(), 0.25);

  // Going away takes the progress off the dock.
  SetTaskbarLayer(nullptr);
  layer.reset();
  ASSERT_TRUE(WaitFor(6));
  ASSERT_EQ(listener_.updates.size(), 6);
  EXPECT_FALSE(listener_.updates.back().properties.value("progress-visible").toBool());
}

TEST_F(PrivateBus, AtMostTenSignalsASecondAndTheLastValueAlwaysArrives) {
  LauncherEntryTaskbarLayer layer(*sender_);
  layer.SetClockForTesting(FakeClock());
  const tbl_window window{1};
  layer.SetProgressState(window, kTblNormal);
  ASSERT_TRUE(WaitFor(1));
  listener_.updates.clear();

  // A hundred values within one instant of the layer's clock: the first
  // goes out at once, the others wait for one trailing send of the latest.
  Advance(150);
  for (int i = 1; i <= 100; ++i) layer.SetProgressValue(window, i * 10, 1000);
  EXPECT_TRUE(layer.SendPending());
  ASSERT_TRUE(WaitFor(2));
  EXPECT_DOUBLE_EQ(listener_.updates.front().properties.value("progress").toDouble(), 0.01);
  EXPECT_DOUBLE_EQ(listener_.updates.back().properties.value("progress").toDouble(), 1.0);
  EXPECT_FALSE(layer.SendPending());

  // A later change arrives after everything sent before it: two, no more.
  Advance(150);
  layer.SetProgressState(window, kTblError);
  ASSERT_TRUE(WaitFor(3));
  EXPECT_EQ(listener_.updates.size(), 3);
  EXPECT_TRUE(listener_.updates.back().properties.value("urgent").toBool());
}

}  // namespace

#include "test_taskbar.moc"
