/*
 * Keeps a table of audio and other formats, grouped by decoder, and finds a file's format either
 * by its extension or by byte signatures near its start. BuildDefaultTable fills the groups in a
 * fixed order, and both lookups return the first format in that order that fits, so the order
 * decides between formats that share an extension or a signature. A content check opens the file
 * once, reads a 512-byte window, and gives each format a zero-padded probe buffer plus a
 * WindowReader for signatures lying past the probe. MatchSignatures compares only the signatures
 * weighted at or above the caller's threshold and, on a match, raises the threshold to the weight
 * it used.
 */
#include "audio/FormatDetection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "core/FileIO.h"
#include "core/Paths.h"
#include "core/TextCodec.h"

namespace audio {

using namespace core;

namespace FormatDetection {

namespace {

// Extensions are ASCII in the table. Folding only A-Z keeps a Turkish dotted
// capital I, or any other locale's idea of case, from matching an extension
// it does not spell.
wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? c + (L'a' - L'A') : c; }

// Signatures compared through FileIO: position, then compare.
class FileIOReader : public SignatureReader {
 public:
  explicit FileIOReader(FileIO& file) : file_(file) {}
  bool CompareAt(uint64_t offset, const uint8_t* bytes, size_t n) override {
    // Offsets above the int64_t range and lengths above int are refused before they reach FileIO's
    // signed seek and compare parameters, so such a signature gives a plain false.
    if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
        n > static_cast<size_t>(std::numeric_limits<int>::max())) {
      return false;
    }
    return file_.Seek(static_cast<int64_t>(offset), FileIO::kBegin) &&
           file_.CompareAt(reinterpret_cast<const char*>(bytes), static_cast<int>(n), true);
  }

 private:
  FileIO& file_;
};

// How much of a file the content check reads at once. The deepest signature
// of the table ends at byte 450, so one read answers every signature of a
// file; the rest of the window only serves what lies past the 128-byte
// probe, which still counts as 128 bytes long.
constexpr size_t kWindowBytes = 512;

// pread until n bytes, the end of the file, or an error (-1).
ssize_t ReadAt(int fd, uint8_t* out, size_t n, uint64_t offset) {
  // Counts bytes across short reads: a 300-byte file asked for 512 gets 300 from the first pread,
  // 0 from the second, and returns 300. EINTR repeats the pread; any other error gives -1, even
  // after a partial read.
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
    if (got > 0) {
      done += static_cast<size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      return -1;
    }
  }
  return static_cast<ssize_t>(done);
}

// Signatures compared against the window read up front, and with pread on
// the open descriptor beyond it. Nothing moves a file position.
class WindowReader : public SignatureReader {
 public:
  // The window must stay valid and fd open while the reader is used; got is how many window bytes
  // hold file data.
  WindowReader(int fd, const uint8_t* window, size_t got, bool wholeFile)
      : fd_(fd), window_(window), got_(got), wholeFile_(wholeFile) {}
  bool CompareAt(uint64_t offset, const uint8_t* bytes, size_t n) override {
    if (n == 0 || bytes[0] == 0) return false;
    // Written as n <= got_ - offset after offset <= got_, so offset + n is never formed and cannot
    // overflow. With got_ = 512, alac's 4 bytes at 446 end at 450 and come from the window.
    if (offset <= got_ && n <= got_ - offset) {
      return std::memcmp(window_ + offset, bytes, n) == 0;
    }
    // When the window already holds the whole file, nothing lies past it, so the compare fails
    // without a read. The second test keeps offset + n inside off_t for pread. For a 300-byte
    // file, alac's signature at 410 is false here.
    if (wholeFile_ || offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) - n) {
      return false;
    }
    // Needs every one of the n bytes; a read that stops at the end of the file fails the match.
    std::vector<uint8_t> tmp(n);
    return ReadAt(fd_, tmp.data(), n, offset) == static_cast<ssize_t>(n) &&
           std::memcmp(tmp.data(), bytes, n) == 0;
  }

 private:
  int fd_;
  const uint8_t* window_;
  size_t got_;
  bool wholeFile_;
};

