#include "platform/threads/Thread.h"

#include <cxxabi.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <string>
#include <system_error>
#include <typeinfo>

namespace threads {

using namespace core;

namespace {

// Captured during static initialisation, which runs on the process's first
// thread; SetMainThread overrides it.
std::atomic<std::thread::id> g_mainThread{std::this_thread::get_id()};

struct SyncRequest {
  enum State { kPending, kRunning, kDone, kCancelled };
  const std::function<void()>* fn = nullptr;
  State state = kPending;
  std::exception_ptr error;
};

// One queue of synchronised calls for the process. `mainCv` wakes a main
// thread blocked in WaitFor (a call arrived or a thread finished);
// `doneCv` wakes workers whose call was run or cancelled.
struct SyncState {
  std::mutex mutex;
  std::condition_variable mainCv;
  std::condition_variable doneCv;
  std::deque<SyncRequest*> queue;
};

SyncState& Sync() {
  // Never destroyed, like the global events: a worker may still be on its
  // way out of Synchronize while static objects are torn down.
  static SyncState* state = new SyncState;
  return *state;
}

// How long a waiting worker sleeps between looks at the quit event. The
// event has no way to wake this wait, and shut-down only needs the worker
// to notice soon, not at once.
constexpr auto kQuitPollInterval = std::chrono::milliseconds(10);

void WakeMainThread() {
  // A posted call lands in the main thread's event loop and drains the
  // queue there. Without an application object the main thread drains it
  // in WaitFor or CheckSynchronize.
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(
        app, [] { threads::CheckSynchronize(); }, Qt::QueuedConnection);
  }
}

int NiceValueFor(TThreadPriority priority) {
  switch (priority) {
    case tpIdle:
      return 19;
    case tpLowest:
      return 10;
    case tpLower:
      return 5;
    case tpNormal:
      return 0;
    case tpHigher:
      return -5;
    case tpHighest:
      return -10;
    case tpTimeCritical:
      return -15;
  }
  return 0;
}

// Linux keeps a nice value per thread, addressed by the kernel thread id.
// Raising it above the current value needs a privilege that a desktop
// program usually lacks; the refusal is simply reported.
bool ApplyNiceValue(pid_t tid, TThreadPriority priority) {
  return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceValueFor(priority)) == 0;
}

// The kernel's name of a worker (what top, perf and /proc show): its class
// name without namespaces, cut to the 15 bytes the kernel keeps.
void NameThisThread(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  if (const size_t colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  name.resize(std::min<size_t>(name.size(), 15));
  pthread_setname_np(pthread_self(), name.c_str());
}

std::atomic<TThread::PriorityApplier> g_applier{&ApplyNiceValue};

bool ApplyPriority(pid_t tid, TThreadPriority priority) {
  TThread::PriorityApplier applier = g_applier.load(std::memory_order_acquire);
  return applier(tid, priority);
}

}  // namespace

TThread::TThread() = default;

TThread::~TThread() {
  if (!started_.load(std::memory_order_acquire)) return;
  Terminate();
  WaitFor();
  std::lock_guard<std::mutex> lock(startMutex_);
  // Destroyed from inside its own Execute: nobody can join it now.
  if (thread_.joinable()) thread_.detach();
}

bool TThread::Start() {
  std::lock_guard<std::mutex> lock(startMutex_);
  if (started_.load(std::memory_order_acquire)) return false;
  // Shared with the new thread, which may still be notifying when Start
  // has already seen the flag and returned. Execute waits for `go`, so it
  // never sees thread_ half assigned.
  struct Handshake {
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;
    bool go = false;
  };
  auto handshake = std::make_shared<Handshake>();
  try {
    thread_ = std::thread([this, handshake] {
      {
        std::lock_guard<std::mutex> plock(priorityMutex_);
        const pid_t tid = gettid();
        tid_.store(tid, std::memory_order_release);
        if (priorityChanged_.load(std::memory_order_acquire))
          ApplyPriority(tid, priority_.load(std::memory_order_acquire));
      }
      {
        std::unique_lock<std::mutex> hlock(handshake->mutex);
        handshake->ready = true;
        handshake->cv.notify_all();
        handshake->cv.wait(hlock, [&] { return handshake->go; });
      }
      Run();
    });
  } catch (const std::system_error&) {
    return false;
  }
  started_.store(true, std::memory_order_release);
  // Once Start returns the thread id is known, so a priority set right
  // after Start reaches the running thread.
  std::unique_lock<std::mutex> hlock(handshake->mutex);
  handshake->go = true;
  handshake->cv.notify_all();
  handshake->cv.wait(hlock, [&] { return handshake->ready; });
  return true;
}

