// The visualisation as the real window draws it: the waveform picture and
// the play cursor on pbViz, the paused cursor's blink, the level meter on
// pbLevelMeter, the pointer and the middle button over pbViz, and the
// volume bar's menu with the saved user volume and the fade-stop button's
// right button.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>

#include "MainFormFixture.h"
#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "audio/FadeController.h"
#include "audio/LoopRegion.h"
#include "commands/Actions.h"
#include "controls/VolumeBar.h"
#include "core/Timers.h"
#include "i18n/Localization.h"
#include "platform/audiolib/Testing.h"
#include "render/Theme.h"
#include "render/ThemeElements.h"
#include "render/VizCompositor.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"
#include "storage/Storages.h"
#include "support/WavFixture.h"

using namespace core;
using namespace canvas;
using namespace forms;
using namespace storage;
using namespace i18n;
using namespace render;
using namespace audio;
using namespace commands;

namespace mainwintest {
namespace {

constexpr int kWaitMs = 15000;

// Colours match within a little anti-aliasing or a faint line on top.
bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 &&
         std::abs(qBlue(a) - qBlue(b)) <= 8;
}

// The colour shows in column x or a neighbour of it.
bool ShowsAround(const QImage& image, int x, int y, QRgb colour) {
  for (int col = std::max(0, x - 1); col <= std::min(image.width() - 1, x + 1); ++col)
    if (Near(image.pixel(col, y), colour)) return true;
  return false;
}

class VizWindowTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    GetPendingActions().Clear();
    ASSERT_TRUE(GetLocalization().Load(L"english"));
  }
  void TearDown() override {
    MainFormTest::TearDown();
    GetPendingActions().Clear();
  }
  std::wstring Wav(const std::string& name, double seconds, std::uint32_t channels,
                   std::int16_t value) {
    const auto frames = static_cast<std::uint32_t>(seconds * 44100);
    return text::FileNameToWide(
        data_.Write(name, testsupport::ConstantWav(frames, channels, 44100, value)));
  }
  BassStream& Stream() const { return *form_->Player().GetCurrentStream(); }
  // What pbViz paints, through its own paint event.
  QImage VizOnScreen() const { return Ui().Get<TPaintBox>("pbViz")->grab().toImage(); }
  QRgb CursorColour() const {
    return form_->GetTheme().GetArgb(ThemeElement::PlayCursorLine);
  }
  // Pauses at fraction (a seek plays) and draws the frame at once.
  int PausedCursorAt(double fraction) {
    EXPECT_TRUE(Stream().SeekToRatio(fraction));
    EXPECT_EQ(form_->PauseOrResume(), 1);
    form_->ComposeNow();
    const QImage& image = form_->VizImageShown();
    return int(form_->GetPlayPositionX(image.width()));
  }
};

TEST_F(VizWindowTest, ThePeakScanShowsTheWaveformAndTheCursorFollowsThePosition) {
  CreateForm();
  ASSERT_TRUE(form_->PlayFile(Wav("tone.wav", 3, 1, 16000), 0, 0, 0.0));
  // Paused while the scan runs: the cursor and its shade stay at the start,
  // however long a slow machine takes to show the envelope.
  ASSERT_EQ(form_->PauseOrResume(), 1);
  const QImage before = VizOnScreen();
  ASSERT_FALSE(before.isNull());
  const int w = before.width();
  const int h = before.height();
  ASSERT_GT(h, 20);
  // Right of the cursor, so neither the shade nor the cursor covers it.
  const int x = w - 12;
  const int mid = h / 2;
  const QRgb backgroundMid = before.pixel(x, mid);
  const QRgb backgroundTop = before.pixel(x, 2);

  EXPECT_FALSE(Near(backgroundMid, form_->GetTheme().GetArgb(ThemeElement::WaveUpper)));
  // Partial scans show a flat line first; the envelope's fill follows.
  const QRgb upper = form_->GetTheme().GetArgb(ThemeElement::WaveUpper);
  const QRgb lower = form_->GetTheme().GetArgb(ThemeElement::WaveLower);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QImage now = VizOnScreen();
        return ShowsAround(now, x, mid, upper) || ShowsAround(now, x, mid, lower);
      },
      kWaitMs))
      << std::hex << VizOnScreen().pixel(x, mid);
  // The envelope of a half-scale file stays away from the top.
  EXPECT_EQ(VizOnScreen().pixel(x, 2), backgroundTop);

  // The cursor moves while the file plays (or the file ended meanwhile).
  ASSERT_EQ(form_->PauseOrResume(), 0);
  const double x0 = form_->GetPlayPositionX(w);
  const qint64 key0 = form_->VizImageShown().cacheKey();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const double now = form_->GetPlayPositionX(w);
        return (now > x0 + 3 || now < 0) && form_->VizImageShown().cacheKey() != key0;
      },
      kWaitMs));

  // The next file's frame never shows this file's picture: a file that does
  // not open shows the background at once.
  const std::string noise = data_.Write("noise.mp3", std::string(4096, '\x5a'));
  ASSERT_TRUE(form_->PlayFile(text::FileNameToWide(noise), 0, 0, 0.0));
  EXPECT_EQ(VizOnScreen().pixel(x, mid), backgroundMid);
}

