// Media made at test time for the audio library's tests: WAV files by hand,
// other formats by encoding with the FFmpeg libraries, a small 4-channel
// tracker module, and file procedures over a descriptor or memory.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "support/WaitUntil.h"

#include "platform/audiolib/AudioLib.h"
#include "platform/audiolib/Testing.h"

namespace fixtures {

// Sample value in [-1, 1] of frame f, channel c.
using Generator = std::function<double(uint64_t f, uint32_t c)>;

// bits: 8, 16, 24 (integer PCM) or 32 (IEEE float).
std::string MakeWav(uint32_t rate, uint32_t chans, int bits, uint64_t frames, const Generator& gen);

// A 16-bit stereo ramp whose samples encode the frame index:
// left = index & 0x7FFF, right = index >> 15 (as raw 16-bit values).
std::string MakeRampWav(uint32_t rate, uint64_t frames);
// The frame index a decoded stereo float frame of the ramp stands for.
int64_t RampIndex(float left, float right);

double Sine(uint64_t f, double hz, uint32_t rate, double amplitude = 1.0);

// Deterministic white noise in [-amplitude, amplitude]: unlike a tone, no
// stretch of it repeats, so audio from a wrong position never matches.
double Noise(uint64_t f, uint32_t c, double amplitude = 0.5);

struct EncodeOptions {
  int64_t bitRate = 0;  // bit/s; 0 leaves the encoder's default
  int vbrQuality = -1;  // 0 or more: variable bit rate at this quality
  // One of the encoder's own options ("aac_pns", "0"), or none.
  const char* option = nullptr;
  const char* value = nullptr;
  // One of the muxer's own options ("rf64", "always"), or none.
  const char* muxerOption = nullptr;
  const char* muxerValue = nullptr;
  // The file's title tag, or none.
  const char* title = nullptr;
};

// Encodes frames of gen with the named muxer and encoder into path.
// Returns false with a reason when the encoder or muxer is missing.
bool Encode(const std::string& path, const std::string& muxer, const std::string& encoder,
            uint32_t rate, uint32_t chans, uint64_t frames, const Generator& gen,
            std::string* reason, const EncodeOptions& options);
bool Encode(const std::string& path, const std::string& muxer, const std::string& encoder,
            uint32_t rate, uint32_t chans, uint64_t frames, const Generator& gen,
            std::string* reason, bool vbr = false);

// A 4-channel ProTracker module, one pattern at speed 3 (60 ms a row):
// instrument 1 plays on channel 0 at rows 0, 16, 32 (two semitones higher),
// 40 (no instrument given) and 48; instrument 2 exists but never plays.
std::string MakeMod();
constexpr int kModInstrument1Rows[] = {0, 16, 32, 40, 48};
constexpr uint32_t kModFramesPerRow = 2646;  // at 44.1 kHz

// File procedures over a descriptor; counts the closes. failAfter >= 0 makes
// reads fail (EIO) once that many bytes were read.
struct FdFile {
  int fd = -1;
  int closes = 0;
  int64_t failAfter = -1;
  uint64_t readBytes = 0;
};
bool OpenFd(FdFile& file, const std::string& path);
extern const audiolib::FileProcs kFdProcs;

// Opens path as a stream with kFdProcs; the FdFile must outlive the stream.
audiolib::Handle OpenStream(FdFile& file, const std::string& path, uint32_t flags);

// The calling thread's engine error with the library's text, for failure
// messages: "error 41 (FFmpeg: Invalid data found when processing input)".
inline std::string Why() {
  const std::string text = audiolib::ErrorGetText();
  return "error " + std::to_string(audiolib::ErrorGetCode()) +
         (text.empty() ? "" : " (" + text + ")");
}

// All the samples of a decode channel as floats.
std::vector<float> DecodeAll(audiolib::Handle channel);

// Reads a whole file.
std::string ReadFile(const std::string& path);

// Which threads have begun to wait inside the library (for a channel lock
// or a running procedure), told by the library itself: a test asks whether
// a call waits without guessing it from time. One at a time.
class WaitWatch {
 public:
  WaitWatch() { audiolib::testing::SetWaitTap(&WaitWatch::Note, this); }
  ~WaitWatch() { audiolib::testing::SetWaitTap(nullptr, nullptr); }
  WaitWatch(const WaitWatch&) = delete;
  WaitWatch& operator=(const WaitWatch&) = delete;

  bool Waiting(std::thread::id thread) {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_.count(thread) != 0;
  }

 private:
  static void Note(void* user) {
    auto* self = static_cast<WaitWatch*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->waiting_.insert(std::this_thread::get_id());
  }
  std::mutex mutex_;
  std::set<std::thread::id> waiting_;
};

// Aborts the test program when a case hangs: a hang is the fault there.
class Watchdog {
 public:
  explicit Watchdog(const std::string& what, int seconds = 5)
      : what_(what), seconds_(seconds), thread_([this] { Run(); }) {}
  ~Watchdog() {
    done_ = true;
    thread_.join();
  }

 private:
  void Run() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds_);
    while (!done_) {
      if (std::chrono::steady_clock::now() > until) {
        std::fprintf(stderr, "hung for %d s: %s\n", seconds_, what_.c_str());
        std::abort();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::string what_;
  int seconds_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

using testsupport::WaitUntil;

}  // namespace fixtures
