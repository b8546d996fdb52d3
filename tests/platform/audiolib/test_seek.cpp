// Seeks and lengths in every format this FFmpeg can encode, on short white
// noise (audio from a wrong offset never matches by chance): every seek, in
// both length modes, on the decode path and on the played path, gives the
// samples of the straight decode from its target on, and the length is the
// decoded length. Tracker modules are held to the same: a seek gives the
// samples of a straight render.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "EngineFixture.h"
#include "platform/audiolib/TrackerTesting.h"

using namespace audiolib;

namespace {

constexpr double kSeconds = 5.0;
// Lossy decoders are compared within this once the engine's pre-roll has
// settled them; a wrong offset on noise differs near full scale.
constexpr float kLossyTolerance = 1e-4f;

enum class Fixture { kWav, kEncoded, kModule };

struct SeekCase {
  const char* name;
  Fixture fixture;
  const char* file;
  const char* muxer;
  const char* encoder;
  const char* plugin;  // nullptr: built in
  uint32_t rate;
  uint32_t chans;
  bool exact;  // lossless: bit for bit
  int wavBits = 0;
  fixtures::EncodeOptions options = {};
  uint32_t musicFlags = 0;  // modules: render settings
};

// libopenmpt's volume ramps round differently where a render call splits
// them (the player reads in other sizes than a decode), by under 1e-6.
constexpr float kRampTolerance = 1e-5f;

// One case a line.
// clang-format off
const SeekCase kCases[] = {
    {"WAV 16", Fixture::kWav, "a.wav", nullptr, nullptr, nullptr, 44100, 2, true, 16},
    {"WAV 24", Fixture::kWav, "b.wav", nullptr, nullptr, nullptr, 44100, 2, true, 24},
    {"WAV float", Fixture::kWav, "c.wav", nullptr, nullptr, nullptr, 44100, 2, true, 32},
    {"AIFF", Fixture::kEncoded, "a.aiff", "aiff", "pcm_s16be", nullptr, 44100, 2, true},
    {"FLAC", Fixture::kEncoded, "a.flac", "flac", "flac", "flac", 44100, 2, true},
    {"Ogg FLAC", Fixture::kEncoded, "b.oga", "ogg", "flac", "flac", 44100, 2, true},
    {"WavPack", Fixture::kEncoded, "a.wv", "wv", "wavpack", "wv", 44100, 2, true},
    {"TTA", Fixture::kEncoded, "a.tta", "tta", "tta", "tta", 44100, 2, true},
    {"ALAC", Fixture::kEncoded, "b.m4a", "ipod", "alac", "alac", 44100, 2, true},
    {"CAF ALAC", Fixture::kEncoded, "a.caf", "caf", "alac", "alac", 44100, 2, true},
    {"MP3 48k mono CBR", Fixture::kEncoded, "cbr.mp3", "mp3", "libmp3lame", nullptr, 44100, 1,
     false, 0, {48000, -1}},
    {"MP3 low VBR", Fixture::kEncoded, "vbr.mp3", "mp3", "libmp3lame", nullptr, 44100, 1, false,
     0, {0, 9}},
    {"MP2", Fixture::kEncoded, "a.mp2", "mp2", "mp2", nullptr, 44100, 2, false},
    {"Vorbis", Fixture::kEncoded, "a.ogg", "ogg", "libvorbis", nullptr, 44100, 2, false},
    {"Opus", Fixture::kEncoded, "a.opus", "ogg", "libopus", "opus", 48000, 2, false},
    // Without noise substitution: its noise comes from a generator that
    // runs from the decoder's start, which no seek can reproduce.
    {"ADTS AAC", Fixture::kEncoded, "a.aac", "adts", "aac", "aac", 44100, 2, false, 0,
     {0, -1, "aac_pns", "0"}},
    {"MP4 AAC", Fixture::kEncoded, "a.m4a", "ipod", "aac", "aac", 44100, 2, false, 0,
     {0, -1, "aac_pns", "0"}},
    {"WMA", Fixture::kEncoded, "a.wma", "asf", "wmav2", "wma", 44100, 2, false},
    {"AC-3", Fixture::kEncoded, "a.ac3", "ac3", "ac3", "ac3", 44100, 2, false},
    {"Speex", Fixture::kEncoded, "a.spx", "ogg", "libspeex", "spx", 16000, 1, false},
    {"IMA ADPCM", Fixture::kEncoded, "ima.wav", "wav", "adpcm_ima_wav", nullptr, 44100, 2, false},
    {"MS ADPCM", Fixture::kEncoded, "ms.wav", "wav", "adpcm_ms", nullptr, 44100, 2, false},
    // Rendered by the same library both ways: bit for bit, but for ramps.
    {"MOD", Fixture::kModule, "a.mod", nullptr, nullptr, nullptr, 44100, 2, true},
    {"MOD sinc, ramped", Fixture::kModule, "b.mod", nullptr, nullptr, nullptr, 48000, 2, true, 0,
     {}, kMusicSinc | kMusicRampS},
};
// clang-format on

// Frees a stream however its check ends: a channel left playing after a
// failed assertion would sound in every later case's mix.
struct StreamGuard {
  Handle h;
  ~StreamGuard() {
    if (!StreamFree(h)) MusicFree(h);
  }
};

// A module of looped noise samples on all four channels, so it sounds
// throughout and a seek that lands anywhere but its target shows: notes
// off the row grid's round numbers, a volume slide and a portamento (the
// mixer's state carries them across rows), two patterns.
std::string MakeNoiseMod() {
  constexpr uint32_t kWords = 1500;
  std::string m(20, '\0');
  std::memcpy(m.data(), "noise", 5);
  for (int i = 0; i < 31; ++i) {
    std::string s(30, '\0');
    if (i < 2) {
      s[22] = char(kWords >> 8);
      s[23] = char(kWords & 0xFF);
      s[25] = 64;                 // volume
      s[26] = s[27] = 0;          // repeat from the start
      s[28] = char(kWords >> 8);  // over the whole sample
      s[29] = char(kWords & 0xFF);
    }
    m += s;
  }
  m += char(2);  // song length
  m += char(127);
  std::string orders(128, '\0');
  orders[1] = 1;
  m += orders;
  m += "M.K.";
  for (int p = 0; p < 2; ++p) {
    std::string pattern(64 * 4 * 4, '\0');
    auto cell = [&](int row, int ch, int sample, int period, int effect, int param) {
      size_t at = size_t((row * 4 + ch) * 4);
      pattern[at] = char((sample & 0xF0) | ((period >> 8) & 0x0F));
      pattern[at + 1] = char(period & 0xFF);
      pattern[at + 2] = char(((sample & 0x0F) << 4) | (effect & 0x0F));
      pattern[at + 3] = char(param);
    };
    for (int row = 0; row < 64; row += 7) cell(row, 0, 1 + (row / 7) % 2, 428 - row * 2, 0, 0);
    for (int row = 3; row < 64; row += 11) cell(row, 1, 2, 320 + row + p * 5, 0xA, 0x01);
    if (p == 0) cell(0, 2, 0, 0, 0xF, 3);  // speed 3: about 3.8 s a pattern
    for (int row = 5; row < 64; row += 13) cell(row, 2, 1, 500, 0x1, 0x03);
    for (int row = 1; row < 64; row += 5) cell(row, 3, 2 - row % 2, 254 + p * 30, 0, 0);
    m += pattern;
  }
  uint32_t x = 12345;
  for (uint32_t i = 0; i < 2 * kWords * 2; ++i) {
    x = x * 1103515245u + 12345u;
    m += char(x >> 24);
  }
  return m;
}

enum class LengthMode : uint32_t { kHeader = 0, kPrescan = kPrescan };

// Index of the first sample that differs beyond the case's tolerance, or -1.
int64_t FirstMismatch(const SeekCase& c, const float* got, const float* want, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    float tolerance = !c.exact                       ? kLossyTolerance
                      : (c.musicFlags & kMusicRampS) ? kRampTolerance
                                                     : 0.0f;
    bool same = std::fabs(got[i] - want[i]) <= tolerance;
    if (!same) return int64_t(i);
  }
  return -1;
}

