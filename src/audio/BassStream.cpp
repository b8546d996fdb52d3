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

namespace audio {

using namespace core;
using namespace audiolib;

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
  if (rec == nullptr || rec->fd < 0 || buffer == nullptr) return audiolib::kDataFailed;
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
      return done > 0 ? done : audiolib::kDataFailed;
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

const audiolib::FileProcs kFileProcs = {FileClose, FileLength, FileRead, FileSeek};

// A file that could not be opened, handed to the engine all the same: it
// fails to read it and reports its own file-open error, so the caller never
// reads a stale code.
uint64_t UnopenedLength(void*) { return 1; }
const audiolib::FileProcs kUnopenedProcs = {FileClose, UnopenedLength, FileRead, FileSeek};

struct ClassRow {
  uint32_t types[3];
  int count;
  int cls;
};

// First matching row wins. Tracker types share one class; a format that
// the engine reports under a foreign type (Speex) is not classed.
const ClassRow kClassTable[] = {
    {{audiolib::kTypeWave, audiolib::kTypeWavePcm, audiolib::kTypeWaveFloat}, 3, kClassLossless},
    {{audiolib::kTypeAiff}, 1, kClassLossless},
    {{audiolib::kTypeMp1, audiolib::kTypeMp2, audiolib::kTypeMp3}, 3, kClassLossy},
    {{audiolib::kTypeVorbis}, 1, kClassLossy},
    {{audiolib::kTypeMusicMod}, 1, kClassMusic},
    {{audiolib::kTypeMusicXm}, 1, kClassMusic},
    {{audiolib::kTypeMusicIt}, 1, kClassMusic},
    {{audiolib::kTypeMusicS3m}, 1, kClassMusic},
    {{audiolib::kTypeMusicMtm}, 1, kClassMusic},
    {{audiolib::kTypeAlac}, 1, kClassLossless},
    {{audiolib::kTypeMp4}, 1, kClassLossy},
    {{audiolib::kTypeAac}, 1, kClassLossy},
    {{audiolib::kTypeFlac, audiolib::kTypeOggFlac}, 2, kClassLossless},
    {{audiolib::kTypeApe}, 1, kClassLossless},
    {{audiolib::kTypeWavPack}, 1, kClassLossless},
    {{audiolib::kTypeWma, audiolib::kTypeWmaMp3}, 2, kClassLossy},
    {{audiolib::kTypeAc3}, 1, kClassLossy},
    {{audiolib::kTypeMpc}, 1, kClassLossy},
    {{0x10D00}, 1, kClassMusic},  // MIDI
    {{audiolib::kTypeTta}, 1, kClassLossless},
    {{audiolib::kTypeOpus}, 1, kClassLossy},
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
  uint32_t flags = prescan ? uint32_t{audiolib::kPrescan} : 0u;
  if (loop_) flags |= audiolib::kLoop;
  // Played files are read in runs and seeked alike.
  const audiolib::Handle ch = CreateFileStream(target, flags, nullptr, {});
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
  uint32_t flags = audiolib::kPrescan | audiolib::kMusicRampS | audiolib::kMusicStopBack |
                   audiolib::kMusicPosReset | audiolib::kMusicSinc | audiolib::kUnicode;
  if (loop_) flags |= audiolib::kLoop;
  if (surround_ == 1) flags |= audiolib::kMusicSurround;
  if (surround_ == 2) flags |= audiolib::kMusicSurround2;
  // 0 lets the engine take the device's rate; a negative stored rate must
  // not become a rate of four billion.
  const int playerRate = player_ != nullptr ? player_->GetOutputRate() : 0;
  const uint32_t rate = playerRate > 0 ? static_cast<uint32_t>(playerRate) : 0;
  const audiolib::Handle ch = audiolib::MusicLoad(target, 0, 0, flags, rate);
  const bool ok = AttachChannel(ch);
  if (ok) {
    path_ = target;
  } else {
    path_.clear();
  }
  return ok;
}

bool BassStream::AttachChannel(audiolib::Handle channel) {
  channel_ = 0;
  lengthBytes_ = 0;
  lengthDouble_ = 0.0;
  lengthSeconds_ = 0.0;
  sampleRate_ = 0.0f;
  contentClass_ = kClassUnknown;
  info_ = BassChannelInfo{};
  if (channel == 0 || !audiolib::ChannelGetInfo(channel, info_.info)) {
    info_ = BassChannelInfo{};
    // A handle we cannot describe would otherwise leak: we are its only
    // owner and nobody would free it.
    if (channel != 0 && !audiolib::StreamFree(channel)) audiolib::MusicFree(channel);
    state_ = kStreamError;
    return false;
  }
  info_.valid = true;
  if (info_.info.ctype == audiolib::kTypeOpus) SetOpusGain(channel);
  channel_ = channel;
  const uint64_t len = audiolib::ChannelGetLength(channel, audiolib::kPosByte);
  lengthBytes_ = len;
  if (len != audiolib::kInvalidPos) {
    lengthDouble_ = static_cast<double>(len);
    lengthSeconds_ = std::max(0.0, audiolib::ChannelBytes2Seconds(channel, len));
    float rate = 0.0f;
    if (audiolib::ChannelGetAttribute(channel, audiolib::kAttribFreq, &rate) && rate > 0.0f) {
      sampleRate_ = rate;
    }
  }
  if (player_ != nullptr) {
    audiolib::ChannelSetAttribute(channel, audiolib::kAttribVol, player_->GetOutputVolume());
  }
  contentClass_ = ClassifyFormat(channel, info_.info.ctype);
  state_ = kStreamOpened;
  return true;
}

bool BassStream::FollowLength() {
  if (channel_ == 0) return false;
  const uint64_t len = audiolib::ChannelGetLength(channel_, audiolib::kPosByte);
  if (len == audiolib::kInvalidPos || len == lengthBytes_) return false;
  lengthBytes_ = len;
  lengthDouble_ = static_cast<double>(len);
  lengthSeconds_ = std::max(0.0, audiolib::ChannelBytes2Seconds(channel_, len));
  return true;
}

bool BassStream::Reopen() {
  if (path_.empty()) return false;
  const std::wstring path = path_;
  if (IsTrackerMusic(info_.info.ctype)) return OpenMusic(path);
  return OpenFile(path, (info_.info.flags & audiolib::kPrescan) != 0);
}

void BassStream::Free() {
  if (channel_ != 0) {
    if (IsTrackerMusic(info_.info.ctype)) {
      audiolib::MusicFree(channel_);
    } else {
      audiolib::StreamFree(channel_);
    }
  }
  channel_ = 0;
  state_ = kStreamIdleFreed;
}

bool BassStream::PlayChannel(bool restart) {
  if (audiolib::ChannelPlay(channel_, restart)) return true;
  // The output stops when the device goes away; start it once and retry.
  if (audiolib::ErrorGetCode() == audiolib::kErrStart && audiolib::Start()) {
    return audiolib::ChannelPlay(channel_, restart);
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
      (IsPaused() || audiolib::ChannelPause(channel_) || (IsStopped() && PauseInPlace()))) {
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
  const uint64_t before = audiolib::ChannelGetPosition(channel_, audiolib::kPosByte);
  if (!audiolib::ChannelLock(channel_, true)) return false;
  float volume = 0.0f;
  const bool mute = !audiolib::ChannelIsSliding(channel_, audiolib::kAttribVol) &&
                    audiolib::ChannelGetAttribute(channel_, audiolib::kAttribVol, &volume);
  if (mute) audiolib::ChannelSetAttribute(channel_, audiolib::kAttribVol, 0.0f);
  const bool ok = PlayChannel(false) && audiolib::ChannelPause(channel_);
  if (mute) audiolib::ChannelSetAttribute(channel_, audiolib::kAttribVol, volume);
  if (ok && before != audiolib::kInvalidPos &&
      audiolib::ChannelGetPosition(channel_, audiolib::kPosByte) != before) {
    audiolib::ChannelSetPosition(channel_, before, audiolib::kPosByte);
  }
  audiolib::ChannelLock(channel_, false);
  if (!ok && IsPlaying()) audiolib::ChannelStop(channel_);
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
    audiolib::ChannelLock(channel_, true);
    audiolib::ChannelRemoveDSP(channel_, gain_.dsp);
    audiolib::ChannelLock(channel_, false);
  }
  ResetGain();
  if (audiolib::ChannelStop(channel_)) {
    state_ = kStreamStopped;
    return true;
  }
  state_ = kStreamError | kStreamStopped;
  return false;
}

void BassStream::SetLoop(bool loop) {
  loop_ = loop;
  if (channel_ != 0)
    audiolib::ChannelFlags(channel_, loop ? uint32_t{audiolib::kLoop} : 0u, audiolib::kLoop);
}

bool BassStream::SeekToBytes(uint64_t position) {
  uint32_t bits = kStreamSeek;
  bool ok;
  if (position == 0) {
    bits |= kStreamRestart;
    ok = PlayChannel(true);
  } else {
    ok = audiolib::ChannelSetPosition(channel_, position, audiolib::kPosByte);
    // Moving a paused channel leaves it paused; only a stopped one starts.
    if (ok && audiolib::ChannelIsActive(channel_) == audiolib::kStopped) ok = PlayChannel(false);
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
    const uint64_t len = audiolib::ChannelGetLength(channel_, audiolib::kPosByte);
    if (len == audiolib::kInvalidPos) {
      state_ = kStreamError | kStreamSeek;
      return false;
    }
    position = TruncToPosition(static_cast<double>(len) * ratio);
  }
  uint32_t bits = kStreamSeek;
  if (position == 0) bits |= kStreamRestart;
  // A failed seek is reported as such (state untouched), so the caller can
  // fall back to opening the file again at the wanted place.
  if (!audiolib::ChannelSetPosition(channel_, position, audiolib::kPosByte)) return false;
  ++seekCount_;
  if (audiolib::ChannelIsActive(channel_) == audiolib::kPlaying) {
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
  const uint64_t bytes = audiolib::ChannelSeconds2Bytes(channel_, seconds);
  if (bytes == audiolib::kInvalidPos) return fallback;
  return static_cast<double>(bytes) / lengthDouble_;
}

bool BassStream::IsActive() const {
  return audiolib::ChannelIsActive(channel_) != audiolib::kStopped;
}

bool BassStream::IsPlaying() const {
  return audiolib::ChannelIsActive(channel_) == audiolib::kPlaying;
}

bool BassStream::IsPaused() const {
  return audiolib::ChannelIsActive(channel_) == audiolib::kPaused;
}

bool BassStream::IsStopped() const {
  return channel_ != 0 && audiolib::ChannelIsActive(channel_) == audiolib::kStopped;
}

bool BassStream::GetAttribute(uint32_t attrib, float& value) const {
  return audiolib::ChannelGetAttribute(channel_, attrib, &value);
}

bool BassStream::SetAttribute(uint32_t attrib, float value) {
  return audiolib::ChannelSetAttribute(channel_, attrib, value);
}

bool BassStream::SlideAttribute(uint32_t attrib, float value, uint32_t ms) {
  return audiolib::ChannelSlideAttribute(channel_, attrib, value, ms);
}

bool BassStream::GetPosition(uint64_t& position) const {
  const uint64_t pos = audiolib::ChannelGetPosition(channel_, audiolib::kPosByte);
  if (pos == audiolib::kInvalidPos) return false;
  // Music that loops keeps counting past its end.
  if (IsTrackerMusic(info_.info.ctype) && lengthBytes_ != 0 &&
      lengthBytes_ != audiolib::kInvalidPos) {
    position = pos % lengthBytes_;
  } else {
    position = pos;
  }
  return true;
}

bool BassStream::GetPositionRatio(double& ratio) const {
  const uint64_t len = audiolib::ChannelGetLength(channel_, audiolib::kPosByte);
  if (len == 0 || len == audiolib::kInvalidPos) return false;
  const uint64_t pos = audiolib::ChannelGetPosition(channel_, audiolib::kPosByte);
  if (pos == audiolib::kInvalidPos) return false;
  ratio = Clamp01(static_cast<double>(pos) / static_cast<double>(len));
  return true;
}

int BassStream::ClassifyFormatType(uint32_t type, const audiolib::WaveFormat* wave) {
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

int BassStream::ClassifyFormat(audiolib::Handle channel, uint32_t type) {
  if (type == 0) {
    audiolib::ChannelInfo info;
    if (!audiolib::ChannelGetInfo(channel, info)) return kClassUnknown;
    type = info.ctype;
  }
  const audiolib::WaveFormat* wave = nullptr;
  if (type == kTypeSystemCodec) {
    wave = static_cast<const audiolib::WaveFormat*>(
        audiolib::ChannelGetTags(channel, audiolib::kTagWaveFormat));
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

audiolib::Handle CreateFileStream(const std::wstring& path, uint32_t flags, int* fdOut,
                                  const FileStreamOptions& options) {
  if (fdOut != nullptr) *fdOut = -1;
  // Regular files only, opened without blocking: a FIFO with an audio name
  // must not hang the player waiting for a writer.
  const int fd = OpenRegularFileForRead(path);
  if (fd < 0) return audiolib::StreamCreateFileUser(0, flags, kUnopenedProcs, new FileRecord{-1});
  if (fdOut != nullptr) *fdOut = fd;
  ::posix_fadvise(fd, 0, 0, FadviseFor(options.pattern));
  auto* rec = new FileRecord{fd};
  // From here the engine owns the record: it runs the close procedure
  // exactly once, also when it cannot make a stream of the file.
  const uint32_t system = options.buffering == FileBuffering::Buffered ? 1 : 0;
  return audiolib::StreamCreateFileUser(system, flags, kFileProcs, rec);
}

bool SetOpusGain(audiolib::Handle channel) {
  return audiolib::ChannelSetAttribute(channel, audiolib::kAttribOpusGain, 0.0f);
}

bool FadeInChannel(audiolib::Handle channel, uint32_t ms) {
  float volume = 0.0f;
  return audiolib::ChannelGetAttribute(channel, audiolib::kAttribVol, &volume) &&
         audiolib::ChannelSetAttribute(channel, audiolib::kAttribVol, 0.0f) &&
         audiolib::ChannelSlideAttribute(channel, audiolib::kAttribVol, volume, ms);
}

bool SeekChannelToRatio(audiolib::Handle channel, double ratio) {
  const uint64_t len = audiolib::ChannelGetLength(channel, audiolib::kPosByte);
  if (len == audiolib::kInvalidPos) return false;
  return audiolib::ChannelSetPosition(
      channel, TruncToPosition(static_cast<double>(len) * Clamp01(ratio)), audiolib::kPosByte);
}

bool SetPositionSync(audiolib::Handle& slot, audiolib::Handle channel, double ratio,
                     audiolib::SyncProc proc, void* user) {
  if (slot != 0) audiolib::ChannelRemoveSync(channel, slot);
  slot = 0;
  const uint64_t len = audiolib::ChannelGetLength(channel, audiolib::kPosByte);
  if (len == audiolib::kInvalidPos) return false;
  const uint64_t at = TruncToPosition(static_cast<double>(len) * Clamp01(ratio));
  slot = audiolib::ChannelSetSync(channel, audiolib::kSyncMixTime | audiolib::kSyncPos, at, proc,
                                  user);
  return slot != 0;
}

void RemovePositionSync(audiolib::Handle& slot, audiolib::Handle channel) {
  if (slot != 0 && channel != 0) {
    audiolib::ChannelRemoveSync(channel, slot);
    slot = 0;
  }
}

audiolib::Handle LoadSampleResource(const std::wstring& name) {
  const InterfaceSound* sound = FindInterfaceSound(name);
  if (sound == nullptr || sound->size == 0) return 0;
  return audiolib::SampleLoad(sound->data, 0, static_cast<uint32_t>(sound->size), 1, 0);
}

bool PlaySample(audiolib::Handle sample, float volume, bool restart) {
  if (sample == 0) return false;
  const audiolib::Handle ch = audiolib::SampleGetChannel(sample, false);
  if (ch == 0) return false;
  audiolib::ChannelSetAttribute(ch, audiolib::kAttribVol, volume);
  audiolib::ChannelPlay(ch, restart);
  return true;
}

}  // namespace audio
