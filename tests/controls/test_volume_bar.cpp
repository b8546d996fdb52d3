// The volume bar and the time display.
#include "controls/ControlsFixtures.h"
#include "controls/VolumeBar.h"
#include "platform/forms/FormsTestApp.h"

using namespace canvas;
using namespace forms;
using namespace controls;

using namespace formstest;
using namespace controlstest;
using namespace controls::themecolors;

namespace {

// Sample repaints and reads row 2 at x = 200 × fraction. HasTextPixels repaints and scans the
// whole buffer for the value-text colour.
class VolumeBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box = new TPaintBox(&form);
    box->SetBounds(0, 0, 200, 24);
    bar = std::make_unique<TPaintVolumeBar>(box, &theme, &player);
  }
  QColor Sample(double fraction) {
    bar->Repaint();
    return bar->Buffer().pixelColor(int(200 * fraction), 2);
  }
  bool HasTextPixels() {
    bar->Repaint();
    const QImage& b = bar->Buffer();
    for (int y = 0; y < b.height(); ++y)
      for (int x = 0; x < b.width(); ++x)
        if (b.pixelColor(x, y) == theme.Q(VolumeBarText)) return true;
    return false;
  }

  SaturatedTheme theme;
  FakePlayer player;
  TForm form;
  TPaintBox* box = nullptr;
  std::unique_ptr<TPaintVolumeBar> bar;
};

}  // namespace

// A click at x = 100 sets the volume to 0.5 at once. It is handed to the player with a slide
// duration that grows with the distance covered, and the release stores the volume as the mute
// volume.
TEST_F(VolumeBarTest, ClickSlidesFartherLonger) {
  Enter(box, QPoint(100, 5));
  Press(box, QPoint(100, 5));
  EXPECT_FLOAT_EQ(player.volume, 0.5f);
  ASSERT_EQ(player.applied.size(), 1u);
  EXPECT_EQ(player.applied[0], 420) << "trunc(0.5^0.25 * 500)";
  EXPECT_TRUE(bar->Dragging());
  Release(box, QPoint(100, 5));
  EXPECT_FLOAT_EQ(player.muteVolume, 0.5f);

  Press(box, QPoint(100, 5));
  EXPECT_EQ(player.applied.back(), 0) << "at the current volume: at once";

  // A drag applies at once; a right click changes nothing.
  Mouse(box, QEvent::MouseMove, QPoint(150, 5), Qt::NoButton, Qt::LeftButton);
  EXPECT_FLOAT_EQ(player.volume, 0.75f);
  EXPECT_EQ(player.applied.back(), 0);
  EXPECT_EQ(Sample(0.5), theme.Q(VolumeBarThumbActive)) << "while dragging";
  Release(box, QPoint(150, 5));
  const std::size_t before = player.applied.size();
  Press(box, QPoint(20, 5), Qt::RightButton);
  EXPECT_EQ(player.applied.size(), before);
  EXPECT_FLOAT_EQ(player.volume, 0.75f);

  // Past the ends the volume is clamped.
  Press(box, QPoint(400, 5));
  EXPECT_FLOAT_EQ(player.volume, 1.0f);
}

TEST_F(VolumeBarTest, ClickUnmutes) {
  player.muted = true;
  // A click while muted unmutes and sets the volume to 50 / 200 = 0.25.
  Press(box, QPoint(50, 5));
  EXPECT_FALSE(player.muted);
  EXPECT_FLOAT_EQ(player.volume, 0.25f);
}

// While muted, the bar draws the remembered 0.4 in the disabled thumb colour, not the live 0.9. It
// also draws its text even though the value text is not marked as shown.
TEST_F(VolumeBarTest, MutedShowsTheRememberedVolumeDisabled) {
  player.muted = true;
  player.muteVolume = 0.4f;
  player.volume = 0.9f;
  EXPECT_EQ(Sample(0.2), theme.Q(VolumeBarThumbDisabled));
  EXPECT_EQ(Sample(0.6), theme.Q(VolumeBarBg));
  EXPECT_EQ(bar->ValueText(), L"Muted");
  EXPECT_FALSE(bar->ValueTextShown());
  EXPECT_TRUE(HasTextPixels()) << "muted shows its text even without the pointer";
}

