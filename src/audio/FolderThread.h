// The folder lister: turns a request to show a folder into the rows of the
// shared file list.
//
// Producers on the main thread queue folders and signal the thread; it
// takes everything queued in one job, lists each folder's entries, keeps
// the audio files of a listed format and appends them to the shared list.
// The file list view is touched only through calls the main thread runs
// for it (Synchronize), and a job that was not aborted ends with message
// 10022.
//
// Every producer uses one order, so that a new request replaces whatever
// was queued before it: Abort, ResetCounters, one or more Queue* calls,
// SignalStart. The two purges drop every item queued before the request.
//
// An abort ends a job within 5 ms of the lister's own work, whatever the
// folder's size: it looks at the abort event before each directory entry it
// reads, every few hundred comparisons of the name sort, and before each
// entry it examines, and a folder's names cost a few allocations, not two
// per entry. (One directory read of the system can stall longer on a busy
// disk.) bench_scanners (BM_ListerAbortLatency) measures it on 100,000 files.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "audio/FileList.h"
#include "audio/FormatDetection.h"
#include "core/SharedFileQueue.h"
#include "core/SharedObjects.h"
#include "platform/messages/AppMessages.h"
#include "platform/threads/Thread.h"

namespace audio {

class AppMessagePoster;

enum FolderType : uint8_t {
  kFolderTypeFolder = 1,
  kFolderTypePlaylist = 2,
  kFolderTypeArtist = 3,
  kFolderTypeAlbum = 4,
  kFolderTypeGenre = 5,
};

struct FolderQueueItem : core::SharedFileQueueItem {
  uint8_t type = kFolderTypeFolder;
  uint64_t libraryId = 0;  // artist, album or genre id (types 3-5)
  int32_t value = 0;       // given by the producer, never read
  uint64_t value2 = 0;
  int64_t generation = 0;  // the lister's generation when queued
};

// What the lister does to the file list view. Each call runs on the main
// thread; with no view (no main window) they are skipped.
class FileListViewSink {
 public:
  virtual ~FileListViewSink() = default;
  virtual void BeginUpdate() = 0;
  virtual void Clear() = 0;
  virtual void SetRootNodeCount(uint32_t count) = 0;
  virtual void EndUpdate() = 0;
};

struct FolderThreadOptions {
  bool hideEmptyFiles = true;      // "filelist.hide_empty_files"
  bool forceContentCheck = false;  // "filelist.force_content_check"
};

inline constexpr const char* kConfigHideEmptyFiles = "filelist.hide_empty_files";
inline constexpr const char* kConfigForceContentCheck = "filelist.force_content_check";

// Everything the lister reaches outside itself. Unset members fall back to
// the program's own objects or to doing nothing, as noted.
struct FolderThreadDeps {
  SharedFileList* fileList = nullptr;  // null: the program-wide list
  FileListViewSink* view = nullptr;    // null: view calls skipped
  AppMessagePoster* poster = nullptr;  // null: the main-window poster
  // Read once when the thread starts; null keeps the defaults.
  std::function<FolderThreadOptions()> readOptions;
  // The user-content flags of a file (item type 0); null gives 0.
  std::function<uint32_t(uint64_t cid)> userFlags;
  // Optional: the non-zero flags of every file item at once, cid to flags.
  // A job asks it once, when a listing has gone past
  // kFlagLookupsBeforeSnapshot single lookups, and reads the rest of its
  // flags from it: each single lookup costs a storage round trip with its
  // file locks, which dominates the listing of a large folder, while the
  // user marks far fewer files than a large folder holds.
  std::function<void(std::unordered_map<uint64_t, uint32_t>& flags)> userFlagSnapshot;
  // Cancels the tag scanner's pending requests; run before every job.
  std::function<void()> cancelTagScan;
  // Runs a function on the main thread and waits; null: TThread::Synchronize.
  std::function<bool(const std::function<void()>&)> synchronize;
  // Called for every entry about to be examined, after the abort check.
  std::function<void(const std::wstring& name)> onEntry;
  // The idle sleep between polls; null waits for the start event.
  std::function<void(std::chrono::milliseconds)> sleep;
};

class TFolderThread : public threads::TThread {
 public:
  explicit TFolderThread(FolderThreadDeps deps = {});
  ~TFolderThread() override;

