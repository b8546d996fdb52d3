/*
 * Tests a worker-thread class and its queue of calls run on the main thread. FnThread wraps a
 * lambda as the thread body, so each test scripts what its worker does, and it exposes the
 * protected return-value and work-wait members. Workers hand closures to Synchronize, and the main
 * thread runs them while it drains the queue inside WaitFor or a Qt event loop. Tests poll
 * HasPendingSynchronize to know a worker is blocked before they act. The quit event is
 * process-wide state, so the fixture resets it around every test and clears any priority applier a
 * test installed.
 */
#include "platform/threads/Thread.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

using namespace core;
using namespace threads;

using namespace std::chrono_literals;

namespace {

// Runs a function as its Execute.
class FnThread : public TThread {
 public:
  // The lambda receives the thread object itself, so the body can poll Terminated, set the return
  // value or wait for work.
  explicit FnThread(std::function<void(FnThread&)> fn) : fn_(std::move(fn)) {}
  // Stops and waits for the worker even when a test returns early on a failed assertion, so the
  // body never outlives the test locals it captured by reference.
  ~FnThread() override {
    Terminate();
    WaitFor();
  }
  using TThread::SetReturnValue;
  using TThread::WaitForWork;

 protected:
  // Runs on the new thread; whatever fn_ throws is left to TThread, as the exception test relies
  // on.
  void Execute() override { fn_(*this); }

 private:
  std::function<void(FnThread&)> fn_;
};

class Threads : public ::testing::Test {
 protected:
  // The quit event is global: one left set by an earlier test would make every later Synchronize
  // refuse its call.
  void SetUp() override { GetGlobalEvent(kEventQuit).Reset(); }
  void TearDown() override {
    GetGlobalEvent(kEventQuit).Reset();
    // Clears the applier so a refusing one installed by a test does not reach later tests.
    TThread::SetPriorityApplier(nullptr);
  }
};

// Polls every millisecond for at most ten seconds until some worker has queued a call, then fails
// the test if none arrived; callers use it to know the worker is parked before the main thread
// acts.
void WaitUntilPending() {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!threads::HasPendingSynchronize() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(threads::HasPendingSynchronize());
}

}  // namespace

TEST_F(Threads, SynchronizeRunsOnTheMainThreadAndWaitForDrainsIt) {
  ASSERT_TRUE(threads::IsMainThread());
  const auto mainId = std::this_thread::get_id();
  std::atomic<int> calls{0};
  std::thread::id ranOn;
  bool workerSawResult = false;
  FnThread worker([&](FnThread& self) {
    int value = 0;
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(TThread::Synchronize([&] {
        ranOn = std::this_thread::get_id();
        ++value;
        ++calls;
      }));
    }
    workerSawResult = value == 3;  // each call completed before Synchronize returned
    self.SetReturnValue(7);
  });
  ASSERT_TRUE(worker.Start());
  // A second Start on a thread already running is refused.
  EXPECT_FALSE(worker.Start());
  // The worker is blocked in its first Synchronize before WaitFor begins.
  WaitUntilPending();
  // While waiting, WaitFor runs the three queued calls here on the main thread one at a time, then
  // returns the value passed to SetReturnValue.
  EXPECT_EQ(worker.WaitFor(), 7);
  EXPECT_TRUE(worker.Finished());
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(ranOn, mainId);
  EXPECT_TRUE(workerSawResult);
}

TEST_F(Threads, AfterQuitSynchronizeReturnsWithoutRunning) {
  // Set before the call: refused at once.
  {
    GetGlobalEvent(kEventQuit).Set();
    bool ran = false, result = true;
    FnThread worker([&](FnThread&) { result = TThread::Synchronize([&] { ran = true; }); });
    ASSERT_TRUE(worker.Start());
    worker.WaitFor();
    EXPECT_FALSE(result);
    EXPECT_FALSE(ran);
    // On the main thread the call is refused as well, not run inline.
    EXPECT_FALSE(TThread::Synchronize([&] { ran = true; }));  // also on the main thread
    EXPECT_FALSE(ran);
    GetGlobalEvent(kEventQuit).Reset();
  }
  // Set while the call waits and the main thread never drains the queue:
  // the worker gives up on its own.
  {
    // Here the main thread never drains the queue, so only the quit event can release the worker.
    bool ran = false, result = true;
    std::atomic<bool> returned{false};
    FnThread worker([&](FnThread&) {
      result = TThread::Synchronize([&] { ran = true; });
      returned = true;
    });
    ASSERT_TRUE(worker.Start());
    WaitUntilPending();
    // Set only after the call is queued, so this case covers a waiting call being cancelled rather
    // than one refused up front.
    GetGlobalEvent(kEventQuit).Set();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!returned && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(returned);
    worker.WaitFor();
    EXPECT_FALSE(result);
    EXPECT_FALSE(ran);
    // The cancelled entry leaves the queue instead of waiting for a later drain.
    EXPECT_FALSE(threads::HasPendingSynchronize());
  }
}

