#pragma once
// What one cell of the pitch-distribution grid shows: a bar for the note's
// share, the note's name on the left and its frequency on the right, or
// "Waiting..." in the first cell while there is nothing to show.

#include <optional>
#include <string>
#include <vector>

namespace mainwin {

struct PitchDistributionItem {
  int note = 0;             // MIDI note number
  double percentage = 0.0;  // share of the note, 0..100
  double frequency = 0.0;   // Hz
};

struct PitchCellLayout {
  // The bar's right edge; the bar runs from the cell's left to it, and from
  // the cell's top to 2 px above its bottom.
  std::optional<int> barRight;
  std::wstring noteName;       // at 6 px from the left, centred vertically
  std::wstring frequencyText;  // at 6 px from the right, centred vertically
  std::wstring waitingText;    // at 4 px from the left
};

inline constexpr int kPitchNoteLeft = 6;
inline constexpr int kPitchFrequencyRight = 6;
inline constexpr int kPitchWaitingLeft = 4;
inline constexpr int kPitchBarBottomGap = 2;

// "C", "C#", ... "B" by note mod 12 (negative notes wrap the same way).
std::wstring PitchNoteName(int note);
// One decimal with a point and " Hz"; "0,0 Hz" for a share of 0 or less.
std::wstring PitchFrequencyText(const PitchDistributionItem& item);

PitchCellLayout LayoutPitchCell(int col, int row, int cellLeft, int cellWidth,
                                const std::vector<PitchDistributionItem>& items);

}  // namespace mainwin
