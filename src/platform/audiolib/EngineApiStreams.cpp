// The public calls that make and free streams, music and samples.
#include <algorithm>
#include <cstring>

#include "core/TextCodec.h"
#include "platform/audiolib/EngineState.h"
#include "platform/audiolib/FfmpegSource.h"
#include "platform/audiolib/TrackerSource.h"

namespace audiolib {

using namespace core;

using namespace detail;

namespace {

// Plays a decoded sample's interleaved float buffer. Every channel of one sample shares the same
// read-only pcm vector, and each channel keeps its own pos_. The shared_ptr keeps the buffer alive
// while any channel still uses it.
class MemorySource final : public Source {
 public:
  MemorySource(std::shared_ptr<const std::vector<float>> pcm, uint32_t rate, uint32_t chans,
               uint32_t ctype)
      : pcm_(std::move(pcm)), rate_(rate), chans_(chans), ctype_(ctype) {}
  size_t Read(float* out, size_t frames) override {
    uint64_t total = pcm_->size() / chans_;
    // Clamps the read to the frames that remain. For example, 1000 stereo floats make 500 frames,
    // so at pos_ 480 a request for 64 frames returns 20. At the end it returns 0.
    size_t n = size_t(std::min<uint64_t>(frames, total - pos_));
    std::memcpy(out, pcm_->data() + pos_ * chans_, n * chans_ * sizeof(float));
    pos_ += n;
    return n;
  }
  bool Seek(uint64_t frame) override {
    // Seeking exactly to the length is allowed and leaves the source at its end; anything past it
    // is refused.
    if (frame > LengthFrames()) return false;
    pos_ = frame;
    return true;
  }
  uint64_t LengthFrames() const override { return pcm_->size() / chans_; }
  uint32_t Rate() const override { return rate_; }
  uint32_t Channels() const override { return chans_; }
  uint32_t Type() const override { return ctype_; }

 private:
  std::shared_ptr<const std::vector<float>> pcm_;
  uint32_t rate_, chans_, ctype_;
  uint64_t pos_ = 0;
};

// An endless run of zeros. Every read fills the whole request, every seek succeeds, and the length
// is reported as unknown.
class SilentSource final : public Source {
 public:
  SilentSource(uint32_t rate, uint32_t chans) : rate_(rate), chans_(chans) {}
  size_t Read(float* out, size_t frames) override {
    std::fill(out, out + frames * chans_, 0.0f);
    return frames;
  }
  bool Seek(uint64_t) override { return true; }
  uint64_t LengthFrames() const override { return kUnknownFrames; }
  uint32_t Rate() const override { return rate_; }
  uint32_t Channels() const override { return chans_; }
  uint32_t Type() const override { return kTypeStream; }

