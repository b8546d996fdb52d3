// WAV bytes for tests that need a small, known audio file. One writer for
// every test program, so the header layout lives in one place.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

inline void PutLE16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

inline void PutLE32(std::string& out, std::uint32_t v) {
  PutLE16(out, v & 0xFFFF);
  PutLE16(out, v >> 16);
}

// The 44-byte RIFF/WAVE header of a PCM file (32 bits means IEEE float).
inline std::string WavHeader(std::uint32_t rate, std::uint32_t channels, int bits,
                             std::uint32_t dataBytes) {
  const std::uint32_t block = channels * static_cast<std::uint32_t>(bits / 8);
  std::string h = "RIFF";
  PutLE32(h, 36 + dataBytes);
  h += "WAVEfmt ";
  PutLE32(h, 16);
  PutLE16(h, bits == 32 ? 3 : 1);
  PutLE16(h, channels);
  PutLE32(h, rate);
  PutLE32(h, rate * block);
  PutLE16(h, block);
  PutLE16(h, static_cast<std::uint32_t>(bits));
  h += "data";
  PutLE32(h, dataBytes);
  return h;
}

// 16-bit PCM whose every sample is value (0: silence).
inline std::string ConstantWav(std::uint32_t frames, std::uint32_t channels = 2,
                               std::uint32_t rate = 44100, std::int16_t value = 0) {
  const std::uint32_t dataBytes = frames * channels * 2;
  std::string b = WavHeader(rate, channels, 16, dataBytes);
  b.reserve(b.size() + dataBytes);
  for (std::uint32_t i = 0; i < frames * channels; ++i)
    PutLE16(b, static_cast<std::uint16_t>(value));
  return b;
}

// The same 16-bit PCM as an RF64 file: sizes in the ds64 chunk, the RIFF and
// data sizes all bits set, as writers of files beyond 4 GiB make them.
inline std::string ConstantRf64(std::uint32_t frames, std::uint32_t channels = 2,
                                std::uint32_t rate = 44100) {
  const std::uint32_t block = channels * 2;
  const std::uint32_t dataBytes = frames * block;
  std::string b = "RF64";
  PutLE32(b, 0xFFFFFFFFu);
  b += "WAVEds64";
  PutLE32(b, 28);
  PutLE32(b, 4 + 36 + 24 + 8 + dataBytes);  // RIFF size, low and high
  PutLE32(b, 0);
  PutLE32(b, dataBytes);  // data size
  PutLE32(b, 0);
  PutLE32(b, frames);  // sample count
  PutLE32(b, 0);
  PutLE32(b, 0);  // no table
  b += "fmt ";
  PutLE32(b, 16);
  PutLE16(b, 1);
  PutLE16(b, channels);
  PutLE32(b, rate);
  PutLE32(b, rate * block);
  PutLE16(b, block);
  PutLE16(b, 16);
  b += "data";
  PutLE32(b, 0xFFFFFFFFu);
  b.append(dataBytes, '\0');
  return b;
}

}  // namespace testsupport
