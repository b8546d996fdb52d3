// Bad input: every case ends quickly with a clear result, the file closed
// exactly once, nothing left behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "EngineFixture.h"

using namespace audiolib;

namespace {

using fixtures::Watchdog;

void OnEnd(Handle, Handle, uint32_t, void* user) { ++*static_cast<int*>(user); }

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

class BadInput : public ManualEngine {
 protected:
  // Opens path as a stream that must fail; checks the single close.
  void ExpectRefused(const std::string& what, const std::string& path) {
    SCOPED_TRACE(what);
    Watchdog dog(what);
    fixtures::FdFile file;
    ASSERT_TRUE(fixtures::OpenFd(file, path));
    EXPECT_EQ(StreamCreateFileUser(0, kDecode, fixtures::kFdProcs, &file), 0u);
    EXPECT_NE(ErrorGetCode(), kOk);
    EXPECT_EQ(file.closes, 1);
  }
  void ExpectMusicRefused(const std::string& what, const std::string& path) {
    SCOPED_TRACE(what);
    Watchdog dog(what);
    EXPECT_EQ(MusicLoad(Wide(path), 0, 0, kDecode | kUnicode, 44100), 0u);
    EXPECT_NE(ErrorGetCode(), kOk);
  }
  std::string Encoded(const std::string& name, const char* muxer, const char* encoder) {
    std::string reason;
    std::string path = dir.File(name);
    if (!fixtures::Encode(
            path, muxer, encoder, 44100, 2, 44100,
            [](uint64_t f, uint32_t) { return fixtures::Sine(f, 440, 44100, 0.5); }, &reason)) {
      return {};
    }
    return path;
  }
};

}  // namespace

