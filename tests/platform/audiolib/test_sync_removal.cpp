// Removing a sync or freeing its channel while the sync's procedure runs on
// another thread: the removal returns only once the procedure has, and it
// never deadlocks, neither from inside the procedure nor while the remover
// holds the channel lock the procedure asks for.
//
// The manual clock runs syncs on the thread that calls AdvanceOutput; here
// that is a thread of the test's own, standing in for the library's.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "EngineFixture.h"

using namespace audiolib;
using namespace std::chrono_literals;

namespace {

// A procedure that holds still until released, then does `inside`.
struct Held {
  std::atomic<int> calls{0};
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  std::function<void(Handle sync, Handle channel)> inside;
};

void HeldProc(Handle sync, Handle channel, uint32_t, void* user) {
  auto* h = static_cast<Held*>(user);
  ++h->calls;
  h->entered = true;
  while (!h->release) std::this_thread::sleep_for(1ms);
  if (h->inside) h->inside(sync, channel);
  h->finished = true;
}

bool WaitFor(const std::atomic<bool>& flag) {
  auto until = std::chrono::steady_clock::now() + 5s;
  while (!flag && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  return flag;
}

enum class Kind { SlideEnd, MixTimePosition };

class SyncRemoval : public ManualEngine {
 protected:
  Handle Open() {
    std::string path = Write(
        "s.wav", fixtures::MakeWav(44100, 2, 16, 44100, [](uint64_t, uint32_t) { return 0.1; }));
    Handle h = fixtures::OpenStream(file_, path, 0);
    EXPECT_NE(h, 0u);
    return h;
  }

  // Sets a one-time sync of kind on h and has it fire on the clock thread,
  // where it holds still in its procedure.
  Handle Fire(Handle h, Kind kind, Held& held) {
    Handle sync = 0;
    if (kind == Kind::SlideEnd) {
      sync = ChannelSetSync(h, kSyncOneTime | kSyncMixTime | kSyncSlide, 0, &HeldProc, &held);
      EXPECT_TRUE(ChannelSlideAttribute(h, kAttribVol, 0.5f, 0));
    } else {
      // Past the pre-fill of Play: decoding on the clock thread crosses it.
      sync = ChannelSetSync(h, kSyncOneTime | kSyncMixTime | kSyncPos, 8820 * 4, &HeldProc, &held);
    }
    EXPECT_NE(sync, 0u);
    EXPECT_TRUE(ChannelPlay(h, false));
    clock_ = std::thread([] { audiolib::testing::AdvanceOutput(441); });
    EXPECT_TRUE(WaitFor(held.entered)) << "the procedure never ran";
    return sync;
  }

  void JoinClock() {
    if (clock_.joinable()) clock_.join();
  }
  void TearDown() override {
    JoinClock();
    ManualEngine::TearDown();
  }

  fixtures::FdFile file_;
  std::thread clock_;
};

}  // namespace

TEST_F(SyncRemoval, RemovalWaitsForTheRunningProcedure) {
  struct Case {
    const char* name;
    Kind kind;
    bool freeChannel;
  } cases[] = {
      {"remove a running slide-end sync", Kind::SlideEnd, false},
      {"remove a running one-time position sync", Kind::MixTimePosition, false},
      {"free the channel of a running slide-end sync", Kind::SlideEnd, true},
      {"free the channel of a running position sync", Kind::MixTimePosition, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::Watchdog dog(c.name);
    Handle h = Open();
    Held held;
    Handle sync = Fire(h, c.kind, held);
    std::atomic<bool> returned{false};
    bool finishedAtReturn = false;
    fixtures::WaitWatch watch;
    std::thread remover([&] {
      if (c.freeChannel) {
        EXPECT_TRUE(StreamFree(h));
      } else {
        ChannelRemoveSync(h, sync);
      }
      finishedAtReturn = held.finished;
      returned = true;
    });
    const std::thread::id removerId = remover.get_id();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return returned || watch.Waiting(removerId); }));
    EXPECT_FALSE(returned) << "returned while the procedure still ran";
    held.release = true;
    remover.join();
    EXPECT_TRUE(finishedAtReturn);
    JoinClock();
    if (!c.freeChannel) {
      audiolib::testing::AdvanceOutput(44100);
      EXPECT_FALSE(ChannelRemoveSync(h, sync)) << "a removed sync is gone";
      StreamFree(h);
    }
    EXPECT_EQ(held.calls, 1);
    EXPECT_EQ(file_.closes, 1);
    file_ = {};
  }
}

TEST_F(SyncRemoval, ProcedureRemovesItselfAndFreesItsChannelWithoutWaiting) {
  struct Case {
    const char* name;
    Kind kind;
    bool freeChannel;
  } cases[] = {
      {"slide-end sync removes itself", Kind::SlideEnd, false},
      {"position sync removes itself", Kind::MixTimePosition, false},
      {"slide-end sync frees its channel", Kind::SlideEnd, true},
      {"position sync frees its channel", Kind::MixTimePosition, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::Watchdog dog(c.name);
    Handle h = Open();
    Held held;
    held.release = true;
    bool freed = false;
    held.inside = [&](Handle sync, Handle channel) {
      if (c.freeChannel) {
        freed = StreamFree(channel);
      } else {
        ChannelRemoveSync(channel, sync);
      }
    };
    Fire(h, c.kind, held);
    JoinClock();
    EXPECT_TRUE(held.finished);
    EXPECT_EQ(freed, c.freeChannel);
    if (!c.freeChannel) StreamFree(h);
    EXPECT_EQ(file_.closes, 1);
    file_ = {};
  }
}

TEST_F(SyncRemoval, RemoverHoldingTheChannelLockDoesNotDeadlock) {
  // The procedure asks for the lock that the remover holds while it waits
  // for the procedure: the procedure's call fails (busy) instead of both
  // waiting forever, and the remover's lock stays held throughout.
  struct Case {
    const char* name;
    bool freeChannel;
  } cases[] = {{"remove", false}, {"free", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::Watchdog dog(c.name);
    Handle h = Open();
    Held held;
    bool lockedInside = true, positionedInside = true, freedInside = true;
    int lockError = kOk, freeError = kOk;
    held.inside = [&](Handle, Handle channel) {
      positionedInside = ChannelSetPosition(channel, 0, kPosByte);
      lockedInside = ChannelLock(channel, true);
      lockError = ErrorGetCode();
      if (lockedInside) ChannelLock(channel, false);
      freedInside = StreamFree(channel);
      freeError = ErrorGetCode();
    };
    Handle sync = Fire(h, Kind::SlideEnd, held);
    std::atomic<bool> locked{false};
    bool finishedAtReturn = false;
    std::thread remover([&] {
      ASSERT_TRUE(ChannelLock(h, true));
      locked = true;
      if (c.freeChannel) {
        StreamFree(h);
      } else {
        ChannelRemoveSync(h, sync);
        EXPECT_TRUE(ChannelLock(h, false));
      }
      finishedAtReturn = held.finished;
    });
    ASSERT_TRUE(WaitFor(locked));
    held.release = true;
    remover.join();
    JoinClock();
    EXPECT_TRUE(finishedAtReturn);
    if (!c.freeChannel) {
      EXPECT_FALSE(positionedInside);
      EXPECT_FALSE(lockedInside);
      EXPECT_EQ(lockError, kErrBusy);
      EXPECT_FALSE(freedInside);
      EXPECT_EQ(freeError, kErrBusy);
      EXPECT_TRUE(StreamFree(h));
    }
    EXPECT_EQ(file_.closes, 1);
    file_ = {};
  }
}
