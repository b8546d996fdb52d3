// The painted control base and the painted menu.
#include "controls/ControlsFixtures.h"
#include "controls/PaintControl.h"
#include "platform/forms/FormsTestApp.h"

using namespace canvas;
using namespace forms;
using namespace controls;

using namespace formstest;
using namespace controlstest;
using namespace controls::themecolors;

namespace {

class PaintMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box = new TPaintBox(&form);
    box->SetBounds(0, 0, 300, 64);
    form.SetBounds(0, 0, 300, 64);
    menu = std::make_unique<TPaintMenu>(box, &theme);
  }
  QColor Pixel(int x, int y) const { return menu->Buffer().pixelColor(x, y); }
  void MoveTo(int x, int y) { Move(box, QPoint(x, y)); }

  SaturatedTheme theme;
  TForm form;
  TPaintBox* box = nullptr;
  std::unique_ptr<TPaintMenu> menu;
};

}  // namespace

// Worked cells: three horizontal buttons in 300 px get 0..98, 100..198 and 200..300, so each cell
// stops 2 px short of the next and the last one runs to the edge. Two vertical buttons in 100 px
// get 0..48 and 50..100. A single button fills the whole rect.
TEST_F(PaintMenuTest, CellsLeaveTwoPixelGaps) {
  struct Case {
    bool vertical;
    int buttons;
    TRect rect;
    std::vector<TRect> cells;
  };
  const Case cases[] = {
      {false,
       3,
       TRect(0, 0, 300, 64),
       {TRect(0, 0, 98, 64), TRect(100, 0, 198, 64), TRect(200, 0, 300, 64)}},
      {true, 2, TRect(0, 0, 40, 100), {TRect(0, 0, 40, 48), TRect(0, 50, 40, 100)}},
      {false, 1, TRect(0, 0, 50, 20), {TRect(0, 0, 50, 20)}},
  };
  for (const Case& c : cases) {
    // Buttons and orientation are reset for each case, so no cell from an earlier case carries
    // over into the next.
    menu->ClearButtons();
    menu->SetVerticalLayout(c.vertical);
    for (int i = 0; i < c.buttons; ++i) menu->AddButton(i, L"");
    EXPECT_EQ(menu->CellRects(c.rect), c.cells) << c.buttons;
  }
}

TEST_F(PaintMenuTest, ColourPriorityAndGaps) {
  // With an 8 px thumb, samples at y = 60 show the thumb colours and samples at y = 10 show the
  // cell background.
  menu->SetThumbSize(8);
  menu->AddButton(10, L"");
  menu->AddButton(11, L"");
  menu->AddButton(12, L"")->Enabled = false;
  menu->SetActiveButtonID(11);
  // Hovering the disabled button changes nothing of its colours.
  MoveTo(250, 10);
  EXPECT_EQ(menu->HoverButtonID(), 12);
  EXPECT_EQ(Pixel(50, 10), theme.Q(ButtonMenuBg));
  EXPECT_EQ(Pixel(50, 60), theme.Q(ButtonMenuThumb));
  EXPECT_EQ(Pixel(150, 10), theme.Q(ButtonMenuActiveBg));
  EXPECT_EQ(Pixel(150, 60), theme.Q(ButtonMenuActiveThumb));
  EXPECT_EQ(Pixel(250, 10), theme.Q(ButtonMenuDisabledBg));
  EXPECT_EQ(Pixel(250, 60), theme.Q(ButtonMenuDisabledThumb));
  // x = 99 falls in the 98..100 gap, which keeps the plain menu background.
  EXPECT_EQ(Pixel(99, 10), theme.Q(ButtonMenuBg)) << "gap";
  EXPECT_EQ(box->cursor().shape(), Qt::ArrowCursor);

  // Moving onto the enabled button 10 gives it the hover colours and switches the cursor to the
  // pointing hand.
  MoveTo(50, 10);
  EXPECT_EQ(Pixel(50, 10), theme.Q(ButtonMenuHoverBg));
  EXPECT_EQ(Pixel(50, 60), theme.Q(ButtonMenuHoverThumb));
  EXPECT_EQ(box->cursor().shape(), Qt::PointingHandCursor);

  // Without AllowDown the active colours show only while the button is held.
  menu->SetAllowDown(false);
  EXPECT_EQ(Pixel(150, 10), theme.Q(ButtonMenuBg));
  MoveTo(150, 10);
  EXPECT_EQ(Pixel(150, 10), theme.Q(ButtonMenuHoverBg));
  Press(box, QPoint(150, 10));
  EXPECT_EQ(Pixel(150, 10), theme.Q(ButtonMenuActiveBg));
  // While the button is held, only the background takes the active colour; the thumb keeps the
  // hover colour.
  EXPECT_EQ(Pixel(150, 60), theme.Q(ButtonMenuHoverThumb));
}

TEST_F(PaintMenuTest, PressActivatesTheLastHoveredButton) {
  menu->AddButton(1, L"A");
  menu->AddButton(2, L"B")->Enabled = false;
  menu->AddButton(3, L"C");
  // A press while nothing is hovered leaves the active id at -1.
  MoveTo(99, 10);  // a gap, nothing hovered yet
  Press(box, QPoint(99, 10));
  EXPECT_EQ(menu->ActiveButtonID(), -1);

  MoveTo(150, 10);
  Press(box, QPoint(150, 10));
  EXPECT_EQ(menu->ActiveButtonID(), 2) << "a disabled hovered button still becomes active";
  Release(box, QPoint(150, 10));

  // The hover id survives a move into the gap.
  MoveTo(199, 10);
  Press(box, QPoint(199, 10));
  EXPECT_EQ(menu->ActiveButtonID(), 2);
  Leave(box);
  EXPECT_EQ(menu->HoverButtonID(), -1);
}

