/*
 * Connects to the running instance's local socket, writes the activate and command-line frames in
 * one piece and waits for a four-byte acknowledgement. It gives up after the connect timeout or,
 * for the write and read together, after the ack timeout.
 */
#include "platform/process/HandOverClient.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

#include "platform/process/HandOverFrame.h"

namespace process {

namespace {

bool WriteAll(QLocalSocket& socket, const std::string& bytes, const QDeadlineTimer& deadline) {
  if (socket.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
      static_cast<qint64>(bytes.size()))
    return false;
  // write only queues bytes in Qt's buffer; waiting until it is empty makes sure they left before
  // the answer is awaited.
  while (socket.bytesToWrite() > 0) {
    if (deadline.hasExpired() || !socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
      return false;
  }
  return true;
}

bool ReadAck(QLocalSocket& socket, const QDeadlineTimer& deadline) {
  while (socket.bytesAvailable() < static_cast<qint64>(kAckSize)) {
    if (deadline.hasExpired() || !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
      return false;
  }
  // The acknowledgement is read and discarded, so whether the text was taken does not change the
  // result.
  socket.read(kAckSize);
  return true;
}

}  // namespace

HandOverResult SendHandOver(const std::string& socketPath, const std::wstring& commandLine,
                            HandOverTimeouts timeouts) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromLocal8Bit(socketPath.c_str()));
  if (!socket.waitForConnected(timeouts.connectMs)) return HandOverResult::NotConnected;
  const QDeadlineTimer deadline(timeouts.ackMs);
  const std::string frames = EncodeActivateFrame() + EncodeCommandLineFrame(commandLine);
  if (!WriteAll(socket, frames, deadline) || !ReadAck(socket, deadline)) {
    socket.abort();
    return HandOverResult::NoAnswer;
  }
  socket.disconnectFromServer();
  return HandOverResult::Acknowledged;
}

}  // namespace process
