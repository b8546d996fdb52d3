// Which files of a folder are audio, and what kind.
//
// A fixed table of format groups; each format has its extensions and a list
// of weighted byte signatures. The folder lister asks two questions of it:
// what the extension says (no file access at all), and, for hidden files or
// when the user wants it, what the first bytes say. The lister owns one
// Detector per thread; it is filled once and only read afterwards, so it
// needs no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <list>
#include <string>
#include <string_view>
#include <vector>

namespace core {
class FileIO;
}

namespace audio {

namespace FormatDetection {

class SignatureReader;

// Four characters, the first in the lowest byte, so that the identifier's
// bytes in memory read as the text ("wav ", "mp3 ", "tta1"). Stored in the
// file list and compared by value, so the packing never changes.
constexpr uint32_t MakeFormatId(std::string_view code) {
  uint32_t id = 0;
  for (size_t i = 0; i < 4; ++i) {
    const uint32_t c = i < code.size() ? static_cast<unsigned char>(code[i]) : ' ';
    id |= c << (8 * i);
  }
  return id;
}
std::wstring FormatIdToText(uint32_t id);

// Content kinds. 0 means "not a file we list".
enum Kind : int {
  kKindNone = 0,
  kKindLossless = 1,
  kKindLossy = 2,
  kKindMusic = 3,
  kKindArchive = 4
};
enum Media : int { kMediaAudio = 3, kMediaVideo = 4, kMediaArchive = 5 };
enum MatchMode : int { kMatchAll = 0, kMatchAny = 1 };

// How many leading bytes the content check reads in one go. Signatures
// further in are compared straight from the file.
constexpr size_t kProbeBytes = 128;

struct DetectData {
  uint64_t offset = 0;
  std::vector<uint8_t> bytes;
  float weight = 0.0f;
};

class Format {
 public:
  uint32_t id = 0;
  int kind = kKindNone;
  int media = kMediaAudio;
  std::vector<std::wstring> extensions;  // lower case, without the dot
  std::wstring mime;
  std::wstring name;
  std::list<DetectData> signatures;
  int mode = kMatchAll;
  bool listed = false;

  Format& AddSignature(float weight, uint64_t offset, std::initializer_list<uint8_t> bytes);
  // The bytes of an ASCII text, without its terminator.
  Format& AddSignature(float weight, uint64_t offset, std::string_view ascii);

  bool HasExtension(std::wstring_view lowerExt) const;

  // Compares the signatures in order against buffer (bytes 0..length-1 of
  // the file) and, for a signature that starts beyond it, against the open
  // file itself. Signatures lighter than threshold are skipped. In match
  // mode "all" the first signature of the list decides whether anything can
  // match at all: when it was skipped, nothing does. On success threshold
  // receives the weight of the last signature compared.
  bool MatchSignatures(core::FileIO& file, float& threshold, const uint8_t* buffer,
                       size_t length) const;
  // The same walk with signatures past the buffer compared by reader.
  bool MatchSignatures(SignatureReader& reader, float& threshold, const uint8_t* buffer,
                       size_t length) const;
};

// Compares bytes at an offset of an open file. Bytes past the end never
// match, and neither does a pattern whose first byte is 0.
class SignatureReader {
 public:
  virtual ~SignatureReader() = default;
  virtual bool CompareAt(uint64_t offset, const uint8_t* bytes, size_t n) = 0;
};

class FormatGroup {
 public:
  FormatGroup(std::wstring name, std::wstring description)
      : name(std::move(name)), description(std::move(description)) {}

  std::wstring name;
  std::wstring description;
  std::list<Format> formats;
  bool enabled = true;

  Format& AddFormat(uint32_t id, int kind, int media, std::initializer_list<const wchar_t*> exts,
                    std::wstring mime, std::wstring name, bool listed, int mode = kMatchAll);
};

class Detector {
 public:
  FormatGroup& AddGroup(std::wstring name, std::wstring description);
  // Appends the program's format table. Call once, on an empty detector.
  void BuildDefaultTable();

  // The first format in table order whose extensions hold the path's
  // extension (ASCII letters compared without case); listed and enabled
  // flags play no part. nullptr for no extension or no match.
  const Format* FindByExtension(const std::wstring& path) const;
  // The first format in table order whose signatures match the file's
  // content: its first 128 bytes (zeros past a short file's end), and the
  // file itself for signatures further in. threshold in: the lightest
  // weight that counts; out: the weight that matched. nullptr when the file
  // cannot be opened (missing, unreadable, not a regular file: a FIFO never
  // blocks) or nothing matches.
  const Format* DetectByContent(const std::wstring& path, float& threshold) const;

  const std::list<FormatGroup>& Groups() const { return groups_; }

 private:
  std::list<FormatGroup> groups_;
};

}  // namespace FormatDetection

}  // namespace audio
