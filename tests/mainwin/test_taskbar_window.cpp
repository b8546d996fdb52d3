// The dock's progress through the real main window, on a recording layer:
// nothing while the window is the visible foreground window, else the
// playback state (error over paused over playing) and the position.
#include "MainFormFixture.h"
#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "platform/audiolib/Testing.h"
#include "platform/qvlib/Taskbar.h"
#include "support/WavFixture.h"

using namespace core;
using namespace forms;
using namespace qvlib;
using namespace audio;

namespace mainwintest {
namespace {

using Op = RecordingTaskbarLayer::Op;

class TaskbarWindowTest : public MainFormTest {
 protected:
  void SetUp() override {
    audiolib::testing::SetManualClock(true);
    MainFormTest::SetUp();
    SetTaskbarLayer(layer_);
  }
  void TearDown() override {
    MainFormTest::TearDown();
    SetTaskbarLayer(nullptr);
  }
  BassStream* PlayTone() {
    const std::string wav = data_.Write("tone.wav", testsupport::ConstantWav(44100 * 4, 2, 44100, 8000));
    BassStream* stream = form_->Player().GetCurrentStream();
    EXPECT_TRUE(stream->OpenFile(text::FileNameToWide(wav), false));
    EXPECT_TRUE(stream->Play(true));
    return stream;
  }
  // The state and value calls one update makes.
  std::vector<std::pair<Op, std::uint64_t>> Update() {
    layer_->Clear();
    form_->UpdateTaskbarState();
    return Recorded();
  }
  // The state and value calls since the layer was last cleared.
  std::vector<std::pair<Op, std::uint64_t>> Recorded() const {
    std::vector<std::pair<Op, std::uint64_t>> calls;
    for (const auto& call : layer_->Calls())
      if (call.op == Op::ProgressState || call.op == Op::ProgressValue) calls.emplace_back(call.op, call.a);
    return calls;
  }

  std::shared_ptr<RecordingTaskbarLayer> layer_ = std::make_shared<RecordingTaskbarLayer>();
};

TEST_F(TaskbarWindowTest, StatesFollowPlaybackOnlyOutsideTheForeground) {
  CreateForm();
  // Updates come from the test alone; the poll may have run once already.
  Ui().Get<TTimer>("windowTimer")->SetEnabled(false);
  BassStream* stream = PlayTone();
  ASSERT_NE(stream, nullptr);

  // Stay on top counts as foreground: no progress whatever plays.
  form_->SetFormStyle(fsStayOnTop);
  form_->showNormal();
  EXPECT_FALSE(form_->IsTaskbarProgressShown());
  for (const auto& call : Update()) EXPECT_EQ(call, std::make_pair(Op::ProgressState, std::uint64_t{0}));
  form_->SetFormStyle(fsNormal);

  // Minimized: the minimize itself shows state 2 and the position; nothing
  // new, no call.
  layer_->Clear();
  form_->showMinimized();
  ASSERT_TRUE(form_->IsTaskbarProgressShown());
  auto calls = Recorded();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], std::make_pair(Op::ProgressState, std::uint64_t{2}));
  EXPECT_EQ(calls[1].first, Op::ProgressValue);
  EXPECT_LT(calls[1].second, 1000u);
  EXPECT_TRUE(Update().empty());

  stream->AddStateFlags(kStreamPaused);
  EXPECT_EQ(Update().front(), std::make_pair(Op::ProgressState, std::uint64_t{8}));

  // An error wins and shows a full bar.
  stream->AddStateFlags(kStreamError);
  calls = Update();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], std::make_pair(Op::ProgressState, std::uint64_t{4}));
  EXPECT_EQ(calls[1], std::make_pair(Op::ProgressValue, std::uint64_t{1000}));
}

}  // namespace
}  // namespace mainwintest
