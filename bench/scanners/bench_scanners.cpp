// Figures for the scanners, each beside its peer on the same files in one
// run (bench/PeerCompare.h: the two alternate, best of each, the ratio on
// one line after the benchmark table):
//   listing    the folder lister against a loop of readdir + statx + reading
//              the first 4 KiB of each file (what format detection reads),
//              over 10,000 names linked to varied WAV/MP3/FLAC files
//   peak scan  ten minutes of stereo noise, against ffmpeg decoding it to
//              nothing (and the engine's bare decode loop)
//   tag scan   the scanner's passes over 10,000 names of varied files, two
//              thirds tagged, on an empty library, against a bare TagLib
//              loop (FileRef + tag() + audioProperties()), with and without
//              the idle between passes; in the same rounds also with the
//              library in memory (/dev/shm), which shows what the commits'
//              syncs to disk cost
//   tag look   the support library's read of one file whose audio values
//              TagLib lacks (AC-3, AAC in ADTS, FLAC in Ogg, RF64, a
//              module; 12 s each), which asks the audio library for them,
//              against the bare TagLib loop on the same file (which gives
//              no length): the difference is that look's cost per file;
//              an MP3, which TagLib describes whole, shows the common case
// The benchmark table keeps the lister's abort latency, a cached peak entry
// beside its bare select, and the peak scanner's memory over 5,000 files.
// Every file is made with the ffmpeg program before timing. Arguments:
// the benchmark library's, and --peers=list,tag,look,peak to print only
// some.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unordered_map>

#include <taglib/fileref.h>

#include "PeerCompare.h"
#include "audio/AppMessagePoster.h"
#include "audio/FolderThread.h"
#include "audio/PeakCacheEntry.h"
#include "audio/PeakThread.h"
#include "audio/TagReader.h"
#include "audio/TagThread.h"
#include "core/Hashing.h"
#include "core/TextCodec.h"
#include "platform/audiolib/AudioLib.h"
#include "storage/CacheStorages.h"
#include "storage/LibraryStorage.h"
#ifdef QV_BENCH_HAS_FIXTURES
#include "AudioFixtures.h"
#endif

using namespace core;
using namespace audiolib;
using namespace storage;
using namespace config;
using namespace audio;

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

// ffmpeg writes one file from a lavfi source; false when it could not.
bool Ffmpeg(const std::string& source, const std::string& args, const std::string& out) {
  const std::string cmd =
      "ffmpeg -v error -y -f lavfi -i '" + source + "' " + args + " '" + out + "'";
  return std::system(cmd.c_str()) == 0 && fs::exists(out);
}

// Varied real files, made once: WAV, MP3 and FLAC at several rates, lengths
// and channel counts, from noise and tones, two thirds of them tagged.
const std::vector<std::string>& Originals() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> out;
    const std::string dir = Root() + "/originals";
    fs::create_directories(dir);
    const char* exts[] = {"wav", "mp3", "flac"};
    const char* codecs[] = {"-c:a pcm_s16le", "-c:a libmp3lame -b:a 128k", "-c:a flac"};
    for (int i = 0; i < 24; ++i) {
      const int kind = i % 3;
      const int rate = (i / 3) % 2 ? 44100 : 22050;
      const std::string seconds = std::to_string(1 + i % 4);
      const std::string source =
          i % 2 ? "anoisesrc=d=" + seconds + ":c=pink:a=0.3:r=" + std::to_string(rate)
                : "sine=f=" + std::to_string(220 + 40 * i) + ":d=" + seconds +
                      ":r=" + std::to_string(rate);
      std::string args = std::string("-ac ") + (i % 4 == 3 ? "1 " : "2 ") + codecs[kind];
      if (i % 3 != 2)
        args += " -metadata artist='Artist " + std::to_string(i % 5) + "' -metadata album='Album " +
                std::to_string(i % 7) + "' -metadata title='Title " + std::to_string(i) +
                "' -metadata genre='Rock' -metadata date=" + std::to_string(1970 + i) +
                " -metadata track=" + std::to_string(i + 1);
      const std::string path = dir + "/" + std::to_string(i) + "." + exts[kind];
      if (Ffmpeg(source, args, path)) out.push_back(path);
    }
    return out;
  }();
  return files;
}

