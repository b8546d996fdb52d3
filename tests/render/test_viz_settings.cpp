// The visualisation settings: type selection and cycling, zoom, the merge
// and mix buttons, and what a change asks of the main window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "i18n/Localization.h"
#include "render/VizSettings.h"
#include "support/TestSupport.h"

using namespace i18n;
using namespace render;

namespace {

// Type numbers as the button captions below show them: 1 is waveform, 2 events, 3 logarithmic
// analyzer and 4 linear analyzer. The second argument of SelectVizType tells whether events are
// available.
TEST(VizSettings, SelectAndCycleTypes) {
  VizSettings s;
  // Numbers outside the known types, here 0 and 7, fall back to the waveform.
  EXPECT_EQ(s.SelectVizType(0, true), vizWaveform);
  EXPECT_EQ(s.SelectVizType(7, true), vizWaveform);
  // Events asked for without a tracker file fall back to the waveform; with one they are kept.
  EXPECT_EQ(s.SelectVizType(2, false), vizWaveform);
  EXPECT_EQ(s.SelectVizType(2, true), vizEvents);

  // Cycling walks 1, 2, 3, 4 and wraps at both ends, stepping over events unless tracker is true.
  // Forward from 1 lands on 3 without a tracker and on 2 with one; backward from 1 wraps to 4.
  struct Case {
    int from;
    bool forward, tracker;
    int to;
  } cases[] = {
      {1, false, false, 4}, {4, true, false, 1}, {1, true, false, 3}, {3, false, false, 1},
      {1, true, true, 2},   {3, false, true, 2}, {2, true, true, 3},  {4, false, true, 3},
  };
  for (const Case& c : cases) {
    s.vizType = c.from;
    EXPECT_EQ(s.CycleVizType(c.forward, c.tracker), c.to)
        << c.from << (c.forward ? " forward" : " backward") << (c.tracker ? " tracker" : "");
    // CycleVizType stores its result in vizType as well as returning it.
    EXPECT_EQ(s.vizType, c.to);
  }
  // An unknown mode such as 5 falls back to grouping by track; 2 selects grouping by pitch.
  s.SetEventsMode(5);
  EXPECT_EQ(s.eventsMode, kEventsByTrack);
  s.SetEventsMode(2);
  EXPECT_EQ(s.eventsMode, kEventsByPitch);
}

// Zoom is clamped to 0.05..20 and shown with two decimals. NaN and both infinities reset it to 1,
// so vertZoom never becomes non-finite. 2.345f is stored slightly above 2.345, so it shows as
// 2.35.
TEST(VizSettings, ZoomIsClampedAndShownWithAPoint) {
  struct Case {
    float in;
    const wchar_t* shown;
  } cases[] = {{100.0f, L"20.00"},
               {0.0f, L"0.05"},
               {-3.0f, L"0.05"},
               {1.0f, L"1.00"},
               {2.345f, L"2.35"},
               {std::numeric_limits<float>::quiet_NaN(), L"1.00"},
               {std::numeric_limits<float>::infinity(), L"1.00"},
               {-std::numeric_limits<float>::infinity(), L"1.00"}};
  VizSettings s;
  // The guard keeps a comma-decimal locale for the whole loop, so each expected text also checks
  // that a point is written whatever the locale.
  testsupport::GermanLocale german;  // a comma here would be the locale's
  for (const Case& c : cases) {
    s.SetVertZoomFactor(c.in);
    EXPECT_EQ(s.VertZoomText(), c.shown) << c.in;
    EXPECT_TRUE(std::isfinite(s.vertZoom));
  }
}

// Merge and mix act as one group whose buttons may all be up. Pressing one clears the other,
// pressing the one that is down lifts it, and other bits such as symmetric are kept.
TEST(VizSettings, MergeAndMixAreOneGroupThatMayBeAllUp) {
  VizSettings s;
  s.waveformFlags = kWaveformSymmetric;
  s.PressMonoMix();
  EXPECT_EQ(s.waveformFlags, kWaveformSymmetric | kWaveformMonoMix);
  s.PressMonoMerge();  // releases mix
  EXPECT_EQ(s.waveformFlags, kWaveformSymmetric | kWaveformMonoMerge);
  EXPECT_TRUE(s.IsMonoMergeDown());
  EXPECT_FALSE(s.IsMonoMixDown());
  s.PressMonoMerge();  // pressed again: up
  EXPECT_EQ(s.waveformFlags, kWaveformSymmetric);
  s.waveformFlags = kWaveformMonoMerge | kWaveformMonoMix;  // a stored oddity
  s.PressMonoMix();
  // With both down, pressing mix clears only its own bit; merge stays down.
  EXPECT_EQ(s.waveformFlags, kWaveformMonoMerge);
}

// Each hint is its caption with the cycle key appended; glyph ids are compared only as plain
// numbers.
TEST(VizSettings, ButtonCaptionsGlyphsAndHints) {
  struct Case {
    int type, mode;
    const wchar_t* caption;
    int glyph;
  } cases[] = {{1, 1, L"Waveform", 1080},
               {2, 1, L"Events, grouped by track", 1083},
               {2, 2, L"Events, grouped by pitch", 1084},
               {3, 1, L"Frequency Analyzer: Logarithmic", 1081},
               {4, 2, L"Frequency Analyzer: Linear", 1082}};
  for (const Case& c : cases) {
    VizTypeButton b = GetVizTypeButton(c.type, c.mode);
    EXPECT_EQ(b.caption, c.caption);
    EXPECT_EQ(b.glyph, c.glyph);
    EXPECT_EQ(b.hint, std::wstring(c.caption) + L" (F12 to cycle)");
  }

  // The shipped language files: German captions, English where the file
  // has none. A key that code and file spell differently shows English.
  for (const auto& [language, caption, hint] :
       {std::tuple{L"german", L"Ereignisse, nach Tonhöhe gruppiert",
                   L"Ereignisse, nach Tonhöhe gruppiert (F12 zum Wechseln)"},
        std::tuple{L"english", L"Events, grouped by pitch",
                   L"Events, grouped by pitch (F12 to cycle)"}}) {
    Localization loc;
    loc.SetBaseFolder(L"/nonexistent-quorvel-folder");  // the embedded files
    ASSERT_TRUE(loc.Load(language));
    // Passing the loaded localization makes caption and hint come from its file instead of the
    // built-in English.
    const VizTypeButton b = GetVizTypeButton(vizEvents, kEventsByPitch, &loc);
    EXPECT_EQ(b.caption, caption);
    EXPECT_EQ(b.hint, hint);
  }
  // Every caption and the hint's tail have their German text.
  Localization german;
  german.SetBaseFolder(L"/nonexistent-quorvel-folder");
  ASSERT_TRUE(german.Load(L"german"));
  // Every German caption must differ from the English one, and its hint must be the German caption
  // followed by a German tail.
  for (const Case& c : cases) {
    const VizTypeButton de = GetVizTypeButton(c.type, c.mode, &german);
    EXPECT_NE(de.caption, c.caption);
    EXPECT_EQ(de.hint, de.caption + L" (F12 zum Wechseln)");
  }
}

// Records each redraw request as a string in call order, keeps the last button and zoom text
// shown, and answers IsTrackerMusic from tracker.
class RecordingHost : public VizHost {
 public:
  bool tracker = false;
  std::vector<std::string> calls;
  VizTypeButton button;
  std::wstring zoom;

