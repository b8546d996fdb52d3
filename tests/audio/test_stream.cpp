/*
 * Exercises BassStream, the player's stream wrapper, against the test audio library: opening files
 * and tracker music, reopening, transport and seek states, failure bits, loop flags, position
 * syncs and format classification, plus the built-in interface sounds and their sample playback.
 * Each fixture test takes the stream from Current() and moves playback forward with
 * Advance(seconds) instead of waiting. StreamTest adds nothing to PlayerTest, so the player, the
 * temp dir and helpers such as WriteWav, MakeMod and W all come from that fixture. Tests that
 * touch global library hooks restore them on exit so later tests start from the same state.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>

#include "PlayerTestSupport.h"
#include "audio/InterfaceSounds.h"
#include "platform/audiolib/TrackerTesting.h"
#include "support/WaitUntil.h"

using namespace audio;

using namespace playertest;

namespace {

// Empty subclass: gives the stream tests their own suite name while sharing PlayerTest's setup.
class StreamTest : public PlayerTest {};

// Sync callback that counts its calls into the std::atomic<int> passed as user data; the caller
// must keep that counter alive for as long as the sync can fire.
void CountSync(audiolib::Handle, audiolib::Handle, uint32_t, void* user) {
  ++*static_cast<std::atomic<int>*>(user);
}

// 5000 bytes of 'x' named .wav: neither the file opener nor the music opener accepts it. Each
// failure sets kStreamError and keeps no path, so Reopen has nothing to reopen.
TEST_F(StreamTest, OpeningAFileThatIsNoAudio) {
  BassStream& s = Current();
  const std::wstring text = W(dir.Write("notes.wav", std::string(5000, 'x')));
  EXPECT_FALSE(s.OpenFile(text, true));
  EXPECT_EQ(s.GetState(), kStreamError);
  EXPECT_TRUE(s.GetPath().empty());
  EXPECT_FALSE(s.HasChannel());
  EXPECT_FALSE(s.OpenMusic(text));
  EXPECT_EQ(s.GetState(), kStreamError);
  EXPECT_FALSE(s.Reopen());
}

TEST_F(StreamTest, OpenedWaveDescribesItself) {
  BassStream& s = Current();
  const std::wstring path = WriteWav("four.wav", 4.0);
  ASSERT_TRUE(s.OpenFile(path, true));
  EXPECT_EQ(s.GetState(), kStreamOpened);
  EXPECT_EQ(s.GetPath(), path);
  // A 4 s wave at 44100 Hz with 4 bytes per frame is 4*44100*4 = 705600 bytes. SecondsToRatio(1.0,
  // ...) is 1/4 = 0.25 while the stream is open.
  EXPECT_EQ(s.GetLengthBytes64(), 4u * 44100 * 4);
  EXPECT_DOUBLE_EQ(s.GetLengthSeconds(), 4.0);
  EXPECT_FLOAT_EQ(s.GetSampleRate(), 44100.0f);
  EXPECT_EQ(s.GetContentClass(), kClassLossless);
  EXPECT_DOUBLE_EQ(s.SecondsToRatio(1.0, 1.0), 0.25);
  float v = 0;
  // A new channel's volume attribute starts at the player's output volume.
  ASSERT_TRUE(s.GetAttribute(audiolib::kAttribVol, v));
  EXPECT_FLOAT_EQ(v, player->GetOutputVolume());
  // Never played: it is paused where it stands.
  EXPECT_TRUE(s.Pause());
  EXPECT_EQ(s.GetState(), kStreamPaused);
  EXPECT_TRUE(s.IsPaused());
  s.Free();
  EXPECT_EQ(s.GetState(), kStreamIdleFreed);
  // Once freed there is no length, so SecondsToRatio hands back its second argument, 0.7, as the
  // fallback.
  EXPECT_DOUBLE_EQ(s.SecondsToRatio(1.0, 0.7), 0.7);
}

// Reopen must reuse the opener the path came in through, and it must create a new channel handle
// rather than keep the old one.
TEST_F(StreamTest, ReopenUsesTheWayTheFileWasOpened) {
  BassStream& s = Current();
  const std::wstring mod = W(dir.Write("tune.mod", MakeMod()));
  ASSERT_TRUE(s.OpenMusic(mod));
  EXPECT_TRUE(IsTrackerMusic(s.GetChannelInfo().info.ctype));
  EXPECT_EQ(s.GetContentClass(), kClassMusic);
  const audiolib::Handle first = s.GetChannel();
  ASSERT_TRUE(s.Reopen());
  EXPECT_NE(s.GetChannel(), first);
  EXPECT_EQ(s.GetChannelInfo().info.ctype, audiolib::kTypeMusicMod);
  EXPECT_EQ(s.GetPath(), mod);

  // A rate the device did not take (a damaged setting) leaves music at the
  // device's rate.
  ASSERT_TRUE(player->Init(-1, -1, 2, false));
  ASSERT_TRUE(s.OpenMusic(mod));
  EXPECT_EQ(s.GetChannelInfo().info.freq, 44100u);

  // The second argument of OpenFile decides whether kPrescan is on the channel; Reopen must carry
  // that choice over, true in the first pair and false in the second.
  ASSERT_TRUE(s.OpenFile(WriteWav("a.wav", 1.0), true));
  ASSERT_TRUE(s.Reopen());
  EXPECT_NE(s.GetChannelInfo().info.flags & audiolib::kPrescan, 0u);
  ASSERT_TRUE(s.OpenFile(WriteWav("b.wav", 1.0), false));
  ASSERT_TRUE(s.Reopen());
  EXPECT_EQ(s.GetChannelInfo().info.flags & audiolib::kPrescan, 0u);
}

// A module plays at once with its song's duration; the stream takes the
// length its pre-scan counted once that arrives, and says so once.
TEST_F(StreamTest, AModulesLengthFollowsItsPrescan) {
  // The prescan hook blocks the module's length count on this future, so the test decides when the
  // count may finish. wait_for caps the block at 20 s so a failing test cannot hang the scan.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Restores an empty hook when the test leaves, even after a failed ASSERT, so later tests scan
  // without waiting.
  struct Unhook {
    ~Unhook() { audiolib::testing::SetModulePrescanHook({}); }
  } unhook;
  audiolib::testing::SetModulePrescanHook(
      [released] { released.wait_for(std::chrono::seconds(20)); });
  BassStream& s = Current();
  ASSERT_TRUE(s.OpenMusic(W(dir.Write("tune.mod", MakeMod()))));
  const double duration = s.GetLengthSeconds();
  EXPECT_GT(duration, 0.0);
  // FollowLength returns true only when a counted length has arrived and been taken over.
  EXPECT_FALSE(s.FollowLength()) << "nothing counted yet";
  release.set_value();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return s.FollowLength(); }));
  EXPECT_GT(s.GetLengthSeconds(), duration) << "the tail rendered after the song";
  // After following, the stream's byte length matches what the library reports for the channel.
  EXPECT_EQ(s.GetLengthBytes64(), audiolib::ChannelGetLength(s.GetChannel(), audiolib::kPosByte));
  // A second call finds nothing new: the change is reported once.
  EXPECT_FALSE(s.FollowLength());
}

// Walks the state word through idle, playing with restart, paused, playing and stopped. Stop on a
// stream with no file still succeeds and leaves kStreamIdle.
TEST_F(StreamTest, TransportStates) {
  BassStream& s = Current();
  EXPECT_TRUE(s.Stop());
  EXPECT_EQ(s.GetState(), kStreamIdle);
  ASSERT_TRUE(s.OpenFile(WriteWav("a.wav", 2.0), false));
  ASSERT_TRUE(s.Play(true));
  // Play(true) starts from the beginning and marks that with kStreamRestart next to
  // kStreamPlaying.
  EXPECT_EQ(s.GetState(), kStreamPlaying | kStreamRestart);
  // Resuming what plays changes nothing; the header must not read "no track".
  EXPECT_TRUE(s.Resume(false));
  EXPECT_EQ(s.GetState(), kStreamPlaying | kStreamRestart);
  EXPECT_TRUE(s.IsPlaying());

  Advance(0.2);
  ASSERT_TRUE(s.Pause());
  EXPECT_EQ(s.GetState(), kStreamPaused);
  // Pausing again while already paused still returns true.
  EXPECT_TRUE(s.Pause());
  EXPECT_TRUE(s.Resume(false));
  // Resume after a pause drops kStreamRestart and leaves only kStreamPlaying.
  EXPECT_EQ(s.GetState(), kStreamPlaying);
  EXPECT_TRUE(s.IsPlaying());

  ASSERT_TRUE(s.Stop());
  EXPECT_EQ(s.GetState(), kStreamStopped);
  EXPECT_TRUE(s.IsStopped());

  // A lost output is started again once before the play counts as failed.
  audiolib::testing::LoseOutput();
  // Play still returns true and lands in kStreamPlaying after the output is started again.
  EXPECT_TRUE(s.Play(false));
  EXPECT_EQ(s.GetState(), kStreamPlaying);
}

// FadeInChannel starts the channel at volume 0 and has reached the output volume after 0.2 s.
// SeekChannelToRatio(0.75) must land within 0.001 of three quarters. Both helpers return false for
// handle 0.
TEST_F(StreamTest, ChannelHelpers) {
  BassStream& s = Current();
  ASSERT_TRUE(s.OpenFile(WriteWav("a.wav", 2.0), false));
  const audiolib::Handle ch = s.GetChannel();
  ASSERT_TRUE(s.Play(false));
  ASSERT_TRUE(FadeInChannel(ch, 100));
  float v = -1;
  ASSERT_TRUE(audiolib::ChannelGetAttribute(ch, audiolib::kAttribVol, &v));
  EXPECT_EQ(v, 0.0f);
  Advance(0.2);
  ASSERT_TRUE(audiolib::ChannelGetAttribute(ch, audiolib::kAttribVol, &v));
  EXPECT_FLOAT_EQ(v, player->GetOutputVolume());

  ASSERT_TRUE(SeekChannelToRatio(ch, 0.75));
  double ratio = 0;
  ASSERT_TRUE(s.GetPositionRatio(ratio));
  EXPECT_NEAR(ratio, 0.75, 0.001);
  EXPECT_FALSE(SeekChannelToRatio(0, 0.5));
  EXPECT_FALSE(FadeInChannel(0, 100));
}

TEST_F(StreamTest, SeekingByRatio) {
  BassStream& s = Current();
  ASSERT_TRUE(s.OpenFile(WriteWav("a.wav", 2.0), false));
  std::atomic<int> ends{0};
  // The end sync counts how often the channel finishes, to prove that the seek past the end ends
  // it exactly once.
  ASSERT_NE(audiolib::ChannelSetSync(s.GetChannel(), audiolib::kSyncEnd, 0, CountSync, &ends), 0u);

  ASSERT_TRUE(s.SeekToRatio(0.0));
  // A seek to ratio 0 counts as a restart, while a seek to 0.5 does not. Both set kStreamSeek and
  // start playback.
  EXPECT_EQ(s.GetState(), kStreamSeek | kStreamRestart | kStreamPlaying);
  EXPECT_TRUE(s.IsPlaying());

  ASSERT_TRUE(s.SeekToRatio(0.5));
  EXPECT_EQ(s.GetState(), kStreamSeek | kStreamPlaying);
  Advance(0.1);
  double ratio = 0;
  ASSERT_TRUE(s.GetPositionRatio(ratio));
  // From 0.5 of 2 s, another 0.1 s is 1.1 s, ratio 0.55. SeekByRatio(-0.3) then moves relative to
  // that: 0.55 - 0.3 = 0.25.
  EXPECT_NEAR(ratio, 0.55, 0.01);
  ASSERT_TRUE(s.SeekByRatio(-0.3));
  ASSERT_TRUE(s.GetPositionRatio(ratio));
  EXPECT_NEAR(ratio, 0.25, 0.01);

  // Past the end is the end: the channel finishes and says so.
  ASSERT_TRUE(s.SeekToRatio(1.5));
  Advance(0.3);
  // The 1.5 seek ends the channel once within 0.3 s, and playback stops.
  EXPECT_EQ(ends.load(), 1);
  EXPECT_FALSE(s.IsPlaying());
}

// Contrasts the two kinds of seek on a paused stream: seeking by bytes keeps the pause, while
// seeking by ratio resumes playback.
TEST_F(StreamTest, SeekingAPausedStream) {
  BassStream& s = Current();
  ASSERT_TRUE(s.OpenFile(WriteWav("a.wav", 2.0), false));
  ASSERT_TRUE(s.Play(false));
  Advance(0.1);
  ASSERT_TRUE(s.Pause());
  // By bytes it stays paused...
  ASSERT_TRUE(s.SeekToBytes(s.GetLengthBytes64() / 4 / 4 * 4));
  // The state reads seeking and playing even though the channel itself stays paused.
  EXPECT_EQ(s.GetState(), kStreamSeek | kStreamPlaying);
  EXPECT_TRUE(s.IsPaused());
  // ...by ratio it plays on.
  ASSERT_TRUE(s.SeekToRatio(0.5));
  EXPECT_TRUE(s.IsPlaying());
}

// Freeing the channel under the stream makes every engine call on it fail. Each failed call keeps
// the bits of its own step and adds the error bit. The expected words are written out as raw
// numbers.
TEST_F(StreamTest, FailuresCarryTheErrorBitAndTheFailedStep) {
  BassStream& s = Current();
  ASSERT_TRUE(s.OpenFile(WriteWav("a.wav", 1.0), false));
  // The engine no longer knows the channel the stream still holds.
  ASSERT_TRUE(audiolib::StreamFree(s.GetChannel()));
  struct Case {
    const char* step;
    std::function<bool()> call;
    uint32_t state;
  };
  const Case cases[] = {
      {"play", [&] { return s.Play(false); }, 0x80000000u},
      {"play from the start", [&] { return s.Play(true); }, 0x80000040u},
      {"stop", [&] { return s.Stop(); }, 0x80000004u},
      {"seek to bytes", [&] { return s.SeekToBytes(4000); }, 0x80000020u},
      {"seek to byte 0", [&] { return s.SeekToBytes(0); }, 0x80000060u},
  };
  for (const Case& c : cases) {
    // The state is reset before each call, so the compared word holds only what the failed call
    // left.
    s.SetState(kStreamPlaying);
    EXPECT_FALSE(c.call()) << c.step;
    EXPECT_EQ(s.GetState(), c.state) << c.step;
  }
  // A failed seek by ratio leaves the state for the caller's fallback.
  s.SetState(kStreamPlaying);
  // SeekToRatio fails without touching the state, so kStreamPlaying is still there afterwards.
  EXPECT_FALSE(s.SeekToRatio(0.5));
  EXPECT_EQ(s.GetState(), kStreamPlaying);
}

// SetLoop before opening puts kLoop on the new channel. A 0.25 s wave is still playing after 1 s
// only because it loops. Clearing the flag on the live channel takes effect at once, and the file
// then ends within 0.5 s.
TEST_F(StreamTest, LoopFlagOnOpenAndOnTheChannel) {
  BassStream& s = Current();
  s.SetLoop(true);
  ASSERT_TRUE(s.OpenFile(WriteWav("short.wav", 0.25), false));
  EXPECT_EQ(s.GetChannelInfo().info.flags & audiolib::kLoop, audiolib::kLoop);
  ASSERT_TRUE(s.Play(false));
  Advance(1.0);
  EXPECT_TRUE(s.IsPlaying());
  s.SetLoop(false);
  EXPECT_EQ(audiolib::ChannelFlags(s.GetChannel(), 0, 0) & audiolib::kLoop, 0u);
  Advance(0.5);
  EXPECT_FALSE(s.IsPlaying());

  // Music is opened with its fixed flag set, the loop bit included.
  s.SetLoop(true);
  ASSERT_TRUE(s.OpenMusic(W(dir.Write("tune.mod", MakeMod()))));
  // Music's flags are compared against one fixed combination, and SetLoop(false) afterwards still
  // clears the loop bit on the channel.
  EXPECT_EQ(s.GetChannelInfo().info.flags,
            0x20000u | 0x400u | 0x80000u | 0x8000u | 0x800000u | 0x4u | 0x80000000u);
  s.SetLoop(false);
  EXPECT_EQ(audiolib::ChannelFlags(s.GetChannel(), 0, 0) & audiolib::kLoop, 0u);
}

// A stream over procedures whose seek starts failing once the file is open.
struct FailingSeekFile {
  // Descriptor that the user procedures read from; it is -1 until the test opens the file.
  int fd = -1;
  // Set from the test thread while the engine may be calling seek, hence atomic. Once it is true,
  // every seek returns false.
  std::atomic<bool> failSeeks{false};
};

// The stream's channel comes from user file procedures, so the test can break seeking in the
// middle of playback. The FileProcs close callback owns the FailingSeekFile, so the test never
// deletes it itself.
TEST_F(StreamTest, AFailedSeekIsReportedAndLeavesTheState) {
  auto* file = new FailingSeekFile;
  file->fd = ::open(dir.Write("a.wav", MakeWav(4 * 44100)).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file->fd, 0);
  audiolib::FileProcs procs;
  // Runs when the engine frees the stream. It closes the descriptor and deletes the holder, the
  // only place where the holder is freed.
  procs.close = [](void* u) {
    auto* f = static_cast<FailingSeekFile*>(u);
    ::close(f->fd);
    delete f;
  };
  // A failing fstat reports a length of 0.
  procs.length = [](void* u) -> uint64_t {
    struct stat st;
    return ::fstat(static_cast<FailingSeekFile*>(u)->fd, &st) == 0 ? uint64_t(st.st_size) : 0;
  };
  procs.read = [](void* buf, uint32_t n, void* u) -> uint32_t {
    const ssize_t got = ::read(static_cast<FailingSeekFile*>(u)->fd, buf, n);
    // A read error maps to kDataFailed, while 0 bytes at the end of the file passes through as 0.
    return got < 0 ? audiolib::kDataFailed : uint32_t(got);
  };
  procs.seek = [](uint64_t off, void* u) {
    auto* f = static_cast<FailingSeekFile*>(u);
    // Succeeds only while seeking is still allowed and lseek landed exactly on the requested
    // offset.
    return !f->failSeeks && ::lseek(f->fd, off_t(off), SEEK_SET) == off_t(off);
  };
  BassStream& s = Current();
  // AttachChannel adopts a channel created elsewhere instead of opening a path.
  ASSERT_TRUE(s.AttachChannel(audiolib::StreamCreateFileUser(0, 0, procs, file)));
  ASSERT_TRUE(s.Play(false));
  // 2 s into a 4 s file (4*44100 frames), so ratio 0.1 lies behind the decoder.
  Advance(2.0);
  // Backwards, so the decoder cannot get there by reading on.
  file->failSeeks = true;
  EXPECT_FALSE(s.SeekToRatio(0.1));
  // The failure shows only in the return value; the state stays kStreamPlaying.
  EXPECT_EQ(s.GetState(), kStreamPlaying);
}

// SetPositionSync keeps one sync per slot handle, and setting it again replaces the 0.25 sync.
// During 0.8 s of a 1 s file, only the 0.5 sync fires. RemovePositionSync clears the slot back to
// 0.
TEST_F(StreamTest, PositionSyncs) {
  BassStream& s = Current();
  ASSERT_TRUE(s.OpenFile(WriteWav("a.wav", 1.0), false));
  const audiolib::Handle ch = s.GetChannel();
  std::atomic<int> early{0}, half{0};
  audiolib::Handle slot = 0;
  ASSERT_TRUE(SetPositionSync(slot, ch, 0.25, CountSync, &early));
  // A second call replaces the first.
  struct Seen {
    std::atomic<int> calls{0};
    std::atomic<uint64_t> at{0};
  } seen;
  ASSERT_TRUE(SetPositionSync(
      slot, ch, 0.5,
      [](audiolib::Handle, audiolib::Handle c, uint32_t, void* u) {
        auto* seen = static_cast<Seen*>(u);
        // Records where decoding stood at the moment the sync fired.
        seen->at = audiolib::ChannelGetPosition(c, audiolib::kPosDecode);
        ++seen->calls;
      },
      &seen));
  ASSERT_TRUE(s.Play(false));
  Advance(0.8);
  EXPECT_EQ(early.load(), 0);
  EXPECT_EQ(seen.calls.load(), 1);
  // The sync fires exactly at half the byte length; at 4 bytes per frame that is 176400/2 = 88200.
  EXPECT_EQ(seen.at.load(), s.GetLengthBytes64() / 2);
  RemovePositionSync(slot, ch);
  EXPECT_EQ(slot, 0u);

  // A channel without a length gets no sync.
  audiolib::Handle none = 0;
  // Handle 0 has no length, so no sync is set and the slot stays 0.
  EXPECT_FALSE(SetPositionSync(none, 0, 0.5, CountSync, &half));
  EXPECT_EQ(none, 0u);
}

// ClassifyFormatType maps a channel type to lossless, lossy, music or unknown. For type 0x10008
// the answer depends on the wave format's tag, so the same type gives lossless or lossy. Unlisted
// types, such as 0x12345, fall to unknown.
TEST(StreamSupport, ContentClassByChannelType) {
  audiolib::WaveFormat wmaLossless{};
  wmaLossless.formatTag = 0x0163;
  audiolib::WaveFormat wmaPro{};
  wmaPro.formatTag = 0x0161;
  struct Case {
    uint32_t type;
    const audiolib::WaveFormat* wave;
    int cls;
  };
  const Case cases[] = {
      {audiolib::kTypeOggFlac, nullptr, kClassLossless},
      {0x40002, nullptr, kClassUnknown},
      {audiolib::kTypeWavePcm, nullptr, kClassLossless},
      {audiolib::kTypeWave, nullptr, kClassLossless},
      {0x10008, &wmaLossless, kClassLossless},
      {0x10008, &wmaPro, kClassLossy},
      {audiolib::kTypeMusicXm, nullptr, kClassMusic},
      {audiolib::kTypeSpeex, nullptr, kClassUnknown},
      {0x10D00, nullptr, kClassMusic},
      {audiolib::kTypeMp4, nullptr, kClassLossy},
      {audiolib::kTypeAlac, nullptr, kClassLossless},
      {audiolib::kTypeOpus, nullptr, kClassLossy},
      {audiolib::kTypeTta, nullptr, kClassLossless},
      {0x12345, nullptr, kClassUnknown},
  };
  for (const Case& c : cases) {
    // A failing case prints its type in hex.
    EXPECT_EQ(BassStream::ClassifyFormatType(c.type, c.wave), c.cls) << std::hex << c.type;
  }
}

// Checks each embedded interface sound as raw bytes. The header is 44 bytes, and the data chunk
// follows the fmt chunk directly. The format is PCM mono 16-bit at 44100 Hz, and each sound is 30
// to 150 ms long. The peak lies between 1000 and the -3 dBFS level. The first and last samples are
// silent.
TEST(InterfaceSounds, EachIsAShortQuietCleanWave) {
  for (const char* name : {"remote_beep_1", "remote_switch_1", "remote_switch_2"}) {
    const InterfaceSound* s = FindInterfaceSound(W(name));
    ASSERT_NE(s, nullptr) << name;
    const std::string b(reinterpret_cast<const char*>(s->data), s->size);
    ASSERT_GT(b.size(), 44u);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    // Little-endian readers over the byte string; the uint8_t casts stop high bytes from
    // sign-extending through char.
    auto u16 = [&](size_t o) { return uint32_t(uint8_t(b[o])) | uint32_t(uint8_t(b[o + 1])) << 8; };
    auto u32 = [&](size_t o) { return u16(o) | u16(o + 2) << 16; };
    EXPECT_EQ(u16(20), 1u);  // PCM
    EXPECT_EQ(u16(22), 1u);  // mono
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(b.substr(36, 4), "data");
    // The data chunk size divided by 2 bytes per mono 16-bit frame gives the frame count. The
    // header plus the data must fill the resource exactly.
    const uint32_t frames = u32(40) / 2;
    ASSERT_EQ(44 + frames * 2, b.size());
    // 30 ms at 44100 Hz is 1323 frames and 150 ms is 6615.
    EXPECT_GE(frames, 44100u * 30 / 1000) << name;
    EXPECT_LE(frames, 44100u * 150 / 1000) << name;
    int peak = 0;
    for (uint32_t i = 0; i < frames; ++i) {
      // Each sample is read as a signed 16-bit value, and its absolute value feeds the peak.
      peak = std::max(peak, std::abs(int(int16_t(u16(44 + i * 2)))));
    }
    EXPECT_LE(peak, 23197) << name;  // -3 dBFS
    EXPECT_GT(peak, 1000) << name;
    EXPECT_EQ(u16(44), 0u) << name;
    EXPECT_EQ(u16(44 + (frames - 1) * 2), 0u) << name;
  }
  // A name that is not embedded returns nullptr.
  EXPECT_EQ(FindInterfaceSound(L"remote_beep_2"), nullptr);
}

// An unknown resource loads as 0, and sample 0 does not play. For each real sound, the volume on
// the channel that remains, 0.25, shows that the second play took over the first.
TEST_F(StreamTest, InterfaceSoundsPlayOnOneChannelEach) {
  EXPECT_EQ(LoadSampleResource(L"no_such_sound"), 0u);
  EXPECT_FALSE(PlaySample(0, 1.0f, true));
  for (const wchar_t* name : {L"remote_beep_1", L"remote_switch_1", L"remote_switch_2"}) {
    const audiolib::Handle sample = LoadSampleResource(name);
    ASSERT_NE(sample, 0u);
    ASSERT_TRUE(PlaySample(sample, 0.5f, true));
    Advance(0.01);
    ASSERT_TRUE(PlaySample(sample, 0.25f, true));
    // Only one playback at a time: the second play took over the first.
    EXPECT_EQ(audiolib::SampleGetChannel(sample, true), 0u);
    const audiolib::Handle ch = audiolib::SampleGetChannel(sample, false);
    float v = 0;
    ASSERT_TRUE(audiolib::ChannelGetAttribute(ch, audiolib::kAttribVol, &v));
    EXPECT_FLOAT_EQ(v, 0.25f);
    audiolib::SampleFree(sample);
  }
}

// Feeds 200 junk .mp3 files of growing size to CreateFileStream: 64 + 13*i bytes, up to 2651. Each
// must fail with handle 0 but still report a descriptor, and afterwards the process must hold no
// more descriptors than before.
TEST_F(StreamTest, BadFilesLeakNoDescriptorAndNeverBlock) {
  const int before = OpenFdCount();
  for (int i = 0; i < 200; ++i) {
    std::string junk(64 + i * 13, '\0');
    // Bytes are computed from the position and the loop index, so a failure repeats with the same
    // file.
    for (size_t k = 0; k < junk.size(); ++k) junk[k] = char((k * 7919 + i * 31) & 0xFF);
    const std::wstring path = W(dir.Write("junk" + std::to_string(i) + ".mp3", junk));
    int fd = -2;
    EXPECT_EQ(CreateFileStream(path, 0, &fd, {}), 0u) << i;
    EXPECT_GE(fd, 0);
  }
  EXPECT_EQ(OpenFdCount(), before);

  const std::string fifo = dir.File("pipe.wav");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string sub = dir.File("folder.wav");
  ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
  // A FIFO, a directory and a missing file must each fail at once with kErrFileOpen and fd -1. The
  // call runs on another thread, so an open that blocks on the FIFO shows up as the 5 s timeout
  // instead of hanging the suite.
  for (const std::string& path : {fifo, sub, dir.File("missing.wav")}) {
    auto result = std::async(std::launch::async, [&] {
      int fd = -2;
      audiolib::ChannelInfo info;
      // This makes sure that the error code checked below was set by CreateFileStream itself.
      audiolib::ChannelGetInfo(0, info);  // leaves a stale code behind
      const audiolib::Handle h = CreateFileStream(W(path), 0, &fd, {});
      return std::make_tuple(h, fd, audiolib::ErrorGetCode());
    });
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready) << path;
    const auto [h, fd, error] = result.get();
    EXPECT_EQ(h, 0u) << path;
    EXPECT_EQ(fd, -1) << path;
    EXPECT_EQ(error, audiolib::kErrFileOpen) << path;
  }
  EXPECT_EQ(OpenFdCount(), before);

  // Names that are not UTF-8 open like any other.
  const std::wstring odd = W(dir.Write("caf\xe9-\xff.wav", MakeWav(4410)));
  ASSERT_TRUE(Current().OpenFile(odd, false));
  EXPECT_EQ(Current().GetPath(), odd);
  Current().Free();
  EXPECT_EQ(OpenFdCount(), before);
}

}  // namespace
