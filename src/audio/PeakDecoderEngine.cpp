// The peak scanner's decoder over the program's audio engine.
#include "audio/BassStream.h"
#include "audio/PeakDecoder.h"
#include "platform/audiolib/AudioLib.h"

namespace audio {

using namespace audiolib;

namespace {

// Each override forwards to one audiolib call with its arguments unchanged, except GetInfo, which
// copies fields, and Free, which picks the call by kind.
class EnginePeakDecoder : public PeakDecoder {
 public:
  bool SelectNullDevice() override { return audiolib::SetDevice(0); }

  uint32_t OpenStream(const std::wstring& path, uint32_t flags) override {
    // One pass to the end.
    return CreateFileStream(path, flags, nullptr, {.pattern = FileReadPattern::Sequential});
  }
  uint32_t LoadMusic(const std::wstring& path, uint32_t flags, uint32_t freq) override {
    return audiolib::MusicLoad(path, 0, 0, flags, freq);
  }
  // The fields are copied one by one, so PeakChannelInfo stays independent of the engine's
  // ChannelInfo layout; on failure info is left untouched.
  bool GetInfo(uint32_t channel, PeakChannelInfo& info) override {
    audiolib::ChannelInfo ci;
    if (!audiolib::ChannelGetInfo(channel, ci)) return false;
    info.freq = ci.freq;
    info.chans = ci.chans;
    info.flags = ci.flags;
    info.ctype = ci.ctype;
    info.origres = ci.origres;
    return true;
  }
  uint64_t GetLength(uint32_t channel) override {
    return audiolib::ChannelGetLength(channel, audiolib::kPosByte);
  }
  uint64_t GetDecodePosition(uint32_t channel) override {
    // The decode flag asks for the decoder's position rather than a playback position, since scan
    // channels are decode-only and never play.
    return audiolib::ChannelGetPosition(channel, audiolib::kPosByte | audiolib::kPosDecode);
  }
  bool GetAttribute(uint32_t channel, uint32_t attrib, float& value) override {
    return audiolib::ChannelGetAttribute(channel, attrib, &value);
  }
  bool SetAttribute(uint32_t channel, uint32_t attrib, float value) override {
    return audiolib::ChannelSetAttribute(channel, attrib, value);
  }
  uint32_t SetSync(uint32_t channel, uint32_t type, uint64_t param, PeakSyncProc proc,
                   void* user) override {
    return audiolib::ChannelSetSync(channel, type, param, proc, user);
  }
  uint32_t GetData(uint32_t channel, void* buffer, uint32_t length) override {
    return audiolib::ChannelGetData(channel, buffer, length);
  }
  // Music and stream handles are released by different engine calls, so the caller must say which
  // kind the handle is.
  void Free(uint32_t channel, bool music) override {
    if (music)
      audiolib::MusicFree(channel);
    else
      audiolib::StreamFree(channel);
  }
};

}  // namespace

// Each call returns a fresh instance with no state of its own; all state lives in the engine.
std::unique_ptr<PeakDecoder> MakeEnginePeakDecoder() {
  return std::make_unique<EnginePeakDecoder>();
}

}  // namespace audio