TEST_F(Threads, ExceptionInASynchronisedCallReachesTheWorker) {
  bool caught = false;
  FnThread worker([&](FnThread&) {
    try {
      // The exception is thrown on the main thread and surfaces again from Synchronize in the
      // worker, where this catch sees it.
      TThread::Synchronize([] { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
    // An exception escaping Execute is kept, not fatal to the process.
    throw std::logic_error("escaped");
  });
  ASSERT_TRUE(worker.Start());
  worker.WaitFor();
  EXPECT_TRUE(caught);
  // FatalException holds whatever escaped Execute.
  EXPECT_TRUE(worker.FatalException() != nullptr);
}

TEST_F(Threads, RefusedPriorityStillRuns) {
  static std::atomic<int> attempts{0};
  attempts = 0;
  // Refuses every request and counts them, so the test can tell exactly when priority is applied.
  TThread::SetPriorityApplier([](pid_t, TThreadPriority) {
    ++attempts;
    return false;
  });
  std::atomic<bool> ran{false};
  FnThread worker([&](FnThread& self) {
    ran = true;
    while (!self.Terminated()) std::this_thread::sleep_for(1ms);
  });
  EXPECT_TRUE(worker.SetPriority(tpTimeCritical));  // remembered until Start
  ASSERT_TRUE(worker.Start());                      // applied there, refused, runs anyway
  EXPECT_FALSE(worker.SetPriority(tpHigher));       // refused on the running thread
  // Two attempts: the remembered tpTimeCritical at Start and tpHigher on the running thread.
  EXPECT_EQ(attempts, 2);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!ran && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(worker.Finished());
  worker.Terminate();
  worker.WaitFor();
  EXPECT_TRUE(worker.Finished());
  // Once the thread has finished, ThreadId reads 0.
  EXPECT_EQ(worker.ThreadId(), 0);
  EXPECT_EQ(attempts, 2);
}

TEST_F(Threads, StopThreadAndNeverStartedThreads) {
  auto idle = std::make_unique<FnThread>([](FnThread&) {});
  EXPECT_EQ(idle->WaitFor(), 0);  // never started: returns at once
  // StopThread takes the owning pointer by reference and leaves it null.
  threads::StopThread(idle);
  EXPECT_EQ(idle, nullptr);

  std::atomic<int> loops{0};
  auto looping = std::make_unique<FnThread>([&](FnThread& self) {
    while (!self.Terminated()) {
      TThread::Synchronize([&] { ++loops; });
    }
  });
  ASSERT_TRUE(looping->Start());
  WaitUntilPending();
  // Called while the worker is blocked inside Synchronize; it still returns with the thread gone
  // and the pointer null.
  threads::StopThread(looping);
  EXPECT_EQ(looping, nullptr);
  EXPECT_GE(loops, 1);
}

// A worker's idle wait lasts as long as nothing happens (here far longer
// than the test may take) and ends at once for its work event, for
// Terminate and for the quit event.
TEST_F(Threads, AnIdleWorkerWakesForItsWorkForTerminateAndForQuit) {
  auto finishes = [](FnThread& worker) {
    // Sixty seconds bounds the test; since the idle wait below is an hour, finishing within it
    // shows a wake-up rather than a timeout.
    return testsupport::WaitUntil([&] { return worker.Finished(); }, 60s);
  };
  SharedEvent work;
  std::atomic<int> jobs{0};
  auto idleLoop = [&](FnThread& self) {
    while (!self.Terminated() && !QuitRequested()) {
      if (self.WaitForWork(work, 1h)) {
        // Reset before counting, so the next wait blocks again until the test sets work anew.
        work.Reset();
        ++jobs;
      }
    }
  };
  FnThread terminated(idleLoop);
  ASSERT_TRUE(terminated.Start());
  for (int job = 1; job <= 3; ++job) {
    work.Set();
    // Waits for each job to be counted before setting work again, so three Sets give three
    // separate wake-ups rather than one merged one.
    testsupport::WaitUntil([&] { return jobs >= job; }, 60s);
    ASSERT_EQ(jobs, job);
  }
  terminated.Terminate();
  EXPECT_TRUE(finishes(terminated));

  FnThread quit(idleLoop);
  ASSERT_TRUE(quit.Start());
  // The fixture's TearDown resets this global event for later tests.
  GetGlobalEvent(kEventQuit).Set();
  EXPECT_TRUE(finishes(quit));
}

TEST_F(Threads, EventLoopRunsSynchronisedCalls) {
  int argc = 1;
  char name[] = "test_threads";
  char* argv[] = {name, nullptr};
  // Gives the main thread a Qt event loop; Qt keeps references to argc and argv, so they live as
  // locals for the whole test.
  QCoreApplication app(argc, argv);
  QEventLoop loop;
  std::atomic<bool> ranOnMain{false};
  FnThread worker([&](FnThread&) {
    TThread::Synchronize([&] {
      ranOnMain = threads::IsMainThread();
      loop.quit();
    });
  });
  ASSERT_TRUE(worker.Start());
  QTimer::singleShot(10000, &loop, [&] { loop.exit(1); });  // a safety net, not a timing check
  // exec returns 0 only when the synchronised call quit the loop; the timer's exit(1) turns a hang
  // into a failure.
  EXPECT_EQ(loop.exec(), 0);
  EXPECT_TRUE(ranOnMain);
  worker.WaitFor();
}
