// The peak scanner on the real engine (null device, manual clock) with
// generated media.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <limits>

#include "AudioFixtures.h"
#include "ScannerFakes.h"
#include "audio/PeakCacheEntry.h"
#include "audio/PeakThread.h"
#include "core/Hashing.h"
#include "core/TextCodec.h"
#include "platform/audiolib/Testing.h"
#include "storage/CacheStorages.h"
#include "support/TestSupport.h"

using namespace core;
using namespace storage;
using namespace audio;

namespace {

// Runs the scan thread's single-step path against the real audio library on a manual clock, with a
// real waveform store under a temporary directory; each test writes generated media and checks
// both the published entry and the stored blob.
class PeakEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The manual clock is switched on before the library starts and switched off only after it is
    // freed in TearDown.
    audiolib::testing::SetManualClock(true);
    ASSERT_TRUE(audiolib::Init(0, 44100, 0, nullptr));
    // These events are process-wide, so any left set by an earlier test are cleared; the cache-on
    // event is set so scans may write rows to the store.
    for (int e : {kEventPeakAbort, kEventPeakFlush, kEventAccuratePrescans})
      GetGlobalEvent(e).Reset();
    GetGlobalEvent(kEventPeakCacheOn).Set();
    ASSERT_TRUE(wave.Open(text::FileNameToWide(dir.path() + "/db/")));
    decoder = MakeEnginePeakDecoder();
  }
  void TearDown() override {
    wave.Close();
    GetGlobalEvent(kEventPeakCacheOn).Reset();
    audiolib::Free();
    audiolib::testing::SetManualClock(false);
  }

  // Scans path through one step of the thread; returns the shared entry.
  PeakScanResult Scan(const std::string& path, uint16_t flags = kPeakRequestReset) {
    PeakThreadDeps d;
    d.decoder = decoder.get();
    d.cache = &wave;
    d.poster = &poster;
    d.results = &shared;
    d.synchronize = InlineSync;
    // The scanner calls sleep after every point, so onPause gives a test a hook between points, as
    // the truncation test uses.
    d.sleep = [this](std::chrono::milliseconds) {
      if (onPause) onPause();  // after every point
    };
    // A new thread object per call, never started: Enqueue followed by ProcessNext handles the one
    // request on this thread.
    TPeakThread t(d);
    t.ReadOptions();
    const std::wstring w = text::FileNameToWide(path);
    t.Enqueue(w, flags, true);
    EXPECT_TRUE(t.ProcessNext());
    // The shared map is keyed by the path key of the wide name; cid is kept so Cached can read the
    // same row afterwards.
    cid = hashing::MakePathKey(w);
    SharedObjectLock<PeakResultMap> lock(shared);
    auto it = shared.Get().find(cid);
    // present tells tests whether anything was published at all, since unopenable files must leave
    // no entry.
    present = it != shared.Get().end();
    return present ? it->second : PeakScanResult();
  }
  bool Cached(const std::string& path, PeakScanResult* parsed = nullptr) {
    Database::FileStat st;
    std::vector<unsigned char> blob;
    // False when the file cannot be stat'ed, when ReadPeaks finds no row for cid with that stat,
    // or when the blob does not parse.
    if (!st.Read(text::FileNameToWide(path)) || !wave.ReadPeaks(cid, st, blob)) return false;
    ChunkData in;
    in.data.assign(blob.begin(), blob.end());
    PeakScanResult r;
    const bool ok = PeakCacheEntry::Parse(in, false, r);
    if (parsed) *parsed = r;
    return ok;
  }

  testsupport::TempDir dir;
  Database::WaveformStorage wave;
  std::unique_ptr<PeakDecoder> decoder;
  RecordingPoster poster;
  PeakResults shared;
  uint64_t cid = 0;
  bool present = false;
  std::function<void()> onPause;
};

TEST_F(PeakEngineTest, WavFilesGiveAbout735Points) {
  struct Case {
    uint32_t rate;
    int bits;
    size_t points;
  };
  // Ten seconds of audio per case: 44.1 kHz 16-bit gives 735 points, half the rate about half as
  // many, and 24-bit 1103.
  const Case cases[] = {{44100, 16, 735}, {22050, 16, 368}, {44100, 24, 1103}};
  for (const Case& c : cases) {
    const std::string path = dir.Write(
        "t" + std::to_string(c.rate) + "_" + std::to_string(c.bits) + ".wav",
        fixtures::MakeWav(c.rate, 2, c.bits, uint64_t{c.rate} * 10, [&](uint64_t f, uint32_t ch) {
          return fixtures::Sine(f, 440, c.rate, ch ? 0.25 : 0.5);
        }));
    const PeakScanResult r = Scan(path);
    EXPECT_EQ(r.state, kPeakStateDone) << c.rate;
    EXPECT_NEAR(static_cast<double>(r.points.size()), c.points, 1.0) << c.rate << "/" << c.bits;
    // The sine is 0.5 on the left and 0.25 on the right, so a point's max on channel 0 and min on
    // channel 1 recover the two amplitudes.
    EXPECT_NEAR(r.points[10].max[0], 0.5f, 0.01f);
    EXPECT_NEAR(r.points[10].min[1], -0.25f, 0.01f);
    EXPECT_TRUE(Cached(path));
  }
  // One message 10028 per scan, three scans in the loop.
  EXPECT_EQ(poster.Count(10028), 3);
}

