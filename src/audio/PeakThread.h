// The peak scanner: decodes the file being played into about 735 min/max
// (and optionally RMS) points per channel, plus the note events of tracker
// modules, and hands them to the waveform renderer through PeakResults.
//
// One file at a time. Finished scans are stored in the peak cache (the
// waveform storage) and served from it while the file is unchanged. A
// cache that refuses a write for lack of space or permission stops the
// scanners' writes until the next start (message 10031, once).
// Partial results are published 50 ms into a scan and then every 200 ms.
// After every file, however it ended, message 10028 goes to the main window
// from a synchronised call.
//
// With nothing queued the thread sleeps on its queue event (Enqueue sets
// it), until the next prune of its own results falls due; Terminate and
// the quit event end the sleep at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/PeakDecoder.h"
#include "audio/PeakPoints.h"
#include "audio/PeakTypes.h"
#include "core/SharedFileQueue.h"
#include "core/SharedObjects.h"
#include "platform/messages/AppMessages.h"
#include "platform/threads/Thread.h"
#include "storage/Storage.h"

namespace audio {

class AppMessagePoster;

}  // namespace audio
namespace storage::Database {
class WaveformStorage;
class WriteStop;
}  // namespace storage::Database

namespace audio {

enum PeakRequestFlags : uint16_t {
  kPeakRequestPlay = 1,    // sent when a file starts playing; no effect here
  kPeakRequestRescan = 2,  // bypass the cache: always decode
  kPeakRequestReset = 4,   // first empty the queue and the scanner's own results
  kPeakRequestRms = 0x10,  // compute RMS values
};

struct PeakFileQueueItem : core::SharedFileQueueItem {
  uint16_t flags = 0;
};

struct PeakThreadDeps {
  PeakDecoder* decoder = nullptr;              // required
  storage::Database::WaveformStorage* cache = nullptr;  // null: the program's wave storage
  AppMessagePoster* poster = nullptr;          // null: the main-window poster
  PeakResults* results = nullptr;              // null: the program-wide map
  // Tracker decoding rate ("sound.output_sample_rate"), read at thread start.
  std::function<int()> readMusicRate;
  std::function<bool(const std::function<void()>&)> synchronize;  // null: TThread::Synchronize
  // Milliseconds since some fixed moment; wraps. Null: the steady clock.
  std::function<uint32_t()> tickCount;
  // Sleeps; 0 means yield. Null sleeps for real.
  std::function<void(std::chrono::milliseconds)> sleep;
  storage::Database::WriteStop* writeStop = nullptr;  // null: the scanners' shared one
};

class TPeakThread : public threads::TThread {
 public:
  explicit TPeakThread(PeakThreadDeps deps);
  ~TPeakThread() override;

  // Any thread. True when the request was added (a path already queued is
  // not replaced).
  bool Enqueue(const std::wstring& path, uint16_t flags, bool atFront);

  // ---- Thread side, public so that tests can drive single steps ----
  void ReadOptions();
  // Steps 1-9 of the loop for the first queued file. True when a file was
  // taken.
  bool ProcessNext();
  bool LoadPeakFile(const std::wstring& path, uint64_t cid);
  void SavePeakFile(const std::wstring& path, uint64_t streamLength, uint64_t cid);
  void Publish(uint64_t cid);
  int PruneResults(uint32_t maxAgeMs);

  // The scanner's own results (thread-side only).
  const std::map<uint64_t, PeakScanResult>& OwnResults() const { return results_; }
  core::SharedFileQueueEx<PeakFileQueueItem>& Queue() { return queue_; }
  // How many instrument syncs the last module scan set.
  int LastSyncCount() const { return lastSyncCount_; }
  // Whether any instrument-sync slot still points at a result.
  bool SlotsInUse() const;
  // How often the loop went to sleep with nothing queued.
  uint64_t IdleWaits() const { return idleWaits_.load(std::memory_order_acquire); }

  static constexpr uint32_t kMessagePeakScanDone = messages::WM_MAIN_PEAK_SCAN_DONE;
  static constexpr uint32_t kMessageWritesStopped = messages::WM_MAIN_SCAN_WRITES_STOPPED;
  // PeakResults keeps at most this many files; the oldest go first.
  static constexpr size_t kSharedResultLimit = 32;
  static constexpr int kMaxSyncs = 64;
  // Largest single data request, in frames; a point may need several.
  static constexpr uint32_t kMaxFramesPerRequest = 65536;

