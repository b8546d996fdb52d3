#include "audio/MidiUtils.h"

namespace audio {

namespace {

const wchar_t* const kSharpPitches[12] = {L"C",  L"C#", L"D",  L"D#", L"E",  L"F",
                                          L"F#", L"G",  L"G#", L"A",  L"A#", L"B"};
const wchar_t* const kFlatPitches[12] = {L"C",  L"Db", L"D",  L"Eb", L"E",  L"F",
                                         L"Gb", L"G",  L"Ab", L"A",  L"Bb", L"B"};

// The twelfth root of two, as a double literal so every build steps alike.
constexpr double kSemitone = 1.0594630943592953;

}  // namespace

MidiUtils::MidiUtils() {
  // Each frequency is the previous one times a semitone, in double: after
  // 69 steps from 6.875 x r^3 the error against 440 Hz stays far below any
  // audible or displayable difference.
  double f = 6.875 * kSemitone * kSemitone * kSemitone;
  for (int n = 0; n < kNoteCount; ++n) {
    const std::wstring octave = std::to_wstring(n / 12 - 1);
    sharpNames_[n] = std::wstring(kSharpPitches[n % 12]) + L" " + octave;
    flatNames_[n] = std::wstring(kFlatPitches[n % 12]) + L" " + octave;
    frequencies_[n] = f;
    f *= kSemitone;
  }
}

const std::wstring& MidiUtils::GetNoteName(int note, bool flats) const {
  static const std::wstring kNone;
  if (note < 0 || note >= kNoteCount) return kNone;
  return flats ? flatNames_[note] : sharpNames_[note];
}

double MidiUtils::GetFrequency(int note) const {
  if (note < 0 || note >= kNoteCount) return 0.0;
  return frequencies_[note];
}

DecodeJobMap& GetDecodeJobs() {
  static DecodeJobMap jobs;
  return jobs;
}

}  // namespace audio
