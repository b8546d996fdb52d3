// Tracker modules: type, channel volumes, instrument syncs, loop and stop.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "EngineFixture.h"
#include "platform/audiolib/TrackerTesting.h"
#include "support/WaitUntil.h"

using namespace audiolib;

namespace {

// Holds what each instrument sync saw: its data and the decode frame it fired at. The test sets
// insideGetData around each ChannelGetData call, and OnNote folds it into allInside, so one firing
// outside a call turns allInside false for good; sameThread works the same way against the
// recorded thread id.
struct NoteLog {
  std::vector<uint32_t> data;
  std::vector<uint64_t> frames;
  bool insideGetData = false;
  bool allInside = true;
  std::thread::id thread;
  bool sameThread = true;
};

void OnNote(Handle, Handle channel, uint32_t data, void* user) {
  auto* log = static_cast<NoteLog*>(user);
  log->data.push_back(data);
  // Byte position divided by 4 gives frames, since the decoded output is 16-bit stereo (2 channels
  // × 2 bytes).
  log->frames.push_back(ChannelGetPosition(channel, kPosDecode) / 4);
  log->allInside = log->allInside && log->insideGetData;
  log->sameThread = log->sameThread && log->thread == std::this_thread::get_id();
}

class Tracker : public ManualEngine {
 protected:
  void SetUp() override {
    ManualEngine::SetUp();
    path_ = Write("song.mod", fixtures::MakeMod());
    // Widened byte by byte for the kUnicode loads below.
    wpath_ = std::wstring(path_.begin(), path_.end());
  }
  std::string path_;
  std::wstring wpath_;
};

}  // namespace

TEST_F(Tracker, LoadsAsModWithFourChannels) {
  const uint32_t flags = kUnicode | kDecode | kMusicStopBack | kPrescan | kMusicRampS;
  Handle h = MusicLoad(wpath_, 0, 0, flags, 44100);
  ASSERT_NE(h, 0u) << ErrorGetCode();
  ChannelInfo info;
  ASSERT_TRUE(ChannelGetInfo(h, info));
  EXPECT_EQ(info.ctype, kTypeMusicMod);
  // The output is stereo, while the per-channel volume attributes cover the module's four tracker
  // channels: offsets 0 to 3 succeed and offset 4 fails.
  EXPECT_EQ(info.chans, 2u);
  EXPECT_EQ(info.origres, 0u);
  // Pre-scanned: the song and the short tail libopenmpt renders after it.
  EXPECT_NEAR(ChannelBytes2Seconds(h, ChannelGetLength(h, kPosByte)), 64 * 0.06 + 0.1, 0.01);
  float v;
  for (uint32_t n = 0; n < 4; ++n)
    EXPECT_TRUE(ChannelGetAttribute(h, kAttribMusicVolChan + n, &v)) << n;
  EXPECT_FALSE(ChannelGetAttribute(h, kAttribMusicVolChan + 4, &v));
  // StreamFree refuses a music handle, so the module is still alive for MusicFree.
  EXPECT_FALSE(StreamFree(h)) << "music is freed as music";
  EXPECT_TRUE(MusicFree(h));
}

TEST_F(Tracker, InstrumentSyncsFireForEachNoteInsideGetData) {
  Handle h = MusicLoad(wpath_, 0, 0, kUnicode | kDecode | kPrescan | kMusicRampS, 44100);
  ASSERT_NE(h, 0u) << fixtures::Why();
  NoteLog one, two;
  one.thread = two.thread = std::this_thread::get_id();
  // The low bits of the sync parameter pick the instrument: +1 and +2 watch instruments 1 and 2,
  // and the fixture gives instrument 2 no notes.
  const uint64_t anyNote = 0xFFFFFFFFFFFF0000ull;
  ASSERT_NE(ChannelSetSync(h, kSyncMixTime | kSyncMusicInst, anyNote + 1, &OnNote, &one), 0u);
  ASSERT_NE(ChannelSetSync(h, kSyncMixTime | kSyncMusicInst, anyNote + 2, &OnNote, &two), 0u);
  std::vector<float> block(8192);
  for (;;) {
    one.insideGetData = two.insideGetData = true;
    // 8192 floats are 32768 bytes, OR'd with kDataFloat for float output; the loop ends on
    // kDataFailed, expected with kErrEnded.
    uint32_t r = ChannelGetData(h, block.data(), uint32_t(block.size() * 4) | kDataFloat);
    one.insideGetData = two.insideGetData = false;
    if (r == kDataFailed) break;
  }
  EXPECT_EQ(ErrorGetCode(), kErrEnded);
  ASSERT_EQ(one.data.size(), std::size(fixtures::kModInstrument1Rows));
  EXPECT_TRUE(one.allInside);
  EXPECT_TRUE(one.sameThread);
  // Note is in the high 16 bits and volume in the low 16; notes are checked relative to the first
  // one.
  uint32_t base = one.data[0] >> 16;
  const uint32_t expectedNote[] = {base, base, base + 2, base, base};
  for (size_t i = 0; i < one.data.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(one.data[i] >> 16, expectedNote[i]);
    EXPECT_EQ(one.data[i] & 0xFFFF, 64u) << "no volume column";
    double rowStart = fixtures::kModInstrument1Rows[i] * double(fixtures::kModFramesPerRow);
    // Each firing must land within 44100/256 + 1 frames (about 173) of its row's start.
    EXPECT_NEAR(double(one.frames[i]), rowStart, 44100.0 / 256 + 1);
  }
  EXPECT_TRUE(two.data.empty());
  MusicFree(h);
}

