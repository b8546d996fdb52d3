// The play routine on the real window, on the engine's manual clock: what
// the header and the information bar show, the in-place restart, the
// pending start, bad files, and actions queued from another thread.
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "MainFormFixture.h"
#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "audio/LoopRegion.h"
#include "commands/Actions.h"
#include "i18n/Localization.h"
#include "platform/audiolib/Testing.h"
#include "support/WavFixture.h"

using namespace core;
using namespace canvas;
using namespace config;
using namespace i18n;
using namespace audio;
using namespace commands;

namespace mainwintest {
namespace {

// Runs each test on the real main form with the audio output on a manual clock. Playback advances
// only when a test calls AdvanceOutput, so positions can be checked to a small tolerance.
class PlayRoutineTest : public MainFormTest {
 protected:
  void SetUp() override {
    // The clock mode is set before the base fixture and form exist and is switched back only after
    // the base teardown. The pending action queue is shared by all tests and is emptied on both
    // sides.
    audiolib::testing::SetManualClock(true);
    MainFormTest::SetUp();
    GetPendingActions().Clear();
    // Captions below are compared with English strings, so the English localization must load
    // before the form is built.
    ASSERT_TRUE(GetLocalization().Load(L"english"));
    CreateForm();
  }
  void TearDown() override {
    MainFormTest::TearDown();
    GetPendingActions().Clear();
    audiolib::testing::SetManualClock(false);
  }
  std::wstring Wav(const std::string& name, double seconds, std::uint32_t channels = 2) {
    // The frame count is seconds times 44100, truncated toward zero; 0.5 s gives 22050 frames.
    const auto frames = static_cast<std::uint32_t>(seconds * 44100);
    return text::FileNameToWide(
        data_.Write(name, testsupport::ConstantWav(frames, channels, 44100, 8000)));
  }
  std::wstring Header() const { return Ui().Get<TLabel>("labHeaderState")->Caption(); }
  std::wstring Info() const { return Ui().Get<TLabel>("labInfoFormat")->Caption(); }
  BassStream& Stream() const { return *form_->Player().GetCurrentStream(); }
  double Position() const {
    // Starts at -1, so a call that leaves the ratio unwritten shows up below any expected
    // position.
    double ratio = -1;
    Stream().GetPositionRatio(ratio);
    return ratio;
  }
};

TEST_F(PlayRoutineTest, AFileShowsItsStateDurationAndInfoLine) {
  const std::wstring path = Wav("tone.wav", 65.9);
  ASSERT_TRUE(form_->PlayFile(path, 0, 0, 0.0));
  EXPECT_EQ(Header(), L"Play:");
  EXPECT_EQ(Ui().Get<TLabel>("labHeaderFileName")->Caption(), L"tone.wav");
  // 65.9 seconds shows as 1:05, so the seconds are cut rather than rounded to 1:06.
  EXPECT_EQ(Ui().Get<TLabel>("labHeaderDuration")->Caption(), L" \u00bb 1:05");
  EXPECT_EQ(Info().rfind(L"44100 Hz, 16-bit, Stereo, ", 0), 0u) << text::WideToUtf8(Info());
  // 1411 kbps comes from 44100 samples x 16 bits x 2 channels = 1411200 bits per second.
  EXPECT_NE(Info().find(L"1411 kbps"), std::wstring::npos) << text::WideToUtf8(Info());
  EXPECT_NE(form_->PlayingKey(), 0u);
  // An empty path returns false, while the unreadable files in the next test return true.
  EXPECT_FALSE(form_->PlayFile(L"", 0, 0, 0.0));
}

TEST_F(PlayRoutineTest, ModeZeroOnThePlayingFileRestartsTheSameChannel) {
  const std::wstring path = Wav("tone.wav", 3);
  ASSERT_TRUE(form_->PlayFile(path, 0, 0, 0.0));
  const auto channel = Stream().GetChannel();
  // One second of output on a three-second file puts the ratio near 0.33.
  ASSERT_TRUE(audiolib::testing::AdvanceOutput(44100));
  ASSERT_GT(Position(), 0.2);
  // Mode 0 on the file that is already playing keeps the same channel and only rewinds it.
  ASSERT_TRUE(form_->PlayFile(path, 0, 0, 0.0));
  EXPECT_EQ(Stream().GetChannel(), channel);
  EXPECT_LT(Position(), 0.05);
  // Mode 1 opens it anew.
  ASSERT_TRUE(form_->PlayFile(path, 1, 0, 0.0));
  EXPECT_EQ(Header(), L"Play:");
}

TEST_F(PlayRoutineTest, BadFilesEndInAClearState) {
  const std::string noise = data_.Write("noise.mp3", std::string(4096, '\x5a'));
  const std::string empty = data_.Write("empty.wav", "");
  const std::string gone = data_.Write("gone.wav", testsupport::ConstantWav(44100));
  std::filesystem::remove(gone);
  const std::string fifo = data_.File("pipe.wav");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Random bytes under an mp3 name, an empty file, a removed path and a named pipe all return
  // true, yet each leaves the error header and message in place.
  for (const std::string& file : {noise, empty, gone, fifo}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(form_->PlayFile(text::FileNameToWide(file), 1, 0, 0.0));
    EXPECT_EQ(Header(), L"Error:");
    EXPECT_EQ(Info(), L"Unsupported file format or corrupted file.");
  }
  // A good file after them plays.
  ASSERT_TRUE(form_->PlayFile(Wav("tone.wav", 1), 1, 0, 0.0));
  EXPECT_EQ(Header(), L"Play:");
}

TEST_F(PlayRoutineTest, ANonUtf8NameAndSixChannelsPlay) {
  const std::string raw = data_.Write(std::string("t\xe9\xff.wav"),
                                      testsupport::ConstantWav(44100, 6, 44100, 8000));
  // The raw byte name goes through FileNameToWide and must still open; the six channels are
  // reported as 6-chn.
  ASSERT_TRUE(form_->PlayFile(text::FileNameToWide(raw), 1, 0, 0.0));
  EXPECT_EQ(Header(), L"Play:");
  EXPECT_NE(Info().find(L"6-chn"), std::wstring::npos) << text::WideToUtf8(Info());
}

TEST_F(PlayRoutineTest, APendingStartIsTakenOnceThenCleared) {
  const std::wstring path = Wav("tone.wav", 4);
  form_->SetPendingStart({0.5, 0, 0});
  ASSERT_TRUE(form_->PlayFile(path, 1, 0, 0.0));
  EXPECT_NEAR(Position(), 0.5, 0.02);
  // The pending fraction is used by the first PlayFile and then reset to 0.
  EXPECT_EQ(form_->GetPendingStart().fraction, 0.0);
  // Paused start: "Pause:", not a sample out until the resume.
  form_->SetPendingStart({0.25, 2, 0});
  ASSERT_TRUE(form_->PlayFile(Wav("other.wav", 4), 1, 0, 0.0));
  EXPECT_EQ(Header(), L"Pause:");
  // Output captured up to this point is discarded, so only the 4410 frames advanced next are
  // checked for silence.
  audiolib::testing::TakeCapturedOutput();
  ASSERT_TRUE(audiolib::testing::AdvanceOutput(4410));
  for (float sample : audiolib::testing::TakeCapturedOutput()) ASSERT_EQ(sample, 0.0f);
  // PauseOrResume returns 0 here and resumes from the pending position.
  EXPECT_EQ(form_->PauseOrResume(), 0);
  EXPECT_EQ(Header(), L"Play:");
  EXPECT_NEAR(Position(), 0.25, 0.02);
}

TEST_F(PlayRoutineTest, APendingStartOnThePlayingFileReopensIt) {
  const std::wstring path = Wav("tone.wav", 4);
  ASSERT_TRUE(form_->PlayFile(path, 0, 0, 0.0));
  form_->SetPendingStart({0.75, 0, 0});
  // The plain mode-0 restart rewinds to the start, but with a pending start the same call reopens
  // the file at 0.75.
  ASSERT_TRUE(form_->PlayFile(path, 0, 0, 0.0));
  EXPECT_NEAR(Position(), 0.75, 0.02);
}

TEST_F(PlayRoutineTest, MaintainPositionCarriesToTheNextFile) {
  ASSERT_TRUE(form_->PlayFile(Wav("a.wav", 4), 0, 0, 0.0));
  ASSERT_TRUE(Stream().SeekToRatio(0.4));
  // With the maintain-position button down, the next file starts at the previous file's ratio of
  // 0.4.
  Ui().Get<TSpeedButton>("btnTransMaintainPosition")->SetDown(true);
  ASSERT_TRUE(form_->PlayFile(Wav("b.wav", 4), 0, 0, 0.0));
  EXPECT_NEAR(Position(), 0.4, 0.02);
}

TEST_F(PlayRoutineTest, APauseQueuedFromAnotherThreadRunsOnTheWakeUp) {
  ASSERT_TRUE(form_->PlayFile(Wav("tone.wav", 3), 0, 0, 0.0));
  // The producer only pushes a pause toggle (fade -1, state 1) and posts a wake-up. The form acts
  // on it when its event loop runs, which qWaitFor drives for up to 5000 ms after the join.
  std::thread producer([] {
    FlexibleParmMap params;
    params.SetInt32(kActParamFadeMs, -1);
    ActItem item;
    item.id = kActPauseToggle;
    item.params = params;
    item.state = 1;
    GetPendingActions().Push(std::move(item), true);
    PostActionWakeupToMainForm();
  });
  producer.join();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Header() == L"Pause:"; }, 5000));
  form_->TogglePause();
  EXPECT_EQ(Header(), L"Play:");
}