class Seeks : public ManualEngine {
 protected:
  // Writes the case's fixture; empty with a reason when this FFmpeg cannot.
  std::string Make(const SeekCase& c, std::string* reason) {
    if (c.fixture == Fixture::kModule) return Write(c.file, MakeNoiseMod());
    const uint64_t frames = uint64_t(kSeconds * c.rate);
    auto noise = [](uint64_t f, uint32_t ch) { return fixtures::Noise(f, ch); };
    if (c.fixture == Fixture::kWav) {
      return Write(c.file, fixtures::MakeWav(c.rate, c.chans, c.wavBits, frames, noise));
    }
    std::string path = dir.File(c.file);
    if (!fixtures::Encode(path, c.muxer, c.encoder, c.rate, c.chans, frames, noise, reason,
                          c.options)) {
      return {};
    }
    return path;
  }

  Handle Open(const SeekCase& c, const std::string& path, uint32_t flags) {
    if (c.fixture == Fixture::kModule) {
      return MusicLoad(std::wstring(path.begin(), path.end()), 0, 0, flags | c.musicFlags, c.rate);
    }
    files.emplace_back(std::make_unique<fixtures::FdFile>());
    return fixtures::OpenStream(*files.back(), path, flags);
  }

  // Reads frames from a decode channel at its position.
  std::vector<float> ReadFrames(Handle h, const SeekCase& c, size_t frames) {
    std::vector<float> out(frames * c.chans);
    size_t done = 0;
    while (done < out.size()) {
      uint32_t bytes = uint32_t((out.size() - done) * sizeof(float));
      uint32_t r = ChannelGetData(h, out.data() + done, bytes | kDataFloat);
      if (r == kDataFailed || r == 0) break;
      done += r / sizeof(float);
    }
    out.resize(done);
    return out;
  }

