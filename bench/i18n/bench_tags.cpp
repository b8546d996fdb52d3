// Files a second through the tag reader, beside a minimal reader that asks
// TagLib for the same fields directly. 2,000 small files (half WAV, half
// MP3), read once before measuring so the cache is warm; three passes each,
// in alternating order; the best pass of each and their ratio are printed.
// Then three lines, each side alternating with its peer round by round: the
// bare TagLib loop (FileRef + tag() + audioProperties(), the lightest reader
// that yields the common fields), the same loop reading through the tag
// layer's own stream (so the line shows what the layer adds over TagLib's
// parsing alone, I/O being equal), and the fuller direct reader above.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include "PeerCompare.h"
#include "core/TextCodec.h"
#include "platform/qvlib/TagFixtures.h"
#include "platform/qvlib/TagStream.h"
#include "platform/qvlib/Tags.h"

using namespace core;
using namespace qvlib;

namespace {

constexpr int kFiles = 2000;

struct Corpus {
  std::string dir;
  std::vector<std::string> paths;
  std::vector<std::wstring> widePaths;

  ~Corpus() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }

  Corpus() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) dir = pattern;
    const std::string wav = tagfixtures::WavBytes(4410);
    const std::string mp3 = tagfixtures::Mp3Bytes(10);
    for (int i = 0; i < kFiles; ++i) {
      const bool isWav = i % 2 == 0;
      const std::string path = dir + "/file" + std::to_string(i) + (isWav ? ".wav" : ".mp3");
      tagfixtures::WriteTagged(path, tagfixtures::CorpusFields(i), isWav ? &wav : &mp3);
      paths.push_back(path);
      widePaths.push_back(text::FileNameToWide(path));
    }
  }
};

Corpus* g_corpus = nullptr;
double g_best[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
volatile std::size_t g_sink = 0;

void ReadThroughLayer() {
  tag_handle h = tag_create();
  std::vector<wchar_t> buffer(kTagBufferSize);
  for (const std::wstring& path : g_corpus->widePaths) {
    if (tag_open(h, path.c_str(), 1, 2)) {
      for (int field :
           {kTagFieldArtist, kTagFieldAlbum, kTagFieldTitle, kTagFieldGenres, kTagFieldExtra}) {
        tag_get_string(h, field, buffer.data(), kTagBufferSize);
        g_sink = g_sink + buffer[0];
      }
      for (int field : {kTagFieldYear, kTagFieldTrack, kTagFieldRating})
        g_sink = g_sink + tag_get_int(h, field, -1);
      int a, b, c, d;
      tag_get_audio_info(h, &a, &b, &c, &d);
      g_sink = g_sink + a + b + c + d;
    }
    tag_close(h);
  }
  tag_free(h);
}

void ReadDirectly() {
  for (const std::string& path : g_corpus->paths) {
    TagLib::FileRef ref(path.c_str(), true, TagLib::AudioProperties::Average);
    if (ref.isNull()) continue;
    if (TagLib::Tag* tag = ref.tag()) {
      g_sink = g_sink + tag->artist().to8Bit(true).size() + tag->album().to8Bit(true).size() +
               tag->title().to8Bit(true).size();
    }
    const TagLib::PropertyMap properties = ref.file()->properties();
    for (const char* key : {"GENRE", "TRACKNUMBER", "DATE"}) {
      auto it = properties.find(key);
      if (it != properties.end() && !it->second.isEmpty())
        g_sink = g_sink + it->second.front().to8Bit(true).size();
    }
    TagLib::ID3v2::Tag* id3 = nullptr;
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(ref.file())) id3 = mpeg->ID3v2Tag(false);
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(ref.file())) id3 = wav->ID3v2Tag();
    if (id3) {
      const auto& frames = id3->frameList("POPM");
      if (!frames.isEmpty()) {
        if (auto* popm = dynamic_cast<TagLib::ID3v2::PopularimeterFrame*>(frames.front()))
          g_sink = g_sink + popm->rating();
      }
    }
    if (const TagLib::AudioProperties* audio = ref.audioProperties()) {
      g_sink = g_sink + audio->lengthInSeconds() + audio->bitrate() + audio->sampleRate() +
               audio->channels();
    }
  }
}

// What both bare loops read of a file: its tag's texts and numbers and its
// audio properties.
void Consume(const TagLib::FileRef& ref) {
  if (ref.isNull()) return;
  if (TagLib::Tag* tag = ref.tag())
    g_sink = g_sink + tag->artist().size() + tag->album().size() + tag->title().size() +
             tag->year() + tag->track();
  if (const TagLib::AudioProperties* audio = ref.audioProperties())
    g_sink = g_sink + audio->lengthInSeconds() + audio->sampleRate();
}

void ReadBare() {
  for (const std::string& path : g_corpus->paths) {
    TagLib::FileRef ref(path.c_str(), true, TagLib::AudioProperties::Average);
    Consume(ref);
  }
}

// The bare loop with the tag layer's stream in place of TagLib's own.
void ReadBareOverStream() {
  qvlib::TagFileStream stream;
  for (const std::string& path : g_corpus->paths) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      if (fd >= 0) ::close(fd);
      continue;
    }
    stream.Open(fd, path, static_cast<long>(st.st_size));
    TagLib::FileRef ref(&stream, true, TagLib::AudioProperties::Average);
    Consume(ref);
  }
}

void RunPass(benchmark::State& state, int which) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    which == 0 ? ReadThroughLayer() : ReadDirectly();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_best[which] = std::min(g_best[which], seconds);
    state.SetIterationTime(seconds);
  }
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(kFiles) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Corpus corpus;
  g_corpus = &corpus;
  ReadThroughLayer();  // warm the page cache
  ReadDirectly();

  // Alternate the order from pass to pass so neither side always runs on
  // the other's leftovers.
  const int order[3][2] = {{0, 1}, {1, 0}, {0, 1}};
  for (int pass = 0; pass < 3; ++pass) {
    for (int which : order[pass]) {
      const std::string name = std::string(which == 0 ? "TagLayer" : "TagLibDirect") + "/pass" +
                               std::to_string(pass + 1);
      benchmark::RegisterBenchmark(name.c_str(), RunPass, which)
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("best of 3: tag layer %.0f files/s, TagLib directly %.0f files/s, ratio %.2fx\n",
              kFiles / g_best[0], kFiles / g_best[1], g_best[0] / g_best[1]);
  benchpeer::Options o;
  o.perRun = kFiles;
  o.scale = 1e6;
  o.unit = "us/file";
  o.goal = 1.2;
  benchpeer::Compare("tag read, 2,000 small WAV/MP3", "FileRef + tag() + audioProperties()", o,
                     ReadThroughLayer, ReadBare);
  o.goal = 0;
  benchpeer::Compare("tag read, 2,000 small WAV/MP3", "the bare loop over the layer's stream", o,
                     ReadThroughLayer, ReadBareOverStream);
  benchpeer::Compare("tag read, 2,000 small WAV/MP3", "TagLib directly, same fields", o,
                     ReadThroughLayer, ReadDirectly);
  return 0;
}
