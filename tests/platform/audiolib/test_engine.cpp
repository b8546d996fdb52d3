// Versions, options, devices, the byte basis and handle lifetimes.
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "EngineFixture.h"

using namespace audiolib;

namespace {
// Does nothing; ChannelSetSync needs a procedure before it hands back a sync handle that the
// handle test can then remove, and NoDsp below does the same for ChannelSetDSP.
void NoSync(Handle, Handle, uint32_t, void*) {}
void NoDsp(Handle, Handle, void*, uint32_t, void*) {}
}  // namespace

TEST(AudioLibVersion, ReportsTwoPointFourForLibraryAndMixer) {
  // The packed version puts the major number in the top byte and the minor in the next, so
  // 0x02040000 is 2.4; the mixer is compared in its upper 16 bits only, so its lower half may hold
  // anything.
  EXPECT_EQ(GetVersion(), 0x02040000u);
  EXPECT_EQ(MixerGetVersion() >> 16, 0x0204u);
}

TEST(AudioLibConfig, AcceptsTheProgramsOptionsOnly) {
  // A plain TEST with no Init before it: each listed option takes the value 1, while an unknown
  // number such as 12345 fails with kErrIllegalType.
  for (uint32_t option : {7u, 9u, 24u, 36u, 42u}) EXPECT_TRUE(SetConfig(option, 1)) << option;
  EXPECT_TRUE(SetConfigText(kConfigNetAgent, L"Quorvel"));
  EXPECT_FALSE(SetConfig(12345, 1));
  EXPECT_EQ(ErrorGetCode(), kErrIllegalType);
}

TEST(AudioLibDevice, NullDeviceLifecycle) {
  // No fixture here, so this test turns the manual clock on itself and off again at its end.
  audiolib::testing::SetManualClock(true);
  // Device 7 is refused with kErrDevice, and the Init of device 0 below still succeeds after that
  // failure.
  EXPECT_FALSE(Init(7, 44100, 0, nullptr));
  EXPECT_EQ(ErrorGetCode(), kErrDevice);
  ASSERT_TRUE(Init(0, 0, 0, nullptr));  // rate 0 means 44100
  DeviceInfo info;
  ASSERT_TRUE(GetInfo(info));
  EXPECT_EQ(info.freq, 44100u);
  // A second Init while initialized fails with kErrAlready; Free then succeeds once, and a second
  // Free reports kErrInit.
  EXPECT_FALSE(Init(0, 44100, 0, nullptr));
  EXPECT_EQ(ErrorGetCode(), kErrAlready);
  EXPECT_TRUE(Free());
  EXPECT_FALSE(Free());
  EXPECT_EQ(ErrorGetCode(), kErrInit);
  EXPECT_EQ(StreamCreate(44100, 2, kFloat), 0u);  // nothing without a device
  audiolib::testing::SetManualClock(false);
}

TEST_F(ManualEngine, FloatProbeStream) {
  Handle h = StreamCreate(44100, 2, kFloat);
  ASSERT_NE(h, 0u) << fixtures::Why();
  EXPECT_TRUE(StreamFree(h));
}

// One WAV layout and what opening it must report: length is the decoded byte length of one second,
// origres the source's bits and ctype the expected type.
struct BasisCase {
  const char* name;
  uint32_t chans;
  int bits;
  uint32_t flags;
  uint64_t length;
  uint32_t origres;
  uint32_t ctype;
};

