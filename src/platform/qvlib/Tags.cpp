#include "platform/qvlib/Tags.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <taglib/aifffile.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/wavfile.h>

#include "core/TextCodec.h"
#include "platform/audiolib/AudioLib.h"
#include "platform/qvlib/TagStream.h"

namespace qvlib {

using namespace core;

namespace {

// What tag_get_audio_info hands out.
struct AudioValues {
  int length = 0, bitrate = 0, sampleRate = 0, channels = 0;
};

int ClampedInt(double value) {
  if (!(value > 0.0)) return 0;
  return value < 2147483647.0 ? static_cast<int>(value) : 2147483647;
}

// The audio library's look at the file: what it plays as there. A length
// counts whole seconds, as TagLib's does.
bool EngineValues(const std::wstring& path, AudioValues& out) {
  audiolib::FileInfo info;
  if (!audiolib::FileGetInfo(path, info)) return false;
  out.length = ClampedInt(std::trunc(info.seconds));
  out.bitrate = ClampedInt(info.kbps);
  out.sampleRate = ClampedInt(info.freq);
  out.channels = ClampedInt(info.chans);
  return true;
}

}  // namespace

struct tag_reader {
  // Declared first: the reference reads from the stream and goes first.
  // The stream and its window are kept from file to file.
  qvlib::TagFileStream stream;
  std::unique_ptr<TagLib::FileRef> file;
  // The property map is built once per file, on first use.
  bool propertiesRead = false;
  TagLib::PropertyMap properties;
  // The open file's name and, once asked, the audio library's values of
  // it: asked only for a file TagLib gives no whole audio properties of.
  std::wstring path;
  bool engineAsked = false;
  bool engineKnows = false;
  AudioValues engine;

  const TagLib::PropertyMap& Properties() {
    if (!propertiesRead) {
      propertiesRead = true;
      if (file && file->file()) properties = file->file()->properties();
    }
    return properties;
  }

  // Null when the library does not play the file (or nothing is open).
  const AudioValues* Engine() {
    if (!engineAsked && !path.empty()) {
      engineAsked = true;
      engineKnows = EngineValues(path, engine);
    }
    return engineKnows ? &engine : nullptr;
  }
};

namespace {

// TagLib's properties, when they describe the stream whole: a length,
// a rate and channels (Ogg FLAC has no length there, RF64 and tracker
// modules no rate).
bool TagLibValues(const TagLib::FileRef& file, AudioValues& out) {
  const TagLib::AudioProperties* audio = file.audioProperties();
  if (!audio || audio->lengthInMilliseconds() <= 0 || audio->sampleRate() <= 0 ||
      audio->channels() <= 0) {
    return false;
  }
  out.length = audio->lengthInSeconds();
  out.bitrate = audio->bitrate();
  out.sampleRate = audio->sampleRate();
  out.channels = audio->channels();
  return true;
}

// The four values come from one source: TagLib's whole properties, else
// the stream as the audio library plays it, else what TagLib had.
AudioValues AudioInfo(tag_reader& reader) {
  AudioValues values;
  if (reader.file && TagLibValues(*reader.file, values)) return values;
  if (const AudioValues* engine = reader.Engine()) return *engine;
  if (!reader.file) return values;
  if (const TagLib::AudioProperties* audio = reader.file->audioProperties()) {
    values = {audio->lengthInSeconds(), audio->bitrate(), audio->sampleRate(), audio->channels()};
  }
  return values;
}

// TagLib 1.x keeps UTF-16 units; its UTF-8 form joins surrogate pairs, so
// going through it gives one code point for a character beyond the BMP.
std::wstring ToWide(const TagLib::String& value) {
  return text::Utf8ToWideLenient(value.to8Bit(true));
}

std::string FirstValue(const TagLib::PropertyMap& properties, const char* key) {
  auto it = properties.find(key);
  if (it == properties.end() || it->second.isEmpty()) return std::string();
  return it->second.front().to8Bit(true);
}

// The leading decimal number after blanks; -1 when there is none or it
// does not fit an int.
int LeadingNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  int value = -1;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || value < 0 || result.ptr == text.data()) return -1;
  return value;
}

