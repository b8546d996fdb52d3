// Global hotkeys by action name: the mapper against a fake backend, the
// control thread's loop (retry, reload, the start-up gate) and the whole
// path on a private Xvfb typed on through XTest.
#include <gtest/gtest.h>
#include <poll.h>

#include <QTest>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "commands/Actions.h"
#include "commands/ControlThread.h"
#include "commands/HotkeyMapper.h"
#include "core/SharedObjects.h"
#include "core/Timers.h"
#include "platform/hotkeys/XcbHotkeyBackend.h"
#include "platform/messages/AppMessages.h"
#include "support/QtTestApp.h"
#include "support/XvfbServer.h"

using namespace core;
using namespace hotkeys;
using namespace commands;

namespace {

using hotkeys::HotkeyBackend;

// What the fake backend shares with the test, under its own lock.
struct FakeHotkeys {
  using Combo = std::pair<std::uint32_t, std::uint32_t>;
  std::mutex mutex;
  std::map<int, Combo> held;          // id -> combination
  std::set<Combo> heldElsewhere;      // another program holds these
  std::map<int, int> attempts;        // Register calls per id
  std::deque<Combo> presses;          // typed, not yet delivered
  int delivered = 0;
  int waits = 0;                      // Poll calls that found nothing to deliver

  int Attempts(int id) {
    std::lock_guard<std::mutex> lock(mutex);
    return attempts[id];
  }
  void Press(std::uint32_t vk, std::uint32_t mods) {
    std::lock_guard<std::mutex> lock(mutex);
    presses.push_back({vk, mods});
  }
  int Delivered() {
    std::lock_guard<std::mutex> lock(mutex);
    return delivered;
  }
};

class FakeBackend : public HotkeyBackend {
 public:
  explicit FakeBackend(FakeHotkeys& s) : s_(s) {}
  bool Register(int id, std::uint32_t vk, std::uint32_t mods) override {
    std::lock_guard<std::mutex> lock(s_.mutex);
    ++s_.attempts[id];
    s_.held.erase(id);
    const FakeHotkeys::Combo combo{vk, mods};
    if (s_.heldElsewhere.count(combo)) return false;
    for (const auto& [other, c] : s_.held) {
      if (c == combo) return false;
    }
    s_.held[id] = combo;
    return true;
  }
  void Unregister(int id) override {
    std::lock_guard<std::mutex> lock(s_.mutex);
    s_.held.erase(id);
  }
  void Poll(int timeoutMs, std::vector<int>& pressed) override {
    {
      std::lock_guard<std::mutex> lock(s_.mutex);
      if (!s_.presses.empty()) {
        const FakeHotkeys::Combo combo = s_.presses.front();
        s_.presses.pop_front();
        ++s_.delivered;
        for (const auto& [id, c] : s_.held) {
          if (c == combo) pressed.push_back(id);
        }
        return;
      }
      ++s_.waits;
    }
    WaitReadable(-1, timeoutMs);
  }

 private:
  FakeHotkeys& s_;
};

constexpr std::uint32_t kVkF9 = 0x78;
constexpr std::uint32_t kCtrlAlt = 3;

TEST(HotkeyMapperTest, EntriesIdsAndRegistration) {
  FakeHotkeys state;
  FakeBackend backend(state);
  {
    HotkeyMapper mapper(backend);
    EXPECT_FALSE(mapper.Set(L"zero", 0, 0));  // key 0: no id, entry kept
    EXPECT_EQ(mapper.Size(), 1u);
    EXPECT_EQ(mapper.GetOrAdd(L"zero").GetId(), 0);
    ASSERT_TRUE(mapper.Set(L"b", kVkF9, kCtrlAlt));
    ASSERT_TRUE(mapper.Set(L"a", kVkF9, kCtrlAlt));
    EXPECT_EQ(mapper.GetOrAdd(L"b").GetId(), kFirstHotkeyId);
    EXPECT_EQ(mapper.GetOrAdd(L"a").GetId(), kFirstHotkeyId + 1);

    // Name order: "a" takes the combination, "b" is refused.
    EXPECT_EQ(mapper.RegisterAll(), 1);
    EXPECT_TRUE(mapper.GetOrAdd(L"a").Registered());
    EXPECT_FALSE(mapper.GetOrAdd(L"b").Registered());
    std::wstring name;
    EXPECT_TRUE(mapper.FindNameById(kFirstHotkeyId + 1, name));
    EXPECT_EQ(name, L"a");
    EXPECT_FALSE(mapper.FindNameById(0, name));
    EXPECT_EQ(name, L"");

    // Once "a" goes, its id is free again and "b" gets the key on retry.
    mapper.Remove(L"a");
    EXPECT_EQ(state.held.size(), 0u);
    mapper.RetryUnregistered();
    EXPECT_EQ(mapper.CountRegistered(), 1);
    EXPECT_EQ(state.Attempts(kFirstHotkeyId), 2);
    ASSERT_TRUE(mapper.Set(L"c", 'C', 2));
    EXPECT_EQ(mapper.GetOrAdd(L"c").GetId(), kFirstHotkeyId + 1);
    mapper.Remove(L"zero");
    mapper.RegisterAll();
    EXPECT_EQ(mapper.CountRegistered(), 2);
  }
  EXPECT_TRUE(state.held.empty());  // the mapper's end releases everything
}

#if defined(QUORVEL_CHECKS)
TEST(HotkeyMapperDeathTest, UseFromAnotherThreadAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        FakeHotkeys state;
        FakeBackend backend(state);
        HotkeyMapper mapper(backend);
        std::thread other([&] { mapper.RegisterAll(); });
        other.join();
      },
      "HotkeyMapper used from a thread that does not own it");
}
#endif

