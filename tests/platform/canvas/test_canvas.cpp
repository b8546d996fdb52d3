/*
 * Tests the canvas layer: colour conversion between TColor and QColor, shift state built from Qt
 * modifiers and buttons, drawing into a QImage through TCanvas, text measuring and eliding, and
 * wide-string conversion to QString. Tests on CanvasTest run after testsupport_qt::EnsureApp has
 * been called once for the suite, while the colour, shift-state and text tests are plain TESTs
 * that take no part in it. The drawing tests read pixels back from the image after the canvas goes
 * out of scope.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "platform/canvas/Canvas.h"
#include "platform/canvas/ShiftState.h"
#include "support/QtTestApp.h"

using namespace canvas;

namespace {

class CanvasTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testsupport_qt::EnsureApp(); }
};

// TColor keeps red in the low byte, so 0x123456 becomes red 0x56, green 0x34 and blue 0x12, and
// converting back must return the same value.
TEST(Color, RoundTripsThroughQColorWithRedInLowByte) {
  struct Case {
    TColor color;
    int r, g, b;
  } cases[] = {{0x000000, 0, 0, 0},
               {0x0000FF, 255, 0, 0},
               {0x00FF00, 0, 255, 0},
               {0xFF0000, 0, 0, 255},
               {0x123456, 0x56, 0x34, 0x12}};
  for (const Case& c : cases) {
    QColor q = ToQColor(c.color);
    EXPECT_EQ(q.red(), c.r);
    EXPECT_EQ(q.green(), c.g);
    EXPECT_EQ(q.blue(), c.b);
    EXPECT_EQ(FromQColor(q), c.color);
  }
  // clNone becomes a fully transparent QColor, and ColorToRGB passes it through unchanged.
  EXPECT_EQ(ToQColor(clNone).alpha(), 0);
  EXPECT_EQ(ColorToRGB(clNone), clNone);
  // Without an application the fixed defaults stand in for the palette.
  EXPECT_EQ(ColorToRGB(clWindow) & 0xFF000000u, 0u);
}

TEST(ShiftState, FromQtModifiersAndButtons) {
  TShiftState s = ShiftStateFromQt(Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier,
                                   Qt::LeftButton | Qt::MiddleButton);
  EXPECT_TRUE(s.Contains(ssShift));
  EXPECT_TRUE(s.Contains(ssCtrl));
  EXPECT_FALSE(s.Contains(ssAlt));
  EXPECT_TRUE(s.Contains(ssLeft));
  EXPECT_TRUE(s.Contains(ssMiddle));
  EXPECT_FALSE(s.Contains(ssRight));
  // Keys() keeps only the keyboard bits: the button bits drop out, and Meta adds no bit, so the
  // result is exactly Shift and Ctrl.
  EXPECT_EQ(s.Keys(), ssShift | ssCtrl);
  EXPECT_EQ(MouseButtonFromQt(Qt::RightButton), mbRight);
  // The back button has no TMouseButton of its own and comes back as mbLeft.
  EXPECT_EQ(MouseButtonFromQt(Qt::BackButton), mbLeft);
}

// TRect(2, 2, 6, 6) covers pixels 2 to 5, so (6, 6) stays white. Rectangle draws the lime pen on
// the outer pixels 10 and 14 and fills the inside blue, and clLime compares equal to Qt::green.
TEST_F(CanvasTest, FillsAndFramesWithExclusiveEdges) {
  QImage img(20, 20, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    TCanvas c(&img);
    c.Brush.Color = clRed;
    c.FillRect(TRect(2, 2, 6, 6));
    c.Brush.Color = clBlue;
    c.Pen.Color = clLime;
    c.Rectangle(TRect(10, 10, 15, 15));
    c.Brush.Style = bsClear;
    c.FillRect(TRect(0, 0, 20, 20));  // a clear brush fills nothing
  }
  EXPECT_EQ(img.pixelColor(2, 2), QColor(Qt::red));
  EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::red));
  EXPECT_EQ(img.pixelColor(6, 6), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(10, 10), QColor(Qt::green));  // outline on the outer pixels
  EXPECT_EQ(img.pixelColor(14, 14), QColor(Qt::green));
  EXPECT_EQ(img.pixelColor(12, 12), QColor(Qt::blue));
  EXPECT_EQ(img.pixelColor(15, 15), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::white));
}

// The elided text must fit in 60 pixels and end in an ellipsis, and TextRect with tfEndEllipsis
// must leave every column past the rectangle white. tfCalcRect must resize the rectangle to the
// text's extent.
TEST_F(CanvasTest, TextRectEllipsisStaysInsideAndCalcRectMeasures) {
  QImage img(200, 30, QImage::Format_RGB32);
  img.fill(Qt::white);
  TCanvas c(&img);
  c.Brush.Style = bsClear;
  c.Font.Color = clBlack;
  std::wstring longText(60, L'W');
  EXPECT_GT(c.TextWidth(longText), 60);
  std::wstring elided = c.ElidedText(longText, 60);
  EXPECT_LE(c.TextWidth(elided), 60);
  EXPECT_EQ(elided.back(), L'\u2026');
  EXPECT_EQ(c.ElidedText(L"ab", 200), L"ab");

  TRect r(0, 0, 60, 30);
  c.TextRect(r, longText, tfEndEllipsis | tfVerticalCenter | tfSingleLine);
  for (int x = 61; x < 200; ++x)
    for (int y = 0; y < 30; ++y) ASSERT_EQ(img.pixelColor(x, y), QColor(Qt::white)) << x;

  TRect calc(5, 5, 5, 5);
  c.TextRect(calc, L"Hello", tfCalcRect);
  EXPECT_EQ(calc.Width(), c.TextWidth(L"Hello"));
  EXPECT_EQ(calc.Height(), c.TextHeight(L"Hello"));

  int plain = c.TextWidth(L"Hello world");
  c.Font.Style = fsBold;
  EXPECT_GE(c.TextWidth(L"Hello world"), plain);  // the font follows the field
}

// A canvas built with no image measures text but cannot draw, so FillRect and TextRect on it must
// return without touching anything.
TEST_F(CanvasTest, MeasuringCanvasDrawsNothing) {
  TCanvas c;
  EXPECT_FALSE(c.CanDraw());
  EXPECT_GT(c.TextWidth(L"abc"), 0);
  c.FillRect(TRect(0, 0, 10, 10));
  TRect r(0, 0, 10, 10);
  c.TextRect(r, L"x", tfLeft);
}

// U+1F3B5 lies above the basic plane and takes two UTF-16 units, so the three characters make a
// QString of size 4, and converting back must restore them.
TEST(QtText, KeepsCharactersAboveTheBasicPlane) {
  std::wstring s = L"a\U0001F3B5\u00E4";
  QString q = ToQString(s);
  EXPECT_EQ(q.size(), 4);
  EXPECT_EQ(FromQString(q), s);
}

}  // namespace
