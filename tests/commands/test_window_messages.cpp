// The main window router's decisions that need no window: size changes,
// hand-over frames and the footer status after a listing.
#include <gtest/gtest.h>

#include "commands/WindowMessageRules.h"
#include "core/TextCodec.h"
#include "i18n/Formatting.h"

using namespace core;
using namespace i18n;
using namespace commands;

namespace {

// ScopedPerfCounterSource points the tracker at the manual clock, so the 60 ms gaps are exact. The
// restore 60 ms after a relayout is swallowed, and the next one 120 ms after that relayout goes
// through. Minimize never relayouts but requests a column fit with one warning. Only the first of
// two maximizes triggers a column fit, since the state did not change.
TEST(SizeMessages, RestoresAreDebouncedMaximizeAlwaysRelayoutsMinimizeOnlyChecksColumns) {
  ManualPerfCounter clock;
  ScopedPerfCounterSource scope(&clock);
  SizeMessageTracker tracker;
  clock.AdvanceMs(500);

  SizeMessages m = tracker.OnSize(kSizeRestored);
  EXPECT_TRUE(m.relayout);
  EXPECT_FALSE(m.columnFit);  // still restored
  clock.AdvanceMs(60);
  EXPECT_FALSE(tracker.OnSize(kSizeRestored).relayout);  // the pair gives one
  clock.AdvanceMs(60);
  EXPECT_TRUE(tracker.OnSize(kSizeRestored).relayout);

  m = tracker.OnSize(kSizeMinimized);
  EXPECT_FALSE(m.relayout);
  EXPECT_TRUE(m.columnFit);
  EXPECT_EQ(m.columnFitWarn, 1u);

  m = tracker.OnSize(kSizeMaximized);
  EXPECT_TRUE(m.relayout);
  EXPECT_TRUE(m.columnFit);
  m = tracker.OnSize(kSizeMaximized);
  EXPECT_TRUE(m.relayout);
  EXPECT_FALSE(m.columnFit);
}

// Ending a size-move always relayouts and fits the columns. The warning counts 1 only when the
// width differs from the previous call. A new tracker treats the first 800 as a change.
TEST(SizeMessages, SettlingWarnsOnlyWhenTheWidthChanged) {
  SizeMessageTracker tracker;
  SizeMessages m = tracker.OnExitSizeMove(800);
  EXPECT_TRUE(m.relayout);
  EXPECT_TRUE(m.columnFit);
  EXPECT_EQ(m.columnFitWarn, 1u);
  m = tracker.OnExitSizeMove(800);  // moved, not resized
  EXPECT_TRUE(m.relayout);
  EXPECT_TRUE(m.columnFit);
  EXPECT_EQ(m.columnFitWarn, 0u);
}

// Only frame kind 1 is decoded, and its bytes are read as UTF-16LE. An odd trailing byte is
// ignored. A payload with fewer than two bytes decodes to nothing.
TEST(HandOver, FramesAndWhatTheyCarry) {
  const std::string line = text::WideToUtf16LE(L"/usr/bin/quorvel \"/m/a b.flac\"");
  EXPECT_EQ(DecodeHandOver(1, line), std::optional<std::wstring>(L"/usr/bin/quorvel \"/m/a b.flac\""));
  EXPECT_EQ(DecodeHandOver(1, line + "x"),  // odd count: the last byte is dropped
            std::optional<std::wstring>(L"/usr/bin/quorvel \"/m/a b.flac\""));
  EXPECT_EQ(DecodeHandOver(2, line), std::nullopt);
  EXPECT_EQ(DecodeHandOver(0, line), std::nullopt);
  EXPECT_EQ(DecodeHandOver(1, ""), std::nullopt);
  EXPECT_EQ(DecodeHandOver(1, "x"), std::nullopt);
  // Characters beyond the BMP arrive as surrogate pairs and stay whole.
  EXPECT_EQ(DecodeHandOver(1, text::WideToUtf16LE(L"q \U0001F3B5")),
            std::optional<std::wstring>(L"q \U0001F3B5"));
}

// With the C locale, one file gives the singular form with a plain byte count. Three files use
// FormatByteSize, which shows 1 200 000 bytes in MB. Zero files and zero bytes give an empty
// status.
TEST(FolderListed, OneFileHasNoPluralS) {
  const QLocale c = QLocale::c();
  EXPECT_EQ(FolderListedStatus(1, 1000, c), L"1 file, 1000 B");
  const std::wstring three = FolderListedStatus(3, 1'200'000, c);
  EXPECT_EQ(three, L"3 files, " + FormatByteSize(1'200'000, c));
  EXPECT_NE(three.find(L"MB"), std::wstring::npos);

  EXPECT_EQ(FolderListedStatus(0, 0, c), L"");
}

}  // namespace