// The control thread on a fake backend and a manual clock.
class ControlThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport_qt::EnsureApp();
    RegisterBuiltinActions();
    GetPendingActions().Clear();
    GetGlobalEvent(kEventMainReady).Set();
    GetGlobalEvent(kEventQuit).Reset();
  }
  void TearDown() override {
    thread_.reset();
    GetPendingActions().Clear();
    GetGlobalEvent(kEventMainReady).Reset();
    GetGlobalEvent(kEventQuit).Reset();
  }

  ControlThreadDeps Deps() {
    ControlThreadDeps deps;
    deps.makeBackend = [this] { return std::make_unique<FakeBackend>(state_); };
    deps.readHotkey = [this](const std::wstring& name, int& key, int& mods) {
      std::lock_guard<std::mutex> lock(storedMutex_);
      const auto it = stored_.find(name);
      if (it == stored_.end()) return false;
      key = it->second.first;
      mods = it->second.second;
      return true;
    };
    deps.useShuttle = false;
    deps.wake = [this] { ++wakeUps_; };
    // The fake's presses make no descriptor readable: it is polled.
    deps.idleWaitMs = 100;
    return deps;
  }
  void Store(const std::wstring& name, int key, int mods) {
    std::lock_guard<std::mutex> lock(storedMutex_);
    stored_[name] = {key, mods};
  }
  void Start() {
    thread_ = std::make_unique<TControlThread>(Deps());
    ASSERT_TRUE(thread_->Start());
  }
  // Waits until the loop has gone round at least twice more.
  void LetItTurn() {
    const std::uint64_t from = thread_->Turns();
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread_->Turns() >= from + 2; }, 10000));
  }
  std::vector<int> Queue() {
    std::vector<int> ids;
    GetPendingActions().RunPass([&](ActItem& item) { ids.push_back(item.id); });
    return ids;
  }

  ManualPerfCounter clock_;
  ScopedPerfCounterSource scope_{&clock_};
  FakeHotkeys state_;
  std::mutex storedMutex_;
  std::map<std::wstring, std::pair<int, int>> stored_;
  std::atomic<int> wakeUps_{0};
  std::unique_ptr<TControlThread> thread_;
};

TEST_F(ControlThreadTest, TwoNamesOnOneKeyTheSecondIsRetriedEveryFourSeconds) {
  Store(L"transport.stop", kVkF9, kCtrlAlt);
  Store(L"transport.play", kVkF9, kCtrlAlt);
  Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return thread_->EntryCount() == 2; }, 10000));
  EXPECT_EQ(thread_->RegisteredCount(), 1);
  // Ids follow name order: "transport.play" is first and holds the key.
  const int playId = kFirstHotkeyId;
  const int stopId = kFirstHotkeyId + 1;
  EXPECT_EQ(state_.Attempts(stopId), 1);

  clock_.AdvanceMs(4000);
  EXPECT_TRUE(QTest::qWaitFor([&] { return state_.Attempts(stopId) == 2; }, 10000));
  clock_.AdvanceMs(3000);
  LetItTurn();
  EXPECT_EQ(state_.Attempts(stopId), 2);
  clock_.AdvanceMs(1000);
  EXPECT_TRUE(QTest::qWaitFor([&] { return state_.Attempts(stopId) == 3; }, 10000));
  EXPECT_EQ(state_.Attempts(playId), 1);  // a registered key is left alone

  state_.Press(kVkF9, kCtrlAlt);
  EXPECT_TRUE(QTest::qWaitFor([&] { return wakeUps_ == 1; }, 10000));
  EXPECT_EQ(Queue(), std::vector<int>{kActPlay});
}