TEST_F(PlayRoutineTest, TheEndWithStopModeStopsAndMarksTheEnd) {
  // With stop mode 1, a 0.5 s file given one second of output must end with both the stopped and
  // the ended flags set.
  form_->SetStopMode(1, false);
  ASSERT_TRUE(form_->PlayFile(Wav("short.wav", 0.5), 0, 0, 0.0));
  ASSERT_TRUE(audiolib::testing::AdvanceOutput(44100));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return Stream().GetState() == (kStreamStopped | kStreamEnded); }, 5000))
      << std::hex << Stream().GetState();
  EXPECT_EQ(Header(), L"Stop:");
}

TEST_F(PlayRoutineTest, MuteTogglesThroughTheQueue) {
  Ui().Get<TAction>("actTransMute")->Execute();
  // Executing the action mutes the player and checks the action; a second execution unmutes.
  EXPECT_TRUE(form_->Player().IsMuted());
  EXPECT_TRUE(Ui().Get<TAction>("actTransMute")->Checked());
  Ui().Get<TAction>("actTransMute")->Execute();
  EXPECT_FALSE(form_->Player().IsMuted());
}

}  // namespace
}  // namespace mainwintest

namespace mainwintest {
namespace {

class TransportTest : public PlayRoutineTest {};

TEST_F(TransportTest, ABRepeatSetsSetsAndClearsAndHoldsTheLoop) {
  ASSERT_TRUE(form_->PlayFile(Wav("tone.wav", 4), 0, 0, 0.0));
  ASSERT_TRUE(Stream().SeekToRatio(0.7));
  // The first click at 0.7 sets one point (state 1), and the second at 0.2 completes the region.
  // The region is stored in order as 0.2 to 0.7, although the points were set in reverse.
  Ui().Get<TSpeedButton>("btnTransABRepeat")->Click();
  EXPECT_EQ(form_->ABState(), 1);
  ASSERT_TRUE(Stream().SeekToRatio(0.2));
  Ui().Get<TSpeedButton>("btnTransABRepeat")->Click();
  EXPECT_EQ(form_->ABState(), 2);
  EXPECT_NEAR(form_->GetSelection().Start(), 0.2, 0.01);
  EXPECT_NEAR(form_->GetSelection().End(), 0.7, 0.01);
  // Three seconds of output stay inside the region.
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(audiolib::testing::AdvanceOutput(4410));
    ASSERT_GE(Position(), 0.19);
    ASSERT_LE(Position(), 0.72);
  }
  EXPECT_EQ(Header(), L"Play:");
  // A third click clears both the selection and its loop sync.
  Ui().Get<TSpeedButton>("btnTransABRepeat")->Click();
  EXPECT_EQ(form_->ABState(), 0);
  EXPECT_FALSE(form_->GetSelection().HasSelection());
  EXPECT_FALSE(form_->GetSelection().HasLoopSync());
}

TEST_F(TransportTest, ABRepeatWhileStoppedStartsAtZeroThenWarns) {
  ASSERT_TRUE(form_->PlayFile(Wav("tone.wav", 2), 0, 0, 0.0));
  ASSERT_TRUE(Stream().Stop());
  // While stopped, the first point is placed at 0. The second click cannot complete the region, so
  // the state drops back to 0 and the footer shows a warning.
  Ui().Get<TSpeedButton>("btnTransABRepeat")->Click();
  EXPECT_EQ(form_->ABState(), 1);
  EXPECT_EQ(form_->GetSelection().Start(), 0.0);
  Ui().Get<TSpeedButton>("btnTransABRepeat")->Click();
  EXPECT_EQ(form_->ABState(), 0);
  EXPECT_EQ(Ui().Get<TLabel>("labFooterText")->Caption(),
            L"Warning: Cannot set both positions of A-B repeat while stopped.");
}

TEST_F(TransportTest, ARegionEndingAtTheFileEndLoopsWithoutAdvancing) {
  ASSERT_TRUE(form_->PlayFile(Wav("tone.wav", 2), 0, 0, 0.0));
  // The region runs from 0.5 to the file end, given in reverse order. 40 x 4410 frames is four
  // seconds on a two-second file, and afterwards the position is still in the region and no
  // pending action was queued.
  ASSERT_TRUE(form_->GetSelection().Set(&Stream(), true, 1.0, 0.5));
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(audiolib::testing::AdvanceOutput(4410));
  // Lets any queued events from the region's end run before the checks.
  QCoreApplication::processEvents();
  EXPECT_EQ(Header(), L"Play:");
  EXPECT_GE(Position(), 0.49);
  EXPECT_EQ(GetPendingActions().Size(), 0u);
}

TEST_F(TransportTest, LoopModeDisablesStopModeAndRepeatsTheFile) {
  // Loop mode sets play mode 1 and disables the stop-mode button. Two seconds of output on a 0.5 s
  // file leave it playing, and turning loop off enables the button again.
  Ui().Get<TSpeedButton>("btnTransLoop")->Click();
  EXPECT_EQ(form_->PlayMode(), 1);
  EXPECT_FALSE(Ui().Get<TSpeedButton>("btnTransStopMode")->Enabled());
  ASSERT_TRUE(form_->PlayFile(Wav("short.wav", 0.5), 0, 0, 0.0));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(audiolib::testing::AdvanceOutput(4410));
  QCoreApplication::processEvents();
  EXPECT_EQ(Header(), L"Play:");
  Ui().Get<TSpeedButton>("btnTransLoop")->Click();
  EXPECT_TRUE(Ui().Get<TSpeedButton>("btnTransStopMode")->Enabled());
}

TEST_F(TransportTest, DimAndItsButton) {
  form_->SetDimmed(true);
  EXPECT_TRUE(form_->Player().IsDimmed());
  form_->SetDimmed(false);
  EXPECT_FALSE(form_->Player().IsDimmed());
  // The dim button itself posts the footer message checked here, while SetDimmed drives the player
  // directly.
  Ui().Get<TSpeedButton>("btnTransDim")->Click();
  EXPECT_EQ(Ui().Get<TLabel>("labFooterText")->Caption(), L"Error: I'm broken, too.");
}

}  // namespace
}  // namespace mainwintest

