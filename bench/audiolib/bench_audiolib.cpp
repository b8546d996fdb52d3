// Prints the audio library's figures on 10-minute 44.1 kHz stereo files made
// at start (WAV by our own writer, FLAC and MP3 by the ffmpeg tool), best of
// three runs, warm cache:
//  - a decode channel read in peak-scanner blocks, against
//    "ffmpeg -v quiet -i F -f null -" on the same file, the two alternating
//    round by round, wall and CPU time (target: <= 1.15x);
//  - open to the first output buffer holding the stream's samples (< 20 ms);
//  - seek to sound on a playing channel, 20 seeks (< 25 ms), also on a
//    5-minute 8-channel module of looped noise beside a bare libopenmpt
//    seek (a module seek renders from the nearest instance up to the
//    target): the first seek at the open and 0.5, 1 and 2 s after it,
//    seeks back to back from the open, and once every instance is parked;
//  - the same two on the real-time null device, median and max of 20
//    (open: max < 20 ms, median < 10 ms; seek: max < 25 ms), beside a bare
//    libav open and first decoded frame, and a bare libav seek and decode
//    up to the target, alternating; on 3-minute files whose even seconds
//    sound and odd seconds are silent, so the first buffer of the new
//    place is the first one that sounds;
//  - CPU with one file playing on the real-time null device (< 2 %), beside
//    the idle engine's;
//  - FFT reads of 2,048 and 4,096 values (< 0.2 ms);
//  - a 16-minute module's open to play on the calling thread (< 20 ms),
//    beside libopenmpt's own load, and when its pre-scan's length arrives.
// "bench_audiolib mod" prints the module seeks only, "bench_audiolib open"
// the long module's open only.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_ext.h>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include "platform/audiolib/AudioLib.h"
#include "platform/audiolib/Dsp.h"
#include "platform/audiolib/Testing.h"
#include "platform/audiolib/TrackerTesting.h"
#include "audiolib/TimeToSound.h"

using namespace audiolib;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint64_t kFrames = uint64_t(kRate) * 600;

double Since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Sound in every second, or (gated) only in the even ones.
enum class Gate { Off, OddSecondsSilent };

void WriteWav(const std::string& path, uint64_t frames = kFrames, Gate gate = Gate::Off) {
  std::ofstream out(path, std::ios::binary);
  auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  uint32_t data = uint32_t(frames * 4);
  out.write("RIFF", 4);
  put32(36 + data);
  out.write("WAVEfmt ", 8);
  put32(16);
  put16(1);
  put16(2);
  put32(kRate);
  put32(kRate * 4);
  put16(4);
  put16(16);
  out.write("data", 4);
  put32(data);
  std::mt19937 rng(1);
  std::vector<int16_t> block(2 * 4096);
  for (uint64_t f = 0; f < frames; f += 4096) {
    size_t n = size_t(std::min<uint64_t>(4096, frames - f));
    for (size_t i = 0; i < n; ++i) {
      double t = double(f + i) / kRate;
      double v = 0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 1375 * t) +
                 0.05 * (double(rng() % 2001) / 1000.0 - 1.0);
      if (gate == Gate::OddSecondsSilent && (uint64_t(t) & 1)) v = 0;
      block[i * 2] = block[i * 2 + 1] = int16_t(v * 32767);
    }
    out.write(reinterpret_cast<const char*>(block.data()), long(n * 4));
  }
}