TEST_F(Tracker, LoopRepeatsAndStopRewindsWithPositionReset) {
  Handle looped = MusicLoad(wpath_, 0, 0, kUnicode | kDecode | kLoop, 44100);
  ASSERT_NE(looped, 0u) << fixtures::Why();
  uint64_t length = ChannelGetLength(looped, kPosByte);
  // 88200 floats are one second of stereo, so six calls ask for about 6 s, more than the 3.94 s
  // length.
  std::vector<float> block(44100 * 2);
  uint64_t total = 0;
  for (int i = 0; i < 6; ++i) {
    uint32_t r = ChannelGetData(looped, block.data(), uint32_t(block.size() * 4) | kDataFloat);
    ASSERT_NE(r, kDataFailed);
    // r counts float bytes: r/4 floats × 2 bytes gives 16-bit bytes, the unit of length.
    total += r / 4 * 2;  // floats to 16-bit bytes
  }
  EXPECT_GT(total, length) << "a looping module plays on past its length";
  MusicFree(looped);

  Handle played = MusicLoad(wpath_, 0, 0, kUnicode | kMusicPosReset, 44100);
  ASSERT_NE(played, 0u) << fixtures::Why();
  ASSERT_TRUE(ChannelPlay(played, false));
  // 22050 frames is half a second of output.
  audiolib::testing::AdvanceOutput(22050);
  EXPECT_GT(ChannelGetPosition(played, kPosByte), 0u);
  ASSERT_TRUE(ChannelStop(played));
  EXPECT_EQ(ChannelGetPosition(played, kPosByte), 0u);
}

// A played module opens without counting its length: it plays at once with
// the song's duration, and the pre-scan, on its own thread, corrects the
// channel's length to the count (the short tail libopenmpt renders after
// the song) when it ends.
TEST_F(Tracker, PlayedModuleStartsWithTheDurationAndThePrescanCorrectsIt) {
  // These gate the pre-scan hook, which blocks the pre-scan thread until release is set, or 20 s
  // pass.
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  std::atomic<bool> counting{false};
  // Clears the hook even when an ASSERT returns early, so later tests don't block.
  struct Unhook {
    ~Unhook() { audiolib::testing::SetModulePrescanHook({}); }
  } unhook;
  audiolib::testing::SetModulePrescanHook([&] {
    counting = true;
    std::unique_lock<std::mutex> lock(mutex);
    released.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
  });
  Handle h = MusicLoad(wpath_, 0, 0, kUnicode | kPrescan | kMusicRampS | kMusicSinc, 44100);
  ASSERT_NE(h, 0u) << fixtures::Why();
  auto seconds = [&] { return ChannelBytes2Seconds(h, ChannelGetLength(h, kPosByte)); };
  // Reading the length only after the pre-scan has started shows the duration, not the count.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return counting.load(); }));
  EXPECT_NEAR(seconds(), 64 * 0.06, 0.01) << "the duration while the pre-scan runs";
  ASSERT_TRUE(ChannelPlay(h, false));
  audiolib::testing::AdvanceOutput(4410);
  EXPECT_GT(ChannelGetPosition(h, kPosByte), 0u) << "plays before the count is known";
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Set under the mutex before notifying, so the hook's predicate cannot miss it.
    release = true;
  }
  released.notify_all();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return std::abs(seconds() - (64 * 0.06 + 0.1)) < 0.01; }))
      << seconds();
  EXPECT_TRUE(MusicFree(h));

  // Freed while it counts: the pre-scan stops, nothing waits for it.
  Handle early = MusicLoad(wpath_, 0, 0, kUnicode | kPrescan, 44100);
  ASSERT_NE(early, 0u);
  EXPECT_TRUE(MusicFree(early));
}
