// The visualisation frame drawn headless in a theme of saturated colours:
// played shade, selection, stop separator, cursor with its blink, hover
// line and the two time labels. Label sizes come from a fixed measurer so
// that placements are exact; pixels are sampled inside fills and on
// aliased lines.
#include <gtest/gtest.h>

#include <memory>

#include <QGuiApplication>

#include "RenderFixtures.h"
#include "core/Timers.h"
#include "render/VizCompositor.h"

using namespace core;
using namespace render;

using namespace renderfix;

namespace {

constexpr QRgb kCursor = 0xFFFF00FF;
constexpr QRgb kHover = 0xFF00FFFF;
constexpr QRgb kSeparator = 0xFFFFFF00;
constexpr QRgb kLoopMarker = 0xFFFF8000;
constexpr QRgb kLoopShade = 0xFF000080;
constexpr QRgb kPlayLabel = 0xFF804000;
constexpr QRgb kHoverLabel = 0xFF008040;
constexpr QRgb kShade = 0xFF400000;

const char* kElements =
    "PlayCursorLine = #ff00ff\n"
    "HoverCursorLine = #00ffff\n"
    "WaveStopSeparator = #ffff00\n"
    "WaveLoopMarker = #ff8000\n"
    "WaveLoopShadeBg = #000080\n"
    "PlayCursorTimeBg = #804000\n"
    "PlayCursorTimeText = #804000\n"
    "HoverCursorTimeBg = #008040\n"
    "HoverCursorTimeText = #008040\n";

// 8 px per character, 12 px high.
class FixedMeasurer : public drawing::TextMeasurer {
 public:
  QSizeF Measure(const QString& text) const override { return QSizeF(8.0 * text.size(), 12.0); }
};

// A minute-long file half played in a 200 x 100 view.
VizFrame Playing() {
  VizFrame f;
  f.playFraction = 0.5;
  f.lengthSeconds = 60.0;
  f.positionSeconds = 30.0;
  f.lengthBytes = 60 * 176400;
  f.playPositionBytes = 30.0 * 176400;
  f.shadeColour = kShade;
  return f;
}

class VizCompositorTest : public ::testing::Test {
 protected:
  VizCompositorTest()
      : clockScope(&clock),
        theme(LoadTheme(kElements)),
        compositor(*theme, std::make_unique<FixedMeasurer>()) {}

  QImage Draw(const VizFrame& f, int w = 200, int h = 100) {
    QImage image = drawing::CreateSurface(w, h);
    int slot = 0;
    compositor.Draw(image, f, slot);
    return image;
  }

