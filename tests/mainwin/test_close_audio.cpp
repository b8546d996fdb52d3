// The close's fade on a playing file, on the engine's manual clock: a fade
// that ends while the window lives queues its follow-up action; one still
// running when the close frees the player never calls back.
#include "MainFormFixture.h"
#include "audio/BassPlayer.h"
#include "commands/Actions.h"
#include "storage/ConfigStorage.h"
#include "storage/Storages.h"
#include "platform/audiolib/Testing.h"
#include "support/WavFixture.h"

using namespace core;
using namespace forms;
using namespace storage;
using namespace audio;
using namespace commands;

namespace mainwintest {
namespace {

class CloseAudioTest : public MainFormTest {
 protected:
  void SetUp() override {
    audiolib::testing::SetManualClock(true);
    MainFormTest::SetUp();
    GetPendingActions().Clear();
  }
  void TearDown() override {
    MainFormTest::TearDown();
    GetPendingActions().Clear();
  }
  void PlayFile() {
    const std::string file = data_.Write("tone.wav", testsupport::ConstantWav(44100 * 4, 2, 44100, 8000));
    BassStream* stream = form_->Player().GetCurrentStream();
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->OpenFile(text::FileNameToWide(file), false));
    ASSERT_TRUE(stream->Play(true));
    ASSERT_TRUE(audiolib::testing::AdvanceOutput(4410));
  }
};

TEST_F(CloseAudioTest, AFadeEndingWhileTheWindowLivesQueuesItsActionOneCutByTheCloseNever) {
  CreateForm();
  PlayFile();
  // The close's own fade, run to its end: the volume restore and the
  // follow-up action are queued.
  form_->RampVolumeThenQueue(0, 0, 7, 80);
  ASSERT_TRUE(audiolib::testing::AdvanceOutput(44100 / 5));
  audiolib::testing::RunPendingSyncs();
  EXPECT_EQ(GetPendingActions().Size(), 2u);
  GetPendingActions().Clear();

  // Again, and close before the fade ends: the player is freed with the
  // fade running, and nothing calls back afterwards.
  ASSERT_TRUE(form_->Player().GetCurrentStream()->Play(true));
  ASSERT_TRUE(audiolib::testing::AdvanceOutput(4410));
  CloseForm();
  EXPECT_FALSE(form_->Player().IsInitialised());
  audiolib::testing::AdvanceOutput(44100 / 5);
  audiolib::testing::RunPendingSyncs();
  EXPECT_EQ(GetPendingActions().Size(), 0u);
}

TEST_F(CloseAudioTest, TheResumePointIsWhatPlayedWhenTheCloseWasAccepted) {
  CreateForm();
  PlayFile();
  const std::wstring path = form_->Player().GetCurrentStream()->GetPath();
  // Let the close's fade end and its follow-up free the streams before the
  // settings are written: the point taken when the close was accepted stays.
  form_->OnCloseQuery = [this](TObject* sender, bool& canClose) {
    form_->FormCloseQuery(sender, canClose);
    audiolib::testing::AdvanceOutput(44100 / 5);
    audiolib::testing::RunPendingSyncs();
    form_->Player().FreeStreams();
  };
  CloseForm();
  EXPECT_EQ(Database::Config().GetString(L"startup.resume_file", L""), path);
  EXPECT_GT(Database::Config().GetDouble(L"startup.resume_fract_pos", 0.0), 0.0);
  EXPECT_EQ(Database::Config().GetInt64(L"startup.resume_state", 0) & 1, 1);
}

}  // namespace
}  // namespace mainwintest
