/*
 * Works out what one pitch-distribution cell shows without drawing it: the bar's right edge, the
 * note name and the frequency text. The row picks the item, and only column 0 gets content. An
 * empty item list puts only the waiting text in the first cell.
 */
#include "mainwin/PitchDistCell.h"

#include <cmath>
#include <cstddef>

#include "core/StrUtils.h"

namespace mainwin {

using namespace core;

std::wstring PitchNoteName(int note) {
  static const wchar_t* const kNames[] = {L"C",  L"C#", L"D",  L"D#", L"E",  L"F",
                                          L"F#", L"G",  L"G#", L"A",  L"A#", L"B"};
  // The second modulo makes negative notes wrap: -1 % 12 is -1, plus 12 gives 11, and 11 % 12 is
  // 11, so the name is "B".
  const int index = ((note % 12) + 12) % 12;
  return kNames[index];
}

std::wstring PitchFrequencyText(const PitchDistributionItem& item) {
  // The negated comparison also catches a NaN share.
  if (!(item.percentage > 0.0)) return L"0,0 Hz";
  return str::FormatString(L"%.1f Hz", item.frequency);
}

PitchCellLayout LayoutPitchCell(int col, int row, int cellLeft, int cellWidth,
                                const std::vector<PitchDistributionItem>& items) {
  PitchCellLayout layout;
  if (items.empty()) {
    if (col == 0 && row == 0) layout.waitingText = L"Waiting...";
    return layout;
  }
  // Other columns and out-of-range rows get an empty layout with barRight unset, so no bar is
  // drawn.
  if (col != 0 || row < 0 || row >= static_cast<int>(items.size())) return layout;
  const PitchDistributionItem& item = items[static_cast<size_t>(row)];
  double share = item.percentage;
  // Kept inside the cell (and clear of int overflow).
  if (!std::isfinite(share) || share < 0.0) share = 0.0;
  if (share > 100.0) share = 100.0;
  // cellLeft 10, width 200 and share 25 give 10 + 200*25/100 = 60.
  layout.barRight = cellLeft + static_cast<int>(cellWidth * share / 100.0);
  layout.noteName = PitchNoteName(item.note);
  layout.frequencyText = PitchFrequencyText(item);
  return layout;
}

}  // namespace mainwin
