// The audio-engine calls the peak scanner makes, behind a narrow interface:
// the program passes the engine (MakeEnginePeakDecoder), tests a fake that
// can fail a position read, end early or raise the abort mid-scan.
//
// Handles, flags, lengths and positions are the engine's (AudioLib.h):
// lengths and positions count 16-bit output bytes, whatever the data
// requests return.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace audio {

struct PeakChannelInfo {
  uint32_t freq = 0;
  uint32_t chans = 0;
  uint32_t flags = 0;
  uint32_t ctype = 0;
  uint32_t origres = 0;  // source bits per sample; 0 when the codec has none
};

using PeakSyncProc = void (*)(uint32_t sync, uint32_t channel, uint32_t data, void* user);

class PeakDecoder {
 public:
  static constexpr uint64_t kInvalid = ~uint64_t{0};

  virtual ~PeakDecoder() = default;

  // Makes the no-sound device current for the calling thread's channels.
  virtual bool SelectNullDevice() = 0;
  // A decoding stream over a regular file; 0 when none opens.
  virtual uint32_t OpenStream(const std::wstring& path, uint32_t flags) = 0;
  // The file as tracker music, decoded at freq; 0 when it is none.
  virtual uint32_t LoadMusic(const std::wstring& path, uint32_t flags, uint32_t freq) = 0;
  virtual bool GetInfo(uint32_t channel, PeakChannelInfo& info) = 0;
  // In bytes; kInvalid when unknown.
  virtual uint64_t GetLength(uint32_t channel) = 0;
  // The decoder's position in bytes; kInvalid when it cannot be read.
  virtual uint64_t GetDecodePosition(uint32_t channel) = 0;
  virtual bool GetAttribute(uint32_t channel, uint32_t attrib, float& value) = 0;
  virtual bool SetAttribute(uint32_t channel, uint32_t attrib, float value) = 0;
  // The procedure runs on the thread that requests data, inside GetData.
  virtual uint32_t SetSync(uint32_t channel, uint32_t type, uint64_t param, PeakSyncProc proc,
                           void* user) = 0;
  // length: bytes, with the float flag 0x40000000 added. Returns the bytes
  // written, or 0xFFFFFFFF on failure.
  virtual uint32_t GetData(uint32_t channel, void* buffer, uint32_t length) = 0;
  virtual void Free(uint32_t channel, bool music) = 0;
};

// The real engine, through CreateFileStream for streams.
std::unique_ptr<PeakDecoder> MakeEnginePeakDecoder();

}  // namespace audio
