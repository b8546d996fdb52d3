// The decoders as a module of their own, loaded on first need: plug-ins
// load before it and are checked when it arrives, and a module that cannot
// be loaded fails the opens with a clear error. This program is a process
// of its own, so nothing has loaded the module before its first test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "EngineFixture.h"
#include "platform/audiolib/CodecModule.h"

namespace {

std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

class DecoderModule : public ManualEngine {
 protected:
  std::string Flac() {
    const std::string path = dir.File("tone.flac");
    std::string reason;
    if (!fixtures::Encode(
            path, "flac", "flac", 44100, 2, 4410,
            [](uint64_t f, uint32_t) { return fixtures::Sine(f, 440, 44100, 0.5); }, &reason))
      return {};
    return path;
  }
};

TEST_F(DecoderModule, PluginsLoadBeforeItAndOnlyThoseFfmpegBacksOpen) {
  ASSERT_EQ(audiolib::detail::CodecsIfLoaded(), nullptr) << "run this program on its own";
  const std::string flac = Flac();
  if (flac.empty()) GTEST_SKIP() << "no FLAC encoder";
  const audiolib::Handle flacPlugin = LoadPlugin("flac");
  ASSERT_NE(flacPlugin, 0u) << fixtures::Why();
  // Read at once; whether FFmpeg has its demuxer is asked when it loads.
  const audiolib::Handle unknown =
      audiolib::PluginLoad(W(QVA_TEST_UNKNOWN_FORMAT), audiolib::kUnicode);
  ASSERT_NE(unknown, 0u) << fixtures::Why();
  EXPECT_EQ(audiolib::detail::CodecsIfLoaded(), nullptr) << "plug-ins need no decoders to load";

  // The first open loads the module, and the plug-in loaded before opens.
  fixtures::FdFile file;
  const audiolib::Handle stream = fixtures::OpenStream(file, flac, audiolib::kDecode);
  ASSERT_NE(stream, 0u) << fixtures::Why();
  EXPECT_NE(audiolib::detail::CodecsIfLoaded(), nullptr);
  audiolib::ChannelInfo info;
  ASSERT_TRUE(audiolib::ChannelGetInfo(stream, info));
  EXPECT_EQ(info.ctype, audiolib::kTypeFlac);
  EXPECT_EQ(info.plugin, flacPlugin);
  EXPECT_EQ(fixtures::DecodeAll(stream).size(), 4410u * 2);
  EXPECT_TRUE(audiolib::StreamFree(stream));

  // The plug-in FFmpeg cannot back is gone; with the decoders loaded, one
  // like it is refused at its load.
  audiolib::PluginInfo pluginInfo;
  EXPECT_FALSE(audiolib::PluginGetInfo(unknown, pluginInfo));
  EXPECT_TRUE(audiolib::PluginGetInfo(flacPlugin, pluginInfo));
  EXPECT_EQ(audiolib::PluginLoad(W(QVA_TEST_UNKNOWN_FORMAT), audiolib::kUnicode), 0u);
  EXPECT_EQ(audiolib::ErrorGetCode(), audiolib::kErrFormat);
}

// In a process of its own (the module loads once per process): the open
// fails as "not available", the text says why, and stderr says it once.
TEST(DecoderModuleMissing, OpensFailWithAClearError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        audiolib::testing::SetDecoderModulePath("/nonexistent/qva_codecs.so");
        audiolib::testing::SetManualClock(true);
        if (!audiolib::Init(0, 44100, 0, nullptr)) std::exit(2);
        bool refused = false;
        {  // std::exit skips this scope's destructors: the folder goes first
          testsupport::TempDir dir;
          const std::string wav = dir.Write("a.wav", fixtures::MakeRampWav(44100, 4410));
          fixtures::FdFile file;
          refused = fixtures::OpenStream(file, wav, audiolib::kDecode) == 0 &&
                    audiolib::ErrorGetCode() == audiolib::kErrNotAvail &&
                    audiolib::ErrorGetText().find("decoders cannot be loaded") != std::string::npos;
        }
        std::exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "qva: the decoders cannot be loaded: .*qva_codecs.so");
}

}  // namespace
