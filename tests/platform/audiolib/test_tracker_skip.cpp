// A ProTracker module skipped quietly (its channels at volume 0 for most
// of the way) renders from the skip's target exactly as a straight render
// does, through every kind of state a channel carries across rows. An S3M
// with the same kinds of state does not (after its note cut, ^^, a quiet
// skip differs at some targets), so it skips aloud; seeks through the
// engine are exact in both formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "platform/audiolib/TrackerModule.h"
#include "platform/audiolib/TrackerTesting.h"

using namespace audiolib::detail;

namespace {

struct ModSample {
  uint16_t words;
  uint8_t volume;
  uint8_t finetune;  // low nibble, signed
  uint16_t loopStart = 0, loopWords = 1;  // words; 1: no loop
};

struct ModCell {
  int row, ch, sample, period, effect, param;
};

// A four-channel M.K. module: samples of noise, then one pattern per list
// of cells, played in the given order.
std::string WriteMod(const std::vector<ModSample>& samples,
                     const std::vector<std::vector<ModCell>>& patterns,
                     const std::vector<int>& order) {
  std::string m(20, '\0');
  for (size_t i = 0; i < 31; ++i) {
    std::string s(30, '\0');
    if (i < samples.size()) {
      const ModSample& x = samples[i];
      s[22] = char(x.words >> 8);
      s[23] = char(x.words & 0xFF);
      s[24] = char(x.finetune & 0x0F);
      s[25] = char(x.volume);
      s[26] = char(x.loopStart >> 8);
      s[27] = char(x.loopStart & 0xFF);
      s[28] = char(x.loopWords >> 8);
      s[29] = char(x.loopWords & 0xFF);
    }
    m += s;
  }
  m += char(order.size());
  m += char(127);
  std::string orders(128, '\0');
  for (size_t i = 0; i < order.size(); ++i) orders[i] = char(order[i]);
  m += orders + "M.K.";
  for (const auto& cells : patterns) {
    std::string p(64 * 4 * 4, '\0');
    for (const ModCell& c : cells) {
      size_t at = size_t((c.row * 4 + c.ch) * 4);
      p[at] = char((c.sample & 0xF0) | ((c.period >> 8) & 0x0F));
      p[at + 1] = char(c.period & 0xFF);
      p[at + 2] = char(((c.sample & 0x0F) << 4) | (c.effect & 0x0F));
      p[at + 3] = char(c.param);
    }
    m += p;
  }
  uint32_t x = 777;
  for (const ModSample& s : samples) {
    for (uint32_t i = 0; i < 2u * s.words; ++i) {
      x = x * 1103515245u + 12345u;
      m += char(x >> 24);
    }
  }
  return m;
}

// Every effect that leaves state behind in a channel: arpeggio, slides,
// tone portamento, vibrato and tremolo, sample offsets into a sample that
// ends (no loop), note cut, delay and retrigger, panning, volume, the
// Amiga filter switch, a funk repeat rewriting a looped sample, a pattern
// loop and delay, a pattern break, and the slowest tempo (32 BPM, 78 ms a
// tick) beside the default one.
std::string MakeEffectsMod() {
  const std::vector<ModSample> samples = {
      {1200, 64, 0, 0, 1200}, {3000, 48, 3}, {800, 64, 0x0E, 200, 400}};
  std::vector<ModCell> a, b, c;
  for (int row = 0; row < 64; row += 8) {
    a.push_back({row, 0, 1, 428 - row, 0x0, 0x37});
    a.push_back({row + 2, 0, 0, 0, 0x4, 0x48});
    a.push_back({row + 4, 1, 2, 320, 0x9, 0x08 + row / 8});
    a.push_back({row + 5, 1, 0, 0, 0xE, 0xC3});
    a.push_back({row + 1, 2, 3, 254 + row, 0x3, 0x10});
    a.push_back({row + 3, 2, 0, 0, 0x7, 0x46});
    a.push_back({row + 6, 2, 0, 0, 0xA, 0x0F});
    a.push_back({row + 7, 3, 1, 570, 0xE, 0x93});
    a.push_back({row + 2, 3, 0, 0, 0x8, row % 16 == 0 ? 0x40 : 0xC0});
  }
  a.push_back({20, 3, 0, 0, 0xE, 0x01});
  a.push_back({40, 3, 0, 0, 0xC, 0x20});
  b.push_back({0, 0, 0, 0, 0xF, 0x03});
  b.push_back({0, 1, 0, 0, 0xF, 0x20});
  for (int row = 0; row < 60; row += 6) {
    b.push_back({row, 2, 3, 360, 0xE, 0xF5});
    b.push_back({row + 1, 0, 1, 300 + row, 0x5, 0x02});
    b.push_back({row + 3, 1, 2, 400, 0xE, 0xD1});
    b.push_back({row + 4, 3, 2, 200, 0x6, 0x30});
  }
  b.push_back({10, 3, 0, 0, 0xE, 0x60});
  b.push_back({14, 3, 0, 0, 0xE, 0x61});
  b.push_back({30, 0, 0, 0, 0xE, 0xE2});
  c.push_back({0, 0, 0, 0, 0xF, 0x7D});
  c.push_back({0, 1, 0, 0, 0xF, 0x05});
  for (int row = 0; row < 32; row += 4) {
    c.push_back({row, row / 4 % 4, 1 + row / 4 % 3, 240 + row * 3, 0x1, 0x02});
  }
  c.push_back({31, 0, 0, 0, 0xD, 0x10});
  return WriteMod(samples, {a, b, c}, {0, 1, 2, 1});
}

struct S3mSample {
  uint32_t length;
  uint8_t volume;
  uint32_t loopStart = 0, loopEnd = 0;  // bytes; loopEnd 0: no loop
  uint32_t c2spd = 8363;
};

struct S3mCell {
  int row, ch;
  int note;       // octave * 16 + semitone; 0: none, 254: cut
  int sample;     // from 1; 0: none
  int volume;     // 0..64; -1: none
  char command;   // 'A'..'Z'; 0: none
  int info;
};

void Put16(std::string& m, size_t at, uint32_t v) {
  m[at] = char(v & 0xFF);
  m[at + 1] = char((v >> 8) & 0xFF);
}
void Put32(std::string& m, size_t at, uint32_t v) {
  Put16(m, at, v & 0xFFFF);
  Put16(m, at + 2, v >> 16);
}
void Align16(std::string& m) { m.resize((m.size() + 15) / 16 * 16, '\0'); }

// A Scream Tracker 3 module on four channels (two left, two right) with
// unsigned 8-bit samples of noise and packed patterns.
std::string WriteS3m(const std::vector<S3mSample>& samples,
                     const std::vector<std::vector<S3mCell>>& patterns,
                     const std::vector<int>& order) {
  std::string m(0x60, '\0');
  m[0x1C] = 0x1A;
  m[0x1D] = 16;
  Put16(m, 0x20, uint32_t(order.size()));
  Put16(m, 0x22, uint32_t(samples.size()));
  Put16(m, 0x24, uint32_t(patterns.size()));
  Put16(m, 0x28, 0x1320);
  Put16(m, 0x2A, 2);  // unsigned samples
  std::memcpy(&m[0x2C], "SCRM", 4);
  m[0x30] = 64;         // global volume
  m[0x31] = 6;          // speed
  m[0x32] = char(125);  // tempo
  m[0x33] = char(0xB0);  // stereo, master volume 48
  for (int ch = 0; ch < 32; ++ch) m[size_t(0x40 + ch)] = char(ch < 4 ? (ch % 2 ? 8 + ch : ch) : 255);
  for (int o : order) m += char(o);
  const size_t pointers = m.size();
  m.resize(m.size() + 2 * (samples.size() + patterns.size()), '\0');
  std::vector<size_t> headers;
  for (size_t i = 0; i < samples.size(); ++i) {
    Align16(m);
    Put16(m, pointers + 2 * i, uint32_t(m.size() / 16));
    headers.push_back(m.size());
    std::string h(80, '\0');
    const S3mSample& x = samples[i];
    h[0] = 1;
    Put32(h, 0x10, x.length);
    Put32(h, 0x14, x.loopStart);
    Put32(h, 0x18, x.loopEnd);
    h[0x1C] = char(x.volume);
    h[0x1F] = char(x.loopEnd ? 1 : 0);
    Put32(h, 0x20, x.c2spd);
    std::memcpy(&h[0x4C], "SCRS", 4);
    m += h;
  }
  for (size_t p = 0; p < patterns.size(); ++p) {
    Align16(m);
    Put16(m, pointers + 2 * (samples.size() + p), uint32_t(m.size() / 16));
    std::string packed(2, '\0');
    for (int row = 0; row < 64; ++row) {
      for (const S3mCell& c : patterns[p]) {
        if (c.row != row) continue;
        uint8_t what = uint8_t(c.ch);
        if (c.note || c.sample) what |= 0x20;
        if (c.volume >= 0) what |= 0x40;
        if (c.command) what |= 0x80;
        packed += char(what);
        if (what & 0x20) {
          packed += char(c.note ? c.note : 255);
          packed += char(c.sample);
        }
        if (what & 0x40) packed += char(c.volume);
        if (what & 0x80) {
          packed += char(c.command - 'A' + 1);
          packed += char(c.info);
        }
      }
      packed += '\0';
    }
    Put16(packed, 0, uint32_t(packed.size()));
    m += packed;
  }
  uint32_t x = 4242;
  for (size_t i = 0; i < samples.size(); ++i) {
    Align16(m);
    const uint32_t seg = uint32_t(m.size() / 16);
    m[headers[i] + 0x0D] = char(seg >> 16);
    Put16(m, headers[i] + 0x0E, seg & 0xFFFF);
    for (uint32_t k = 0; k < samples[i].length; ++k) {
      x = x * 1103515245u + 12345u;
      m += char(x >> 24);
    }
  }
  return m;
}

// The S3M side of the same: slides, portamento, vibrato, tremolo,
// tremor, retrigger, offsets into a sample that ends, note cut and delay,
// panning, the volume column, global volume, a pattern loop and delay, and
// the slowest tempo (32 BPM).
std::string MakeEffectsS3m() {
  const std::vector<S3mSample> samples = {
      {2400, 64, 0, 2400}, {6000, 48}, {1600, 60, 400, 1200, 9000}};
  std::vector<S3mCell> a, b;
  for (int row = 0; row < 56; row += 8) {
    a.push_back({row, 0, 0x40 + row / 8, 1, -1, 'J', 0x37});
    a.push_back({row + 2, 0, 0, 0, -1, 'H', 0x48});
    a.push_back({row + 4, 1, 0x52, 2, 40, 'O', 0x08 + row / 8});
    a.push_back({row + 5, 1, 0, 0, -1, 'S', 0xC3});
    a.push_back({row + 1, 2, 0x35 + row / 16, 3, -1, 'G', 0x10});
    a.push_back({row + 3, 2, 0, 0, -1, 'R', 0x46});
    a.push_back({row + 6, 2, 0, 0, 20, 'D', 0x0F});
    a.push_back({row + 7, 3, 0x47, 1, -1, 'Q', 0x03});
    a.push_back({row + 2, 3, 0, 0, -1, 'S', row % 16 == 0 ? 0x82 : 0x8C});
    a.push_back({row + 5, 3, 0, 0, -1, 'I', 0x21});
  }
  a.push_back({30, 0, 0, 0, -1, 'V', 0x30});
  b.push_back({0, 0, 0, 0, -1, 'A', 0x03});
  b.push_back({0, 1, 0, 0, -1, 'T', 0x20});
  for (int row = 0; row < 60; row += 6) {
    b.push_back({row, 2, 0x44, 3, -1, 'E', 0x04});
    b.push_back({row + 1, 0, 0x50, 1, -1, 'L', 0x02});
    b.push_back({row + 3, 1, 0x60, 2, -1, 'S', 0xD1});
    b.push_back({row + 4, 3, 0x38, 2, 50, 'K', 0x30});
  }
  b.push_back({10, 3, 0, 0, -1, 'S', 0xB0});
  b.push_back({14, 3, 0, 0, -1, 'S', 0xB1});
  b.push_back({30, 0, 254, 0, -1, 'S', 0xE2});
  b.push_back({40, 1, 0, 0, -1, 'V', 0x40});
  return WriteS3m(samples, {a, b}, {0, 1, 0});
}

std::unique_ptr<Module> Make(const std::string& bytes, RenderSettings settings) {
  ModuleMaker maker(std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end()),
                    settings, 44100);
  return maker.Make();
}

