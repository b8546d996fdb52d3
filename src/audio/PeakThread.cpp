/*
 * Runs a background scanner that takes file paths from a locked queue and serves each one either
 * from the peak cache or by decoding it point by point. The growing result goes into a shared map
 * that other threads read. Execute loops over ProcessNext. A popped item first resets the abort
 * event. LoadPeakFile is tried unless a rescan is requested; otherwise ScanFile opens the file as
 * a stream or as tracker music, feeds a PeakPointReader, and FinishScan stores, drops or empties
 * the result. results_ is the thread's private copy, and Publish copies only the points and notes
 * added since the last publish into shared_. When idle, the thread prunes old private results
 * about every 20 s and sleeps on queueEvent_, which Enqueue sets.
 */
#include "audio/PeakThread.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <thread>

#include "audio/AppMessagePoster.h"
#include "audio/PeakCacheEntry.h"
#include "audio/PeakPoints.h"
#include "core/Hashing.h"
#include "platform/audiolib/AudioLib.h"
#include "storage/Storages.h"
#include "storage/WriteStop.h"

namespace audio {

using namespace core;
using namespace audiolib;
using namespace threads;
using namespace storage;

namespace {

// Engine flags of the two ways a file is opened for the scan.
constexpr uint32_t kStreamFlags = kUnicode | kDecode;
constexpr uint32_t kMusicFlags = kUnicode | kDecode | kMusicStopBack | kPrescan | kMusicRampS;
// The mix-time bit makes the procedure run during decoding, inside GetData, so the decode position
// MusicInstSyncProc reads is the position of the note.
constexpr uint32_t kSyncMusicInstMixTime = kSyncMusicInst | kSyncMixTime;
// A music-instrument sync's parameter: the instrument in the low word, the
// note above it, all ones for any note.
constexpr uint64_t kSyncAnyNoteOfInstrument = 0xFFFFFFFFFFFF0000ULL;

// Nobody has this many channels; it only bounds the attribute walk.
constexpr int kChannelProbeLimit = 1024;

// The first publish comes 50 ms into a scan so that a waveform appears early; later publishes come
// every 200 ms.
constexpr uint32_t kFirstPublishMs = 50;
constexpr uint32_t kPublishMs = 200;
// Private results that are not scanning and are older than 10 s are pruned, at most once every 20
// s.
constexpr uint32_t kPruneEveryMs = 20000;
constexpr uint32_t kPruneAgeMs = 10000;
// How long an idle scanner with nothing to prune sleeps before it looks
// again; a request, Terminate or the quit event wake it sooner.
constexpr auto kIdleWait = std::chrono::milliseconds(60000);
constexpr auto kFileRest = std::chrono::milliseconds(100);  // after every file
// Reserved once, so PeakPointReader's resize does not reallocate for requests up to this many
// samples.
constexpr size_t kReservedSamples = 384000;

// Milliseconds are truncated to 32 bits and wrap about every 49.7 days, so every age in this file
// is an unsigned difference.
uint32_t SteadyTicks() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// These global events are read at each call, so a change applies from the next check on.
bool CacheOn() { return GetGlobalEvent(kEventPeakCacheOn).IsSet(); }
bool AccuratePrescan() { return GetGlobalEvent(kEventAccuratePrescans).IsSet(); }
SharedEvent& AbortEvent() { return GetGlobalEvent(kEventPeakAbort); }

// A regular file's size and time; nothing for anything else.
std::optional<Database::FileStat> ReadStat(const std::wstring& path) {
  Database::FileStat stat;
  if (!stat.Read(path)) return std::nullopt;
  return stat;
}

}  // namespace

// A cache, write stop, poster or results map left null in deps falls back to the program's global
// instance; the decoder has no fallback.
TPeakThread::TPeakThread(PeakThreadDeps deps)
    : deps_(std::move(deps)),
      decoder_(deps_.decoder),
      cache_(deps_.cache ? deps_.cache : &Database::Waveform()),
      writeStop_(deps_.writeStop ? deps_.writeStop : &Database::ScanWriteStop()),
      poster_(deps_.poster ? deps_.poster : &GetMainWindowPoster()),
      shared_(deps_.results ? deps_.results : &GetPeakResults()) {
  buffer_.reserve(kReservedSamples);
  // Starts the prune clock, so the first prune waits a full interval.
  lastPrune_ = Now();
}

TPeakThread::~TPeakThread() {
  // Terminate wakes the idle or rest wait, so WaitFor does not sit out a timeout; the thread must
  // end before the members it uses are destroyed.
  Terminate();
  WaitFor();
}

bool TPeakThread::Enqueue(const std::wstring& path, uint16_t flags, bool atFront) {
  PeakFileQueueItem item;
  item.path = path;
  item.flags = flags;
  SharedFileQueueExLock<PeakFileQueueItem> lock(queue_);
  const bool added = queue_.Add(item, atFront, false);
  // The event is set only when the queue accepted the item, and under the lock that ProcessNext
  // resets it under.
  if (added) queueEvent_.Set();
  return added;
}

uint32_t TPeakThread::Now() const { return deps_.tickCount ? deps_.tickCount() : SteadyTicks(); }

// A zero wait yields instead of sleeping; ScanPoints uses it between points.
void TPeakThread::Pause(std::chrono::milliseconds ms) {
  if (deps_.sleep)
    deps_.sleep(ms);
  else if (ms.count() == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(ms);
}

void TPeakThread::ReadOptions() {
  const int rate = deps_.readMusicRate ? deps_.readMusicRate() : 44100;
  // A missing or non-positive rate falls back to 44100.
  musicRate_ = rate > 0 ? static_cast<uint32_t>(rate) : 44100;
}

void TPeakThread::Execute() {
  ReadOptions();
  // The device is selected on the scanner thread itself, because the selection applies to the
  // calling thread's channels.
  if (decoder_) decoder_->SelectNullDevice();
  lastPrune_ = Now();
  while (!QuitRequested() && !Terminated()) {
    if (ProcessNext()) {
      RestAfterFile();
      continue;
    }
    idleWaits_.fetch_add(1, std::memory_order_acq_rel);
    // The wait is bounded by IdleWait, so a due prune is not delayed by the long idle sleep.
    WaitForWork(queueEvent_, IdleWait());
  }
}

void TPeakThread::RestAfterFile() {
  if (deps_.sleep)
    deps_.sleep(kFileRest);
  else
    WaitForWork(unusedEvent_, kFileRest);  // only Terminate or a quit cut it short
}

std::chrono::milliseconds TPeakThread::IdleWait() const {
  // Only results that are not scanning can age out; without any the
  // prune has nothing to do and need not be waited for.
  if (results_.empty()) return kIdleWait;
  // Example: with lastPrune_ 15000 and Now 27000, since is 12000 and the wait is 8000 ms; once
  // since reaches 20000 the wait is 0, so the next ProcessNext prunes at once.
  const uint32_t since = Now() - lastPrune_;
  return std::chrono::milliseconds(since >= kPruneEveryMs ? 0 : kPruneEveryMs - since);
}

// Example: one minute of 16-bit stereo at 44100 Hz has 10584000 bytes and 176400 bytes per second,
// so s = 60 x 60 = 3600 and f = 1, giving 3600 frames per point.
uint32_t TPeakThread::FramesPerPoint(uint64_t length, uint32_t freq, uint32_t chans,
                                     uint32_t origres, uint32_t flags) {
  const uint32_t bits = origres != 0 ? origres : ((flags & kSample8Bits) ? 8 : 16);
  // bits / 8 is integer division: an origres below 8 yields 0 bytes per second, which selects the
  // 128 fallback.
  const uint64_t bytesPerSecond = static_cast<uint64_t>(bits / 8) * freq * chans;
  const double s =
      bytesPerSecond != 0 ? static_cast<double>(length) / bytesPerSecond * 60.0 : 128.0;
  // Rates above 44100 scale the frames up by at most four times; lower rates keep a factor of 1.
  const double f = std::clamp(freq / 44100.0, 1.0, 4.0);
  const double frames = std::max(f * s, 2.0);
  // Values at or above the uint32 range saturate to 0xFFFFFFFF instead of overflowing the cast.
  return frames >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(frames);
}

// Halves the float's exponent bits to approximate a square root for the non-negative RMS means.
// 4.0 (0x40800000) gives 0x40000000, exactly 2.0, while 2.0 gives 0x3FC00000, 1.5 against a true
// 1.414.
float TPeakThread::FastRoot(float x) {
  const int32_t bits = std::bit_cast<int32_t>(x);
  return std::bit_cast<float>(((bits - 0x3F800000) >> 1) + 0x3F800000);
}

bool TPeakThread::ProcessNext() {
  PeakFileQueueItem item;
  bool taken;
  {
    SharedFileQueueExLock<PeakFileQueueItem> lock(queue_);
    taken = queue_.PopFront(item);
    // Reset under the lock Enqueue sets it under: no request slips between.
    if (!taken) queueEvent_.Reset();
  }
  if (!taken) {
    const uint32_t now = Now();
    // The unsigned difference stays correct across the tick wrap.
    if (now - lastPrune_ >= kPruneEveryMs) {
      PruneResults(kPruneAgeMs);
      lastPrune_ = now;
    }
  } else {
    // Cleared for each file, so an abort raised for an earlier file does not stop this one.
    AbortEvent().Reset();
    // The path key indexes both the private and the shared maps.
    const uint64_t cid = hashing::MakePathKey(item.path);
    // A reset drops every pending request and the private results; the shared map is cleared only
    // by a flush.
    if (item.flags & kPeakRequestReset) {
      {
        SharedFileQueueExLock<PeakFileQueueItem> lock(queue_);
        queue_.Clear();
      }
      results_.clear();
    }
    bool served = false;
    if (!(item.flags & kPeakRequestRescan)) served = LoadPeakFile(item.path, cid);
    if (!served) {
      ScanFile(item.path, cid, item.flags);
      // The final publish carries the Done or Failed state to readers; after an abort the result
      // is gone and Publish returns at once.
      Publish(cid);
    }
    // Readers are signalled and the main window is told once for each file, whether it was served
    // from the cache or scanned.
    shared_->Signal();
    NotifyMainForm();
  }

  // The flush is checked on every pass, idle or not, and empties both the private and the shared
  // maps.
  SharedEvent& flush = GetGlobalEvent(kEventPeakFlush);
  if (flush.IsSet()) {
    flush.Reset();
    results_.clear();
    PublishAndSignal(*shared_, [](PeakResultMap& m) { m.clear(); });
  }
  // taken tells Execute whether to rest after a file or to wait for work.
  return taken;
}

void TPeakThread::NotifyMainForm() {
  auto post = [this] { poster_->Post(kMessagePeakScanDone, 0, 0); };
  // Tests may inject their own synchronize; otherwise the post runs through TThread::Synchronize.
  if (deps_.synchronize)
    deps_.synchronize(post);
  else
    TThread::Synchronize(post);
}

void TPeakThread::ClearSlots() {
  // A default slot has a null owner and result, so a late sync call through it does nothing.
  for (SyncSlot& slot : slots_) slot = SyncSlot();
}

bool TPeakThread::SlotsInUse() const {
  for (const SyncSlot& slot : slots_)
    if (slot.result != nullptr) return true;
  return false;
}

// Plain function pointer for the engine; user is the SyncSlot registered with SetSync.
void TPeakThread::SyncTrampoline(uint32_t, uint32_t channel, uint32_t data, void* user) {
  auto* slot = static_cast<SyncSlot*>(user);
  if (slot && slot->owner) slot->owner->MusicInstSyncProc(channel, data, *slot);
}

void TPeakThread::MusicInstSyncProc(uint32_t channel, uint32_t data, SyncSlot& slot) {
  // The low word must be non-zero and becomes the velocity at twice its value, capped at 127: 40
  // gives 80, 70 gives 127.
  const uint32_t low = data & 0xFFFF;
  if (low == 0 || slot.owner == nullptr || slot.result == nullptr) return;
  const uint64_t pos = decoder_->GetDecodePosition(channel);
  if (pos == PeakDecoder::kInvalid) return;
  const uint64_t length = decoder_->GetLength(channel);
  if (length == 0 || length == PeakDecoder::kInvalid) return;
  noteDataItem_t note;
  // The note time is the decode position as a fraction of the whole length, like the positions of
  // the points.
  note.time = static_cast<float>(static_cast<double>(pos) / static_cast<double>(length));
  note.note = data >> 16;
  note.velocity = std::min<uint32_t>(2 * low, 127);
  // The slot index is zero-based, while the sync parameter carries i + 1.
  note.instrument = slot.index;
  slot.result->notes.push_back(note);
}

void TPeakThread::ScanFile(const std::wstring& path, uint64_t cid, uint16_t flags) {
  PeakScanResult& r = StartResult(cid);
  // Taken before the file is opened: a file rewritten while it is decoded
  // must not be cached under its new size and time.
  const std::optional<Database::FileStat> before = ReadStat(path);
  // Zeroed before opening, so a file that does not open as music reports no syncs.
  lastSyncCount_ = 0;
  decoder_->SelectNullDevice();
  // The status fails for anything but a regular file: a FIFO, socket or
  // device named like audio is never handed to the engine.
  const ScanSource src = before ? OpenForScan(path, r) : ScanSource();
  if (src.length == PeakDecoder::kInvalid)
    MarkAborted(r);
  else
    ScanPoints(cid, src, (flags & kPeakRequestRms) ? PeakRms::kCompute : PeakRms::kSkip, r);
  // Runs on every path, abort and failure included, freeing the channel and clearing the slots
  // before FinishScan may drop the result they point into.
  CloseScan(src);
  FinishScan(path, cid, src.length, before, r);
}

PeakScanResult& TPeakThread::StartResult(uint64_t cid) {
  // Any earlier result for the path leaves both maps first, so readers never see old points mixed
  // with new ones.
  DropResult(cid);
  PeakScanResult& r = results_[cid];
  r.state = kPeakStateScanning;
  r.timeStamp = Now();
  return r;
}

void TPeakThread::DropResult(uint64_t cid) {
  results_.erase(cid);
  PublishAndSignal(*shared_, [cid](PeakResultMap& m) { m.erase(cid); });
}

void TPeakThread::MarkAborted(PeakScanResult& r) {
  // Cleared here too, so an abort stops only the current scan.
  AbortEvent().Reset();
  r.state = kPeakStateAborted;
  r.timeStamp = Now();
}

TPeakThread::ScanSource TPeakThread::OpenForScan(const std::wstring& path, PeakScanResult& r) {
  ScanSource src;
  // Streams are tried first; only a file that no stream opens is loaded as music.
  if (!OpenStreamForScan(path, src)) OpenMusicForScan(path, r, src);
  // A source whose channel count could not be read gets kInvalid, which ScanFile treats as
  // aborted.
  if (src.info.chans == 0) src.length = PeakDecoder::kInvalid;
  return src;
}

bool TPeakThread::OpenStreamForScan(const std::wstring& path, ScanSource& src) {
  const uint32_t prescan = AccuratePrescan() ? kPrescan : 0;
  src.channel = decoder_->OpenStream(path, kStreamFlags | prescan);
  if (src.channel == 0) return false;
  if (decoder_->GetInfo(src.channel, src.info)) {
    src.length = decoder_->GetLength(src.channel);
    if (src.info.ctype == kTypeOpus) decoder_->SetAttribute(src.channel, kAttribOpusGain, 0.0f);
  }
  return true;
}

void TPeakThread::OpenMusicForScan(const std::wstring& path, PeakScanResult& r, ScanSource& src) {
  src.channel = decoder_->LoadMusic(path, kMusicFlags, musicRate_);
  if (src.channel == 0) return;
  src.kind = ScanKind::kMusic;
  if (decoder_->GetInfo(src.channel, src.info)) src.length = decoder_->GetLength(src.channel);
  // Syncs are set only for music with a known length, since note times are fractions of it.
  if (src.length != PeakDecoder::kInvalid) SetInstrumentSyncs(src.channel, r);
}

void TPeakThread::SetInstrumentSyncs(uint32_t channel, PeakScanResult& r) {
  int count = 0;
  float volume = 0.0f;
  // Probes successive channel-volume attributes until one fails, which gives the channel count;
  // kChannelProbeLimit bounds the walk.
  while (count < kChannelProbeLimit &&
         decoder_->GetAttribute(channel, kAttribMusicVolChan + count, volume))
    ++count;
  // Capped at kMaxSyncs, so the loop below stays within slots_.
  count = std::min(count, kMaxSyncs);
  for (int i = 0; i < count; ++i) {
    slots_[i].owner = this;
    slots_[i].result = &r;
    slots_[i].index = static_cast<uint32_t>(i);
    // For i = 0 the parameter is 0xFFFFFFFFFFFF0001: instrument 1 with any note.
    decoder_->SetSync(channel, kSyncMusicInstMixTime,
                      kSyncAnyNoteOfInstrument + static_cast<uint64_t>(i + 1), SyncTrampoline,
                      &slots_[i]);
  }
  lastSyncCount_ = count;
}

void TPeakThread::ScanPoints(uint64_t cid, const ScanSource& src, PeakRms rms, PeakScanResult& r) {
  r.channels = src.info.chans;
  // The reader shares buffer_, so its allocation carries over from file to file.
  PeakPointReader reader(*decoder_, src.channel, src.info, src.length, rms, buffer_);
  uint32_t publishStart = Now();
  uint32_t publishInterval = kFirstPublishMs;
  for (;;) {
    if (AbortEvent().IsSet() || QuitRequested()) {
      MarkAborted(r);
      return;
    }
    // The position is read before Next, so it marks where the point starts. An unreadable position
    // marks the result Failed rather than aborted.
    const uint64_t pos = decoder_->GetDecodePosition(src.channel);
    if (pos == PeakDecoder::kInvalid) {
      r.state = kPeakStateFailed;
      r.timeStamp = Now();
      return;
    }
    peakDataItem_t point;
    // When the data runs out the state stays Scanning, which FinishScan turns into Done.
    if (!reader.Next(point, r.silence)) return;  // the data ran out: done
    // A zero length gives position 0 instead of a division by zero.
    point.position =
        src.length ? static_cast<float>(static_cast<double>(pos) / static_cast<double>(src.length))
                   : 0.0f;
    r.points.push_back(point);

    const uint32_t now = Now();
    if (now - publishStart >= publishInterval) {
      Publish(cid);
      publishStart = now;
      publishInterval = kPublishMs;
    }
    // Yields after each point so other threads get the processor during a long scan.
    Pause(std::chrono::milliseconds(0));
  }
}

void TPeakThread::CloseScan(const ScanSource& src) {
  if (src.channel != 0) decoder_->Free(src.channel, src.kind == ScanKind::kMusic);
  // The slots point into the scan's result; nothing may reach it through
  // them once the scan is over.
  ClearSlots();
}

void TPeakThread::FinishScan(const std::wstring& path, uint64_t cid, uint64_t length,
                             const std::optional<Database::FileStat>& before, PeakScanResult& r) {
  switch (r.state) {
    case kPeakStateScanning: {
      r.state = kPeakStateDone;
      r.timeStamp = Now();
      const std::optional<Database::FileStat> after = before ? ReadStat(path) : std::nullopt;
      // The result is cached only when the stat reads before and after the scan both succeed and
      // match, so a file changed mid-scan is not stored.
      if (after && !before->Differs(*after)) SavePeakFile(path, length, cid);
      break;
    }
    case kPeakStateAborted:
      r.timeStamp = Now();
      // The result is removed from both maps; r must not be touched after this.
      DropResult(cid);
      break;
    case kPeakStateFailed:
      // A failed result keeps its entry and state in results_, but no data.
      r.points.clear();
      r.notes.clear();
      break;
    default:
      break;
  }
}

void TPeakThread::SavePeakFile(const std::wstring& path, uint64_t streamLength, uint64_t cid) {
  // Nothing is written while the cache is off, for an unusable length, or after writes were
  // stopped.
  if (!CacheOn() || streamLength == 0 || streamLength == PeakDecoder::kInvalid) return;
  if (writeStop_->Stopped()) return;
  auto it = results_.find(cid);
  if (it == results_.end() || !PeakCacheEntry::IsStorable(it->second)) return;
  ChunkData out;
  PeakCacheEntry::Build(it->second, streamLength, AccuratePrescan(), out);
  Database::FileStat stat;
  // The stat is read again at write time, and the entry is stored against it.
  if (!stat.Read(path)) return;
  if (!cache_->WritePeaks(cid, out.data.data(), out.data.size(), stat) &&
      writeStop_->StopOnFailure(*cache_)) {
    poster_->Post(kMessageWritesStopped, 0, 0);
  }
}

bool TPeakThread::LoadPeakFile(const std::wstring& path, uint64_t cid) {
  if (!CacheOn()) return false;
  auto it = results_.find(cid);
  if (it != results_.end()) {
    // A finished result still in memory is republished without touching the disk; one in any other
    // state is discarded and reread.
    if (it->second.state == kPeakStateDone) {
      PublishWhole(cid, it->second);
      return true;
    }
    results_.erase(it);
  }

  Database::FileStat stat;
  if (!stat.Read(path)) return false;
  std::vector<unsigned char> blob;
  // The cache entry is looked up by the path key together with the file's stat.
  if (!cache_->ReadPeaks(cid, stat, blob)) return false;

  PeakScanResult& r = results_[cid];
  ChunkData in;
  in.data.assign(blob.begin(), blob.end());
  // On a parse failure the half-filled entry stays with a fresh timestamp; ProcessNext then scans
  // the file, and StartResult drops that entry first.
  if (!PeakCacheEntry::Parse(in, AccuratePrescan(), r)) {
    r.timeStamp = Now();
    return false;
  }
  PublishWhole(cid, r);
  return true;
}

void TPeakThread::PublishWhole(uint64_t cid, PeakScanResult& r) {
  r.timeStamp = Now();
  // Marks everything as published, so a later Publish appends no duplicates.
  r.publishedPoints = static_cast<uint32_t>(r.points.size());
  r.publishedNotes = static_cast<uint32_t>(r.notes.size());
  PublishAndSignal(*shared_, [&](PeakResultMap& m) {
    m.erase(cid);
    // Erasing before emplacing replaces the whole shared entry with this copy.
    m.emplace(cid, r);
    TrimShared(m, cid);
  });
}

void TPeakThread::Publish(uint64_t cid) {
  // Key 0 is skipped.
  if (cid == 0) return;
  auto it = results_.find(cid);
  if (it == results_.end()) return;
  PeakScanResult& r = it->second;
  r.timeStamp = Now();
  const uint32_t kept = std::min<uint32_t>(r.channels, kPeakMaxChannels);

  PublishAndSignal(*shared_, [&](PeakResultMap& m) {
    // operator[] creates the shared entry on the first publish of a scan.
    PeakScanResult& s = m[cid];
    for (size_t i = r.publishedPoints; i < r.points.size(); ++i) {
      const peakDataItem_t& p = r.points[i];
      // The peak is taken over the new points only, across the kept channels.
      for (uint32_t c = 0; c < kept; ++c) r.peak = std::max(r.peak, p.max[c]);
      s.points.push_back(p);
    }
    if (r.notes.size() > r.publishedNotes) {
      s.notes.insert(s.notes.end(), r.notes.begin() + r.publishedNotes, r.notes.end());
      // The whole list is re-sorted on each publish, by note descending; the stable sort keeps
      // arrival order among equal notes.
      std::stable_sort(
          s.notes.begin(), s.notes.end(),
          [](const noteDataItem_t& a, const noteDataItem_t& b) { return a.note > b.note; });
    }
    r.publishedPoints = static_cast<uint32_t>(std::max(r.points.size(), size_t{r.publishedPoints}));
    r.publishedNotes = static_cast<uint32_t>(std::max(r.notes.size(), size_t{r.publishedNotes}));
    r.peak = std::clamp(r.peak, 0.0f, 1.0f);
    s.state = r.state;
    s.timeStamp = r.timeStamp;
    s.channels = r.channels;
    s.silence = r.silence;
    s.silenceSecond = r.silenceSecond;
    s.peak = r.peak;
    // The shared counts describe what the shared entry holds, not the private copy.
    s.publishedPoints = static_cast<uint32_t>(s.points.size());
    s.publishedNotes = static_cast<uint32_t>(s.notes.size());
    TrimShared(m, cid);
  });
}

void TPeakThread::TrimShared(PeakResultMap& shared, uint64_t keepCid) const {
  if (shared.size() <= kSharedResultLimit) return;
  const uint32_t now = Now();
  while (shared.size() > kSharedResultLimit) {
    auto oldest = shared.end();
    uint32_t oldestAge = 0;
    for (auto it = shared.begin(); it != shared.end(); ++it) {
      // keepCid is never evicted; when it is the only entry left the loop stops above the limit.
      if (it->first == keepCid) continue;
      const uint32_t age = now - it->second.timeStamp;  // unsigned: survives the wrap
      if (oldest == shared.end() || age > oldestAge) {
        oldest = it;
        oldestAge = age;
      }
    }
    if (oldest == shared.end()) break;
    shared.erase(oldest);
  }
}

int TPeakThread::PruneResults(uint32_t maxAgeMs) {
  const uint32_t now = Now();
  int erased = 0;
  for (auto it = results_.begin(); it != results_.end();) {
    // A scanning result is never pruned, and an age exactly equal to maxAgeMs is kept.
    if (it->second.state != kPeakStateScanning && now - it->second.timeStamp > maxAgeMs) {
      it = results_.erase(it);
      ++erased;
    } else {
      ++it;
    }
  }
  return erased;
}

}  // namespace audio