  ManualPerfCounter clock;
  ScopedPerfCounterSource clockScope;
  std::unique_ptr<Theme> theme;
  VizCompositor compositor;
};

TEST_F(VizCompositorTest, ShadeLiesLeftOfTheCursorOnly) {
  const QImage image = Draw(Playing());
  EXPECT_TRUE(PixelIs(image, 10, 50, kShade));
  EXPECT_TRUE(PixelIs(image, 97, 50, kShade));
  EXPECT_TRUE(PixelIs(image, 100, 50, kCursor));
  EXPECT_TRUE(PixelIs(image, 103, 20, kGrey));
  EXPECT_TRUE(PixelIs(image, 190, 20, kGrey));
}

TEST_F(VizCompositorTest, NoShadeInTheseCases) {
  struct Case {
    const char* name;
    void (*change)(VizFrame&);
    int height;
  };
  const Case cases[] = {
      {"half a second long", [](VizFrame& f) { f.lengthSeconds = 0.5; }, 100},
      {"no position yet", [](VizFrame& f) { f.playPositionBytes = -1.0; }, 100},
      {"shade switched off", [](VizFrame& f) { f.waveformFlags = 0x400; }, 100},
      {"a tall view", [](VizFrame&) {}, 512},
  };
  for (const Case& c : cases) {
    VizFrame f = Playing();
    c.change(f);
    EXPECT_EQ(CountPixels(Draw(f, 200, c.height), kShade), 0) << c.name;
  }
  EXPECT_GT(CountPixels(Draw(Playing(), 200, 511), kShade), 0);
}

TEST_F(VizCompositorTest, RemainingTimeLabel) {
  VizFrame f = Playing();
  EXPECT_EQ(VizCompositor::PlayLabelText(f), "-0:30");
  EXPECT_GT(CountPixels(Draw(f), kPlayLabel), 0);
  // Five seconds long: shaded, no label.
  f.lengthSeconds = 5.0;
  f.positionSeconds = 2.5;
  EXPECT_EQ(VizCompositor::PlayLabelText(f), "");
  const QImage shortFile = Draw(f);
  EXPECT_EQ(CountPixels(shortFile, kPlayLabel), 0);
  EXPECT_GT(CountPixels(shortFile, kShade), 0);
  // Ten seconds and more.
  f.lengthSeconds = 10.0;
  f.positionSeconds = 10.5;  // never below zero; under a second with tenths
  EXPECT_EQ(VizCompositor::PlayLabelText(f), "-0:00,0");
  f.lengthSeconds = 754.0;
  f.positionSeconds = 0.5;
  EXPECT_EQ(VizCompositor::PlayLabelText(f), "-12:33");
}

TEST_F(VizCompositorTest, PausedShowsPausedAndTheCursorBlinks) {
  VizFrame f = Playing();
  f.paused = true;
  EXPECT_EQ(VizCompositor::PlayLabelText(f), "paused");
  const QImage on = Draw(f);
  EXPECT_TRUE(PixelIs(on, 100, 50, kCursor));
  EXPECT_GT(CountPixels(on, kPlayLabel), 0);
  f.blinkOff = true;
  const QImage off = Draw(f);
  EXPECT_EQ(CountPixels(off, kCursor), 0);
  EXPECT_EQ(CountPixels(off, kPlayLabel), 0);
}

TEST_F(VizCompositorTest, StopSeparatorSitsAtTheRightEdge) {
  VizFrame f = Playing();
  f.stopAfterCurrent = true;
  const QImage image = Draw(f);
  EXPECT_TRUE(PixelIs(image, 198, 50, kSeparator));
  EXPECT_TRUE(PixelIs(image, 197, 50, kSeparator));
  EXPECT_TRUE(PixelIs(image, 190, 50, kGrey));
  f.loop = true;
  EXPECT_EQ(CountPixels(Draw(f), kSeparator), 0);
}

TEST_F(VizCompositorTest, SelectionWithoutEndIsShadedToTheCursor) {
  VizFrame f = Playing();
  f.playFraction = 0.75;
  f.selectionStart = 0.25;
  const QImage image = Draw(f);
  EXPECT_TRUE(PixelIs(image, 100, 50, kLoopShade));
  EXPECT_TRUE(PixelIs(image, 49, 50, kLoopMarker));
  EXPECT_TRUE(PixelIs(image, 30, 50, kGrey));  // a selection hides the played shade
  EXPECT_TRUE(PixelIs(image, 175, 20, kGrey));
  // With its end set, only the region between the ends.
  f.selectionEnd = 0.5;
  const QImage closed = Draw(f);
  EXPECT_TRUE(PixelIs(closed, 75, 50, kLoopShade));
  EXPECT_TRUE(PixelIs(closed, 125, 50, kGrey));
}

TEST_F(VizCompositorTest, HoverLineAndTime) {
  VizFrame f = Playing();
  f.hoverShown = true;
  f.hoverX = 60;
  EXPECT_EQ(VizCompositor::HoverLabelText(f, 60, 200), "0:18");
  QImage image = Draw(f);
  EXPECT_TRUE(PixelIs(image, 59, 50, kHover));
  EXPECT_GT(CountPixels(image, kHoverLabel), 0);
  // Over a selection handle: neither the line nor the label at the pointer.
  f.selectionStart = 0.9;
  f.selectionEnd = 0.95;
  f.hoveredHandle = 2;
  image = Draw(f);
  EXPECT_EQ(CountPixels(image, kHover), 0);
  f.hoverShown = false;
  f.hoveredHandle = 0;
  EXPECT_EQ(CountPixels(Draw(f), kHoverLabel), 0);
}

TEST_F(VizCompositorTest, LabelsFlipAtTheEdges) {
  const QSizeF text(40, 12);
  // Remaining time: right of the cursor, 8 px above the bottom.
  QRectF box = PlayLabelBox(100, text, 200, 100);
  EXPECT_EQ(box, QRectF(104, 80, 44, 16));
  box = PlayLabelBox(150, text, 200, 100);  // 154 + 44 >= 196
  EXPECT_EQ(box, QRectF(102, 80, 44, 16));
  EXPECT_LT(box.right(), 150);
  // Hover time: left of the line at the top.
  EXPECT_EQ(HoverLabelBox(100, text), QRectF(52, 4, 44, 16));
  box = HoverLabelBox(48, text);  // 0 <= 0
  EXPECT_EQ(box, QRectF(52, 4, 44, 16));
  EXPECT_GT(box.left(), 48);

  // In pixels: the cursor near the right edge has its label on its left.
  VizFrame f = Playing();
  f.playFraction = 0.95;
  const QImage image = Draw(f);
  EXPECT_TRUE(PixelIs(image, 185, 88, kPlayLabel));
  EXPECT_EQ(CountPixels(image.copy(192, 0, 8, 100), kPlayLabel), 0);
}

TEST_F(VizCompositorTest, WaveformReplacesTheWatermark) {
  QImage wave = drawing::CreateSurface(200, 100);
  wave.fill(kRed);
  VizFrame f;
  f.waveform = &wave;
  QImage image = drawing::CreateSurface(200, 100);
  int slot = 3;
  compositor.Draw(image, f, slot);
  EXPECT_EQ(slot, 0);
  EXPECT_TRUE(PixelIs(image, 10, 10, kRed));
  EXPECT_EQ(ChooseWatermarkSlot(100, *theme), 0);  // the test theme has no pictures
}

// Each frame starts from a kept copy of the cleared area and its picture:
// whatever came before, a frame's pixels are those a fresh compositor draws.
TEST_F(VizCompositorTest, FramesDoNotDependOnTheFramesBefore) {
  QImage wave = drawing::CreateSurface(200, 100);
  wave.fill(kRed);
  VizFrame withWave = Playing();
  withWave.waveform = &wave;
  VizFrame bare = Playing();
  bare.playFraction = 0.25;
  struct Case {
    const char* name;
    VizFrame before;
    QSize beforeSize;
    void (*between)(QImage& wave);
    VizFrame after;
  };
  const Case cases[] = {
      {"picture repainted in place", withWave, {200, 100}, [](QImage& w) { w.fill(kBlue); },
       withWave},
      {"picture gone", withWave, {200, 100}, [](QImage&) {}, bare},
      {"picture comes", bare, {200, 100}, [](QImage&) {}, withWave},
      {"view resized", withWave, {120, 80}, [](QImage&) {}, withWave},
  };
  for (const Case& c : cases) {
    wave.fill(kRed);
    VizCompositor reused(*theme, std::make_unique<FixedMeasurer>());
    QImage image = drawing::CreateSurface(c.beforeSize.width(), c.beforeSize.height());
    int slot = 0;
    reused.Draw(image, c.before, slot);
    c.between(wave);
    image = drawing::CreateSurface(200, 100);
    reused.Draw(image, c.after, slot);
    VizCompositor fresh(*theme, std::make_unique<FixedMeasurer>());
    QImage expected = drawing::CreateSurface(200, 100);
    slot = 0;
    fresh.Draw(expected, c.after, slot);
    EXPECT_EQ(image, expected) << c.name;
  }
}

TEST(KindColours, ByContentClass) {
  auto theme = LoadTheme(
      "LosslessShadeBg = #010101\nLosslessLayerBg = #020202\n"
      "LossyShadeBg = #030303\nLossyLayerBg = #040404\n"
      "MusicShadeBg = #050505\nMusicLayerBg = #060606\n");
  struct Case {
    int cls;
    QRgb shade, layer;
  };
  for (Case c : {Case{0, 0xFF010101, 0xFF020202}, Case{1, 0xFF010101, 0xFF020202},
                 Case{2, 0xFF030303, 0xFF040404}, Case{3, 0xFF050505, 0xFF060606}}) {
    const KindColours k = KindColoursFor(*theme, c.cls);
    EXPECT_EQ(k.shade, c.shade) << c.cls;
    EXPECT_EQ(k.layer, c.layer) << c.cls;
    EXPECT_EQ(drawing::FromTColor(k.shadeColor), c.shade) << c.cls;
  }
}

TEST_F(VizCompositorTest, FramesArePacedUnlessComposedNow) {
  QImage image = drawing::CreateSurface(50, 50);
  int slot = 0;
  const VizFrame f = Playing();
  EXPECT_FALSE(compositor.Compose(image, f, slot));
  clock.AdvanceMs(15);
  EXPECT_TRUE(compositor.Compose(image, f, slot));
  EXPECT_FALSE(compositor.Compose(image, f, slot));
  EXPECT_TRUE(compositor.ComposeNow(image, f, slot));
  QImage none;
  EXPECT_FALSE(compositor.ComposeNow(none, f, slot));
}

// A paced frame whose inputs did not change is not drawn again; any change
// (the frame, the waveform picture, the target) draws.
TEST_F(VizCompositorTest, UnchangedFramesAreSkipped) {
  QImage image = drawing::CreateSurface(50, 50);
  QImage wave = drawing::CreateSurface(50, 50);
  wave.fill(kRed);
  int slot = 0;
  VizFrame f = Playing();
  f.waveform = &wave;
  EXPECT_TRUE(compositor.ComposeNow(image, f, slot));
  clock.AdvanceMs(15);
  EXPECT_FALSE(compositor.Compose(image, f, slot));
  f.playFraction = 0.6;
  clock.AdvanceMs(15);
  EXPECT_TRUE(compositor.Compose(image, f, slot));
  wave.fill(kBlue);  // a new picture
  clock.AdvanceMs(15);
  EXPECT_TRUE(compositor.Compose(image, f, slot));
  EXPECT_TRUE(PixelIs(image, 45, 5, kBlue));
  image = drawing::CreateSurface(60, 50);  // resized
  clock.AdvanceMs(15);
  EXPECT_TRUE(compositor.Compose(image, f, slot));
  clock.AdvanceMs(15);
  EXPECT_FALSE(compositor.Compose(image, f, slot));
}

TEST_F(VizCompositorTest, CursorBlinksEvery400MsWhilePaused) {
  CursorBlink blink;
  EXPECT_FALSE(blink.Poll(true));
  clock.AdvanceMs(399);
  EXPECT_FALSE(blink.Poll(true));
  clock.AdvanceMs(1);
  EXPECT_TRUE(blink.Poll(true));
  EXPECT_TRUE(blink.Off());
  clock.AdvanceMs(400);
  EXPECT_TRUE(blink.Poll(true));
  EXPECT_FALSE(blink.Off());
  // A pause starts a new period in the phase it asks for.
  blink.Restart(true);
  EXPECT_TRUE(blink.Off());
  clock.AdvanceMs(200);
  EXPECT_FALSE(blink.Poll(true));
  // Playing: the phase clears.
  clock.AdvanceMs(400);
  EXPECT_FALSE(blink.Poll(false));
  EXPECT_FALSE(blink.Off());
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