// Opens a regular file for the content check, or gives -1. Non-blocking, so
// that a FIFO or a device with an audio name never waits for a writer; for
// a regular file the flag changes nothing about reading, so unlike the
// general-purpose open it is left set, which saves two system calls a file
// on a folder of thousands.
int OpenForProbe(const std::wstring& path) {
  const std::string name = text::FileNameFromWide(path);
  // A name with an embedded NUL is refused because c_str() would give open a shorter name than the
  // path.
  if (name.empty() || name.find('\0') != std::string::npos) return -1;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  // fstat on the open descriptor checks the very file that was opened. Anything not regular is
  // closed here, so only a returned descriptor is the caller's to close.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::wstring FormatIdToText(uint32_t id) {
  std::wstring text;
  // The four bytes become characters, lowest byte first: 0x64636261 gives L"abcd".
  for (int i = 0; i < 4; ++i) text.push_back(static_cast<wchar_t>((id >> (8 * i)) & 0xFF));
  return text;
}

Format& Format::AddSignature(float weight, uint64_t offset, std::initializer_list<uint8_t> bytes) {
  signatures.push_back(DetectData{offset, std::vector<uint8_t>(bytes), weight});
  return *this;
}

// Stores the text's bytes without a terminator: "Extended " is 9 bytes, trailing space included,
// and "ID3" is 3.
Format& Format::AddSignature(float weight, uint64_t offset, std::string_view ascii) {
  DetectData d;
  d.offset = offset;
  d.weight = weight;
  d.bytes.assign(ascii.begin(), ascii.end());
  signatures.push_back(std::move(d));
  return *this;
}

// An exact comparison: the caller lowercases first, and the table's entries are lowercase without
// a dot.
bool Format::HasExtension(std::wstring_view lowerExt) const {
  for (const auto& e : extensions) {
    if (e == lowerExt) return true;
  }
  return false;
}

bool Format::MatchSignatures(FileIO& file, float& threshold, const uint8_t* buffer,
                             size_t length) const {
  if (!file.IsOpen()) return false;
  FileIOReader reader(file);
  return MatchSignatures(reader, threshold, buffer, length);
}

bool Format::MatchSignatures(SignatureReader& reader, float& threshold, const uint8_t* buffer,
                             size_t length) const {
  // result accumulates the outcome. Under kMatchAny the first matching signature decides; in any
  // other mode every compared signature must match. weight follows the last signature compared.
  bool result = false;
  bool first = true;
  float weight = 0.0f;
  for (const DetectData& sig : signatures) {
    const bool isFirst = first;
    first = false;
    // At a threshold of 0.5, mp3's only signature, "ID3" at 0.25, is never compared, so mp3 can be
    // found only by extension.
    if (sig.bytes.empty() || sig.weight < threshold) {
      // A skipped first signature leaves nothing for the others to and
      // with: in mode "all" the format cannot match any more.
      if (isFirst && mode != kMatchAny) break;
      continue;
    }
    weight = sig.weight;
    bool match = false;
    const size_t n = sig.bytes.size();
    // Signatures lying wholly inside the buffer are compared from memory; one that starts in it
    // but runs past length goes to the reader. With length 128, s3m's "SCRM" at 44 stays in
    // memory, while alac's at 410 goes to the reader.
    if (buffer != nullptr && sig.offset < length && n <= length - sig.offset) {
      match = std::memcmp(buffer + sig.offset, sig.bytes.data(), n) == 0;
    } else {
      match = reader.CompareAt(sig.offset, sig.bytes.data(), n);
    }
    // For m4a at threshold 0.5, the 0.25 "ftyp" is skipped, and "mp4" at 8, "mp4" at 16 or "avc"
    // at 20 is enough on its own; the threshold then becomes 1.0.
    if (mode == kMatchAny) {
      if (match) {
        result = true;
        break;
      }
      continue;
    }
    // With signatures weighted 0.75 and 1.0 at threshold 0.5, both are compared, the result is
    // first && second, and a success leaves the threshold at 1.0.
    result = isFirst ? match : (result && match);
    // Nothing can turn a failed "all" back into a match; the remaining
    // signatures would only cost reads.
    if (!result) break;
  }
  // Only a success changes the threshold, so the caller learns the weight that decided the match.
  // On failure it stays as passed.
  if (result) threshold = weight;
  return result;
}

