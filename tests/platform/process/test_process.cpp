#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/HandOverClient.h"
#include "platform/process/HandOverFrame.h"
#include "platform/process/HandOverServer.h"
#include "platform/process/InstanceLock.h"
#include "platform/process/ProcessIdentity.h"
#include "platform/process/RuntimeFolder.h"
#include "platform/process/SignalPipe.h"
#include "support/CoreTestApp.h"
#include "support/TestSupport.h"

using namespace process;

namespace {

using namespace std::chrono_literals;
using process::FrameReader;

constexpr int kWaitMs = 10000;

using testsupport_qt::EnsureCoreApp;

// ---- Frames -------------------------------------------------------------------

TEST(HandOverFrame, CommandLineSurvivesAnySplit) {
  // A character above U+FFFF and a file-name byte kept as a lone surrogate.
  const std::wstring text = L"/usr/bin/quorvel \"/m/\U0001F3B5 \xDCFF.flac\"";
  const std::string bytes = process::EncodeActivateFrame() + process::EncodeCommandLineFrame(text) +
                            process::EncodeCommandLineFrame(L"");
  ASSERT_EQ(bytes.size(), 16 + 16 + 2 * (text.size() + 1) + 16);  // one pair of units
  for (size_t step : {size_t{1}, size_t{7}, bytes.size()}) {
    SCOPED_TRACE(step);
    FrameReader reader;
    std::vector<process::HandOverFrame> frames;
    for (size_t at = 0; at < bytes.size(); at += step) {
      reader.Feed(std::string_view(bytes).substr(at, step));
      process::HandOverFrame f;
      while (reader.Next(f)) frames.push_back(f);
    }
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].message, process::kFrameActivate);
    EXPECT_EQ(frames[0].payload, "");
    EXPECT_EQ(frames[1].message, process::kFrameCopyData);
    EXPECT_EQ(frames[1].dwData, 1u);
    EXPECT_EQ(process::FromUtf16Le(frames[1].payload), text);
    EXPECT_EQ(frames[2].payload.size(), 0u);
    EXPECT_EQ(reader.error(), FrameReader::Error::None);
    EXPECT_EQ(reader.buffered(), 0u);
  }
}

TEST(HandOverFrame, HeaderErrors) {
  std::string badMagic = process::EncodeActivateFrame();
  badMagic[0] = 'X';
  const struct {
    std::string bytes;
    FrameReader::Error error;
  } cases[] = {
      {badMagic, FrameReader::Error::BadMagic},
      {process::EncodeFrame(7, 0, ""), FrameReader::Error::UnknownMessage},
      {process::EncodeFrame(process::kFrameCopyData, 1, "abc"), FrameReader::Error::OddLength},
      // Refused from the header alone, before any payload arrives.
      {process::EncodeFrame(process::kFrameCopyData, 1, "").substr(0, 12) +
           std::string("\xF2\xFF\x0F\x00", 4),
       FrameReader::Error::TooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(process::ToString(c.error));
    FrameReader reader;
    reader.Feed(c.bytes);
    process::HandOverFrame f;
    EXPECT_FALSE(reader.Next(f));
    EXPECT_EQ(reader.error(), c.error);
  }
  // The largest frame allowed still passes.
  FrameReader reader;
  reader.Feed(process::EncodeFrame(process::kFrameCopyData, 1,
                                   std::string(process::kMaxFrameSize - 16, 'a')));
  process::HandOverFrame f;
  EXPECT_TRUE(reader.Next(f));
}

// ---- Receiving end ----------------------------------------------------------------

class HandOverServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApp();
    socketPath_ = dir_.File(process::kHandOverSocketName);
  }

  // A long time per frame unless a case is about that time: a loaded
  // machine must not turn another fault into a late frame.
  bool Listen(std::function<std::optional<uid_t>(int)> peerUid = process::PeerUidOf,
              int frameMs = 10000) {
    process::HandOverServer::Options o;
    o.socketPath = socketPath_;
    o.stale = process::StaleSocket::Remove;
    o.expectedUid = ::geteuid();
    o.peerUid = std::move(peerUid);
    o.frameMs = frameMs;
    process::HandOverServer::Handlers h;
    h.activate = [this] { ++activations_; };
    h.copyData = [this](uint32_t, const std::wstring& text) {
      texts_.push_back(text);
      return true;
    };
    h.dropped = [this](const std::string& reason) { drops_.push_back(reason); };
    return server_.Listen(std::move(o), std::move(h));
  }

  // The real sender on another thread while this one runs the server.
  process::HandOverResult Send(const std::wstring& text) {
    auto result = std::async(std::launch::async, [&] {
      return process::SendHandOver(socketPath_, text);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.wait_for(0s) == std::future_status::ready; },
                                kWaitMs));
    return result.get();
  }

  testsupport::TempDir dir_;
  std::string socketPath_;
  process::HandOverServer server_;
  int activations_ = 0;
  std::vector<std::wstring> texts_;
  std::vector<std::string> drops_;
};

