#include "platform/audiolib/TrackerSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_ext.h>

#include "platform/audiolib/Internal.h"

namespace qva::detail {
namespace {

// libopenmpt's volume-column command for "set volume".
constexpr int kVolCmdVolume = 1;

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

// The render settings, applied the same way to every instance of a song:
// a module made again for a seek renders exactly as the one made at open.
struct RenderSettings {
  bool loop = false;
  bool sinc = false;
  bool ramp = false;
};

void ApplyRenderSettings(openmpt_module* mod, const RenderSettings& s) {
  openmpt_module_set_repeat_count(mod, s.loop ? -1 : 0);
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH,
                                  s.sinc ? 8 : 2);
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH,
                                  s.ramp ? -1 : 0);
}

// Keeps libopenmpt's text of a failed load beside the error code; the
// load itself goes on as with openmpt_error_func_ignore.
int KeepOpenmptErrorText(int error, void*) {
  const char* text = openmpt_error_string(error);
  SetErrorText((std::string("libopenmpt: ") + (text != nullptr ? text : "")).c_str());
  openmpt_free_string(text);
  return OPENMPT_ERROR_FUNC_RESULT_NONE;
}

openmpt_module_ext* CreateModule(const std::vector<uint8_t>& bytes) {
  return openmpt_module_ext_create_from_memory(bytes.data(), bytes.size(),
                                               &openmpt_log_func_silent, nullptr,
                                               &KeepOpenmptErrorText, nullptr, nullptr, nullptr,
                                               nullptr);
}

// Seeks are sample-exact: libopenmpt's own seek lands on a row with the
// mixer's state (sample positions, ramps, filters) rebuilt, which differs
// from a straight render. A seek instead renders and drops up to the
// target, forward from where the song is, or from the start of a module
// made again from the kept bytes. That costs rendering the distance, about
// a thousand times faster than real time for an 8-channel module here
// (0.27 s for 5 minutes of song); beyond kMaxExactSeekSeconds of song the
// seek jumps to the row instead, which bounds the cost of any one seek.
constexpr double kMaxExactSeekSeconds = 300;
constexpr size_t kSkipChunk = 4096;

class TrackerSource final : public Source {
 public:
  TrackerSource(std::vector<uint8_t> bytes, openmpt_module_ext* ext, uint32_t rate,
                uint32_t flags, uint32_t ctype)
      : bytes_(std::move(bytes)), rate_(rate), flags_(flags), ctype_(ctype) {
    settings_.loop = (flags & kLoop) != 0;
    settings_.sinc = (flags & kMusicSinc) != 0;
    settings_.ramp = (flags & kMusicRampS) != 0;
    Adopt(ext);
    channels_ = uint32_t(std::max(0, openmpt_module_get_num_channels(mod_)));
    double seconds = openmpt_module_get_duration_seconds(mod_);
    songFrames_ = seconds > 0 ? uint64_t(std::llround(seconds * rate_)) : 0;
    length_ = songFrames_;
    if (flags & kPrescan) CountLength();
    lastInstrument_.assign(channels_, 0);
    volumes_.assign(channels_, -1.0);
  }
  ~TrackerSource() override { openmpt_module_ext_destroy(ext_); }

  size_t Read(float* out, size_t frames) override {
    size_t done = Render(out, frames);
    // Short: the song is over; the player's row may jump back to the start,
    // which is no new row to report.
    if (done < frames) ended_ = true;
    pos_ += done;
    return done;
  }

  bool Seek(uint64_t frame) override {
    ResetRows();
    bool fromStart = ended_ || frame < pos_;
    uint64_t from = fromStart ? 0 : pos_;
    if (double(frame - from) > kMaxExactSeekSeconds * rate_) return JumpToRow(frame);
    if (fromStart && !Restart()) return false;
    // Short of the target only when the song ends first: then it is over.
    ended_ = Skip(frame - pos_) < frame - pos_;
    pos_ = frame;
    return true;
  }

  uint64_t LengthFrames() const override { return length_; }
  void SetLengthFrames(uint64_t frames) override {
    if (!settings_.loop) length_ = frames;
  }
  uint32_t Rate() const override { return rate_; }
  uint32_t Channels() const override { return 2; }
  uint32_t Type() const override { return ctype_; }
  bool IsTracker() const override { return true; }
  void SetLoop(bool on) override {
    settings_.loop = on;
    openmpt_module_set_repeat_count(mod_, on ? -1 : 0);
    flags_ = on ? (flags_ | kLoop) : (flags_ & ~kLoop);
  }
  bool ResetOnStop() const override { return (flags_ & kMusicPosReset) != 0; }
  uint32_t MusicChannels() const override { return channels_; }

  bool SetMusicChannelVolume(uint32_t ch, float v) override {
    if (ch >= channels_) return false;
    volumes_[ch] = std::clamp(double(v), 0.0, 1.0);
    if (interactive_.set_channel_volume) {
      interactive_.set_channel_volume(ext_, int32_t(ch), volumes_[ch]);
    }
    return true;
  }
  bool GetMusicChannelVolume(uint32_t ch, float* v) const override {
    if (ch >= channels_) return false;
    *v = interactive_.get_channel_volume ? float(interactive_.get_channel_volume(ext_, int32_t(ch)))
                                         : 1.0f;
    return true;
  }

