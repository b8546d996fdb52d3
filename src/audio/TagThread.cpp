#include "audio/TagThread.h"

#include <algorithm>
#include <vector>

#include "audio/AppMessagePoster.h"
#include "core/Hashing.h"
#include "core/StrUtils.h"
#include "platform/qvlib/Tags.h"
#include "storage/Storages.h"
#include "storage/WriteStop.h"

namespace audio {

using namespace core;
using namespace qvlib;
using namespace storage;
using namespace config;

namespace {

constexpr uint32_t kTypeMidi = 0x2064696D;  // "mid "
constexpr uint32_t kTypeRmi = 0x20696D72;   // "rmi "
// The rest between two passes while requests keep coming.
constexpr auto kPassRest = std::chrono::milliseconds(100);
// How long a scanner with nothing to do sleeps before it looks again; a
// request, Terminate or the quit event wake it sooner.
constexpr auto kIdleWait = std::chrono::milliseconds(60000);

// The log line of a negative look-up status. A cold library answers "no
// row" for every file, so the lines of the statuses it gives are made once.
const std::wstring& CacheErrorText(int status) {
  static const std::wstring known[] = {str::FormatString(L"Cache error code %d", -3),
                                       str::FormatString(L"Cache error code %d", -2),
                                       str::FormatString(L"Cache error code %d", -1)};
  if (status >= -3 && status <= -1) return known[status + 3];
  thread_local std::wstring other;
  other = str::FormatString(L"Cache error code %d", status);
  return other;
}

}  // namespace

TTagThread::TTagThread(TagThreadDeps deps)
    : deps_(std::move(deps)),
      reader_(deps_.reader),
      library_(deps_.library ? deps_.library : &Database::Library()),
      writeStop_(deps_.writeStop ? deps_.writeStop : &Database::ScanWriteStop()),
      list_(deps_.fileList ? deps_.fileList : &GetSharedFileList()),
      poster_(deps_.poster ? deps_.poster : &GetMainWindowPoster()),
      buffer_(kBufferChars + 1, 0) {}

TTagThread::~TTagThread() {
  Terminate();
  WaitFor();
}

bool TTagThread::Enqueue(const std::wstring& path, uint16_t flags, bool atFront,
                         uint32_t fileType) {
  TagFileQueueItem item;
  item.path = path;
  item.flags = flags;
  item.fileType = fileType;
  SharedFileQueueExLock<TagFileQueueItem> lock(queue_);
  const bool added = queue_.Add(item, atFront, false);
  if (added) queueEvent_.Set();
  return added;
}

void TTagThread::CancelPending() {
  {
    SharedFileQueueExLock<TagFileQueueItem> lock(queue_);
    queue_.Clear();
  }
  abortEvent_.Set();
}

void TTagThread::ReadTagList(const wchar_t* buffer, int size, std::vector<std::wstring>& out) {
  int pos = 0;
  while (pos < size && buffer[pos] != 0) {
    const int start = pos;
    while (pos < size && buffer[pos] != 0) ++pos;
    std::wstring entry(buffer + start, buffer + pos);
    str::Trim(entry);
    out.push_back(std::move(entry));
    ++pos;
  }
}

void TTagThread::UpdateFileList(const FileListData& row) { list_->ReplaceTags(row.cid, row.tags); }

void TTagThread::Post(uint32_t message) { poster_->Post(message, 0, 0); }

void TTagThread::Execute() {
  while (!QuitRequested() && !Terminated()) {
    if (RunPass()) {
      Rest();
    } else {
      idleWaits_.fetch_add(1, std::memory_order_acq_rel);
      WaitForWork(queueEvent_, kIdleWait);
    }
  }
  // The reader belongs to the thread; a later pass must not reach the freed one.
  reader_ = deps_.reader;
  ownReader_.reset();
}

void TTagThread::Rest() {
  if (deps_.sleep)
    deps_.sleep(kPassRest);
  else
    WaitForWork(unusedEvent_, kPassRest);  // only Terminate or a quit cut it short
}

bool TTagThread::RunPass() {
  if (reader_ == nullptr) {
    ownReader_ = MakeSupportLibraryTagReader();
    reader_ = ownReader_.get();
  }
  bool completed = true;
  {
    SharedFileQueueExLock<TagFileQueueItem> lock(queue_);
    TagFileQueueItem item;
    while (queue_.PopFront(item)) batch_.Add(item, false, false);
    // Reset under the lock Enqueue sets it under: no request slips between.
    queueEvent_.Reset();
  }
  lastPassItems_ = 0;
  if (batch_.Empty()) return false;

  {
    sqlite::AutoTransaction transaction(*library_);
    const auto started = std::chrono::steady_clock::now();
    abortEvent_.Reset();
    hitCounter_ = 0;
    written_ = 0;
    pathIds_.clear();
    artistIds_.clear();
    albumIds_.clear();

    while (!batch_.Empty()) {
      if (abortEvent_.IsSet() || QuitRequested()) {
        batch_.Clear();
        completed = false;
        logger_.Log(L"Scan aborted");
        break;
      }
      if (itemCounter_++ > kPassLimit) {
        itemCounter_ = 0;
        break;  // the rest waits for the next pass and its own transaction
      }
      {
        SharedFileQueueExLock<TagFileQueueItem> lock(queue_);
        TagFileQueueItem item;
        while (queue_.PopFront(item)) batch_.Add(item, true, false);
      }
      TagFileQueueItem item;
      batch_.PopFront(item);
      ++lastPassItems_;
      logger_.Log(L"Scanning " + item.path);
      work_.Reset();

      const uint64_t cid = hashing::MakePathKey(item.path);
      if (cid == 0) {
        logger_.Log(L"Warning: Zero cache ID");
        continue;
      }
      work_.cid = cid;
      Database::FileStat stat;
      const bool statRead = stat.Read(item.path);
      bool read = true;
      if (!(item.flags & kTagRequestFromFile)) {
        const int status = library_->ReadFileInfo(cid, stat, work_);
        if (status == 1) {
          UpdateFileList(work_);
          if (hitCounter_++ > 5) {
            Post(kMessageTagsUpdated);
            hitCounter_ = 0;
          }
          read = false;
        } else if (status < 0) {
          logger_.Log(CacheErrorText(status));
        }
      }
      if (item.fileType == kTypeMidi || item.fileType == kTypeRmi) read = false;
      if (read && statRead) ReadTags(item.path, cid, stat);
    }

    if (written_ > 0) {
      transaction.SetCommit(true);
      // A commit refused past the busy timeout is rolled back whole: the
      // batch is skipped with nothing of it half-written, and its files are
      // read again the next time they are listed.
      if (transaction.Finish()) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        logger_.Log(str::FormatString(L"Finished tag scan in %.2lf s", seconds));
      } else {
        completed = false;
        logger_.Log(L"Library write refused: " + library_->GetLastError());
        CheckWriteFailure();
      }
    }
    if (!completed) logger_.Log(L"Scan failed");
    Post(kMessageTagBatchDone);
  }
  return true;
}

