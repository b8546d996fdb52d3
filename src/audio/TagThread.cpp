#include "audio/TagThread.h"

#include <thread>
#include <vector>

#include "audio/AppMessagePoster.h"
#include "core/Hashing.h"
#include "core/StrUtils.h"
#include "platform/qvlib/Tags.h"
#include "storage/Storages.h"

namespace {

constexpr uint32_t kTypeMidi = 0x2064696D;  // "mid "
constexpr uint32_t kTypeRmi = 0x20696D72;   // "rmi "
constexpr auto kIdleSleep = std::chrono::milliseconds(100);

}  // namespace

TTagThread::TTagThread(TagThreadDeps deps)
    : deps_(std::move(deps)),
      reader_(deps_.reader),
      library_(deps_.library ? deps_.library : &Database::Library()),
      list_(deps_.fileList ? deps_.fileList : &GetSharedFileList()),
      poster_(deps_.poster ? deps_.poster : &GetMainWindowPoster()) {}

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
  return queue_.Add(item, atFront, false);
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
    RunPass();
    if (deps_.sleep)
      deps_.sleep(kIdleSleep);
    else
      std::this_thread::sleep_for(kIdleSleep);
  }
  // The reader belongs to the thread; a later pass must not reach the freed one.
  reader_ = deps_.reader;
  ownReader_.reset();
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
  }
  lastPassItems_ = 0;
  if (batch_.Empty()) return false;

  {
    sqlite::AutoTransaction transaction(*library_);
    const auto started = std::chrono::steady_clock::now();
    abortEvent_.Reset();
    hitCounter_ = 0;
    written_ = 0;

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
          logger_.Log(str::FormatString(L"Cache error code %d", status));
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
      }
    }
    if (!completed) logger_.Log(L"Scan failed");
    Post(kMessageTagBatchDone);
  }
  return true;
}

void TTagThread::ReadTags(const std::wstring& path, uint64_t cid, const Database::FileStat& stat) {
  if (!reader_->Open(path)) {
    reader_->Close();
    return;
  }
  int64_t pathId = -1, artistId = -1, albumId = -1;
  std::vector<wchar_t> buffer(kBufferChars + 1, 0);
  auto text = [&](int field) {
    buffer.assign(buffer.size(), 0);
    reader_->GetString(field, buffer.data(), kBufferChars);
    buffer[kBufferChars] = 0;
    std::wstring value(buffer.data());
    str::Trim(value);
    return value;
  };
  work_.tags.SetString(kTagArtist, text(kTagFieldArtist));
  work_.tags.SetString(kTagAlbum, text(kTagFieldAlbum));
  work_.tags.SetString(kTagTitle, text(kTagFieldTitle));

  buffer.assign(buffer.size(), 0);
  reader_->GetString(kTagFieldGenres, buffer.data(), kBufferChars);
  ReadTagList(buffer.data(), kBufferChars, work_.genres);
  buffer.assign(buffer.size(), 0);
  reader_->GetString(kTagFieldExtra, buffer.data(), kBufferChars);
  ReadTagList(buffer.data(), kBufferChars, work_.extraList);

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

  // The name is everything after the last separator, blanks included.
  const size_t slash = path.rfind(L'/');
  const std::wstring folder = slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  library_->GetOrAddPathId(folder, pathId);
  library_->GetOrAddArtistId(work_.tags.GetString(kTagArtist, L""), artistId);
  library_->GetOrAddAlbumId(work_.tags.GetString(kTagAlbum, L""), albumId);
  library_->AddFileGenres(cid, work_.genres);
  if (library_->WriteFileInfo(name, stat, work_, pathId, artistId, albumId)) ++written_;
}