TagLib::ID3v2::Tag* FindId3v2(TagLib::File* file) {
  if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) return mpeg->ID3v2Tag(false);
  if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file))
    return wav->hasID3v2Tag() ? wav->ID3v2Tag() : nullptr;
  if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file))
    return aiff->hasID3v2Tag() ? aiff->tag() : nullptr;
  if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) return flac->ID3v2Tag(false);
  if (auto* tta = dynamic_cast<TagLib::TrueAudio::File*>(file)) return tta->ID3v2Tag(false);
  return nullptr;
}

int PopularimeterRating(TagLib::File* file) {
  TagLib::ID3v2::Tag* tag = FindId3v2(file);
  if (!tag) return -1;
  const TagLib::ID3v2::FrameList& frames = tag->frameList("POPM");
  if (frames.isEmpty()) return -1;
  auto* popm = dynamic_cast<TagLib::ID3v2::PopularimeterFrame*>(frames.front());
  if (!popm) return -1;
  const int rating = popm->rating();
  if (rating <= 0) return -1;
  if (rating < 32) return 20;
  if (rating < 96) return 40;
  if (rating < 160) return 60;
  if (rating < 224) return 80;
  return 100;
}

// FMPS_RATING is 0..1 written with a '.' whatever the writer's locale.
int FmpsRating(const TagLib::PropertyMap& properties) {
  std::string text = FirstValue(properties, "FMPS_RATING");
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return -1;
  double value = 0;
  auto result = std::from_chars(text.data() + first, text.data() + text.size(), value);
  if (result.ec != std::errc() || !std::isfinite(value)) return -1;
  return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 100.0));
}

// A text field: the tag's, else the first value of its property. TagLib's
// tag() of a WAV file is its ID3v2 tag alone, so the texts many writers
// keep only in the INFO chunk come from the property map, as the genres,
// track and year of such a file already do.
std::wstring TextField(tag_reader& reader, const TagLib::String& fromTag, const char* key) {
  if (!fromTag.isEmpty()) return ToWide(fromTag);
  const TagLib::PropertyMap& properties = reader.Properties();
  auto it = properties.find(key);
  if (it == properties.end() || it->second.isEmpty()) return std::wstring();
  return ToWide(it->second.front());
}

void WriteText(const std::wstring& value, wchar_t* buffer, int size) {
  const std::size_t n = std::min<std::size_t>(value.size(), static_cast<std::size_t>(size) - 1);
  std::copy_n(value.data(), n, buffer);
  buffer[n] = L'\0';
}

void WriteList(const std::vector<std::wstring>& entries, wchar_t* buffer, int size) {
  std::size_t used = 0;
  const std::size_t limit = static_cast<std::size_t>(size);
  for (std::wstring entry : entries) {
    // A NUL inside an entry would split it, an empty one end the list.
    entry.resize(std::min(entry.size(), entry.find(L'\0')));
    if (entry.empty()) continue;
    if (used + entry.size() + 2 > limit) break;  // its NUL and the list's
    std::copy(entry.begin(), entry.end(), buffer + used);
    used += entry.size();
    buffer[used++] = L'\0';
  }
  buffer[used] = L'\0';
  if (used == 0 && limit > 1) buffer[1] = L'\0';
}

// A descriptor of a regular file and its size, or -1: a FIFO or device is
// refused at once (never waited on), and one fstat on the open descriptor
// is the only status asked.
int OpenRegularFile(const std::string& path, long& size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  size = static_cast<long>(st.st_size);
  return fd;
}

}  // namespace

