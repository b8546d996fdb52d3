// Figures for the scanners. Each benchmark times our work and, where there
// is one, the peer on the same data in the same run, and prints their ratio
// as a counter ("ratio" = ours / peer): the folder lister against find, the
// peak scan against ffmpeg decoding to nothing (and the engine's bare
// decode loop), a cached peak entry against its bare select, the tag scan
// (idle sleeps between passes included) beside TagLib read directly, and
// the peak scanner's memory over 5,000 files.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unordered_map>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include "AudioFixtures.h"
#include "audio/AppMessagePoster.h"
#include "audio/FolderThread.h"
#include "audio/PeakCacheEntry.h"
#include "audio/PeakThread.h"
#include "audio/TagThread.h"
#include "core/Hashing.h"
#include "core/TextCodec.h"
#include "platform/audiolib/AudioLib.h"
#include "platform/qvlib/TagFixtures.h"
#include "storage/CacheStorages.h"
#include "storage/LibraryStorage.h"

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
  // Set when a job has begun (its abort event is reset by then).
  std::atomic<bool> begun{false};
  void BeginUpdate() override { begun = true; }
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

// The user marks a few files of every listed folder and as many elsewhere,
// so the flag lookups find rows as well as miss them.
Database::UserContentStorage& UserContent() {
  static Database::UserContentStorage* storage = [] {
    auto* s = new Database::UserContentStorage();
    s->Open(text::FileNameToWide(Root() + "/db/"));
    sqlite::AutoTransaction transaction(*s);
    for (int files : {10000, 100000}) {
      const std::string dir = Root() + "/list" + std::to_string(files);
      for (int i = 0; i < files; i += 50) {
        const std::wstring path =
            text::FileNameToWide(dir + "/track " + std::to_string(i) + (i % 2 ? ".mp3" : ".wav"));
        s->InsertItem(hashing::MakePathKey(path), 0, 16, path);
        const std::wstring other = L"/elsewhere/" + std::to_wstring(files + i) + L".wav";
        s->InsertItem(hashing::MakePathKey(other), 0, 1, other);
      }
    }
    transaction.SetCommit(true);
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
    int flags = 0;
    UserContent().GetItemFlags(cid, 0, flags);
    return static_cast<uint32_t>(flags);
  };
  d.userFlagSnapshot = [](std::unordered_map<uint64_t, uint32_t>& flags) {
    UserContent().ListItemFlags(Database::UserContentStorage::kFileItem, flags);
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
  int marked = 0;
  {
    SharedObjectLock<std::deque<FileListData>> lock(list.List());
    for (const FileListData& row : list.List().Get()) marked += row.userFlags != 0;
  }
  state.counters["rows"] = list.RowCount();
  state.counters["marked"] = marked;
  state.counters["find_ms"] = peer * 1000 / state.iterations();
  state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}
BENCHMARK(BM_ListFolder)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// From Abort on the main thread to the end of the job on the lister's, the
// abort given the argument's milliseconds after the job began (an abort
// before that is one the job's start discards): early ones land in the
// directory read or the sort, later ones among the statx calls.
void BM_ListerAbortLatency(benchmark::State& state) {
  const std::string dir = MakeFolder(100000);
  SharedFileList list;
  NullView view;
  NullPoster poster;
  TFolderThread t(ListerDeps(list, view, poster));
  const auto delay = std::chrono::milliseconds(state.range(0));
  double worst = 0;
  int finished = 0;
  for (auto _ : state) {
    t.Abort();
    t.ResetCounters();
    t.QueueFolder(text::FileNameToWide(dir), 0, true);
    t.SignalStart();
    std::atomic<bool> done{false};
    view.begun = false;
    std::thread job([&] {
      t.RunPendingJob();
      done = true;
    });
    while (!view.begun) std::this_thread::yield();
    std::this_thread::sleep_for(delay);
    const Clock::time_point aborted = Clock::now();
    finished += done.load();  // the job ended before the abort came
    t.Abort();
    job.join();
    const double latency = Seconds(aborted, Clock::now());
    worst = std::max(worst, latency);
    state.SetIterationTime(latency);
  }
  state.counters["worst_ms"] = worst * 1000;
  state.counters["budget_ms"] = 5;
  state.counters["finished_first"] = finished;
}
BENCHMARK(BM_ListerAbortLatency)
    ->Arg(1)
    ->Arg(20)
    ->Arg(60)
    ->Arg(150)
    ->Arg(300)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
  // Every reading moves the clock, so that PruneResults(0) below forgets
  // the entry and each load goes to the storage again.
  d.tickCount = [] {
    static uint32_t ticks = 0;
    return ++ticks;
  };
  TPeakThread t(d);
  double bare = 0;
  for (auto _ : state) {
    if (!t.LoadPeakFile(wfile, cid)) state.SkipWithError("entry not served");
    state.PauseTiming();
    if (t.PruneResults(0) != 1) state.SkipWithError("entry not forgotten");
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

// ---- Tag scan -----------------------------------------------------------------

constexpr int kTagFiles = 2000;

// 2,000 small tagged files, half WAV, half MP3, written once.
const std::vector<std::string>& TaggedFiles() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> out;
    const std::string dir = Root() + "/tagged";
    fs::create_directories(dir);
    const std::string wav = tagfixtures::WavBytes(4410);
    const std::string mp3 = tagfixtures::Mp3Bytes(10);
    for (int i = 0; i < kTagFiles; ++i) {
      const bool isWav = i % 2 == 0;
      const std::string path = dir + "/file" + std::to_string(i) + (isWav ? ".wav" : ".mp3");
      tagfixtures::Fields f = tagfixtures::CorpusFields(i);
      f.date = std::to_string(1970 + i % 50);  // a bare year, as most taggers write it
      tagfixtures::WriteTagged(path, f, isWav ? &wav : &mp3);
      out.push_back(path);
    }
    return out;
  }();
  return files;
}

