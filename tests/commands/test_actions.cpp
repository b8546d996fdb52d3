/*
 * Tests for the process-wide action layer: the builtin action registry, enqueueing by id or name
 * with a tagged parameter list, and the shared pending-action queue. The queue runs items in
 * passes: front pushes run before waiting back pushes, back pushes made inside a pass join that
 * pass, and front pushes made inside a pass wait for the next one. The last test checks that a
 * wake-up posted from another thread reaches the main-window message target. The queue is global,
 * so every test clears it before and after.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "commands/Actions.h"
#include "platform/messages/AppMessages.h"

using namespace core;
using namespace config;
using namespace commands;

namespace {

class ActionsTest : public ::testing::Test {
 protected:
  // The queue is shared by the whole process, so items left by one test would run in the next.
  void SetUp() override { GetPendingActions().Clear(); }
  void TearDown() override { GetPendingActions().Clear(); }

  // Runs one pass and returns the ids it ran, in order.
  static std::vector<int> Pass() {
    std::vector<int> ran;
    GetPendingActions().RunPass([&](ActItem& item) { ran.push_back(item.id); });
    return ran;
  }
};

TEST_F(ActionsTest, BuiltinRegistry) {
  RegisterBuiltinActions();  // may have run already in this process
  ActionRegistry& registry = GetActionRegistry();
  int hotkeyable = 0, count = 0;
  {
    // The lock covers only the reads and ends before the registry is changed again.
    SharedObjectLock<ActionRegistryMap> lock(registry);
    for (const auto& [name, item] : registry.Get()) {
      if ((item.flags & kActEntryBuiltin) == 0) continue;
      ++count;
      hotkeyable += (item.flags & kActEntryHotkey) != 0;
      EXPECT_EQ(item.name, name);
    }
    // Builtin entries carry kActEntryBuiltin on top of their own flags; seek.random's own flags
    // are 9.
    EXPECT_EQ(registry.Get().at(L"transport.seek.random").flags, 9 | kActEntryBuiltin);
    EXPECT_EQ(registry.Get().at(L"app.quit").id, 52);
  }
  EXPECT_EQ(count, 46);
  EXPECT_EQ(hotkeyable, 31);
  // A second registration adds nothing and returns 0.
  EXPECT_EQ(RegisterBuiltinActions(), 0);

  // A duplicate name returns 0 and keeps the first entry's id; an empty name also returns 0.
  EXPECT_EQ(RegisterAction(L"transport.play", 99, 0), 0);  // the first entry stays
  EXPECT_EQ(RegisterAction(L"", 5, 0), 0);
  std::size_t size;
  {
    SharedObjectLock<ActionRegistryMap> lock(registry);
    size = registry.Get().size();
  }
  // A new name gets an id equal to the registry size plus 56.
  EXPECT_EQ(RegisterAction(L"plugin.custom", 0, 0), static_cast<int>(size) + 56);
}

TEST_F(ActionsTest, WhatIsNotQueued) {
  RegisterBuiltinActions();
  EXPECT_EQ(EnqueueAction(0, false), 0);
  EXPECT_EQ(EnqueueActionByName(L"no.such.action", false), 0);
  EXPECT_EQ(EnqueueActionByName(L"", true), 0);
  EXPECT_EQ(GetPendingActions().Size(), 0u);
  EXPECT_EQ(EnqueueActionByName(L"transport.stop", true), 1);
  // The name resolves to id 6, the only item queued.
  EXPECT_EQ(Pass(), std::vector<int>{6});
}

TEST_F(ActionsTest, ParametersLaterKeyWinsAndTheListEndsAtTagZero) {
  // kActParamVolume appears twice, and the later 0.7 wins. FlexibleEnd ends the list, so the fade
  // time after it is dropped and its default is read back.
  ASSERT_EQ(EnqueueAction(kActVolume, false, FlexibleFloat(kActParamVolume, 0.2f),
                          FlexibleInt32(kActParamFlags, kActFlagRelative),
                          FlexibleFloat(kActParamVolume, 0.7f), FlexibleEnd(),
                          FlexibleInt32(kActParamFadeMs, 999)),
            1);
  ActItem seen;
  GetPendingActions().RunPass([&](ActItem& item) { seen = item; });
  EXPECT_EQ(seen.state, 1);
  EXPECT_FLOAT_EQ(seen.params.GetFloat(kActParamVolume, kActDefaultVolume), 0.7f);
  EXPECT_EQ(seen.params.GetInt(kActParamFlags, 0), kActFlagRelative);
  EXPECT_EQ(seen.params.GetInt(kActParamFadeMs, kActDefaultFadeMs), kActDefaultFadeMs);
}

TEST_F(ActionsTest, FrontBeforeWaitingBackInOrder) {
  EnqueueAction(1, false);
  EnqueueAction(2, false);
  EnqueueAction(3, true);
  // Item 3, pushed to the front, runs before the waiting 1 and 2, and the pass leaves the queue
  // empty.
  EXPECT_EQ(Pass(), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(Pass(), std::vector<int>{});
}

TEST_F(ActionsTest, PushesAndPassesFromInsideAHandler) {
  EnqueueAction(1, false);
  EnqueueAction(2, false);
  std::vector<int> ran;
  std::size_t nested = 99;
  GetPendingActions().RunPass([&](ActItem& item) {
    ran.push_back(item.id);
    if (item.id == 1) {
      EnqueueAction(10, false);  // runs in this pass, after 2
      EnqueueAction(20, true);   // waits for the next pass
      // A pass started from inside a running pass runs nothing and returns 0.
      nested = GetPendingActions().RunPass([](ActItem&) { FAIL() << "nested pass ran"; });
    }
  });
  EXPECT_EQ(nested, 0u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 10}));
  EXPECT_EQ(Pass(), std::vector<int>{20});
}

TEST_F(ActionsTest, ItemsNotToBeRunAreDroppedAndAThrowKeepsTheRest) {
  ActItem idle;
  idle.id = 5;
  idle.state = 0;
  GetPendingActions().Push(idle, false);
  EnqueueAction(6, false);
  EnqueueAction(7, false);
  EnqueueAction(8, false);
  // Item 5 (state 0) is dropped. The throw at 7 propagates out of RunPass after 6 and 7 have been
  // taken, so only 8 remains for the next pass.
  EXPECT_THROW(GetPendingActions().RunPass([](ActItem& item) {
    if (item.id == 7) throw std::runtime_error("handler failed");
  }),
               std::runtime_error);
  EXPECT_EQ(Pass(), std::vector<int>{8});
}

TEST_F(ActionsTest, ManyProducersDuringPassesLoseAndDoubleNothing) {
  constexpr int kThreads = 4, kPerThread = 10000;
  std::atomic<int> started{0};
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread pushes ids 100+t with a unique follow-up value i, and every third push goes to
    // the front, while the main thread keeps running passes.
    producers.emplace_back([t, &started] {
      ++started;
      for (int i = 0; i < kPerThread; ++i)
        EnqueueAction(100 + t, (i % 3) == 0, FlexibleInt32(kActParamFollowUp, i));
    });
  }
  std::vector<std::set<int>> seen(kThreads);
  int total = 0, doubled = 0;
  auto handler = [&](ActItem& item) {
    ++total;
    // A follow-up value seen twice for the same thread counts as a duplicate.
    doubled += !seen[item.id - 100].insert(item.params.GetInt(kActParamFollowUp, -1)).second;
  };
  while (started.load() < kThreads) std::this_thread::yield();
  // Runs passes until every item has been handled, or until each thread's set is full.
  while (total < kThreads * kPerThread) {
    GetPendingActions().RunPass(handler);
    if (total < kThreads * kPerThread) std::this_thread::yield();
    bool running = false;
    for (auto& s : seen) running |= s.size() < kPerThread;
    if (!running) break;
  }
  for (std::thread& p : producers) p.join();
  // A last pass after joining picks up anything pushed after the loop ended.
  GetPendingActions().RunPass(handler);
  EXPECT_EQ(total, kThreads * kPerThread);
  EXPECT_EQ(doubled, 0);
  for (const auto& s : seen) EXPECT_EQ(s.size(), static_cast<std::size_t>(kPerThread));
}

TEST(ActionWakeup, PostsProcessActionsToTheMainWindow) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  messages::MessageDispatcher dispatcher;
  PostActionWakeupToMainForm();  // no main window yet: dropped
  QCoreApplication::processEvents();
  std::vector<uint32_t> received;
  dispatcher.RegisterTarget(messages::MessageTarget::MainWindow, nullptr,
                            [&](const messages::AppMessage& m) {
                              received.push_back(m.message);
                              return intptr_t{0};
                            });
  // Posted from another thread; it arrives only once the main thread processes events, and the
  // earlier post does not show up here.
  std::thread([] { PostActionWakeupToMainForm(); }).join();
  QCoreApplication::processEvents();
  EXPECT_EQ(received, std::vector<uint32_t>{messages::WM_MAIN_PROCESS_ACTIONS});
}

}  // namespace
