// A ProTracker module skipped quietly (its channels at volume 0 for most
// of the way) renders from the skip's target exactly as a straight render
// does, through every kind of state a channel carries across rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AudioFixtures.h"
#include "platform/audiolib/AudioLib.h"
#include "platform/audiolib/TrackerModule.h"

using namespace qva::detail;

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

std::unique_ptr<Module> Make(const std::string& bytes, RenderSettings settings) {
  ModuleMaker maker(std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end()),
                    settings, 44100);
  return maker.Make();
}

std::vector<float> StraightRender(const std::string& bytes, RenderSettings settings) {
  std::unique_ptr<Module> m = Make(bytes, settings);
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
      for (int i = 1; i <= 24; ++i) {
        const uint64_t target = length * uint64_t(i) / 25 + uint64_t(i) * 37;
        SCOPED_TRACE(target);
        std::unique_ptr<Module> m = Make(f.bytes, s.render);
        ASSERT_TRUE(m->SkipTo(target));
        EXPECT_EQ(m->exactFrom(), target > settle ? target : 0)
            << "the skip went quietly up to its last stretch";
        std::vector<float> got(2048 * 2);
        got.resize(m->Render(got.data(), 2048) * 2);
        ASSERT_EQ(got.size(), std::min<size_t>(got.capacity(), ref.size() - target * 2));
        size_t mismatch = got.size();
        for (size_t k = 0; k < got.size() && mismatch == got.size(); ++k) {
          if (std::fabs(got[k] - ref[target * 2 + k]) > s.tolerance) mismatch = k;
        }
        EXPECT_EQ(mismatch, got.size()) << "first differing sample";
      }
    }
  }
}