// An 8-channel module of about 5 minutes: 40 patterns at speed 6 (64 rows
// of 0.12 s), every channel playing a looped noise sample throughout; 128
// patterns make about 16 minutes.
void WriteMod(const std::string& path, int kPatterns = 40) {
  constexpr uint32_t kWords = 4000;
  constexpr int kChannels = 8;
  std::string m(20, '\0');
  for (int i = 0; i < 31; ++i) {
    std::string s(30, '\0');
    if (i < 2) {
      s[22] = s[28] = char(kWords >> 8);
      s[23] = s[29] = char(kWords & 0xFF);
      s[25] = 48;
    }
    m += s;
  }
  m += char(kPatterns);
  m += char(127);
  std::string orders(128, '\0');
  for (int i = 0; i < kPatterns; ++i) orders[size_t(i)] = char(i);
  m += orders + "8CHN";
  for (int p = 0; p < kPatterns; ++p) {
    std::string pattern(64 * kChannels * 4, '\0');
    for (int row = 0; row < 64; row += 4) {
      for (int ch = 0; ch < kChannels; ++ch) {
        size_t at = size_t((row * kChannels + ch) * 4);
        int period = 200 + (row * 7 + ch * 31 + p * 13) % 500;
        pattern[at] = char(period >> 8);
        pattern[at + 1] = char(period & 0xFF);
        pattern[at + 2] = char((1 + (ch + row) % 2) << 4);
      }
    }
    m += pattern;
  }
  std::mt19937 rng(3);
  for (uint32_t i = 0; i < 2 * kWords * 2; ++i) m += char(rng());
  std::ofstream(path, std::ios::binary) << m;
}

struct Fd {
  int fd;
};
void FdClose(void* u) { close(static_cast<Fd*>(u)->fd); }
uint64_t FdLength(void* u) {
  struct stat st;
  return fstat(static_cast<Fd*>(u)->fd, &st) == 0 ? uint64_t(st.st_size) : 0;
}
uint32_t FdRead(void* b, uint32_t n, void* u) {
  ssize_t r = read(static_cast<Fd*>(u)->fd, b, n);
  return r < 0 ? kDataFailed : uint32_t(r);
}
bool FdSeek(uint64_t o, void* u) { return lseek(static_cast<Fd*>(u)->fd, off_t(o), SEEK_SET) >= 0; }
const FileProcs kProcs{&FdClose, &FdLength, &FdRead, &FdSeek};

Handle Open(const std::string& path, uint32_t flags, Fd& fd) {
  fd.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return StreamCreateFileUser(0, flags, kProcs, &fd);
}

double DecodeSeconds(const std::string& path) {
  Fd fd;
  auto t = Clock::now();
  Handle h = Open(path, kDecode, fd);
  if (!h) return -1;
  // Peak-scanner blocks: 60 points a second of the length's duration.
  uint64_t frames =
      std::max<uint64_t>(2, uint64_t(double(ChannelGetLength(h, 0)) / (4.0 * kRate) * 60));
  std::vector<float> block(size_t(frames) * 2);
  while (ChannelGetData(h, block.data(), uint32_t(block.size() * 4) | kDataFloat) != kDataFailed) {
  }
  double s = Since(t);
  StreamFree(h);
  return s;
}

double FfmpegSeconds(const std::string& path) {
  // The tool as anyone runs it: its default threads.
  std::string cmd = "ffmpeg -v quiet -i '" + path + "' -f null - </dev/null";
  auto t = Clock::now();
  if (std::system(cmd.c_str()) != 0) return -1;
  return Since(t);
}

double ChildCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double CpuSeconds();

// Wall and CPU seconds of one side's best round.
struct Timing {
  double wall = 1e9, cpu = 1e9;
};

template <typename F>
double Best3(F f) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) best = std::min(best, f());
  return best;
}

using timetosound::Spread;
using timetosound::SoundWatch;

void PrintSpread(const std::string& name, const Spread& ours, const Spread& peer) {
  std::printf("%-5s ours median %7.2f max %7.2f ms   peer median %7.2f max %7.2f ms   ratio "
              "median %5.2f max %5.2f\n",
              name.c_str(), ours.median, ours.max, peer.median, peer.max,
              peer.median > 0 ? ours.median / peer.median : 0.0,
              peer.max > 0 ? ours.max / peer.max : 0.0);
}