TEST_F(HandOverServerTest, HandsOverAndAcknowledges) {
  ASSERT_TRUE(Listen());
  EXPECT_EQ(Send(L"quorvel /m/a.flac"), process::HandOverResult::Acknowledged);
  EXPECT_EQ(activations_, 1);
  ASSERT_EQ(texts_.size(), 1u);
  EXPECT_EQ(texts_[0], L"quorvel /m/a.flac");
  struct stat st {};
  ASSERT_EQ(::stat(socketPath_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "the socket is for this user only";
}

// Each bad peer is dropped (or its copy data ignored), and the next
// connection is served as if nothing had happened.
TEST_F(HandOverServerTest, BadPeersAreDroppedAndTheNextIsServed) {
  bool foreign = false;
  ASSERT_TRUE(Listen([&](int fd) -> std::optional<uid_t> {
    auto uid = process::PeerUidOf(fd);
    return foreign ? std::optional<uid_t>(*uid + 1) : uid;
  }));
  const std::string activate = process::EncodeActivateFrame();
  std::string badMagic = activate;
  badMagic[3] = 'X';
  const std::string huge = process::EncodeFrame(process::kFrameCopyData, 1, "").substr(0, 12) +
                           std::string("\x00\x00\x10\x00", 4);  // 1 MiB of payload announced
  const struct {
    std::string what;
    std::string bytes;
    bool foreignUid;
    std::string dropReason;  // empty: acknowledged with 0, nothing handled
    int activations;
  } cases[] = {
      {"bad magic", badMagic, false, "bad magic", 0},
      // A whole activate frame does nothing while what follows is bad.
      {"oversize", activate + huge, false, "frame too large", 0},
      {"odd cbData", activate + process::EncodeFrame(process::kFrameCopyData, 1, "abc"), false,
       "odd payload length", 0},
      {"garbage after activate", activate + badMagic, false, "bad magic", 0},
      {"two activates", activate + activate, false, "second activate", 0},
      {"copy data first", process::EncodeCommandLineFrame(L"q /x"), false,
       "copy data before activate", 0},
      {"foreign uid", activate + process::EncodeCommandLineFrame(L"q /x"), true,
       "peer of another user", 0},
      {"dwData 2", activate + process::EncodeFrame(process::kFrameCopyData, 2, std::string("x\0", 2)), false, "",
       1},
      {"cbData 0", activate + process::EncodeCommandLineFrame(L""), false, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    activations_ = 0;
    texts_.clear();
    drops_.clear();
    foreign = c.foreignUid;
    QLocalSocket peer;
    peer.connectToServer(QString::fromStdString(socketPath_));
    ASSERT_TRUE(peer.waitForConnected(kWaitMs));
    peer.write(c.bytes.data(), static_cast<qint64>(c.bytes.size()));
    peer.flush();
    if (!c.dropReason.empty()) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !drops_.empty(); }, kWaitMs));
      EXPECT_EQ(drops_[0], c.dropReason);
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return peer.state() == QLocalSocket::UnconnectedState; }, kWaitMs));
      EXPECT_EQ(peer.bytesAvailable(), 0) << "no acknowledgement";
    } else {
      ASSERT_TRUE(QTest::qWaitFor([&] { return peer.bytesAvailable() >= 4; }, kWaitMs));
      EXPECT_EQ(peer.readAll(), QByteArray("\0\0\0\0", 4));
      EXPECT_TRUE(drops_.empty());
    }
    EXPECT_EQ(activations_, c.activations);
    EXPECT_TRUE(texts_.empty());

    foreign = false;
    EXPECT_EQ(Send(L"q /next.flac"), process::HandOverResult::Acknowledged);
    ASSERT_EQ(texts_.size(), 1u);
    EXPECT_EQ(texts_[0], L"q /next.flac");
  }
}