// 0.8 × 0.625 gives an output of 0.5. Up to 0.5 the bar uses the thumb colour, from 0.5 to 0.8 the
// disabled colour, and beyond that the background.
TEST_F(VolumeBarTest, DimmedShowsWhatDimmingTakesAway) {
  player.volume = 0.8f;
  player.dim = 0.625f;  // output 0.5
  EXPECT_EQ(Sample(0.25), theme.Q(VolumeBarThumb));
  EXPECT_EQ(Sample(0.65), theme.Q(VolumeBarThumbDisabled));
  EXPECT_EQ(Sample(0.90), theme.Q(VolumeBarBg));
  EXPECT_EQ(bar->ValueText(), L"Dimmed");
}

TEST_F(VolumeBarTest, PercentText) {
  const std::pair<float, const wchar_t*> cases[] = {
      {0.7f, L"70%"}, {0.29f, L"29%"}, {1.0f, L"100%"}, {0.0f, L"0%"}, {0.999f, L"99%"}};
  for (const auto& [volume, text] : cases) {
    player.volume = volume;
    EXPECT_EQ(bar->ValueText(), text) << volume;
  }
}

// Entering shows the text. Leaving keeps it and starts a 5000 ms timer to hide it. Re-entering
// stops that timer, and firing it hides the text.
TEST_F(VolumeBarTest, ValueTextTiming) {
  EXPECT_FALSE(HasTextPixels());
  Enter(box);
  EXPECT_TRUE(bar->ValueTextShown());
  EXPECT_TRUE(HasTextPixels());
  Leave(box);
  EXPECT_TRUE(bar->ValueTextShown()) << "kept after leaving";
  EXPECT_TRUE(bar->Timer()->Enabled());
  EXPECT_EQ(bar->Timer()->Interval(), 5000);

  Enter(box);
  EXPECT_FALSE(bar->Timer()->Enabled()) << "back inside: no timer to hide it";
  Leave(box);
  forms::Fire(bar->Timer()->OnTimer, static_cast<TObject*>(bar->Timer()));
  EXPECT_FALSE(bar->ValueTextShown());
  EXPECT_FALSE(bar->Timer()->Enabled());
  EXPECT_FALSE(HasTextPixels());

  // ShowValueText takes its own interval in ms; 0 hides the text at once and stops the timer.
  bar->ShowValueText(1200);
  EXPECT_TRUE(bar->ValueTextShown());
  EXPECT_EQ(bar->Timer()->Interval(), 1200);
  bar->ShowValueText(0);
  EXPECT_FALSE(bar->ValueTextShown());
  EXPECT_FALSE(bar->Timer()->Enabled());
}

namespace {

class TimeDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box = new TPaintBox(&form);
    box->SetBounds(0, 0, 140, 32);
  }
  SaturatedTheme theme;
  FakePlayer player;
  TForm form;
  TPaintBox* box = nullptr;
};

}  // namespace

