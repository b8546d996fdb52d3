// When the visualisation timers park at the watch rate and when they wake,
// as a rule and in the real window.
#include "mainwin/VizPacer.h"

#include <gtest/gtest.h>

#include <QScreen>

#include "MainFormFixture.h"
#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "audio/PeakTypes.h"
#include "platform/audiolib/Testing.h"
#include "support/WavFixture.h"

using namespace core;
using namespace canvas;
using namespace forms;
using namespace audio;
using namespace mainwin;

namespace {

using Change = VizPacer::Change;

class Pacer : public ::testing::Test {
 protected:
  ManualPerfCounter clock;
  ScopedPerfCounterSource source{&clock};
  VizPacer pacer;

  Change Tick(bool stopped, bool blinking = false) {
    return pacer.AfterTick({!stopped, blinking});
  }
  // Ticks stopped, nothing blinking, for the whole settling time.
  Change Settle() {
    Tick(true);
    clock.AdvanceMs(VizPacer::kSettleMs);
    return Tick(true);
  }
};

TEST_F(Pacer, ParksOnlyAfterTheStreamStayedStoppedForTheSettlingTime) {
  EXPECT_EQ(Tick(false), Change::kNone);
  EXPECT_EQ(Tick(true), Change::kNone);
  clock.AdvanceMs(VizPacer::kSettleMs - 1);
  EXPECT_EQ(Tick(true), Change::kNone);
  clock.AdvanceMs(1);
  EXPECT_EQ(Tick(true), Change::kPark);
  EXPECT_TRUE(pacer.Parked());
  // Parked once: later stopped ticks change nothing.
  clock.AdvanceMs(60'000);
  EXPECT_EQ(Tick(true), Change::kNone);
}

// A stream that ran in between, or anything blinking, starts the settling
// time afresh.
TEST_F(Pacer, PlayingOrBlinkingRestartsTheSettlingTime) {
  for (const bool blinking : {false, true}) {
    VizPacer fresh;
    EXPECT_EQ(fresh.AfterTick({false, false}), Change::kNone);
    clock.AdvanceMs(VizPacer::kSettleMs - 1);
    // Playing, or stopped with a blink.
    EXPECT_EQ(fresh.AfterTick({!blinking, blinking}), Change::kNone);
    clock.AdvanceMs(1);
    EXPECT_EQ(fresh.AfterTick({false, false}), Change::kNone);
    clock.AdvanceMs(VizPacer::kSettleMs);
    EXPECT_EQ(fresh.AfterTick({false, false}), Change::kPark);
  }
}

bool PeakScanDone(uint64_t key) {
  PeakResults& results = GetPeakResults();
  results.Lock();
  const auto it = results.Get().find(key);
  const bool done = it != results.Get().end() && it->second.state == kPeakStateDone;
  results.Unlock();
  return done;
}

// The watch tick wakes the timers for a stream or a blink nobody reported;
// a wake from outside does it at once and settles afresh from there.
TEST_F(Pacer, WakesForAStreamABlinkOrAChangeAndSettlesAgain) {
  ASSERT_EQ(Settle(), Change::kPark);
  EXPECT_EQ(Tick(false), Change::kWake);
  EXPECT_FALSE(pacer.Parked());
  ASSERT_EQ(Settle(), Change::kPark);
  EXPECT_EQ(Tick(true, true), Change::kWake);
  ASSERT_EQ(Settle(), Change::kPark);

  EXPECT_EQ(pacer.Wake(), Change::kWake);
  EXPECT_EQ(pacer.Wake(), Change::kNone);  // awake already: nothing to apply
  clock.AdvanceMs(VizPacer::kSettleMs - 1);
  EXPECT_EQ(Tick(true), Change::kNone);
  clock.AdvanceMs(1);
  EXPECT_EQ(Tick(true), Change::kPark);
}

// The window: idle or paused it parks (and the blink stops unless a cursor
// is paused); a file played, a stream started behind its back, a
// hover line and a resize each bring the full rates back.
class PacedWindow : public mainwintest::MainFormTest {
 protected:
  void SetUp() override {
    audiolib::testing::SetManualClock(true);
    MainFormTest::SetUp();
    CreateForm();
  }
  void TearDown() override {
    MainFormTest::TearDown();
    audiolib::testing::SetManualClock(false);
  }
  // Parked, the blink runs only for a paused cursor. The time display and
  // taskbar timers never wake the main thread themselves: the ticks (or the
  // watch tick) run them.
  bool Parked() const {
    const bool parked = form_->VisualizationParked();
    EXPECT_FALSE(Ui().Get<TTimer>("transTimeTimer")->Enabled());
    EXPECT_FALSE(Ui().Get<TTimer>("windowTimer")->Enabled());
    if (parked && !form_->Player().GetCurrentStream()->IsPaused()) {
      EXPECT_FALSE(Ui().Get<TTimer>("blinkTimer")->Enabled()) << "the blink runs while parked";
    }
    return parked;
  }
  // Stopped ticks over the whole settling time.
  void Settle() {
    form_->OnVisualizationTickMessage();
    clock_.AdvanceMs(VizPacer::kSettleMs);
    form_->OnVisualizationTickMessage();
  }
  ManualPerfCounter clock_;
  ScopedPerfCounterSource clockScope_{&clock_};
};

TEST_F(PacedWindow, AnIdleWindowParksAndWhatChangesThePictureWakesIt) {
  EXPECT_FALSE(Parked());
  Settle();
  ASSERT_TRUE(Parked());

  const std::wstring wav = text::FileNameToWide(
      data_.Write("tone.wav", testsupport::ConstantWav(3 * 44100, 2, 44100, 8000)));
  ASSERT_TRUE(form_->PlayFile(wav, 0, 0, 0.0));
  EXPECT_FALSE(Parked());
  form_->OnVisualizationTickMessage();
  clock_.AdvanceMs(10 * VizPacer::kSettleMs);
  form_->OnVisualizationTickMessage();
  EXPECT_FALSE(Parked()) << "parked while playing";
  // Playing, the blink has nothing to do; paused, it runs, also once a
  // paused window has settled and parked.
  EXPECT_FALSE(Ui().Get<TTimer>("blinkTimer")->Enabled());
  ASSERT_EQ(form_->PauseOrResume(), 1);
  form_->OnVisualizationTickMessage();
  EXPECT_TRUE(Ui().Get<TTimer>("blinkTimer")->Enabled());
  Settle();
  EXPECT_TRUE(form_->VisualizationParked());
  EXPECT_TRUE(Ui().Get<TTimer>("blinkTimer")->Enabled());
  ASSERT_EQ(form_->PauseOrResume(), 0);
  EXPECT_FALSE(Parked()) << "a resume wakes the timers";

  form_->StopPlayback();
  Settle();
  ASSERT_TRUE(Parked());
  // Started by a path that composes nothing: the watch tick notices.
  ASSERT_TRUE(form_->Player().GetCurrentStream()->Play(true));
  form_->OnVisualizationTickMessage();
  EXPECT_FALSE(Parked());

  form_->StopPlayback();
  Settle();
  ASSERT_TRUE(Parked());
  clock_.AdvanceMs(20);  // past the frame pace
  form_->pbVizMouseMove(Ui().Get<TPaintBox>("pbViz"), TShiftState(), 100, 10);
  form_->OnVisualizationTickMessage();  // the watch tick
  EXPECT_FALSE(Parked()) << "the hover line's timeout needs the blink timer";
  clock_.AdvanceMs(VizPacer::kSettleMs);
  form_->OnVisualizationTickMessage();
  EXPECT_FALSE(Parked()) << "parked while the hover line shows";

  clock_.AdvanceMs(10'000);
  form_->blinkTimerTimer(nullptr);  // the hover line goes
  Settle();
  ASSERT_TRUE(Parked());
  Ui().Get<TPaintBox>("pbLevelMeter")
      ->resize(Ui().Get<TPaintBox>("pbLevelMeter")->width() + 3,
               Ui().Get<TPaintBox>("pbLevelMeter")->height());
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(Parked());
}

// The ticks' frames repaint only the part of pbViz that changed. After each
// one the window holds what a full repaint shows, while the cursor steps a
// pixel, jumps across the view, and carries its label
// past the point near the right edge where it flips to the cursor's left.
TEST_F(PacedWindow, APartialRepaintLeavesNoStaleStrip) {
  const std::wstring wav = text::FileNameToWide(
      data_.Write("long.wav", testsupport::ConstantWav(30 * 44100, 2, 44100, 8000)));
  ASSERT_TRUE(form_->PlayFile(wav, 0, 0, 0.0));
  BassStream& stream = *form_->Player().GetCurrentStream();
  ASSERT_TRUE(QTest::qWaitFor([&] { return PeakScanDone(form_->PlayingKey()); }, 15000));
  TPaintBox* viz = Ui().Get<TPaintBox>("pbViz");
  const int w = viz->width();
  ASSERT_GT(w, 300);
  auto onScreen = [&] {
    const QPoint at = viz->mapTo(viz->window(), QPoint(0, 0));
    return viz->screen()
        ->grabWindow(viz->window()->winId(), at.x(), at.y(), w, viz->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  };
  // The zoom factor's panel lies over the view's corner; the screen would
  // show it where the view's own picture has none.
  Ui().Get<TPanel>("panVertZoomFactor")->setVisible(false);
  std::vector<int> columns = {40, 41, 45, w / 2};
  for (int x = w - 150; x < w - 1; x += 7) columns.push_back(x);
  form_->ComposeNow();
  for (int x : columns) {
    ASSERT_TRUE(stream.SeekToRatio((x + 0.25) / w));
    const int paints = viz->PaintCount();
    clock_.AdvanceMs(20);  // past the frame pace
    form_->OnVisualizationTickMessage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return viz->PaintCount() > paints; }, 5000)) << x;
    const QImage partial = onScreen();
    form_->ComposeNow();
    const QImage full = viz->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(partial.size(), full.size());
    ASSERT_TRUE(partial == full) << "stale pixels after the cursor moved to column " << x;
  }
}

}  // namespace
