// What the file list shows and how it orders rows: cell texts, row icons
// and row comparisons, as functions of shared-list rows. The caller holds
// the list lock while it passes rows in.
#pragma once

#include <cstdint>
#include <string>

#include "config/FileListData.h"

namespace browse {

// Column ids of the file list; the header's column index equals the id.
enum FileColumnId : int {
  fcKind = 0,
  fcNumber = 1,
  fcFileName = 2,
  fcSize = 3,
  fcArtist = 4,
  fcTitle = 5,
  fcAlbum = 6,
  fcYear = 7,
  fcDuration = 8,
  fcRating = 9,
  fcBitRate = 10,
  fcBitDepth = 11,
  fcSampleRate = 12,
  fcChannels = 13,
  fcDateCreated = 14,
  fcDateAccessed = 15,
  fcDateModified = 16,
  fcColumnCount = 17,
  // Not a header column: sorts by the node's list position (listing order).
  fcListOrder = 666,
};

inline constexpr wchar_t kNoValueText[] = L"-";
inline constexpr wchar_t kUnknownSizeText[] = L"Unavailable";

// "-" below 20, then one U+2605 per 20 points up to five.
std::wstring RatingStars(int rating);

// The text of a row's cell. position is the node's list position (-1 when
// the node has no data). The Kind column has no text.
std::wstring FileCellText(const config::FileListData& row, int column, int position);

// Index into the glyph list: 11 for archives (media class 4), else by kind
// and channel count; 0 for anything unknown.
int GetFileImageIndex(const config::FileListData& row);

// Ascending kind order: other kinds, tracker/MIDI, lossy, lossless,
// archives; within lossy and lossless unknown, mono, stereo, multichannel.
int GetKindSortKey(const config::FileListData& row);

// Negative, 0 or positive as a sorts before, with or after b in ascending
// order of the column. An unknown size sorts before every known size. Not
// for fcListOrder, which compares node positions.
int CompareFileRows(const config::FileListData& a, const config::FileListData& b, int column);

// A row's sort key in a column, taken once per row for a sort: keys compared
// by number, then by text in natural order, order rows as CompareFileRows
// does. Not for fcListOrder.
void FileRowSortKey(const config::FileListData& row, int column, int64_t& number,
                    std::wstring& text);

}  // namespace browse