// The reader ends every text with a NUL; the last character stays NUL
// whatever it does. A list may end at the buffer's end without an empty
// entry, so its buffer is cleared before each list; texts need no clearing.
std::wstring TTagThread::ReadText(int field) {
  buffer_[0] = 0;
  reader_->GetString(field, buffer_.data(), kBufferChars);
  buffer_[kBufferChars] = 0;
  std::wstring value(buffer_.data());
  str::Trim(value);
  return value;
}

void TTagThread::ReadList(int field, std::vector<std::wstring>& out) {
  std::fill(buffer_.begin(), buffer_.end(), 0);
  reader_->GetString(field, buffer_.data(), kBufferChars);
  ReadTagList(buffer_.data(), kBufferChars, out);
}

int64_t TTagThread::PassId(std::unordered_map<std::wstring, int64_t>& ids, const std::wstring& name,
                           GetOrAddId getOrAdd) {
  auto it = ids.find(name);
  if (it != ids.end()) return it->second;
  int64_t id = -1;
  if ((library_->*getOrAdd)(name, id) && id > 0) ids.emplace(name, id);
  return id;
}

void TTagThread::ReadTags(const std::wstring& path, uint64_t cid, const Database::FileStat& stat) {
  if (!reader_->Open(path)) {
    reader_->Close();
    return;
  }
  work_.tags.SetString(kTagArtist, ReadText(kTagFieldArtist));
  work_.tags.SetString(kTagAlbum, ReadText(kTagFieldAlbum));
  work_.tags.SetString(kTagTitle, ReadText(kTagFieldTitle));
  ReadList(kTagFieldGenres, work_.genres);
  ReadList(kTagFieldExtra, work_.extraList);

  const int year = reader_->GetInt(kTagFieldYear, -1);
  if (year >= 1000 && year <= 9999) work_.tags.SetInt16(kTagYear, static_cast<int16_t>(year));
  const int track = reader_->GetInt(kTagFieldTrack, -1);
  if (track >= 0) work_.tags.SetInt16(kTagTrack, static_cast<int16_t>(track));
  const int rating = reader_->GetInt(kTagFieldRating, -1);
  if (rating >= 0) work_.tags.SetInt16(kTagRating, static_cast<int16_t>(rating));

  int seconds = 0, bitrate = 0, sampleRate = 0, channels = 0;
  reader_->GetAudioInfo(seconds, bitrate, sampleRate, channels);
  // 32 bits: a 16-bit duration wraps after about nine hours.
  if (seconds > 0) work_.tags.SetInt32(kTagDuration, seconds);
  // The field keeps 16 bits: a rate beyond them (many channels at a high
  // rate) is kept as the largest that fits, never wrapped to a negative.
  work_.tags.SetInt16(kTagBitRate, static_cast<int16_t>(std::clamp(bitrate, 0, 32767)));
  work_.tags.SetInt32(kTagSampleRate, sampleRate);
  work_.tags.SetInt8(kTagChannels, static_cast<int8_t>(channels));
  work_.tags.SetInt8(kTagBitDepth, 0);

  reader_->Close();
  UpdateFileList(work_);
  Post(kMessageTagsUpdated);
  hitCounter_ = 0;
  if (!writeStop_->Stopped()) WriteRow(path, cid, stat);
}

void TTagThread::WriteRow(const std::wstring& path, uint64_t cid, const Database::FileStat& stat) {
  // The name is everything after the last separator, blanks included.
  const size_t slash = path.rfind(L'/');
  const std::wstring folder = slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  using Library = Database::LibraryStorage;
  const int64_t pathId = PassId(pathIds_, folder, &Library::GetOrAddPathId);
  const int64_t artistId =
      PassId(artistIds_, work_.tags.GetString(kTagArtist, L""), &Library::GetOrAddArtistId);
  const int64_t albumId =
      PassId(albumIds_, work_.tags.GetString(kTagAlbum, L""), &Library::GetOrAddAlbumId);
  library_->AddFileGenres(cid, work_.genres);
  if (library_->WriteFileInfo(name, stat, work_, pathId, artistId, albumId)) {
    ++written_;
  } else {
    CheckWriteFailure();
  }
}

void TTagThread::CheckWriteFailure() {
  if (writeStop_->StopOnFailure(*library_)) Post(kMessageWritesStopped);
}

}  // namespace audio