void TThread::Run() {
  NameThisThread(typeid(*this));
  try {
    Execute();
  } catch (...) {
    std::lock_guard<std::mutex> lock(fatalMutex_);
    fatal_ = std::current_exception();
  }
  {
    // The id is withdrawn before the thread ends, so a late SetPriority can
    // never reach another thread that inherits the number.
    std::lock_guard<std::mutex> plock(priorityMutex_);
    tid_.store(0, std::memory_order_release);
  }
  SyncState& sync = Sync();
  {
    std::lock_guard<std::mutex> lock(sync.mutex);
    finished_.store(true, std::memory_order_release);
  }
  sync.mainCv.notify_all();
}

int TThread::WaitFor() {
  if (!started_.load(std::memory_order_acquire)) return ReturnValue();
  if (std::this_thread::get_id() == thread_.get_id()) return -1;

  SyncState& sync = Sync();
  if (threads::IsMainThread()) {
    for (;;) {
      threads::CheckSynchronize();
      std::unique_lock<std::mutex> lock(sync.mutex);
      sync.mainCv.wait(
          lock, [&] { return !sync.queue.empty() || finished_.load(std::memory_order_acquire); });
      if (finished_.load(std::memory_order_acquire)) break;
    }
  }
  std::lock_guard<std::mutex> lock(startMutex_);
  if (thread_.joinable()) thread_.join();
  return ReturnValue();
}

bool TThread::SetPriority(TThreadPriority priority) {
  std::lock_guard<std::mutex> plock(priorityMutex_);
  priority_.store(priority, std::memory_order_release);
  priorityChanged_.store(true, std::memory_order_release);
  const pid_t tid = tid_.load(std::memory_order_acquire);
  if (tid == 0) {
    // Not started: applied when it starts. Already ended: nothing to do.
    return !finished_.load(std::memory_order_acquire);
  }
  return ApplyPriority(tid, priority);
}

bool TThread::WaitForWork(const SharedEvent& work, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  return WaitForAnyEvent({work.GetHandle(), terminateEvent_.GetHandle(),
                          GetGlobalEvent(kEventQuit).GetHandle()},
                         deadline) == 0;
}

std::exception_ptr TThread::FatalException() const {
  std::lock_guard<std::mutex> lock(fatalMutex_);
  return fatal_;
}

void TThread::SetPriorityApplier(PriorityApplier applier) {
  g_applier.store(applier ? applier : &ApplyNiceValue, std::memory_order_release);
}

bool TThread::Synchronize(const std::function<void()>& fn) {
  if (QuitRequested()) return false;
  if (threads::IsMainThread()) {
    fn();
    return true;
  }

  SyncState& sync = Sync();
  SyncRequest request;
  request.fn = &fn;
  {
    std::lock_guard<std::mutex> lock(sync.mutex);
    sync.queue.push_back(&request);
  }
  sync.mainCv.notify_all();
  WakeMainThread();

  std::unique_lock<std::mutex> lock(sync.mutex);
  while (request.state == SyncRequest::kPending || request.state == SyncRequest::kRunning) {
    // A call the main thread has already begun must be waited for: it uses
    // `fn`, which lives on this stack.
    if (request.state == SyncRequest::kPending && QuitRequested()) {
      for (auto it = sync.queue.begin(); it != sync.queue.end(); ++it) {
        if (*it == &request) {
          sync.queue.erase(it);
          break;
        }
      }
      request.state = SyncRequest::kCancelled;
      break;
    }
    sync.doneCv.wait_for(lock, kQuitPollInterval);
  }
  if (request.state == SyncRequest::kCancelled) return false;
  if (request.error) std::rethrow_exception(request.error);
  return true;
}

void SetMainThread() { g_mainThread.store(std::this_thread::get_id(), std::memory_order_release); }

bool IsMainThread() {
  return std::this_thread::get_id() == g_mainThread.load(std::memory_order_acquire);
}

bool CheckSynchronize() {
  if (!IsMainThread()) return false;
  SyncState& sync = Sync();
  bool ran = false;
  std::unique_lock<std::mutex> lock(sync.mutex);
  while (!sync.queue.empty()) {
    SyncRequest* request = sync.queue.front();
    sync.queue.pop_front();
    if (QuitRequested()) {
      request->state = SyncRequest::kCancelled;
      sync.doneCv.notify_all();
      continue;
    }
    request->state = SyncRequest::kRunning;
    lock.unlock();
    try {
      (*request->fn)();
    } catch (...) {
      request->error = std::current_exception();
    }
    lock.lock();
    request->state = SyncRequest::kDone;
    sync.doneCv.notify_all();
    ran = true;
  }
  return ran;
}

bool HasPendingSynchronize() {
  SyncState& sync = Sync();
  std::lock_guard<std::mutex> lock(sync.mutex);
  return !sync.queue.empty();
}

}  // namespace threads