tag_handle tag_create() {
  try {
    return new tag_reader();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void tag_free(tag_handle handle) { delete handle; }

bool tag_open(tag_handle handle, const wchar_t* path, int /*reserved1*/, int /*reserved2*/) {
  if (!handle) return false;
  tag_close(handle);
  if (!path || !*path) return false;
  std::string bytes = text::FileNameFromWide(path);
  long size = 0;
  const int fd = OpenRegularFile(bytes, size);
  if (fd < 0) return false;
  try {
    handle->stream.Open(fd, std::move(bytes), size);
    handle->path = path;
    auto file =
        std::make_unique<TagLib::FileRef>(&handle->stream, true, TagLib::AudioProperties::Average);
    if (!file->isNull()) {
      handle->file = std::move(file);
      return true;
    }
    // A format TagLib does not read (AC-3, AAC in ADTS, most tracker
    // modules) is open without tags when the audio library plays it.
    handle->stream.Close();
    if (handle->Engine()) return true;
    tag_close(handle);
    return false;
  } catch (const std::exception&) {
    tag_close(handle);
    return false;
  }
}

void tag_close(tag_handle handle) {
  if (!handle) return;
  handle->file.reset();
  handle->stream.Close();
  handle->propertiesRead = false;
  handle->properties = TagLib::PropertyMap();
  handle->path.clear();
  handle->engineAsked = false;
  handle->engineKnows = false;
}

void tag_get_string(tag_handle handle, int field, wchar_t* buffer, int size) {
  if (!buffer || size <= 0) return;
  buffer[0] = L'\0';
  if (size > 1) buffer[1] = L'\0';
  if (!handle || !handle->file) return;
  try {
    TagLib::Tag* tag = handle->file->tag();
    const TagLib::String none;
    switch (field) {
      case kTagFieldArtist:
        WriteText(TextField(*handle, tag ? tag->artist() : none, "ARTIST"), buffer, size);
        break;
      case kTagFieldTitle:
        WriteText(TextField(*handle, tag ? tag->title() : none, "TITLE"), buffer, size);
        break;
      case kTagFieldAlbum:
        WriteText(TextField(*handle, tag ? tag->album() : none, "ALBUM"), buffer, size);
        break;
      case kTagFieldGenres: {
        std::vector<std::wstring> genres;
        const TagLib::PropertyMap& properties = handle->Properties();
        auto it = properties.find("GENRE");
        if (it != properties.end()) {
          for (const TagLib::String& genre : it->second) genres.push_back(ToWide(genre));
        }
        WriteList(genres, buffer, size);
        break;
      }
      default:  // kTagFieldExtra and unknown fields: empty
        break;
    }
  } catch (const std::exception&) {
    buffer[0] = L'\0';
    if (size > 1) buffer[1] = L'\0';
  }
}

int tag_get_int(tag_handle handle, int field, int defaultValue) {
  if (!handle || !handle->file) return defaultValue;
  try {
    int value = -1;
    switch (field) {
      case kTagFieldTrack:
        value = LeadingNumber(FirstValue(handle->Properties(), "TRACKNUMBER"));
        break;
      case kTagFieldYear:
        value = LeadingNumber(FirstValue(handle->Properties(), "DATE"));
        break;
      case kTagFieldRating:
        value = PopularimeterRating(handle->file->file());
        if (value < 0) value = FmpsRating(handle->Properties());
        break;
      default:
        break;
    }
    return value < 0 ? defaultValue : value;
  } catch (const std::exception&) {
    return defaultValue;
  }
}

void tag_get_audio_info(tag_handle handle, int* length, int* bitrate, int* sampleRate,
                        int* channels) {
  AudioValues values;
  if (handle) {
    try {
      values = AudioInfo(*handle);
    } catch (const std::exception&) {
      values = AudioValues{};
    }
  }
  if (length) *length = values.length;
  if (bitrate) *bitrate = values.bitrate;
  if (sampleRate) *sampleRate = values.sampleRate;
  if (channels) *channels = values.channels;
}

}  // namespace qvlib