// Open to the first rendered buffer that sounds, 20 times, beside a bare
// libav open and first frame; the two alternate.
void OpenToSoundRealTime(const std::string& name, const std::string& path, SoundWatch& watch) {
  std::vector<double> ours, peer;
  for (int i = -1; i < 20; ++i) {  // -1 warms up
    Fd fd;
    watch.Arm(SoundWatch::Want::Sound);
    auto t = Clock::now();
    Handle h = Open(path, 0, fd);
    bool played = h != 0 && ChannelPlay(h, false);
    Clock::time_point at;
    bool heard = played && watch.Wait(&at);
    StreamFree(h);
    timetosound::LibavFloor floor;
    auto p = Clock::now();
    bool decoded = floor.OpenToFirstFrame(path);
    double peerMs = timetosound::Ms(Clock::now() - p);
    if (!heard || !decoded) {
      std::printf("%-5s %s\n", name.c_str(), heard ? "libav could not decode" : "NO SOUND");
      return;
    }
    if (i < 0) continue;
    ours.push_back(timetosound::Ms(at - t));
    peer.push_back(peerMs);
  }
  PrintSpread(name, Spread::Of(ours), Spread::Of(peer));
}

// Seek to the first rendered buffer that sounds, 20 times on a playing
// channel, beside a bare libav seek and decode to the same place. Every
// seek starts from a silent second and lands in a sounding one.
void SeekToSoundRealTime(const std::string& name, const std::string& path, uint64_t seconds,
                         SoundWatch& watch) {
  Fd fd;
  Handle h = Open(path, 0, fd);
  timetosound::LibavFloor floor;
  if (!h || !ChannelPlay(h, false) || !floor.OpenToFirstFrame(path)) {
    std::printf("%-5s could not open\n", name.c_str());
    StreamFree(h);
    return;
  }
  std::mt19937_64 rng(7);
  std::vector<double> ours, peer;
  const uint64_t bpf = 4;
  for (int i = -1; i < 20; ++i) {
    uint64_t quiet = (rng() % (seconds / 2 - 1)) * 2 + 1;
    uint64_t loud = (rng() % (seconds / 2 - 1)) * 2;
    double at = double(loud) + 0.25 + double(rng() % 1000) / 2000.0;
    Clock::time_point when;
    watch.Arm(SoundWatch::Want::Silence);
    ChannelSetPosition(h, uint64_t((double(quiet) + 0.3) * kRate) * bpf, kPosByte);
    if (!watch.Wait(&when)) {
      std::printf("%-5s never silent\n", name.c_str());
      break;
    }
    watch.Arm(SoundWatch::Want::Sound);
    auto t = Clock::now();
    ChannelSetPosition(h, uint64_t(at * kRate) * bpf, kPosByte);
    bool heard = watch.Wait(&when);
    auto p = Clock::now();
    bool decoded = floor.SeekAndDecode(at);
    double peerMs = timetosound::Ms(Clock::now() - p);
    if (!heard || !decoded) {
      std::printf("%-5s %s\n", name.c_str(), heard ? "libav could not seek" : "NO SOUND");
      break;
    }
    if (i < 0) continue;
    ours.push_back(timetosound::Ms(when - t));
    peer.push_back(peerMs);
  }
  StreamFree(h);
  if (ours.size() == 20) PrintSpread(name, Spread::Of(ours), Spread::Of(peer));
}