// Targets through the whole song, off any round number of frames.
std::vector<uint64_t> Targets(uint64_t length) {
  std::vector<uint64_t> t;
  for (uint64_t i = 1; i <= 24; ++i) t.push_back(length * i / 25 + i * 37);
  return t;
}

// Index of the first of got that differs from want by more than tolerance,
// or got.size().
size_t FirstMismatch(const std::vector<float>& got, const float* want, float tolerance) {
  for (size_t k = 0; k < got.size(); ++k) {
    if (std::fabs(got[k] - want[k]) > tolerance) return k;
  }
  return got.size();
}

std::vector<float> StraightRender(const std::string& bytes, RenderSettings settings) {
  std::unique_ptr<Module> m = Make(bytes, settings);
  if (!m) return {};
  std::vector<float> all;
  std::vector<float> block(4096 * 2);
  while (size_t n = m->Render(block.data(), 4096)) all.insert(all.end(), block.begin(), block.begin() + n * 2);
  return all;
}

}  // namespace

TEST(TrackerSkip, QuietSkipsLandWhereAStraightRenderStands) {
  struct Fixture {
    const char* name;
    std::string bytes;
  };
  const Fixture fixtures[] = {{"effects", MakeEffectsMod()}, {"plain", fixtures::MakeMod()}};
  struct Settings {
    const char* name;
    RenderSettings render;
    float tolerance;  // volume ramps round by read size
  };
  const Settings settings[] = {{"linear", {false, false, true}, 0.0f},
                               {"sinc, ramped", {true, true, true}, 1e-5f}};
  const uint64_t settle = 44100ull * Module::kSettleMs / 1000;
  for (const Fixture& f : fixtures) {
    for (const Settings& s : settings) {
      SCOPED_TRACE(std::string(f.name) + ", " + s.name);
      RenderSettings loud = s.render;
      loud.quietSkips = false;
      const std::vector<float> ref = StraightRender(f.bytes, loud);
      const uint64_t length = ref.size() / 2;
      ASSERT_GT(length, 10 * settle);
      for (uint64_t target : Targets(length)) {
        SCOPED_TRACE(target);
        std::unique_ptr<Module> m = Make(f.bytes, s.render);
        ASSERT_TRUE(m->SkipTo(target));
        EXPECT_EQ(m->exactFrom(), target > settle ? target : 0)
            << "the skip went quietly up to its last stretch";
        std::vector<float> got(2048 * 2);
        got.resize(m->Render(got.data(), 2048) * 2);
        ASSERT_EQ(got.size(), std::min<size_t>(got.capacity(), ref.size() - target * 2));
        EXPECT_EQ(FirstMismatch(got, ref.data() + target * 2, s.tolerance), got.size())
            << "first differing sample";
      }
    }
  }
}