TEST_F(BadInput, FilesThatAreNoStreamAreRefused) {
  ExpectRefused("zero-length file", Write("empty.wav", ""));
  std::string header = fixtures::MakeWav(44100, 2, 16, 0, [](uint64_t, uint32_t) { return 0.0; });
  ExpectRefused("WAV header without data", Write("nodata.wav", header));
  ExpectRefused("text named .mod", Write("readme.mod", "This is not a module.\n"));
  ExpectRefused("directory", dir.path());
  // Scripts that would have a demuxer open other files: a stream is the
  // procedures' bytes and nothing else.
  Write("real.wav", header + std::string(4410 * 4, '\x10'));
  ExpectRefused("concat script", Write("list.mp3", "ffconcat version 1.0\nfile 'real.wav'\n"));
  ExpectRefused("HLS playlist",
                Write("list.wav", "#EXTM3U\n#EXTINF:1.0,\nreal.wav\n#EXT-X-ENDLIST\n"));
  ASSERT_NE(LoadPlugin("flac"), 0u);
  std::string flac = Encoded("full.flac", "flac", "flac");
  if (!flac.empty()) {
    ExpectRefused("first 1000 bytes of a FLAC",
                  Write("cut.flac", fixtures::ReadFile(flac).substr(0, 1000)));
  }
  for (int seed = 0; seed < 20; ++seed) {
    std::mt19937 rng(seed);
    std::string noise(64 * 1024, '\0');
    for (auto& c : noise) c = char(rng());
    ExpectRefused("random bytes, seed " + std::to_string(seed),
                  Write("noise" + std::to_string(seed) + ".mp3", noise));
  }
  std::string fifo = dir.File("pipe.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ExpectRefused("FIFO", fifo);
}

TEST_F(BadInput, MusicLoadRefusesWithoutReadingTooMuch) {
  ExpectMusicRefused("text named .mod", Write("readme.mod", "This is not a module.\n"));
  ExpectMusicRefused("directory", dir.path());
  ExpectMusicRefused("missing file", dir.File("missing.mod"));
  std::string fifo = dir.File("pipe.mod");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ExpectMusicRefused("FIFO", fifo);

  // A real module header in front of 2 GiB of holes: refused by its size.
  std::string big = Write("huge.mod", fixtures::MakeMod());
  ASSERT_EQ(truncate(big.c_str(), off_t(2) << 30), 0);
  ExpectMusicRefused("2 GiB sparse module", big);

  if (geteuid() != 0) {  // root reads anything, as in CI
    std::string locked = Write("locked.mod", fixtures::MakeMod());
    chmod(locked.c_str(), 0);
    ExpectMusicRefused("unreadable file", locked);
    EXPECT_EQ(ErrorGetCode(), kErrFileOpen);
  }
}

TEST_F(BadInput, TruncatedAndLyingFilesPlayWhatTheyHold) {
  // A WAV that claims 0xFFFFFFF0 data bytes in 1 KiB.
  std::string wav = fixtures::MakeWav(44100, 2, 16, 245, [](uint64_t, uint32_t) { return 0.25; });
  wav[40] = char(0xF0);
  wav[41] = wav[42] = wav[43] = char(0xFF);
  std::string liar = Write("liar.wav", wav);
  {
    Watchdog dog("lying WAV");
    fixtures::FdFile file;
    Handle h = fixtures::OpenStream(file, liar, kDecode);
    ASSERT_NE(h, 0u) << fixtures::Why();
    EXPECT_LE(ChannelGetLength(h, kPosByte), uint64_t(wav.size()));
    int ends = 0;
    ChannelSetSync(h, kSyncEnd, 0, &OnEnd, &ends);
    EXPECT_EQ(fixtures::DecodeAll(h).size(), 245u * 2);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(ChannelGetLength(h, kPosByte), 245u * 4);
    StreamFree(h);
    EXPECT_EQ(file.closes, 1);
  }

  // An MP3 cut in the middle of a frame.
  std::string mp3 = Encoded("full.mp3", "mp3", "libmp3lame");
  if (!mp3.empty()) {
    std::string bytes = fixtures::ReadFile(mp3);
    std::string cut = Write("cut.mp3", bytes.substr(0, bytes.size() * 6 / 10 + 77));
    Watchdog dog("cut MP3");
    fixtures::FdFile file;
    Handle h = fixtures::OpenStream(file, cut, kDecode);
    ASSERT_NE(h, 0u) << fixtures::Why();
    int ends = 0;
    ChannelSetSync(h, kSyncEnd, 0, &OnEnd, &ends);
    size_t frames = fixtures::DecodeAll(h).size() / 2;
    EXPECT_NEAR(double(frames), 0.6 * 44100, 0.1 * 44100);
    EXPECT_EQ(ends, 1);
    float buf[64];
    EXPECT_EQ(ChannelGetData(h, buf, sizeof buf | kDataFloat), kDataFailed);
    EXPECT_EQ(ErrorGetCode(), kErrEnded);
    StreamFree(h);
    EXPECT_EQ(file.closes, 1);
  }

  // A medium that fails with EIO after 100000 bytes, mid-stream.
  std::string good = Write(
      "good.wav", fixtures::MakeWav(44100, 2, 16, 44100, [](uint64_t, uint32_t) { return 0.1; }));
  {
    Watchdog dog("EIO mid-stream");
    fixtures::FdFile file;
    file.failAfter = 100000;
    Handle h = fixtures::OpenStream(file, good, kDecode);
    ASSERT_NE(h, 0u) << fixtures::Why();
    int ends = 0;
    ChannelSetSync(h, kSyncEnd, 0, &OnEnd, &ends);
    EXPECT_LT(fixtures::DecodeAll(h).size(), 44100u * 2);
    EXPECT_EQ(ends, 1);
    StreamFree(h);
    EXPECT_EQ(file.closes, 1);
  }
}

TEST_F(BadInput, FrameHeaderAtTheEndOfTheHeadIsNotReadPastIt) {
  // The MPEG head (64 KiB) is searched for a VBR header after the ID3 tag.
  // A tag that ends just before the head's end puts a frame sync with a
  // "VBRI" mark at its last bytes; the real stream follows beyond the head.
  std::string mp3 = Encoded("real.mp3", "mp3", "libmp3lame");
  if (mp3.empty()) GTEST_SKIP() << "no MP3 encoder";
  std::string audio = fixtures::ReadFile(mp3);
  if (audio.compare(0, 3, "ID3") == 0) {
    size_t tag = 10 + ((size_t(audio[6] & 0x7F) << 21) | (size_t(audio[7] & 0x7F) << 14) |
                       (size_t(audio[8] & 0x7F) << 7) | size_t(audio[9] & 0x7F));
    audio.erase(0, tag);
  }
  const size_t head = 64 * 1024, at = head - 44;
  std::string file = "ID3";
  file += '\x04';
  file += std::string(2, '\0');
  size_t size = at - 10;
  for (int shift : {21, 14, 7, 0}) file += char((size >> shift) & 0x7F);
  file.resize(at, '\0');
  file += "\xFF\xFB\x90\x64";
  file.resize(at + 36, '\0');
  file += "VBRI";
  file.resize(head, '\0');
  file += audio;
  fixtures::FdFile f;
  Watchdog dog("sync at the end of the head");
  Handle h = fixtures::OpenStream(f, Write("tail.mp3", file), kDecode);
  if (h) StreamFree(h);
  EXPECT_EQ(f.closes, 1);
}
