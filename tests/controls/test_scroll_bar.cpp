// The custom scroll bar.
#include <QAbstractScrollArea>
#include <QScrollBar>

#include "controls/CustomScrollBar.h"
#include "platform/forms/FormsTestApp.h"
#include "platform/forms/StdCtrls.h"

using namespace canvas;
using namespace forms;
using namespace controls;

using namespace formstest;

// Worked geometry: total 1000, visible 250 and a 200 px track give a thumb of 200 × 250 / 1000 =
// 50 px. An offset of 500 puts its top at 500 / 1000 × 200 = 100. A total of 100000 would give
// half a pixel, which is raised to 16. A track of 10 or 0 px yields a zero thumb. A total no
// larger than the visible part hides the track.
TEST(CustomScrollBar, ThumbGeometry) {
  struct Case {
    double total, visible;
    int track;
    double offset;
    int height, top;
    bool shown;
  };
  const Case cases[] = {
      {1000, 250, 200, 0, 50, 0, true},      {1000, 250, 200, 500, 50, 100, true},
      {1000, 500, 200, 500, 100, 100, true},  // scrolled to its end: still needed
      {100, 250, 200, 0, 184, 0, false},     {100000, 250, 200, 0, 16, 0, true},
      {0, 250, 200, 0, 184, 0, false},  // nothing at all
      {1000, 250, 10, 0, 0, 0, true},   // a track shorter than the thumb minimum
      {1000, 250, 0, 500, 0, 0, true},
  };
  for (const Case& c : cases) {
    const auto g = TCustomScrollBar::ComputeThumb(c.total, c.visible, c.offset, c.track);
    EXPECT_EQ(g.height, c.height) << c.total << "/" << c.visible << "/" << c.track;
    EXPECT_EQ(g.top, c.top) << c.total << "/" << c.offset;
    EXPECT_EQ(g.trackShown, c.shown) << c.total << "/" << c.visible;
  }
  // A width of 0 falls back to 20; any other width is used as given.
  EXPECT_EQ(TCustomScrollBar::TrackWidth(0), 20);
  EXPECT_EQ(TCustomScrollBar::TrackWidth(17), 17);
}

namespace {

// A 300 × 250 area with its own bars turned off and a range of 0..750 holds 1000 px of content. A
// 16 × 200 panel beside it is the track. The form is shown and pumped before the bar is built, so
// the viewport has its real size when UpdateFromTree reads it.
class ScrollBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    area = new QAbstractScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    form.InsertPlain(area);
    area->setGeometry(0, 0, 300, 250);
    area->verticalScrollBar()->setRange(0, 750);  // 1000 px of content
    track = new TPanel(&form);
    track->SetBounds(300, 0, 16, 200);
    form.SetBounds(0, 0, 316, 250);
    // The area lays its viewport out when it is shown.
    form.Show();
    Pump();
    bar = std::make_unique<TCustomScrollBar>(area, track);
    bar->UpdateFromTree();
  }
  void TearDown() override { form.Hide(); }

  TForm form;
  QAbstractScrollArea* area = nullptr;
  TPanel* track = nullptr;
  std::unique_ptr<TCustomScrollBar> bar;
};

}  // namespace

TEST_F(ScrollBarTest, MirrorsTheAreaBothWays) {
  EXPECT_EQ(bar->ThumbHeight(), 50);
  EXPECT_EQ(bar->ThumbTop(), 0);
  EXPECT_TRUE(track->Visible());
  EXPECT_EQ(bar->Surface()->height(), 200);

  area->verticalScrollBar()->setValue(500);
  EXPECT_EQ(bar->ThumbTop(), 100);

  // Dragging the thumb scrolls the area.
  Press(bar->Surface(), QPoint(5, 110));
  EXPECT_TRUE(bar->Dragging());
  // Dragging the thumb top to 50 maps to 50 × 1000 / 200 = 250 content px.
  Move(bar->Surface(), QPoint(5, 60), Qt::LeftButton);
  EXPECT_EQ(area->verticalScrollBar()->value(), 250);
  EXPECT_EQ(bar->ThumbTop(), 50);
  EXPECT_TRUE(bar->Hot());
  // The thumb top is clamped at the track height minus the thumb height: 200 − 50 = 150.
  Move(bar->Surface(), QPoint(5, 1000), Qt::LeftButton);
  EXPECT_EQ(bar->ThumbTop(), 150) << "never past the track's end";
  Release(bar->Surface(), QPoint(5, 1000));
  EXPECT_FALSE(bar->Dragging());

  // Content that fits hides the track.
  area->verticalScrollBar()->setRange(0, 0);
  EXPECT_FALSE(track->Visible());
  EXPECT_EQ(bar->ThumbHeight(), 184);
}