namespace {

// Module seeks through the engine with no place parked but the start, so
// that a seek backward skips from the start.
class TrackerSkipSeeks : public ManualEngine {
 protected:
  void SetUp() override {
    ManualEngine::SetUp();
    audiolib::testing::SetModuleShelfOptions({600.0, false, 1});
  }
  void TearDown() override {
    audiolib::testing::SetModuleShelfOptions({});
    ManualEngine::TearDown();
  }
  std::vector<float> Read(audiolib::Handle h, size_t frames) {
    std::vector<float> out(frames * 2);
    size_t done = 0;
    while (done < out.size()) {
      uint32_t r = audiolib::ChannelGetData(
          h, out.data() + done,
          uint32_t((out.size() - done) * sizeof(float)) | audiolib::kDataFloat);
      if (r == audiolib::kDataFailed || r == 0) break;
      done += r / sizeof(float);
    }
    out.resize(done);
    return out;
  }
};

}  // namespace

TEST_F(TrackerSkipSeeks, SeeksStayExactInFormatsSkippedQuietlyAndAloud) {
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
  };
  const Case cases[] = {{"MOD", "fx.mod", MakeEffectsMod()}, {"S3M", "fx.s3m", MakeEffectsS3m()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.file, c.bytes);
    const std::wstring wpath(path.begin(), path.end());
    std::vector<float> ref;
    {
      audiolib::Handle once =
          audiolib::MusicLoad(wpath, 0, 0, audiolib::kDecode | audiolib::kMusicRampS, 44100);
      ASSERT_NE(once, 0u) << fixtures::Why();
      ref = Read(once, 44100 * 120);
      audiolib::MusicFree(once);
    }
    audiolib::Handle h =
        audiolib::MusicLoad(wpath, 0, 0, audiolib::kDecode | audiolib::kMusicRampS, 44100);
    ASSERT_NE(h, 0u) << fixtures::Why();
    const uint64_t length = ref.size() / 2;
    std::vector<uint64_t> targets = Targets(length);
    std::reverse(targets.begin(), targets.end());  // backward: each from the start
    for (uint64_t target : targets) {
      SCOPED_TRACE(target);
      ASSERT_TRUE(audiolib::ChannelSetPosition(h, target * 4, audiolib::kPosByte))
          << fixtures::Why();
      std::vector<float> got = Read(h, 2048);
      ASSERT_EQ(got.size(), std::min<size_t>(2048 * 2, ref.size() - target * 2));
      EXPECT_EQ(FirstMismatch(got, ref.data() + target * 2, 1e-5f), got.size())
          << "first differing sample";
    }
    audiolib::MusicFree(h);
  }
}
