// A second start's side of the hand-over: connect to the running
// instance's socket, send the activate frame and the command line, wait for
// the acknowledgement. Every wait is bounded, so a hung instance cannot
// hold a start for ever.
#pragma once

#include <string>

namespace process {

struct HandOverTimeouts {
  int connectMs = 1000;
  int ackMs = 2000;
};

enum class HandOverResult {
  NotConnected,  // nobody listens: the running instance has no window yet
  Acknowledged,  // the instance answered (whether it took the text or not)
  NoAnswer,      // connected, but the frames or the answer did not get through in time
};

HandOverResult SendHandOver(const std::string& socketPath, const std::wstring& commandLine,
                            HandOverTimeouts timeouts = {});

}  // namespace process