bool HasSignal(const std::vector<float>& v) {
  return std::any_of(v.begin(), v.end(), [](float x) { return std::fabs(x) > 1e-4f; });
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Median and worst of a set of times in milliseconds.
Spread SpreadOf(std::vector<double> ms) { return Spread::Of(std::move(ms)); }

// Module seek to sound on a playing channel, beside the peer on the same
// targets: a bare libopenmpt module jumping to the time (its own seek, not
// sample-exact) and rendering the same first buffer.
struct ModuleSeekTimes {
  std::vector<double> ours, oursCpu, theirs;
  bool sound = true;
};

void SeekModuleOnce(Handle h, openmpt_module* peer, uint64_t pos, ModuleSeekTimes& times) {
  std::vector<float> buffer(441 * 2);
  audiolib::testing::TakeCapturedOutput();
  double cpu = ThreadCpuSeconds();
  auto t = Clock::now();
  ChannelSetPosition(h, pos, 0);
  audiolib::testing::AdvanceOutput(441);
  times.ours.push_back(Since(t) * 1000);
  times.oursCpu.push_back((ThreadCpuSeconds() - cpu) * 1000);
  times.sound = times.sound && HasSignal(audiolib::testing::TakeCapturedOutput());
  t = Clock::now();
  openmpt_module_set_position_seconds(peer, double(pos / 4) / kRate);
  openmpt_module_read_interleaved_float_stereo(peer, kRate, 441, buffer.data());
  times.theirs.push_back(Since(t) * 1000);
}

void PrintModuleRow(const std::string& what, const ModuleSeekTimes& times) {
  Spread a = SpreadOf(times.ours), c = SpreadOf(times.oursCpu), b = SpreadOf(times.theirs);
  std::printf("%-28s %8.2f %8.2f %8.2f %8.2f %8.3f %8.3f %7.1f %7.1f%s\n", what.c_str(), a.median,
              a.max, c.median, c.max, b.median, b.max, a.median / b.median, a.max / b.max,
              times.sound ? "" : "   NO SOUND");
}

uint64_t RandomTarget(std::mt19937_64& rng, uint64_t length) {
  return (rng() % (length / 4 - kRate)) * 4;
}

Handle PlayModule(const std::string& path) {
  Handle h = MusicLoad(std::wstring(path.begin(), path.end()), 0, 0, kMusicRampS, 0);
  ChannelPlay(h, false);
  audiolib::testing::AdvanceOutput(441);
  return h;
}

// 20 seeks forward and backward anywhere in the song on one channel: back
// to back from right after the open (the builders fill the places
// meanwhile), or once every place is filled, back to back and as clicks
// come (0.3 s apart, which leaves the builders time to refill the places
// the seeks took).
void PrintModuleSeeks(const char* what, Handle h, openmpt_module* peer, uint64_t length,
                      uint64_t seed, double pause = 0) {
  std::mt19937_64 rng(seed);
  ModuleSeekTimes times;
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::duration<double>(pause));
    SeekModuleOnce(h, peer, RandomTarget(rng, length), times);
  }
  PrintModuleRow(what, times);
}

// One seek on a freshly opened module, a while after its open: the first
// seek a user makes, while the places are still being filled.
void PrintFirstSeeks(const std::string& path, openmpt_module* peer, uint64_t length,
                     double after, int rounds) {
  std::mt19937_64 rng(uint64_t(after * 1000) + 5);
  ModuleSeekTimes times;
  for (int i = 0; i < rounds; ++i) {
    Handle h = PlayModule(path);
    std::this_thread::sleep_for(std::chrono::duration<double>(after));
    SeekModuleOnce(h, peer, RandomTarget(rng, length), times);
    MusicFree(h);
  }
  char what[64];
  std::snprintf(what, sizeof what, "first seek, %.1f s after open", after);
  PrintModuleRow(what, times);
}

// The floor of a seek that renders from the start: one bare instance with
// the same settings rendering 60 s of the song, aloud or quietly (every
// channel's volume at 0, as a ProTracker module's skip renders).
double RenderMsPerSongSecond(const std::string& bytes, bool quiet) {
  openmpt_module_ext* ext = openmpt_module_ext_create_from_memory(
      bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  openmpt_module* mod = openmpt_module_ext_get_module(ext);
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH, -1);
  openmpt_module_ext_interface_interactive interactive{};
  openmpt_module_ext_get_interface(ext, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE, &interactive,
                                   sizeof interactive);
  for (int32_t ch = 0; quiet && ch < openmpt_module_get_num_channels(mod); ++ch) {
    interactive.set_channel_volume(ext, ch, 0.0);
  }
  std::vector<float> buffer(4096 * 2);
  auto t = Clock::now();
  for (uint64_t done = 0; done < 60ull * kRate; done += 4096) {
    openmpt_module_read_interleaved_float_stereo(mod, kRate, 4096, buffer.data());
  }
  double ms = Since(t) * 1000 / 60;
  openmpt_module_ext_destroy(ext);
  return ms;
}