TEST_F(HandOverServerTest, APeerThatStallsIsDroppedAndTheNextIsServed) {
  ASSERT_TRUE(Listen(process::PeerUidOf, 100));
  QLocalSocket peer;
  peer.connectToServer(QString::fromStdString(socketPath_));
  ASSERT_TRUE(peer.waitForConnected(kWaitMs));
  peer.write(process::EncodeActivateFrame().substr(0, 9).c_str(), 9);
  peer.flush();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !drops_.empty(); }, kWaitMs));
  EXPECT_EQ(drops_[0], "no whole frame in time");
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }, kWaitMs));
  EXPECT_EQ(activations_, 0);
  EXPECT_EQ(Send(L"q /next.flac"), process::HandOverResult::Acknowledged);
  EXPECT_EQ(texts_.size(), 1u);
}

// Bytes that keep coming, one at a time, buy no time: each frame must be
// whole within its period. The first frame's 16 bytes, one every 20 ms, take
// at least 300 ms after the connection is taken; its period is 150 ms.
TEST_F(HandOverServerTest, APeerThatTricklesIsDroppedWhenItsFrameIsLate) {
  ASSERT_TRUE(Listen(process::PeerUidOf, 150));
  QLocalSocket peer;
  peer.connectToServer(QString::fromStdString(socketPath_));
  ASSERT_TRUE(peer.waitForConnected(kWaitMs));
  const std::string bytes =
      process::EncodeActivateFrame() + process::EncodeCommandLineFrame(L"q /m/a.flac");
  size_t sent = 0;
  QTimer trickle;
  trickle.setTimerType(Qt::PreciseTimer);
  QObject::connect(&trickle, &QTimer::timeout, [&] {
    if (sent >= bytes.size() || peer.state() != QLocalSocket::ConnectedState) return;
    peer.write(bytes.data() + sent++, 1);
    peer.flush();
  });
  trickle.start(20);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !drops_.empty(); }, kWaitMs));
  trickle.stop();
  EXPECT_EQ(drops_[0], "no whole frame in time");
  EXPECT_EQ(activations_, 0);
  EXPECT_TRUE(texts_.empty());
  EXPECT_EQ(Send(L"q /next.flac"), process::HandOverResult::Acknowledged);
  EXPECT_EQ(texts_.size(), 1u);
}

// The descriptors this process has open.
int OpenDescriptors() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n - 1;  // the listing's own
}

// Lowers this process's descriptor limit for a scope.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    struct rlimit lowered = saved_;
    lowered.rlim_cur = std::min(limit, saved_.rlim_max);
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  struct rlimit saved_ {};
};

// A flood of peers that each send a byte and wait. Their ends and a few
// descriptors more are all this process may open: a server that kept one
// descriptor per peer would run out (and a server that cannot accept is
// closed for good). It keeps a few peers and ends the oldest, and a real
// second start gets through.
TEST_F(HandOverServerTest, AFloodOfIdlePeersDoesNotKeepOutASecondStart) {
  ASSERT_TRUE(Listen());
  constexpr int kFlood = 100;
  struct Ends {
    std::vector<int> fds;
    ~Ends() {
      for (int fd : fds) ::close(fd);
    }
  } flood;
  DescriptorLimit limit(static_cast<rlim_t>(OpenDescriptors() + kFlood + 40));
  std::atomic<bool> flooded{false};
  std::thread flooder([&] {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
    for (int i = 0; i < kFlood; ++i) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) continue;
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          ::write(fd, "Q", 1) == 1)
        flood.fds.push_back(fd);
      else
        ::close(fd);
    }
    flooded = true;
  });
  const bool done = QTest::qWaitFor([&] { return flooded.load(); }, kWaitMs);
  flooder.join();
  ASSERT_TRUE(done);
  struct stat st {};
  ASSERT_EQ(::lstat(socketPath_.c_str(), &st), 0) << "the server is still there";
  EXPECT_NE(std::count(drops_.begin(), drops_.end(), "too many connections"), 0);
  EXPECT_EQ(Send(L"q /m/a.flac"), process::HandOverResult::Acknowledged);
  ASSERT_EQ(texts_.size(), 1u);
  EXPECT_EQ(texts_[0], L"q /m/a.flac");
}