  // ---- Producer side (main thread) ----
  // Trailing separators are dropped from the path; "/" stays "/".
  bool QueueFolder(const std::wstring& path, int32_t value, bool atFront);
  bool QueuePlaylist(const std::wstring& path, int32_t value, bool atFront);
  bool QueueArtist(int32_t value, bool atFront, uint64_t libraryId);
  bool QueueAlbum(int32_t value, bool atFront, uint64_t libraryId);
  bool QueueGenre(int32_t value, bool atFront, uint64_t libraryId);
  void Abort();
  void ResetCounters();
  void SignalStart();
  // Drops every item older than the current generation, then raises it.
  void PurgeQueue();

  // Read by the 10022 handler after a job.
  int32_t FileCount() const { return fileCounter_.load(std::memory_order_acquire); }
  uint64_t ByteTotal() const { return byteTotal_.load(std::memory_order_acquire); }
  int64_t Generation() const { return generation_.load(std::memory_order_acquire); }
  // How often the thread has gone to sleep for want of work (not counting
  // an injected sleep).
  uint64_t IdleWaits() const { return idleWaits_.load(std::memory_order_acquire); }

  // The view may come and go with the main window; main thread only.
  void SetView(FileListViewSink* view) { deps_.view = view; }
  void SetTagScanCanceller(std::function<void()> cancel) {
    deps_.cancelTagScan = std::move(cancel);
  }

  // ---- Thread side, public so that tests can drive single steps ----
  void ReadOptions();
  void SetOptions(const FolderThreadOptions& options) { options_ = options; }
  // One job, when the start event is set (steps 2-8 of the loop). True when
  // a job ran.
  bool RunPendingJob();
  // The filter and append of one row; true when the row was appended.
  bool AddFile(config::FileListData& row, bool force);

  core::SharedEvent& StartEvent() { return startEvent_; }
  core::SharedEvent& AbortEvent() { return abortEvent_; }
  core::SharedFileQueueEx<FolderQueueItem>& Queue() { return queue_; }

  // wParam: the generation the last listed item was queued in, so that the
  // window can tell a listing asked for before a request from one after it.
  static constexpr uint32_t kMessageFolderListed = messages::WM_MAIN_FOLDER_LISTED;
  static constexpr int kFlagLookupsBeforeSnapshot = 256;
  // Between jobs the thread sleeps until SignalStart, Terminate or the quit
  // event wakes it; kIdleWait only bounds a sleep nothing ends (an idle
  // lister wakes for nothing else). An injected sleep (tests) is called
  // with kIdleSleep between polls instead.
  static constexpr auto kIdleSleep = std::chrono::milliseconds(5);
  static constexpr auto kIdleWait = std::chrono::milliseconds(60000);

 protected:
  void Execute() override;

 private:
  bool Enqueue(FolderQueueItem item, bool atFront);
  // An artist, album or genre job, under its pseudo path.
  bool QueueLibrary(uint8_t type, const wchar_t* kind, int32_t value, bool atFront,
                    uint64_t libraryId);
  // False when the job was aborted while listing.
  bool ListFolder(const std::wstring& folder);
  bool Sync(const std::function<void()>& fn);
  bool CheckAbort();
  uint32_t UserFlags(uint64_t cid);

  FolderThreadDeps deps_;
  SharedFileList* list_;
  AppMessagePoster* poster_;
  FormatDetection::Detector detector_;
  std::atomic<int64_t> generation_{0};
  // Written by the lister and by ResetCounters on the main thread.
  std::atomic<int32_t> fileCounter_{0};
  std::atomic<uint64_t> byteTotal_{0};
  std::atomic<uint64_t> idleWaits_{0};
  core::SharedFileQueueEx<FolderQueueItem> queue_;
  core::SharedEvent startEvent_;
  core::SharedEvent abortEvent_;
  FolderThreadOptions options_;
  core::SharedMessageLogger logger_;
  config::FileListData work_;  // reused for every entry
  // The job's user-flag snapshot, once taken.
  std::unordered_map<uint64_t, uint32_t> flagSnapshot_;
  bool haveFlagSnapshot_ = false;
  int flagLookups_ = 0;
};

}  // namespace audio
