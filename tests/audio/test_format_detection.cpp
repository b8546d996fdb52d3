#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "audio/FormatDetection.h"
#include "core/FileIO.h"
#include "core/TextCodec.h"
#include "support/TestSupport.h"

using namespace core;

using namespace audio::FormatDetection;

namespace {

std::wstring W(const std::string& s) { return text::FileNameToWide(s); }

// bytes placed at offsets inside a file of size bytes (zeros elsewhere).
std::string Bytes(size_t size, std::initializer_list<std::pair<size_t, std::string>> parts) {
  std::string b(size, '\0');
  for (const auto& [offset, text] : parts) b.replace(offset, text.size(), text);
  return b;
}

class FormatDetectionTest : public ::testing::Test {
 protected:
  void SetUp() override { detector.BuildDefaultTable(); }

  std::string Id(const Format* f) { return f ? text::WideToUtf8(FormatIdToText(f->id)) : "none"; }

  Detector detector;
  testsupport::TempDir dir;
};

TEST_F(FormatDetectionTest, TableHasEveryGroupFormatAndSignature) {
  size_t formats = 0, signatures = 0, disabled = 0;
  for (const FormatGroup& g : detector.Groups()) {
    if (!g.enabled) {
      ++disabled;
      EXPECT_EQ(g.name, L"ReCycle Decoder");
    }
    for (const Format& f : g.formats) {
      ++formats;
      signatures += f.signatures.size();
    }
  }
  EXPECT_EQ(detector.Groups().size(), 19u);
  EXPECT_EQ(formats, 39u);
  EXPECT_EQ(signatures, 48u);
  EXPECT_EQ(disabled, 1u);
  EXPECT_EQ(MakeFormatId("wav "), 0x20766177u);
  EXPECT_EQ(detector.FindByExtension(L"/a.ogg")->mime, L"audio/ogg ");
}

TEST_F(FormatDetectionTest, ExtensionLookup) {
  struct Case {
    const wchar_t* path;
    const char* id;
    bool listed;
    int kind;
  };
  const Case cases[] = {
      {L"/music/X.MP3", "mp3 ", true, kKindLossy},
      {L"/music/a.flac ", "flac", true, kKindLossless},
      {L"/music/a.flac\t", "flac", true, kKindLossless},
      {L"/music/a.mp4", "m4a ", true, kKindLossy},
      {L"/music/a.M4A", "m4a ", true, kKindLossy},
      {L"/music/a.m4v", "m4v ", true, kKindLossy},
      {L"/music/a.alac", "alac", true, kKindLossless},
      {L"/music/a.module", "mod ", true, kKindMusic},
      {L"/music/a.mp+", "mp+ ", true, kKindLossy},
      {L"/music/a.wmv", "wmv ", true, kKindLossy},
      // Recognised but kept out of the list.
      {L"/music/a.mid", "mid ", false, kKindMusic},
      {L"/music/a.w64", "w64 ", false, kKindLossless},
      {L"/music/a.ofr", "ofr ", false, kKindLossless},
      {L"/music/a.ogv", "ogv ", false, kKindLossy},
      {L"/music/a.au", "au  ", false, kKindLossless},
      {L"/music/a.snd", "au  ", false, kKindLossless},
      {L"/music/a.rx2", "rx2 ", false, kKindLossless},
      {L"/music/a.rex", "rex ", false, kKindLossless},
      {L"/music/a.rcy", "rcy ", false, kKindLossless},
      {L"/music/a.zip", "zip ", false, kKindArchive},
      {L"/music/a.7z", "7z  ", false, kKindArchive},
      {L"/music/a.rar", "rar ", false, kKindArchive},
  };
  for (const Case& c : cases) {
    const Format* f = detector.FindByExtension(c.path);
    ASSERT_NE(f, nullptr) << text::WideToUtf8(c.path);
    EXPECT_EQ(Id(f), c.id) << text::WideToUtf8(c.path);
    EXPECT_EQ(f->listed, c.listed) << text::WideToUtf8(c.path);
    EXPECT_EQ(f->kind, c.kind) << text::WideToUtf8(c.path);
  }
  for (const wchar_t* none : {L"/music/noext", L"/music/a.", L"/music/a.txt", L"/mus.ic/file",
                              // U+0130 folds to "i" only by a Unicode table.
                              L"/music/a.\u0130T"}) {
    EXPECT_EQ(detector.FindByExtension(none), nullptr) << text::WideToUtf8(none);
  }
}

TEST_F(FormatDetectionTest, ContentCheck) {
  const std::string ogg28 = Bytes(100, {{0, "OggS"}, {28, "Opus"}});
  struct Case {
    const char* name;
    std::string bytes;
    float threshold;
    const char* id;
    float weight;
  };
  const Case cases[] = {
      {"wave.x", Bytes(64, {{0, "RIFF"}, {8, "WAVE"}}), 0.5f, "wav ", 1.0f},
      {"riff-avi.x", Bytes(64, {{0, "RIFF"}, {8, "AVI "}}), 0.5f, "none", 0},
      {"wave-only.x", Bytes(64, {{8, "WAVE"}}), 0.5f, "none", 0},
      // An MP3's only signature is too light to pass 0.5.
      {"tagged.mp3", Bytes(64, {{0, "ID3\x03"}}), 0.5f, "none", 0},
      {"tagged-low.mp3", Bytes(64, {{0, "ID3\x03"}}), 0.25f, "mp3 ", 0.25f},
      {"opus.x", Bytes(100, {{0, "OggS"}, {28, "Opus"}, {75, "Opus"}}), 0.5f, "opus", 1.0f},
      // Without the second Opus mark it is just some Ogg stream.
      {"ogg.x", ogg28, 0.5f, "oga ", 1.0f},
      {"speex.x", Bytes(64, {{0, "OggS"}, {28, "Speex"}}), 0.5f, "spx ", 1.0f},
      // The zeroed rest of the buffer takes part: "RIF" is compared as RIF\0.
      {"rif.x", "RIF", 0.0f, "none", 0},
      {"empty.x", "", 0.0f, "none", 0},
      // "any": one matching signature is enough, its weight is reported.
      {"midi.x", Bytes(64, {{0, "MThd"}}), 0.5f, "mid ", 1.0f},
      {"midi-track.x", Bytes(64, {{14, "MTrk"}}), 0.5f, "mid ", 0.5f},
      // A skipped first signature fails an "all" format outright...
      {"rex-heavy.x", Bytes(64, {{0, "FORM"}, {12, "SSND"}}), 0.5f, "none", 0},
      // ...and when both count, the last compared weight is reported.
      {"rex-light.x", Bytes(64, {{0, "FORM"}, {12, "SSND"}}), 0.1f, "rex ", 0.8f},
      // A zip needs all three alternatives at once, so never matches.
      {"zip.x", Bytes(64, {{0, "PK\x03\x04"}}), 0.0f, "none", 0},
      {"ac3.x", Bytes(64, {{0, "\x0B\x77"}}), 0.5f, "ac3 ", 0.75f},
      {"s3m.x", Bytes(64, {{44, "SCRM"}}), 0.5f, "s3m ", 1.0f},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Write(c.name, c.bytes);
    float threshold = c.threshold;
    const Format* f = detector.DetectByContent(W(path), threshold);
    EXPECT_EQ(Id(f), c.id) << c.name;
    if (f != nullptr) {
      EXPECT_FLOAT_EQ(threshold, c.weight) << c.name;
    }
  }
}

TEST_F(FormatDetectionTest, SignaturesBeyondTheProbeAreReadFromTheFile) {
  const std::string full = Bytes(500, {{410, "alac"}, {446, "alac"}});
  struct Case {
    size_t size;
    const char* id;
  };
  // Bytes past the end never match, so a file cut inside the second mark
  // is no ALAC file.
  for (const Case& c :
       {Case{500, "alac"}, Case{450, "alac"}, Case{449, "none"}, Case{300, "none"}}) {
    const std::string path = dir.Write("cut" + std::to_string(c.size), full.substr(0, c.size));
    float threshold = 0.5f;
    EXPECT_EQ(Id(detector.DetectByContent(W(path), threshold)), c.id) << c.size;
    // The same answer from the format itself over an open FileIO.
    FileIO file;
    ASSERT_TRUE(file.Open(W(path), false));
    const uint8_t probe[kProbeBytes] = {};
    const Format* alac = detector.FindByExtension(L"x.alac");
    threshold = 0.5f;
    EXPECT_EQ(alac->MatchSignatures(file, threshold, probe, kProbeBytes),
              std::string(c.id) == "alac")
        << c.size;
    file.Close();
    EXPECT_FALSE(alac->MatchSignatures(file, threshold, probe, kProbeBytes)) << c.size;
  }
}

TEST_F(FormatDetectionTest, NonRegularAndUnreadableFilesGiveNothingWithoutHanging) {
  const std::string fifo = dir.File(".x.mp3");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string sub = dir.File("folder.wav");
  ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
  const std::string locked = dir.Write("locked.wav", Bytes(64, {{0, "RIFF"}, {8, "WAVE"}}));
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  // A name that is not UTF-8 still works when it is a real file.
  const std::string odd = dir.Write("b\xff\xfe.wav", Bytes(64, {{0, "RIFF"}, {8, "WAVE"}}));

  auto detect = [&](const std::string& path) {
    return std::async(std::launch::async, [&, path] {
      float threshold = 0.0f;
      return Id(detector.DetectByContent(W(path), threshold));
    });
  };
  for (const std::string& path : {fifo, sub, dir.File("missing.wav")}) {
    auto result = detect(path);
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready) << path;
    EXPECT_EQ(result.get(), "none") << path;
  }
  if (::geteuid() != 0) {
    EXPECT_EQ(detect(locked).get(), "none");
  }
  EXPECT_EQ(detect(odd).get(), "wav ");
}

}  // namespace