TEST_F(HandOverServerTest, OnlyTheLockHolderReplacesASocketFile) {
  std::ofstream(socketPath_) << "left by a holder that died";
  ASSERT_TRUE(Listen());  // the holder removes it

  // Another instance (started beside this one) must not cut it off.
  process::HandOverServer bystander;
  process::HandOverServer::Options keep;
  keep.socketPath = socketPath_;
  EXPECT_FALSE(bystander.Listen(keep, {}));
  EXPECT_EQ(Send(L"q /m/a.flac"), process::HandOverResult::Acknowledged);
  EXPECT_EQ(texts_.size(), 1u);
}

// ---- Sending end ----------------------------------------------------------------

TEST(HandOverClient, NobodyListeningAndAListenerThatNeverReads) {
  EnsureCoreApp();
  testsupport::TempDir dir;
  const std::string path = dir.File(process::kHandOverSocketName);
  EXPECT_EQ(process::SendHandOver(path, L"q"), process::HandOverResult::NotConnected);

  // Accepted by the kernel, never read: the wait for the answer is bounded.
  QLocalServer deaf;
  ASSERT_TRUE(deaf.listen(QString::fromStdString(path)));
  EXPECT_EQ(process::SendHandOver(path, L"q /m/a.flac", {1000, 200}),
            process::HandOverResult::NoAnswer);
}

// ---- Lock, folder, identity, signals ----------------------------------------------

TEST(InstanceLock, OneHolderWhoseIdIsInTheFile) {
  testsupport::TempDir dir;
  const std::string folder = dir.path() + "/";
  auto first = std::make_unique<process::InstanceLock>(folder);
  ASSERT_EQ(first->state(), process::InstanceLock::State::Acquired);
  EXPECT_EQ(process::ReadLockHolderPid(folder), ::getpid());

  process::InstanceLock second(folder);
  EXPECT_EQ(second.state(), process::InstanceLock::State::Busy);
  EXPECT_FALSE(second.TryAgain());
  first.reset();
  EXPECT_TRUE(second.TryAgain());
  EXPECT_TRUE(second.held());
}

TEST(InstanceLock, ALinkInPlaceOfTheFileIsNotFollowed) {
  testsupport::TempDir dir;
  const std::string target = dir.Write("elsewhere", "keep");
  ASSERT_EQ(::symlink(target.c_str(), dir.File(process::kInstanceLockName).c_str()), 0);
  process::InstanceLock lock(dir.path() + "/");
  EXPECT_EQ(lock.state(), process::InstanceLock::State::Failed);
  EXPECT_EQ(process::ReadLockHolderPid(dir.path() + "/"), 0);
  std::ifstream in(target);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "keep");
}