// With no active player, the text is a placeholder whose remaining form has one more character.
// Position 16.6 of 100 leaves 83.4, shown as -1:23,4, with a comma before the tenths.
TEST_F(TimeDisplayTest, TextsWithTheProgramsClockFormat) {
  TPaintTimeDisplay display(box, &theme, &player);
  display.Repaint();
  EXPECT_EQ(display.Text(), L"-:--.-");
  display.SetShowRemaining(true);
  EXPECT_EQ(display.Text(), L"--:--.-");

  player.active = true;
  player.position = 16.6;
  player.length = 100;
  display.Repaint();
  EXPECT_EQ(display.Text(), L"-1:23,4");
  display.SetShowRemaining(false);
  player.position = 83.4;
  display.Repaint();
  EXPECT_EQ(display.Text(), L"1:23,4");
  EXPECT_GT(display.TextRect().Left, 0) << "room for the sign keeps the digits in place";

  // Position 120 would leave −20 s, which is clamped to 0 and shown with the remaining sign.
  player.position = 120;  // beyond the end: never below zero remaining
  display.SetShowRemaining(true);
  EXPECT_EQ(display.Text(), L"-0:00,0");
  EXPECT_EQ(display.Buffer().pixelColor(139, 0), theme.Q(TransportBg));
}

TEST_F(TimeDisplayTest, OnlyAClickOnTheTextRepaints) {
  // The formatter always returns the same string, so the click tests depend only on the text
  // rectangle.
  TPaintTimeDisplay display(box, &theme, &player, [](double, bool) { return L"0:00,0"; });
  // In an inactive window a click would first activate it, which repaints.
  form.Show();
  QApplication::setActiveWindow(&form);
  Pump();
  display.Repaint();
  const TRect text = display.TextRect();
  // The text ends before x = 139, so a press there is outside the text and must not render.
  ASSERT_LT(text.Right, 139);
  const int renders = display.RenderCount();
  Press(box, QPoint(139, 16));
  EXPECT_EQ(display.RenderCount(), renders);
  Move(box, QPoint(text.Left + 1, 16));
  EXPECT_EQ(box->cursor().shape(), Qt::PointingHandCursor);
  Press(box, QPoint(text.Left + 1, 16));
  EXPECT_GT(display.RenderCount(), renders + 1);
  EXPECT_TRUE(display.IsMouseOverText());
  form.Hide();
}

namespace {

// The saturated colours, shifted once `shift` is set (a theme change).
class ShiftingTheme : public SaturatedTheme {
 public:
  // Once shift is set, every lookup returns the colour of the next element, so the same text is
  // drawn with different colours.
  TColor GetColor(int element) const override {
    return SaturatedTheme::GetColor(element + (shift ? 1 : 0));
  }
  bool shift = false;
};

}  // namespace

// Refresh returns whether it painted. 16.61 and 16.64 share the tenth 16,6, so the second call
// paints nothing; 16.71 becomes 16,7.
TEST_F(TimeDisplayTest, RefreshRepaintsOnlyWhatChanged) {
  ShiftingTheme shifting;
  TPaintTimeDisplay display(box, &shifting, &player);
  player.active = true;
  player.length = 100;
  player.position = 16.61;
  EXPECT_TRUE(display.Refresh()) << "the first refresh paints";
  EXPECT_EQ(display.Text(), L"0:16,6");
  const int renders = display.RenderCount();

  player.position = 16.64;  // same tenth
  EXPECT_FALSE(display.Refresh());
  EXPECT_EQ(display.RenderCount(), renders);

  player.position = 16.71;
  EXPECT_TRUE(display.Refresh());
  EXPECT_EQ(display.Text(), L"0:16,7");
  EXPECT_EQ(display.RenderCount(), renders + 1);

  // Only the colours change here. The first refresh repaints, and the second finds nothing new.
  shifting.shift = true;  // same text, new colours
  EXPECT_TRUE(display.Refresh());
  EXPECT_EQ(display.Buffer().pixelColor(139, 0), ToQColor(shifting.GetColor(TransportBg)));
  EXPECT_FALSE(display.Refresh());

  // A refresh while painting is locked paints nothing, so the next one does.
  display.LockPaint();
  player.position = 20.0;
  display.Refresh();
  EXPECT_EQ(display.Text(), L"0:16,7");
  display.UnlockPaint();
  EXPECT_EQ(display.Text(), L"0:20,0");
  EXPECT_FALSE(display.Refresh());
}