// Both handlers are set on the host before the menu takes it over. The menu's own slot runs first,
// then the form's handler with the menu as Sender. The form's handler is restored when the menu is
// destroyed.
TEST_F(PaintMenuTest, FormHandlersRunAfterTheControlWithItAsSender) {
  TForm other;
  auto* host = new TPaintBox(&other);
  host->SetBounds(0, 0, 100, 20);
  int downs = 0;
  TObject* sender = nullptr;
  int activeSeen = 0;
  std::unique_ptr<TPaintMenu> m;
  host->OnMouseDown = [&](TObject* s, TMouseButton, TShiftState, int, int) {
    ++downs;
    sender = s;
    // The value recorded here shows whether the press was already handled by the time the form's
    // handler runs.
    activeSeen = m->ActiveButtonID();
  };
  // Drawing on the host canvas inside OnPaint ends up in the menu's buffer, as the red pixel at
  // (0, 0) confirms.
  host->OnPaint = [&](TObject*) {
    // Draws over the control, on its buffer.
    host->Canvas()->Brush.Color = clRed;
    host->Canvas()->FillRect(TRect(0, 0, 2, 2));
  };
  m = std::make_unique<TPaintMenu>(host, &theme);
  m->AddButton(7, L"");
  Move(host, QPoint(50, 10));
  Press(host, QPoint(50, 10));
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(sender, static_cast<TObject*>(m.get()));
  EXPECT_EQ(activeSeen, 7) << "the control's slot runs first";
  EXPECT_EQ(m->Buffer().pixelColor(0, 0), QColor(Qt::red));
  m.reset();
  EXPECT_TRUE(static_cast<bool>(host->OnMouseDown)) << "the form's handler is given back";
}

// RenderCount counts renders of the buffer. PaintCount counts the box's paint events. Ten moves
// queued before Pump merge into a single paint.
TEST_F(PaintMenuTest, PaintCounting) {
  for (int i = 0; i < 3; ++i) menu->AddButton(i, L"x");
  form.Show();
  Pump();
  int renders = menu->RenderCount();
  MoveTo(10, 10);
  EXPECT_EQ(menu->RenderCount(), renders + 1) << "one move, one render";

  Pump();
  const int paints = box->PaintCount();
  for (int i = 0; i < 10; ++i) MoveTo(10 + i, 10);
  Pump();
  EXPECT_EQ(box->PaintCount(), paints + 1) << "ten moves before the loop runs, one paint";

  renders = menu->RenderCount();
  // The menu is already enabled, so this call changes nothing and must not render.
  menu->SetEnabled(true);
  EXPECT_EQ(menu->RenderCount(), renders) << "no change, no render";

  // Between LockPaint and UnlockPaint, the clear and 26 additions produce exactly one render,
  // which happens at unlock.
  menu->LockPaint();
  menu->ClearButtons();
  for (int i = 0; i < 26; ++i) menu->AddButton(i, std::wstring(1, wchar_t(L'A' + i)));
  menu->UnlockPaint();
  EXPECT_EQ(menu->RenderCount(), renders + 1);
  form.Hide();
}

// A 0 x 0 box still gets an 8 x 8 buffer. UpdateSize(3, 100) raises the width to that minimum of 8
// while keeping the height of 100, and it rejects negative sizes.
TEST(PaintControl, BadSizesStayUsable) {
  SaturatedTheme theme;
  TForm form;
  auto* box = new TPaintBox(&form);  // 0 x 0 until laid out
  box->SetBounds(0, 0, 0, 0);
  TPaintMenu menu(box, &theme);
  EXPECT_EQ(menu.Buffer().size(), QSize(8, 8));
  EXPECT_FALSE(menu.UpdateSize(-5, -5));
  EXPECT_TRUE(menu.UpdateSize(3, 100));
  EXPECT_EQ(menu.Buffer().size(), QSize(8, 100));
  menu.Repaint();  // no buttons: background only
  EXPECT_EQ(menu.Buffer().pixelColor(4, 50), theme.Q(ButtonMenuBg));
}

TEST(PaintControl, ImagesSitAboveTheCaption) {
  SaturatedTheme theme;
  TForm form;
  auto* box = new TPaintBox(&form);
  box->SetBounds(0, 0, 100, 64);
  TPaintMenu menu(box, &theme);
  // A thumb size of 0 leaves the whole cell height for the image and the caption.
  menu.SetThumbSize(0);
  QImage red(10, 10, QImage::Format_ARGB32);
  red.fill(Qt::red);
  menu.AddButton(1, L"")->Image = red;
  menu.AddButton(2, L"");  // no image: nothing drawn
  menu.Repaint();
  // Cell 0..48: x = (48 - 10) / 2 = 19, y = (64 - 26) / 2 = 19.
  EXPECT_EQ(menu.Buffer().pixelColor(19, 19), QColor(Qt::red));
  // The 10 x 10 image covers 19..28 in both directions, so 18 and 29 stay background. The second
  // button, at x = 70, has no image and shows only background.
  EXPECT_EQ(menu.Buffer().pixelColor(28, 28), QColor(Qt::red));
  EXPECT_EQ(menu.Buffer().pixelColor(18, 19), theme.Q(ButtonMenuBg));
  EXPECT_EQ(menu.Buffer().pixelColor(29, 29), theme.Q(ButtonMenuBg));
  EXPECT_EQ(menu.Buffer().pixelColor(70, 24), theme.Q(ButtonMenuBg));
}
