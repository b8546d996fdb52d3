// The fade DSP's cost per frame at 44.1 kHz stereo, beside a plain gain
// multiply over the same buffers, and what that is as a share of one core
// while playing in real time.
#include <chrono>
#include <cstdio>
#include <vector>

#include "audio/FadeController.h"

using namespace audio;

using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kFramesPerBuffer = 1024;
constexpr size_t kChannels = 2;
constexpr size_t kBuffers = 20000;  // about 7.7 minutes of audio
constexpr double kRate = 44100.0;

}  // namespace

int main() {
  std::vector<float> buf(kFramesPerBuffer * kChannels);
  double checksum = 0;

  SampleFade fade;
  double bestFade = 1e30, bestGain = 1e30;
  for (int run = 0; run < 3; ++run) {
    fade.Start(false, 600.0, 44100, kChannels);  // runs for the whole loop
    auto t0 = Clock::now();
    for (size_t b = 0; b < kBuffers; ++b) {
      for (float& v : buf) v = 0.5f;
      fade.Process(buf.data(), buf.size());
      checksum += buf[0];
    }
    auto t1 = Clock::now();
    const float gain = 0.7f;
    for (size_t b = 0; b < kBuffers; ++b) {
      for (float& v : buf) v = 0.5f;
      for (float& v : buf) v *= gain;
      checksum += buf[0];
    }
    auto t2 = Clock::now();
    const double frames = double(kBuffers * kFramesPerBuffer);
    bestFade =
        std::min(bestFade, std::chrono::duration<double, std::nano>(t1 - t0).count() / frames);
    bestGain =
        std::min(bestGain, std::chrono::duration<double, std::nano>(t2 - t1).count() / frames);
    fade.Reset();
  }
  std::printf("fade DSP, 44.1 kHz stereo, %zu-frame buffers (best of 3)\n", kFramesPerBuffer);
  std::printf("  fade:          %8.2f ns/frame  = %.4f%% of one core in real time (aim < 0.5%%)\n",
              bestFade, bestFade * kRate / 1e9 * 100.0);
  std::printf("  plain gain:    %8.2f ns/frame  = %.4f%% of one core\n", bestGain,
              bestGain * kRate / 1e9 * 100.0);
  std::printf("  (checksum %g)\n", checksum);
  return 0;
}
