/*
 * Forwards scanner messages to the main window through the message dispatcher, using one shared
 * poster instance.
 */
#include "audio/AppMessagePoster.h"

#include "platform/messages/AppMessages.h"

namespace audio {

void MainWindowPoster::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  messages::PostToMainWindow(message, wParam, lParam);
}

AppMessagePoster& GetMainWindowPoster() {
  static MainWindowPoster poster;
  return poster;
}

}  // namespace audio
