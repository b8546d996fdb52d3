#include "platform/process/HandOverServer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <algorithm>

namespace process {

std::optional<uid_t> PeerUidOf(int socketFd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (socketFd < 0 || ::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
    return std::nullopt;
  return cred.uid;
}

// One connection: its reader, the deadline of the frame it is waiting for
// and the activate frame held until the copy data is whole.
class HandOverServer::Peer : public QObject {
 public:
  Peer(HandOverServer* owner, QLocalSocket* socket)
      : QObject(owner), owner_(owner), socket_(socket), reader_(owner->options_.maxFrameSize) {
    socket_->setParent(this);
    // Qt never buffers more than this per read: a flood is cut into
    // pieces that the reader judges by their headers.
    socket_->setReadBufferSize(64 * 1024);
    deadline_.setSingleShot(true);
    deadline_.setInterval(owner->options_.frameMs);
    connect(&deadline_, &QTimer::timeout, this,
            [this] { owner_->Drop(this, "no whole frame in time"); });
    connect(socket_, &QLocalSocket::readyRead, this, [this] { Read(); });
    connect(socket_, &QLocalSocket::disconnected, this, [this] {
      if (!done_) owner_->Drop(this, "closed early");
    });
    deadline_.start();
  }

  void Abort() {
    done_ = true;
    deadline_.stop();
    socket_->abort();
  }

 private:
  void Read() {
    if (done_) return;
    while (socket_->bytesAvailable() > 0) {
      const QByteArray chunk = socket_->read(64 * 1024);
      if (chunk.isEmpty()) break;
      reader_.Feed(std::string_view(chunk.constData(), static_cast<size_t>(chunk.size())));
      if (reader_.error() != FrameReader::Error::None) {
        owner_->Drop(this, ToString(reader_.error()));
        return;
      }
      HandOverFrame frame;
      while (reader_.Next(frame)) {
        if (!Take(frame)) return;
      }
      // The header after a complete frame may be the bad one.
      if (reader_.error() != FrameReader::Error::None) {
        owner_->Drop(this, ToString(reader_.error()));
        return;
      }
    }
  }

  // False once the peer is finished or dropped.
  bool Take(const HandOverFrame& frame) {
    if (!activated_) {
      if (frame.message != kFrameActivate) {
        owner_->Drop(this, "copy data before activate");
        return false;
      }
      activated_ = true;
      deadline_.start();  // the copy data gets a full period of its own
      return true;
    }
    if (frame.message != kFrameCopyData) {
      owner_->Drop(this, "second activate");
      return false;
    }
    done_ = true;
    deadline_.stop();
    if (owner_->handlers_.activate) owner_->handlers_.activate();
    bool taken = false;
    if (frame.dwData == kCopyDataCommandLine && !frame.payload.empty() &&
        owner_->handlers_.copyData)
      taken = owner_->handlers_.copyData(frame.dwData, FromUtf16Le(frame.payload));
    const std::string ack = EncodeAck(taken ? 1 : 0);
    socket_->write(ack.data(), static_cast<qint64>(ack.size()));
    socket_->flush();
    socket_->disconnectFromServer();
    owner_->Finished(this);
    return false;
  }

  HandOverServer* owner_;
  QLocalSocket* socket_;
  FrameReader reader_;
  QTimer deadline_;
  bool activated_ = false;
  bool done_ = false;
};

HandOverServer::HandOverServer(QObject* parent) : QObject(parent) {}

HandOverServer::~HandOverServer() = default;

bool HandOverServer::Listen(Options options, Handlers handlers) {
  options_ = std::move(options);
  handlers_ = std::move(handlers);
  delete server_;
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  const QString path = QString::fromLocal8Bit(options_.socketPath.c_str());
  // Qt puts the socket in place by renaming it over whatever is there, so
  // the check for a live one is ours.
  struct stat st {};
  if (options_.stale == StaleSocket::Keep && ::lstat(options_.socketPath.c_str(), &st) == 0) {
    error_ = "the socket already exists";
    delete server_;
    server_ = nullptr;
    return false;
  }
  if (options_.stale == StaleSocket::Remove) QLocalServer::removeServer(path);
  if (!server_->listen(path)) {
    error_ = server_->errorString().toStdString();
    delete server_;
    server_ = nullptr;
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] { Accept(); });
  return true;
}

void HandOverServer::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    const std::optional<uid_t> uid = options_.peerUid(static_cast<int>(socket->socketDescriptor()));
    auto* peer = new Peer(this, socket);
    if (!uid || *uid != options_.expectedUid) {
      Drop(peer, "peer of another user");
      continue;
    }
    if (open_.size() >= std::max<size_t>(options_.maxPeers, 1))
      Drop(open_.front(), "too many connections");
    open_.push_back(peer);
  }
}

void HandOverServer::Drop(Peer* peer, const std::string& reason) {
  Forget(peer);
  peer->Abort();
  peer->deleteLater();
  if (handlers_.dropped) handlers_.dropped(reason);
}

void HandOverServer::Finished(Peer* peer) {
  // The socket closes once the acknowledgement is out; the peer object goes
  // with it.
  Forget(peer);
  peer->deleteLater();
}

void HandOverServer::Forget(Peer* peer) { open_.remove(peer); }

}  // namespace process
