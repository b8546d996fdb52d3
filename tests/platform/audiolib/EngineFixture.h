// The library on the null device with the manual clock: no thread runs, and
// AdvanceOutput moves the output on.
#pragma once

#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "platform/audiolib/AudioLib.h"
#include "platform/audiolib/Testing.h"
#include "support/TestSupport.h"

class ManualEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    audiolib::testing::SetManualClock(true);
    ASSERT_TRUE(audiolib::Init(0, 44100, 0, nullptr));
  }
  void TearDown() override {
    audiolib::Free();
    audiolib::PluginFree(0);
    audiolib::testing::SetManualClock(false);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    return dir.Write(name, bytes);
  }
  audiolib::Handle LoadPlugin(const std::string& name) {
    std::string path = std::string(QVA_TEST_PLUGIN_DIR) + "/bass_" + name + ".so";
    return audiolib::PluginLoad(std::wstring(path.begin(), path.end()), audiolib::kUnicode);
  }
  testsupport::TempDir dir;
};
