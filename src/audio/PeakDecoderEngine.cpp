// The peak scanner's decoder over the program's audio engine.
#include "audio/BassStream.h"
#include "audio/PeakDecoder.h"
#include "platform/audiolib/AudioLib.h"

namespace {

class EnginePeakDecoder : public PeakDecoder {
 public:
  bool SelectNullDevice() override { return qva::SetDevice(0); }

  uint32_t OpenStream(const std::wstring& path, uint32_t flags) override {
    // One pass to the end.
    return CreateFileStream(path, flags, nullptr, {.pattern = FileReadPattern::Sequential});
  }
  uint32_t LoadMusic(const std::wstring& path, uint32_t flags, uint32_t freq) override {
    return qva::MusicLoad(path, 0, 0, flags, freq);
  }
  bool GetInfo(uint32_t channel, PeakChannelInfo& info) override {
    qva::ChannelInfo ci;
    if (!qva::ChannelGetInfo(channel, ci)) return false;
    info.freq = ci.freq;
    info.chans = ci.chans;
    info.flags = ci.flags;
    info.ctype = ci.ctype;
    info.origres = ci.origres;
    return true;
  }
  uint64_t GetLength(uint32_t channel) override {
    return qva::ChannelGetLength(channel, qva::kPosByte);
  }
  uint64_t GetDecodePosition(uint32_t channel) override {
    return qva::ChannelGetPosition(channel, qva::kPosByte | qva::kPosDecode);
  }
  bool GetAttribute(uint32_t channel, uint32_t attrib, float& value) override {
    return qva::ChannelGetAttribute(channel, attrib, &value);
  }
  bool SetAttribute(uint32_t channel, uint32_t attrib, float value) override {
    return qva::ChannelSetAttribute(channel, attrib, value);
  }
  uint32_t SetSync(uint32_t channel, uint32_t type, uint64_t param, PeakSyncProc proc,
                   void* user) override {
    return qva::ChannelSetSync(channel, type, param, proc, user);
  }
  uint32_t GetData(uint32_t channel, void* buffer, uint32_t length) override {
    return qva::ChannelGetData(channel, buffer, length);
  }
  void Free(uint32_t channel, bool music) override {
    if (music)
      qva::MusicFree(channel);
    else
      qva::StreamFree(channel);
  }
};

}  // namespace

std::unique_ptr<PeakDecoder> MakeEnginePeakDecoder() {
  return std::make_unique<EnginePeakDecoder>();
}