TEST_F(ControlThreadTest, APressBeforeStartUpCompletesQueuesNothing) {
  GetGlobalEvent(kEventMainReady).Reset();
  Store(L"transport.volume.mute.toggle", kVkF9, kCtrlAlt);
  Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return thread_->RegisteredCount() == 1; }, 10000));
  state_.Press(kVkF9, kCtrlAlt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state_.Delivered() == 1; }, 10000));
  LetItTurn();
  EXPECT_EQ(GetPendingActions().Size(), 0u);
  EXPECT_EQ(wakeUps_, 0);

  GetGlobalEvent(kEventMainReady).Set();
  EnqueueAction(kActStop, false);
  state_.Press(kVkF9, kCtrlAlt);
  EXPECT_TRUE(QTest::qWaitFor([&] { return wakeUps_ == 1; }, 10000));
  EXPECT_EQ(Queue(), (std::vector<int>{kActMuteToggle, kActStop}));
}

TEST_F(ControlThreadTest, RowsThisPlatformCannotGrabLeaveNoEntryAndReloadRereads) {
  Store(L"transport.play", 0, kCtrlAlt);         // key 0
  Store(L"transport.stop", 0x5B, 2);             // an unmapped key
  Store(L"transport.pause.toggle", kVkF9, 16);   // unknown modifier bits
  Store(L"transport.pause", kVkF9, kCtrlAlt);    // not hotkey-capable
  Store(L"no.such.action", kVkF9, kCtrlAlt);     // not registered
  Start();
  LetItTurn();
  EXPECT_EQ(thread_->EntryCount(), 0);

  Store(L"transport.stop", 'S', 2);
  thread_->RequestReload();
  EXPECT_TRUE(QTest::qWaitFor([&] { return thread_->RegisteredCount() == 1; }, 10000));
  EXPECT_EQ(thread_->EntryCount(), 1);
}

// An idle loop sleeps for as long as it may; a reload request and the
// owner's stop end the wait at once instead of at its end.
TEST_F(ControlThreadTest, AReloadAndTheStopWakeALongWait) {
  ControlThreadDeps deps = Deps();
  deps.maxWaitMs = 600'000;
  thread_ = std::make_unique<TControlThread>(deps);
  ASSERT_TRUE(thread_->Start());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        std::lock_guard<std::mutex> lock(state_.mutex);
        return state_.waits == 1;
      },
      10000));
  Store(L"transport.stop", 'S', 2);
  thread_->RequestReload();
  EXPECT_TRUE(QTest::qWaitFor([&] { return thread_->RegisteredCount() == 1; }, 10000));

  GetGlobalEvent(kEventQuit).Set();
  thread_->Wake();
  thread_->WaitFor();
  EXPECT_TRUE(thread_->Finished());
}

// With nothing to retry the loop sleeps as long as it may: a reload
// request, Terminate and the quit event each end that wait at once, with
// no Wake from the owner; a refused hotkey bounds the wait by its retry.
TEST_F(ControlThreadTest, AnIdleLoopWakesForAReloadARetryTerminateAndQuit) {
  auto waits = [&] {
    std::lock_guard<std::mutex> lock(state_.mutex);
    return state_.waits;
  };
  for (const bool byQuit : {false, true}) {
    SCOPED_TRACE(byQuit ? "quit" : "terminate");
    GetGlobalEvent(kEventQuit).Reset();
    {
      std::lock_guard<std::mutex> lock(state_.mutex);
      state_.waits = 0;
    }
    stored_.clear();
    ControlThreadDeps deps = Deps();
    deps.idleWaitMs = 600'000;
    deps.maxWaitMs = 600'000;
    deps.retryMs = 200;
    thread_ = std::make_unique<TControlThread>(deps);
    ASSERT_TRUE(thread_->Start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return waits() == 1; }, 10000));

    // Both names on one key: the second is refused and waits for a retry.
    Store(L"transport.stop", kVkF9, kCtrlAlt);
    Store(L"transport.play", kVkF9, kCtrlAlt);
    thread_->RequestReload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread_->EntryCount() == 2; }, 10000));
    const int stopId = kFirstHotkeyId + 1;
    const int attempts = state_.Attempts(stopId);
    clock_.AdvanceMs(200);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return state_.Attempts(stopId) == attempts + 1; }, 10000));

    // Nothing to retry any more: the next wait is the long one.
    {
      std::lock_guard<std::mutex> lock(storedMutex_);
      stored_.erase(L"transport.stop");
    }
    thread_->RequestReload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread_->EntryCount() == 1; }, 10000));
    const std::uint64_t turns = thread_->Turns();  // the next turn ends the long wait
    EXPECT_EQ(thread_->RegisteredCount(), 1);

    if (byQuit)
      GetGlobalEvent(kEventQuit).Set();
    else
      thread_->Terminate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread_->Finished(); }, 10000));
    EXPECT_EQ(thread_->Turns(), turns);
    thread_->WaitFor();
    EXPECT_TRUE(state_.held.empty());  // released at the end of the loop
    thread_.reset();
  }
}

