// Fixtures for the player, stream and fade tests: small audio files made at
// test time, a recording action sink, and an engine on the manual clock so
// that nothing needs a sound card or real time.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio/BassPlayer.h"
#include "audio/FadeController.h"
#include "core/TextCodec.h"
#include "platform/audiolib/Testing.h"
#include "support/TestSupport.h"
#include "support/WavFixture.h"

using namespace core;
using namespace config;
using namespace audio;

namespace playertest {

inline std::wstring W(const std::string& s) { return text::FileNameToWide(s); }

// 16-bit PCM WAV whose every sample is value.
inline std::string MakeWav(uint32_t frames, uint16_t chans = 2, uint32_t rate = 44100,
                           int16_t value = 16384) {
  return testsupport::ConstantWav(frames, chans, rate, value);
}

// A four-channel ProTracker module: one pattern, one square-wave sample
// struck on the first row.
inline std::string MakeMod() {
  std::string b(20, '\0');
  b.replace(0, 4, "test");
  const uint32_t sampleWords = 512;
  for (int s = 0; s < 31; ++s) {
    std::string h(30, '\0');
    if (s == 0) {
      h[22] = char(sampleWords >> 8);
      h[23] = char(sampleWords & 0xFF);
      h[25] = 64;  // volume
      h[29] = 1;   // loop length 1 word: no loop
    }
    b += h;
  }
  b.push_back(1);               // song length
  b.push_back(char(127));       // restart
  b += std::string(128, '\0');  // order table: pattern 0
  b += "M.K.";
  std::string pattern(64 * 4 * 4, '\0');
  // Row 0, channel 0: period 428 (C-3), sample 1.
  pattern[0] = 0x01;
  pattern[1] = char(0xAC);
  pattern[2] = 0x10;
  b += pattern;
  for (uint32_t i = 0; i < sampleWords * 2; ++i) b.push_back(char((i / 16) % 2 ? 90 : -90));
  return b;
}

inline int OpenFdCount() {
  int count = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d) != nullptr) ++count;
    ::closedir(d);
  }
  return count;
}

// Records what the fades hand over. The engine may call it on its own
// threads, hence the lock.
class RecordingSink : public FadeActionSink {
 public:
  struct Item {
    int type;
    FlexibleParmMap params;
  };
  void PushFront(int type, const FlexibleParmMap& params) override {
    std::lock_guard<std::mutex> g(mutex_);
    items_.insert(items_.begin(), Item{type, params});
  }
  void Wake() override {
    std::lock_guard<std::mutex> g(mutex_);
    ++wakes_;
  }
  // The queue from its front.
  std::vector<int> Types() const {
    std::lock_guard<std::mutex> g(mutex_);
    std::vector<int> t;
    for (const Item& i : items_) t.push_back(i.type);
    return t;
  }
  std::vector<Item> Items() const {
    std::lock_guard<std::mutex> g(mutex_);
    return items_;
  }
  int Wakes() const {
    std::lock_guard<std::mutex> g(mutex_);
    return wakes_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Item> items_;
  int wakes_ = 0;
};

// A player on the default device under the manual clock.
class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    audiolib::testing::SetManualClock(true);
    player = std::make_unique<BassPlayer>();
    player->Setup(nullptr);
    ASSERT_TRUE(player->Init(-1, 44100, 2, false));
  }
  void TearDown() override { player.reset(); }

  // Renders output in steps of at most a second.
  static void Advance(double seconds) {
    uint64_t frames = static_cast<uint64_t>(seconds * 44100 + 0.5);
    while (frames > 0) {
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(frames, 44100));
      ASSERT_TRUE(audiolib::testing::AdvanceOutput(n));
      frames -= n;
    }
  }

  std::wstring WriteWav(const std::string& name, double seconds, int16_t value = 16384) {
    return W(dir.Write(name, MakeWav(static_cast<uint32_t>(seconds * 44100), 2, 44100, value)));
  }

  BassStream& Current() { return *player->GetCurrentStream(); }

  testsupport::TempDir dir;
  std::unique_ptr<BassPlayer> player;
};

}  // namespace playertest
