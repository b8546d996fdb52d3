/*
 * Drives the peak scanner's queue one step at a time against a synthetic decoder and a real
 * waveform store. FakeDecoder computes each sample from a formula, reports lengths at two bytes
 * per sample while filling float buffers, fires instrument syncs at chosen frames and can call
 * back or fail at chosen positions. PeakThreadTest wires it to a recording poster, a shared result
 * map and a tick clock that advances on every read; its helpers read the shared entry, test for
 * its presence and check for a cache row. The tests cover point sizing, the publishing cadence,
 * cache validity, corrupt blobs, aborts, failures, map limits and the idle loop.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <functional>
#include <limits>
#include <map>

#include "ScannerFakes.h"
#include "audio/PeakCacheEntry.h"
#include "audio/PeakThread.h"
#include "core/Hashing.h"
#include "core/TextCodec.h"
#include "storage/CacheStorages.h"
#include "storage/QuotaVfs.h"
#include "storage/WriteStop.h"
#include "support/TestSupport.h"

using namespace core;
using namespace storage;
using namespace audio;

namespace {

// A decoder over a synthetic signal. Positions and lengths are on the
// engine's 16-bit byte basis; data comes back as floats.
class FakeDecoder : public PeakDecoder {
 public:
  uint32_t freq = 44100, chans = 2, origres = 16, flags = 0, ctype = 0x10000;
  uint64_t frames = 441000;  // 10 s
  bool opens = true;         // as a stream
  bool music = false;        // as tracker music instead
  int musicChannels = 4;
  // A slow sine at 0.5 on channel 0 and 0.25 on every other channel, so point extremes near those
  // values are easy to recognise.
  std::function<float(uint64_t frame, uint32_t ch)> sample = [](uint64_t f, uint32_t c) {
    return std::sin(static_cast<float>(f) * 0.01f) * (c == 0 ? 0.5f : 0.25f);
  };
  // Called before each data request with the frame position.
  std::function<void(uint64_t frame)> onData;
  // When set to zero or more, position reads at or past this frame return kInvalid, so a scan
  // meets a failed read partway through.
  int64_t failPositionAtFrame = -1;
  // Instrument syncs set by the scanner: (param, proc, user).
  struct Sync {
    uint64_t param;
    PeakSyncProc proc;
    void* user;
  };
  std::vector<Sync> syncs;
  // (frame, instrument index, data) fired when decoding passes the frame.
  struct Note {
    uint64_t frame;
    size_t sync;
    uint32_t data;
  };
  std::vector<Note> notes;
  int freed = 0;
  uint32_t maxRequestBytes = 0;
  std::wstring openedPath;

  uint64_t reportedFrames = 0;  // a length other than the data's, when set
  // Worked: 441000 frames of stereo report 441000 * 2 * 2 = 1,764,000 bytes, although GetData
  // fills 4 bytes per sample.
  uint64_t LengthBytes() const { return (reportedFrames ? reportedFrames : frames) * chans * 2; }

  bool SelectNullDevice() override { return true; }
  uint32_t OpenStream(const std::wstring& path, uint32_t) override {
    openedPath = path;
    pos_ = 0;
    // Handle 7 only when opens is set and music is not; LoadMusic returns 9 only in music mode, so
    // at most one of the two openers succeeds.
    return opens && !music ? 7 : 0;
  }
  uint32_t LoadMusic(const std::wstring&, uint32_t, uint32_t) override {
    pos_ = 0;
    return music ? 9 : 0;
  }
  bool GetInfo(uint32_t, PeakChannelInfo& info) override {
    info = {freq, chans, flags, music ? 0x20000u : ctype, origres};
    return true;
  }
  uint64_t GetLength(uint32_t) override { return LengthBytes(); }
  uint64_t GetDecodePosition(uint32_t) override {
    // pos_ is a frame count; the reported position is converted to the same two-bytes-per-sample
    // basis as the length.
    if (failPositionAtFrame >= 0 && pos_ >= static_cast<uint64_t>(failPositionAtFrame))
      return kInvalid;
    return pos_ * chans * 2;
  }
  bool GetAttribute(uint32_t, uint32_t attrib, float& v) override {
    v = 1.0f;
    // Succeeds only for attributes 0x200 through 0x200 + musicChannels - 1; the sync test sets 70
    // of them.
    return attrib >= 0x200 && attrib < 0x200u + musicChannels;
  }
  bool SetAttribute(uint32_t, uint32_t, float) override { return true; }
  uint32_t SetSync(uint32_t, uint32_t type, uint64_t param, PeakSyncProc proc,
                   void* user) override {
    // Every sync must have this type; the returned handle is the 1-based count of syncs set so
    // far.
    EXPECT_EQ(type, 0x40000001u);
    syncs.push_back({param, proc, user});
    return static_cast<uint32_t>(syncs.size());
  }
  uint32_t GetData(uint32_t channel, void* buffer, uint32_t length) override {
    // Each request must carry this bit; the remaining bits are the byte count, whose largest value
    // is kept in maxRequestBytes.
    EXPECT_TRUE(length & 0x40000000u);
    const uint32_t bytes = length & ~0x40000000u;
    maxRequestBytes = std::max(maxRequestBytes, bytes);
    if (onData) onData(pos_);
    // Four bytes per sample: a request of 524288 bytes in stereo asks for 65536 frames, capped at
    // the frames left, so the last request comes back short and any later one returns 0.
    const uint64_t want = bytes / 4 / chans;
    const uint64_t n = std::min<uint64_t>(want, frames - pos_);
    float* out = static_cast<float*>(buffer);
    for (uint64_t f = 0; f < n; ++f)
      for (uint32_t c = 0; c < chans; ++c) out[f * chans + c] = sample(pos_ + f, c);
    // A note inside this block fires its sync with pos_ moved to the note's frame, so a position
    // read inside the callback sees the note's own position; notes whose sync index was never set
    // are skipped.
    for (const Note& note : notes)
      if (note.frame >= pos_ && note.frame < pos_ + n && note.sync < syncs.size()) {
        const uint64_t saved = pos_;
        pos_ = note.frame;
        syncs[note.sync].proc(1, channel, note.data, syncs[note.sync].user);
        pos_ = saved;
      }
    pos_ += n;
    return static_cast<uint32_t>(n * chans * 4);
  }
  // decodesOnPlay below counts one Free call as one decode.
  void Free(uint32_t, bool) override { ++freed; }

 private:
  uint64_t pos_ = 0;
};

class PeakThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int e : {kEventPeakAbort, kEventPeakFlush, kEventAccuratePrescans})
      GetGlobalEvent(e).Reset();
    GetGlobalEvent(kEventPeakCacheOn).Set();
    ASSERT_TRUE(wave.Open(text::FileNameToWide(dir.path() + "/db/")));
    // The file's bytes are never decoded, since the decoder supplies the signal; the file gives
    // the path key and the stat the cache rows are read with.
    file = dir.Write("a.wav", std::string(1000, 'x'));
    wfile = text::FileNameToWide(file);
    cid = hashing::MakePathKey(wfile);
  }
  void TearDown() override {
    wave.Close();
    GetGlobalEvent(kEventPeakCacheOn).Reset();
  }

  PeakThreadDeps Deps() {
    PeakThreadDeps d;
    d.decoder = &decoder;
    d.cache = &wave;
    d.poster = &poster;
    d.results = &shared;
    d.synchronize = InlineSync;
    d.tickCount = [this] { return ++ticks; };  // every read moves 1 ms
    // No delay, so a step runs straight through.
    d.sleep = [](std::chrono::milliseconds) {};
    return d;
  }

  // One request through the thread's step, as the play routine makes it.
  void Play(TPeakThread& t, uint16_t flags = kPeakRequestPlay | kPeakRequestReset) {
    t.Enqueue(wfile, flags, true);
    EXPECT_TRUE(t.ProcessNext());
  }

  PeakScanResult SharedEntry() {
    SharedObjectLock<PeakResultMap> lock(shared);
    auto it = shared.Get().find(cid);
    return it == shared.Get().end() ? PeakScanResult() : it->second;
  }
  // Unlike SharedEntry, this tells a missing entry from an empty one.
  bool InShared() {
    SharedObjectLock<PeakResultMap> lock(shared);
    return shared.Get().count(cid) != 0;
  }
  bool Cached() {
    Database::FileStat st;
    std::vector<unsigned char> blob;
    // Only checks that a row exists for the current stat; it does not parse it.
    return st.Read(wfile) && wave.ReadPeaks(cid, st, blob);
  }

  testsupport::TempDir dir;
  Database::WaveformStorage wave;
  FakeDecoder decoder;
  RecordingPoster poster;
  PeakResults shared;
  uint32_t ticks = 1000;
  std::string file;
  std::wstring wfile;
  uint64_t cid = 0;
};

TEST(PeakMathTest, FramesPerPointAndPointCounts) {
  struct Case {
    const char* name;
    uint32_t freq, chans, origres;
    double seconds;
    uint32_t frames;  // per point
    size_t points;
  };
  // Worked: 441000 frames / 600 = 735; 3 min is 7938000 / 10800 = 735; 96 kHz is 960000 / 1306,
  // rounded up to 736; 22.05 kHz is 220500 / 600 = 367.5, rounded up to 368; 24-bit is 441000 /
  // 400, rounded up to 1103.
  const Case cases[] = {
      {"10 s 44.1 kHz", 44100, 2, 16, 10, 600, 735},
      {"3 min", 44100, 2, 16, 180, 10800, 735},
      {"96 kHz", 96000, 2, 16, 10, 1306, 736},
      {"192 kHz clamps f to 4", 192000, 2, 16, 10, 2400, 800},
      {"22.05 kHz", 22050, 2, 16, 10, 600, 368},
      {"24-bit", 44100, 2, 24, 10, 400, 1103},
      {"origres 0 means 16", 44100, 1, 0, 10, 600, 735},
  };
  for (const Case& c : cases) {
    const uint64_t frames = static_cast<uint64_t>(c.seconds * c.freq);
    const uint64_t length = frames * c.chans * 2;
    const uint32_t f = TPeakThread::FramesPerPoint(length, c.freq, c.chans, c.origres, 0);
    EXPECT_EQ(f, c.frames) << c.name;
    // Ceiling division, so a final partial run of frames still makes a point.
    EXPECT_EQ((frames + f - 1) / f, c.points) << c.name;
  }
  // An empty length still gives 2 frames per point, never zero.
  EXPECT_EQ(TPeakThread::FramesPerPoint(0, 44100, 2, 16, 0), 2u);
  EXPECT_EQ(TPeakThread::FramesPerPoint(1000, 44100, 2, 4, 0), 128u);   // 4 bits: B = 0
  EXPECT_EQ(TPeakThread::FramesPerPoint(88200, 44100, 1, 0, 1), 120u);  // 8-bit flag: 2 s
  EXPECT_FLOAT_EQ(TPeakThread::FastRoot(4.0f), 2.0f);
  EXPECT_FLOAT_EQ(TPeakThread::FastRoot(1.0f), 1.0f);
  // FastRoot is exact at 4 and 1 but only near the true root at 0.25.
  EXPECT_NEAR(TPeakThread::FastRoot(0.25f), 0.5f, 0.02f);
}

TEST_F(PeakThreadTest, ScanCountsPointsCachesAndServesAgain) {
  struct Case {
    uint32_t freq, origres;
    double seconds;
    size_t points;
  };
  const Case cases[] = {
      {44100, 16, 10, 735}, {44100, 16, 180, 735}, {192000, 16, 10, 800}, {44100, 24, 10, 1103}};
  for (const Case& c : cases) {
    decoder.freq = c.freq;
    decoder.origres = c.origres;
    decoder.frames = static_cast<uint64_t>(c.seconds * c.freq);
    TPeakThread t(Deps());
    poster.Clear();
    // Rescan makes each case decode, even though the previous case already stored a row for the
    // same path.
    Play(t, kPeakRequestPlay | kPeakRequestReset | kPeakRequestRescan);
    const PeakScanResult s = SharedEntry();
    EXPECT_EQ(s.state, kPeakStateDone);
    EXPECT_EQ(s.points.size(), c.points) << c.freq << " " << c.seconds;
    EXPECT_EQ(s.channels, 2u);
    EXPECT_EQ(poster.Messages(), std::vector<uint32_t>{10028});
    EXPECT_TRUE(Cached());
    // No single request holds more than 65,536 frames.
    EXPECT_LE(decoder.maxRequestBytes, 65536u * 2 * 4);
  }
  // The map now holds the last (24-bit) case; point 100 spans 400 frames, more than half a period
  // of the default sine, so it reaches close to both amplitudes.
  EXPECT_GT(SharedEntry().points[100].max[0], 0.4f);
  EXPECT_LT(SharedEntry().points[100].min[1], -0.2f);

  // Served from the cache: nothing decoded.
  TPeakThread t(Deps());
  // With opens cleared any decode would fail, so 1103 points can only come from the row the 24-bit
  // case stored.
  decoder.opens = false;
  Play(t);
  EXPECT_EQ(SharedEntry().state, kPeakStateDone);
  EXPECT_EQ(SharedEntry().points.size(), 1103u);
}

// The peak cache's disk is full: the refused entry is said once (10031),
// the waveform is still shown, and later scans try no write at all. The
// cache file stays as it was.
TEST_F(PeakThreadTest, AFullCacheStopsTheWritesAndIsSaidOnce) {
  storagetest::QuotaVfs disk(-1);
  storagetest::ReopenedOnQuota reopened(wave, text::FileNameToWide(dir.path() + "/db/"));
  ASSERT_TRUE(reopened.opened());
  const std::string cacheFile = dir.path() + "/db/wave-1.db";
  auto bytes = [&] {
    std::ifstream in(cacheFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes();
  // The quota is the cache file's current size, so any growth of it is refused.
  disk.SetQuota(static_cast<sqlite3_int64>(before.size()));
  Database::WriteStop stop;
  PeakThreadDeps deps = Deps();
  // writeStop records the first refusal and its cause; the second scan below checks that it then
  // tries no write.
  deps.writeStop = &stop;
  TPeakThread t(deps);

  Play(t, kPeakRequestPlay | kPeakRequestReset | kPeakRequestRescan);
  EXPECT_EQ(SharedEntry().state, kPeakStateDone);
  // The refusal message is posted before the scan's usual 10028.
  EXPECT_EQ(poster.Messages(), (std::vector<uint32_t>{10031, 10028}));
  EXPECT_EQ(stop.Cause(), L"wave-1.db: database or disk is full");
  EXPECT_FALSE(Cached());

  // Writes counted after the refusal; the second play must not add any.
  const int writes = disk.MainWrites();
  Play(t, kPeakRequestPlay | kPeakRequestReset | kPeakRequestRescan);
  EXPECT_EQ(SharedEntry().state, kPeakStateDone);
  EXPECT_EQ(poster.Count(10031), 1) << "said once";
  EXPECT_EQ(disk.MainWrites(), writes) << "no write is tried once stopped";
  EXPECT_EQ(bytes(), before);
}

// Partial results reach the shared map 50 ms into the scan and then every
// 200 ms. The clock moves 10 ms per point, so publishes follow points 5,
// 25, 45, ...; the shared count is looked at before each data request.
TEST_F(PeakThreadTest, PublishesAfter50MsThenEvery200Ms) {
  // Worked: the clock starts at 5000 and moves 10 per data request, so 50 ms has passed after 5
  // points and each further 200 ms after 20 more, giving 5, 25, 45, 65.
  uint32_t clock = 5000;
  std::map<uint64_t, size_t> sharedBefore;
  decoder.onData = [&](uint64_t frame) {
    // frame / 600 is the point index at 600 frames per point; the map records what the shared
    // entry held before that point's data was read.
    sharedBefore[frame / 600] = SharedEntry().points.size();
    clock += 10;
  };
  PeakThreadDeps d = Deps();
  d.tickCount = [&] { return clock; };
  TPeakThread t(d);
  Play(t, kPeakRequestRescan);
  // Points decoded so far -> points the shared map holds.
  const std::pair<uint64_t, size_t> expected[] = {{1, 0},   {4, 0},   {5, 5},   {24, 5}, {25, 25},
                                                  {44, 25}, {45, 45}, {64, 45}, {65, 65}};
  for (const auto& [point, count] : expected) EXPECT_EQ(sharedBefore[point], count) << point;
  EXPECT_EQ(SharedEntry().points.size(), 735u);  // the end publishes the rest
}

TEST_F(PeakThreadTest, ZeroLengthIsDoneAndNotCached) {
  // No frames: the scan ends done with no points and stores nothing, but still posts its message.
  decoder.frames = 0;
  TPeakThread t(Deps());
  Play(t);
  EXPECT_EQ(SharedEntry().state, kPeakStateDone);
  EXPECT_TRUE(SharedEntry().points.empty());
  EXPECT_FALSE(Cached());
  EXPECT_EQ(poster.Count(10028), 1);
}

TEST_F(PeakThreadTest, ExtremesRmsSilenceAndWideFiles) {
  decoder.chans = 10;
  decoder.frames = 44100;
  decoder.sample = [](uint64_t f, uint32_t c) -> float {
    if (f < 100) return 0.0f;                                     // leading silence
    if (c == 0) return -0.3f - 0.1f * static_cast<float>(f % 2);  // all negative
    if (c == 1) return 0.6f + 0.1f * static_cast<float>(f % 2);   // all above 0.5
    return 0.01f * static_cast<float>(c);
  };
  TPeakThread t(Deps());
  Play(t, kPeakRequestPlay | kPeakRequestRms);
  const PeakScanResult s = SharedEntry();
  ASSERT_EQ(s.state, kPeakStateDone);
  EXPECT_EQ(s.channels, 10u);
  // Worked: 100 silent frames * 4 bytes * 10 channels = 4000.
  EXPECT_EQ(s.silence, 100u * 4 * 10);
  const peakDataItem_t& p = s.points[5];
  // A point's max starts at 0 and its min at 1, as in the reference below, so the all-negative
  // channel keeps max 0 and the channel above 0.5 reports its real min.
  EXPECT_EQ(p.max[0], 0.0f);
  EXPECT_FLOAT_EQ(p.min[0], -0.4f);
  EXPECT_FLOAT_EQ(p.min[1], 0.6f);
  // Channel 7 is the last one a point keeps; it holds the constant 0.07.
  EXPECT_FLOAT_EQ(p.max[7], 0.07f);
  // Worked: frames alternate 0.6 and 0.7, so the RMS is sqrt((0.36 + 0.49) / 2), about 0.652.
  EXPECT_NEAR(p.rms[1], 0.65f, 0.05f);
  EXPECT_FALSE(Cached());  // more than 8 channels are never stored
}

// Every point against a plain per-channel reference over its own frames,
// for channel counts of every shape the scan folds differently, frame
// counts that leave partial runs, and points larger than one request.
TEST_F(PeakThreadTest, PointsMatchAPlainReference) {
  auto signal = [](uint64_t f, uint32_t c) -> float {
    if (f < 5) return 0.0f;  // a silent start
    // A NaN every 97th frame falls at varying offsets inside points and requests.
    if (f % 97 == 0) return std::numeric_limits<float>::quiet_NaN();
    return std::sin(static_cast<float>(f) * (0.003f + 0.001f * c)) * (0.9f - 0.1f * c) +
           0.05f * static_cast<float>(c);
  };
  struct Case {
    uint32_t chans;
    uint64_t frames, reportedFrames;
  };
  // 10007 frames leave a partial final point for every channel count; the last two cases report a
  // 20-minute length while holding 150000 frames, so each point is sized for the long file.
  const Case cases[] = {{1, 10007, 0},
                        {2, 10007, 0},
                        {3, 10007, 0},
                        {5, 10007, 0},
                        {6, 10007, 0},
                        {7, 10007, 0},
                        {8, 10007, 0},
                        {10, 10007, 0},
                        {2, 150000, 44100 * 1200},
                        {6, 150000, 44100 * 1200}};
  for (const Case& c : cases) {
    decoder.chans = c.chans;
    decoder.frames = c.frames;
    decoder.reportedFrames = c.reportedFrames;
    decoder.sample = signal;
    TPeakThread t(Deps());
    Play(t, kPeakRequestReset | kPeakRequestRescan | kPeakRequestRms);
    const PeakScanResult s = SharedEntry();
    ASSERT_EQ(s.state, kPeakStateDone) << c.chans;
    EXPECT_EQ(s.silence, 5u * 4 * c.chans) << c.chans;
    // Point size comes from the reported length, as the scan sizes points from it, not from the
    // frames actually present.
    const uint32_t per = TPeakThread::FramesPerPoint(decoder.LengthBytes(), 44100, c.chans, 16, 0);
    ASSERT_EQ(s.points.size(), (c.frames + per - 1) / per) << c.chans;
    for (size_t p = 0; p < s.points.size(); ++p) {
      const uint64_t first = p * per, last = std::min<uint64_t>(first + per, c.frames);
      for (uint32_t ch = 0; ch < std::min(c.chans, 8u); ++ch) {
        float mn = 1.0f, mx = 0.0f;
        double sum = 0;
        for (uint64_t f = first; f < last; ++f) {
          float v = signal(f, ch);
          // Non-finite samples count as zero, the rule the scan is expected to follow.
          if (!std::isfinite(v)) v = 0.0f;
          mn = std::min(mn, v);
          mx = std::max(mx, v);
          sum += static_cast<double>(v) * v;
        }
        // The reference uses the same FastRoot, so only differences in summing remain, within
        // 1e-3.
        const float rms = TPeakThread::FastRoot(static_cast<float>(sum / (last - first)));
        // Min and max must match exactly, not just closely.
        ASSERT_EQ(s.points[p].min[ch], mn) << c.chans << " point " << p << " channel " << ch;
        ASSERT_EQ(s.points[p].max[ch], mx) << c.chans << " point " << p << " channel " << ch;
        ASSERT_NEAR(s.points[p].rms[ch], rms, 1e-3f) << c.chans << " point " << p;
      }
    }
  }
}

TEST_F(PeakThreadTest, NonFiniteSamplesCountAsZero) {
  decoder.sample = [](uint64_t f, uint32_t c) -> float {
    // Each run of four frames holds a NaN, an infinity (negative on channel 0) and two samples of
    // 0.5.
    switch (f % 4) {
      case 0:
        return std::numeric_limits<float>::quiet_NaN();
      case 1:
        return c ? INFINITY : -INFINITY;
      default:
        return 0.5f;
    }
  };
  TPeakThread t(Deps());
  Play(t, kPeakRequestRms);
  const PeakScanResult s = SharedEntry();
  ASSERT_EQ(s.state, kPeakStateDone);
  for (const peakDataItem_t& p : s.points) {
    ASSERT_TRUE(std::isfinite(p.rms[0]) && std::isfinite(p.max[1]) && std::isfinite(p.min[0]));
    // Both non-finite samples count as zero, so 0.5 is the largest value on channel 0.
    ASSERT_EQ(p.max[0], 0.5f);
  }
  EXPECT_TRUE(Cached());
}

TEST_F(PeakThreadTest, ModuleSetsAtMost64SyncsAndRecordsNotes) {
  decoder.music = true;
  decoder.musicChannels = 70;
  // The note number sits in the upper 16 bits and the velocity in the lower; the results below
  // show velocities doubled and capped, 40 becoming 80 and 100 becoming 127.
  decoder.notes = {{1000, 2, (60u << 16) | 40},
                   {20000, 0, (72u << 16) | 100},
                   {30000, 1, (50u << 16) | 0}};  // velocity 0: ignored
  TPeakThread t(Deps());
  Play(t);
  // 70 channels answer, but only 64 syncs are set.
  EXPECT_EQ(t.LastSyncCount(), 64);
  ASSERT_EQ(decoder.syncs.size(), 64u);
  // The low bits of the params run from 1 to 64 (0x40).
  EXPECT_EQ(decoder.syncs[0].param, 0xFFFFFFFFFFFF0001ULL);
  EXPECT_EQ(decoder.syncs[63].param, 0xFFFFFFFFFFFF0040ULL);
  EXPECT_FALSE(t.SlotsInUse());  // cleared when the scan ended

  const PeakScanResult s = SharedEntry();
  // The velocity-0 note is dropped, leaving two.
  ASSERT_EQ(s.notes.size(), 2u);
  EXPECT_EQ(s.notes[0].note, 72u);  // shared notes: highest first
  EXPECT_EQ(s.notes[0].velocity, 127u);
  EXPECT_EQ(s.notes[0].instrument, 0u);
  EXPECT_EQ(s.notes[1].note, 60u);
  EXPECT_EQ(s.notes[1].velocity, 80u);
  EXPECT_EQ(s.notes[1].instrument, 2u);
  // A note's time is its frame over the whole length: 1000 / 441000.
  EXPECT_NEAR(s.notes[1].time, 1000.0f / 441000, 1e-6);
}

TEST_F(PeakThreadTest, AbortMidScanErasesBothMapsAndStillNotifies) {
  TPeakThread* self = nullptr;
  decoder.onData = [&](uint64_t frame) {
    // Frame 180000 is point 300 at 600 frames per point; there another file is queued and the
    // abort is raised.
    if (frame == 600 * 300) {
      self->Enqueue(L"/next.wav", kPeakRequestPlay | kPeakRequestReset, true);
      GetGlobalEvent(kEventPeakAbort).Set();
    }
  };
  TPeakThread t(Deps());
  self = &t;
  Play(t);
  EXPECT_FALSE(InShared());
  EXPECT_EQ(t.OwnResults().count(cid), 0u);
  EXPECT_FALSE(Cached());
  EXPECT_EQ(poster.Count(10028), 1);
  // The scan consumes the abort event, so it is clear afterwards.
  EXPECT_FALSE(GetGlobalEvent(kEventPeakAbort).IsSet());
  // The file queued during the scan is still waiting.
  EXPECT_EQ(t.Queue().Size(), 1u);  // the new file is next
}

TEST_F(PeakThreadTest, FailuresStillEndWithTheMessage) {
  {  // neither a stream nor music
    decoder.opens = false;
    TPeakThread t(Deps());
    Play(t);
    EXPECT_FALSE(InShared());
    EXPECT_TRUE(t.OwnResults().empty());
    EXPECT_EQ(poster.Count(10028), 1);
  }
  {  // the position read fails mid-scan: published points stay, failed
    decoder.opens = true;
    // The position read fails from point 400 on, so no more than 400 points can be published.
    decoder.failPositionAtFrame = 600 * 400;
    uint32_t step = 0;
    PeakThreadDeps d = Deps();
    // The clock moves 10 per read, so partial publishes happen before the failure.
    d.tickCount = [&] { return step += 10; };  // publishes now and then
    TPeakThread t(d);
    Play(t);
    const PeakScanResult s = SharedEntry();
    EXPECT_EQ(s.state, kPeakStateFailed);
    EXPECT_GT(s.points.size(), 0u);
    EXPECT_LE(s.points.size(), 400u);
    // The scanner's own entry stays, without points.
    EXPECT_TRUE(t.OwnResults().at(cid).points.empty());
    EXPECT_FALSE(Cached());
    // The poster is not cleared between blocks, so the first block's message makes the count 2.
    EXPECT_EQ(poster.Count(10028), 2);
  }
}

TEST_F(PeakThreadTest, FileRewrittenMidScanIsNotCached) {
  decoder.onData = [&](uint64_t frame) {
    // The append happens at the first data request, so the file's size and stat change while the
    // scan runs.
    if (frame == 0) std::ofstream(file, std::ios::app) << "more bytes";
  };
  TPeakThread t(Deps());
  Play(t);
  EXPECT_EQ(SharedEntry().state, kPeakStateDone);
  EXPECT_FALSE(Cached());
  EXPECT_EQ(poster.Count(10028), 1);
}

TEST_F(PeakThreadTest, CacheRulesRescanAndCorruptEntries) {
  decoder.frames = 44100;
  TPeakThread t(Deps());
  Play(t);
  ASSERT_TRUE(Cached());

  // Moves the file's mtime by delta seconds from its current value, keeping its access time.
  auto setMtime = [&](time_t delta) {
    struct stat st;
    ::stat(file.c_str(), &st);
    struct utimbuf times {
      st.st_atime, st.st_mtime + delta
    };
    ::utime(file.c_str(), &times);
  };
  // freed is reset first, so exactly one Free means this play decoded.
  auto decodesOnPlay = [&](uint16_t flags) {
    decoder.freed = 0;
    Play(t, flags);
    return decoder.freed == 1;
  };
  EXPECT_FALSE(decodesOnPlay(kPeakRequestReset));  // unchanged: served
  setMtime(1);
  EXPECT_FALSE(decodesOnPlay(kPeakRequestReset));  // 1 s: still the same file
  setMtime(2);
  EXPECT_TRUE(decodesOnPlay(kPeakRequestReset));  // 2 s more: decoded and stored again
  EXPECT_FALSE(decodesOnPlay(kPeakRequestReset));
  EXPECT_TRUE(decodesOnPlay(kPeakRequestRescan | kPeakRequestReset));  // bypasses the cache
  // Served: the rescan replaced the row (a read wants exactly one per cid).
  EXPECT_FALSE(decodesOnPlay(kPeakRequestReset));
  // Without the reset flag the scanner's own kept results serve the request.
  EXPECT_FALSE(decodesOnPlay(0));  // from the scanner's own results, no reset

  // Entries that must not be used, one per way a stored blob can break:
  // each ends in a fresh decode. The source entry has points and notes, so
  // both lists can be cut.
  Database::FileStat st;
  ASSERT_TRUE(st.Read(wfile));
  PeakScanResult stored;
  stored.state = kPeakStateDone;
  stored.channels = 2;
  // Three points at positions 0, 1/3 and 2/3, distinguishable from the 735 a decode gives.
  stored.points.resize(3);
  for (int i = 0; i < 3; ++i) {
    stored.points[i].Reset();
    stored.points[i].position = i / 3.0f;
  }
  stored.notes.resize(2);
  ChunkData entry;
  PeakCacheEntry::Build(stored, 1000, false, entry);
  const std::vector<unsigned char> good(entry.data.begin(), entry.data.end());
  ChunkFile parsed = PeakCacheEntry::MakeContainer();
  ASSERT_TRUE(parsed.Read(entry));
  const size_t pointsAt = parsed.FindChunk(PeakCacheEntry::kChunkPoints)->offset;
  const size_t notesAt = parsed.FindChunk(PeakCacheEntry::kChunkNotes)->offset;
  auto cut = [&](size_t n) { return std::vector<unsigned char>(good.begin(), good.begin() + n); };
  auto withLength = good;  // NCHN's length field (after the 10-byte head and STLN)
  for (int i = 0; i < 4; ++i) withLength[10 + 16 + 4 + i] = 0xFF;
  auto countTooHigh = cut(good.size() - 4);  // no marker, and a count past the chunks
  countTooHigh[4] += 5;
  struct Bad {
    const char* name;
    std::vector<unsigned char> blob;
    bool failAllocation = false;
  };
  const Bad bad[] = {
      {"empty (3)", {}},
      {"wrong type (4)", {'X', 'V', 'P', 'K', 0, 0, 0, 0, 1, 0, 0x43, 0x55, 0x4E, 0x54}},
      {"length all bits set (6)", withLength},
      {"cut inside a chunk header (9)", cut(30)},
      {"allocation fails (7)", good, true},
      {"short data (8)", cut(good.size() - 5)},
      {"no marker (9)", cut(good.size() - 4)},
      {"count too high, no marker (9)", countTooHigh},
      {"cut inside PKDT (6)", cut(pointsAt + 8 + 5)},
      {"cut inside NTDT (6)", cut(notesAt + 8 + 3)},
  };
  for (const Bad& b : bad) {
    // Each bad blob is written with the current stat, so only its content can make it unusable.
    ASSERT_TRUE(wave.WritePeaks(cid, b.blob.data(), b.blob.size(), st));
    if (b.failAllocation)
      ChunkFile::SetAllocationFailureHookForTesting([](uint32_t) { return true; });
    EXPECT_TRUE(decodesOnPlay(kPeakRequestReset)) << b.name;
    // The hook is removed right after the play, so no later case sees failing allocations.
    ChunkFile::SetAllocationFailureHookForTesting(nullptr);
    EXPECT_EQ(SharedEntry().state, kPeakStateDone) << b.name;
    EXPECT_EQ(SharedEntry().points.size(), 735u) << b.name;  // decoded, not the 3 stored
  }
  // The entry itself is good: served as stored.
  ASSERT_TRUE(wave.WritePeaks(cid, good.data(), good.size(), st));
  EXPECT_FALSE(decodesOnPlay(kPeakRequestReset));
  EXPECT_EQ(SharedEntry().points.size(), 3u);
  EXPECT_EQ(SharedEntry().notes.size(), 2u);
  GetGlobalEvent(kEventAccuratePrescans).Set();  // the entry was made without it
  EXPECT_TRUE(decodesOnPlay(kPeakRequestReset));
  GetGlobalEvent(kEventAccuratePrescans).Reset();
}

TEST_F(PeakThreadTest, SharedMapKeepsTheNewest32) {
  // 2000 frames keep each of the 100 scans short.
  decoder.frames = 2000;
  TPeakThread t(Deps());
  std::vector<std::wstring> paths;
  for (int i = 0; i < 100; ++i) {
    paths.push_back(text::FileNameToWide(dir.Write("f" + std::to_string(i) + ".wav", "x")));
    t.Enqueue(paths.back(), kPeakRequestPlay | kPeakRequestReset, true);
    t.ProcessNext();
    SharedObjectLock<PeakResultMap> lock(shared);
    ASSERT_LE(shared.Get().size(), TPeakThread::kSharedResultLimit);
    ASSERT_EQ(shared.Get().count(hashing::MakePathKey(paths.back())), 1u);
  }
  SharedObjectLock<PeakResultMap> lock(shared);
  EXPECT_EQ(shared.Get().size(), 32u);
  // The newest 32 of 100 are paths 68 to 99, so 68 stays and 67 is gone.
  EXPECT_EQ(shared.Get().count(hashing::MakePathKey(paths[68])), 1u);
  EXPECT_EQ(shared.Get().count(hashing::MakePathKey(paths[67])), 0u);
}

TEST_F(PeakThreadTest, FlushAndPrune) {
  decoder.frames = 2000;
  TPeakThread t(Deps());
  // Flags 0: the result ends up in the scanner's own results.
  Play(t, 0);
  EXPECT_EQ(t.OwnResults().size(), 1u);
  // 5000 ms later the entry is still younger than 10000 ms, so nothing is pruned.
  ticks += 5000;
  EXPECT_EQ(t.PruneResults(10000), 0);
  ticks = 0xFFFFFFF0u;  // the clock wraps; the age is still right
  EXPECT_EQ(t.PruneResults(10000), 1);

  Play(t, 0);
  GetGlobalEvent(kEventPeakFlush).Set();
  // A flush makes ProcessNext return false, empties both maps and clears the event.
  EXPECT_FALSE(t.ProcessNext());
  EXPECT_FALSE(GetGlobalEvent(kEventPeakFlush).IsSet());
  EXPECT_TRUE(t.OwnResults().empty());
  EXPECT_FALSE(InShared());
}

// With nothing queued the running scanner sleeps: it goes round once for
// each request and ends at once on Terminate or the quit event, however
// far off its next prune is.
TEST_F(PeakThreadTest, IdleScannerSleepsUntilARequestTerminateOrQuit) {
  decoder.frames = 2000;
  for (const bool byQuit : {false, true}) {
    SCOPED_TRACE(byQuit ? "quit" : "terminate");
    GetGlobalEvent(kEventQuit).Reset();
    poster.Clear();
    TPeakThread t(Deps());
    // This test runs the real thread; IdleWaits counts its sleeps on an empty queue.
    ASSERT_TRUE(t.Start());
    ASSERT_TRUE(WaitUntil([&] { return t.IdleWaits() == 1; }));
    t.Enqueue(wfile, kPeakRequestPlay | kPeakRequestReset, true);
    // Returns once the scan of the queued file has posted its done message.
    ASSERT_TRUE(poster.WaitFor(TPeakThread::kMessagePeakScanDone));
    ASSERT_TRUE(WaitUntil([&] { return t.IdleWaits() == 2; }));
    EXPECT_EQ(SharedEntry().state, kPeakStateDone);

    if (byQuit)
      GetGlobalEvent(kEventQuit).Set();
    else
      t.Terminate();
    EXPECT_TRUE(WaitUntil([&] { return t.Finished(); }));
    EXPECT_EQ(t.IdleWaits(), 2u);  // no turn of its own in between
  }
  GetGlobalEvent(kEventQuit).Reset();
}

TEST_F(PeakThreadTest, NonUtf8PathOpensAgain) {
  // The name holds byte 0xE9, which is not valid UTF-8.
  const std::string odd = dir.Write("b\xe9.wav", "abc");
  decoder.frames = 1000;
  TPeakThread t(Deps());
  t.Enqueue(text::FileNameToWide(odd), 0, true);
  t.ProcessNext();
  // The decoder got a wide path that converts back to exactly the original bytes, and that path
  // can also be stat'ed.
  EXPECT_EQ(text::FileNameFromWide(decoder.openedPath), odd);
  Database::FileStat st;
  EXPECT_TRUE(st.Read(decoder.openedPath));
}

}  // namespace
