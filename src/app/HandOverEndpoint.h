// The running instance's hand-over endpoint, one per process. The boot
// opens it right after it took the instance lock, long before the main
// window exists, so that a second start is answered at once (and never
// asks whether to close a first instance that is only busy building its
// window). What arrives before the window can take it is held: the
// activation and the command lines are handed on, in their order, when the
// window attaches. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace app {

using HandOverReceiver = std::function<void(uint32_t dwData, const std::wstring& text)>;

// Opens the endpoint in the runtime folder unless it is open. False when
// there is no runtime folder or the socket cannot be opened (said on
// standard error; the program runs on without it).
bool OpenHandOverEndpoint();
bool HandOverEndpointOpen();

// The window takes the hand-overs from now on (it opens the endpoint when
// the boot did not). Held ones follow at once: 10020 posted to the main
// window, then each command line reaches `receiver` from the event loop.
// False when the endpoint cannot be opened.
bool AttachHandOverReceiver(HandOverReceiver receiver);

// The window is closing: the endpoint closes, so that a later start finds
// nobody answering; what was held is dropped.
void CloseHandOverEndpoint();

}  // namespace app
