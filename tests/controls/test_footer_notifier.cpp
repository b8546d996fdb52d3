// The footer line: kinds, prefixes, durations and what a clear restores,
// on a fake view and a timer fired by hand.
#include <gtest/gtest.h>

#include <vector>

#include "controls/FooterNotifier.h"

using namespace canvas;
using namespace controls;

namespace {

// Stores only what the notifier last set, so tests read the text, colours and clear button
// directly.
class FakeView : public FooterView {
 public:
  std::wstring Text() const override { return text; }
  void SetText(const std::wstring& t) override { text = t; }
  void SetColors(TColor t, TColor b) override {
    textColor = t;
    bgColor = b;
  }
  void SetClearButtonVisible(bool v) override { buttonVisible = v; }

  std::wstring text;
  TColor textColor = 0;
  TColor bgColor = 0;
  bool buttonVisible = false;
};

// Element n answers colour n, so a test reads the element back.
class ElementColors : public TColorSource {
 public:
  // Each element's colour is its own number, so TColor(FooterText) is exactly what the view
  // receives for that element.
  TColor GetColor(int element) const override { return TColor(element); }
  bool IsDefined(int) const override { return true; }
};

// Kept in the fixture, apart from the FakeTimer that the notifier owns, so tests still read and
// fire it. created counts the factory calls.
struct TimerState {
  bool active = false;
  int interval = 0;
  int created = 0;
  std::function<void()> tick;
};

class FakeTimer : public FooterTimer {
 public:
  explicit FakeTimer(TimerState& s) : s_(s) {}
  void Start(int ms) override {
    s_.active = true;
    s_.interval = ms;
  }
  void Stop() override { s_.active = false; }
  bool IsActive() const override { return s_.active; }

 private:
  TimerState& s_;
};

class Footer : public ::testing::Test {
 protected:
  Footer()
      : footer(view, colors, [this](std::function<void()> tick) {
          ++timer.created;
          timer.tick = std::move(tick);
          return std::make_unique<FakeTimer>(timer);
        }) {}

  // The timer's tick, as the event loop would deliver it.
  void Elapse() {
    // A tick only arrives while the timer runs, so firing an inactive timer fails the test.
    ASSERT_TRUE(timer.active);
    timer.tick();
  }

  FakeView view;
  ElementColors colors;
  TimerState timer;
  // Declared after view, colors and timer, which its constructor takes, so those members are built
  // first.
  FooterNotifier footer;
};

using namespace controls::footercolors;

TEST_F(Footer, ASuccessShowsInItsColoursForItsTimeThenTheStatusReturns) {
  // Duration -1 means untimed: no timer is started and no clear button is shown.
  footer.Show(kNotifyStatus, L"3 files, 1.2 MB", -1);
  EXPECT_FALSE(timer.active);
  EXPECT_FALSE(view.buttonVisible);
  EXPECT_EQ(view.textColor, TColor(FooterText));

  // Duration 0 takes the time from the text length: 25 characters give 2500 ms.
  footer.Show(kNotifySuccess, std::wstring(25, L'a'), 0);
  EXPECT_EQ(view.text, std::wstring(25, L'a'));
  EXPECT_EQ(view.textColor, TColor(NotifySuccessText));
  EXPECT_EQ(view.bgColor, TColor(NotifySuccessBg));
  EXPECT_TRUE(view.buttonVisible);
  EXPECT_EQ(timer.interval, 2500);

  Elapse();
  EXPECT_EQ(view.text, L"3 files, 1.2 MB");
  EXPECT_EQ(view.textColor, TColor(FooterText));
  EXPECT_EQ(view.bgColor, TColor(FooterBg));
  EXPECT_FALSE(view.buttonVisible);
  EXPECT_FALSE(timer.active);
  // A single timer was created for the single timed show.
  EXPECT_EQ(timer.created, 1);
}

TEST(FooterTables, KindsPrefixesAndDurations) {
  struct Case {
    std::int32_t kind;
    int text, bg;
    const wchar_t* prefix;
  } cases[] = {
      {0, FooterText, FooterBg, L""},
      {1, NotifySuccessText, NotifySuccessBg, L""},
      {2, NotifyNoticeText, NotifyNoticeBg, L""},
      {3, NotifyWarningText, NotifyWarningBg, L"Warning: "},
      {4, NotifyErrorText, NotifyErrorBg, L"Error: "},
      {5, NotifySuccessText, NotifySuccessBg, L""},
      {6, NotifyNoticeText, NotifyNoticeBg, L""},
      {7, NotifyWarningText, NotifyWarningBg, L""},
      {8, NotifyErrorText, NotifyErrorBg, L""},
      {9, FooterText, FooterBg, L""},
      {-1, FooterText, FooterBg, L""},
  };
  // Kinds 5 to 8 reuse the colours of 1 to 4 without the prefixes, and 0, 9 and -1 fall back to
  // the footer colours.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(FooterColorsForKind(c.kind).text, c.text);
    EXPECT_EQ(FooterColorsForKind(c.kind).background, c.bg);
    EXPECT_EQ(FooterPrefixForKind(c.kind), c.prefix);
  }
  // The duration steps up with length: up to 29 characters 2500 ms, 30 gives 3000, 47 gives 4000.
  EXPECT_EQ(FooterDurationForText(L""), 2500);
  EXPECT_EQ(FooterDurationForText(std::wstring(29, L'x')), 2500);
  EXPECT_EQ(FooterDurationForText(std::wstring(30, L'x')), 3000);
  EXPECT_EQ(FooterDurationForText(std::wstring(47, L'x')), 4000);
}

