#include "platform/audiolib/TrackerSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>

#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_ext.h>

#include "platform/audiolib/Internal.h"
#include "platform/audiolib/TrackerModule.h"
#include "platform/audiolib/TrackerShelf.h"
#include "platform/audiolib/TrackerTesting.h"

namespace audiolib::detail {
namespace {

// libopenmpt's volume-column command for "set volume".
constexpr int kVolCmdVolume = 1;

struct PrescanHook {
  std::mutex mutex;
  std::function<void()> hook;
};
PrescanHook& Hook() {
  static PrescanHook hook;
  return hook;
}
void RunPrescanHook() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> g(Hook().mutex);
    hook = Hook().hook;
  }
  if (hook) hook();
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

bool ReadAt(int fd, uint64_t offset, uint8_t* buf, size_t n) {
  while (n > 0) {
    ssize_t r = pread(fd, buf, n, off_t(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    buf += r;
    n -= size_t(r);
    offset += uint64_t(r);
  }
  return true;
}

uint32_t TypeFromName(const char* type) {
  struct Entry {
    const char* name;
    uint32_t ctype;
  };
  static const Entry kTypes[] = {{"mod", kTypeMusicMod},
                                 {"mtm", kTypeMusicMtm},
                                 {"s3m", kTypeMusicS3m},
                                 {"xm", kTypeMusicXm},
                                 {"it", kTypeMusicIt}};
  for (auto& e : kTypes) {
    if (type && std::strcmp(type, e.name) == 0) return e.ctype;
  }
  return 0;
}

// Seeks are sample-exact: libopenmpt's own seek lands on a row with the
// mixer's state (sample positions, ramps, filters) rebuilt, which differs
// from a straight render. A seek instead renders and drops up to the
// target from the nearest instance at or before it: the playing one, or
// one parked on the shelf (see TrackerShelf.h). PrepareSeek does that
// render before the channel lock is taken and parks the result at the
// target; Seek, under the lock, then only swaps it in. Beyond
// kMaxExactSeekSeconds of song to render (a shelf not yet built) the seek
// jumps to the row instead, which bounds the cost of any one seek.
constexpr double kMaxExactSeekSeconds = 300;

class TrackerSource final : public Source {
 public:
  TrackerSource(std::shared_ptr<const std::vector<uint8_t>> bytes, openmpt_module_ext* ext,
                uint32_t rate, uint32_t flags, uint32_t ctype)
      : maker_(bytes,
               RenderSettings{(flags & kMusicSinc) != 0, (flags & kMusicRampS) != 0,
                              ctype == kTypeMusicMod},
               rate),
        rate_(rate),
        flags_(flags),
        ctype_(ctype),
        resetOnStop_((flags & kMusicPosReset) != 0) {
    module_ = maker_.Adopt(ext);
    controls_.loop = (flags & kLoop) != 0;
    module_->SetLoop(controls_.loop);
    channels_ = uint32_t(std::max(0, openmpt_module_get_num_channels(module_->mod())));
    double seconds = openmpt_module_get_duration_seconds(module_->mod());
    songFrames_ = seconds > 0 ? uint64_t(std::llround(seconds * rate_)) : 0;
    length_ = songFrames_;
    // A decode channel (the peak scan, on its own thread) needs the true
    // length before it lays its points; a played one starts at once with
    // the song's duration and takes the count when the pre-scan ends.
    if ((flags & kPrescan) && (flags & kDecode)) {
      if (auto counted = CountLength(nullptr)) length_ = *counted;
    }
    lastInstrument_.assign(channels_, 0);
    controls_.volumes.assign(channels_, -1.0);
    shelf_ = std::make_unique<ModuleShelf>(
        maker_, ModuleShelf::OptionsFor(songFrames_, rate_, bytes->size()));
    // A decode channel (a peak scan) reads straight through; its shelf is
    // built once it seeks.
    if (!(flags & kDecode)) shelf_->StartBuilding();
    Publish();
    if ((flags & kPrescan) && !(flags & kDecode)) prescan_ = std::thread([this] { Prescan(); });
  }

  ~TrackerSource() override {
    stopPrescan_ = true;
    if (prescan_.joinable()) prescan_.join();
  }

  size_t Read(float* out, size_t frames) override {
    size_t done = module_->Render(out, frames);
    Publish();
    return done;
  }

  // Any thread, without the channel lock: renders toward the target from
  // a parked instance and parks the result there, unless the playing
  // instance is at most one grid step short of the target (Seek renders
  // that little under the lock).
  void PrepareSeek(uint64_t frame) override {
    if (frame > length_.load()) return;  // the seek will be refused
    std::lock_guard<std::mutex> one(prepareMutex_);
    shelf_->StartBuilding();
    const uint64_t start = shelf_->BestStart(frame);
    if (start == frame) return;
    const uint64_t playing = playingFrom_.load();
    if (playing <= frame && frame - playing <= shelf_->spacing()) return;
    if (double(frame - start) > kMaxExactSeekSeconds * rate_) return;
    std::unique_ptr<Module> m = shelf_->Take(frame);
    if (!m) return;
    m->Apply(Controls());
    m->SkipTo(frame, [] {
      RunSeekRenderHook();
      return true;
    });
    shelf_->Park(std::move(m), ModuleShelf::Spare::kPrepared);
  }

  bool Seek(uint64_t frame) override {
    ResetRows();
    const bool forward = !module_->ended() && module_->pos() <= frame;
    const uint64_t start = shelf_->BestStart(frame);
    if (forward && frame - module_->pos() <= frame - start) {
      return Rendered(frame - module_->pos()) ? SkipPlayingTo(frame) : JumpToRow(frame);
    }
    if (!Rendered(frame - start)) return JumpToRow(frame);
    std::unique_ptr<Module> m = shelf_->Take(frame);
    if (!m) return false;
    m->Apply(Controls());
    m->SkipTo(frame);
    shelf_->Park(std::exchange(module_, std::move(m)), ModuleShelf::Spare::kReplaced);
    Publish();
    return true;
  }

  uint64_t LengthFrames() const override { return length_; }
  void SetLengthFrames(uint64_t frames) override {
    std::lock_guard<std::mutex> g(lengthMutex_);
    if (!Controls().loop) length_ = frames;
  }
  void FollowLength(std::atomic<uint64_t>* length) override {
    std::lock_guard<std::mutex> g(lengthMutex_);
    follower_ = length;
    if (follower_) follower_->store(length_);
  }
  uint32_t Rate() const override { return rate_; }
  uint32_t Channels() const override { return 2; }
  uint32_t Type() const override { return ctype_; }
  bool IsTracker() const override { return true; }
  void SetLoop(bool on) override {
    {
      std::lock_guard<std::mutex> g(controlsMutex_);
      controls_.loop = on;
    }
    module_->SetLoop(on);
    flags_ = on ? (flags_ | kLoop) : (flags_ & ~kLoop);
  }
  bool ResetOnStop() const override { return resetOnStop_; }
  uint32_t MusicChannels() const override { return channels_; }

  bool SetMusicChannelVolume(uint32_t ch, float v) override {
    if (ch >= channels_) return false;
    double volume = std::clamp(double(v), 0.0, 1.0);
    {
      std::lock_guard<std::mutex> g(controlsMutex_);
      controls_.volumes[ch] = volume;
    }
    module_->SetChannelVolume(ch, volume);
    return true;
  }
  bool GetMusicChannelVolume(uint32_t ch, float* v) const override {
    if (ch >= channels_) return false;
    *v = float(module_->ChannelVolume(ch));
    return true;
  }

  size_t RowSliceFrames() const override { return std::max<size_t>(1, rate_ / 256); }

  bool PollRow(std::vector<RowNote>& notes) override {
    notes.clear();
    // Past the song's end (in the short tail libopenmpt renders after it)
    // the player may already point at its first row again; only a looping
    // song really plays it again.
    if (module_->ended() || (!(flags_ & kLoop) && module_->pos() >= songFrames_)) return false;
    openmpt_module* mod = module_->mod();
    int32_t order = openmpt_module_get_current_order(mod);
    int32_t row = openmpt_module_get_current_row(mod);
    if (order == lastOrder_ && row == lastRow_) return false;
    lastOrder_ = order;
    lastRow_ = row;
    int32_t pattern = openmpt_module_get_current_pattern(mod);
    if (pattern < 0) return true;
    for (uint32_t ch = 0; ch < channels_; ++ch) AddNote(pattern, row, ch, notes);
    return true;
  }

 private:
  ModuleControls Controls() const {
    std::lock_guard<std::mutex> g(controlsMutex_);
    return controls_;
  }

  // Where the playing instance stands, for PrepareSeek on other threads.
  void Publish() { playingFrom_ = module_->ended() ? ~uint64_t{0} : module_->pos(); }

  bool Rendered(uint64_t distance) const {
    return double(distance) <= kMaxExactSeekSeconds * rate_;
  }

  bool SkipPlayingTo(uint64_t frame) {
    module_->SkipTo(frame);
    Publish();
    return true;
  }

  // The pre-scan: the frames a render gives from start to end (libopenmpt
  // renders a short tail past the song's duration), counted on a second
  // module played once. Nothing for a song that has not ended a minute
  // past its duration (it keeps the duration), or when `stop` was set.
  std::optional<uint64_t> CountLength(const std::atomic<bool>* stop) const {
    std::unique_ptr<Module> m = maker_.Make();
    if (!m) return std::nullopt;
    const uint64_t limit = songFrames_ + 60ull * rate_;
    std::vector<float> scratch(4096 * 2);
    while (!m->ended() && m->pos() <= limit) {
      if (stop && stop->load(std::memory_order_relaxed)) return std::nullopt;
      m->Render(scratch.data(), 4096);
    }
    if (m->ended() && m->pos() <= limit) return m->pos();
    return std::nullopt;
  }

  // The played channel's pre-scan, on a thread of its own: a long module
  // takes a third of a second to count, which its open must not wait for.
  // The count replaces the duration, in the channel too once it follows.
  void Prescan() {
    pthread_setname_np(pthread_self(), "qva-prescan");
    RunPrescanHook();
    std::optional<uint64_t> counted = CountLength(&stopPrescan_);
    if (!counted) return;
    std::lock_guard<std::mutex> g(lengthMutex_);
    length_ = *counted;
    if (follower_) follower_->store(*counted);
  }

  // Fallback for a target too far to render to: libopenmpt's own seek.
  bool JumpToRow(uint64_t frame) {
    if (module_->ended()) {
      std::unique_ptr<Module> fresh = maker_.Make();
      if (!fresh) return false;
      fresh->Apply(Controls());
      module_ = std::move(fresh);
    }
    openmpt_module_set_position_seconds(module_->mod(), double(frame) / rate_);
    module_->SetPosition(frame);
    Publish();
    return true;
  }

  void ResetRows() {
    lastOrder_ = -1;
    lastRow_ = -1;
  }

  void AddNote(int32_t pattern, int32_t row, uint32_t ch, std::vector<RowNote>& notes) {
    auto command = [&](int what) {
      return openmpt_module_get_pattern_row_channel_command(module_->mod(), pattern, row,
                                                            int32_t(ch), what);
    };
    int note = command(OPENMPT_MODULE_COMMAND_NOTE);
    int inst = command(OPENMPT_MODULE_COMMAND_INSTRUMENT);
    if (inst > 0) lastInstrument_[ch] = uint32_t(inst);
    if (note < 1 || note > 120) return;
    uint32_t volume = 64;
    if (command(OPENMPT_MODULE_COMMAND_VOLUMEEFFECT) == kVolCmdVolume) {
      volume = uint32_t(command(OPENMPT_MODULE_COMMAND_VOLUME));
    }
    notes.push_back({ch, lastInstrument_[ch], uint32_t(note), std::min<uint32_t>(volume, 64)});
  }

  const ModuleMaker maker_;
  std::unique_ptr<Module> module_;  // the playing instance
  std::unique_ptr<ModuleShelf> shelf_;
  uint32_t rate_, flags_, ctype_;
  const bool resetOnStop_;  // read without the channel lock
  uint32_t channels_ = 0;
  uint64_t songFrames_ = 0;               // the song's duration
  std::atomic<uint64_t> length_{0};       // what renders: the duration, or the count
  std::atomic<uint64_t> playingFrom_{0};  // the playing instance's position; max when ended
  int32_t lastOrder_ = -1, lastRow_ = -1;
  std::vector<uint32_t> lastInstrument_;
  mutable std::mutex controlsMutex_;
  ModuleControls controls_;
  std::mutex prepareMutex_;  // one prepared seek at a time
  std::mutex lengthMutex_;   // length_ changes and follower_
  std::atomic<uint64_t>* follower_ = nullptr;  // the channel's length, outlives us
  std::atomic<bool> stopPrescan_{false};
  std::thread prescan_;  // last: started when everything else exists
};

}  // namespace

std::unique_ptr<Source> OpenTrackerSource(const std::string& path, uint64_t offset, uint64_t length,
                                          uint32_t flags, uint32_t rate, int* error) {
  *error = kErrFileOpen;
  // Non-blocking so that a FIFO cannot hang the open; anything but a
  // regular file is refused before a byte is read.
  Fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return nullptr;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  uint64_t fileSize = uint64_t(st.st_size);
  if (offset > fileSize) return nullptr;
  uint64_t size = length ? std::min<uint64_t>(length, fileSize - offset) : fileSize - offset;
  *error = kErrFormat;
  if (size == 0) return nullptr;

  size_t probeSize =
      size_t(std::min<uint64_t>(size, openmpt_probe_file_header_get_recommended_size()));
  std::vector<uint8_t> head(probeSize);
  if (!ReadAt(fd.get(), offset, head.data(), head.size())) {
    *error = kErrFileOpen;
    return nullptr;
  }
  int probe = openmpt_probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT, head.data(),
                                        head.size(), size, &openmpt_log_func_silent, nullptr,
                                        &openmpt_error_func_ignore, nullptr, nullptr, nullptr);
  if (probe != OPENMPT_PROBE_FILE_HEADER_RESULT_SUCCESS) return nullptr;
  if (size > kMaxModuleBytes) return nullptr;

  std::vector<uint8_t> data(static_cast<size_t>(size));
  if (!ReadAt(fd.get(), offset, data.data(), data.size())) {
    *error = kErrFileOpen;
    return nullptr;
  }
  openmpt_module_ext* ext = CreateModuleExt(data);
  if (!ext) return nullptr;
  openmpt_module* mod = openmpt_module_ext_get_module(ext);
  const char* typeName = openmpt_module_get_metadata(mod, "type");
  uint32_t ctype = TypeFromName(typeName);
  // An MO3 is a compressed module of one of the five types and counts as
  // that type (UMX is a container: "type" is already the inner one).
  bool mo3 = typeName && std::strcmp(typeName, "mo3") == 0;
  openmpt_free_string(typeName);
  if (mo3) {
    const char* original = openmpt_module_get_metadata(mod, "originaltype");
    ctype = TypeFromName(original);
    openmpt_free_string(original);
  }
  if (ctype == 0) {
    openmpt_module_ext_destroy(ext);
    return nullptr;
  }
  *error = 0;
  auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(data));
  return std::make_unique<TrackerSource>(std::move(bytes), ext, rate ? rate : 44100, flags, ctype);
}

}  // namespace audiolib::detail

namespace audiolib::testing {

void SetModulePrescanHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> g(detail::Hook().mutex);
  detail::Hook().hook = std::move(hook);
}

}  // namespace audiolib::testing