// A folder of `files` names, each a hard link to one of the originals
// (round-robin): every name is a real file of its format, and the folder
// costs no space.
std::string MakeFolder(const std::string& name, int files) {
  const std::string dir = Root() + "/" + name;
  if (fs::exists(dir)) return dir;
  fs::create_directories(dir);
  const auto& originals = Originals();
  if (originals.empty()) return dir;
  for (int i = 0; i < files; ++i) {
    const std::string& from = originals[size_t(i) % originals.size()];
    const std::string to =
        dir + "/track " + std::to_string(i) + fs::path(from).extension().string();
    if (::link(from.c_str(), to.c_str()) != 0) fs::copy_file(from, to);
  }
  return dir;
}

std::string MakeFolder(int files) { return MakeFolder("list" + std::to_string(files), files); }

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
        const auto& originals = Originals();
        const std::string ext =
            originals.empty()
                ? ".wav"
                : fs::path(originals[size_t(i) % originals.size()]).extension().string();
        const std::wstring path = text::FileNameToWide(dir + "/track " + std::to_string(i) + ext);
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

// The listing peer: what the lister has to do at the least for each name,
// read the folder, statx the entry, read the first 4 KiB.
size_t BareListing(const std::string& dir) {
  size_t sink = 0;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  const int dfd = ::dirfd(d);
  char head[4096];
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    struct statx st;
    if (::statx(dfd, e->d_name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0 ||
        !S_ISREG(st.stx_mode))
      continue;
    const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    const ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    sink += st.stx_size + size_t(got > 0 ? head[0] : 0);
  }
  ::closedir(d);
  return sink;
}

// Both modes of the lister beside the same peer: by name and size only
// (the default), and with the forced content check, which reads each
// file's head as the peer does.
void CompareListing(int files) {
  const std::string dir = MakeFolder(files);
  for (const bool force : {false, true}) {
    SharedFileList list;
    NullView view;
    NullPoster poster;
    FolderThreadDeps deps = ListerDeps(list, view, poster);
    deps.readOptions = [force] {
      FolderThreadOptions options;
      options.forceContentCheck = force;
      return options;
    };
    TFolderThread t(deps);
    benchpeer::Options o;
    if (force) o.goal = 1.2;
    size_t sink = 0;
    benchpeer::Compare(
        "list folder " + std::to_string(files) + (force ? " (content check)" : " (by name)"),
        "readdir + statx + 4 KiB read", o,
        [&] {
          t.Abort();
          t.ResetCounters();
          t.QueueFolder(text::FileNameToWide(dir), 0, true);
          t.SignalStart();
          t.RunPendingJob();
        },
        [&] { sink += BareListing(dir); });
    benchmark::DoNotOptimize(sink);
    if (list.RowCount() != files)
      std::printf("  WARNING: listed %d rows of %d\n", list.RowCount(), files);
  }
}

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
    audiolib::Init(0, 44100, 0, nullptr);
#ifdef QV_BENCH_PLUGIN_DIR
    // FLAC and the other plug-in formats decode only with their plug-ins.
    for (const auto& e : fs::directory_iterator(QV_BENCH_PLUGIN_DIR))
      if (e.path().extension() == ".so")
        audiolib::PluginLoad(text::FileNameToWide(e.path().string()), 0);
#endif
  }
  ~EngineScope() { audiolib::Free(); }
};