TEST_F(ControlThreadTest, TheQuitEventEndsTheLoop) {
  Store(L"transport.play", kVkF9, kCtrlAlt);
  Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return thread_->RegisteredCount() == 1; }, 10000));
  GetGlobalEvent(kEventQuit).Set();
  thread_->WaitFor();
  EXPECT_TRUE(thread_->Finished());
  EXPECT_TRUE(state_.held.empty());  // released at the end of the loop
}

// The whole path on a private X server.
class ControlThreadOnX : public ControlThreadTest {
 protected:
  void SetUp() override {
    ControlThreadTest::SetUp();
    std::string error;
    ASSERT_TRUE(server_.Start(error)) << error;
    keyboard_ = std::make_unique<testsupport_x11::XTestKeyboard>(server_.Display());
    ASSERT_TRUE(keyboard_->Ok());
    keyboard_->MakePlainKey(testsupport_x11::kXkF9);
    dispatcher_ = std::make_unique<messages::MessageDispatcher>();
    dispatcher_->RegisterTarget(messages::MessageTarget::MainWindow, nullptr,
                                [this](const messages::AppMessage& m) {
                                  if (m.message == messages::WM_MAIN_PROCESS_ACTIONS) {
                                    std::vector<int> ids = Queue();
                                    ran_.insert(ran_.end(), ids.begin(), ids.end());
                                    ++wakeUps_;
                                  }
                                  return intptr_t(0);
                                });
  }
  void TearDown() override {
    ControlThreadTest::TearDown();
    dispatcher_.reset();
  }
  void StartOnX() {
    ControlThreadDeps deps = Deps();
    const std::string display = server_.Display();
    deps.makeBackend = [display] { return std::make_unique<hotkeys::XcbHotkeyBackend>(display); };
    deps.wake = nullptr;  // the real wake-up through the dispatcher
    thread_ = std::make_unique<TControlThread>(deps);
    ASSERT_TRUE(thread_->Start());
  }
  void TypeCtrlAltF9() {
    using namespace testsupport_x11;
    keyboard_->Chord({kXkControlL, kXkAltL, kXkF9});
  }

  testsupport_x11::XvfbServer server_;
  std::unique_ptr<testsupport_x11::XTestKeyboard> keyboard_;
  std::unique_ptr<messages::MessageDispatcher> dispatcher_;
  std::vector<int> ran_;
};

TEST_F(ControlThreadOnX, CtrlAltF9QueuesItsActionAtTheFrontAndWakesTheWindow) {
  Store(L"transport.volume.mute.toggle", kVkF9, kCtrlAlt);
  StartOnX();
  ASSERT_TRUE(QTest::qWaitFor([&] { return thread_->RegisteredCount() == 1; }, 10000));
  EnqueueAction(kActStop, false);
  TypeCtrlAltF9();
  EXPECT_TRUE(QTest::qWaitFor([&] { return wakeUps_ == 1; }, 10000));
  EXPECT_EQ(ran_, (std::vector<int>{kActMuteToggle, kActStop}));

  keyboard_->Chord({testsupport_x11::kXkNumLock});  // NumLock on
  TypeCtrlAltF9();
  EXPECT_TRUE(QTest::qWaitFor([&] { return wakeUps_ == 2; }, 10000));
  EXPECT_EQ(ran_, (std::vector<int>{kActMuteToggle, kActStop, kActMuteToggle}));
}

TEST_F(ControlThreadOnX, AKeyHeldByAnotherProgramIsTakenOnTheRetryAfterItsRelease) {
  ASSERT_TRUE(keyboard_->GrabAsOtherClient(testsupport_x11::kXkF9,
                                           XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
  Store(L"transport.volume.mute.toggle", kVkF9, kCtrlAlt);
  StartOnX();
  ASSERT_TRUE(QTest::qWaitFor([&] { return thread_->EntryCount() == 1; }, 10000));
  LetItTurn();
  EXPECT_EQ(thread_->RegisteredCount(), 0);

  keyboard_->UngrabAll();
  clock_.AdvanceMs(4000);
  EXPECT_TRUE(QTest::qWaitFor([&] { return thread_->RegisteredCount() == 1; }, 10000));
  TypeCtrlAltF9();
  EXPECT_TRUE(QTest::qWaitFor([&] { return wakeUps_ == 1; }, 10000));
  EXPECT_EQ(ran_, std::vector<int>{kActMuteToggle});
}

}  // namespace