// The scanner's real loop: a pass, then the idle sleep, until the queue and
// the batch are empty. Returns the seconds from the first pass to the end
// of the last, the idle sleeps between passes included.
double RunTagScan(TTagThread& t, int& passes, double& idle) {
  using namespace std::chrono_literals;
  passes = 0;
  const auto start = Clock::now();
  while (t.RunPass()) {
    ++passes;
    if (t.BatchSize() == 0) break;
    const auto a = Clock::now();
    std::this_thread::sleep_for(100ms);
    idle += Seconds(a, Clock::now());
  }
  return Seconds(start, Clock::now());
}

// Cold: an empty library, every file read through the support library and
// written. Warm: the same files again, every row fresh. Each iteration
// starts from a new library so cold stays cold.
void BM_TagScan(benchmark::State& state) {
  const bool warm = state.range(0) != 0;
  const auto& files = TaggedFiles();
  NullPoster poster;
  int passes = 0, iteration = 0;
  double scanned = 0, idle = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string folder =
        Root() + "/lib" + std::to_string(warm) + "_" + std::to_string(iteration++) + "/";
    Database::LibraryStorage library;
    library.Open(text::FileNameToWide(folder));
    SharedFileList list;
    TagThreadDeps d;
    d.library = &library;
    d.fileList = &list;
    d.poster = &poster;
    TTagThread t(d);
    auto queueAll = [&] {
      for (const std::string& path : files) {
        const std::wstring w = text::FileNameToWide(path);
        FileListData row;
        row.SetFileInfo(L"", w, 0);
        row.cid = hashing::MakePathKey(w);
        list.Append(row);
        t.Enqueue(w, kTagRequestRow, false, 0);
      }
    };
    if (warm) {
      double ignored = 0;
      queueAll();
      RunTagScan(t, passes, ignored);
      list.Clear();
    }
    queueAll();
    state.ResumeTiming();
    const double seconds = RunTagScan(t, passes, idle);
    state.SetIterationTime(seconds);
    scanned += seconds;
    state.PauseTiming();
    library.Close();
    fs::remove_all(folder);
    state.ResumeTiming();
  }
  state.counters["files_per_s"] = kTagFiles * state.iterations() / scanned;
  // The same without the idle sleeps between passes.
  state.counters["busy_files_per_s"] = kTagFiles * state.iterations() / (scanned - idle);
  state.counters["passes"] = passes;
}
BENCHMARK(BM_TagScan)
    ->ArgName("warm")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same files read with TagLib directly: the fields the scanner asks for,
// no library, no file list, no idle.
void BM_TagLibBare(benchmark::State& state) {
  const auto& files = TaggedFiles();
  size_t sink = 0;
  for (auto _ : state) {
    for (const std::string& path : files) {
      TagLib::FileRef ref(path.c_str(), true, TagLib::AudioProperties::Average);
      if (ref.isNull()) continue;
      if (TagLib::Tag* tag = ref.tag())
        sink += tag->artist().size() + tag->album().size() + tag->title().size();
      const TagLib::PropertyMap properties = ref.file()->properties();
      for (const char* key : {"GENRE", "TRACKNUMBER", "DATE"}) {
        auto it = properties.find(key);
        if (it != properties.end() && !it->second.isEmpty()) sink += it->second.front().size();
      }
      if (const TagLib::AudioProperties* audio = ref.audioProperties())
        sink +=
            audio->lengthInSeconds() + audio->bitrate() + audio->sampleRate() + audio->channels();
    }
  }
  benchmark::DoNotOptimize(sink);
  state.counters["files_per_s"] =
      benchmark::Counter(double(kTagFiles) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TagLibBare)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
