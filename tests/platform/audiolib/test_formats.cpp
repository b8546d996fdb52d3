// Every format the program plays: gating by plug-ins, channel types, the
// source resolution, lengths and sample-exact seeks.
#include <cmath>
#include <cstring>

#include "EngineFixture.h"

using namespace audiolib;

namespace {

// One playable format: muxer and encoder go to fixtures::Encode, file names the fixture in the
// temp folder, plugin is the name for LoadPlugin, rate and chans are both encoded and expected
// back, and lossless switches on the exact checks.
struct FormatCase {
  const char* name;
  const char* muxer;
  const char* encoder;
  const char* file;
  const char* plugin;  // nullptr: built in
  uint32_t ctype;
  uint32_t rate;
  uint32_t chans;
  bool lossless;
};

// File names differ even where extensions repeat (a.ogg and b.oga, a.m4a and b.m4a) because every
// case writes into the same folder; ALAC in MP4 and in CAF both report kTypeAlac.
const FormatCase kFormats[] = {
    {"AIFF", "aiff", "pcm_s16be", "a.aiff", nullptr, kTypeAiff, 44100, 2, true},
    {"MP3", "mp3", "libmp3lame", "a.mp3", nullptr, kTypeMp3, 44100, 2, false},
    {"MP2", "mp2", "mp2", "a.mp2", nullptr, kTypeMp2, 44100, 2, false},
    {"Vorbis", "ogg", "libvorbis", "a.ogg", nullptr, kTypeVorbis, 44100, 2, false},
    {"FLAC", "flac", "flac", "a.flac", "flac", kTypeFlac, 44100, 2, true},
    {"Ogg FLAC", "ogg", "flac", "b.oga", "flac", kTypeOggFlac, 44100, 2, true},
    {"ADTS AAC", "adts", "aac", "a.aac", "aac", kTypeAac, 44100, 2, false},
    {"MP4 AAC", "ipod", "aac", "a.m4a", "aac", kTypeMp4, 44100, 2, false},
    {"ALAC", "ipod", "alac", "b.m4a", "alac", kTypeAlac, 44100, 2, true},
    {"CAF ALAC", "caf", "alac", "a.caf", "alac", kTypeAlac, 44100, 2, true},
    {"WavPack", "wv", "wavpack", "a.wv", "wv", kTypeWavPack, 44100, 2, true},
    {"TTA", "tta", "tta", "a.tta", "tta", kTypeTta, 44100, 2, true},
    {"Opus", "ogg", "libopus", "a.opus", "opus", kTypeOpus, 48000, 2, false},
    {"Speex", "ogg", "libspeex", "a.spx", "spx", kTypeSpeex, 16000, 1, false},
    {"WMA", "asf", "wmav2", "a.wma", "wma", kTypeWma, 44100, 2, false},
    {"AC-3", "ac3", "ac3", "a.ac3", "ac3", kTypeAc3, 44100, 2, false},
};

double Tone(uint64_t f, uint32_t c, uint32_t rate) {
  // A 440 Hz tone at 0.4 plus one at 1000 + 200·c Hz at 0.3, so channel 0 carries 1000 Hz and
  // channel 1 1200 Hz and a swapped pair would show; the peak stays at or under 0.7.
  return 0.4 * std::sin(2 * M_PI * 440.0 * f / rate) +
         0.3 * std::sin(2 * M_PI * (1000.0 + 200 * c) * f / rate);
}

class Formats : public ManualEngine {
 protected:
  // Encodes the case's 1 s fixture; empty when this FFmpeg cannot.
  std::string Make(const FormatCase& c, std::string* reason) {
    std::string path = dir.File(c.file);
    uint32_t rate = c.rate;
    // Encodes rate frames, exactly one second at the case's own rate.
    if (!fixtures::Encode(
            path, c.muxer, c.encoder, rate, c.chans, rate,
            [rate](uint64_t f, uint32_t ch) { return Tone(f, ch, rate); }, reason)) {
      return {};
    }
    return path;
  }
};

// Level of the difference against the reference, in dB.
double DiffDb(const float* a, const float* b, size_t n) {
  // Sums the squared error and the reference's energy and returns their ratio in dB: an error
  // energy a millionth of the reference gives -60.
  double err = 0, ref = 0;
  for (size_t i = 0; i < n; ++i) {
    err += double(a[i] - b[i]) * (a[i] - b[i]);
    ref += double(b[i]) * b[i];
  }
  // Identical buffers give -999, below any threshold; the floor on ref keeps a silent reference
  // from dividing by zero.
  if (err == 0) return -999;
  return 10 * std::log10(err / std::max(ref, 1e-30));
}

}  // namespace