namespace mainwintest {
namespace {

class VizMouseTest : public PlayRoutineTest {
 protected:
  // Each click is a press and release at the same x and a fixed y of 10, with no sender.
  void Click(TMouseButton button, int x, TShiftState shift = {}) {
    form_->pbVizMouseDown(nullptr, button, shift, x, 10);
    form_->pbVizMouseUp(nullptr, button, shift, x, 10);
  }
};

TEST_F(VizMouseTest, LeftSeeksRightStopsAfterTheRampZeroWidthNeverSeeks) {
  Ui().Get<TPaintBox>("pbViz")->resize(400, 100);
  ASSERT_TRUE(form_->PlayFile(Wav("tone.wav", 4), 0, 0, 0.0));
  // x = 300 on a box 400 pixels wide is 300 / 400 = 0.75 of the file.
  Click(mbLeft, 300);
  EXPECT_NEAR(Position(), 0.75, 0.02);
  // With zero width, a left click leaves the position at 0.75.
  Ui().Get<TPaintBox>("pbViz")->resize(0, 100);
  Click(mbLeft, 0);
  EXPECT_NEAR(Position(), 0.75, 0.02);
  Ui().Get<TPaintBox>("pbViz")->resize(400, 100);
  Click(mbMiddle, 200);
  EXPECT_EQ(Header(), L"Pause:");
  Click(mbMiddle, 200);
  EXPECT_EQ(Header(), L"Play:");
  Click(mbRight, 200);
  // The stop waits for a ramp that only progresses as output advances, so each poll advances 441
  // frames (10 ms) before checking the stopped flag.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        audiolib::testing::AdvanceOutput(441);
        return (Stream().GetState() & kStreamStopped) != 0;
      },
      5000))
      << std::hex << Stream().GetState();
  EXPECT_EQ(Header(), L"Stop:");
}

TEST_F(VizMouseTest, ShiftRightClearsTheSelection) {
  Ui().Get<TPaintBox>("pbViz")->resize(400, 100);
  ASSERT_TRUE(form_->PlayFile(Wav("tone.wav", 4), 0, 0, 0.0));
  ASSERT_TRUE(form_->GetSelection().Set(&Stream(), false, 0.8, 0.1));
  // Shift with the right button clears the 0.8 to 0.1 selection.
  Click(mbRight, 200, TShiftState(ssShift));
  EXPECT_FALSE(form_->GetSelection().HasSelection());
}

}  // namespace
}  // namespace mainwintest
