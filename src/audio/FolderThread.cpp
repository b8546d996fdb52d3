#include "audio/FolderThread.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "audio/AppMessagePoster.h"
#include "core/Hashing.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "core/TextCodec.h"

namespace audio {

using namespace core;
using namespace threads;
using namespace config;

namespace {

constexpr float kContentThreshold = 0.5f;

std::wstring PseudoPath(const wchar_t* kind, uint64_t id) {
  return str::FormatString(L"quorvel://%s#%llu", kind, static_cast<unsigned long long>(id));
}

// One folder's entry names, kept in two pools (bytes with a terminating
// NUL each, and their wide forms) so that a large folder costs a handful of
// allocations instead of two per entry: freeing 100,000 small strings after
// an abort took longer than the abort may.
class DirNames {
 public:
  struct Entry {
    size_t byteOffset = 0;
    size_t wideOffset = 0;
    uint32_t byteLength = 0;
    uint32_t wideLength = 0;
  };

  void Add(std::string_view name) {
    Entry e;
    e.byteOffset = bytes_.size();
    e.byteLength = static_cast<uint32_t>(name.size());
    bytes_.append(name);
    bytes_.push_back('\0');
    const std::wstring wide = text::FileNameToWide(name);
    e.wideOffset = wide_.size();
    e.wideLength = static_cast<uint32_t>(wide.size());
    wide_.append(wide);
    entries_.push_back(e);
  }
  std::vector<Entry>& Entries() { return entries_; }
  const char* Bytes(const Entry& e) const { return bytes_.data() + e.byteOffset; }
  std::string_view ByteView(const Entry& e) const { return {Bytes(e), e.byteLength}; }
  std::wstring_view Wide(const Entry& e) const {
    return {wide_.data() + e.wideOffset, e.wideLength};
  }