TEST_F(VizWindowTest, NoFrameIsDrawnOnceQuitIsRequested) {
  CreateForm();
  ASSERT_TRUE(form_->PlayFile(Wav("tone.wav", 3, 1, 8000), 0, 0, 0.0));
  const qint64 first = form_->VizImageShown().cacheKey();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->VizImageShown().cacheKey() != first; },
                              kWaitMs));  // the ticks draw
  GetGlobalEvent(kEventQuit).Set();
  const qint64 atQuit = form_->VizImageShown().cacheKey();
  const double x0 = form_->GetPlayPositionX(1000);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const double x = form_->GetPlayPositionX(1000);
        return x > x0 + 20 || x < 0;
      },
      kWaitMs));
  EXPECT_EQ(form_->VizImageShown().cacheKey(), atQuit);
}

TEST_F(VizWindowTest, ALoudFileRaisesTheLevelMeter) {
  CreateForm();
  ASSERT_TRUE(form_->IsLevelMeterVisible());
  const QRgb floor = form_->GetTheme().GetArgb(ThemeElement::LevelMeterBg);
  auto barShown = [&] {
    const QImage& meter = form_->LevelMeterImageShown();
    if (meter.isNull() || meter.height() < 8) return false;
    return meter.pixel(meter.width() / 4, meter.height() - 3) != floor;
  };
  // Looped: it cannot end before a late first tick of the meter.
  form_->SetPlayMode(1);
  ASSERT_TRUE(form_->PlayFile(Wav("loud.wav", 3, 2, 30000), 0, 0, 0.0));
  ASSERT_TRUE(QTest::qWaitFor(barShown, kWaitMs));
  // Stopped, the bars sink back to the floor.
  form_->StopPlayback();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !barShown(); }, kWaitMs));
}

// The blink and the volume slide run on fake clocks.
class VizWindowClockTest : public VizWindowTest {
 protected:
  void SetUp() override {
    audiolib::testing::SetManualClock(true);
    VizWindowTest::SetUp();
    CreateForm();
  }
  void TearDown() override {
    VizWindowTest::TearDown();
    audiolib::testing::SetManualClock(false);
  }
  float ChannelVolume() const {
    float v = -1;
    Stream().GetAttribute(audiolib::kAttribVol, v);
    return v;
  }
  // Shown and active, as the menu and the pointer need it.
  void ShowActive() {
    form_->Show();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_, kWaitMs));
  }
  TMenuItem* Preset(int percent) const {
    return Ui().Get<TMenuItem>(("pmvPreset" + std::to_string(percent)).c_str());
  }
  std::wstring RestoreCaptionOnPopup() const {
    Ui().Get<TPopupMenu>("pmVolume")->OnPopup(Ui().Get<TPopupMenu>("pmVolume"));
    return Ui().Get<TMenuItem>("pmvRestoreUser")->Caption();
  }
  ManualPerfCounter clock_;
  ScopedPerfCounterSource clockScope_{&clock_};
};

