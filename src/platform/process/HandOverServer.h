// The running instance's end of the hand-over: a local socket
// "QuorvelWnd" in the runtime folder that only this user can reach. Each
// connection is read without blocking; it must bring the activate frame,
// then one copy-data frame, and gets one acknowledgement. A peer of another
// user, a malformed or oversized frame, frames out of order or a peer that
// stalls are dropped without an answer, and the next connection is served
// as usual. It works in the event loop of the thread it belongs to (the
// main thread in the program), and its handlers run there.
#pragma once

#include <sys/types.h>

#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "platform/process/HandOverFrame.h"

class QLocalServer;
class QLocalSocket;

namespace process {

inline constexpr char kHandOverSocketName[] = "QuorvelWnd";

// The peer's user id from the kernel (SO_PEERCRED); unset when unknown.
std::optional<uid_t> PeerUidOf(int socketFd);

// Only the instance-lock holder may remove a socket file left by a holder
// that died; anybody else would cut off the instance that owns it.
enum class StaleSocket { Keep, Remove };

class HandOverServer : public QObject {
 public:
  struct Options {
    std::string socketPath;  // runtime folder + kHandOverSocketName
    StaleSocket stale = StaleSocket::Keep;
    uid_t expectedUid = 0;
    std::function<std::optional<uid_t>(int fd)> peerUid = PeerUidOf;
    int stallMs = 2000;
    size_t maxFrameSize = kMaxFrameSize;
  };
  struct Handlers {
    // The activate frame arrived (before the copy data).
    std::function<void()> activate;
    // A copy-data frame with dwData 1 and a non-empty text; the result is
    // the acknowledgement. Other copy data is acknowledged with 0 unread.
    std::function<bool(uint32_t dwData, const std::wstring& text)> copyData;
    // Tests and logs: a peer was dropped, and why.
    std::function<void(const std::string& reason)> dropped;
  };

  explicit HandOverServer(QObject* parent = nullptr);
  ~HandOverServer() override;

  // False when the socket cannot be opened (its path is taken by a live
  // instance, or the folder is unusable); the reason is in errorText().
  bool Listen(Options options, Handlers handlers);
  const std::string& errorText() const { return error_; }

 private:
  class Peer;
  void Accept();
  void Drop(Peer* peer, const std::string& reason);
  void Finished(Peer* peer);

  QLocalServer* server_ = nullptr;
  Options options_;
  Handlers handlers_;
  std::string error_;
};

}  // namespace process