TEST(RuntimeFolder, PrivateFolderChoice) {
  testsupport::TempDir dir;
  const uid_t me = ::geteuid();
  process::RuntimeFolderEnv env;
  env.xdgRuntimeDir = dir.path();
  env.tempBase = dir.path() + "/tmp";
  env.uid = me;
  ASSERT_EQ(::mkdir(env.tempBase.c_str(), 0777), 0);

  EXPECT_EQ(process::PrepareRuntimeFolder(env), dir.path() + "/quorvel/");
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() + "/quorvel").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A relative runtime folder is ignored: the per-user folder is used.
  env.xdgRuntimeDir = "relative";
  const std::string fallback = env.tempBase + "/quorvel-" + std::to_string(me);
  EXPECT_EQ(process::PrepareRuntimeFolder(env), fallback + "/");

  // An existing folder of ours that others could read is tightened.
  ASSERT_EQ(::chmod(fallback.c_str(), 0755), 0);
  EXPECT_EQ(process::PrepareRuntimeFolder(env), fallback + "/");
  ASSERT_EQ(::stat(fallback.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A link planted in its place, or a folder of somebody else: not used.
  // Without a cache folder there is nothing private left, and the user is
  // told that the check is off.
  ASSERT_EQ(::rmdir(fallback.c_str()), 0);
  ASSERT_EQ(::symlink(dir.path().c_str(), fallback.c_str()), 0);
  std::string notice;
  EXPECT_EQ(process::PrepareRuntimeFolder(env, &notice), "");
  EXPECT_NE(notice.find(fallback), std::string::npos) << notice;
  EXPECT_NE(notice.find("without the single-instance check"), std::string::npos) << notice;
  env.uid = me + 1;
  EXPECT_FALSE(process::EnsurePrivateFolder(dir.path(), env.uid));
}

// Another user made /tmp/quorvel-<uid> first (XDG_RUNTIME_DIR unset): a
// private folder in the user's cache takes its place, the same one on every
// start, and the user is told.
TEST(RuntimeFolder, ATakenTemporaryNameFallsBackToAPrivateCacheFolder) {
  testsupport::TempDir dir;
  process::RuntimeFolderEnv env;
  env.tempBase = dir.path() + "/tmp";
  env.cacheBase = dir.path() + "/cache";  // missing: made on demand
  env.hostName = "pc1";
  env.uid = ::geteuid();
  ASSERT_EQ(::mkdir(env.tempBase.c_str(), 0777), 0);
  const std::string taken = env.tempBase + "/quorvel-" + std::to_string(env.uid);
  ASSERT_EQ(::symlink(dir.path().c_str(), taken.c_str()), 0);  // not ours to use

  std::string notice;
  const std::string expected = dir.path() + "/cache/quorvel-run-pc1/";
  EXPECT_EQ(process::PrepareRuntimeFolder(env, &notice), expected);
  EXPECT_EQ(notice, taken + " is not a private folder of this user; using " + expected + " instead");
  struct stat st {};
  ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(process::PrepareRuntimeFolder(env), expected) << "a second start finds the same folder";

  // A cache path too long for a socket address is no place for the socket.
  env.cacheBase = dir.path() + "/" + std::string(100, 'c');
  EXPECT_EQ(process::PrepareRuntimeFolder(env), "");
}

TEST(ProcessIdentity, OnlyAnotherProcessOfThisProgramIsOurs) {
  EXPECT_FALSE(process::IsOurProgram(::getpid())) << "never this process itself";
  EXPECT_FALSE(process::IsOurProgram(0));
  const pid_t twin = ::fork();
  ASSERT_GE(twin, 0);
  if (twin == 0) {
    ::pause();
    ::_exit(0);
  }
  EXPECT_TRUE(process::IsOurProgram(twin));
  ::kill(twin, SIGKILL);
  ::waitpid(twin, nullptr, 0);
  EXPECT_FALSE(process::IsOurProgram(twin)) << "gone";

  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Wait until the child runs the other program.
  for (int i = 0; i < 1000 && process::ExecutableOf(other).find("sleep") == std::string::npos; ++i)
    ::usleep(10000);
  EXPECT_NE(process::ExecutableOf(other).find("sleep"), std::string::npos);
  EXPECT_FALSE(process::IsOurProgram(other));
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
}

TEST(SignalPipe, TerminationSignalsArriveOnTheMainThreadAndDispositionsComeBack) {
  EnsureCoreApp();
  std::vector<int> got;
  {
    process::SignalPipe pipe([&](int signo) { got.push_back(signo); });
    ASSERT_TRUE(pipe.ok());
    ::raise(SIGTERM);
    ::raise(SIGHUP);
    ::raise(SIGINT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() == 3; }, kWaitMs));
    EXPECT_EQ(got, (std::vector<int>{SIGTERM, SIGHUP, SIGINT}));
  }
  struct sigaction now {};
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
