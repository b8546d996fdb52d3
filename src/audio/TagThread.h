// The tag scanner: fills in the artist, album, title, year, track, rating
// and audio values of listed files.
//
// For each requested file it first asks the library whether an up-to-date
// row exists and copies that; otherwise it reads the tags from the file,
// copies them into the shared file list and writes them to the library.
// Requests are worked off in passes of at most 501 items, each pass inside
// one library transaction that is committed only when a file row was
// written. Message 10025 tells the main window that rows changed, 10026
// that a pass ended, 10031 that the library refused a write for lack of
// space or permission: from then on nothing is written until the next
// start (the tags still reach the list).
//
// Between two passes it rests 100 ms; with nothing queued and no batch
// left it sleeps on its queue event (Enqueue sets it) instead of looking
// again; Terminate and the quit event end either at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/FileList.h"
#include "audio/TagReader.h"
#include "core/SharedFileQueue.h"
#include "core/SharedObjects.h"
#include "platform/messages/AppMessages.h"
#include "platform/qvlib/Tags.h"
#include "platform/threads/Thread.h"
#include "storage/Storage.h"

namespace audio {

class AppMessagePoster;

}  // namespace audio
namespace storage::Database {
class LibraryStorage;
class WriteStop;
}  // namespace storage::Database

namespace audio {

enum TagRequestFlags : uint16_t {
  kTagRequestRow = 1,       // a row the view initialised; no effect here
  kTagRequestFromFile = 2,  // ignore the library's row: read the file
};

struct TagFileQueueItem : core::SharedFileQueueItem {
  uint16_t flags = 0;
  uint32_t fileType = 0;  // four-character format id, or 0
};

struct TagThreadDeps {
  TagReader* reader = nullptr;                           // null: the support library's reader
  storage::Database::LibraryStorage* library = nullptr;  // null: the program's library
  SharedFileList* fileList = nullptr;                    // null: the program-wide list
  AppMessagePoster* poster = nullptr;                    // null: the main-window poster
  std::function<void(std::chrono::milliseconds)> sleep;  // null sleeps for real
  storage::Database::WriteStop* writeStop = nullptr;     // null: the scanners' shared one
};

class TTagThread : public threads::TThread {
 public:
  explicit TTagThread(TagThreadDeps deps = {});
  ~TTagThread() override;

  // Any thread. A request for a path already queued is not replaced.
  bool Enqueue(const std::wstring& path, uint16_t flags, bool atFront, uint32_t fileType);
  // Clears the queue and sets the abort event; the pass in progress stops
  // before its next item.
  void CancelPending();
  // Every shared row of the row's cid gets a copy of its tags.
  void UpdateFileList(const config::FileListData& row);
  // Appends the entries of a tag list to out: entries end with NUL, the
  // list with an empty entry or with the end of the size characters. Each
  // entry is trimmed; an entry of blanks gives an empty string.
  static void ReadTagList(const wchar_t* buffer, int size, std::vector<std::wstring>& out);

  // ---- Thread side, public so that tests can drive single passes ----
  // Steps 1-7 of the loop: one pass over the batch. False when there was
  // nothing to do.
  bool RunPass();
  // Items taken in the last pass, and files written by it.
  int LastPassItems() const { return lastPassItems_; }
  int LastPassWritten() const { return written_; }
  // Requests waiting in the batch for the next pass.
  unsigned BatchSize() const { return batch_.Size(); }
  // How often the loop went to sleep with nothing queued.
  uint64_t IdleWaits() const { return idleWaits_.load(std::memory_order_acquire); }

  core::SharedEvent& AbortEvent() { return abortEvent_; }

  static constexpr uint32_t kMessageTagsUpdated = messages::WM_MAIN_TAGS_UPDATED;
  static constexpr uint32_t kMessageTagBatchDone = messages::WM_MAIN_TAG_BATCH_DONE;
  static constexpr uint32_t kMessageWritesStopped = messages::WM_MAIN_SCAN_WRITES_STOPPED;
  static constexpr int kPassLimit = 500;  // items per pass: the counter runs 0..500
  static constexpr int kBufferChars = qvlib::kTagBufferSize;

 protected:
  void Execute() override;

 private:
  // Reads the tags of path into work_ and the library; true when opened.
  void ReadTags(const std::wstring& path, uint64_t cid, const storage::Database::FileStat& stat);
  // One text field, trimmed; one list field, appended to out.
  std::wstring ReadText(int field);
  void ReadList(int field, std::vector<std::wstring>& out);
  // Writes work_ with the ids of its folder, artist and album.
  void WriteRow(const std::wstring& path, uint64_t cid, const storage::Database::FileStat& stat);
  using GetOrAddId = bool (storage::Database::LibraryStorage::*)(const std::wstring&, int64_t&);
  // The id of a folder, artist or album name, asked of the library once per
  // pass: the pass's transaction keeps the ids it gave.
  int64_t PassId(std::unordered_map<std::wstring, int64_t>& ids, const std::wstring& name,
                 GetOrAddId getOrAdd);
  void Post(uint32_t message);
  // After a refused write: a full or read-only library stops the scanners'
  // writes for the session, reported once.
  void CheckWriteFailure();
  // The 100 ms between two passes.
  void Rest();

  TagThreadDeps deps_;
  std::unique_ptr<TagReader> ownReader_;
  TagReader* reader_ = nullptr;
  storage::Database::LibraryStorage* library_;
  storage::Database::WriteStop* writeStop_;
  SharedFileList* list_;
  AppMessagePoster* poster_;
  core::SharedFileQueueEx<TagFileQueueItem> queue_;
  core::SharedEvent abortEvent_;
  core::SharedEvent unusedEvent_;
  core::SharedEvent queueEvent_;  // set by Enqueue, reset when the queue is drained
  std::atomic<uint64_t> idleWaits_{0};
  core::SharedMessageLogger logger_;
  // Thread-side state.
  core::SharedFileQueueEx<TagFileQueueItem> batch_;
  config::FileListData work_;
  std::vector<wchar_t> buffer_;  // kBufferChars + 1 characters, made once
  std::unordered_map<std::wstring, int64_t> pathIds_, artistIds_, albumIds_;
  int itemCounter_ = 0;
  int hitCounter_ = 0;
  int written_ = 0;
  int lastPassItems_ = 0;
};

}  // namespace audio