TEST_F(PeakEngineTest, FloatWavWithNonFiniteSamplesGivesFinitePeaks) {
  const std::string path =
      dir.Write("f.wav", fixtures::MakeWav(44100, 2, 32, 44100, [](uint64_t f, uint32_t) {
                  // Every 100th frame is NaN and the frame after it infinite; the checks below
                  // require every stored value to stay finite and max to stay at most 1.
                  if (f % 100 == 0) return std::numeric_limits<double>::quiet_NaN();
                  if (f % 100 == 1) return std::numeric_limits<double>::infinity();
                  return 0.5;
                }));
  const PeakScanResult r = Scan(path, kPeakRequestReset | kPeakRequestRms);
  ASSERT_EQ(r.state, kPeakStateDone);
  for (const peakDataItem_t& p : r.points) {
    ASSERT_TRUE(std::isfinite(p.rms[0]) && std::isfinite(p.max[0]) && std::isfinite(p.min[1]));
    ASSERT_LE(p.max[0], 1.0f);
  }
  PeakScanResult parsed;
  EXPECT_TRUE(Cached(path, &parsed));
  EXPECT_EQ(parsed.points.size(), r.points.size());
}

TEST_F(PeakEngineTest, TrackerModuleGivesNoteEvents) {
  const std::string path = dir.Write("song.mod", fixtures::MakeMod());
  const PeakScanResult r = Scan(path);
  ASSERT_EQ(r.state, kPeakStateDone);
  // One note event per note in instrument 1's rows of the generated module.
  ASSERT_EQ(r.notes.size(), std::size(fixtures::kModInstrument1Rows));
  const uint32_t high = r.notes[0].note;  // highest first
  EXPECT_EQ(r.notes[1].note, high - 2);
  // The song is 64 rows of 0.06 s, and the module renders a 0.1 s tail
  // after it: an event's time is its row's start over that length. The one
  // higher note (row 32) comes first, the others keep their sync order.
  const int rows[] = {32, 0, 16, 40, 48};
  // Worked: row 32 starts at 1.92 s of a 3.94 s render, so its time is about 0.487.
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_NEAR(r.notes[i].time, rows[i] * 0.06 / (64 * 0.06 + 0.1), 0.01) << i;
  for (const noteDataItem_t& n : r.notes) {
    EXPECT_EQ(n.instrument, 0u);  // instrument 1 sits in slot 0
    EXPECT_EQ(n.velocity, 127u);  // volume 64, doubled and capped
    EXPECT_GE(n.time, 0.0f);
    EXPECT_LT(n.time, 1.0f);
  }
  PeakScanResult parsed;
  EXPECT_TRUE(Cached(path, &parsed));
  EXPECT_EQ(parsed.notes.size(), r.notes.size());
}

TEST_F(PeakEngineTest, FileTruncatedMidScanIsNotCached) {
  const std::string path =
      dir.Write("cut.wav", fixtures::MakeWav(44100, 2, 16, 441000, [](uint64_t f, uint32_t) {
                  return fixtures::Sine(f, 440, 44100, 0.5);
                }));
  int points = 0;
  // onPause runs after each point; at the 100th the file is cut to the 44-byte header plus 44100
  // frames of 4 bytes, while the scan is still far from its end.
  onPause = [&] {
    if (++points == 100) {
      ASSERT_EQ(::truncate(path.c_str(), 44 + 4 * 44100), 0);  // 1 s left
    }
  };
  const PeakScanResult r = Scan(path);
  EXPECT_EQ(r.state, kPeakStateDone);  // the data ran out early
  EXPECT_LT(r.points.size(), 735u);
  // The scan still reports done with fewer than 735 points, but no row is left for the shortened
  // file.
  EXPECT_FALSE(Cached(path));
  EXPECT_EQ(poster.Count(10028), 1);
}

TEST_F(PeakEngineTest, UnopenableFilesLeaveNothing) {
  const std::string text = dir.Write("x.wav", "this is not audio at all");
  const std::string odd = dir.Write(
      "b\xe9.wav", fixtures::MakeWav(44100, 1, 16, 4410, [](uint64_t, uint32_t) { return 0.1; }));
  // Text named .wav opens as neither stream nor music, yet one 10028 is still posted.
  Scan(text);
  EXPECT_FALSE(present);
  EXPECT_EQ(poster.Count(10028), 1);
  // Never opened: nothing would ever write to the pipe, and the device
  // never ends.
  ASSERT_EQ(::mkfifo(dir.File("pipe.wav").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", dir.File("zero.wav").c_str()), 0);
  for (const char* name : {"pipe.wav", "zero.wav"}) {
    Scan(dir.File(name));
    EXPECT_FALSE(present) << name;
  }
  // Three unopenable files, three messages, and none of them published.
  EXPECT_EQ(poster.Count(10028), 3);
  poster.Clear();
  const PeakScanResult r = Scan(odd);  // a name that is not UTF-8 opens again
  EXPECT_EQ(r.state, kPeakStateDone);
  EXPECT_EQ(poster.Count(10028), 1);
}

}  // namespace