  // Plays frames on the manual clock and returns them as the source's
  // channels (the device runs at the source's rate, so nothing is resampled).
  std::vector<float> PlayFrames(const SeekCase& c, size_t frames) {
    audiolib::testing::TakeCapturedOutput();
    audiolib::testing::AdvanceOutput(uint32_t(frames));
    std::vector<float> mix = audiolib::testing::TakeCapturedOutput();
    std::vector<float> out(frames * c.chans);
    for (size_t i = 0; i < frames && i * 2 + 1 < mix.size(); ++i) {
      for (uint32_t ch = 0; ch < c.chans; ++ch) out[i * c.chans + ch] = mix[i * 2 + ch];
    }
    return out;
  }

  void CheckDecodePath(const SeekCase& c, const std::string& path, LengthMode mode,
                       const std::vector<float>& ref);
  void CheckPlayedPath(const SeekCase& c, const std::string& path, LengthMode mode,
                       const std::vector<float>& ref);

  std::vector<std::unique_ptr<fixtures::FdFile>> files;
};

// Targets in a jumbled order (backward and forward): the start, odd offsets
// inside, the last second, and last the last frame, from where the end is
// near.
std::vector<uint64_t> Targets(uint64_t length, uint32_t rate) {
  return {length / 2 + 17, 0, length - rate + 11, 1234, length / 5 + 3,
          3 * length / 4,  0, length - 1};
}

constexpr size_t kWindow = 4096;

// Before the end is reached, a header's length can be shorter than what
// decodes (an MP4 edit list before the encoder's padding): seeks stay
// within the length the channel reports.
uint64_t SeekableLength(Handle h, uint64_t decoded) {
  ChannelInfo info;
  ChannelGetInfo(h, info);
  uint64_t bpf = 2 * uint64_t(info.chans);
  uint64_t reported = ChannelGetLength(h, kPosByte);
  return reported == kInvalidPos ? decoded : std::min(decoded, reported / bpf);
}