TEST_F(ManualEngine, ByteBasisOfOneSecondWav) {
  // Lengths are 44100 frames times channels times the output sample size: 16-bit stereo gives
  // 44100*2*2 = 176400 and with kFloat 44100*2*4 = 352800; 24-bit and float sources also give
  // 176400 and 8-bit mono 88200, so without kFloat every source here decodes to 16-bit.
  const BasisCase cases[] = {
      {"16-bit stereo", 2, 16, 0, 176400, 16, kTypeWavePcm},
      {"16-bit stereo as float", 2, 16, kFloat, 352800, 16, kTypeWavePcm},
      {"24-bit stereo", 2, 24, 0, 176400, 24, kTypeWavePcm},
      {"float stereo", 2, 32, 0, 176400, 32, kTypeWaveFloat},
      {"8-bit mono", 1, 8, 0, 88200, 8, kTypeWavePcm},
      {"16-bit 6 channels", 6, 16, 0, 529200, 16, kTypeWavePcm},
      {"16-bit 10 channels", 10, 16, 0, 882000, 16, kTypeWavePcm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path =
        Write("basis.wav", fixtures::MakeWav(44100, c.chans, c.bits, 44100,
                                             [](uint64_t f, uint32_t) { return 0.25; }));
    fixtures::FdFile file;
    Handle h = fixtures::OpenStream(file, path, c.flags | kDecode);
    ASSERT_NE(h, 0u) << ErrorGetCode();
    EXPECT_EQ(ChannelGetLength(h, kPosByte), c.length);
    ChannelInfo info;
    ASSERT_TRUE(ChannelGetInfo(h, info));
    EXPECT_EQ(info.chans, c.chans);
    EXPECT_EQ(info.origres, c.origres);
    EXPECT_EQ(info.ctype, c.ctype);
    EXPECT_EQ(info.flags & kFloat, c.flags & kFloat);
    EXPECT_DOUBLE_EQ(ChannelBytes2Seconds(h, c.length), 1.0);
    // 0.05 s is exactly 2205 frames, a twentieth of the second: 176400 / 20 = 8820 bytes for
    // 16-bit stereo.
    EXPECT_EQ(ChannelSeconds2Bytes(h, 0.05), c.length / 20);
    // The file-size position is the whole file on disk, header included, not the decoded length.
    EXPECT_EQ(StreamGetFilePosition(h, kFilePosSize), uint64_t(fixtures::ReadFile(path).size()));
    auto* wf = static_cast<const WaveFormat*>(ChannelGetTags(h, kTagWaveFormat));
    ASSERT_NE(wf, nullptr);
    // The tag follows the WAVE format codes: 3 for the 32-bit float source, 1 for integer PCM.
    EXPECT_EQ(wf->formatTag, c.bits == 32 ? 3 : 1);
    EXPECT_EQ(wf->channels, c.chans);
    EXPECT_TRUE(StreamFree(h));
    EXPECT_EQ(file.closes, 1);
  }
}

TEST_F(ManualEngine, HandlesAreNeverReusedAndStaleOnesFail) {
  std::set<Handle> seen;
  Handle last = 0;
  // A thousand create-and-free cycles; the set catches any handle handed out twice.
  for (int i = 0; i < 1000; ++i) {
    Handle h = StreamCreate(44100, 2, 0);
    ASSERT_NE(h, 0u) << fixtures::Why();
    EXPECT_TRUE(seen.insert(h).second) << "handle repeated: " << h;
    ASSERT_TRUE(StreamFree(h));
    last = h;
  }
  // The last freed handle is stale: both play and free fail with kErrHandle.
  EXPECT_FALSE(ChannelPlay(last, false));
  EXPECT_EQ(ErrorGetCode(), kErrHandle);
  EXPECT_FALSE(StreamFree(last));
  EXPECT_EQ(ErrorGetCode(), kErrHandle);

  Handle h = StreamCreate(44100, 2, 0);
  // Sync, DSP and FX each hand back a handle of their own, and each removal succeeds only the
  // first time.
  Handle sync = ChannelSetSync(h, kSyncEnd, 0, &NoSync, nullptr);
  Handle dsp = ChannelSetDSP(h, &NoDsp, nullptr, 0);
  Handle fx = ChannelSetFX(h, kFxReverb, 0);
  ASSERT_NE(sync, 0u) << fixtures::Why();
  ASSERT_NE(dsp, 0u) << fixtures::Why();
  ASSERT_NE(fx, 0u) << fixtures::Why();
  EXPECT_TRUE(ChannelRemoveSync(h, sync));
  EXPECT_TRUE(ChannelRemoveDSP(h, dsp));
  EXPECT_TRUE(ChannelRemoveFX(h, fx));
  // Removing again, or from a freed channel, changes nothing.
  EXPECT_FALSE(ChannelRemoveSync(h, sync));
  EXPECT_FALSE(ChannelRemoveDSP(h, dsp));
  EXPECT_FALSE(ChannelRemoveFX(h, fx));
  ReverbParams p;
  EXPECT_FALSE(FXSetParameters(fx, &p));
  StreamFree(h);
  EXPECT_FALSE(ChannelRemoveSync(h, sync));
}

TEST_F(ManualEngine, LockIsRecursiveAndBalanced) {
  Handle h = StreamCreate(44100, 2, 0);
  // The lock is a count: a release with none taken fails, two takes need two releases, and a third
  // release fails again.
  EXPECT_FALSE(ChannelLock(h, false));  // nothing to release
  EXPECT_TRUE(ChannelLock(h, true));
  EXPECT_TRUE(ChannelLock(h, true));
  EXPECT_TRUE(ChannelLock(h, false));
  EXPECT_TRUE(ChannelLock(h, false));
  EXPECT_FALSE(ChannelLock(h, false));
  StreamFree(h);
}

TEST_F(ManualEngine, FreeWaitsForAnotherThreadsLockAndEndsItsOwn) {
  // Another thread's Lock 1: the free waits, and the holder can still undo
  // it by the handle.
  Handle h = StreamCreate(44100, 2, 0);
  // This thread takes the lock before the freer starts, so the free has to block until the release
  // below.
  ASSERT_TRUE(ChannelLock(h, true));
  std::atomic<bool> freed{false};
  fixtures::WaitWatch watch;
  std::thread freer([&] {
    fixtures::Watchdog dog("free of a locked channel");
    EXPECT_TRUE(StreamFree(h));
    freed = true;
  });
  const std::thread::id freerId = freer.get_id();
  // Waits until the freer is either done or seen waiting; it must be waiting, since the lock is
  // still held here.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return freed || watch.Waiting(freerId); }));
  EXPECT_FALSE(freed) << "freed while another thread held the lock";
  // Releasing by the handle from the holding thread lets the waiting free finish; the join then
  // proves the free returned.
  EXPECT_TRUE(ChannelLock(h, false));
  freer.join();
  // After the free the handle is gone, so the lock call reports kErrHandle.
  EXPECT_FALSE(ChannelLock(h, false));
  EXPECT_EQ(ErrorGetCode(), kErrHandle);

  // This thread's own holds end with the channel.
  Handle own = StreamCreate(44100, 2, 0);
  ASSERT_TRUE(ChannelLock(own, true));
  ASSERT_TRUE(ChannelLock(own, true));
  // Two holds by the freeing thread itself do not block its own free.
  EXPECT_TRUE(StreamFree(own));
}

TEST_F(ManualEngine, PluginsLoadByAbsolutePathOnly) {
  // A bare name and a relative path are both refused; an absolute path to a missing file fails
  // too.
  EXPECT_EQ(PluginLoad(L"bass_flac.so", kUnicode), 0u);
  EXPECT_EQ(PluginLoad(L"plugins/bass_flac.so", kUnicode), 0u);
  EXPECT_EQ(PluginLoad(std::wstring(L"") + L"/nonexistent/bass_flac.so", kUnicode), 0u);
  std::string wrong = QVA_TEST_WRONG_ABI;
  EXPECT_EQ(PluginLoad(std::wstring(wrong.begin(), wrong.end()), kUnicode), 0u);
  EXPECT_EQ(ErrorGetCode(), kErrVersion);

  Handle flac = LoadPlugin("flac");
  ASSERT_NE(flac, 0u) << fixtures::Why();
  // Loading the same plug-in a second time returns 0 with kErrAlready, and the first handle still
  // answers PluginGetInfo.
  EXPECT_EQ(LoadPlugin("flac"), 0u);
  EXPECT_EQ(ErrorGetCode(), kErrAlready);
  PluginInfo info;
  ASSERT_TRUE(PluginGetInfo(flac, info));
  // The FLAC plug-in lists exactly two formats, FLAC first and Ogg FLAC second.
  ASSERT_EQ(info.formats.size(), 2u);
  EXPECT_EQ(info.formats[0].ctype, kTypeFlac);
  EXPECT_EQ(info.formats[1].ctype, kTypeOggFlac);
  EXPECT_TRUE(PluginFree(flac));
  EXPECT_FALSE(PluginGetInfo(flac, info));
}

TEST_F(ManualEngine, EveryShippedPluginLoads) {
  // Each of the eleven plug-in names must load; the fixture's TearDown calls PluginFree with 0
  // afterwards.
  for (const char* name :
       {"aac", "alac", "ape", "flac", "wma", "wv", "ac3", "mpc", "tta", "opus", "spx"}) {
    Handle h = LoadPlugin(name);
    EXPECT_NE(h, 0u) << name << " error " << ErrorGetCode();
  }
}

TEST_F(ManualEngine, OutputRatesOutsideTheDevicesRangeAreRefused) {
  // Buffers are sized by the rate: a negative rate cast to 4 billion Hz
  // must fail, not try to allocate.
  std::string mod = Write("song.mod", fixtures::MakeMod());
  const std::wstring path(mod.begin(), mod.end());
  struct Case {
    uint32_t rate;
    bool ok;
  } cases[] = {{0, true},    {1000, true},    {768000, true},
               {999, false}, {768001, false}, {uint32_t(-44100), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    Handle music = MusicLoad(path, 0, 0, kUnicode, c.rate);
    EXPECT_EQ(music != 0, c.ok);
    if (!c.ok) {
      EXPECT_EQ(ErrorGetCode(), kErrIllegalParam);
    }
    if (music) {
      ChannelInfo info;
      ASSERT_TRUE(ChannelGetInfo(music, info));
      EXPECT_EQ(info.freq, c.rate ? c.rate : 44100u) << "0 plays at the device's rate";
      EXPECT_TRUE(MusicFree(music));
    }
    Handle stream = StreamCreate(c.rate, 2, kFloat);
    // StreamCreate does not take 0 as the device's rate: rate 0 fails there although MusicLoad
    // accepts it.
    EXPECT_EQ(stream != 0, c.ok && c.rate != 0);
    if (stream) {
      EXPECT_TRUE(StreamFree(stream));
    }
  }
}

TEST_F(ManualEngine, HeaderRateBeyondTheRangeIsRefused) {
  // A WAV header is outside input: the rate it claims sizes no buffer (a
  // played channel's ring at 2^31 Hz ran out of memory). Opened as a
  // decode channel, which has no ring, so a regression fails here cleanly.
  for (uint32_t rate : {0x7FFFFFFFu, 4000000u}) {
    SCOPED_TRACE(rate);
    std::string path = Write(
        "fast.wav", fixtures::MakeWav(rate, 2, 16, 4410, [](uint64_t, uint32_t) { return 0.1; }));
    fixtures::FdFile file;
    Handle h = fixtures::OpenStream(file, path, kDecode);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(ErrorGetCode(), kErrFormat);
    if (h) StreamFree(h);
    EXPECT_EQ(file.closes, 1);
  }
}