TEST_F(Formats, GatedOpenTypeLengthAndExactSeek) {
  for (const auto& c : kFormats) {
    SCOPED_TRACE(c.name);
    std::string reason;
    std::string path = Make(c, &reason);
    // An encoder this FFmpeg lacks skips only that format, with a printed reason, and the loop
    // goes on.
    if (path.empty()) {
      std::printf("[  SKIP    ] %s: %s\n", c.name, reason.c_str());
      continue;
    }
    const std::wstring wide(path.begin(), path.end());
    FileInfo look;
    Handle plugin = 0;
    // Before its plug-in loads, a gated format neither opens nor is described, both failing with
    // kErrFormat, and the refused open still closes the file once.
    if (c.plugin) {
      fixtures::FdFile before;
      EXPECT_EQ(fixtures::OpenStream(before, path, kDecode), 0u) << "opened without its plug-in";
      EXPECT_EQ(ErrorGetCode(), kErrFormat);
      EXPECT_EQ(before.closes, 1);
      EXPECT_FALSE(FileGetInfo(wide, look)) << "described without its plug-in";
      EXPECT_EQ(ErrorGetCode(), kErrFormat);
      plugin = LoadPlugin(c.plugin);
      ASSERT_NE(plugin, 0u) << fixtures::Why();
    }
    fixtures::FdFile file;
    Handle h = fixtures::OpenStream(file, path, kDecode);
    ASSERT_NE(h, 0u) << "error " << ErrorGetCode();
    ChannelInfo info;
    ASSERT_TRUE(ChannelGetInfo(h, info));
    EXPECT_EQ(info.ctype, c.ctype);
    EXPECT_EQ(info.plugin, plugin);
    EXPECT_EQ(info.freq, c.rate);
    EXPECT_EQ(info.chans, c.chans);
    // Lossless sources report their 16-bit resolution; lossy ones report 0.
    EXPECT_EQ(info.origres, c.lossless ? 16u : 0u);

    // Decoding without kFloat gives 16-bit samples, so a frame is 2 bytes per channel: 4 for
    // stereo, 2 for the mono Speex case.
    uint64_t bpf = 2 * c.chans;
    uint64_t length = ChannelGetLength(h, kPosByte);
    // The look without a channel describes the stream as it opened.
    ASSERT_TRUE(FileGetInfo(wide, look)) << fixtures::Why();
    EXPECT_EQ(look.ctype, c.ctype);
    EXPECT_EQ(look.freq, c.rate);
    EXPECT_EQ(look.chans, c.chans);
    // Seconds are whole frames over the rate: 44100 frames at 44100 Hz give 1.0.
    EXPECT_DOUBLE_EQ(look.seconds, double(length / bpf) / c.rate);
    EXPECT_GT(look.kbps, 0u);
    std::vector<float> all = fixtures::DecodeAll(h);
    uint64_t decoded = all.size() / c.chans;
    // The header's length is within a codec frame (a LAME tag, Opus's
    // pre-skip and granule make MP3 and Opus exact to one frame); lossless
    // decodes exactly the frames encoded.
    double slack = c.lossless ? 4096.0 : 2048.0;
    // One MPEG-1 Layer III frame is 1152 samples, and 960 is a 20 ms Opus frame at 48 kHz.
    if (c.ctype == kTypeMp3) slack = 1152;
    if (c.ctype == kTypeOpus) slack = 960;
    EXPECT_NEAR(double(length / bpf), c.rate, slack);
    if (c.lossless) {
      EXPECT_EQ(decoded, uint64_t(c.rate));
    } else {
      EXPECT_NEAR(double(decoded), c.rate, 2048.0);
    }
    // Once decoded to the end, the byte length is the decoded frames, not the header's estimate.
    EXPECT_EQ(ChannelGetLength(h, kPosByte), decoded * bpf) << "length follows the real end";
    StreamFree(h);

    // 12345 frames at 44100 Hz scaled to the case's rate with integer division: 13436 at 48000 Hz,
    // 4478 at 16000 Hz.
    const uint64_t target = 12345 * c.rate / 44100;
    fixtures::FdFile again;
    // A fresh stream, since the first one was decoded to its end.
    h = fixtures::OpenStream(again, path, kDecode);
    ASSERT_NE(h, 0u) << fixtures::Why();
    ASSERT_TRUE(ChannelSetPosition(h, target * bpf, kPosByte));
    EXPECT_EQ(ChannelGetPosition(h, kPosByte), target * bpf);
    std::vector<float> tail = fixtures::DecodeAll(h);
    ASSERT_GE(all.size(), target * c.chans);
    // The tail must be exactly what follows target in the full decode, so the seek lands on that
    // very sample.
    ASSERT_EQ(tail.size(), all.size() - target * c.chans);
    const float* ref = all.data() + target * c.chans;
    if (c.lossless) {
      // Lossless tails match the full decode bit for bit; lossy ones must stay 60 dB below it.
      EXPECT_EQ(0, std::memcmp(tail.data(), ref, tail.size() * sizeof(float))) << "not bit-exact";
    } else {
      EXPECT_LT(DiffDb(tail.data(), ref, tail.size()), -60.0);
    }
    StreamFree(h);
    EXPECT_EQ(again.closes, 1);
    // After the plug-in is freed the same file is refused again, so the format is gated once more.
    if (plugin) {
      EXPECT_TRUE(PluginFree(plugin));
      fixtures::FdFile after;
      EXPECT_EQ(fixtures::OpenStream(after, path, kDecode), 0u)
          << "open after the plug-in was freed";
    }
  }
}