  // Frames per point for a stream: the integer part of max(f * s, 2).
  static uint32_t FramesPerPoint(uint64_t length, uint32_t freq, uint32_t chans, uint32_t origres,
                                 uint32_t flags);
  // The RMS root: halves the float's exponent through its bit pattern.
  static float FastRoot(float x);

 protected:
  void Execute() override;

 private:
  struct SyncSlot {
    TPeakThread* owner = nullptr;
    PeakScanResult* result = nullptr;
    uint32_t index = 0;
  };
  static void SyncTrampoline(uint32_t sync, uint32_t channel, uint32_t data, void* user);
  void MusicInstSyncProc(uint32_t channel, uint32_t data, SyncSlot& slot);

  enum class ScanKind { kStream, kMusic };
  // What a scan opened: the engine channel (0: none) and its figures.
  struct ScanSource {
    uint32_t channel = 0;
    ScanKind kind = ScanKind::kStream;
    PeakChannelInfo info;
    uint64_t length = PeakDecoder::kInvalid;  // kInvalid: nothing to scan
  };

  // Decodes one file into results_[cid]: opens it, runs the point loop,
  // then frees the channel and settles (and caches) the result.
  void ScanFile(const std::wstring& path, uint64_t cid, uint16_t flags);
  // A fresh scanning result for cid, its shared copy removed.
  PeakScanResult& StartResult(uint64_t cid);
  // Removes cid's own and shared results.
  void DropResult(uint64_t cid);
  void MarkAborted(PeakScanResult& r);
  // A stream first, else a tracker module with one note sync per
  // instrument feeding r.
  ScanSource OpenForScan(const std::wstring& path, PeakScanResult& r);
  bool OpenStreamForScan(const std::wstring& path, ScanSource& src);
  void OpenMusicForScan(const std::wstring& path, PeakScanResult& r, ScanSource& src);
  void SetInstrumentSyncs(uint32_t channel, PeakScanResult& r);
  // Reads points into r until the data runs out, the scan is aborted or
  // the position fails; publishes 50 ms in and then every 200 ms.
  void ScanPoints(uint64_t cid, const ScanSource& src, PeakRms rms, PeakScanResult& r);
  void CloseScan(const ScanSource& src);
  // Done, aborted or failed, by the state the point loop left; a done scan
  // is cached when the file's status did not change since before.
  void FinishScan(const std::wstring& path, uint64_t cid, uint64_t length,
                  const std::optional<storage::Database::FileStat>& before, PeakScanResult& r);
  void ClearSlots();
  void NotifyMainForm();
  uint32_t Now() const;
  // Until the next prune falls due, or a long wait with nothing to prune.
  std::chrono::milliseconds IdleWait() const;
  void Pause(std::chrono::milliseconds ms);
  // The rest after each file before the next is taken.
  void RestAfterFile();
  // Replaces the shared entry of cid with a finished result, whole.
  void PublishWhole(uint64_t cid, PeakScanResult& r);
  // Drops the oldest shared entries beyond the limit, never keepCid.
  void TrimShared(PeakResultMap& shared, uint64_t keepCid) const;

  PeakThreadDeps deps_;
  PeakDecoder* decoder_;
  storage::Database::WaveformStorage* cache_;
  storage::Database::WriteStop* writeStop_;
  AppMessagePoster* poster_;
  PeakResults* shared_;
  SyncSlot slots_[kMaxSyncs];
  core::SharedFileQueueEx<PeakFileQueueItem> queue_;
  core::SharedEvent queueEvent_;   // set by Enqueue, reset when the queue is found empty
  core::SharedEvent unusedEvent_;  // never set: a rest that only Terminate or a quit ends
  std::atomic<uint64_t> idleWaits_{0};
  core::SharedMessageLogger logger_;
  std::map<uint64_t, PeakScanResult> results_;
  std::vector<float> buffer_;
  uint32_t musicRate_ = 44100;
  uint32_t lastPrune_ = 0;
  int lastSyncCount_ = 0;
};

}  // namespace audio
