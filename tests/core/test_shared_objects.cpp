#include "core/SharedObjects.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace core;

using namespace std::chrono_literals;

TEST(CriticalSection, IsReentrantForItsOwnerAndExclusiveForOthers) {
  CriticalSection cs;
  cs.Enter();
  EXPECT_TRUE(cs.TryEnter());  // the owner enters again
  cs.Leave();

  bool otherGot = true;
  std::thread([&] { otherGot = cs.TryEnter(); }).join();
  EXPECT_FALSE(otherGot);
  cs.Leave();

  std::thread([&] {
    otherGot = cs.TryEnter();
    if (otherGot) cs.Leave();
  }).join();
  EXPECT_TRUE(otherGot);
}

TEST(CriticalSectionTryLock, FailsOnAHeldSectionAndReleasesOnce) {
  CriticalSection cs;
  std::atomic<bool> held{false}, done{false};
  std::thread owner([&] {
    CriticalSectionLock lock(cs);
    held = true;
    while (!done) std::this_thread::sleep_for(1ms);
  });
  while (!held) std::this_thread::sleep_for(1ms);
  {
    CriticalSectionTryLock tryLock(cs);
    EXPECT_TRUE(tryLock.Failed());
    // Its destructor must not leave a section it never entered: the owner
    // still holds it afterwards.
  }
  std::thread([&] { EXPECT_FALSE(cs.TryEnter()); }).join();
  done = true;
  owner.join();

  {
    CriticalSectionTryLock tryLock(cs);
    ASSERT_FALSE(tryLock.Failed());
    tryLock.Release();
    tryLock.Release();  // leaves once: a second leave would unbalance the section
    EXPECT_TRUE(tryLock.Failed());
  }
  bool free = false;
  std::thread([&] {
    free = cs.TryEnter();
    if (free) cs.Leave();
  }).join();
  EXPECT_TRUE(free);
}

TEST(SharedEvent, IsManualResetAndCreateStartsAfresh) {
  SharedEvent ev;
  EXPECT_FALSE(ev.IsSet());
  ev.Set();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ev.IsSet());
  EXPECT_TRUE(ev.WaitFor(0ms));
  ev.Reset();
  EXPECT_FALSE(ev.IsSet());
  EXPECT_FALSE(ev.WaitFor(5ms));

  // Re-creating drops the old state: a handle taken before no longer
  // reaches the event.
  SharedEventHandle old = ev.GetHandle();
  ASSERT_TRUE(ev.Create(true));
  EXPECT_TRUE(ev.IsSet());
  old.Reset();
  EXPECT_TRUE(ev.IsSet());

  ev.Close();
  EXPECT_FALSE(ev.GetHandle());
  ev.Set();  // harmless on a closed event
  EXPECT_FALSE(ev.IsSet());
  EXPECT_FALSE(ev.WaitFor(1ms));
}

TEST(SharedEvent, HandleSetFromAnotherThreadWakesAWaiter) {
  SharedEvent ev;
  SharedEventHandle handle = ev.GetHandle();
  std::thread setter([handle] {
    std::this_thread::sleep_for(20ms);
    handle.Set();
  });
  EXPECT_TRUE(ev.WaitFor(10s));
  setter.join();

  // A deadline in the past still reports an event that is already set.
  EXPECT_TRUE(ev.WaitUntil(std::chrono::steady_clock::now() - 1s));
}