TEST_F(VizWindowClockTest, APausedCursorBlinksEvery400Ms) {
  ASSERT_TRUE(form_->PlayFile(Wav("tone.wav", 3, 1, 8000), 0, 0, 0.0));
  ASSERT_TRUE(audiolib::testing::AdvanceOutput(44100));
  // The cursor sits where the position is.
  for (double fraction : {0.25, 0.75}) {
    SCOPED_TRACE(fraction);
    const int at = PausedCursorAt(fraction);
    ASSERT_GT(at, 0);
    EXPECT_TRUE(ShowsAround(form_->VizImageShown(), at, 1, CursorColour()));
    EXPECT_FALSE(ShowsAround(form_->VizImageShown(), at + 8, 1, CursorColour()));
    ASSERT_EQ(form_->PauseOrResume(), 0);
  }
  const int cx = PausedCursorAt(0.5);
  ASSERT_GT(cx, 0);
  ASSERT_TRUE(ShowsAround(form_->VizImageShown(), cx, 1, CursorColour()));

  clock_.AdvanceMs(200);
  form_->blinkTimerTimer(nullptr);  // mid-period: nothing changes
  EXPECT_FALSE(form_->CursorBlinkOff());
  clock_.AdvanceMs(200);
  form_->blinkTimerTimer(nullptr);
  EXPECT_TRUE(form_->CursorBlinkOff());
  EXPECT_FALSE(ShowsAround(form_->VizImageShown(), cx, 1, CursorColour()));
  clock_.AdvanceMs(400);
  form_->blinkTimerTimer(nullptr);
  EXPECT_FALSE(form_->CursorBlinkOff());
  EXPECT_TRUE(ShowsAround(form_->VizImageShown(), cx, 1, CursorColour()));

  // Playing again, the cursor stays.
  ASSERT_EQ(form_->PauseOrResume(), 0);
  clock_.AdvanceMs(400);
  form_->blinkTimerTimer(nullptr);
  EXPECT_FALSE(form_->CursorBlinkOff());
}

TEST_F(VizWindowClockTest, TheHoverLineGoesTenSecondsAfterTheLastMoveAlsoWhenStopped) {
  const QRgb hover = form_->GetTheme().GetArgb(ThemeElement::HoverCursorLine);
  clock_.AdvanceMs(20);  // past the frame pace
  form_->pbVizMouseMove(Ui().Get<TPaintBox>("pbViz"), TShiftState(), 100, 10);
  ASSERT_TRUE(ShowsAround(form_->VizImageShown(), 100, 40, hover));
  clock_.AdvanceMs(9900);
  form_->blinkTimerTimer(nullptr);
  EXPECT_TRUE(ShowsAround(form_->VizImageShown(), 100, 40, hover));
  clock_.AdvanceMs(200);
  form_->blinkTimerTimer(nullptr);
  EXPECT_FALSE(ShowsAround(form_->VizImageShown(), 100, 40, hover));
}

TEST_F(VizWindowClockTest, HoveringASelectionLineMakesItTheHandleAndAPressGrabsIt) {
  ASSERT_TRUE(form_->PlayFile(Wav("tone.wav", 4, 1, 8000), 0, 0, 0.0));
  ASSERT_EQ(form_->PauseOrResume(), 1);
  ASSERT_TRUE(form_->GetSelection().Set(&Stream(), false, 0.75, 0.25));
  const int w = Ui().Get<TPaintBox>("pbViz")->ClientWidth();
  const int start = int(PositionToX(w, 0.25));
  const QRgb hover = form_->GetTheme().GetArgb(ThemeElement::HoverCursorLine);
  auto moveTo = [&](int x) {
    clock_.AdvanceMs(20);  // past the frame pace
    Ui().Get<TPaintBox>("pbViz")->OnMouseMove(Ui().Get<TPaintBox>("pbViz"), TShiftState(), x, 10);
    form_->ComposeNow();
  };
  // Away from the lines: the hover line and the arrow.
  moveTo(start + 30);
  EXPECT_TRUE(ShowsAround(form_->VizImageShown(), start + 30, 40, hover));
  EXPECT_EQ(Ui().Get<TPaintBox>("pbViz")->cursor().shape(), Qt::ArrowCursor);
  // Beside the start line: the start handle, no hover line (the time label
  // names the line's position) and the resize cursor.
  EXPECT_EQ(form_->VizHoveredHandle(), 0);
  moveTo(start + 2);
  EXPECT_EQ(form_->VizHoveredHandle(), 2);
  EXPECT_FALSE(ShowsAround(form_->VizImageShown(), start + 2, 40, hover));
  EXPECT_EQ(Ui().Get<TPaintBox>("pbViz")->cursor().shape(), Qt::SizeHorCursor);
  // A press grabs the start without seeking.
  double before = -1, after = -1;
  ASSERT_TRUE(Stream().GetPositionRatio(before));
  Ui().Get<TPaintBox>("pbViz")->OnMouseDown(Ui().Get<TPaintBox>("pbViz"), mbLeft, TShiftState(),
                                            start + 2, 10);
  EXPECT_TRUE(form_->GetSelection().AdjustingStart());
  EXPECT_TRUE(form_->GetSelection().AdjustingByMouse());
  ASSERT_TRUE(Stream().GetPositionRatio(after));
  EXPECT_DOUBLE_EQ(after, before);
}