void Seeks::CheckDecodePath(const SeekCase& c, const std::string& path, LengthMode mode,
                            const std::vector<float>& ref) {
  const uint64_t length = ref.size() / c.chans;
  const uint64_t bpf = 2 * c.chans;
  Handle h = Open(c, path, kDecode | uint32_t(mode));
  ASSERT_NE(h, 0u) << "error " << ErrorGetCode();
  StreamGuard guard{h};
  if (mode == LengthMode::kPrescan) {
    EXPECT_EQ(ChannelGetLength(h, kPosByte), length * bpf) << "pre-scanned length";
  }
  ReadFrames(h, c, 3000);
  for (uint64_t target : Targets(SeekableLength(h, length), c.rate)) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(ChannelSetPosition(h, target * bpf, kPosByte)) << "error " << ErrorGetCode();
    EXPECT_EQ(ChannelGetPosition(h, kPosByte), target * bpf);
    size_t n = size_t(std::min<uint64_t>(kWindow, length - target));
    std::vector<float> got = ReadFrames(h, c, n);
    ASSERT_EQ(got.size(), n * c.chans);
    EXPECT_EQ(FirstMismatch(c, got.data(), ref.data() + target * c.chans, got.size()), -1);
  }
  // To the end, then a rewind: exactly the frames of the first pass.
  ReadFrames(h, c, size_t(length));
  EXPECT_EQ(ChannelGetLength(h, kPosByte), length * bpf) << "length after the end";
  ASSERT_TRUE(ChannelSetPosition(h, 0, kPosByte));
  std::vector<float> again = ReadFrames(h, c, size_t(length) + 10000);
  ASSERT_EQ(again.size(), ref.size()) << "rewind after the end";
  EXPECT_EQ(FirstMismatch(c, again.data(), ref.data(), again.size()), -1) << "rewind";
}

void Seeks::CheckPlayedPath(const SeekCase& c, const std::string& path, LengthMode mode,
                            const std::vector<float>& decoded) {
  // The device's mix is held to full scale, where a lossy decode of noise
  // can overshoot.
  std::vector<float> ref = decoded;
  for (float& v : ref) v = std::clamp(v, -1.0f, 1.0f);
  const uint64_t length = ref.size() / c.chans;
  const uint64_t bpf = 2 * c.chans;
  Handle h = Open(c, path, uint32_t(mode));
  ASSERT_NE(h, 0u) << "error " << ErrorGetCode();
  StreamGuard guard{h};
  ASSERT_TRUE(ChannelPlay(h, false));
  PlayFrames(c, 2000);
  for (uint64_t target : Targets(SeekableLength(h, length), c.rate)) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(ChannelSetPosition(h, target * bpf, kPosByte)) << "error " << ErrorGetCode();
    if (ChannelIsActive(h) != kPlaying) {
      ASSERT_TRUE(ChannelPlay(h, false));
    }
    size_t n = size_t(std::min<uint64_t>(kWindow, length - target));
    std::vector<float> got = PlayFrames(c, n);
    EXPECT_EQ(FirstMismatch(c, got.data(), ref.data() + target * c.chans, got.size()), -1);
  }
  // Played to its end, then from the start again.
  for (int i = 0; i < 100 && ChannelIsActive(h) == kPlaying; ++i) PlayFrames(c, c.rate);
  EXPECT_EQ(ChannelIsActive(h), kStopped);
  ASSERT_TRUE(ChannelSetPosition(h, 0, kPosByte));
  ASSERT_TRUE(ChannelPlay(h, false));
  std::vector<float> again = PlayFrames(c, size_t(length));
  EXPECT_EQ(FirstMismatch(c, again.data(), ref.data(), again.size()), -1) << "replay";
}

}  // namespace

TEST_F(Seeks, EveryFormatSeeksExactlyInBothLengthModesDecodedAndPlayed) {
  for (const char* plugin : {"flac", "wv", "tta", "alac", "opus", "aac", "wma", "ac3", "spx"}) {
    ASSERT_NE(LoadPlugin(plugin), 0u) << plugin;
  }
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    std::string path = Make(c, &reason);
    if (path.empty()) {
      std::printf("[  SKIP    ] %s: %s\n", c.name, reason.c_str());
      continue;
    }
    // The device runs at the case's rate, so the played mix is the source.
    Free();
    ASSERT_TRUE(Init(0, c.rate, 0, nullptr));
    std::vector<float> ref;
    {
      Handle h = Open(c, path, kDecode);
      ASSERT_NE(h, 0u) << "error " << ErrorGetCode();
      StreamGuard guard{h};
      ref = ReadFrames(h, c, size_t(kSeconds * c.rate) * 2);
    }
    ASSERT_GT(ref.size(), size_t(c.rate) * c.chans * 3);
    for (LengthMode mode : {LengthMode::kHeader, LengthMode::kPrescan}) {
      SCOPED_TRACE(mode == LengthMode::kPrescan ? "pre-scan" : "header length");
      CheckDecodePath(c, path, mode, ref);
      CheckPlayedPath(c, path, mode, ref);
    }
  }
}