TEST_F(Footer, ThePrefixIsShownButNotTimed) {
  footer.Show(kNotifyWarning, std::wstring(47, L'w'), 0);
  EXPECT_EQ(view.text, L"Warning: " + std::wstring(47, L'w'));
  // 4000 ms matches the 47 given characters alone; the 9-character prefix is not counted.
  EXPECT_EQ(timer.interval, 4000);
  footer.Show(kNotifyError, L"disk full", 0);
  EXPECT_EQ(view.text, L"Error: disk full");
  EXPECT_EQ(timer.interval, 2500);
}

TEST_F(Footer, WithoutAStatusDuringAWarningTheOlderStatusReturns) {
  footer.Show(kNotifyStatus, L"before", -1);
  footer.Show(kNotifyWarning, L"careful", 3000);
  footer.Show(kNotifyStatus, L"timed", 0);  // its time passes under the warning
  EXPECT_EQ(view.text, L"Warning: careful");
  // When the warning's timer ends, the untimed status from before it returns; the timed status
  // expired unseen.
  Elapse();
  EXPECT_EQ(view.text, L"before");
  // Once the warning is gone a status shows again.
  footer.Show(kNotifyStatus, L"after", -1);
  EXPECT_EQ(view.text, L"after");
}

// The list changed under a notice: when the notice ends the line shows the
// newest status sent meanwhile, not the one the notice covered; also after
// a notice over a notice, and when the newest status is empty.
TEST_F(Footer, AStatusSentDuringANoticeShowsWhenTheNoticeEnds) {
  struct Case {
    const char* name;
    std::vector<std::wstring> during;  // statuses until replaced, sent under the notice
    bool secondNotice;
    std::wstring after;
  } cases[] = {
      {"one status", {L"1 file, 1 KB"}, false, L"1 file, 1 KB"},
      {"the newest wins", {L"3 files, 2 KB", L"1 file, 1 KB"}, false, L"1 file, 1 KB"},
      {"an empty folder", {L""}, false, L""},
      {"over a second notice", {L"1 file, 1 KB"}, true, L"1 file, 1 KB"},
      {"none", {}, false, L"2 files, 1.8 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts from the same untimed status followed by a success notice.
    footer.Show(kNotifyStatus, L"2 files, 1.8 MB", -1);
    footer.Show(kNotifySuccess, L"Cut to the clipboard.", 1500);
    for (const std::wstring& status : c.during) {
      footer.Show(kNotifyStatus, status, -1);
      // A status sent under a notice is stored but not shown.
      EXPECT_EQ(view.text, L"Cut to the clipboard.");
    }
    if (c.secondNotice) footer.Show(kNotifyNotice, L"again", 1500);
    Elapse();
    EXPECT_EQ(view.text, c.after);
    EXPECT_EQ(view.textColor, TColor(FooterText));
    EXPECT_FALSE(view.buttonVisible);
    // Nothing waits any longer: the next notice puts back this line.
    footer.Show(kNotifyNotice, L"later", 1500);
    Elapse();
    EXPECT_EQ(view.text, c.after);
  }
}

// A second notice replaces the first, and when it ends the line is empty rather than showing the
// earlier status.
TEST_F(Footer, ANoticeOverANoticeClearsToAnEmptyLine) {
  footer.Show(kNotifyStatus, L"status", -1);
  footer.Show(kNotifySuccess, L"one", 0);
  footer.Show(kNotifyNotice, L"two", 0);
  Elapse();
  EXPECT_EQ(view.text, L"");
  EXPECT_EQ(view.textColor, TColor(FooterText));
}

TEST_F(Footer, StatusDurationsAndTheClearButton) {
  footer.Show(kNotifyStatus, L"kept", -1);
  footer.Show(kNotifyStatus, L"short", 0);
  EXPECT_TRUE(view.buttonVisible);  // a timed status can be cleared
  EXPECT_EQ(timer.interval, 2500);
  Elapse();
  EXPECT_EQ(view.text, L"kept");

  // Kind 8: error colours, no prefix, clear button; clearing twice empties.
  footer.Show(kNotifyErrorColours, L"plain", -1);
  EXPECT_EQ(view.text, L"plain");
  EXPECT_EQ(view.textColor, TColor(NotifyErrorText));
  EXPECT_TRUE(view.buttonVisible);
  EXPECT_FALSE(timer.active);
  // The first Clear drops the error-coloured line and brings back the kept status; the second
  // Clear empties the line.
  footer.Clear();
  EXPECT_EQ(view.text, L"kept");
  footer.Clear();
  EXPECT_EQ(view.text, L"");

  footer.ClearStatus();
  EXPECT_EQ(view.text, L"");
  // ClearStatus leaves an empty line, hides the button and stops the timer.
  EXPECT_FALSE(view.buttonVisible);
  EXPECT_FALSE(timer.active);
}

TEST_F(Footer, ANewNoticeRestartsTheTimer) {
  footer.Show(kNotifySuccess, L"first", 5000);
  footer.Show(kNotifySuccess, L"second", 1500);
  EXPECT_TRUE(timer.active);
  // The second notice restarts the timer with its own 1500 ms.
  EXPECT_EQ(timer.interval, 1500);
  footer.Show(kNotifyNotice, L"forever", -1);
  // An untimed notice stops the running timer yet still shows the clear button.
  EXPECT_FALSE(timer.active);
  EXPECT_TRUE(view.buttonVisible);
}

}  // namespace
