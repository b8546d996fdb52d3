// How fast the folder lister can classify files: by extension (no file
// access), by content, and, as the yardstick for the content check, a bare
// open + 128-byte read + close of the same files.
//
// One run over a generated folder of 10,000 files: every extension of the
// table plus foreign ones; real signatures, none, short and empty files.
// The cache is warmed first, so the figures measure our code and the
// system calls, not the disk.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/FormatDetection.h"
#include "core/TextCodec.h"

using namespace core;
using namespace audio;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Each run classifies all 10,000 files once by content and once by the bare read, and 20 times by
// extension.
constexpr int kFiles = 10000;
constexpr int kRuns = 3;

// An empty ext gives a file with no extension at all.
struct Kind {
  const char* ext;
  std::string head;  // the file's first bytes
};

// Builds size zero bytes with text written over them from offset; for example, At(256, 0, "RIFF")
// gives 256 bytes that begin with those four characters and are zero after them.
std::string At(size_t size, size_t offset, const std::string& text) {
  std::string b(size, '\0');
  b.replace(offset, text.size(), text);
  return b;
}

// Some heads carry a second tag further in, at the offsets shown. The last entries, a 3-byte body
// with no extension and an empty body, make the short and empty files.
std::vector<Kind> Kinds() {
  std::string wav = At(256, 0, "RIFF");
  wav.replace(8, 4, "WAVE");
  std::string opus = At(256, 0, "OggS");
  opus.replace(28, 4, "Opus");
  opus.replace(75, 4, "Opus");
  std::string alac(600, '\0');
  alac.replace(410, 4, "alac");
  alac.replace(446, 4, "alac");
  return {
      {"wav", wav},
      {"mp3", At(300, 0, "ID3\x03")},
      {"flac", At(300, 0, "fLaC")},
      {"ogg", At(300, 0, "OggS")},
      {"opus", opus},
      {"m4a", alac},
      {"mp4", At(300, 4, "ftypmp42")},
      {"aiff", At(300, 0, "FORM")},
      {"wv", At(300, 0, "wvpk")},
      {"ape", At(300, 0, "MAC ")},
      {"tta", At(300, 0, "TTA1")},
      {"xm", At(300, 0, "Extended ")},
      {"it", At(300, 0, "IMPM")},
      {"s3m", At(300, 44, "SCRM")},
      {"mod", std::string(300, 'm')},
      {"mid", At(300, 0, "MThd")},
      {"ac3", At(300, 0, "\x0B\x77")},
      {"wma", At(300, 0, "0&\xB2u")},
      {"zip", At(300, 0, "PK\x03\x04")},
      {"7z", At(300, 0, "7z\xBC\xAF\x27\x1C")},
      {"rar", At(300, 0, "Rar!")},
      {"mpc", std::string(200, 'c')},
      {"spx", At(300, 0, "OggS")},
      {"txt", "plain text, no signature at all\n"},
      {"jpg", At(300, 0, "\xFF\xD8\xFF")},
      {"pdf", At(300, 0, "%PDF-1.4")},
      {"cue", "FILE \"a.wav\" WAVE\n"},
      {"", "RIF"},
      {"nfo", ""},
  };
}

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main() {
  // mkdtemp rewrites the trailing Xs in place, so pattern then names the directory it made; when
  // it fails, nothing is written.
  char pattern[] = "/tmp/qv-bench-detect-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root(pattern);
  const std::vector<Kind> kinds = Kinds();
  std::vector<std::wstring> paths;
  std::vector<std::string> bytePaths;
  for (int i = 0; i < kFiles; ++i) {
    // Files cycle through the kinds in order. For example, file 3 takes the fourth kind, ogg, and
    // since 3 % 7 == 3 its 300-byte head is cut to 75 bytes.
    const Kind& k = kinds[static_cast<size_t>(i) % kinds.size()];
    std::string name = "file" + std::to_string(i);
    if (*k.ext) name += std::string(".") + k.ext;
    const fs::path p = root / name;
    // Every seventh file is cut short to exercise the zeroed buffer.
    const std::string body = (i % 7 == 3) ? k.head.substr(0, k.head.size() / 4) : k.head;
    std::ofstream(p, std::ios::binary)
        .write(body.data(), static_cast<std::streamsize>(body.size()));
    // The narrow and wide lists are filled in the same order, one entry per file, for the bare
    // read and for the detector.
    bytePaths.push_back(p.string());
    paths.push_back(text::FileNameToWide(p.string()));
  }

  // The table is built once, outside every timed span.
  FormatDetection::Detector detector;
  detector.BuildDefaultTable();

  // Files that fail to open are skipped. An empty file reads 0 bytes and adds nothing. Summing the
  // first byte gives the loop a result to keep.
  auto bare = [&] {
    size_t sum = 0;
    char buf[128];
    for (const std::string& p : bytePaths) {
      const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      const ssize_t got = ::read(fd, buf, sizeof buf);
      if (got > 0) sum += static_cast<unsigned char>(buf[0]);
      ::close(fd);
    }
    return sum;
  };
  auto byContent = [&] {
    size_t found = 0;
    for (const std::wstring& p : paths) {
      // Declared inside the loop, so every file starts from 0.5.
      float threshold = 0.5f;
      if (detector.DetectByContent(p, threshold) != nullptr) ++found;
    }
    return found;
  };
  auto byExtension = [&] {
    size_t found = 0;
    for (int r = 0; r < 20; ++r) {
      for (const std::wstring& p : paths) {
        if (detector.FindByExtension(p) != nullptr) ++found;
      }
    }
    return found;
  };

  // This untimed pass reads every file once, so the timed runs find the file data already cached.
  bare();  // warm the cache
  double bestBare = 1e9, bestContent = 1e9, bestExt = 1e9;
  // The results of all three runs add up here and are printed at the end, so each run's work is
  // used.
  size_t sink = 0;
  for (int run = 0; run < kRuns; ++run) {
    auto t0 = Clock::now();
    sink += bare();
    auto t1 = Clock::now();
    sink += byContent();
    auto t2 = Clock::now();
    sink += byExtension();
    auto t3 = Clock::now();
    bestBare = std::min(bestBare, Seconds(t0, t1));
    bestContent = std::min(bestContent, Seconds(t1, t2));
    bestExt = std::min(bestExt, Seconds(t2, t3) / 20);
  }
  std::printf("format detection over %d files (best of %d, warm cache)\n", kFiles, kRuns);
  // A rate is kFiles over the best seconds; for example, 10,000 paths in 0.02 s gives 500,000
  // paths/s, the aim.
  std::printf("  by extension:          %12.0f paths/s   (aim >= 500000)\n", kFiles / bestExt);
  std::printf("  by content:            %12.0f files/s\n", kFiles / bestContent);
  std::printf("  bare open+read+close:  %12.0f files/s\n", kFiles / bestBare);
  // For example, 0.03 s by content against 0.02 s bare prints 1.50x.
  std::printf("  content / bare time:   %12.2fx        (aim <= 1.5x)\n", bestContent / bestBare);
  std::printf("  (checksum %zu)\n", sink);
  // The error_code overload reports a failed removal there instead of throwing; the result is not
  // checked.
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
