// One row of the shared file list: a listed audio file, what the folder
// lister knows of it, and the tag and audio values read from the library or
// the file itself.
//
// It lives beside the typed values it is made of, below both the storages
// (the library fills and writes rows) and the scanners and views that share
// them, so neither layer reaches up into the other. Header-only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/FlexibleParm.h"
#include "core/FileTime.h"

namespace config {

// Keys of FileListData::tags. The library and the tag scanner write them;
// the file list's columns read them with a default for a missing key.
enum FileTagKey : unsigned {
  kTagArtist = 1,      // wide string
  kTagAlbum = 2,       // wide string
  kTagTitle = 3,       // wide string
  kTagYear = 4,        // 16-bit
  kTagTrack = 5,       // 16-bit
  kTagRating = 6,      // 16-bit
  kTagSampleRate = 7,  // 32-bit
  kTagBitRate = 8,     // 16-bit, kbit/s
  kTagBitDepth = 9,    // 8-bit
  kTagChannels = 10,   // 8-bit
  kTagDuration = 11,   // 32-bit whole seconds: 16 bits would wrap after 9.1 hours
};

// A marker of a file; nothing fills them yet.
struct markerInfo_t {
  std::uint32_t position = 0;
  std::uint32_t kind = 0;
};

inline constexpr std::uint64_t kFileSizeUnknown = ~std::uint64_t{0};

struct FileListData {
  bool valid = false;
  std::uint64_t cid = 0;
  std::int32_t index = -1;   // running number in the current listing
  std::wstring displayName;  // empty: the file name is shown
  std::wstring fileName;     // name with extension, no folder
  std::wstring folder;       // ends with "/"
  std::uint64_t size = kFileSizeUnknown;
  core::fileTimes_t times;  // not touched by Reset
  std::uint32_t formatId = 0;
  std::uint32_t kind = 0;  // 0 = not accepted
  std::uint32_t media = 0;
  std::vector<markerInfo_t> markers;  // not touched by Reset
  std::uint32_t userFlags = 0;        // the file's item flags (user content)
  double duration = -1.0;
  FlexibleParmMap tags;
  std::vector<std::wstring> genres;
  std::vector<std::wstring> extraList;
  std::shared_ptr<void> owned;

  // Every field to its empty state except the times and the markers.
  void Reset() {
    valid = false;
    cid = 0;
    index = -1;
    displayName.clear();
    fileName.clear();
    folder.clear();
    size = kFileSizeUnknown;
    formatId = 0;
    kind = 0;
    media = 0;
    userFlags = 0;
    duration = -1.0;
    tags.Clear();
    genres.clear();
    extraList.clear();
    owned.reset();
  }
  // Reset, then the three values, then valid.
  void SetFileInfo(const std::wstring& folderPath, const std::wstring& name, std::uint64_t bytes) {
    Reset();
    folder = folderPath;
    fileName = name;
    size = bytes;
    valid = true;
  }
  // Folder and file name joined as they stand (the folder ends with "/").
  void GetPath(std::wstring& out) const { out = folder + fileName; }
  std::wstring GetFullPath() const { return folder + fileName; }
};

}  // namespace config