TEST_F(ScrollBarTest, TrackClicksPageByHalfAView) {
  // A click below the thumb pages by half a view: 250 / 2 = 125 content px, which puts the top at
  // 125 × 200 / 1000 = 25.
  Press(bar->Surface(), QPoint(5, 150));
  Release(bar->Surface(), QPoint(5, 150));
  EXPECT_EQ(bar->ThumbTop(), 25);
  EXPECT_EQ(area->verticalScrollBar()->value(), 125);
  // Repeated pages stop at the maximum of 750, where the top is 150.
  for (int i = 0; i < 10; ++i) Press(bar->Surface(), QPoint(5, 199));
  EXPECT_EQ(bar->ThumbTop(), 150);
  EXPECT_EQ(area->verticalScrollBar()->value(), 750);
  // A click above the thumb pages back to 625, which puts the top at 125.
  Press(bar->Surface(), QPoint(5, 0));
  EXPECT_EQ(bar->ThumbTop(), 125);
}

// While hidden, the bar is disabled. It neither follows the area nor handles presses, and it
// catches up to top 100 when shown again.
TEST_F(ScrollBarTest, DisabledBarIgnoresEverything) {
  bar->SetVisible(false);
  EXPECT_FALSE(track->Visible());
  EXPECT_FALSE(bar->Enabled());
  area->verticalScrollBar()->setValue(500);
  EXPECT_EQ(bar->ThumbTop(), 0);
  Press(bar->Surface(), QPoint(5, 150));
  EXPECT_EQ(area->verticalScrollBar()->value(), 500);
  bar->SetVisible(true);
  EXPECT_EQ(bar->ThumbTop(), 100);
}

TEST(CustomScrollBarPaint, ColoursOfTrackAndThumb) {
  TForm form;
  auto* area = new QAbstractScrollArea;
  area->setFrameShape(QFrame::NoFrame);
  form.InsertPlain(area);
  area->setGeometry(0, 0, 100, 100);
  // A range of 0..300 over a 100 px view keeps the thumb short enough that y = 95 is track
  // background.
  area->verticalScrollBar()->setRange(0, 300);
  auto* track = new TPanel(&form);
  track->SetBounds(100, 0, 16, 100);
  form.Show();
  Pump();
  TCustomScrollBar bar(area, track);
  bar.SetBackgroundColor(clBlue);
  bar.SetThumbColor(clRed);
  bar.SetHotColor(clLime);
  bar.SetDisabledColor(clYellow);
  bar.UpdateFromTree();
  QImage image = bar.Surface()->grab().toImage();
  EXPECT_EQ(image.pixelColor(8, bar.ThumbTop() + 2), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(8, 95), QColor(Qt::blue));
  // Hovering the thumb switches it to the hot colour; clLime is read back as Qt::green.
  Move(bar.Surface(), QPoint(8, bar.ThumbTop() + 2));
  image = bar.Surface()->grab().toImage();
  EXPECT_EQ(image.pixelColor(8, bar.ThumbTop() + 2), QColor(Qt::green));
  bar.SetEnabled(false);
  image = bar.Surface()->grab().toImage();
  EXPECT_EQ(image.pixelColor(8, 95), QColor(Qt::yellow));
  form.Hide();

  // With no area and no track there is no surface, and UpdateFromTree can still be called.
  TCustomScrollBar colourOnly(nullptr, nullptr);  // nothing to attach to
  EXPECT_EQ(colourOnly.Surface(), nullptr);
  colourOnly.UpdateFromTree();
}