  size_t RowSliceFrames() const override { return std::max<size_t>(1, rate_ / 256); }

  bool PollRow(std::vector<RowNote>& notes) override {
    notes.clear();
    // Past the song's end (in the short tail libopenmpt renders after it)
    // the player may already point at its first row again; only a looping
    // song really plays it again.
    if (ended_ || (!(flags_ & kLoop) && pos_ >= songFrames_)) return false;
    int32_t order = openmpt_module_get_current_order(mod_);
    int32_t row = openmpt_module_get_current_row(mod_);
    if (order == lastOrder_ && row == lastRow_) return false;
    lastOrder_ = order;
    lastRow_ = row;
    int32_t pattern = openmpt_module_get_current_pattern(mod_);
    if (pattern < 0) return true;
    for (uint32_t ch = 0; ch < channels_; ++ch) AddNote(pattern, row, ch, notes);
    return true;
  }

 private:
  void Adopt(openmpt_module_ext* ext) {
    ext_ = ext;
    mod_ = openmpt_module_ext_get_module(ext);
    if (openmpt_module_ext_get_interface(ext_, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE,
                                         &interactive_, sizeof interactive_) == 0) {
      std::memset(&interactive_, 0, sizeof interactive_);
    }
    ApplyRenderSettings(mod_, settings_);
  }

  // A fresh module from the kept bytes, at the start, with the same render
  // settings and the channel volumes the user set.
  bool Restart() {
    openmpt_module_ext* ext = CreateModule(bytes_);
    if (!ext) return false;
    openmpt_module_ext_destroy(ext_);
    Adopt(ext);
    for (uint32_t ch = 0; ch < channels_; ++ch) {
      if (volumes_[ch] >= 0 && interactive_.set_channel_volume) {
        interactive_.set_channel_volume(ext_, int32_t(ch), volumes_[ch]);
      }
    }
    pos_ = 0;
    ended_ = false;
    return true;
  }

  // The pre-scan: the frames a render gives from start to end (libopenmpt
  // renders a short tail past the song's duration), counted on a second
  // module played once. A song that has not ended a minute past its
  // duration keeps the duration.
  void CountLength() {
    openmpt_module_ext* ext = CreateModule(bytes_);
    if (!ext) return;
    openmpt_module* mod = openmpt_module_ext_get_module(ext);
    RenderSettings once = settings_;
    once.loop = false;
    ApplyRenderSettings(mod, once);
    const uint64_t limit = length_ + 60ull * rate_;
    std::vector<float> scratch(kSkipChunk * 2);
    uint64_t count = 0;
    size_t n;
    while (count <= limit &&
           (n = openmpt_module_read_interleaved_float_stereo(mod, int32_t(rate_), kSkipChunk,
                                                             scratch.data())) > 0) {
      count += n;
    }
    if (count <= limit) length_ = count;
    openmpt_module_ext_destroy(ext);
  }

  // Fallback for a target too far to render to: libopenmpt's own seek.
  bool JumpToRow(uint64_t frame) {
    if (ended_ && !Restart()) return false;
    openmpt_module_set_position_seconds(mod_, double(frame) / rate_);
    ended_ = false;
    pos_ = frame;
    return true;
  }

  size_t Render(float* out, size_t frames) {
    size_t done = 0;
    while (done < frames) {
      size_t n = openmpt_module_read_interleaved_float_stereo(mod_, int32_t(rate_), frames - done,
                                                              out + done * 2);
      if (n == 0) break;
      done += n;
    }
    return done;
  }

  // Renders and drops frames; fewer when the song ends first.
  uint64_t Skip(uint64_t frames) {
    std::vector<float> scratch(kSkipChunk * 2);
    uint64_t done = 0;
    while (done < frames) {
      size_t want = size_t(std::min<uint64_t>(kSkipChunk, frames - done));
      size_t n = Render(scratch.data(), want);
      done += n;
      if (n < want) break;
    }
    return done;
  }

  void ResetRows() {
    lastOrder_ = -1;
    lastRow_ = -1;
  }

  void AddNote(int32_t pattern, int32_t row, uint32_t ch, std::vector<RowNote>& notes) {
    auto command = [&](int what) {
      return openmpt_module_get_pattern_row_channel_command(mod_, pattern, row, int32_t(ch), what);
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

  std::vector<uint8_t> bytes_;
  RenderSettings settings_;
  openmpt_module_ext* ext_ = nullptr;
  openmpt_module* mod_ = nullptr;
  openmpt_module_ext_interface_interactive interactive_{};
  uint32_t rate_, flags_, ctype_;
  uint32_t channels_ = 0;
  uint64_t songFrames_ = 0;  // the song's duration
  uint64_t length_ = 0;      // what renders: the duration, or the count
  int32_t lastOrder_ = -1, lastRow_ = -1;
  bool ended_ = false;
  uint64_t pos_ = 0;
  std::vector<uint32_t> lastInstrument_;
  std::vector<double> volumes_;  // < 0: never set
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
  openmpt_module_ext* ext = CreateModule(data);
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
  return std::make_unique<TrackerSource>(std::move(data), ext, rate ? rate : 44100, flags, ctype);
}

}  // namespace qva::detail