// "Hide mouse inside visualization": the pointer stays hidden over the
// view, whatever shape a move over the view would give it, until it leaves.
TEST_F(VizWindowClockTest, AHiddenPointerStaysHiddenWhileItMovesOverTheView) {
  ShowActive();
  using testsupport::WindowDriver;
  Ui().Click("btnMenu");
  QMenu* menu = WindowDriver::WaitForMenu();
  menu = menu ? WindowDriver::OpenSubmenu(menu, QStringLiteral("Visualization")) : nullptr;
  ASSERT_NE(menu, nullptr);
  WindowDriver::ClickMenuItem(menu, QStringLiteral("Hide mouse inside visualization"));
  ASSERT_TRUE(QTest::qWaitFor([] { return !WindowDriver::OpenMenu(); }, kWaitMs));

  TPaintBox* viz = Ui().Get<TPaintBox>("pbViz");
  Ui().Move("panTrans", Ui().At("panTrans"));  // the pointer comes in from elsewhere
  for (double fx : {0.2, 0.5, 0.8}) {
    clock_.AdvanceMs(20);  // past the frame pace
    Ui().Move("pbViz", Ui().At("pbViz", fx));
    EXPECT_EQ(viz->cursor().shape(), Qt::BlankCursor) << fx;
  }
  Ui().Move("panTrans", Ui().At("panTrans"));
  EXPECT_NE(viz->cursor().shape(), Qt::BlankCursor);
}

// Ctrl with the middle button sets no marker and only redraws; the plain
// middle button pauses.
TEST_F(VizWindowClockTest, CtrlWithTheMiddleButtonLeavesPlayingAlone) {
  ShowActive();
  ASSERT_TRUE(form_->PlayFile(Wav("tone.wav", 4, 1, 8000), 0, 0, 0.0));
  ASSERT_FALSE(Stream().IsPaused());
  Ui().Click("pbViz", Qt::MiddleButton, Qt::ControlModifier);
  EXPECT_FALSE(Stream().IsPaused());
  Ui().Click("pbViz", Qt::MiddleButton);
  EXPECT_TRUE(Stream().IsPaused());
}

TEST_F(VizWindowClockTest, AVolumePresetSlidesThereIn500Ms) {
  ASSERT_TRUE(form_->PlayFile(Wav("tone.wav", 3, 2, 8000), 0, 0, 0.0));
  ASSERT_TRUE(audiolib::testing::AdvanceOutput(4410));
  ASSERT_FLOAT_EQ(form_->Player().GetVolume(), 1.0f);
  TMenuItem* quarter = Preset(25);
  ASSERT_NE(quarter, nullptr);
  quarter->Click();
  EXPECT_FLOAT_EQ(form_->Player().GetVolume(), 0.25f);
  EXPECT_TRUE(form_->VolumeBar()->ValueTextShown());
  const float start = ChannelVolume();
  ASSERT_TRUE(audiolib::testing::AdvanceOutput(44100 / 4));  // 250 ms
  const float half = ChannelVolume();
  EXPECT_LT(half, start);
  ASSERT_TRUE(audiolib::testing::AdvanceOutput(44100 / 2));  // past 500 ms
  const float end = ChannelVolume();
  EXPECT_LT(end, half);
  EXPECT_NEAR(end, 0.0625f, 0.002f);  // the channel takes the square
}