// A worker sleeping on several events wakes for whichever is set, from
// any thread, and reports which; nothing set by the deadline gives -1.
TEST(SharedEvent, WaitForAnyWakesForEachEventAndTimesOut) {
  for (int which = 0; which < 3; ++which) {
    SharedEvent events[3];
    SharedEventHandle target = events[which].GetHandle();
    std::thread setter([target] {
      std::this_thread::sleep_for(5ms);
      target.Set();
    });
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    EXPECT_EQ(WaitForAnyEvent({events[0].GetHandle(), events[1].GetHandle(),
                               events[2].GetHandle()},
                              deadline),
              which);
    EXPECT_LT(std::chrono::steady_clock::now(), deadline);
    setter.join();
  }
  SharedEvent quiet, set;
  set.Set();
  EXPECT_EQ(WaitForAnyEvent({SharedEventHandle(), quiet.GetHandle(), set.GetHandle()},
                            std::chrono::steady_clock::now()),
            2);
  EXPECT_EQ(WaitForAnyEvent({quiet.GetHandle()}, std::chrono::steady_clock::now() + 5ms), -1);
  // The waiter unlisted itself: setting the event afterwards touches nothing.
  quiet.Set();
  EXPECT_TRUE(quiet.IsSet());
}

// The descriptor becomes readable for an event set before the watch, for
// one set during it (from another thread), and no longer once it is gone.
TEST(SharedEvent, FdWatchMakesTheDescriptorReadable) {
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto readable = [fd](int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    std::uint64_t count = 0;
    return ::read(fd, &count, sizeof count) == sizeof count;
  };
  SharedEvent early, late;
  early.Set();
  {
    const EventFdWatch watch({early.GetHandle(), SharedEventHandle(), late.GetHandle()}, fd);
    EXPECT_TRUE(readable(0));
    EXPECT_FALSE(readable(0));
    std::thread setter([&] { late.Set(); });
    EXPECT_TRUE(readable(10000));
    setter.join();
  }
  late.Set();
  EXPECT_FALSE(readable(0));
  ::close(fd);
}

TEST(SharedObject, PeakHandOverNeverLosesAnUpdate) {
  // The writer publishes the next value the moment the reader has copied
  // the previous one, which is exactly when the reader is about to reset
  // the signal. If the reset could land after the new publish, the signal
  // for that value would be lost and the reader would never see it.
  SharedObject<std::map<int, int>> shared;
  constexpr int kUpdates = 2000;
  std::atomic<int> seen{0};
  std::atomic<bool> stuck{false};
  std::thread writer([&] {
    for (int i = 1; i <= kUpdates && !stuck; ++i) {
      PublishAndSignal(shared, [i](std::map<int, int>& m) { m[0] = i; });
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      while (seen.load() != i) {
        if (std::chrono::steady_clock::now() > deadline) {
          stuck = true;
          break;
        }
      }
    }
  });
  while (seen.load() != kUpdates && !stuck) {
    CopyIfSignaled(shared, [&](const std::map<int, int>& m) { seen = m.at(0); });
  }
  writer.join();
  EXPECT_FALSE(stuck) << "signal lost after update " << seen.load();
  EXPECT_EQ(seen.load(), kUpdates);
  EXPECT_FALSE(CopyIfSignaled(shared, [](const std::map<int, int>&) {}));
}

TEST(GlobalEvents, EightEventsAtFixedIndexes) {
  for (int i = 0; i < kGlobalEventCount; ++i) {
    GetGlobalEvent(i).Reset();
  }
  GetGlobalEvent(kEventQuit).Set();
  EXPECT_TRUE(QuitRequested());
  EXPECT_TRUE(GetGlobalEvent(1).IsSet());
  for (int i = 0; i < kGlobalEventCount; ++i) EXPECT_EQ(GetGlobalEvent(i).IsSet(), i == 1) << i;
  GetGlobalEvent(kEventQuit).Reset();

  // Other modules address these events by number.
  const struct {
    GlobalEventIndex name;
    int index;
  } fixed[] = {{kEventMainReady, 0}, {kEventQuit, 1},        {kEventPeakAbort, 2},
               {kEventPeakFlush, 3}, {kEventPeakCacheOn, 4}, {kEventAccuratePrescans, 5}};
  for (const auto& f : fixed) EXPECT_EQ(&GetGlobalEvent(f.name), &GetGlobalEvent(f.index));
  EXPECT_THROW(GetGlobalEvent(8), std::out_of_range);
  EXPECT_THROW(GetGlobalEvent(-1), std::out_of_range);
}
