/*
 * Checks note naming and tuning against fixed values: each valid note number has a sharp and a
 * flat spelling with its octave, numbers outside 0..127 give an empty name or a zero frequency,
 * and each octave step doubles the frequency.
 */
#include <gtest/gtest.h>

#include "audio/MidiUtils.h"

using namespace audio;

namespace {

TEST(MidiUtils, NamesCarryPitchAndOctave) {
  const MidiUtils midi;
  struct Case {
    int note;
    const wchar_t* sharp;
    const wchar_t* flat;
  };
  const Case cases[] = {
      {0, L"C -1", L"C -1"}, {60, L"C 4", L"C 4"},   {61, L"C# 4", L"Db 4"},
      {69, L"A 4", L"A 4"},  {70, L"A# 4", L"Bb 4"}, {127, L"G 9", L"G 9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(midi.GetNoteName(c.note, false), c.sharp) << c.note;
    EXPECT_EQ(midi.GetNoteName(c.note, true), c.flat) << c.note;
  }
  // The numbers just outside each end of the range are both probed, one in each spelling.
  EXPECT_EQ(midi.GetNoteName(128, false), L"");
  EXPECT_EQ(midi.GetNoteName(-1, true), L"");
}

TEST(MidiUtils, FrequenciesStepBySemitonesFromA440) {
  const MidiUtils midi;
  EXPECT_NEAR(midi.GetFrequency(0), 8.1758, 1e-4);
  EXPECT_NEAR(midi.GetFrequency(69), 440.0, 1e-9);
  EXPECT_NEAR(midi.GetFrequency(127), 12543.85, 1e-2);
  // Starting at 12 keeps n - 12 a valid note, so every note below kNoteCount is compared with the
  // note an octave lower.
  for (int n = 12; n < MidiUtils::kNoteCount; ++n) {
    EXPECT_NEAR(midi.GetFrequency(n) / midi.GetFrequency(n - 12), 2.0, 1e-12) << n;
  }
  EXPECT_EQ(midi.GetFrequency(128), 0.0);
}

}  // namespace
