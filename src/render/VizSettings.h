// The display settings of the visualisation area and the rules that keep
// them consistent: which visualisation shows, how the waveform is drawn,
// mono merge or mix, the vertical zoom. VizSettings is plain state with
// pure setters; VizController applies a change and asks its host for the
// redraws and the button updates that follow. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace i18n {
class TextLookup;
}

namespace render {

enum vizType_e : int {
  vizWaveform = 1,
  vizEvents = 2,
  vizAnalyzerLog = 3,
  vizAnalyzerLin = 4,
};

enum waveformStyle_e : int {
  wfsClassic = 0,
  wfsInterlace = 1,
  wfsPlain = 2,
  wfsSolid = 3,
  wfsSolidLevels = 4,
  wfsOutline = 5,
};

// Events view grouping.
inline constexpr int kEventsByTrack = 1;
inline constexpr int kEventsByPitch = 2;

// Waveform flags.
inline constexpr std::uint32_t kWaveformSymmetric = 0x2;
inline constexpr std::uint32_t kWaveformMonoMerge = 0x4;
inline constexpr std::uint32_t kWaveformMonoMix = 0x8;
inline constexpr std::uint32_t kWaveformSolidBg = 0x100;
inline constexpr std::uint32_t kWaveformNoPlayedShade = 0x400;

// Visualisation flags.
inline constexpr std::uint32_t kVizHideMouse = 0x1;

inline constexpr float kMinVertZoom = 0.05f;
inline constexpr float kMaxVertZoom = 20.0f;

struct VizSettings {
  int vizType = vizWaveform;
  std::uint32_t vizFlags = 0;
  int eventsMode = kEventsByTrack;
  int waveformStyle = wfsClassic;
  std::uint32_t waveformFlags = 0;
  float vertZoom = 1.0f;

  // A type outside 1..4 becomes 1; the events view (2) only exists for
  // tracker music. Returns the type stored.
  int SelectVizType(int type, bool trackerMusic);
  // One step forward or backward, wrapping, stepping over the events view
  // when the music is not tracker music.
  int CycleVizType(bool forward, bool trackerMusic);
  // 1 or 2 (anything else is 1).
  void SetEventsMode(int mode);
  // Clamped to 0.05..20; NaN and infinities (a damaged stored value) give
  // 1.0. Returns the factor stored.
  float SetVertZoomFactor(float factor);
  // The zoom as shown: two decimals, always with a point.
  std::wstring VertZoomText() const;

  // The "merge" and "mix" buttons: one group in which all may be up.
  // Pressing one releases the other; pressing a down button releases it.
  bool IsMonoMergeDown() const { return (waveformFlags & kWaveformMonoMerge) != 0; }
  bool IsMonoMixDown() const { return (waveformFlags & kWaveformMonoMix) != 0; }
  void PressMonoMerge();
  void PressMonoMix();
};

// What the visualisation-type button shows.
struct VizTypeButton {
  std::wstring caption;  // "Waveform", ...
  int glyph = 0;         // image id 1080..1084
  std::wstring hint;     // caption + " (F12 to cycle)"
};

// The language section of the captions: the button belongs to the main
// window, whose texts are all in [Main].
inline constexpr const wchar_t* kVizTextSection = L"Main";

// Captions come from the language's [Main] section when lookup holds them
// (keys VizTypeWaveform, VizTypeEventsByTrack, VizTypeEventsByPitch,
// VizTypeAnalyzerLog, VizTypeAnalyzerLin and VizTypeCycleHint, the hint's
// tail without its leading blank), else in English.
VizTypeButton GetVizTypeButton(int vizType, int eventsMode,
                               const i18n::TextLookup* lookup = nullptr);

// The main window's side of a settings change.
class VizHost {
 public:
  virtual ~VizHost() = default;
  virtual bool IsTrackerMusic() const = 0;
  // A forced waveform render followed by a compose.
  virtual void RedrawWaveform() = 0;
  virtual void ComposeNow() = 0;
  virtual void RenderAnalyzer() = 0;
  virtual void SetAnalyzerLinearAxis(bool linear) = 0;
  virtual void SetAnalyzerStyle(int style) = 0;
  virtual void SetAnalyzerFlags(std::uint32_t flags) = 0;
  virtual void ShowVizTypeButton(const VizTypeButton& button) = 0;
  virtual void ShowVertZoom(const std::wstring& text) = 0;
};

// The setters the menus, buttons, keyboard and settings loader call.
class VizController {
 public:
  VizController(VizSettings& settings, VizHost& host, const i18n::TextLookup* lookup = nullptr)
      : s_(settings), host_(host), lookup_(lookup) {}

  void SelectVizType(int type, bool redraw);
  void CycleVizType(bool forward, bool redraw);
  void SetEventsMode(int mode, bool redraw);
  void SetWaveformStyle(int style, bool redraw);
  void SetWaveformFlags(std::uint32_t flags, bool redraw);
  void SetAnalyzerStyle(int style, bool redraw);
  void SetAnalyzerFlags(std::uint32_t flags, bool redraw);
  void SetVizFlags(std::uint32_t flags) { s_.vizFlags = flags; }
  void SetVertZoomFactor(float factor, bool redraw);
  void PressMonoMerge();
  void PressMonoMix();

 private:
  VizSettings& s_;
  VizHost& host_;
  const i18n::TextLookup* lookup_;
};

}  // namespace render
