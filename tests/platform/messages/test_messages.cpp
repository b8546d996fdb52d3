/*
 * Tests a message dispatcher that queues messages for named targets and runs their handlers on the
 * main thread. Post and PostToMainWindow go through Qt's posted events, so a handler runs only
 * when Drain sends those events. Send calls the handler at once and returns its result. A target
 * is registered with an optional guard object and a handler. The target is looked up when the
 * message arrives, so messages for absent, unregistered or destroyed targets are dropped. Posting
 * succeeds only while a dispatcher exists.
 */
#include "platform/messages/AppMessages.h"
#include "support/CoreTestApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <map>
#include <memory>
#include <thread>
#include <vector>

using namespace messages;

namespace {

// A core application must exist before anything is posted, so SetUpTestSuite creates one once per
// suite. Drain delivers everything posted so far on the calling thread.
class Messages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testsupport_qt::EnsureCoreApp(); }
  static void Drain() { QCoreApplication::sendPostedEvents(); }
};

}  // namespace

// Nothing arrives before Drain. After it, the three messages come in post order, with wParam and a
// negative lParam of -5 kept intact.
TEST_F(Messages, PostedMessagesReachTheTargetInOrder) {
  MessageDispatcher dispatcher;
  std::vector<AppMessage> got;
  dispatcher.RegisterTarget(MessageTarget::MainWindow, nullptr, [&](const AppMessage& m) {
    got.push_back(m);
    return intptr_t(0);
  });
  EXPECT_TRUE(PostToMainWindow(WM_MAIN_FOLDER_LISTED));
  EXPECT_TRUE(PostToMainWindow(WM_MAIN_CHECK_COLUMN_FIT, 1, -5));
  EXPECT_TRUE(PostToMainWindow(WM_MAIN_PEAK_SCAN_DONE));
  EXPECT_TRUE(got.empty());  // posted, not sent
  Drain();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].message, 10022u);
  EXPECT_EQ(got[1].message, 10027u);
  EXPECT_EQ(got[1].wParam, 1u);
  EXPECT_EQ(got[1].lParam, -5);
  EXPECT_EQ(got[2].message, 10028u);
}

TEST_F(Messages, MessagesWithoutATargetAreDropped) {
  std::vector<uint32_t> main, splash;
  {
    // The dispatcher lives in this block so the last two checks run after it has been destroyed.
    MessageDispatcher dispatcher;
    // Nobody registered: dropped on arrival, not kept for later.
    EXPECT_TRUE(PostToMainWindow(WM_MAIN_RELAYOUT));
    Drain();
    dispatcher.RegisterTarget(MessageTarget::MainWindow, nullptr, [&](const AppMessage& m) {
      main.push_back(m.message);
      return intptr_t(0);
    });
    Drain();
    EXPECT_TRUE(main.empty());

    // Unregistered between post and delivery: dropped.
    EXPECT_TRUE(PostToMainWindow(WM_MAIN_RELAYOUT));
    dispatcher.UnregisterTarget(MessageTarget::MainWindow);
    Drain();
    EXPECT_TRUE(main.empty());

    // A guarded target stops receiving once its object is gone.
    auto window = std::make_unique<QObject>();
    dispatcher.RegisterTarget(MessageTarget::Splash, window.get(), [&](const AppMessage& m) {
      splash.push_back(m.message);
      return intptr_t(0);
    });
    // The first fade-out is delivered while the window lives. The second is posted and the guard
    // is destroyed before Drain, so only one arrives and the target is removed.
    MessageDispatcher::Post(MessageTarget::Splash, WM_SPLASH_FADE_OUT);
    Drain();
    MessageDispatcher::Post(MessageTarget::Splash, WM_SPLASH_FADE_OUT);
    window.reset();
    Drain();
    EXPECT_EQ(splash, std::vector<uint32_t>{WM_SPLASH_FADE_OUT});
    EXPECT_FALSE(dispatcher.HasTarget(MessageTarget::Splash));
  }
  // No dispatcher at all: the post reports it could not be queued.
  EXPECT_FALSE(PostToMainWindow(WM_MAIN_RELAYOUT));
  EXPECT_FALSE(MessageDispatcher::Send(MessageTarget::MainWindow, WM_MAIN_RELAYOUT));
}

// Four threads each post 0..499 with their own index in wParam. Grouping by wParam shows that each
// sender's values arrive in order even though the senders interleave, and that all are delivered
// on the test's thread.
TEST_F(Messages, PostsFromSeveralThreadsKeepEachSendersOrder) {
  MessageDispatcher dispatcher;
  std::map<uintptr_t, std::vector<intptr_t>> bySender;
  std::thread::id deliveredOn;
  dispatcher.RegisterTarget(MessageTarget::MainWindow, nullptr, [&](const AppMessage& m) {
    bySender[m.wParam].push_back(m.lParam);
    deliveredOn = std::this_thread::get_id();
    return intptr_t(0);
  });
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) PostToMainWindow(WM_MAIN_PROCESS_ACTIONS, uintptr_t(t), i);
    });
  }
  for (auto& s : senders) s.join();
  Drain();
  EXPECT_EQ(deliveredOn, std::this_thread::get_id());
  ASSERT_EQ(bySender.size(), size_t(kThreads));
  for (const auto& [sender, values] : bySender) {
    ASSERT_EQ(values.size(), size_t(kEach)) << sender;
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(values[i], i) << sender;
  }
}

// From the main thread, Send returns the handler's result, 21 * 2 = 42. From another thread it
// returns an empty optional and does not call the handler, so calls stays at 1.
TEST_F(Messages, SendCallsTheHandlerOnTheMainThreadOnly) {
  MessageDispatcher dispatcher;
  int calls = 0;
  dispatcher.RegisterTarget(MessageTarget::MainWindow, nullptr, [&](const AppMessage& m) {
    ++calls;
    return intptr_t(m.wParam * 2);
  });
  EXPECT_EQ(MessageDispatcher::Send(MessageTarget::MainWindow, WM_MAIN_ACTIVATE, 21), 42);
  // It starts holding 0, so has_value() being false shows that Send itself produced the empty
  // result.
  std::optional<intptr_t> fromWorker = 0;
  std::thread([&] {
    fromWorker = MessageDispatcher::Send(MessageTarget::MainWindow, WM_MAIN_ACTIVATE, 1);
  }).join();
  EXPECT_FALSE(fromWorker.has_value());
  EXPECT_EQ(calls, 1);
}
