/*
 * Checks the texts built for menus and dialogs and the taskbar progress decisions. Each is a pure
 * function called with fixed inputs, and its result is compared with an exact wide string or a
 * state constant.
 */
#include <gtest/gtest.h>

#include "mainwin/MenuTexts.h"
#include "mainwin/TaskbarState.h"
#include "support/TestSupport.h"

namespace {

// The query part of the address is cut before it is shown. The first call drops everything from
// the question mark on, while an address without one appears whole inside the same fixed header
// and question.
TEST(MenuTexts, LinkConfirmationShowsTheAddressUpToTheQuery) {
  const std::wstring head =
      L"The link you clicked requires Quorvel to open your web browser.\n"
      L"None of your personal information is transmitted.\n\n";
  EXPECT_EQ(mainwin::LinkConfirmationText(L"https://example.org/news/?app=1"),
            head + L"https://example.org/news/\n\nIs that okay with you?");
  EXPECT_EQ(mainwin::LinkConfirmationText(L"https://example.org/plain"),
            head + L"https://example.org/plain\n\nIs that okay with you?");
}

TEST(MenuTexts, CacheSizeInMegabytesWithOneDecimalInEveryLocale) {
  const std::wstring want =
      L"Do you want to clear the waveform cache now?\nThis will free up 12.3 MB of space.";
  // 12345678 bytes divided by 1,000,000 is 12.345678, shown with one decimal as 12.3; zero bytes
  // still prints 0.0.
  EXPECT_EQ(mainwin::ClearCacheQuestion(12345678), want);
  EXPECT_EQ(mainwin::ClearCacheQuestion(0),
            L"Do you want to clear the waveform cache now?\nThis will free up 0.0 MB of space.");
  // With a German locale active, the decimal separator must stay a point, so the same text is
  // expected.
  testsupport::GermanLocale german;
  EXPECT_EQ(mainwin::ClearCacheQuestion(12345678), want);
}

TEST(MenuTexts, SleepMethodCaptions) {
  EXPECT_EQ(mainwin::SleepMethodMenuCaption(1), L"Stop ...");
  EXPECT_EQ(mainwin::SleepMethodMenuCaption(4), L"Hibernate ...");
  EXPECT_EQ(mainwin::SleepMethodMenuCaption(7), L"Lock ...");
  // Codes without a caption, such as 0 and 99, give an empty string.
  EXPECT_EQ(mainwin::SleepMethodMenuCaption(0), L"");
  EXPECT_EQ(mainwin::SleepMethodMenuCaption(99), L"");
}

TEST(TaskbarState, ShownOnlyOutsideTheVisibleForegroundAndErrorWins) {
  // Progress is hidden only when both arguments are true; either one false shows it.
  EXPECT_FALSE(mainwin::IsTaskbarProgressShown(true, true));
  EXPECT_TRUE(mainwin::IsTaskbarProgressShown(true, false));
  EXPECT_TRUE(mainwin::IsTaskbarProgressShown(false, true));

  struct Case {
    bool shown;
    std::uint32_t state;
    int want;
  };
  const Case cases[] = {
      {false, 0x40000004 | 1, mainwin::kTaskbarNoProgress},  // in front: nothing, whatever plays
      {true, 0x40000004 | 1, mainwin::kTaskbarNormal},
      {true, 0x40000004 | 2, mainwin::kTaskbarPaused},
      {true, 0x80000000u | 2, mainwin::kTaskbarError},  // error carries the paused bit
      {true, 0x10000000, mainwin::kTaskbarNoProgress},  // idle
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mainwin::TaskbarProgressState(c.shown, c.state), c.want) << std::hex << c.state;
  }
}

}  // namespace
