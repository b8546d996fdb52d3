/*
 * Turns one shared-list row into what each file-list column shows and how it sorts. Per-column
 * switches map column ids to tag keys or file times. FileCellText formats the values and uses "-"
 * for missing ones. CompareFileRows compares two rows directly. FileRowSortKey computes a number
 * and a text once per row, so a sort can compare keys instead of rows. The kind order and the
 * glyph index are both derived from the row's kind and its channel tag.
 */
#include "browse/FileListCells.h"

#include "core/StrUtils.h"
#include "i18n/Formatting.h"

namespace browse {

using namespace core;
using namespace config;
using namespace i18n;

namespace {

constexpr wchar_t kBlackStar = L'\u2605';

// Tag keys of the integer columns.
unsigned IntegerTagOf(int column) {
  switch (column) {
    case fcYear:
      return kTagYear;
    case fcDuration:
      return kTagDuration;
    case fcRating:
      return kTagRating;
    case fcBitRate:
      return kTagBitRate;
    case fcBitDepth:
      return kTagBitDepth;
    case fcSampleRate:
      return kTagSampleRate;
    case fcChannels:
      return kTagChannels;
    // Columns without an integer tag get key 0.
    default:
      return 0;
  }
}

// Tag keys of the three text columns; any other column gives 0.
unsigned TextTagOf(int column) {
  switch (column) {
    case fcArtist:
      return kTagArtist;
    case fcTitle:
      return kTagTitle;
    case fcAlbum:
      return kTagAlbum;
    default:
      return 0;
  }
}

// Any column other than created or accessed falls back to the modification time.
const fileTime_t& TimeOf(const FileListData& row, int column) {
  switch (column) {
    case fcDateCreated:
      return row.times.created;
    case fcDateAccessed:
      return row.times.accessed;
    default:
      return row.times.modified;
  }
}

// Zero and negative values show as "-", so a year or bit rate of 0 counts as missing.
std::wstring PositiveNumber(int value) {
  return value > 0 ? std::to_wstring(value) : std::wstring(kNoValueText);
}

std::wstring DateText(const fileTime_t& time) {
  std::wstring text;
  // 0 ticks: the file system keeps no such time (no birth time).
  if (!time.IsSet() || !FormatFileTime(time.GetFileTime(), text)) return kNoValueText;
  return text;
}

template <class T>
int Sign(T a, T b) {
  // Yields -1, 0 or 1 without subtraction, so wide values such as file times cannot overflow an
  // int.
  return a < b ? -1 : (a > b ? 1 : 0);
}

int CompareSizes(uint64_t a, uint64_t b) {
  // Equal sizes, unknown ones included, compare as 0 before the unknown checks run.
  if (a == b) return 0;
  if (a == kFileSizeUnknown) return -1;
  if (b == kFileSizeUnknown) return 1;
  return a < b ? -1 : 1;
}

}  // namespace

std::wstring RatingStars(int rating) {
  if (rating < 20) return kNoValueText;
  // For example, 59 gives 2 stars, 99 gives 4, and anything from 100 up gives 5.
  const int stars = rating >= 100 ? 5 : rating / 20;
  return std::wstring(size_t(stars), kBlackStar);
}

std::wstring FileCellText(const FileListData& row, int column, int position) {
  switch (column) {
    case fcKind:
      return {};
    case fcNumber:
      // The list position is 0-based; the shown number starts at 1.
      return position < 0 ? std::wstring(kNoValueText) : std::to_wstring(position + 1);
    case fcFileName:
      return row.displayName.empty() ? row.fileName : row.displayName;
    case fcSize:
      // kFileSizeUnknown shows a word instead of a formatted byte count.
      return row.size == kFileSizeUnknown ? std::wstring(kUnknownSizeText)
                                          : FormatByteSize(int64_t(row.size));
    case fcArtist:
    case fcTitle:
    case fcAlbum: {
      std::wstring text = row.tags.GetString(TextTagOf(column), L"");
      return text.empty() ? std::wstring(kNoValueText) : text;
    }
    case fcYear:
    case fcBitRate:
    case fcBitDepth:
    case fcSampleRate:
    case fcChannels:
      return PositiveNumber(row.tags.GetInt(IntegerTagOf(column), 0));
    case fcDuration: {
      // The -1 default tells a missing duration apart from a 0-second one, which still gets
      // formatted.
      const int seconds = row.tags.GetInt(kTagDuration, -1);
      if (seconds < 0) return kNoValueText;
      std::wstring text;
      FormatTime(double(seconds), text);
      return text;
    }
    case fcRating:
      return RatingStars(row.tags.GetInt(kTagRating, -1));
    case fcDateCreated:
    case fcDateAccessed:
    case fcDateModified:
      return DateText(TimeOf(row, column));
    default:
      return {};
  }
}

int GetFileImageIndex(const FileListData& row) {
  // The media check comes before the kind, so such rows ignore their kind.
  if (row.media == 4) return 11;
  const int channels = row.tags.GetInt(kTagChannels, 0);
  // 1 channel gives layout 0, 2 gives 1, 3 or more gives 2, and none or a negative count gives 3;
  // so kind 2 with stereo gives glyph 6.
  const int layout = channels <= 0 ? 3 : (channels >= 3 ? 2 : channels - 1);  // 0 mono .. 3 unknown
  switch (row.kind) {
    case 1:
      return 1 + layout;
    case 2:
      return 5 + layout;
    case 3:
      return 9;
    default:
      return 0;
  }
}

int GetKindSortKey(const FileListData& row) {
  const int channels = row.tags.GetInt(kTagChannels, 0);
  // Channel counts 0 to 2 order as themselves; anything else takes 10, after stereo. For example,
  // kind 1 in stereo gives 1002.
  const int offset = (channels >= 0 && channels <= 2) ? channels : 10;
  switch (row.kind) {
    case 1:
      return 1000 + offset;
    case 2:
      return 800 + offset;
    case 3:
      return 500;
    case 4:
      return 2000;
    default:
      return 0;
  }
}

int CompareFileRows(const FileListData& a, const FileListData& b, int column) {
  switch (column) {
    case fcKind:
      // The keys lie between 0 and 2010, so their difference fits an int.
      return GetKindSortKey(a) - GetKindSortKey(b);
    case fcNumber:
      return Sign(a.index, b.index);
    case fcFileName:
      return str::NaturalCompare(a.fileName, b.fileName);
    case fcSize:
      return CompareSizes(a.size, b.size);
    case fcArtist:
    case fcTitle:
    case fcAlbum: {
      const unsigned key = TextTagOf(column);
      return str::NaturalCompare(a.tags.GetString(key, L""), b.tags.GetString(key, L""));
    }
    case fcYear:
    case fcDuration:
    case fcRating:
    case fcBitRate:
    case fcBitDepth:
    case fcSampleRate:
    case fcChannels: {
      const unsigned key = IntegerTagOf(column);
      return Sign(a.tags.GetInt(key, 0), b.tags.GetInt(key, 0));
    }
    case fcDateCreated:
    case fcDateAccessed:
    case fcDateModified:
      return Sign(TimeOf(a, column).GetFileTime(), TimeOf(b, column).GetFileTime());
    default:
      return 0;
  }
}

namespace {

// Unsigned order as signed order.
int64_t UnsignedKey(uint64_t value) { return int64_t(value ^ (uint64_t{1} << 63)); }

}  // namespace

void FileRowSortKey(const FileListData& row, int column, int64_t& number, std::wstring& text) {
  // Both outputs are reset first. A column that sets only one leaves the other neutral, and
  // fcListOrder or an unknown column gives 0 and empty text.
  number = 0;
  text.clear();
  switch (column) {
    case fcKind:
      number = GetKindSortKey(row);
      return;
    case fcNumber:
      number = row.index;
      return;
    case fcFileName:
      text = row.fileName;
      return;
    case fcSize:
      // The unknown size (all bits set) wraps to 0: before every known size.
      number = UnsignedKey(row.size + 1);
      return;
    case fcArtist:
    case fcTitle:
    case fcAlbum:
      text = row.tags.GetString(TextTagOf(column), L"");
      return;
    case fcYear:
    case fcDuration:
    case fcRating:
    case fcBitRate:
    case fcBitDepth:
    case fcSampleRate:
    case fcChannels:
      number = row.tags.GetInt(IntegerTagOf(column), 0);
      return;
    case fcDateCreated:
    case fcDateAccessed:
    case fcDateModified:
      // UnsignedKey flips the top bit: 0 maps to the smallest int64_t and the largest uint64_t to
      // the largest, so signed comparison keeps the unsigned order of file times.
      number = UnsignedKey(TimeOf(row, column).GetFileTime());
      return;
    default:
      return;
  }
}

}  // namespace browse
