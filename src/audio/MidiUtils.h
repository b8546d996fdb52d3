// Names and frequencies of the 128 MIDI note numbers, and the process-wide
// map of decode jobs.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "core/SharedObjects.h"

namespace audio {

class MidiUtils {
 public:
  static constexpr int kNoteCount = 128;

  MidiUtils();

  // "C# 4" (sharps) or "Db 4" (flats); empty for a number outside 0..127.
  const std::wstring& GetNoteName(int note, bool flats) const;
  // Hz; 0 for a number outside 0..127.
  double GetFrequency(int note) const;

 private:
  std::array<std::wstring, kNoteCount> sharpNames_;
  std::array<std::wstring, kNoteCount> flatNames_;
  std::array<double, kNoteCount> frequencies_{};
};

// A request to decode a file in the background, keyed by the file's cid.
// The map exists for the whole run but nothing fills or reads it yet.
struct DecodeJob {
  uint64_t cid = 0;
  std::wstring path;
};
using DecodeJobMap = core::SharedObject<std::map<uint64_t, DecodeJob>>;
DecodeJobMap& GetDecodeJobs();

}  // namespace audio
