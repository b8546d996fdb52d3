// Small audio files with tags, written with TagLib's own writers, for the
// tag reader's tests and benchmark.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include "support/WavFixture.h"

namespace tagfixtures {

// PCM silence, 16-bit.
inline std::string WavBytes(std::uint32_t frames = 44100, std::uint32_t rate = 44100,
                            std::uint16_t channels = 2) {
  return testsupport::ConstantWav(frames, channels, rate, 0);
}

// Silent MPEG-1 Layer III frames: 128 kbit/s, 44100 Hz, mono, 417 bytes
// each; all-zero side information decodes to silence.
inline std::string Mp3Bytes(int frames = 40) {
  std::string frame(417, '\0');
  frame[0] = static_cast<char>(0xFF);
  frame[1] = static_cast<char>(0xFB);
  frame[2] = static_cast<char>(0x90);
  frame[3] = static_cast<char>(0xC0);
  std::string out;
  for (int i = 0; i < frames; ++i) out += frame;
  return out;
}

inline bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

struct Fields {
  std::string artist, title, album;  // UTF-8
  std::vector<std::string> genres;
  std::string track, date, fmps;
  int popm = -1;  // -1: no POPM frame
};

// The fields of file i of the benchmarks' tagged corpus: artist, title,
// album, one to three genres, track, date, and a POPM frame on every third.
inline Fields CorpusFields(int i) {
  static const char* const genres[] = {"Rock", "Pop", "Jazz"};
  Fields f;
  f.artist = "Artist " + std::to_string(i % 50);
  f.title = "Title " + std::to_string(i);
  f.album = "Album " + std::to_string(i % 200);
  for (int g = 0; g <= i % 3; ++g) f.genres.push_back(genres[g]);
  f.track = std::to_string(i % 20 + 1) + "/20";
  f.date = std::to_string(1970 + i % 50) + "-01-01";
  if (i % 3 == 0) f.popm = (i * 37) % 256;
  return f;
}

inline TagLib::String U8(const std::string& s) { return TagLib::String(s, TagLib::String::UTF8); }

inline void Fill(TagLib::ID3v2::Tag* tag, const Fields& f) {
  TagLib::PropertyMap p;
  if (!f.artist.empty()) p["ARTIST"] = TagLib::StringList(U8(f.artist));
  if (!f.title.empty()) p["TITLE"] = TagLib::StringList(U8(f.title));
  if (!f.album.empty()) p["ALBUM"] = TagLib::StringList(U8(f.album));
  if (!f.track.empty()) p["TRACKNUMBER"] = TagLib::StringList(U8(f.track));
  if (!f.date.empty()) p["DATE"] = TagLib::StringList(U8(f.date));
  if (!f.fmps.empty()) p["FMPS_RATING"] = TagLib::StringList(U8(f.fmps));
  if (!f.genres.empty()) {
    TagLib::StringList genres;
    for (const std::string& g : f.genres) genres.append(U8(g));
    p["GENRE"] = genres;
  }
  tag->setProperties(p);
  if (f.popm >= 0) {
    auto* frame = new TagLib::ID3v2::PopularimeterFrame();
    frame->setEmail("test@quorvel");
    frame->setRating(f.popm);
    tag->addFrame(frame);
  }
}

// Writes the audio of the path's kind (".wav", else MP3) and an ID3v2 tag.
// audio replaces the default second of silence.
inline bool WriteTagged(const std::string& path, const Fields& f,
                        const std::string* audio = nullptr) {
  const bool wav = path.size() > 4 && path.compare(path.size() - 4, 4, ".wav") == 0;
  if (!WriteBytes(path, audio ? *audio : wav ? WavBytes() : Mp3Bytes())) return false;
  if (wav) {
    TagLib::RIFF::WAV::File file(path.c_str(), false);
    if (!file.isValid()) return false;
    Fill(file.ID3v2Tag(), f);
    return file.save(TagLib::RIFF::WAV::File::ID3v2);
  }
  TagLib::MPEG::File file(path.c_str(), false);
  if (!file.isValid()) return false;
  Fill(file.ID3v2Tag(true), f);
  return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers);
}

}  // namespace tagfixtures