TEST_F(Formats, PrescanGivesTheDecodedLength) {
  std::string reason;
  std::string path = dir.File("p.mp3");
  if (!fixtures::Encode(
          path, "mp3", "libmp3lame", 44100, 2, 100000,
          [](uint64_t f, uint32_t c) { return Tone(f, c, 44100); }, &reason)) {
    GTEST_SKIP() << reason;
  }
  fixtures::FdFile file;
  Handle h = fixtures::OpenStream(file, path, kDecode | kPrescan);
  ASSERT_NE(h, 0u) << fixtures::Why();
  uint64_t length = ChannelGetLength(h, kPosByte);
  ChannelInfo info;
  ChannelGetInfo(h, info);
  EXPECT_TRUE(info.flags & kPrescan);
  // DecodeAll returns floats, and two bytes per 16-bit sample makes its size times 2 the byte
  // length that kPrescan must give.
  EXPECT_EQ(length, fixtures::DecodeAll(h).size() * 2);
  StreamFree(h);
}

TEST_F(Formats, VariableBitRateAttribute) {
  struct Case {
    const char* file;
    const char* muxer;
    const char* encoder;
    bool vbr;
    float expected;
  } cases[] = {
      {"cbr.mp3", "mp3", "libmp3lame", false, 0.0f},
      {"vbr.mp3", "mp3", "libmp3lame", true, 1.0f},
      {"v.ogg", "ogg", "libvorbis", false, 1.0f},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string reason;
    std::string path = dir.File(c.file);
    if (!fixtures::Encode(
            path, c.muxer, c.encoder, 44100, 2, 44100,
            [](uint64_t f, uint32_t ch) { return Tone(f, ch, 44100); }, &reason, c.vbr)) {
      // A missing encoder drops the case without a skip message.
      continue;
    }
    fixtures::FdFile file;
    Handle h = fixtures::OpenStream(file, path, kDecode);
    ASSERT_NE(h, 0u) << fixtures::Why();
    float v = -1;
    ASSERT_TRUE(ChannelGetAttribute(h, kAttribVbr, &v));
    EXPECT_EQ(v, c.expected);
    EXPECT_FALSE(ChannelSetAttribute(h, kAttribOpusGain, 0));  // Opus only
    StreamFree(h);
  }
}

TEST_F(Formats, OpusGainAttribute) {
  std::string reason;
  std::string path = dir.File("g.opus");
  if (!fixtures::Encode(
          path, "ogg", "libopus", 48000, 2, 48000,
          [](uint64_t f, uint32_t c) { return Tone(f, c, 48000); }, &reason)) {
    GTEST_SKIP() << reason;
  }
  // Opus is gated by its plug-in, which has to be loaded before the open.
  ASSERT_NE(LoadPlugin("opus"), 0u);
  fixtures::FdFile file;
  Handle h = fixtures::OpenStream(file, path, kDecode);
  ASSERT_NE(h, 0u) << fixtures::Why();
  EXPECT_TRUE(ChannelSetAttribute(h, kAttribOpusGain, 0));
  float v = -1;
  EXPECT_TRUE(ChannelGetAttribute(h, kAttribOpusGain, &v));
  EXPECT_EQ(v, 0.0f);
  StreamFree(h);
}

TEST_F(Formats, LengthFromTheEncoderTagBehindALargeId3Tag) {
  std::string reason;
  std::string plain = dir.File("plain.mp3");
  if (!fixtures::Encode(
          plain, "mp3", "libmp3lame", 44100, 2, 3 * 44100,
          [](uint64_t f, uint32_t c) { return Tone(f, c, 44100); }, &reason)) {
    GTEST_SKIP() << reason;
  }
  // A 2 MB tag (a cover picture's worth of padding) before the audio.
  const uint32_t tagBytes = 2 * 1024 * 1024;
  std::string tag = "ID3";
  tag += {char(4), char(0), char(0)};
  // ID3v2 sizes are syncsafe, 7 bits per byte: 2 MiB = 2^21 gives the bytes 1, 0, 0, 0, and the
  // size counts the tag body, not its 10-byte header.
  for (int shift : {21, 14, 7, 0}) tag += char((tagBytes >> shift) & 0x7F);
  tag += std::string(tagBytes, '\0');
  std::string path = Write("cover.mp3", tag + fixtures::ReadFile(plain));
  fixtures::FdFile file;
  Handle h = fixtures::OpenStream(file, path, kDecode);
  ASSERT_NE(h, 0u);
  // Three seconds in 16-bit stereo: 3 * 44100 * 4 = 529200 bytes, known before any decoding, so
  // the length is found past the 2 MiB tag.
  EXPECT_EQ(ChannelGetLength(h, kPosByte), 3u * 44100 * 4);
  EXPECT_EQ(fixtures::DecodeAll(h).size(), 3u * 44100 * 2);
  StreamFree(h);
}