  bool IsTrackerMusic() const override { return tracker; }
  void RedrawWaveform() override { calls.push_back("waveform"); }
  void ComposeNow() override { calls.push_back("compose"); }
  void RenderAnalyzer() override { calls.push_back("analyzer"); }
  void SetAnalyzerLinearAxis(bool linear) override { calls.push_back(linear ? "linear" : "log"); }
  void SetAnalyzerStyle(int style) override { calls.push_back("style" + std::to_string(style)); }
  void SetAnalyzerFlags(std::uint32_t flags) override {
    calls.push_back("flags" + std::to_string(flags));
  }
  void ShowVizTypeButton(const VizTypeButton& b) override { button = b; }
  void ShowVertZoom(const std::wstring& text) override { zoom = text; }
};

TEST(VizController, ChangesAskForTheRightRedraws) {
  VizSettings s;
  RecordingHost host;
  VizController c(s, host);

  // "Events, where available" on a non-tracker file shows the waveform.
  c.SelectVizType(vizEvents, false);
  EXPECT_EQ(s.vizType, vizWaveform);
  EXPECT_EQ(host.button.caption, L"Waveform");
  // Selecting the waveform asks for a waveform redraw and then a compose, even with false as the
  // second argument.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"waveform", "compose"}));

  host.calls.clear();
  c.SelectVizType(vizAnalyzerLin, false);  // analyzer without redraw: axis only
  EXPECT_EQ(host.calls, (std::vector<std::string>{"linear"}));
  host.calls.clear();
  // Backward from the linear analyzer lands on the logarithmic one. With true, the axis switch is
  // followed by a waveform redraw and a compose.
  c.CycleVizType(false, true);
  EXPECT_EQ(s.vizType, vizAnalyzerLog);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"log", "waveform", "compose"}));

  // Events are now available, so the selection sticks and the by-pitch mode puts its own glyph on
  // the button.
  host.tracker = true;
  c.SelectVizType(vizEvents, false);
  c.SetEventsMode(kEventsByPitch, false);
  EXPECT_EQ(host.button.glyph, 1084);

  host.calls.clear();
  // With false, zoom only updates the shown text (clamped to 20.00) and asks for no redraw.
  c.SetVertZoomFactor(100.0f, false);
  EXPECT_EQ(host.zoom, L"20.00");
  EXPECT_TRUE(host.calls.empty());
  // Merge on empty flags sets only its bit and asks for a waveform redraw and a compose.
  c.PressMonoMerge();
  EXPECT_EQ(s.waveformFlags, kWaveformMonoMerge);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"waveform", "compose"}));
  host.calls.clear();
  // A style change with true sets the style first, then renders the analyzer.
  c.SetAnalyzerStyle(1, true);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"style1", "analyzer"}));
}

}  // namespace