Format& FormatGroup::AddFormat(uint32_t id, int kind, int media,
                               std::initializer_list<const wchar_t*> exts, std::wstring mime,
                               std::wstring formatName, bool listed, int mode) {
  // The returned reference lets the table chain AddSignature calls onto the format just added,
  // used at once.
  Format f;
  f.id = id;
  f.kind = kind;
  f.media = media;
  for (const wchar_t* e : exts) f.extensions.emplace_back(e);
  f.mime = std::move(mime);
  f.name = std::move(formatName);
  f.listed = listed;
  f.mode = mode;
  formats.push_back(std::move(f));
  return formats.back();
}

FormatGroup& Detector::AddGroup(std::wstring name, std::wstring description) {
  // Groups keep call order, which is the order both lookups search.
  groups_.emplace_back(std::move(name), std::move(description));
  return groups_.back();
}

void Detector::BuildDefaultTable() {
  constexpr bool kListed = true;
  constexpr bool kUnlisted = false;
  {
    auto& g = AddGroup(L"Wave Decoder", L"Wave Audio");
    g.AddFormat(MakeFormatId("wav "), kKindLossless, kMediaAudio, {L"wav"}, L"audio/wav",
                L"Wave File", kListed)
        .AddSignature(1.0f, 0, "RIFF")
        .AddSignature(1.0f, 8, "WAVE");
    // The lowercase "riff" and "wave" are compared byte for byte, so they never match the
    // uppercase RIFF and WAVE of the wav format.
    g.AddFormat(MakeFormatId("w64 "), kKindLossless, kMediaAudio, {L"w64"}, L"", L"Wave64 File",
                kUnlisted)
        .AddSignature(1.0f, 0, "riff")
        .AddSignature(1.0f, 24, "wave");
    g.AddFormat(MakeFormatId("aiff"), kKindLossless, kMediaAudio, {L"aif", L"aiff"},
                L"audio/x-aiff", L"Aiff File", kListed)
        .AddSignature(1.0f, 0, "FORM")
        .AddSignature(1.0f, 8, "AIFF");
  }
  {
    auto& g = AddGroup(L"ReCycle Decoder", L"ReCycle Rex Loop");
    g.enabled = false;
    g.AddFormat(MakeFormatId("rx2 "), kKindLossless, kMediaAudio, {L"rx2"}, L"",
                L"ReCycle 2.0 Loop File", kUnlisted)
        .AddSignature(1.0f, 8, "REX2");
    // Its first signature weighs 0.2, below a 0.5 threshold. Unless the mode is kMatchAny,
    // MatchSignatures stops there, and the same holds for rcy.
    g.AddFormat(MakeFormatId("rex "), kKindLossless, kMediaAudio, {L"rex"}, L"",
                L"ReCycle 1.6/1.7 Export File", kUnlisted)
        .AddSignature(0.2f, 0, "FORM")
        .AddSignature(0.8f, 12, "SSND");
    g.AddFormat(MakeFormatId("rcy "), kKindLossless, kMediaAudio, {L"rcy"}, L"",
                L"ReCycle 1.6/1.7 Document File", kUnlisted)
        .AddSignature(0.2f, 0, "FORM")
        .AddSignature(0.8f, 38, "SSND");
  }
  {
    auto& g = AddGroup(L"MPEG Audio Decoder", L"MPEG Audio");
    g.AddFormat(MakeFormatId("mp3 "), kKindLossy, kMediaAudio, {L"mp3"}, L"audio/mpeg",
                L"MPEG Audio Layer 3", kListed)
        .AddSignature(0.25f, 0, "ID3");
    // No signatures, so MatchSignatures never sets a result: mp2 and mp1, like mp+, mpc, mod and
    // umx, are found only by extension.
    g.AddFormat(MakeFormatId("mp2 "), kKindLossy, kMediaAudio, {L"mp2"}, L"audio/mpeg",
                L"MPEG Audio Layer 2", kListed);
    g.AddFormat(MakeFormatId("mp1 "), kKindLossy, kMediaAudio, {L"mp1"}, L"audio/mpeg",
                L"MPEG Audio Layer 1", kListed);
  }
  {
    auto& g = AddGroup(L"MP4 Decoder", L"MP4 Media");
    g.AddFormat(MakeFormatId("m4a "), kKindLossy, kMediaAudio, {L"mp4", L"m4a", L"m4b", L"aac"},
                L"audio/mp4", L"Advanced Audio Coding", kListed, kMatchAny)
        .AddSignature(0.25f, 4, "ftyp")
        .AddSignature(1.0f, 8, "mp4")
        .AddSignature(1.0f, 16, "mp4")
        .AddSignature(1.0f, 20, "avc");
    g.AddFormat(MakeFormatId("m4v "), kKindLossy, kMediaAudio, {L"m4v", L"m4p", L"3g2"},
                L"video/m4v", L"Advanced Video Coding", kListed);
    // mp4 and m4a also belong to the m4a format, and m4v to the m4v format, all searched first, so
    // only the alac extension finds this format by extension. Its signatures at 410 and 446 lie
    // past the probe and go through the reader.
    g.AddFormat(MakeFormatId("alac"), kKindLossless, kMediaAudio, {L"mp4", L"m4a", L"m4v", L"alac"},
                L"audio/m4a", L"Apple Lossless Audio", kListed)
        .AddSignature(1.0f, 410, "alac")
        .AddSignature(1.0f, 446, "alac");
  }
  AddGroup(L"FLAC Decoder", L"FLAC Lossless Audio")
      .AddFormat(MakeFormatId("flac"), kKindLossless, kMediaAudio, {L"fla", L"flac"},
                 L"audio/x-flac", L"FLAC Lossless Audio", kListed)
      .AddSignature(1.0f, 0, "fLaC");
  AddGroup(L"Monkey's Audio Decoder", L"Monkey's Audio Lossless")
      .AddFormat(MakeFormatId("ape "), kKindLossless, kMediaAudio, {L"ape", L"mac"}, L"audio/x-ape",
                 L"Monkey's Audio", kListed)
      .AddSignature(1.0f, 0, "MAC ");
  AddGroup(L"WavPack Decoder", L"WavPack Lossless Audio")
      .AddFormat(MakeFormatId("wvpk"), kKindLossless, kMediaAudio, {L"wv"}, L"audio/x-wv",
                 L"WavPack Lossless", kListed)
      .AddSignature(1.0f, 0, "wvpk");
  AddGroup(L"OptimFROG Decoder", L"OptimFROG Lossless Audio")
      .AddFormat(MakeFormatId("ofr "), kKindLossless, kMediaAudio, {L"ofr"}, L"audio/x-ofr",
                 L"OptimFROG Audio", kUnlisted)
      .AddSignature(1.0f, 0, "OFR");
  AddGroup(L"Speex Audio Decoder", L"Speex Audio")
      .AddFormat(MakeFormatId("spx "), kKindLossy, kMediaAudio, {L"spx"}, L"audio/x-speex",
                 L"Ogg-Speex Audio", kListed)
      .AddSignature(0.75f, 0, "Ogg")
      .AddSignature(1.0f, 28, "Speex");
  AddGroup(L"Opus Audio Decoder", L"Opus Audio")
      .AddFormat(MakeFormatId("opus"), kKindLossy, kMediaAudio, {L"opus"}, L"audio/ogg",
                 L"Ogg-Opus Audio", kListed)
      .AddSignature(0.75f, 0, "Ogg")
      .AddSignature(1.0f, 28, "Opus")
      .AddSignature(1.0f, 75, "Opus");
  {
    auto& g = AddGroup(L"Ogg-Vorbis Decoder", L"Ogg-Vorbis Media");
    // The MIME text's trailing space is part of the stored table.
    g.AddFormat(MakeFormatId("oga "), kKindLossy, kMediaAudio, {L"ogg", L"oga"}, L"audio/ogg ",
                L"Ogg-Vorbis Audio", kListed)
        .AddSignature(1.0f, 0, "OggS");
    // Same "OggS" signature as oga, which is searched first, so a content check returns oga for
    // such a file, and ogv is reached only by extension.
    g.AddFormat(MakeFormatId("ogv "), kKindLossy, kMediaVideo, {L"ogv"}, L"video/ogg",
                L"Ogg-Vorbis Video", kUnlisted)
        .AddSignature(1.0f, 0, "OggS");
  }
  {
    auto& g = AddGroup(L"Windows Media Decoder", L"Windows Media");
    g.AddFormat(MakeFormatId("wma "), kKindLossy, kMediaAudio, {L"wma", L"asf"}, L"audio/x-ms-wma",
                L"Windows Media Audio", kListed)
        .AddSignature(0.5f, 0, {0x30, 0x26, 0xB2, 0x75});
    // Same signature as wma, which comes first, so a content check gives wma, and wmv is reached
    // through its extension.
    g.AddFormat(MakeFormatId("wmv "), kKindLossy, kMediaVideo, {L"wmv"}, L"video/x-ms-wmv",
                L"Windows Media Video", kListed)
        .AddSignature(0.5f, 0, {0x30, 0x26, 0xB2, 0x75});
  }
  AddGroup(L"AC3 Decoder", L"AC3 Audio")
      .AddFormat(MakeFormatId("ac3 "), kKindLossy, kMediaAudio, {L"ac3"}, L"audio/ac3",
                 L"AC3 Audio", kListed)
      .AddSignature(0.75f, 0, {0x0B, 0x77});
  {
    auto& g = AddGroup(L"Musepack/MPEGplus Decoder", L"Musepack/MPEGplus Audio");
    g.AddFormat(MakeFormatId("mp+ "), kKindLossy, kMediaAudio, {L"mp+"}, L"audio/x-musepack",
                L"MPEGplus Audio", kListed);
    g.AddFormat(MakeFormatId("mpc "), kKindLossy, kMediaAudio, {L"mpc"}, L"audio/x-musepack",
                L"Musepack Audio", kListed);
  }
  {
    auto& g = AddGroup(L"Module Music Decoder", L"Module Music");
    g.AddFormat(MakeFormatId("mod "), kKindMusic, kMediaAudio, {L"mod", L"module", L"nst", L"wow"},
                L"audio/x-mod", L"ProTracker Module", kListed);
    g.AddFormat(MakeFormatId("xm  "), kKindMusic, kMediaAudio, {L"xm"}, L"audio/x-xm",
                L"FastTracker2 Module", kListed)
        .AddSignature(1.0f, 0, "Extended ");
    g.AddFormat(MakeFormatId("it  "), kKindMusic, kMediaAudio, {L"it"}, L"audio/x-it",
                L"ImpulseTracker Module", kListed)
        .AddSignature(1.0f, 0, "IMPM");
    g.AddFormat(MakeFormatId("s3m "), kKindMusic, kMediaAudio, {L"s3m"}, L"audio/x-s3m",
                L"ScreamTracker3 Module", kListed)
        .AddSignature(1.0f, 44, "SCRM");
    g.AddFormat(MakeFormatId("mtm "), kKindMusic, kMediaAudio, {L"mtm"}, L"audio/x-mtm",
                L"MultiTracker Module", kListed)
        .AddSignature(1.0f, 0, "MTM");
    g.AddFormat(MakeFormatId("umx "), kKindMusic, kMediaAudio, {L"umx"}, L"audio/x-umx",
                L"Unreal Music File", kListed);
    g.AddFormat(MakeFormatId("mo3 "), kKindMusic, kMediaAudio, {L"mo3"}, L"audio/x-mo3",
                L"MO3 Music File", kListed)
        .AddSignature(1.0f, 0, "MO3");
  }
  AddGroup(L"True Type Audio Decoder", L"TTA Lossless Audio")
      .AddFormat(MakeFormatId("tta1"), kKindLossless, kMediaAudio, {L"tta"}, L"audio/x-tta",
                 L"TTA Audio", kListed)
      .AddSignature(1.0f, 0, "TTA1");
  AddGroup(L"Additional Decoder", L"Additional Files")
      .AddFormat(MakeFormatId("au  "), kKindLossless, kMediaAudio, {L"au", L"snd"}, L"audio/basic",
                 L"Sun Microsystems Audio File", kUnlisted)
      .AddSignature(1.0f, 0, ".snd");
  {
    // MIDI is recognised but never listed: nothing here can play it.
    auto& g = AddGroup(L"MIDI Decoder", L"MIDI Music Files");
    // Under kMatchAny either "MThd" at 0 or the 0.5-weighted "MTrk" at 14 is enough. At a
    // threshold of 0.5 "MTrk" is still compared, since only weights below the threshold are
    // skipped.
    g.AddFormat(MakeFormatId("mid "), kKindMusic, kMediaAudio, {L"mid", L"midi", L"kar"},
                L"audio/midi", L"MIDI Music File", kUnlisted, kMatchAny)
        .AddSignature(1.0f, 0, "MThd")
        .AddSignature(0.5f, 14, "MTrk");
    g.AddFormat(MakeFormatId("rmi "), kKindMusic, kMediaAudio, {L"rmi"}, L"audio/midi",
                L"MIDI Music File (RMI)", kUnlisted)
        .AddSignature(1.0f, 0, "RIFF")
        .AddSignature(1.0f, 8, "RMID");
  }
  {
    auto& g = AddGroup(L"Archives", L"Compressed Files");
    // The three alternatives are listed under "all", so a zip file never
    // matches by content; the lister only takes zips by extension.
    g.AddFormat(MakeFormatId("zip "), kKindArchive, kMediaArchive, {L"zip"}, L"application/zip",
                L"ZIP Archive File", kUnlisted)
        .AddSignature(1.0f, 0, {0x50, 0x4B, 0x03, 0x04})
        .AddSignature(1.0f, 0, {0x50, 0x4B, 0x05, 0x06})
        .AddSignature(1.0f, 0, {0x50, 0x4B, 0x07, 0x08});
    g.AddFormat(MakeFormatId("7z  "), kKindArchive, kMediaArchive, {L"7z"},
                L"application/x-7z-compressed", L"7-Zip Archive File", kUnlisted)
        .AddSignature(1.0f, 0, {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C});
    g.AddFormat(MakeFormatId("rar "), kKindArchive, kMediaArchive, {L"rar"},
                L"application/x-rar-compressed", L"RAR Archive File", kUnlisted)
        .AddSignature(1.0f, 0, "Rar!");
  }
}

