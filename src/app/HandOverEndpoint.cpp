#include "app/HandOverEndpoint.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "app/Startup.h"
#include "core/ThreadAffinity.h"
#include "platform/messages/AppMessages.h"
#include "platform/process/HandOverFrame.h"
#include "platform/process/HandOverServer.h"
#include "platform/process/InstanceLock.h"

namespace app {

using namespace core;

// The frame layer keeps its own copy of the activate message's number.
static_assert(process::kFrameActivate == messages::WM_MAIN_ACTIVATE);

namespace {

struct HeldCopyData {
  uint32_t dwData;
  std::wstring text;
};

struct Endpoint {
  ThreadAffinity mainThread;
  std::unique_ptr<process::HandOverServer> server;
  HandOverReceiver receiver;
  bool activateHeld = false;
  std::vector<HeldCopyData> held;
};

Endpoint& GetEndpoint() {
  static auto* endpoint = new Endpoint;
  endpoint->mainThread.Check("the hand-over endpoint");
  return *endpoint;
}

// From the event loop, queued behind a 10020 posted before it: the window
// comes to the front before it handles the command line.
void Deliver(Endpoint& e, HeldCopyData item) {
  QMetaObject::invokeMethod(
      e.server.get(),
      [item = std::move(item)] {
        Endpoint& now = GetEndpoint();
        if (now.receiver) now.receiver(item.dwData, item.text);
      },
      Qt::QueuedConnection);
}

process::HandOverServer::Handlers MakeHandlers() {
  process::HandOverServer::Handlers handlers;
  handlers.activate = [] {
    Endpoint& e = GetEndpoint();
    if (e.receiver)
      messages::PostToMainWindow(messages::WM_MAIN_ACTIVATE);
    else
      e.activateHeld = true;
  };
  // The acknowledgement says the text arrived; held or handed on, it is
  // the window's now.
  handlers.copyData = [](uint32_t dwData, const std::wstring& text) {
    Endpoint& e = GetEndpoint();
    if (e.receiver)
      Deliver(e, {dwData, text});
    else
      e.held.push_back({dwData, text});
    return true;
  };
  handlers.dropped = [](const std::string& reason) {
    std::fprintf(stderr, "quorvel: hand-over refused: %s\n", reason.c_str());
  };
  return handlers;
}

}  // namespace

bool OpenHandOverEndpoint() {
  Endpoint& e = GetEndpoint();
  if (e.server) return true;
  const std::string& folder = RuntimeFolder();
  if (folder.empty()) return false;
  process::HandOverServer::Options options;
  options.socketPath = folder + process::kHandOverSocketName;
  // Only the lock holder may take the place of a socket left by a holder
  // that died.
  const process::InstanceLock* lock = HeldInstanceLock();
  options.stale = lock && lock->held() ? process::StaleSocket::Remove : process::StaleSocket::Keep;
  options.expectedUid = ::geteuid();
  auto server = std::make_unique<process::HandOverServer>();
  if (!server->Listen(std::move(options), MakeHandlers())) {
    std::fprintf(stderr, "quorvel: no hand-over socket: %s\n", server->errorText().c_str());
    return false;
  }
  e.server = std::move(server);
  return true;
}

bool HandOverEndpointOpen() { return GetEndpoint().server != nullptr; }

bool AttachHandOverReceiver(HandOverReceiver receiver) {
  Endpoint& e = GetEndpoint();
  if (!OpenHandOverEndpoint()) return false;
  e.receiver = std::move(receiver);
  if (std::exchange(e.activateHeld, false)) messages::PostToMainWindow(messages::WM_MAIN_ACTIVATE);
  for (HeldCopyData& item : std::exchange(e.held, {})) Deliver(e, std::move(item));
  return true;
}

void CloseHandOverEndpoint() {
  Endpoint& e = GetEndpoint();
  e.receiver = nullptr;
  e.activateHeld = false;
  e.held.clear();
  e.server.reset();
}

}  // namespace app