// Ten minutes of 44.1 kHz stereo noise (a tone would compress to almost
// nothing in FLAC), decoded into peaks with the cache off, against ffmpeg
// decoding the same file to nothing; the engine's bare decode loop beside.
void ComparePeakScan(const char* ext, const char* codec) {
  const std::string file = Root() + "/long." + ext;
  if (!fs::exists(file) &&
      !Ffmpeg("anoisesrc=d=600:c=pink:a=0.3:r=44100", std::string("-ac 2 ") + codec, file)) {
    std::printf("peak scan %s: ffmpeg could not write the file\n", ext);
    return;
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
  const std::wstring wfile = text::FileNameToWide(file);
  benchpeer::Options o;
  o.rounds = 3;
  const std::string what = std::string("peak scan 10 min ") + ext;
  benchpeer::Compare(
      what, "ffmpeg -i F -f null -", o,
      [&] {
        t.Enqueue(wfile, kPeakRequestRescan | kPeakRequestReset, true);
        t.ProcessNext();
      },
      [&] {
        if (std::system(("ffmpeg -v quiet -i '" + file + "' -f null -").c_str()) != 0)
          std::printf("  WARNING: ffmpeg failed\n");
      });
  benchpeer::Compare(
      what, "the engine's bare decode loop", o,
      [&] {
        t.Enqueue(wfile, kPeakRequestRescan | kPeakRequestReset, true);
        t.ProcessNext();
      },
      [&] {
        const uint32_t h = decoder->OpenStream(wfile, 0x80200000);
        std::vector<float> buf(65536);
        while (true) {
          const uint32_t got =
              decoder->GetData(h, buf.data(), uint32_t(buf.size() * 4) | 0x40000000);
          if (got == 0 || got == 0xFFFFFFFF) break;
        }
        decoder->Free(h, false);
      });
}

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
  const std::string source = Root() + "/one-second.wav";
  if (!fs::exists(source) && !Ffmpeg("sine=f=440:d=1:r=44100", "-ac 2 -c:a pcm_s16le", source))
    return state.SkipWithError("ffmpeg could not write the file");
  std::string wav;
  {
    std::ifstream in(source, std::ios::binary);
    wav.assign(std::istreambuf_iterator<char>(in), {});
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

constexpr int kTagFiles = 10000;

// The files of the tag scan, 10,000 names over the varied originals.
std::vector<std::string> TaggedFiles() {
  const std::string dir = MakeFolder("tagged", kTagFiles);
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The scanner's real loop: a pass, then the idle sleep, until the queue and
// the batch are empty. Returns the seconds from the first pass to the end
// of the last, the idle sleeps between passes included; idle gets those.
double RunTagScan(TTagThread& t, int& passes, double& idle) {
  using namespace std::chrono_literals;
  passes = 0;
  idle = 0;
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

// A new, empty library each round, so every round is a cold scan: every
// file read through the support library and written.
struct TagScanRound {
  // Each round's library goes into a new folder under libraryRoot.
  TagScanRound(const std::vector<std::string>& f, std::string libraryRoot)
      : files(f), root(std::move(libraryRoot)) {}
  const std::vector<std::string>& files;
  std::string root;
  int round = 0;
  NullPoster poster;
  std::unique_ptr<Database::LibraryStorage> library;
  std::unique_ptr<SharedFileList> list;
  std::unique_ptr<TTagThread> thread;
  std::string folder;

  void Prepare() {
    Drop();
    folder = root + "/lib" + std::to_string(round++) + "/";
    library = std::make_unique<Database::LibraryStorage>();
    library->Open(text::FileNameToWide(folder));
    list = std::make_unique<SharedFileList>();
    TagThreadDeps d;
    d.library = library.get();
    d.fileList = list.get();
    d.poster = &poster;
    thread = std::make_unique<TTagThread>(d);
    for (const std::string& path : files) {
      const std::wstring w = text::FileNameToWide(path);
      FileListData row;
      row.SetFileInfo(L"", w, 0);
      row.cid = hashing::MakePathKey(w);
      list->Append(row);
      thread->Enqueue(w, kTagRequestRow, false, 0);
    }
  }
  void Drop() {
    thread.reset();
    list.reset();
    if (library) library->Close();
    library.reset();
    if (!folder.empty()) fs::remove_all(folder);
  }
};

// The goal's peer: TagLib's file reference, its tag and audio properties.
size_t BareTagLoop(const std::vector<std::string>& files) {
  size_t sink = 0;
  for (const std::string& path : files) {
    TagLib::FileRef ref(path.c_str(), true, TagLib::AudioProperties::Average);
    if (ref.isNull()) continue;
    if (TagLib::Tag* tag = ref.tag())
      sink += tag->artist().size() + tag->album().size() + tag->title().size() + tag->year() +
              tag->track() + tag->genre().size();
    if (const TagLib::AudioProperties* audio = ref.audioProperties())
      sink += size_t(audio->lengthInSeconds() + audio->bitrate() + audio->sampleRate() +
                     audio->channels());
  }
  return sink;
}

// The library in memory, removed with everything in it when the program
// ends; empty when the system has no /dev/shm.
struct MemoryRoot {
  std::string path;
  MemoryRoot() {
    std::error_code ec;
    if (!fs::is_directory("/dev/shm", ec)) return;
    path = "/dev/shm/qv_bench_scanners_" + std::to_string(getpid());
    if (!fs::create_directories(path, ec)) path.clear();
  }
  ~MemoryRoot() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// The best round of one scanner side: the busy time (idle excluded), the
// whole time with the idle, and that round's idle.
struct TagScanBest {
  double busy = std::numeric_limits<double>::infinity();
  double all = std::numeric_limits<double>::infinity();
  double idle = 0;
  int passes = 0;

  void Run(TagScanRound& scan) {
    scan.Prepare();
    double roundIdle = 0;
    const double roundAll = RunTagScan(*scan.thread, passes, roundIdle);
    if (roundAll - roundIdle < busy) {
      busy = roundAll - roundIdle;
      idle = roundIdle;
    }
    all = std::min(all, roundAll);
  }
};

// Every round runs a cold scan with the library on disk, one with the
// library in memory (when the system has /dev/shm) and the bare loop, in
// that order, so that the three see the same machine; one warm-up round,
// the best of each side kept.
void CompareTagScan() {
  const std::vector<std::string> files = TaggedFiles();
  MemoryRoot memory;
  TagScanRound onDisk(files, Root());
  TagScanRound inMemory(files, memory.path);
  TagScanBest disk, ram;
  double peerBest = std::numeric_limits<double>::infinity();
  size_t sink = 0;
  benchpeer::Options o;
  o.rounds = 5;
  TagScanBest warmUp;
  for (int round = -1; round < o.rounds; ++round) {
    (round < 0 ? warmUp : disk).Run(onDisk);
    if (!memory.path.empty()) (round < 0 ? warmUp : ram).Run(inMemory);
    const double peer = benchpeer::Side::Seconds([&] { sink += BareTagLoop(files); });
    if (round >= 0) peerBest = std::min(peerBest, peer);
  }
  onDisk.Drop();
  inMemory.Drop();
  benchmark::DoNotOptimize(sink);

  const char* peer = "FileRef + tag() + audioProperties()";
  const std::string what = "tag scan " + std::to_string(files.size()) + " files";
  benchpeer::Options busy = o;
  busy.goal = 1.2;
  benchpeer::Print(what + ", idle excluded", {disk.busy, peerBest}, busy, peer);
  benchpeer::Print(what + ", " + std::to_string(disk.passes) + " passes with idle",
                   {disk.all, peerBest}, o, peer);
  std::printf("  idle between the passes of the best scan: %.1f ms\n", disk.idle * 1e3);
  if (memory.path.empty()) return;
  benchpeer::Print(what + ", library in memory, idle excluded", {ram.busy, peerBest}, o, peer);
  std::printf("  the library on disk added %.1f ms to the best scan, %.1f ms a commit\n",
              (disk.busy - ram.busy) * 1e3, (disk.busy - ram.busy) * 1e3 / disk.passes);
}

// ---- The tag reader's look through the audio library ---------------------------

struct LookFile {
  const char* what;
  std::string path;
};

// 12 s files as the ffmpeg program writes them; the module by hand.
std::vector<LookFile> LookFiles() {
  const std::string dir = Root() + "/look";
  fs::create_directories(dir);
  struct Made {
    const char* what;
    const char* name;
    const char* args;
  } made[] = {
      {"AC-3", "a.ac3", "-c:a ac3"},
      {"AAC in ADTS", "a.aac", "-c:a aac"},
      {"FLAC in Ogg", "a.oga", "-c:a flac"},
      {"RF64 WAV", "a.wav", "-c:a pcm_s16le -rf64 always"},
      {"MP3 (TagLib whole)", "a.mp3", "-c:a libmp3lame -b:a 128k"},
  };
  std::vector<LookFile> out;
  for (const Made& m : made) {
    const std::string path = dir + "/" + m.name;
    if (Ffmpeg("sine=f=440:d=12:r=44100", std::string("-ac 2 ") + m.args, path))
      out.push_back({m.what, path});
    else
      std::printf("tag look %s: ffmpeg could not write the file\n", m.what);
  }
#ifdef QV_BENCH_HAS_FIXTURES
  const std::string mod = dir + "/a.mod";
  std::ofstream(mod, std::ios::binary) << fixtures::MakeMod();
  out.push_back({"ProTracker module", mod});
#endif
  return out;
}

// What the tag scanner asks of one file.
size_t ReadLikeTheScanner(TagReader& reader, const std::wstring& path) {
  if (!reader.Open(path)) {
    reader.Close();
    return 0;
  }
  wchar_t text[256];
  size_t sink = 0;
  for (int field : {1, 4, 3}) {
    reader.GetString(field, text, 256);
    sink += text[0];
  }
  int seconds = 0, bitrate = 0, rate = 0, channels = 0;
  reader.GetAudioInfo(seconds, bitrate, rate, channels);
  reader.Close();
  return sink + size_t(seconds + bitrate + rate + channels);
}

// Each file read 200 times by the support library's reader and by the
// bare TagLib loop, alternating; the plug-ins loaded as the player loads
// them.
void CompareTagLook() {
  EngineScope engine;
  const std::vector<LookFile> files = LookFiles();
  std::unique_ptr<TagReader> reader = MakeSupportLibraryTagReader();
  constexpr int kReads = 200;
  benchpeer::Options o;
  o.rounds = 5;
  o.perRun = kReads;
  o.scale = 1e6;
  o.unit = "us";
  size_t sink = 0;
  for (const LookFile& f : files) {
    const std::wstring wide = text::FileNameToWide(f.path);
    const std::vector<std::string> same(kReads, f.path);
    const benchpeer::Figures figures = benchpeer::Alternate(
        o, [] {},
        [&] {
          for (int i = 0; i < kReads; ++i) sink += ReadLikeTheScanner(*reader, wide);
        },
        [] {}, [&] { sink += BareTagLoop(same); });
    int seconds = 0, bitrate = 0, rate = 0, channels = 0;
    if (reader->Open(wide)) reader->GetAudioInfo(seconds, bitrate, rate, channels);
    reader->Close();
    benchpeer::Print("tag look " + std::string(f.what) + ", a file", figures, o,
                     "FileRef + tag() + audioProperties()");
    std::printf("  %d s, %d kbps, %d Hz, %d channels; the look adds %.1f us a file\n", seconds,
                bitrate, rate, channels, (figures.ours - figures.peer) * 1e6);
  }
  benchmark::DoNotOptimize(sink);
}

// Which comparisons to print: "--peers=list,tag,look,peak" (all by default).
void PrintSummary(const std::string& peers) {
  auto wanted = [&](const char* name) {
    return peers.empty() || peers.find(name) != std::string::npos;
  };
  std::printf("\nours beside the peer (best of each, alternating; ratio = ours / peer)\n");
  if (wanted("list")) {
    CompareListing(10000);
    CompareListing(100000);
  }
  if (wanted("tag")) CompareTagScan();
  if (wanted("look")) CompareTagLook();
  if (wanted("peak")) {
    ComparePeakScan("flac", "-c:a flac");
    ComparePeakScan("mp3", "-c:a libmp3lame -b:a 192k");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string peers;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--peers=", 0) == 0) peers = argv[i] + 8;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary(peers);
  return 0;
}