const Format* Detector::FindByExtension(const std::wstring& path) const {
  // Folded by AsciiLower, so "Song.M4A" finds the m4a format, which comes before alac, the other
  // format listing m4a.
  std::wstring ext = GetFileExtension(path, L"");
  if (ext.empty()) return nullptr;
  for (wchar_t& c : ext) c = AsciiLower(c);
  for (const FormatGroup& g : groups_) {
    for (const Format& f : g.formats) {
      if (f.HasExtension(ext)) return &f;
    }
  }
  return nullptr;
}

const Format* Detector::DetectByContent(const std::wstring& path, float& threshold) const {
  // The file is read once. Every format is then tried in table order against the same buffer and
  // reader, and the first match stops both loops.
  const int fd = OpenForProbe(path);
  if (fd < 0) return nullptr;
  uint8_t window[kWindowBytes];
  // A negative got is a read error: no format is tried, and the descriptor is still closed.
  const ssize_t got = ReadAt(fd, window, sizeof window, 0);
  const Format* found = nullptr;
  if (got >= 0) {
    // Whatever the file holds, the probe counts as full: a short file is
    // compared against zeros, never against stale bytes.
    uint8_t buffer[kProbeBytes] = {};
    std::memcpy(buffer, window, std::min(static_cast<size_t>(got), kProbeBytes));
    // wholeFile is true when the file is shorter than the window, so the reader refuses offsets
    // past the end without another read.
    WindowReader reader(fd, window, static_cast<size_t>(got),
                        static_cast<size_t>(got) < sizeof window);
    for (const FormatGroup& g : groups_) {
      for (const Format& f : g.formats) {
        // All formats share one threshold variable. A format that fails leaves it unchanged, so
        // each format is judged by the caller's value.
        if (f.MatchSignatures(reader, threshold, buffer, kProbeBytes)) {
          found = &f;
          break;
        }
      }
      if (found != nullptr) break;
    }
  }
  ::close(fd);
  return found;
}

}  // namespace FormatDetection

}  // namespace audio
