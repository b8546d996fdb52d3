// The running instance's end of the hand-over: a local socket
// "QuorvelWnd" in the runtime folder that only this user can reach. Each
// connection is read without blocking; it must bring the activate frame,
// then one copy-data frame, and gets one acknowledgement. Nothing is acted
// on before both frames are whole and valid: then the activate handler
// runs, then the copy-data handler. A peer of another user, a malformed or
// oversized frame, frames out of order, or a peer that does not bring each
// whole frame within its time (however many bytes it sends meanwhile) is
// dropped without an answer, and nothing of it is handled. At most
// `maxPeers` connections are open at once: one more ends the oldest, so a
// flood of idle peers neither piles up nor keeps out a real second start.
// It works in the event loop of the thread it belongs to (the main thread
// in the program), and its handlers run there.
#pragma once

#include <sys/types.h>

#include <QObject>
#include <functional>
#include <list>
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
    // Time for each whole frame, from the connection or the frame before.
    int frameMs = 2000;
    size_t maxPeers = 8;
    size_t maxFrameSize = kMaxFrameSize;
  };
  struct Handlers {
    // Both frames arrived whole; runs just before copyData.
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
  void Forget(Peer* peer);

  QLocalServer* server_ = nullptr;
  std::list<Peer*> open_;  // oldest first
  Options options_;
  Handlers handlers_;
  std::string error_;
};

}  // namespace process