namespace {

constexpr double kShelfSpacing = 0.5;

// Module seeks with a dense shelf: a place every half second, built at
// normal priority so that a busy machine cannot starve the builder.
class ModuleSeeks : public Seeks {
 protected:
  void SetUp() override {
    Seeks::SetUp();
    audiolib::testing::SetModuleShelfOptions({kShelfSpacing, false});
  }
  void TearDown() override {
    audiolib::testing::SetModuleShelfOptions({});
    audiolib::testing::SetModuleSeekRenderHook({});
    audiolib::testing::SetModuleBuildHook({});
    Seeks::TearDown();
  }
  std::vector<float> Reference(const SeekCase& c, const std::string& path) {
    StreamGuard once{Open(c, path, kDecode)};
    return ReadFrames(once.h, c, size_t(kSeconds * c.rate) * 2);
  }
};

// Targets on the shelf's places and a frame either side, between them, the
// start and the last frame, jumbled forward and backward.
std::vector<uint64_t> ManyTargets(uint64_t length, uint32_t rate) {
  const uint64_t step = uint64_t(kShelfSpacing * rate);
  std::vector<uint64_t> t = {0, length - 1, step, step - 1, step + 1, 7 * step + 3, 2 * step};
  uint32_t x = 99;
  while (t.size() < 40) {
    x = x * 1103515245u + 12345u;
    uint64_t at = (x >> 8) % length;
    t.push_back(t.size() % 3 == 0 ? at - at % step : at);
  }
  return t;
}

// clang-format off
const SeekCase kModuleCases[] = {
    {"MOD", Fixture::kModule, "a.mod", nullptr, nullptr, nullptr, 44100, 2, true},
    {"MOD sinc, ramped", Fixture::kModule, "b.mod", nullptr, nullptr, nullptr, 48000, 2, true, 0,
     {}, kMusicSinc | kMusicRampS},
};
// clang-format on

}  // namespace

// Every seek stays exact whichever instance it starts from: while the
// shelf is still being built (a decode channel builds it from its first
// seek on), and from a full shelf on the played path.
TEST_F(ModuleSeeks, ManyTargetsStayExactWhileTheShelfBuildsAndWhenItIsFull) {
  for (const auto& c : kModuleCases) {
    SCOPED_TRACE(c.name);
    Free();
    ASSERT_TRUE(Init(0, c.rate, 0, nullptr));
    std::string path = Write(c.file, MakeNoiseMod());
    const std::vector<float> ref = Reference(c, path);
    const uint64_t length = ref.size() / 2;
    const size_t window = 1024;
    {
      StreamGuard decode{Open(c, path, kDecode)};
      for (uint64_t target : ManyTargets(SeekableLength(decode.h, length), c.rate)) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(ChannelSetPosition(decode.h, target * 4, kPosByte)) << fixtures::Why();
        size_t n = size_t(std::min<uint64_t>(window, length - target));
        std::vector<float> got = ReadFrames(decode.h, c, n);
        ASSERT_EQ(got.size(), n * 2);
        EXPECT_EQ(FirstMismatch(c, got.data(), ref.data() + target * 2, got.size()), -1);
      }
    }
    StreamGuard played{Open(c, path, 0)};
    ASSERT_TRUE(fixtures::WaitUntil([] { return audiolib::testing::ModuleShelvesFull(); },
                                    std::chrono::seconds(30)))
        << "shelf built";
    ASSERT_TRUE(ChannelPlay(played.h, false));
    for (uint64_t target : ManyTargets(SeekableLength(played.h, length), c.rate)) {
      SCOPED_TRACE(target);
      ASSERT_TRUE(ChannelSetPosition(played.h, target * 4, kPosByte)) << fixtures::Why();
      if (ChannelIsActive(played.h) != kPlaying) {
        ASSERT_TRUE(ChannelPlay(played.h, false));
      }
      size_t n = size_t(std::min<uint64_t>(window, length - target));
      std::vector<float> got = PlayFrames(c, n);
      EXPECT_EQ(FirstMismatch(c, got.data(), ref.data() + target * 2, got.size()), -1);
    }
  }
}

