// The action processor's implied parameters and the transport panel's
// rules, without a window.
#include <gtest/gtest.h>

#include <cmath>

#include "commands/ImpliedParams.h"
#include "commands/TransportModes.h"

using namespace config;
using namespace commands;

namespace {

// Builds a queued item with state 1 and the given parameters in order. A later key overrides an
// earlier one, and the list stops at the first end marker.
ActItem Item(std::int32_t id, std::initializer_list<FlexibleParm> parms = {}) {
  ActItem item;
  item.id = id;
  item.state = 1;
  AppendFlexibleParms(item.params, parms);
  return item;
}

// Spot checks only: 0, negatives, 28, 43 to 48, 56 and 1000 are never dispatched, while the
// sampled ids from 1 to 55 are.
TEST(ImpliedParams, OnlyTheRunnableIdsAreDispatched) {
  for (std::int32_t id : {0, -1, 28, 43, 44, 45, 46, 47, 48, 56, 1000})
    EXPECT_FALSE(IsDispatchedAction(id)) << id;
  for (std::int32_t id : {1, 6, 13, 27, 29, 42, 49, 52, 55}) EXPECT_TRUE(IsDispatchedAction(id)) << id;
}

// Ids 18, 31, 38 and 49 to 55 skip the action-flags step. The other sampled ids call it.
TEST(ImpliedParams, ActionFlagsIsSkippedForTheDocumentedTypes) {
  for (std::int32_t id : {18, 31, 38, 49, 50, 51, 52, 53, 54, 55})
    EXPECT_FALSE(CallsActionFlags(id)) << id;
  for (std::int32_t id : {1, 3, 6, 11, 14, 19, 22, 25, 30, 32, 37, 39, 42})
    EXPECT_TRUE(CallsActionFlags(id)) << id;
}

// The written step replaces whatever amount the producer gave, while the
// producer's own flag bits survive next to the written one.
TEST(ImpliedParams, SeekStepsReplaceKey3AndKeepTheProducersBits) {
  struct Case {
    std::int32_t id;
    double step;
  };
  // Ids 14 to 17 write steps of +0.05, +0.25, -0.05 and -0.25. Each overwrites the producer's 0.9,
  // and the relative flag is ORed onto the producer's from-controller bit, not written over it.
  for (Case c : {Case{14, 0.05}, Case{15, 0.25}, Case{16, -0.05}, Case{17, -0.25}}) {
    ActItem item = Item(c.id, {FlexibleFloat(kActParamSeek, 0.9f),
                               FlexibleInt32(kActParamFlags, kActFlagFromController)});
    WriteImpliedParams(item);
    EXPECT_NEAR(ActionSeekAmount(item), c.step, 1e-6) << c.id;
    EXPECT_EQ(ActionFlagBits(item), kActFlagFromController | kActFlagRelative) << c.id;
  }
}

// Each row is an id queued with no producer parameters, plus the flags, follow-up and volume
// amount that WriteImpliedParams fills in. For example, 20 and 21 write flag 0x10 with volume
// steps of +0.035 and -0.035. Id 10 writes follow-up 7, 11 writes 6 and 12 writes 4. Every row
// gets the 250 ms default fade.
TEST(ImpliedParams, TableOfWrittenKeys) {
  struct Case {
    std::int32_t id;
    std::int32_t flags;
    std::int32_t followUp;
    float volume;
  };
  const Case cases[] = {
      {3, 1, 0, kActDefaultVolume},       {4, 2, 0, kActDefaultVolume},
      {5, 4, 0, kActDefaultVolume},       {7, 0x10000000, 0, kActDefaultVolume},
      {10, 0, 7, kActDefaultVolume},      {11, 0, 6, kActDefaultVolume},
      {12, 0, 4, kActDefaultVolume},      {20, 0x10, 0, 0.035f},
      {21, 0x10, 0, -0.035f},             {22, 1, 0, kActDefaultVolume},
      {24, 4, 0, kActDefaultVolume},      {26, 2, 0, kActDefaultVolume},
      {30, 1, 0, kActDefaultVolume},      {32, 0x10000, 0, kActDefaultVolume},
      {34, 0x10000, 0, kActDefaultVolume}, {35, 0, 0, kActDefaultVolume},
      {39, 0x10000, 0, kActDefaultVolume}, {41, 0, 0, kActDefaultVolume},
      {49, 2, 0, kActDefaultVolume},      {50, 1, 0, kActDefaultVolume},
      {51, 4, 0, kActDefaultVolume},      {9, 0, 0, kActDefaultVolume},
  };
  for (const Case& c : cases) {
    ActItem item = Item(c.id);
    WriteImpliedParams(item);
    EXPECT_EQ(ActionFlagBits(item), c.flags) << c.id;
    EXPECT_EQ(ActionFollowUp(item), c.followUp) << c.id;
    EXPECT_FLOAT_EQ(ActionVolumeAmount(item), c.volume) << c.id;
    EXPECT_EQ(ActionFadeMs(item), 250) << c.id;
  }
  // A producer's fade length and follow-up for a plain fade-out stay.
  ActItem fade = Item(9, {FlexibleInt32(kActParamFadeMs, 8000), FlexibleInt32(kActParamFollowUp, 4)});
  WriteImpliedParams(fade);
  EXPECT_EQ(ActionFadeMs(fade), 8000);
  EXPECT_EQ(ActionFollowUp(fade), 4);
  // 11 always stops after its fade, whatever follow-up was asked.
  ActItem stop = Item(11, {FlexibleInt32(kActParamFollowUp, 4)});
  WriteImpliedParams(stop);
  EXPECT_EQ(ActionFollowUp(stop), 6);
}

// ResolveSwitch returns the new on/off value from the flags and the current state. Toggle inverts
// the current state, the on and off flags force their value, and no flag at all turns it on.
TEST(ImpliedParams, SwitchesResolveAgainstTheCurrentState) {
  EXPECT_TRUE(ResolveSwitch(kActFlagToggle, false));
  EXPECT_FALSE(ResolveSwitch(kActFlagToggle, true));
  EXPECT_TRUE(ResolveSwitch(kActFlagOn, true));
  EXPECT_FALSE(ResolveSwitch(kActFlagOff, false));
  EXPECT_TRUE(ResolveSwitch(0, false));  // plain 29 switches stop mode on
}

TEST(ImpliedParams, VolumeStaysInItsRange) {
  EXPECT_FLOAT_EQ(NextUserVolume(1.0f, 0.035f, true), 1.0f);
  EXPECT_FLOAT_EQ(NextUserVolume(0.0f, -0.035f, true), 0.0f);
  EXPECT_FLOAT_EQ(NextUserVolume(0.5f, 5.0f, true), 1.0f);
  EXPECT_FLOAT_EQ(NextUserVolume(0.5f, 1.7f, false), 1.0f);
  EXPECT_FLOAT_EQ(NextUserVolume(0.5f, -0.2f, false), 0.0f);
  EXPECT_FLOAT_EQ(NextUserVolume(0.4f, NAN, false), 0.4f);
}

// With playMode 1 the state is kept unless its top bit 0x80000000 is set; then the low part is
// replaced and the top bit kept (0x80000001 becomes 0x80000014). With playMode 0 the low part
// always becomes 0x14 with the top bit kept, and the next file starts only when stopMode is 0.
// RandomSeekFraction divides by one million: 999999 gives 0.999999.
TEST(ImpliedParams, AdvanceAtTheEndOfAFile) {
  struct Case {
    std::uint32_t state;
    int playMode, stopMode;
    std::uint32_t want;
    bool next;
  };
  const Case cases[] = {
      {0x1, 1, 0, 0x1, false},                       // loop: still playing
      {0x1, 1, 1, 0x1, false},
      {0x80000001u, 1, 0, 0x80000014u, false},       // loop with an error
      {0x1, 0, 1, 0x14, false},                      // stop mode: stopped, ended
      {0x1, 0, 0, 0x14, true},
      {0x80000000u, 0, 0, 0x80000014u, true},
  };
  for (const Case& c : cases) {
    const AdvanceOutcome o = DecideAdvance(c.state, c.playMode, c.stopMode);
    EXPECT_EQ(o.state, c.want) << std::hex << c.state;
    EXPECT_EQ(o.startNext, c.next) << std::hex << c.state;
  }
  EXPECT_DOUBLE_EQ(RandomSeekFraction(999999), 0.999999);
  EXPECT_DOUBLE_EQ(RandomSeekFraction(0), 0.0);
}

// In every row, a negative input folds to 1 (2 for the A-B state), an input past the range folds
// to 0, and an in-range value is returned unchanged.
TEST(TransportModes, SettersFoldOutOfRangeValues) {
  struct Case {
    int (*fold)(int);
    int in, want;
  };
  const Case cases[] = {
      {FoldAdvanceMode, -1, 1}, {FoldAdvanceMode, 2, 0}, {FoldAdvanceMode, 1, 1},
      {FoldStopMode, -5, 1},    {FoldStopMode, 2, 0},    {FoldStopMode, 0, 0},
      {FoldPlayMode, -1, 1},    {FoldPlayMode, 7, 0},    {FoldRepeatMode, -1, 1},
      {FoldRepeatMode, 3, 0},   {FoldABState, -1, 2},    {FoldABState, 3, 0},
      {FoldABState, 2, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(c.fold(c.in), c.want) << c.in;
}

// While playing, the state cycles 0, 1, 2, 0 without warning. While stopped, a press in state 1
// clears the state and raises warnStopped. With no channel, state 2 clears. The blink glyph for
// state 2 depends on the blink phase; state 1 gives the same glyph in the phase shown.
TEST(TransportModes, ABButtonSteps) {
  // Playing: three presses set, set, clear.
  int state = 0;
  for (int want : {1, 2, 0}) {
    const ABPress p = PressABRepeat(state, ABChannel::kActive);
    EXPECT_EQ(p.state, want);
    EXPECT_FALSE(p.warnStopped);
    state = p.state;
  }
  // Stopped: the first press sets the start, the second warns and clears.
  EXPECT_EQ(PressABRepeat(0, ABChannel::kStopped).state, 1);
  const ABPress warn = PressABRepeat(1, ABChannel::kStopped);
  EXPECT_EQ(warn.state, 0);
  EXPECT_TRUE(warn.warnStopped);
  EXPECT_EQ(PressABRepeat(2, ABChannel::kNone).state, 0);

  EXPECT_EQ(ABStateGlyph(2), 1092);
  EXPECT_EQ(ABBlinkGlyph(1, true), 1091);
  EXPECT_EQ(ABBlinkGlyph(2, true), 1092);
  EXPECT_EQ(ABBlinkGlyph(2, false), 1093);
  EXPECT_EQ(AdvanceModeGlyph(1), 1051);
  EXPECT_STREQ(ABStateHint(2), L"Click to clear A-B repeat");
}

// Previous and next depend on the advance mode: mode 0 gives ids 33 and 32, and mode 1 gives 34
// for both, with flags 0x20000. Stop and fade-stop share id 11 and differ only in fade length, 0
// against 8000 ms. Pause carries -1.
TEST(TransportModes, ButtonsQueueTheirActions) {
  struct Case {
    TransportButton button;
    int advanceMode;
    int id, flags, fadeMs;
  };
  const Case cases[] = {
      {TransportButton::kPrevious, 0, 33, 0, 0},  {TransportButton::kNext, 0, 32, 0, 0},
      {TransportButton::kPrevious, 1, 34, 0x20000, 0},
      {TransportButton::kNext, 1, 34, 0x20000, 0}, {TransportButton::kPlay, 1, 1, 0, 0},
      {TransportButton::kPause, 0, 3, 0, -1},     {TransportButton::kStop, 0, 11, 0, 0},
      {TransportButton::kFadeStop, 0, 11, 0, 8000},
      {TransportButton::kPreviousFolder, 0, 40, 0, 0},
      {TransportButton::kNextFolder, 0, 39, 0, 0},
  };
  for (const Case& c : cases) {
    const ButtonAction a = TransportButtonAction(c.button, c.advanceMode);
    EXPECT_EQ(a.id, c.id) << int(c.button);
    EXPECT_EQ(a.flags, c.flags) << int(c.button);
    EXPECT_EQ(a.fadeMs, c.fadeMs) << int(c.button);
  }
}

// The caption prints the stored fraction as a percentage, and any negative value reads as none.
// FoldUserVolume clamps into [0, 1].
TEST(TransportModes, UserVolumeCaptionAndStoredValue) {
  EXPECT_EQ(RestoreVolumeCaption(0.75), L"Restore (75%)");
  EXPECT_EQ(RestoreVolumeCaption(-1.0), L"Restore (none)");
  EXPECT_DOUBLE_EQ(FoldUserVolume(1.5), 1.0);
  EXPECT_DOUBLE_EQ(FoldUserVolume(-0.5), 0.0);  // 0: the key is deleted
}

}  // namespace