TEST_F(VizWindowClockTest, TheUserVolumeIsSavedRestoredAndDeletedAtZero) {
  EXPECT_EQ(RestoreCaptionOnPopup(), L"Restore (none)");
  EXPECT_FALSE(Ui().Get<TMenuItem>("pmvRestoreUser")->Enabled());

  Preset(60)->Click();
  Ui().Get<TMenuItem>("pmvSaveUser")->Click();
  EXPECT_EQ(RestoreCaptionOnPopup(), L"Restore (60%)");
  EXPECT_TRUE(Ui().Get<TMenuItem>("pmvRestoreUser")->Enabled());
  EXPECT_NEAR(Database::Config().GetDouble(config_keys::kUserVolume.name, -1), 0.6, 1e-6);

  Preset(10)->Click();
  Ui().Get<TMenuItem>("pmvRestoreUser")->Click();
  EXPECT_FLOAT_EQ(form_->Player().GetVolume(), 0.6f);

  // Saving a volume of 0 removes the key.
  form_->SaveUserVolume(0.0);
  EXPECT_EQ(RestoreCaptionOnPopup(), L"Restore (none)");
  EXPECT_FALSE(Ui().Get<TMenuItem>("pmvRestoreUser")->Enabled());
  EXPECT_EQ(Database::Config().GetDouble(config_keys::kUserVolume.name, -1), -1);
  EXPECT_EQ(form_->LoadUserVolume(), -1.0);
}

TEST_F(VizWindowClockTest, TheVolumeBarShowsTheArrowWhileASlideRunsAndOpensItsMenuBelow) {
  form_->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_));
  TPaintBox* bar = Ui().Get<TPaintBox>("pbVolumeBar");
  ASSERT_TRUE(form_->PlayFile(Wav("tone.wav", 3, 2, 8000), 0, 0, 0.0));
  bar->OnMouseMove(bar, TShiftState(), 20, 5);
  EXPECT_EQ(bar->Cursor(), crHandPoint);
  // The stop ramp is a slide fade (state bit 256): no hand while it runs.
  form_->RampVolumeThenQueue(0, 0, kActStop, 1000);
  ASSERT_TRUE(Stream().HasStateFlags(kStreamFadingOut));
  bar->OnMouseMove(bar, TShiftState(), 21, 5);
  EXPECT_EQ(bar->Cursor(), crDefault);

  // The right button opens the menu at the bar's bottom-left corner, and
  // a context-menu request at the pointer opens nothing of its own.
  QTest::mousePress(bar, Qt::RightButton, Qt::NoModifier, QPoint(50, 5));
  ASSERT_TRUE(Ui().Get<TPopupMenu>("pmVolume")->IsOpen());
  const QPoint below = bar->mapToGlobal(QPoint(0, bar->height()));
  EXPECT_EQ(Ui().Get<TPopupMenu>("pmVolume")->PopupPoint(), TPoint(below.x(), below.y()));
  Ui().Get<TPopupMenu>("pmVolume")->CloseMenu();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !Ui().Get<TPopupMenu>("pmVolume")->IsOpen(); }, kWaitMs));
  QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(50, 5), bar->mapToGlobal(QPoint(50, 5)));
  QApplication::sendEvent(bar, &request);
  EXPECT_FALSE(Ui().Get<TPopupMenu>("pmVolume")->IsOpen());
  // The left button sets the volume and opens no menu.
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, 5));
  EXPECT_FALSE(Ui().Get<TPopupMenu>("pmVolume")->IsOpen());
  EXPECT_NEAR(form_->Player().GetVolume(), 0.5, 0.02);
}

TEST_F(VizWindowClockTest, TheFadeStopButtonsRightButtonFadesOutThenBackIn) {
  ASSERT_TRUE(form_->PlayFile(Wav("tone.wav", 3, 2, 8000), 0, 0, 0.0));
  auto rightClick = [&] {
    Ui().Get<TSpeedButton>("btnTransFadeStop")
        ->OnMouseDown(Ui().Get<TSpeedButton>("btnTransFadeStop"), mbRight, TShiftState(), 1, 1);
  };
  rightClick();
  const SampleFade out = form_->Fades().GetFadeState();
  ASSERT_TRUE(out.IsRunning());
  EXPECT_LT(out.Step(), 0.0);
  rightClick();
  const SampleFade in = form_->Fades().GetFadeState();
  ASSERT_TRUE(in.IsRunning());
  EXPECT_GT(in.Step(), 0.0);
  // The stop button's menu offers the long fade.
  ASSERT_NE(Ui().Get<TSpeedButton>("btnTransStop")->PopupMenu(), nullptr);
  EXPECT_EQ(Ui().Get<TMenuItem>("pmsFadeOutStop")->Caption(), L"Stop with fade-out");
}

}  // namespace
}  // namespace mainwintest
