// Figures for the scanners. Each benchmark times our work and, where there
// is one, the peer command on the same data in the same run, and prints
// their ratio as a counter ("ratio" = ours / peer).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "AudioFixtures.h"
#include "audio/AppMessagePoster.h"
#include "audio/FolderThread.h"
#include "audio/PeakCacheEntry.h"
#include "audio/PeakThread.h"
#include "core/Hashing.h"
#include "core/TextCodec.h"
#include "platform/audiolib/AudioLib.h"
#include "storage/CacheStorages.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

class NullPoster : public AppMessagePoster {
 public:
  void Post(uint32_t, uintptr_t, intptr_t) override {}
};
class NullView : public FileListViewSink {
 public:
  void BeginUpdate() override {}
  void Clear() override {}
  void SetRootNodeCount(uint32_t) override {}
  void EndUpdate() override {}
};

// Removed with everything in it when the program ends.
struct BenchRoot {
  std::string path =
      (fs::temp_directory_path() / ("qv_bench_scanners_" + std::to_string(getpid()))).string();
  BenchRoot() { fs::create_directories(path); }
  ~BenchRoot() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const std::string& Root() {
  static BenchRoot root;
  return root.path;
}

std::string MakeFolder(int files) {
  const std::string dir = Root() + "/list" + std::to_string(files);
  if (fs::exists(dir)) return dir;
  fs::create_directories(dir);
  const std::string wav = fixtures::MakeWav(8000, 1, 16, 64, [](uint64_t, uint32_t) { return 0; });
  for (int i = 0; i < files; ++i) {
    std::ofstream(dir + "/track " + std::to_string(i) + (i % 2 ? ".mp3" : ".wav")) << wav;
  }
  return dir;
}

Database::UserContentStorage& UserContent() {
  static Database::UserContentStorage* storage = [] {
    auto* s = new Database::UserContentStorage();
    s->Open(text::FileNameToWide(Root() + "/db/"));
    return s;
  }();
  return *storage;
}

FolderThreadDeps ListerDeps(SharedFileList& list, NullView& view, NullPoster& poster) {
  FolderThreadDeps d;
  d.fileList = &list;
  d.view = &view;
  d.poster = &poster;
  d.synchronize = [](const std::function<void()>& fn) {
    fn();
    return true;
  };
  d.userFlags = [](uint64_t cid) {
    return static_cast<uint32_t>(UserContent().GetItemFlags(cid, 0));
  };
  return d;
}

double TimeFind(const std::string& dir) {
  const std::string cmd = "find '" + dir + "' -maxdepth 1 -type f -printf '%s %T@\\n' > /dev/null";
  const auto a = Clock::now();
  if (std::system(cmd.c_str()) != 0) return 0;
  return Seconds(a, Clock::now());
}

void BM_ListFolder(benchmark::State& state) {
  const std::string dir = MakeFolder(static_cast<int>(state.range(0)));
  SharedFileList list;
  NullView view;
  NullPoster poster;
  TFolderThread t(ListerDeps(list, view, poster));
  double ours = 0, peer = 0;
  for (auto _ : state) {
    const auto a = Clock::now();
    t.Abort();
    t.ResetCounters();
    t.QueueFolder(text::FileNameToWide(dir), 0, true);
    t.SignalStart();
    t.RunPendingJob();
    ours += Seconds(a, Clock::now());
    state.PauseTiming();
    peer += TimeFind(dir);
    state.ResumeTiming();
  }
  state.counters["rows"] = list.RowCount();
  state.counters["find_ms"] = peer * 1000 / state.iterations();
  state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}
BENCHMARK(BM_ListFolder)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// From Abort on the main thread to the end of the job on the lister's.
void BM_ListerAbortLatency(benchmark::State& state) {
  const std::string dir = MakeFolder(100000);
  SharedFileList list;
  NullView view;
  NullPoster poster;
  FolderThreadDeps d = ListerDeps(list, view, poster);
  std::atomic<int> seen{0};
  d.onEntry = [&](const std::wstring&) { seen.fetch_add(1); };
  TFolderThread t(d);
  double worst = 0;
  for (auto _ : state) {
    seen = 0;
    t.Abort();
    t.ResetCounters();
    t.QueueFolder(text::FileNameToWide(dir), 0, true);
    t.SignalStart();
    Clock::time_point aborted;
    std::thread job([&] { t.RunPendingJob(); });
    while (seen.load() < 20000) std::this_thread::yield();
    aborted = Clock::now();
    t.Abort();
    job.join();
    const double latency = Seconds(aborted, Clock::now());
    worst = std::max(worst, latency);
    state.SetIterationTime(latency);
  }
  state.counters["worst_ms"] = worst * 1000;
}
BENCHMARK(BM_ListerAbortLatency)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// A cached 735-point stereo entry: stat, read, parse, publish.
void BM_LoadCachedEntry(benchmark::State& state) {
  static Database::WaveformStorage wave;
  if (!wave.IsOpen()) wave.Open(text::FileNameToWide(Root() + "/db/"));
  const std::string file = Root() + "/cached.wav";
  std::ofstream(file) << "x";
  const std::wstring wfile = text::FileNameToWide(file);
  const uint64_t cid = hashing::MakePathKey(wfile);
  PeakScanResult r;
  r.state = kPeakStateDone;
  r.channels = 2;
  for (int i = 0; i < 735; ++i) {
    peakDataItem_t p;
    p.Reset();
    p.position = i / 735.0f;
    p.max[0] = p.max[1] = 0.5f;
    r.points.push_back(p);
  }
  ChunkData blob;
  PeakCacheEntry::Build(r, 1000000, false, blob);
  Database::FileStat st;
  st.Read(wfile);
  wave.WritePeaks(cid, blob.data.data(), blob.data.size(), st);
  GetGlobalEvent(kEventPeakCacheOn).Set();

  class NoDecoder : public PeakDecoder {
   public:
    bool SelectNullDevice() override { return true; }
    uint32_t OpenStream(const std::wstring&, uint32_t) override { return 0; }
    uint32_t LoadMusic(const std::wstring&, uint32_t, uint32_t) override { return 0; }
    bool GetInfo(uint32_t, PeakChannelInfo&) override { return false; }
    uint64_t GetLength(uint32_t) override { return kInvalid; }
    uint64_t GetDecodePosition(uint32_t) override { return kInvalid; }
    bool GetAttribute(uint32_t, uint32_t, float&) override { return false; }
    bool SetAttribute(uint32_t, uint32_t, float) override { return false; }
    uint32_t SetSync(uint32_t, uint32_t, uint64_t, PeakSyncProc, void*) override { return 0; }
    uint32_t GetData(uint32_t, void*, uint32_t) override { return 0; }
    void Free(uint32_t, bool) override {}
  } decoder;
  PeakResults shared;
  NullPoster poster;
  PeakThreadDeps d;
  d.decoder = &decoder;
  d.cache = &wave;
  d.poster = &poster;
  d.results = &shared;
  TPeakThread t(d);
  double bare = 0;
  for (auto _ : state) {
    if (!t.LoadPeakFile(wfile, cid)) state.SkipWithError("entry not served");
    state.PauseTiming();
    t.PruneResults(0);  // forget it, so the next load reads the storage again
    const auto a = Clock::now();
    std::vector<unsigned char> bytes;
    wave.ReadPeaks(cid, st, bytes);
    bare += Seconds(a, Clock::now());
    state.ResumeTiming();
  }
  state.counters["bare_select_us"] = bare * 1e6 / state.iterations();
}
BENCHMARK(BM_LoadCachedEntry)->Unit(benchmark::kMicrosecond)->UseRealTime();

struct EngineScope {
  EngineScope() {
    qva::Init(0, 44100, 0, nullptr);
#ifdef QV_BENCH_PLUGIN_DIR
    // FLAC and the other plug-in formats decode only with their plug-ins.
    for (const auto& e : fs::directory_iterator(QV_BENCH_PLUGIN_DIR))
      if (e.path().extension() == ".so")
        qva::PluginLoad(text::FileNameToWide(e.path().string()), 0);
#endif
  }
  ~EngineScope() { qva::Free(); }
};

// Ten minutes of 44.1 kHz stereo, decoded into peaks (cache off), against
// ffmpeg decoding the same file to nothing, and the bare decode loop.
void BM_PeakScan(benchmark::State& state, const char* muxer, const char* encoder, const char* ext) {
  const std::string file = Root() + "/long." + ext;
  if (!fs::exists(file)) {
    std::string reason;
    if (!fixtures::Encode(
            file, muxer, encoder, 44100, 2, 44100ull * 600,
            [](uint64_t f, uint32_t c) { return fixtures::Sine(f, 440 + c * 110, 44100, 0.5); },
            &reason)) {
      state.SkipWithError(reason.c_str());
      return;
    }
  }
  EngineScope engine;
  GetGlobalEvent(kEventPeakCacheOn).Reset();
  auto decoder = MakeEnginePeakDecoder();
  PeakResults shared;
  NullPoster poster;
  PeakThreadDeps d;
  d.decoder = decoder.get();
  d.poster = &poster;
  d.results = &shared;
  d.synchronize = [](const std::function<void()>& fn) {
    fn();
    return true;
  };
  d.sleep = [](std::chrono::milliseconds) {};
  TPeakThread t(d);
  t.ReadOptions();
  double ours = 0, peer = 0, bare = 0;
  const std::wstring wfile = text::FileNameToWide(file);
  for (auto _ : state) {
    const auto start = Clock::now();
    t.Enqueue(wfile, kPeakRequestRescan | kPeakRequestReset, true);
    t.ProcessNext();
    ours += Seconds(start, Clock::now());
    state.PauseTiming();
    auto a = Clock::now();
    std::system(("ffmpeg -v quiet -i '" + file + "' -f null -").c_str());
    peer += Seconds(a, Clock::now());
    a = Clock::now();
    const uint32_t h = decoder->OpenStream(wfile, 0x80200000);
    std::vector<float> buf(65536);
    while (true) {
      const uint32_t got = decoder->GetData(h, buf.data(), uint32_t(buf.size() * 4) | 0x40000000);
      if (got == 0 || got == 0xFFFFFFFF) break;
    }
    decoder->Free(h, false);
    bare += Seconds(a, Clock::now());
    state.ResumeTiming();
  }
  state.counters["ratio"] = peer > 0 ? ours / peer : 0;
  state.counters["ffmpeg_ms"] = peer * 1000 / state.iterations();
  state.counters["bare_decode_ms"] = bare * 1000 / state.iterations();
}
BENCHMARK_CAPTURE(BM_PeakScan, flac, "flac", "flac", "flac")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PeakScan, mp3, "mp3", "libmp3lame", "mp3")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

long VmRssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// 5,000 small files through the real loop: the shared map stays bounded and
// the resident size flat after the first thousand.
void BM_PeakMemory(benchmark::State& state) {
  const std::string dir = Root() + "/mem";
  fs::create_directories(dir);
  const std::string wav = fixtures::MakeWav(
      44100, 2, 16, 44100, [](uint64_t f, uint32_t) { return fixtures::Sine(f, 440, 44100); });
  EngineScope engine;
  GetGlobalEvent(kEventPeakCacheOn).Reset();
  auto decoder = MakeEnginePeakDecoder();
  PeakResults shared;
  NullPoster poster;
  PeakThreadDeps d;
  d.decoder = decoder.get();
  d.poster = &poster;
  d.results = &shared;
  d.synchronize = [](const std::function<void()>& fn) {
    fn();
    return true;
  };
  d.sleep = [](std::chrono::milliseconds) {};
  TPeakThread t(d);
  for (auto _ : state) {
    for (int i = 0; i < 5000; ++i) {
      const std::string f = dir + "/" + std::to_string(i) + ".wav";
      std::ofstream(f) << wav;
      t.Enqueue(text::FileNameToWide(f), kPeakRequestPlay | kPeakRequestReset, true);
      t.ProcessNext();
      fs::remove(f);
      if ((i + 1) % 1000 == 0) {
        size_t entries;
        {
          SharedObjectLock<PeakResultMap> lock(shared);
          entries = shared.Get().size();
        }
        std::printf("files %5d  PeakResults entries %zu  VmRSS %ld kB\n", i + 1, entries,
                    VmRssKb());
      }
    }
  }
}
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