// Holds the first seek render that reaches the hook (on the seeking thread,
// before the channel lock) until released, and tells whether another
// thread's call that takes the lock completes meanwhile.
class HeldRender {
 public:
  HeldRender() {
    audiolib::testing::SetModuleSeekRenderHook([this] {
      std::unique_lock<std::mutex> g(m_);
      if (entered_) return;
      entered_ = true;
      cv_.notify_all();
      cv_.wait_for(g, std::chrono::seconds(30), [&] { return released_; });
    });
  }
  ~HeldRender() {
    Release();
    audiolib::testing::SetModuleSeekRenderHook({});
  }
  // Waits for the render; then a call that takes h's lock; then releases.
  // Returns whether both happened.
  bool CallCompletesInside(Handle h) {
    bool entered = fixtures::WaitUntil(
        [&] {
          std::lock_guard<std::mutex> g(m_);
          return entered_;
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(entered) << "the render ran through the hook";
    std::atomic<bool> called{false};
    std::thread caller([&] {
      float volume = 0;
      called = ChannelGetAttribute(h, kAttribMusicVolChan, &volume);
    });
    bool completed =
        entered && fixtures::WaitUntil([&] { return called.load(); }, std::chrono::seconds(30));
    EXPECT_TRUE(completed) << "a channel call waited for the render";
    Release();
    caller.join();
    return entered && completed;
  }

 private:
  void Release() {
    std::lock_guard<std::mutex> g(m_);
    released_ = true;
    cv_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_;
  bool entered_ = false, released_ = false;
};

// A seek renders toward its target before it takes the channel lock:
// while one is held inside that render, another thread's call that takes
// the lock completes.
TEST_F(ModuleSeeks, SeekRendersWithoutHoldingTheChannelLock) {
  const SeekCase& c = kModuleCases[0];
  std::string path = Write(c.file, MakeNoiseMod());
  const std::vector<float> ref = Reference(c, path);
  StreamGuard decode{Open(c, path, kDecode)};
  ReadFrames(decode.h, c, size_t(ref.size() / 2 - 1000));

  HeldRender held;
  // Backward, between two places: the render starts from a parked module.
  const uint64_t target = uint64_t(3.3 * c.rate) + 7;
  std::atomic<bool> seeked{false};
  std::thread seeker([&] { seeked = ChannelSetPosition(decode.h, target * 4, kPosByte); });
  held.CallCompletesInside(decode.h);
  seeker.join();
  ASSERT_TRUE(seeked.load());
  EXPECT_EQ(ChannelGetPosition(decode.h, kPosByte), target * 4);
  std::vector<float> got = ReadFrames(decode.h, c, kWindow);
  ASSERT_EQ(got.size(), kWindow * 2);
  EXPECT_EQ(FirstMismatch(c, got.data(), ref.data() + target * 2, got.size()), -1);
}

// A stop takes the decoder, which ran ahead by what the ring held, back to
// the heard frame with the same render outside the lock; a play resumes
// there exactly.
TEST_F(ModuleSeeks, StopRendersBackWithoutHoldingTheChannelLock) {
  const SeekCase& c = kModuleCases[0];
  std::string path = Write(c.file, MakeNoiseMod());
  const std::vector<float> ref = Reference(c, path);
  StreamGuard played{Open(c, path, 0)};
  ASSERT_TRUE(ChannelPlay(played.h, false));
  // Heard: between two places, so the way back renders from one of them.
  const uint64_t heard = uint64_t(2.3 * c.rate) + 5;
  PlayFrames(c, size_t(heard));
  ASSERT_EQ(ChannelGetPosition(played.h, kPosByte), heard * 4);

  HeldRender held;
  std::atomic<bool> stopped{false};
  std::thread stopper([&] { stopped = ChannelStop(played.h); });
  held.CallCompletesInside(played.h);
  stopper.join();
  ASSERT_TRUE(stopped.load());
  EXPECT_EQ(ChannelGetPosition(played.h, kPosByte), heard * 4);
  ASSERT_TRUE(ChannelPlay(played.h, false));
  std::vector<float> got = PlayFrames(c, kWindow);
  EXPECT_EQ(FirstMismatch(c, got.data(), ref.data() + heard * 2, got.size()), -1);
}

// A seek soon after the open, before the places near its target are
// filled, renders on from a module still on its way to one of them (held
// here past 3 s on its way to the place at 4 s) instead of from the start.
TEST_F(ModuleSeeks, SeekTakesOverAModuleOnItsWayToAPlace) {
  audiolib::testing::SetModuleShelfOptions({2.0, false, 1});
  const SeekCase& c = kModuleCases[0];
  std::string path = Write(c.file, MakeNoiseMod());
  const std::vector<float> ref = Reference(c, path);
  const uint64_t heldFrom = 3 * c.rate;

  std::mutex m;
  std::condition_variable cv;
  bool held = false, release = false;
  audiolib::testing::SetModuleBuildHook([&](double seconds) {
    std::unique_lock<std::mutex> g(m);
    if (seconds < 3.0 || release) return;
    held = true;
    cv.notify_all();
    cv.wait_for(g, std::chrono::seconds(30), [&] { return release; });
  });
  auto unblock = [&] {
    std::lock_guard<std::mutex> g(m);
    release = true;
    cv.notify_all();
  };
  StreamGuard decode{Open(c, path, kDecode)};
  ASSERT_TRUE(ChannelSetPosition(decode.h, 100 * 4, kPosByte)) << "starts the builder";
  bool entered = fixtures::WaitUntil(
      [&] {
        std::lock_guard<std::mutex> g(m);
        return held;
      },
      std::chrono::seconds(30));
  std::atomic<uint64_t> chunks{0};
  audiolib::testing::SetModuleSeekRenderHook([&] { ++chunks; });
  const uint64_t target = uint64_t(3.5 * c.rate) + 7;
  bool seeked = ChannelSetPosition(decode.h, target * 4, kPosByte);
  unblock();
  audiolib::testing::SetModuleBuildHook({});
  ASSERT_TRUE(entered) << "the builder reached 3 s";
  ASSERT_TRUE(seeked) << fixtures::Why();
  // A skip renders its last quarter second aloud, in chunks of its own.
  EXPECT_LE(chunks.load(), (target - heldFrom + c.rate / 4) / 4096 + 3)
      << "rendered from the start";
  std::vector<float> got = ReadFrames(decode.h, c, kWindow);
  ASSERT_EQ(got.size(), kWindow * 2);
  EXPECT_EQ(FirstMismatch(c, got.data(), ref.data() + target * 2, got.size()), -1);
  EXPECT_TRUE(fixtures::WaitUntil([] { return audiolib::testing::ModuleShelvesFull(); },
                                  std::chrono::seconds(30)))
      << "the place taken from is built again";
}

// A module taken off the shelf for a seek keeps what was set on the playing
// one: a looping song seeked back after it wrapped plays its first pass,
// and muted channels stay muted.
TEST_F(ModuleSeeks, KeepLoopAndChannelVolumes) {
  const SeekCase c{"MOD", Fixture::kModule, "a.mod", nullptr, nullptr, nullptr, 44100, 2, true};
  std::string path = Write(c.file, MakeNoiseMod());
  std::vector<float> ref;
  {
    StreamGuard once{Open(c, path, kDecode)};
    ref = ReadFrames(once.h, c, size_t(kSeconds * c.rate) * 2);
  }
  const uint64_t length = ref.size() / 2;
  StreamGuard looped{Open(c, path, kDecode | kLoop)};
  ASSERT_EQ(ReadFrames(looped.h, c, size_t(length * 2)).size(), length * 4) << "plays on";
  const uint64_t target = length / 3 + 5;
  ASSERT_TRUE(ChannelSetPosition(looped.h, target * 4, kPosByte));
  std::vector<float> got = ReadFrames(looped.h, c, kWindow);
  ASSERT_EQ(got.size(), kWindow * 2);
  EXPECT_EQ(FirstMismatch(c, got.data(), ref.data() + target * 2, got.size()), -1);

  for (uint32_t ch = 0; ch < 4; ++ch) {
    ASSERT_TRUE(ChannelSetAttribute(looped.h, kAttribMusicVolChan + ch, 0.0f));
  }
  ReadFrames(looped.h, c, kWindow);
  ASSERT_TRUE(ChannelSetPosition(looped.h, 0, kPosByte));
  got = ReadFrames(looped.h, c, kWindow);
  ASSERT_EQ(got.size(), kWindow * 2);
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](float v) { return v == 0.0f; }))
      << "muted channels after the seek";
}
