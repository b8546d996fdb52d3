#include "audio/BassStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "audio/BassPlayer.h"
#include "audio/InterfaceSounds.h"
#include "core/FileIO.h"

namespace {

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Truncates a non-negative double to a byte position without undefined
// behaviour for values beyond the 64-bit range.
uint64_t TruncToPosition(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max() - 1;
  return static_cast<uint64_t>(v);
}

// ---- File procedures ----------------------------------------------------------
//
// The engine calls these on its own threads, one at a time per stream. The
// user value is a small record that the close procedure frees, so a stream
// never outlives its descriptor nor the other way round.

struct FileRecord {
  int fd = -1;
};

void FileClose(void* user) {
  auto* rec = static_cast<FileRecord*>(user);
  if (rec == nullptr) return;
  if (rec->fd >= 0) ::close(rec->fd);
  delete rec;
}

uint64_t FileLength(void* user) {
  auto* rec = static_cast<FileRecord*>(user);
  struct stat st;
  if (rec == nullptr || rec->fd < 0 || ::fstat(rec->fd, &st) != 0 || st.st_size < 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

uint32_t FileRead(void* buffer, uint32_t length, void* user) {
  auto* rec = static_cast<FileRecord*>(user);
  if (rec == nullptr || rec->fd < 0 || buffer == nullptr) return qva::kDataFailed;
  auto* out = static_cast<char*>(buffer);
  uint32_t done = 0;
  // The decoder asks for whole blocks; a short read from the system (a
  // signal, a network file system) is not the end of the file.
  while (done < length) {
    const ssize_t got = ::read(rec->fd, out + done, length - done);
    if (got > 0) {
      done += static_cast<uint32_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      return done > 0 ? done : qva::kDataFailed;
    }
  }
  return done;
}

bool FileSeek(uint64_t offset, void* user) {
  auto* rec = static_cast<FileRecord*>(user);
  if (rec == nullptr || rec->fd < 0 ||
      offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
    return false;
  }
  return ::lseek(rec->fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

const qva::FileProcs kFileProcs = {FileClose, FileLength, FileRead, FileSeek};

// A file that could not be opened, handed to the engine all the same: it
// fails to read it and reports its own file-open error, so the caller never
// reads a stale code.
uint64_t UnopenedLength(void*) { return 1; }
const qva::FileProcs kUnopenedProcs = {FileClose, UnopenedLength, FileRead, FileSeek};

struct ClassRow {
  uint32_t types[3];
  int count;
  int cls;
};

// First matching row wins. Tracker types share one class; a format that
// the engine reports under a foreign type (Speex) is not classed.
const ClassRow kClassTable[] = {
    {{qva::kTypeWave, qva::kTypeWavePcm, qva::kTypeWaveFloat}, 3, kClassLossless},
    {{qva::kTypeAiff}, 1, kClassLossless},
    {{qva::kTypeMp1, qva::kTypeMp2, qva::kTypeMp3}, 3, kClassLossy},
    {{qva::kTypeVorbis}, 1, kClassLossy},
    {{qva::kTypeMusicMod}, 1, kClassMusic},
    {{qva::kTypeMusicXm}, 1, kClassMusic},
    {{qva::kTypeMusicIt}, 1, kClassMusic},
    {{qva::kTypeMusicS3m}, 1, kClassMusic},
    {{qva::kTypeMusicMtm}, 1, kClassMusic},
    {{qva::kTypeAlac}, 1, kClassLossless},
    {{qva::kTypeMp4}, 1, kClassLossy},
    {{qva::kTypeAac}, 1, kClassLossy},
    {{qva::kTypeFlac, qva::kTypeOggFlac}, 2, kClassLossless},
    {{qva::kTypeApe}, 1, kClassLossless},
    {{qva::kTypeWavPack}, 1, kClassLossless},
    {{qva::kTypeWma, qva::kTypeWmaMp3}, 2, kClassLossy},
    {{qva::kTypeAc3}, 1, kClassLossy},
    {{qva::kTypeMpc}, 1, kClassLossy},
    {{0x10D00}, 1, kClassMusic},  // MIDI
    {{qva::kTypeTta}, 1, kClassLossless},
    {{qva::kTypeOpus}, 1, kClassLossy},
};

// Channels decoded by a system codec, classed by their wave format tag.
constexpr uint32_t kTypeSystemCodec = 0x10008;
constexpr uint16_t kWaveTagWmaLossless = 0x0163;

}  // namespace

// ---- BassStream -------------------------------------------------------------------

BassStream::BassStream(BassPlayer* player, int index) : player_(player), index_(index) {}

BassStream::~BassStream() { Free(); }

bool BassStream::OpenFile(const std::wstring& path, bool prescan) {
  const std::wstring target = path;  // path may be our own path_
  Free();
  state_ = kStreamOpening;
  uint32_t flags = prescan ? uint32_t{qva::kPrescan} : 0u;
  if (loop_) flags |= qva::kLoop;
  // Played files are read in runs and seeked alike.
  const qva::Handle ch = CreateFileStream(target, flags, nullptr, {});
  const bool ok = AttachChannel(ch);
  if (ok) {
    path_ = target;
  } else {
    path_.clear();
  }
  return ok;
}

bool BassStream::OpenMusic(const std::wstring& path) {
  const std::wstring target = path;
  Free();
  state_ = kStreamOpening;
  uint32_t flags = qva::kPrescan | qva::kMusicRampS | qva::kMusicStopBack | qva::kMusicPosReset |
                   qva::kMusicSinc | qva::kUnicode;
  if (loop_) flags |= qva::kLoop;
  if (surround_ == 1) flags |= qva::kMusicSurround;
  if (surround_ == 2) flags |= qva::kMusicSurround2;
  // 0 lets the engine take the device's rate; a negative stored rate must
  // not become a rate of four billion.
  const int playerRate = player_ != nullptr ? player_->GetOutputRate() : 0;
  const uint32_t rate = playerRate > 0 ? static_cast<uint32_t>(playerRate) : 0;
  const qva::Handle ch = qva::MusicLoad(target, 0, 0, flags, rate);
  const bool ok = AttachChannel(ch);
  if (ok) {
    path_ = target;
  } else {
    path_.clear();
  }
  return ok;
}

bool BassStream::AttachChannel(qva::Handle channel) {
  channel_ = 0;
  lengthBytes_ = 0;
  lengthDouble_ = 0.0;
  lengthSeconds_ = 0.0;
  sampleRate_ = 0.0f;
  contentClass_ = kClassUnknown;
  info_ = BassChannelInfo{};
  if (channel == 0 || !qva::ChannelGetInfo(channel, info_.info)) {
    info_ = BassChannelInfo{};
    // A handle we cannot describe would otherwise leak: we are its only
    // owner and nobody would free it.
    if (channel != 0 && !qva::StreamFree(channel)) qva::MusicFree(channel);
    state_ = kStreamError;
    return false;
  }
  info_.valid = true;
  if (info_.info.ctype == qva::kTypeOpus) SetOpusGain(channel);
  channel_ = channel;
  const uint64_t len = qva::ChannelGetLength(channel, qva::kPosByte);
  lengthBytes_ = len;
  if (len != qva::kInvalidPos) {
    lengthDouble_ = static_cast<double>(len);
    lengthSeconds_ = std::max(0.0, qva::ChannelBytes2Seconds(channel, len));
    float rate = 0.0f;
    if (qva::ChannelGetAttribute(channel, qva::kAttribFreq, &rate) && rate > 0.0f) {
      sampleRate_ = rate;
    }
  }
  if (player_ != nullptr) {
    qva::ChannelSetAttribute(channel, qva::kAttribVol, player_->GetOutputVolume());
  }
  contentClass_ = ClassifyFormat(channel, info_.info.ctype);
  state_ = kStreamOpened;
  return true;
}

bool BassStream::FollowLength() {
  if (channel_ == 0) return false;
  const uint64_t len = qva::ChannelGetLength(channel_, qva::kPosByte);
  if (len == qva::kInvalidPos || len == lengthBytes_) return false;
  lengthBytes_ = len;
  lengthDouble_ = static_cast<double>(len);
  lengthSeconds_ = std::max(0.0, qva::ChannelBytes2Seconds(channel_, len));
  return true;
}

bool BassStream::Reopen() {
  if (path_.empty()) return false;
  const std::wstring path = path_;
  if (IsTrackerMusic(info_.info.ctype)) return OpenMusic(path);
  return OpenFile(path, (info_.info.flags & qva::kPrescan) != 0);
}

void BassStream::Free() {
  if (channel_ != 0) {
    if (IsTrackerMusic(info_.info.ctype)) {
      qva::MusicFree(channel_);
    } else {
      qva::StreamFree(channel_);
    }
  }
  channel_ = 0;
  state_ = kStreamIdleFreed;
}

bool BassStream::PlayChannel(bool restart) {
  if (qva::ChannelPlay(channel_, restart)) return true;
  // The output stops when the device goes away; start it once and retry.
  if (qva::ErrorGetCode() == qva::kErrStart && qva::Start()) {
    return qva::ChannelPlay(channel_, restart);
  }
  return false;
}

bool BassStream::Play(bool restart) {
  const uint32_t restartBit = restart ? uint32_t{kStreamRestart} : 0u;
  if (!PlayChannel(restart)) {
    state_ = kStreamError | restartBit;
    return false;
  }
  state_ = kStreamPlaying | restartBit;
  return true;
}

bool BassStream::Pause() {
  if (channel_ != 0 &&
      (IsPaused() || qva::ChannelPause(channel_) || (IsStopped() && PauseInPlace()))) {
    state_ = kStreamPaused;
    return true;
  }
  state_ = kStreamIdle;
  return false;
}

// The engine pauses only a playing channel. A stopped one is started and
// paused at once under its lock, so its decoding does not move meanwhile;
// the output side may still take a block between the two calls on a real
// device, so the volume is held at 0 across them (unless a fade-in slide
// runs, which starts from silence anyway) and the position is put back
// where it was.
bool BassStream::PauseInPlace() {
  const uint64_t before = qva::ChannelGetPosition(channel_, qva::kPosByte);
  if (!qva::ChannelLock(channel_, true)) return false;
  float volume = 0.0f;
  const bool mute = !qva::ChannelIsSliding(channel_, qva::kAttribVol) &&
                    qva::ChannelGetAttribute(channel_, qva::kAttribVol, &volume);
  if (mute) qva::ChannelSetAttribute(channel_, qva::kAttribVol, 0.0f);
  const bool ok = PlayChannel(false) && qva::ChannelPause(channel_);
  if (mute) qva::ChannelSetAttribute(channel_, qva::kAttribVol, volume);
  if (ok && before != qva::kInvalidPos &&
      qva::ChannelGetPosition(channel_, qva::kPosByte) != before) {
    qva::ChannelSetPosition(channel_, before, qva::kPosByte);
  }
  qva::ChannelLock(channel_, false);
  if (!ok && IsPlaying()) qva::ChannelStop(channel_);
  return ok;
}

bool BassStream::Resume(bool restart) {
  // Resuming a stream that is not paused has nothing to do. Writing "idle"
  // here would make the header read "No track loaded." while it plays.
  if (!IsPaused()) return true;
  bool ok = PlayChannel(false);
  if (!ok && restart) ok = PlayChannel(true);
  state_ = ok ? kStreamPlaying : (kStreamError | kStreamPaused);
  return ok;
}

bool BassStream::Stop() {
  if (channel_ == 0) {
    state_ = kStreamIdle;
    return true;
  }
  if (gain_.dsp != 0) {
    qva::ChannelLock(channel_, true);
    qva::ChannelRemoveDSP(channel_, gain_.dsp);
    qva::ChannelLock(channel_, false);
  }
  ResetGain();
  if (qva::ChannelStop(channel_)) {
    state_ = kStreamStopped;
    return true;
  }
  state_ = kStreamError | kStreamStopped;
  return false;
}

void BassStream::SetLoop(bool loop) {
  loop_ = loop;
  if (channel_ != 0) qva::ChannelFlags(channel_, loop ? uint32_t{qva::kLoop} : 0u, qva::kLoop);
}

bool BassStream::SeekToBytes(uint64_t position) {
  uint32_t bits = kStreamSeek;
  bool ok;
  if (position == 0) {
    bits |= kStreamRestart;
    ok = PlayChannel(true);
  } else {
    ok = qva::ChannelSetPosition(channel_, position, qva::kPosByte);
    // Moving a paused channel leaves it paused; only a stopped one starts.
    if (ok && qva::ChannelIsActive(channel_) == qva::kStopped) ok = PlayChannel(false);
  }
  state_ = bits | (ok ? kStreamPlaying : kStreamError);
  if (ok) ++seekCount_;
  return ok;
}

bool BassStream::SeekToRatio(double ratio) {
  if (channel_ == 0) return false;
  ratio = Clamp01(ratio);
  uint64_t position;
  if (lengthDouble_ > 0.0) {
    position = TruncToPosition(lengthDouble_ * ratio);
  } else {
    const uint64_t len = qva::ChannelGetLength(channel_, qva::kPosByte);
    if (len == qva::kInvalidPos) {
      state_ = kStreamError | kStreamSeek;
      return false;
    }
    position = TruncToPosition(static_cast<double>(len) * ratio);
  }
  uint32_t bits = kStreamSeek;
  if (position == 0) bits |= kStreamRestart;
  // A failed seek is reported as such (state untouched), so the caller can
  // fall back to opening the file again at the wanted place.
  if (!qva::ChannelSetPosition(channel_, position, qva::kPosByte)) return false;
  ++seekCount_;
  if (qva::ChannelIsActive(channel_) == qva::kPlaying) {
    state_ = bits | kStreamPlaying;
    return true;
  }
  const bool ok = PlayChannel(false);
  state_ = bits | (ok ? kStreamPlaying : kStreamError);
  return ok;
}

bool BassStream::SeekByRatio(double delta) {
  uint64_t position;
  if (!GetPosition(position) || !(lengthDouble_ > 0.0)) return false;
  const double ratio = Clamp01(static_cast<double>(position) / lengthDouble_ + delta);
  return SeekToRatio(ratio);
}

double BassStream::SecondsToRatio(double seconds, double fallback) const {
  if (channel_ == 0 || !(lengthDouble_ > 0.0)) return fallback;
  const uint64_t bytes = qva::ChannelSeconds2Bytes(channel_, seconds);
  if (bytes == qva::kInvalidPos) return fallback;
  return static_cast<double>(bytes) / lengthDouble_;
}

bool BassStream::IsActive() const { return qva::ChannelIsActive(channel_) != qva::kStopped; }

bool BassStream::IsPlaying() const { return qva::ChannelIsActive(channel_) == qva::kPlaying; }

bool BassStream::IsPaused() const { return qva::ChannelIsActive(channel_) == qva::kPaused; }

bool BassStream::IsStopped() const {
  return channel_ != 0 && qva::ChannelIsActive(channel_) == qva::kStopped;
}

bool BassStream::GetAttribute(uint32_t attrib, float& value) const {
  return qva::ChannelGetAttribute(channel_, attrib, &value);
}

bool BassStream::SetAttribute(uint32_t attrib, float value) {
  return qva::ChannelSetAttribute(channel_, attrib, value);
}

bool BassStream::SlideAttribute(uint32_t attrib, float value, uint32_t ms) {
  return qva::ChannelSlideAttribute(channel_, attrib, value, ms);
}

bool BassStream::GetPosition(uint64_t& position) const {
  const uint64_t pos = qva::ChannelGetPosition(channel_, qva::kPosByte);
  if (pos == qva::kInvalidPos) return false;
  // Music that loops keeps counting past its end.
  if (IsTrackerMusic(info_.info.ctype) && lengthBytes_ != 0 && lengthBytes_ != qva::kInvalidPos) {
    position = pos % lengthBytes_;
  } else {
    position = pos;
  }
  return true;
}

bool BassStream::GetPositionRatio(double& ratio) const {
  const uint64_t len = qva::ChannelGetLength(channel_, qva::kPosByte);
  if (len == 0 || len == qva::kInvalidPos) return false;
  const uint64_t pos = qva::ChannelGetPosition(channel_, qva::kPosByte);
  if (pos == qva::kInvalidPos) return false;
  ratio = Clamp01(static_cast<double>(pos) / static_cast<double>(len));
  return true;
}

int BassStream::ClassifyFormatType(uint32_t type, const qva::WaveFormat* wave) {
  if (type == kTypeSystemCodec) {
    return (wave != nullptr && wave->formatTag == kWaveTagWmaLossless) ? kClassLossless
                                                                       : kClassLossy;
  }
  for (const ClassRow& row : kClassTable) {
    for (int i = 0; i < row.count; ++i) {
      if (row.types[i] == type) return row.cls;
    }
  }
  return kClassUnknown;
}

int BassStream::ClassifyFormat(qva::Handle channel, uint32_t type) {
  if (type == 0) {
    qva::ChannelInfo info;
    if (!qva::ChannelGetInfo(channel, info)) return kClassUnknown;
    type = info.ctype;
  }
  const qva::WaveFormat* wave = nullptr;
  if (type == kTypeSystemCodec) {
    wave = static_cast<const qva::WaveFormat*>(qva::ChannelGetTags(channel, qva::kTagWaveFormat));
  }
  return ClassifyFormatType(type, wave);
}

// ---- Support routines ---------------------------------------------------------------

namespace {
int FadviseFor(FileReadPattern pattern) {
  switch (pattern) {
    case FileReadPattern::Random:
      return POSIX_FADV_RANDOM;
    case FileReadPattern::Sequential:
      return POSIX_FADV_SEQUENTIAL;
    case FileReadPattern::Normal:
      break;
  }
  return POSIX_FADV_NORMAL;
}
}  // namespace

qva::Handle CreateFileStream(const std::wstring& path, uint32_t flags, int* fdOut,
                             const FileStreamOptions& options) {
  if (fdOut != nullptr) *fdOut = -1;
  // Regular files only, opened without blocking: a FIFO with an audio name
  // must not hang the player waiting for a writer.
  const int fd = OpenRegularFileForRead(path);
  if (fd < 0) return qva::StreamCreateFileUser(0, flags, kUnopenedProcs, new FileRecord{-1});
  if (fdOut != nullptr) *fdOut = fd;
  ::posix_fadvise(fd, 0, 0, FadviseFor(options.pattern));
  auto* rec = new FileRecord{fd};
  // From here the engine owns the record: it runs the close procedure
  // exactly once, also when it cannot make a stream of the file.
  const uint32_t system = options.buffering == FileBuffering::Buffered ? 1 : 0;
  return qva::StreamCreateFileUser(system, flags, kFileProcs, rec);
}

bool SetOpusGain(qva::Handle channel) {
  return qva::ChannelSetAttribute(channel, qva::kAttribOpusGain, 0.0f);
}

bool FadeInChannel(qva::Handle channel, uint32_t ms) {
  float volume = 0.0f;
  return qva::ChannelGetAttribute(channel, qva::kAttribVol, &volume) &&
         qva::ChannelSetAttribute(channel, qva::kAttribVol, 0.0f) &&
         qva::ChannelSlideAttribute(channel, qva::kAttribVol, volume, ms);
}

bool SeekChannelToRatio(qva::Handle channel, double ratio) {
  const uint64_t len = qva::ChannelGetLength(channel, qva::kPosByte);
  if (len == qva::kInvalidPos) return false;
  return qva::ChannelSetPosition(
      channel, TruncToPosition(static_cast<double>(len) * Clamp01(ratio)), qva::kPosByte);
}

bool SetPositionSync(qva::Handle& slot, qva::Handle channel, double ratio, qva::SyncProc proc,
                     void* user) {
  if (slot != 0) qva::ChannelRemoveSync(channel, slot);
  slot = 0;
  const uint64_t len = qva::ChannelGetLength(channel, qva::kPosByte);
  if (len == qva::kInvalidPos) return false;
  const uint64_t at = TruncToPosition(static_cast<double>(len) * Clamp01(ratio));
  slot = qva::ChannelSetSync(channel, qva::kSyncMixTime | qva::kSyncPos, at, proc, user);
  return slot != 0;
}

void RemovePositionSync(qva::Handle& slot, qva::Handle channel) {
  if (slot != 0 && channel != 0) {
    qva::ChannelRemoveSync(channel, slot);
    slot = 0;
  }
}

qva::Handle LoadSampleResource(const std::wstring& name) {
  const InterfaceSound* sound = FindInterfaceSound(name);
  if (sound == nullptr || sound->size == 0) return 0;
  return qva::SampleLoad(sound->data, 0, static_cast<uint32_t>(sound->size), 1, 0);
}

bool PlaySample(qva::Handle sample, float volume, bool restart) {
  if (sample == 0) return false;
  const qva::Handle ch = qva::SampleGetChannel(sample, false);
  if (ch == 0) return false;
  qva::ChannelSetAttribute(ch, qva::kAttribVol, volume);
  qva::ChannelPlay(ch, restart);
  return true;
}
