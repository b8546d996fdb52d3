#include "platform/audiolib/TrackerSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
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

class TrackerSource final : public Source {
 public:
  TrackerSource(openmpt_module_ext* ext, uint32_t rate, uint32_t flags, uint32_t ctype)
      : ext_(ext),
        mod_(openmpt_module_ext_get_module(ext)),
        rate_(rate),
        flags_(flags),
        ctype_(ctype) {
    channels_ = uint32_t(std::max(0, openmpt_module_get_num_channels(mod_)));
    if (openmpt_module_ext_get_interface(ext_, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE,
                                         &interactive_, sizeof interactive_) == 0) {
      std::memset(&interactive_, 0, sizeof interactive_);
    }
    openmpt_module_set_repeat_count(mod_, (flags & kLoop) ? -1 : 0);
    openmpt_module_set_render_param(mod_, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH,
                                    (flags & kMusicSinc) ? 8 : 2);
    openmpt_module_set_render_param(mod_, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH,
                                    (flags & kMusicRampS) ? -1 : 0);
    double seconds = openmpt_module_get_duration_seconds(mod_);
    length_ = seconds > 0 ? uint64_t(std::llround(seconds * rate_)) : 0;
    lastInstrument_.assign(channels_, 0);
  }
  ~TrackerSource() override { openmpt_module_ext_destroy(ext_); }

  size_t Read(float* out, size_t frames) override {
    size_t done = 0;
    while (done < frames) {
      size_t n = openmpt_module_read_interleaved_float_stereo(mod_, int32_t(rate_), frames - done,
                                                              out + done * 2);
      if (n == 0) {
        // The song is over; the player's row may jump back to the start,
        // which is no new row to report.
        ended_ = true;
        break;
      }
      done += n;
    }
    pos_ += done;
    return done;
  }

  bool Seek(uint64_t frame) override {
    openmpt_module_set_position_seconds(mod_, double(frame) / rate_);
    ended_ = false;
    pos_ = frame;
    lastOrder_ = -1;
    lastRow_ = -1;
    return true;
  }

  uint64_t LengthFrames() const override { return length_; }
  uint32_t Rate() const override { return rate_; }
  uint32_t Channels() const override { return 2; }
  uint32_t Type() const override { return ctype_; }
  bool IsTracker() const override { return true; }
  void SetLoop(bool on) override {
    openmpt_module_set_repeat_count(mod_, on ? -1 : 0);
    flags_ = on ? (flags_ | kLoop) : (flags_ & ~kLoop);
  }
  bool ResetOnStop() const override { return (flags_ & kMusicPosReset) != 0; }
  uint32_t MusicChannels() const override { return channels_; }

  bool SetMusicChannelVolume(uint32_t ch, float v) override {
    if (ch >= channels_) return false;
    if (interactive_.set_channel_volume) {
      interactive_.set_channel_volume(ext_, int32_t(ch), std::clamp(double(v), 0.0, 1.0));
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
    // Past the song's end the player may already point at its first row
    // again; only a looping song really plays it again.
    if (ended_ || (!(flags_ & kLoop) && pos_ >= length_)) return false;
    int32_t order = openmpt_module_get_current_order(mod_);
    int32_t row = openmpt_module_get_current_row(mod_);
    if (order == lastOrder_ && row == lastRow_) return false;
    lastOrder_ = order;
    lastRow_ = row;
    int32_t pattern = openmpt_module_get_current_pattern(mod_);
    if (pattern < 0) return true;
    for (uint32_t ch = 0; ch < channels_; ++ch) {
      int note = openmpt_module_get_pattern_row_channel_command(mod_, pattern, row, int32_t(ch),
                                                                OPENMPT_MODULE_COMMAND_NOTE);
      int inst = openmpt_module_get_pattern_row_channel_command(mod_, pattern, row, int32_t(ch),
                                                                OPENMPT_MODULE_COMMAND_INSTRUMENT);
      if (inst > 0) lastInstrument_[ch] = uint32_t(inst);
      if (note < 1 || note > 120) continue;
      uint32_t volume = 64;
      if (openmpt_module_get_pattern_row_channel_command(mod_, pattern, row, int32_t(ch),
                                                         OPENMPT_MODULE_COMMAND_VOLUMEEFFECT) ==
          kVolCmdVolume) {
        volume = uint32_t(openmpt_module_get_pattern_row_channel_command(
            mod_, pattern, row, int32_t(ch), OPENMPT_MODULE_COMMAND_VOLUME));
      }
      notes.push_back({ch, lastInstrument_[ch], uint32_t(note), std::min<uint32_t>(volume, 64)});
    }
    return true;
  }

 private:
  openmpt_module_ext* ext_;
  openmpt_module* mod_;
  openmpt_module_ext_interface_interactive interactive_{};
  uint32_t rate_, flags_, ctype_;
  uint32_t channels_ = 0;
  uint64_t length_ = 0;
  int32_t lastOrder_ = -1, lastRow_ = -1;
  bool ended_ = false;
  uint64_t pos_ = 0;
  std::vector<uint32_t> lastInstrument_;
};

// Keeps libopenmpt's text of a failed load beside the error code; the
// load itself goes on as with openmpt_error_func_ignore.
int KeepOpenmptErrorText(int error, void*) {
  const char* text = openmpt_error_string(error);
  SetErrorText((std::string("libopenmpt: ") + (text != nullptr ? text : "")).c_str());
  openmpt_free_string(text);
  return OPENMPT_ERROR_FUNC_RESULT_NONE;
}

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
  openmpt_module_ext* ext = openmpt_module_ext_create_from_memory(
      data.data(), data.size(), &openmpt_log_func_silent, nullptr, &KeepOpenmptErrorText,
      nullptr, nullptr, nullptr, nullptr);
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
  return std::make_unique<TrackerSource>(ext, rate ? rate : 44100, flags, ctype);
}

}  // namespace qva::detail