void ModuleSeeks(const std::string& path) {
  std::printf(
      "\nMOD seek to sound, ms (target < 25 ms; peer: bare libopenmpt set_position_seconds + read)\n"
      "(cpu: the seeking thread's own CPU time, which a busy machine does not stretch)\n"
      "%-28s %8s %8s %8s %8s %8s %8s %7s %7s\n",
      "", "median", "worst", "cpu med", "cpu max", "peer med", "peer max", "ratio", "ratio");
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  openmpt_module* peer = openmpt_module_create_from_memory2(
      bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  Handle h = PlayModule(path);
  if (h == 0 || peer == nullptr) {
    std::printf("could not load the module\n");
    return;
  }
  openmpt_module_set_render_param(peer, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH, -1);
  uint64_t length = ChannelGetLength(h, 0);
  MusicFree(h);
  PrintFirstSeeks(path, peer, length, 0, 20);
  PrintFirstSeeks(path, peer, length, 0.5, 10);
  PrintFirstSeeks(path, peer, length, 1, 10);
  PrintFirstSeeks(path, peer, length, 2, 10);

  h = PlayModule(path);
  auto opened = Clock::now();
  PrintModuleSeeks("20 back to back from open", h, peer, length, 7);
  while (!audiolib::testing::ModuleShelvesFull()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  double built = Since(opened);
  PrintModuleSeeks("all parked, at once", h, peer, length, 8);
  PrintModuleSeeks("all parked, 0.3 s apart", h, peer, length, 9, 0.3);
  const double aloud = RenderMsPerSongSecond(bytes, false);
  const double quiet = RenderMsPerSongSecond(bytes, true);
  const double seconds = double(length) / (4.0 * kRate);
  std::printf(
      "(%.0f s module; every instance parked %.1f s after the open, at low priority;\n"
      " one instance renders a song second in %.2f ms aloud, %.2f ms quietly: the floor of a\n"
      " seek from the start is %.0f ms to the middle, %.0f ms to the end)\n",
      seconds, built, aloud, quiet, quiet * seconds / 2, quiet * seconds);
  openmpt_module_destroy(peer);
  MusicFree(h);
}

// A long module's open on the thread that asks for it, as a focus on its
// row opens it to play (the flags the player uses, with the pre-scan): ours
// beside libopenmpt's own load of the same bytes, the floor any open has.
// The two alternate which goes first in every round; best of 7 after a
// warm-up. Then how long the pre-scan takes behind the open until the
// channel has the counted length.
void LongModuleOpen(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  const uint32_t flags = kPrescan | kMusicRampS | kMusicStopBack | kMusicPosReset | kMusicSinc;
  const std::wstring wide(path.begin(), path.end());
  auto ours = [&] {
    auto t = Clock::now();
    Handle h = MusicLoad(wide, 0, 0, flags, kRate);
    const double ms = Since(t) * 1000;
    MusicFree(h);
    return ms;
  };
  auto peer = [&] {
    auto t = Clock::now();
    openmpt_module* m = openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), &openmpt_log_func_silent, nullptr, &openmpt_error_func_ignore,
        nullptr, nullptr, nullptr, nullptr);
    const double ms = Since(t) * 1000;
    openmpt_module_destroy(m);
    return ms;
  };
  double bestOurs = 1e9, bestPeer = 1e9;
  for (int round = -1; round < 7; ++round) {
    double a, b;
    if (round % 2 == 0) {
      a = ours();
      b = peer();
    } else {
      b = peer();
      a = ours();
    }
    if (round < 0) continue;
    bestOurs = std::min(bestOurs, a);
    bestPeer = std::min(bestPeer, b);
  }
  double load[3] = {};
  getloadavg(load, 3);
  std::printf(
      "%-40s ours %8.2f ms   peer %8.2f ms   ratio %5.2f (goal: ours <= 20 ms)   "
      "[peer: libopenmpt load of the same bytes]   load %.2f\n",
      "long module open (16 min, 8 ch)", bestOurs, bestPeer, bestPeer > 0 ? bestOurs / bestPeer : 0.0,
      load[0]);

  auto t = Clock::now();
  Handle h = MusicLoad(wide, 0, 0, flags, kRate);
  const uint64_t provisional = ChannelGetLength(h, kPosByte);
  while (ChannelGetLength(h, kPosByte) == provisional && Since(t) < 30) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::printf("  its length, %.1f s at the open, counted %.1f s, %.0f ms after the open\n",
              ChannelBytes2Seconds(h, provisional),
              ChannelBytes2Seconds(h, ChannelGetLength(h, kPosByte)), Since(t) * 1000);
  MusicFree(h);
  // What the open cost while it counted first: a decode open still does
  // (the peak scan, on its own thread, needs the length before its points).
  t = Clock::now();
  h = MusicLoad(wide, 0, 0, flags | kDecode, kRate);
  std::printf("  a decode open, which counts before it returns: %.0f ms\n", Since(t) * 1000);
  MusicFree(h);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = (std::filesystem::temp_directory_path() / "qva-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) return 1;
  std::string mod = dir + "/five.mod";
  WriteMod(mod);
  if (argc > 1 && std::string(argv[1]) == "open") {
    // Only the long module's open.
    std::string sixteen = dir + "/sixteen.mod";
    WriteMod(sixteen, 128);
    audiolib::testing::SetManualClock(true);
    Init(0, kRate, 0, nullptr);
    LongModuleOpen(sixteen);
    Free();
    std::filesystem::remove_all(dir);
    return 0;
  }
  if (argc > 1 && std::string(argv[1]) == "mod") {
    // Only the module seeks.
    audiolib::testing::SetManualClock(true);
    Init(0, kRate, 0, nullptr);
    ModuleSeeks(mod);
    Free();
    std::filesystem::remove_all(dir);
    return 0;
  }
  std::printf("making 10-minute files in %s\n", dir.c_str());
  std::string wav = dir + "/ten.wav", flac = dir + "/ten.flac", mp3 = dir + "/ten.mp3";
  WriteWav(wav);
  bool haveFfmpeg = std::system("ffmpeg -version >/dev/null 2>&1") == 0;
  std::vector<std::pair<std::string, std::string>> files = {{"WAV", wav}};
  if (haveFfmpeg) {
    std::system(("ffmpeg -v quiet -y -i '" + wav + "' -c:a flac '" + flac + "'").c_str());
    std::system(
        ("ffmpeg -v quiet -y -i '" + wav + "' -c:a libmp3lame -b:a 192k '" + mp3 + "'").c_str());
    files.push_back({"FLAC", flac});
    files.push_back({"MP3", mp3});
  } else {
    std::printf("no ffmpeg tool: FLAC and MP3 figures skipped\n");
  }

  audiolib::testing::SetManualClock(true);
  Init(0, kRate, 0, nullptr);
  std::string plugin = std::string(QVA_BENCH_PLUGIN_DIR) + "/bass_flac.so";
  PluginLoad(std::wstring(plugin.begin(), plugin.end()), kUnicode);

  // Ours and the tool alternate within every round (one warm-up, best of
  // three); CPU seconds beside wall seconds, the tool's from its process.
  std::printf(
      "\n%-5s %10s %10s %10s %10s %7s   (decode; ratio = ours / ffmpeg wall, goal <= 1.15)\n", "",
      "ours s", "ours cpu", "ffmpeg s", "ffm cpu", "ratio");
  for (auto& [name, path] : files) {
    Timing ours, theirs;
    for (int round = -1; round < 3; ++round) {
      double cpu = CpuSeconds();
      double wall = DecodeSeconds(path);
      double oursCpu = CpuSeconds() - cpu;
      double childCpu = ChildCpuSeconds();
      double peerWall = haveFfmpeg ? FfmpegSeconds(path) : -1;
      double peerCpu = ChildCpuSeconds() - childCpu;
      if (round < 0) continue;
      ours.wall = std::min(ours.wall, wall);
      ours.cpu = std::min(ours.cpu, oursCpu);
      theirs.wall = std::min(theirs.wall, peerWall);
      theirs.cpu = std::min(theirs.cpu, peerCpu);
    }
    std::printf("%-5s %10.3f %10.3f %10.3f %10.3f %7.2f\n", name.c_str(), ours.wall, ours.cpu,
                theirs.wall, theirs.cpu, theirs.wall > 0 ? ours.wall / theirs.wall : 0.0);
  }

  std::printf("\n%-5s %14s   (open to first output buffer, target < 20 ms)\n", "", "ms");
  for (auto& [name, path] : files) {
    double best = Best3([&] {
      Fd fd;
      auto t = Clock::now();
      Handle h = Open(path, 0, fd);
      ChannelPlay(h, false);
      audiolib::testing::AdvanceOutput(441);
      double ms = Since(t) * 1000;
      if (!HasSignal(audiolib::testing::TakeCapturedOutput())) ms = -1;
      StreamFree(h);
      return ms;
    });
    std::printf("%-5s %14.2f\n", name.c_str(), best);
  }

  std::printf("\n%-5s %10s %10s   (seek to sound, 20 seeks, target < 25 ms)\n", "", "median ms",
              "max ms");
  for (auto& [name, path] : files) {
    Fd fd;
    Handle h = Open(path, 0, fd);
    ChannelPlay(h, false);
    audiolib::testing::AdvanceOutput(441);
    uint64_t length = ChannelGetLength(h, 0);
    std::mt19937_64 rng(7);
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
      uint64_t pos = (rng() % (length / 4 - kRate)) * 4;
      audiolib::testing::TakeCapturedOutput();
      auto t = Clock::now();
      ChannelSetPosition(h, pos, 0);
      audiolib::testing::AdvanceOutput(441);
      times.push_back(Since(t) * 1000);
    }
    std::sort(times.begin(), times.end());
    std::printf("%-5s %10.2f %10.2f\n", name.c_str(), times[times.size() / 2], times.back());
    StreamFree(h);
  }
  ModuleSeeks(mod);
  {
    std::printf("\n");
    std::string sixteen = dir + "/sixteen.mod";
    WriteMod(sixteen, 128);
    LongModuleOpen(sixteen);
  }

  std::printf("\n%-5s %10s %10s %7s   (FFT read, target < 0.2 ms, ratio goal <= 1.5)\n", "",
              "ours ms", "bare ms", "ratio");
  {
    Fd fd;
    Handle h = Open(wav, 0, fd);
    ChannelPlay(h, false);
    audiolib::testing::AdvanceOutput(kRate);
    std::vector<float> fft(4096);
    // Beside it the floor: a bare real FFT with a Hann window over the same
    // number of samples, the two alternating, best of five rounds of 1,000.
    for (uint32_t k : {4u, 5u}) {
      const int n = int(256u << k);
      AVTXContext* tx = nullptr;
      av_tx_fn fn = nullptr;
      float scale = 1.0f;
      av_tx_init(&tx, &fn, AV_TX_FLOAT_RDFT, 0, n, &scale, 0);
      float* in = static_cast<float*>(av_malloc_array(size_t(n) + 2, sizeof(float)));
      auto* out =
          static_cast<AVComplexFloat*>(av_malloc_array(size_t(n) / 2 + 1, sizeof(AVComplexFloat)));
      std::vector<float> window(static_cast<size_t>(n));
      std::vector<float> samples(static_cast<size_t>(n) * 2, 0.25f);
      for (int i = 0; i < n; ++i) window[size_t(i)] = float(0.5 - 0.5 * std::cos(2 * M_PI * i / n));
      double ours = 1e9, bare = 1e9;
      for (int round = -1; round < 5; ++round) {
        double a = 0;
        auto runOurs = [&] {
          const auto t0 = Clock::now();
          for (int i = 0; i < 1000; ++i) ChannelGetData(h, fft.data(), kDataFft256 + k);
          a = Since(t0);
        };
        if (round % 2 == 0) runOurs();  // odd rounds run the floor first
        auto t = Clock::now();
        for (int i = 0; i < 1000; ++i) {
          for (int j = 0; j < n; ++j)
            in[j] =
                (samples[size_t(j) * 2] + samples[size_t(j) * 2 + 1]) * 0.5f * window[size_t(j)];
          fn(tx, out, in, sizeof(float));
          // The same magnitude loop as ours (vector square roots).
          audiolib::detail::Magnitudes(reinterpret_cast<const audiolib::detail::ComplexBin*>(out),
                                       size_t(n) / 2, 2.0f / float(n), fft.data());
        }
        double b = Since(t);
        if (round % 2 != 0) runOurs();
        if (round < 0) continue;
        ours = std::min(ours, a);
        bare = std::min(bare, b);
      }
      std::printf("%5u %10.4f %10.4f %7.2f\n", 128u << k, ours, bare, ours / bare);
      av_freep(&in);
      av_freep(&out);
      av_tx_uninit(&tx);
    }
    StreamFree(h);
  }
  Free();
  audiolib::testing::SetManualClock(false);

  Init(0, kRate, 0, nullptr);
  {
    // Three minutes, sound in the even seconds only.
    constexpr uint64_t kGatedSeconds = 180;
    std::string gwav = dir + "/gated.wav";
    WriteWav(gwav, kGatedSeconds * kRate, Gate::OddSecondsSilent);
    std::vector<std::pair<std::string, std::string>> gated = {{"WAV", gwav}};
    if (haveFfmpeg) {
      for (auto [name, codec] : {std::pair<std::string, std::string>{"FLAC", "flac"},
                                 {"MP3", "libmp3lame -b:a 192k"}}) {
        std::string out = dir + "/gated." + (name == "FLAC" ? "flac" : "mp3");
        std::system(("ffmpeg -v quiet -y -i '" + gwav + "' -c:a " + codec + " '" + out + "'")
                        .c_str());
        gated.push_back({name, out});
      }
    }
    SoundWatch watch;
    std::printf(
        "\nopen to first sounding buffer, real-time null device, 20 opens "
        "(goal max < 20 ms, median < 10 ms); peer: bare libav open + first frame\n");
    for (auto& [name, path] : gated) OpenToSoundRealTime(name, path, watch);
    std::printf(
        "\nseek to first sounding buffer, playing, real-time null device, 20 seeks "
        "(goal max < 25 ms); peer: bare libav seek + decode to the target\n");
    for (auto& [name, path] : gated) SeekToSoundRealTime(name, path, kGatedSeconds, watch);
  }

  std::printf("\n%-5s %10s   (CPU while playing on the null device, target < 2 %%)\n", "",
              "% core");
  {
    // The floor of the figures below: the device and the engine's threads
    // running with nothing to play.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double cpu = CpuSeconds();
    auto t = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::printf("idle  %10.2f\n", (CpuSeconds() - cpu) / Since(t) * 100);
  }
  for (auto& [name, path] : files) {
    if (name == "WAV") continue;
    Fd fd;
    Handle h = Open(path, 0, fd);
    ChannelPlay(h, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double cpu = CpuSeconds();
    auto t = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    std::printf("%-5s %10.2f\n", name.c_str(), (CpuSeconds() - cpu) / Since(t) * 100);
    StreamFree(h);
  }
  Free();
  PluginFree(0);
  std::filesystem::remove_all(dir);
  return 0;
}