 private:
  std::string bytes_;
  std::wstring wide_;
  std::vector<Entry> entries_;
};

// Thrown out of the sort's comparison when an abort arrives.
struct SortAborted {};

// The natural name order the file list sorts its name column by ("track_2"
// before "track_10", case through the fixed table), ties by bytes, so the
// rows come in that order before any sort column is chosen and are the same
// on every run. A large folder's sort takes tens of milliseconds, so the
// abort event is polled every kAbortPollComparisons comparisons; false when
// it was set (the names are then in no particular order).
constexpr unsigned kAbortPollComparisons = 512;

template <class AbortCheck>
bool SortNames(DirNames& names, AbortCheck&& aborted) {
  unsigned untilPoll = kAbortPollComparisons;
  auto less = [&](const DirNames::Entry& a, const DirNames::Entry& b) {
    if (--untilPoll == 0) {
      untilPoll = kAbortPollComparisons;
      if (aborted()) throw SortAborted{};
    }
    const int c = str::NaturalCompare(names.Wide(a), names.Wide(b));
    if (c != 0) return c < 0;
    return names.ByteView(a) < names.ByteView(b);
  };
  try {
    std::sort(names.Entries().begin(), names.Entries().end(), less);
  } catch (const SortAborted&) {
    return false;
  }
  return true;
}

}  // namespace

TFolderThread::TFolderThread(FolderThreadDeps deps)
    : deps_(std::move(deps)),
      list_(deps_.fileList ? deps_.fileList : &GetSharedFileList()),
      poster_(deps_.poster ? deps_.poster : &GetMainWindowPoster()) {
  detector_.BuildDefaultTable();
}

TFolderThread::~TFolderThread() {
  Terminate();
  WaitFor();
}

// ---- Producer side ----------------------------------------------------------

bool TFolderThread::Enqueue(FolderQueueItem item, bool atFront) {
  item.generation = generation_.load(std::memory_order_acquire);
  SharedFileQueueExLock<FolderQueueItem> lock(queue_);
  return queue_.Add(item, atFront, false);
}

bool TFolderThread::QueueFolder(const std::wstring& path, int32_t value, bool atFront) {
  FolderQueueItem item;
  item.path = path;
  StripTrailingSeparators(item.path);
  item.type = kFolderTypeFolder;
  item.value = value;
  return Enqueue(std::move(item), atFront);
}

bool TFolderThread::QueuePlaylist(const std::wstring& path, int32_t value, bool atFront) {
  FolderQueueItem item;
  item.path = path;
  item.type = kFolderTypePlaylist;
  item.value = value;
  return Enqueue(std::move(item), atFront);
}

bool TFolderThread::QueueArtist(int32_t value, bool atFront, uint64_t libraryId) {
  return QueueLibrary(kFolderTypeArtist, L"artist", value, atFront, libraryId);
}

bool TFolderThread::QueueAlbum(int32_t value, bool atFront, uint64_t libraryId) {
  return QueueLibrary(kFolderTypeAlbum, L"album", value, atFront, libraryId);
}

bool TFolderThread::QueueGenre(int32_t value, bool atFront, uint64_t libraryId) {
  return QueueLibrary(kFolderTypeGenre, L"genre", value, atFront, libraryId);
}

bool TFolderThread::QueueLibrary(uint8_t type, const wchar_t* kind, int32_t value, bool atFront,
                                 uint64_t libraryId) {
  FolderQueueItem item;
  item.path = PseudoPath(kind, libraryId);
  item.type = type;
  item.libraryId = libraryId;
  item.value = value;
  return Enqueue(std::move(item), atFront);
}

void TFolderThread::Abort() {
  abortEvent_.Set();
  PurgeQueue();
}

void TFolderThread::ResetCounters() {
  PurgeQueue();
  fileCounter_.store(0, std::memory_order_release);
  byteTotal_.store(0, std::memory_order_release);
}

void TFolderThread::SignalStart() { startEvent_.Set(); }

void TFolderThread::PurgeQueue() {
  SharedFileQueueExLock<FolderQueueItem> lock(queue_);
  const int64_t current = generation_.load(std::memory_order_acquire);
  queue_.RemoveIf([current](const FolderQueueItem& item) { return item.generation < current; });
  generation_.fetch_add(1, std::memory_order_acq_rel);
}

// ---- Thread side ------------------------------------------------------------

void TFolderThread::ReadOptions() {
  if (deps_.readOptions) options_ = deps_.readOptions();
}

bool TFolderThread::Sync(const std::function<void()>& fn) {
  if (deps_.synchronize) return deps_.synchronize(fn);
  return TThread::Synchronize(fn);
}

bool TFolderThread::CheckAbort() {
  if (!abortEvent_.IsSet()) return false;
  abortEvent_.Reset();
  return true;
}

void TFolderThread::Execute() {
  ReadOptions();
  while (!QuitRequested() && !Terminated()) {
    RunPendingJob();
    if (deps_.sleep) {
      deps_.sleep(kIdleSleep);
    } else {
      idleWaits_.fetch_add(1, std::memory_order_acq_rel);
      WaitForWork(startEvent_, kIdleWait);
    }
  }
}

bool TFolderThread::RunPendingJob() {
  if (!startEvent_.IsSet()) return false;
  startEvent_.Reset();
  if (deps_.cancelTagScan) deps_.cancelTagScan();
  abortEvent_.Reset();
  // A producer's ResetCounters can race the previous job's last AddFile;
  // the job starts from zero whatever happened before.
  fileCounter_.store(0, std::memory_order_release);
  byteTotal_.store(0, std::memory_order_release);
  flagSnapshot_.clear();
  haveFlagSnapshot_ = false;
  flagLookups_ = 0;
  bool aborted = false;
  int64_t listedGeneration = 0;

  Sync([this] {
    if (deps_.view) deps_.view->BeginUpdate();
  });
  Sync([this] {
    list_->Clear();
    if (deps_.view) deps_.view->Clear();
  });
  auto updateCount = [this] {
    const int count = list_->RowCount();
    if (deps_.view) deps_.view->SetRootNodeCount(static_cast<uint32_t>(count));
  };

  for (;;) {
    if (CheckAbort()) {
      aborted = true;
      break;
    }
    FolderQueueItem item;
    {
      SharedFileQueueExLock<FolderQueueItem> lock(queue_);
      if (!queue_.PopFront(item)) break;
    }
    listedGeneration = item.generation;
    if (item.type == kFolderTypeFolder) {
      if (!ListFolder(item.path)) {
        aborted = true;
        break;
      }
    } else {
      logger_.Log(L"Unsupported folder type");
    }
    Sync(updateCount);
  }

  if (!aborted) {
    Sync([this, updateCount, listedGeneration] {
      updateCount();
      poster_->Post(kMessageFolderListed, static_cast<uintptr_t>(listedGeneration), 0);
    });
  }
  Sync([this] {
    if (deps_.view) deps_.view->EndUpdate();
  });
  return true;
}

bool TFolderThread::ListFolder(const std::wstring& folder) {
  const std::string native = text::FileNameFromWide(folder.empty() ? L"" : folder);
  if (native.empty() || native.find('\0') != std::string::npos) return true;
  const int dfd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return true;  // nothing to list; the job goes on
  DIR* dir = ::fdopendir(dfd);
  if (dir == nullptr) {
    ::close(dfd);
    return true;
  }

  // readdir's order is whatever the file system keeps; sorting first makes
  // the running index and the first row the same on every run.
  DirNames names;
  bool aborted = false;
  for (;;) {
    if (CheckAbort()) {
      aborted = true;
      break;
    }
    const struct dirent* de = ::readdir(dir);
    if (de == nullptr) break;
    const char* n = de->d_name;
    if ((n[0] == '.' && n[1] == 0) || (n[0] == '.' && n[1] == '.' && n[2] == 0)) continue;
    names.Add(n);
  }
  if (!aborted && !SortNames(names, [this] { return CheckAbort(); })) aborted = true;
  if (!aborted) {
    std::wstring name;  // reused: one allocation for the whole folder
    for (const DirNames::Entry& e : names.Entries()) {
      if (CheckAbort()) {
        aborted = true;
        break;
      }
      name.assign(names.Wide(e));
      if (deps_.onEntry) deps_.onEntry(name);

      struct statx sx;
      // Follows links: a link to a file lists as the file; a dangling or
      // looping link fails here and is skipped.
      if (::statx(dfd, names.Bytes(e), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
                  &sx) != 0)
        continue;
      uint64_t size = 0;
      if (S_ISREG(sx.stx_mode)) {
        size = sx.stx_size;
      } else if (!S_ISDIR(sx.stx_mode)) {
        continue;  // FIFOs, sockets and devices are never opened
      }
      if (options_.hideEmptyFiles && size == 0) continue;

      work_.SetFileInfo(folder, name, size);
      fileTimes_t& t = work_.times;
      t = fileTimes_t();
      if (sx.stx_mask & STATX_BTIME)
        t.created.ticks = FileTimeFromUnix(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
      t.accessed.ticks = FileTimeFromUnix(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
      t.modified.ticks = FileTimeFromUnix(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
      ToLocalFileTime(t.created);
      ToLocalFileTime(t.accessed);
      ToLocalFileTime(t.modified);
      AddFile(work_, options_.forceContentCheck);
    }
  }
  ::closedir(dir);
  return !aborted;
}

bool TFolderThread::AddFile(FileListData& row, bool force) {
  if (row.fileName.empty() || row.folder.empty()) return false;
  if (row.folder.back() != L'/') row.folder.push_back(L'/');
  const std::wstring path = row.folder + row.fileName;
  if (row.fileName.front() == L'.') force = true;

  if (force) {
    float weight = kContentThreshold;
    if (detector_.DetectByContent(path, weight) == nullptr || weight < kContentThreshold)
      return false;
  }
  const FormatDetection::Format* format = detector_.FindByExtension(path);
  if (format == nullptr || !format->listed || format->kind == FormatDetection::kKindNone)
    return false;
  row.formatId = format->id;
  row.kind = static_cast<uint32_t>(format->kind);

  row.valid = true;
  row.displayName.clear();
  row.media = 0;
  if (row.size == kFileSizeUnknown) {
    uint64_t size = 0;
    row.size = GetFileSize32(path, size) ? size : kFileSizeUnknown;
  }
  if (!row.times.created.IsSet() && !row.times.accessed.IsSet() && !row.times.modified.IsSet())
    GetFileTimes(row.times, path);

  row.cid = hashing::MakePathKey(path);
  row.userFlags = UserFlags(row.cid);
  row.index = fileCounter_.load(std::memory_order_acquire);

  list_->Append(row);
  fileCounter_.fetch_add(1, std::memory_order_acq_rel);
  if (row.size != kFileSizeUnknown && row.size > 0)
    byteTotal_.fetch_add(row.size, std::memory_order_acq_rel);
  return true;
}

uint32_t TFolderThread::UserFlags(uint64_t cid) {
  if (!haveFlagSnapshot_ && deps_.userFlagSnapshot && ++flagLookups_ > kFlagLookupsBeforeSnapshot) {
    flagSnapshot_.clear();
    deps_.userFlagSnapshot(flagSnapshot_);
    haveFlagSnapshot_ = true;
  }
  if (haveFlagSnapshot_) {
    auto it = flagSnapshot_.find(cid);
    return it == flagSnapshot_.end() ? 0 : it->second;
  }
  return deps_.userFlags ? deps_.userFlags(cid) : 0;
}

}  // namespace audio
