// Where the scanners send their "done" messages (10022, 10025, 10026,
// 10028) and their refused writes (10031), numbered in
// platform/messages/AppMessages.h. In the program it is the message
// dispatcher's main-window target; tests put a recorder in its place.
#pragma once

#include <cstdint>

namespace audio {

class AppMessagePoster {
 public:
  virtual ~AppMessagePoster() = default;
  virtual void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

// Posts to the main window through messages::PostToMainWindow. A message
// that arrives while no main window is registered is dropped there.
class MainWindowPoster : public AppMessagePoster {
 public:
  void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
};

// The process-wide MainWindowPoster.
AppMessagePoster& GetMainWindowPoster();

}  // namespace audio
