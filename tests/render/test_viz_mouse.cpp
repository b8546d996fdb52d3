// The visualisation's mouse rules as the commands they give: seeking,
// markers, pause and stop, the selection, the hidden pointer, the donation
// watermark and the hover timeout on a fake clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/Timers.h"
#include "render/Theme.h"
#include "render/VizMouse.h"
#include "render/VizResize.h"
#include "render/VizSettings.h"

using namespace core;
using namespace render;

namespace {

VizCommand C(VizCmdKind kind, double position = 0.0) {
  VizCommand c{kind};
  c.position = position;
  return c;
}

bool Has(const VizCommands& cmds, VizCmdKind kind) {
  for (const VizCommand& c : cmds)
    if (c.kind == kind) return true;
  return false;
}

class VizMouseTest : public ::testing::Test {
 protected:
  VizMouseTest() : scope(&clock) { ctx.width = 200; }
  ManualPerfCounter clock;
  ScopedPerfCounterSource scope;
  VizMouse mouse;
  VizMouseContext ctx;
  VizModifiers none;
};

TEST_F(VizMouseTest, LeftClickSeeksOrRestartsThere) {
  EXPECT_EQ(mouse.Down(VizButton::kLeft, none, 150, 10, ctx),
            (VizCommands{C(VizCmdKind::kSeekOrPlay, 0.75), C(VizCmdKind::kComposeNow)}));
  // A view without width has no position: nothing is sought.
  ctx.width = 0;
  EXPECT_TRUE(mouse.Down(VizButton::kLeft, none, 150, 10, ctx).empty());
}

VizCursor CursorOf(const VizCommands& cmds) {
  for (const VizCommand& c : cmds)
    if (c.kind == VizCmdKind::kSetCursor) return c.cursor;
  return VizCursor::kDefault;
}

TEST_F(VizMouseTest, ASelectionLineUnderThePointerIsTheHoveredHandle) {
  ctx.selectionStart = 0.25;  // column 50
  ctx.selectionEnd = 0.75;    // column 150
  const VizModifiers ctrl{false, true, false};
  struct Case {
    int x;
    VizModifiers mods;
    int handle;
  } cases[] = {{50, none, 2}, {47, none, 2}, {53, none, 2}, {54, none, 0}, {46, none, 0},
               {151, none, 3}, {100, none, 0}, {50, ctrl, 0}};
  for (const Case& c : cases) {
    const VizCommands cmds = mouse.Move(c.x, 10, c.mods, ctx);
    EXPECT_EQ(mouse.HoveredHandle(), c.handle) << c.x;
    if (c.handle != 0) {
      EXPECT_EQ(CursorOf(cmds), VizCursor::kSizeHorizontal) << c.x;
    }
  }
  // An end still awaited (0) has no handle at the left edge.
  ctx.selectionEnd = 0.0;
  mouse.Move(1, 10, none, ctx);
  EXPECT_EQ(mouse.HoveredHandle(), 0);
  // Without a selection nothing is a handle.
  ctx.selectionStart = ctx.selectionEnd = -1.0;
  mouse.Move(50, 10, none, ctx);
  EXPECT_EQ(mouse.HoveredHandle(), 0);
}

TEST_F(VizMouseTest, AHoveredHandleIsGrabbedAndHeldUntilTheButtonGoesUp) {
  ctx.selectionStart = 0.25;
  ctx.selectionEnd = 0.75;
  mouse.Move(150, 10, none, ctx);
  EXPECT_EQ(mouse.Down(VizButton::kLeft, none, 150, 10, ctx),
            (VizCommands{C(VizCmdKind::kBeginDragEnd), C(VizCmdKind::kComposeNow)}));
  // Dragged away, it stays the hovered handle; nothing seeks.
  mouse.Move(100, 10, none, ctx);
  EXPECT_EQ(mouse.HoveredHandle(), 3);
  EXPECT_EQ(mouse.Up(VizButton::kLeft, none, 100, 10, ctx),
            VizCommands{C(VizCmdKind::kComposeNow)});
  mouse.Move(101, 10, none, ctx);
  EXPECT_EQ(mouse.HoveredHandle(), 0);
  // The start handle the same way; leaving forgets it.
  mouse.Move(50, 10, none, ctx);
  EXPECT_EQ(mouse.Down(VizButton::kLeft, none, 50, 10, ctx).front().kind,
            VizCmdKind::kBeginDragStart);
  mouse.Up(VizButton::kLeft, none, 50, 10, ctx);
  mouse.Leave(ctx);
  EXPECT_EQ(mouse.HoveredHandle(), 0);
}

TEST_F(VizMouseTest, ModifiersInOrderAltCtrlShift) {
  const VizModifiers alt{true, true, false};
  const VizModifiers shift{false, false, true};
  EXPECT_TRUE(mouse.Down(VizButton::kLeft, alt, 50, 10, ctx).empty());
  EXPECT_TRUE(mouse.Down(VizButton::kLeft, shift, 50, 10, ctx).empty());
  EXPECT_TRUE(mouse.Down(VizButton::kMiddle, shift, 50, 10, ctx).empty());
  // Ctrl marks with the left and right buttons; with the middle one it only
  // redraws.
  EXPECT_EQ(mouse.Down(VizButton::kMiddle, {false, true, false}, 50, 10, ctx),
            VizCommands{C(VizCmdKind::kComposeNow)});
  EXPECT_EQ(mouse.Marker(0), 0.0);
}

TEST_F(VizMouseTest, RightButtonStopsOnReleaseAndShiftClears) {
  EXPECT_TRUE(mouse.Down(VizButton::kRight, none, 50, 10, ctx).empty());
  EXPECT_TRUE(mouse.Pressed());
  EXPECT_EQ(mouse.Up(VizButton::kRight, none, 50, 10, ctx),
            (VizCommands{C(VizCmdKind::kRampThenStop), C(VizCmdKind::kComposeNow)}));
  EXPECT_FALSE(mouse.Pressed());
  EXPECT_EQ(VizMouse::kStopRampMs, 55u);
  EXPECT_EQ(mouse.Up(VizButton::kRight, {false, false, true}, 50, 10, ctx),
            VizCommands{C(VizCmdKind::kClearSelection)});
  EXPECT_TRUE(mouse.Up(VizButton::kRight, {false, true, false}, 50, 10, ctx).empty());
  EXPECT_TRUE(mouse.Up(VizButton::kLeft, none, 50, 10, ctx).empty());
}

TEST_F(VizMouseTest, MiddleButtonPlaysWhenStoppedElsePauses) {
  ctx.streamStopped = true;
  EXPECT_EQ(mouse.Down(VizButton::kMiddle, none, 5, 5, ctx),
            VizCommands{C(VizCmdKind::kPlayFocusedFile)});
  ctx.streamStopped = false;
  EXPECT_EQ(mouse.Down(VizButton::kMiddle, none, 5, 5, ctx),
            VizCommands{C(VizCmdKind::kTogglePause)});
}

TEST_F(VizMouseTest, CtrlClicksSetMarkersAndTheSamePlaceResetsThem) {
  const VizModifiers ctrl{false, true, false};
  EXPECT_EQ(mouse.Down(VizButton::kLeft, ctrl, 50, 5, ctx),
            (VizCommands{C(VizCmdKind::kSeek, 0.25), C(VizCmdKind::kComposeNow)}));
  EXPECT_EQ(mouse.Marker(0), 0.25);
  EXPECT_EQ(mouse.Down(VizButton::kRight, ctrl, 50, 5, ctx),
            (VizCommands{C(VizCmdKind::kResetMarkers), C(VizCmdKind::kComposeNow)}));
  EXPECT_EQ(mouse.Marker(0), 0.0);
  EXPECT_EQ(mouse.Marker(1), 0.0);

  // Two markers make a band; a click inside it goes to the first marker.
  mouse.Down(VizButton::kLeft, ctrl, 150, 5, ctx);
  EXPECT_EQ(mouse.Down(VizButton::kRight, ctrl, 50, 5, ctx).front(), C(VizCmdKind::kSeek, 0.25));
  mouse.UpdateMarkerColumns(ctx.width);
  EXPECT_EQ(mouse.MarkerColumn(0), 50);
  EXPECT_EQ(mouse.MarkerColumn(1), 150);
  mouse.Move(100, 5, none, ctx);
  EXPECT_TRUE(mouse.BetweenMarkers());
  EXPECT_FALSE(mouse.HoverShown());  // no hover line inside the band
  EXPECT_EQ(mouse.Down(VizButton::kLeft, none, 100, 5, ctx).front(),
            C(VizCmdKind::kSeekOrPlay, 0.75));
  mouse.Move(180, 5, none, ctx);
  EXPECT_FALSE(mouse.BetweenMarkers());
}

TEST_F(VizMouseTest, HoverEndsTenSecondsAfterTheLastEvent) {
  mouse.Enter(10, 10, ctx);
  mouse.Move(20, 10, none, ctx);
  EXPECT_TRUE(mouse.HoverShown());
  EXPECT_EQ(mouse.HoverX(), 20);
  clock.AdvanceMs(9999);
  EXPECT_TRUE(mouse.HoverShown());
  mouse.Move(21, 10, none, ctx);  // any event restarts the timeout
  clock.AdvanceMs(9999);
  EXPECT_TRUE(mouse.HoverShown());
  clock.AdvanceMs(1);
  EXPECT_FALSE(mouse.HoverShown());
  mouse.Leave(ctx);
  EXPECT_FALSE(mouse.Hovering());
  EXPECT_EQ(mouse.HoverX(), -1);
}

TEST_F(VizMouseTest, HiddenPointerUntilLeave) {
  ctx.vizFlags = kVizHideMouse;
  EXPECT_TRUE(Has(mouse.Enter(0, 0, ctx), VizCmdKind::kHidePointer));
  // No move gives the pointer a shape again: not the arrow, not the hand
  // between the markers, not the resize cursor on a selection line.
  mouse.Down(VizButton::kLeft, {false, true, false}, 50, 5, ctx);
  mouse.Down(VizButton::kRight, {false, true, false}, 150, 5, ctx);
  mouse.UpdateMarkerColumns(ctx.width);
  ctx.selectionStart = 0.9;
  for (int x : {20, 100, 180})
    EXPECT_FALSE(Has(mouse.Move(x, 5, none, ctx), VizCmdKind::kSetCursor)) << x;
  int slot = Theme::kImageWatermarkRandom;
  ctx.watermarkSlot = &slot;
  EXPECT_FALSE(Has(mouse.Move(20, 5, none, ctx), VizCmdKind::kSetCursor));
  EXPECT_TRUE(Has(mouse.Leave(ctx), VizCmdKind::kShowPointer));
  EXPECT_TRUE(Has(mouse.Move(20, 5, none, ctx), VizCmdKind::kSetCursor));
  EXPECT_FALSE(Has(mouse.Leave(ctx), VizCmdKind::kShowPointer));
  ctx.vizFlags = 0;
  EXPECT_FALSE(Has(mouse.Enter(0, 0, ctx), VizCmdKind::kHidePointer));
}

TEST_F(VizMouseTest, MovePacesTheFrameOrTheAnalyzer) {
  ctx.vizType = vizWaveform;
  EXPECT_TRUE(Has(mouse.Move(1, 1, none, ctx), VizCmdKind::kCompose));
  ctx.vizType = vizAnalyzerLin;
  const VizCommands a = mouse.Move(1, 1, none, ctx);
  EXPECT_TRUE(Has(a, VizCmdKind::kRenderAnalyzer));
  EXPECT_FALSE(Has(a, VizCmdKind::kCompose));
}

TEST_F(VizMouseTest, TheRandomWatermarkIsALink) {
  int slot = Theme::kImageWatermarkRandom;
  ctx.watermarkSlot = &slot;
  const VizCommands move = mouse.Move(5, 5, none, ctx);
  ASSERT_EQ(move.size(), 1u);
  EXPECT_EQ(move.front().cursor, VizCursor::kHand);
  EXPECT_EQ(mouse.Down(VizButton::kLeft, none, 5, 5, ctx),
            VizCommands{C(VizCmdKind::kOpenDonatePage)});
  EXPECT_EQ(slot, Theme::kImageWatermarkRandomClick);
  // Once clicked it stays a link but opens nothing more.
  EXPECT_EQ(mouse.Down(VizButton::kLeft, none, 100, 5, ctx).front(),
            C(VizCmdKind::kSeekOrPlay, 0.5));
}

}  // namespace

namespace {

// The debug resize grows one pixel a step past the asked size, and stops
// when a step changes nothing or the step budget is spent.
TEST(VizResize, GrowsPastTheAskedSizeAndStopsWhenStuck) {
  int width = 100;
  EXPECT_EQ(GrowViewTo(120, [&] { return width; }, [&] { ++width; }), 21);
  EXPECT_EQ(width, 121);
  int capped = 100;  // the window cannot grow past 110
  EXPECT_EQ(GrowViewTo(500, [&] { return capped; }, [&] { capped = std::min(capped + 1, 110); }),
            11);
  int endless = 0;
  EXPECT_EQ(GrowViewTo(1 << 30, [&] { return endless; }, [&] { ++endless; }, 50), 50);
  int big = 300;
  EXPECT_EQ(GrowViewTo(200, [&] { return big; }, [&] { ++big; }), 0);
}

}  // namespace