 private:
  uint32_t rate_, chans_;
};

}  // namespace

// ---- streams, music, samples ------------------------------------------------

Handle StreamCreateFileUser(uint32_t system, uint32_t flags, const FileProcs& procs, void* user) {
  // Whatever happens below, the file is closed exactly once: here on
  // failure, by the stream when it is freed.
  auto fail = [&](int code) {
    // The close procedure is optional, so it is called only when one was supplied.
    if (procs.close) procs.close(user);
    return Fail(code, Handle{0});
  };
  // system must be 0 or 1, and the length, read and seek procedures are all required.
  if (system > 1 || !procs.length || !procs.read || !procs.seek) return fail(kErrIllegalParam);
  Device* dev = CurrentDevice();
  if (!dev) return fail(kErrInit);
  int error = kOk;
  Handle plugin = 0;
  auto src = OpenFfmpegSource(procs, user, flags, &error, &plugin);
  if (!src) return fail(error ? error : kErrFormat);
  auto ch = std::make_shared<Channel>();
  ch->kind = ChannelKind::Stream;
  ch->src = std::move(src);
  ch->procs = procs;
  ch->procUser = user;
  // ownsProcs hands closing the file over to the channel, so the fail lambda must not run after
  // this point.
  ch->ownsProcs = true;
  ch->flags = flags;
  ch->plugin = plugin;
  Handle h = Register(ch, dev);
  SetError(kOk);
  return h;
}

Handle StreamCreate(uint32_t freq, uint32_t chans, uint32_t flags) {
  Device* dev = CurrentDevice();
  if (!dev) return Fail(kErrInit, Handle{0});
  // Accepts a rate from kMinRate to kMaxRate and 1 to 32 channels.
  if (freq < kMinRate || freq > kMaxRate || chans == 0 || chans > 32)
    return Fail(kErrIllegalParam, Handle{0});
  auto ch = std::make_shared<Channel>();
  ch->kind = ChannelKind::Silent;
  ch->src = std::make_unique<SilentSource>(freq, chans);
  ch->flags = flags;
  Handle h = Register(ch, dev);
  SetError(kOk);
  return h;
}

Handle MusicLoad(const std::wstring& path, uint64_t offset, uint32_t length, uint32_t flags,
                 uint32_t freq) {
  Device* dev = CurrentDevice();
  if (!dev) return Fail(kErrInit, Handle{0});
  // 0 plays at the device's rate.
  if (freq != 0 && (freq < kMinRate || freq > kMaxRate)) return Fail(kErrIllegalParam, Handle{0});
  int error = kOk;
  auto src = OpenTrackerSource(text::FileNameFromWide(path), offset, length, flags,
                               freq ? freq : dev->rate, &error);
  if (!src) return Fail(error ? error : kErrFormat, Handle{0});
  auto ch = std::make_shared<Channel>();
  ch->kind = ChannelKind::Music;
  ch->src = std::move(src);
  ch->flags = flags;
  Handle h = Register(ch, dev);
  SetError(kOk);
  return h;
}

bool StreamFree(Handle stream) {
  auto ch = FindChannel(stream);
  // Refuses only music handles, so silent and sample channels can be freed here too. A channel
  // that cannot be freed gives kErrBusy.
  if (!ch || ch->kind == ChannelKind::Music) return Fail(kErrHandle, false);
  if (!FreeChannel(ch)) return Fail(kErrBusy, false);
  return Ok();
}

bool MusicFree(Handle music) {
  auto ch = FindChannel(music);
  if (!ch || ch->kind != ChannelKind::Music) return Fail(kErrHandle, false);
  if (!FreeChannel(ch)) return Fail(kErrBusy, false);
  return Ok();
}

uint64_t StreamGetFilePosition(Handle stream, uint32_t mode) {
  auto ch = FindChannel(stream);
  if (!ch) return Fail(kErrHandle, kInvalidPos);
  // Only a file-backed stream has a file position; silent, music and sample channels give
  // kErrNotAvail.
  if (ch->kind != ChannelKind::Stream) return Fail(kErrNotAvail, kInvalidPos);
  // The source is queried under the channel's call lock. If the lock cannot be taken, the call
  // fails with kErrBusy.
  CallLock g(*ch);
  if (!g) return Fail(kErrBusy, kInvalidPos);
  uint64_t v = ch->src->FilePosition(mode);
  if (v == kInvalidPos) return Fail(kErrNotAvail, kInvalidPos);
  SetError(kOk);
  return v;
}

Handle SampleLoad(const void* memory, uint64_t offset, uint32_t length, uint32_t max,
                  uint32_t flags) {
  Device* dev = CurrentDevice();
  if (!dev) return Fail(kErrInit, Handle{0});
  // max is the number of channels the sample may have at once, from 1 to 65535.
  if (!memory || length == 0 || max == 0 || max > 65535) return Fail(kErrIllegalParam, Handle{0});
  auto sample = std::make_shared<Sample>();
  auto pcm = std::make_shared<std::vector<float>>();
  int error = kOk;
  // Decodes length bytes, starting offset bytes past memory, into pcm, and fills in the sample's
  // rate, channels and type.
  if (!DecodeMemory(static_cast<const uint8_t*>(memory) + offset, length, *pcm, &sample->rate,
                    &sample->chans, &sample->ctype, &error)) {
    return Fail(error ? error : kErrFormat, Handle{0});
  }
  sample->pcm = std::move(pcm);
  sample->flags = flags;
  sample->max = max;
  sample->device = dev;
  // A handle is made and the sample registered only after decoding succeeds, so a failed load
  // leaves nothing in samples.
  sample->handle = NewHandle();
  std::lock_guard<std::recursive_mutex> g(E().mutex);
  E().samples[sample->handle] = sample;
  SetError(kOk);
  return sample->handle;
}

Handle SampleGetChannel(Handle sampleHandle, bool onlyNew) {
  Engine& e = E();
  std::unique_lock<std::recursive_mutex> g(e.mutex);
  auto it = e.samples.find(sampleHandle);
  if (it == e.samples.end()) return Fail(kErrHandle, Handle{0});
  auto sample = it->second;
  auto& list = sample->channels;
  // Channels freed elsewhere are dropped first, so max counts only live ones. For example, with
  // max 2 and list [5,7], if channel 5 is gone the list becomes [7] and a new channel is made.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](Handle h) { return e.channels.find(h) == e.channels.end(); }),
             list.end());
  if (list.size() >= sample->max) {
    if (onlyNew) return Fail(kErrNotAvail, Handle{0});
    // The oldest channel is taken over: stopped and rewound.
    Handle h = list.front();
    list.pop_front();
    list.push_back(h);
    auto ch = e.channels[h];
    // The engine mutex is released before the channel's call lock is taken.
    g.unlock();
    CallLock l(*ch);
    if (!l) return Fail(kErrBusy, Handle{0});
    ch->state = kStopped;
    ch->src->Seek(0);
    SeekSource(*ch, 0);
    Flush(*ch);
    SetError(kOk);
    return h;
  }
  auto ch = std::make_shared<Channel>();
  ch->kind = ChannelKind::Sample;
  ch->src = std::make_unique<MemorySource>(sample->pcm, sample->rate, sample->chans, sample->ctype);
  // kDecode is cleared, so a sample's channels are always played channels.
  ch->flags = sample->flags & ~kDecode;
  ch->sample = sampleHandle;
  // The channel is registered on the device the sample was loaded on, not the caller's current
  // device.
  Handle h = Register(ch, sample->device);
  list.push_back(h);
  SetError(kOk);
  return h;
}

bool SampleFree(Handle sampleHandle) {
  Engine& e = E();
  std::shared_ptr<Sample> sample;
  {
    // The sample leaves the map under the mutex, and its channels are freed afterwards without it.
    // Channels already freed are skipped.
    std::lock_guard<std::recursive_mutex> g(e.mutex);
    auto it = e.samples.find(sampleHandle);
    if (it == e.samples.end()) return Fail(kErrHandle, false);
    sample = it->second;
    e.samples.erase(it);
  }
  for (Handle h : sample->channels) {
    if (auto ch = FindChannel(h)) FreeChannel(ch);
  }
  return Ok();
}

}  // namespace audiolib
