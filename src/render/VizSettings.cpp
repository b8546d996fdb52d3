/*
 * Applies the visualisation settings rules and passes each change on to the host. VizSettings
 * methods only normalise and store values. VizController methods call them on the shared settings,
 * then update the type button, the zoom text and the analyzer axis, and ask for redraws. Cycling
 * and the mono buttons work on a copy of the settings and hand the result to the matching
 * controller setter. The shared settings therefore change only on the path that also updates the
 * host.
 */
#include "render/VizSettings.h"

#include <charconv>
#include <cmath>

#include "i18n/TextLookup.h"

namespace render {

int VizSettings::SelectVizType(int type, bool trackerMusic) {
  if (type < vizWaveform || type > vizAnalyzerLin) type = vizWaveform;
  if (type == vizEvents && !trackerMusic) type = vizWaveform;
  vizType = type;
  return type;
}

int VizSettings::CycleVizType(bool forward, bool trackerMusic) {
  const int step = forward ? 1 : -1;
  int type = vizType + step;
  // Stepping back from 1 gives 0, which wraps to 4; stepping forward from 4 gives 5, which
  // SelectVizType turns into 1.
  if (type <= 0) type = vizAnalyzerLin;
  // Example without tracker music: forward from 1 lands on 2 and moves on to 3; backward from 3
  // lands on 2 and moves on to 1.
  if (type == vizEvents && !trackerMusic) type += step;
  return SelectVizType(type, trackerMusic);
}

void VizSettings::SetEventsMode(int mode) {
  eventsMode = (mode == kEventsByPitch) ? kEventsByPitch : kEventsByTrack;
}

float VizSettings::SetVertZoomFactor(float factor) {
  if (!std::isfinite(factor)) factor = 1.0f;
  if (factor < kMinVertZoom) factor = kMinVertZoom;
  if (factor > kMaxVertZoom) factor = kMaxVertZoom;
  vertZoom = factor;
  return factor;
}

std::wstring VizSettings::VertZoomText() const {
  char buffer[32];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, double(vertZoom), std::chars_format::fixed, 2);
  // This fails only for a value too wide for the buffer, such as a huge vertZoom written straight
  // to the field; the clamped range always fits.
  if (ec != std::errc()) return L"1.00";
  // The characters are digits, sign and point, so widening them byte by byte keeps them.
  return std::wstring(buffer, end);
}

void VizSettings::PressMonoMerge() {
  // Example: flags 0x8 (mix down) become 0x4 on a merge press, and flags 0x4 become 0.
  if (IsMonoMergeDown())
    waveformFlags &= ~kWaveformMonoMerge;
  else
    waveformFlags = (waveformFlags & ~(kWaveformMonoMerge | kWaveformMonoMix)) | kWaveformMonoMerge;
}

void VizSettings::PressMonoMix() {
  if (IsMonoMixDown())
    waveformFlags &= ~kWaveformMonoMix;
  else
    waveformFlags = (waveformFlags & ~(kWaveformMonoMerge | kWaveformMonoMix)) | kWaveformMonoMix;
}

VizTypeButton GetVizTypeButton(int vizType, int eventsMode, const i18n::TextLookup* lookup) {
  struct Row {
    const wchar_t* key;
    const wchar_t* english;
    int glyph;
  };
  static const Row kWaveform{L"VizTypeWaveform", L"Waveform", 1080};
  static const Row kByTrack{L"VizTypeEventsByTrack", L"Events, grouped by track", 1083};
  static const Row kByPitch{L"VizTypeEventsByPitch", L"Events, grouped by pitch", 1084};
  static const Row kLog{L"VizTypeAnalyzerLog", L"Frequency Analyzer: Logarithmic", 1081};
  static const Row kLin{L"VizTypeAnalyzerLin", L"Frequency Analyzer: Linear", 1082};
  const Row* row = &kWaveform;
  switch (vizType) {
    case vizEvents:
      // Any mode other than by pitch shows the by-track row.
      row = eventsMode == kEventsByPitch ? &kByPitch : &kByTrack;
      break;
    case vizAnalyzerLog:
      row = &kLog;
      break;
    case vizAnalyzerLin:
      row = &kLin;
      break;
    // Types outside the known values show the waveform row.
    default:
      break;
  }
  // Each key falls back to English on its own, so a translated caption can carry an English hint.
  auto text = [lookup](const wchar_t* key, const wchar_t* english) {
    if (lookup != nullptr && lookup->HasKey(kVizTextSection, key))
      return lookup->Get(kVizTextSection, key);
    return std::wstring(english);
  };
  VizTypeButton b;
  b.caption = text(row->key, row->english);
  b.glyph = row->glyph;
  // The language file cannot hold a leading blank (values are trimmed),
  // so the blank before the hint is ours.
  b.hint = b.caption + L" " + text(L"VizTypeCycleHint", L"(F12 to cycle)");
  return b;
}

void VizController::SelectVizType(int type, bool redraw) {
  const int t = s_.SelectVizType(type, host_.IsTrackerMusic());
  host_.ShowVizTypeButton(GetVizTypeButton(t, s_.eventsMode, lookup_));
  // The axis is set only for analyzer types; other types leave it as it was.
  if (t == vizAnalyzerLog || t == vizAnalyzerLin) host_.SetAnalyzerLinearAxis(t == vizAnalyzerLin);
  // The picture itself depends on the type (notes for events, wave otherwise), so these two always
  // redraw; analyzer types redraw only when asked.
  if (redraw || t == vizWaveform || t == vizEvents) {
    host_.RedrawWaveform();
    host_.ComposeNow();
  }
}

void VizController::CycleVizType(bool forward, bool redraw) {
  // Cycling stores its type in the copy; only the controller's SelectVizType below writes s_ and
  // updates the host.
  VizSettings next = s_;
  SelectVizType(next.CycleVizType(forward, host_.IsTrackerMusic()), redraw);
}

void VizController::SetEventsMode(int mode, bool redraw) {
  s_.SetEventsMode(mode);
  // Reselecting the current type refreshes the button's caption and glyph for the new grouping.
  SelectVizType(s_.vizType, redraw);
}

void VizController::SetWaveformStyle(int style, bool redraw) {
  s_.waveformStyle = style;
  if (redraw) {
    host_.RedrawWaveform();
    host_.ComposeNow();
  }
}

void VizController::SetWaveformFlags(std::uint32_t flags, bool redraw) {
  s_.waveformFlags = flags;
  if (redraw) {
    host_.RedrawWaveform();
    host_.ComposeNow();
  }
}

void VizController::SetAnalyzerStyle(int style, bool redraw) {
  // Analyzer style and flags are not kept in the settings; only the host holds them.
  host_.SetAnalyzerStyle(style);
  if (redraw) host_.RenderAnalyzer();
}

void VizController::SetAnalyzerFlags(std::uint32_t flags, bool redraw) {
  host_.SetAnalyzerFlags(flags);
  if (redraw) host_.RenderAnalyzer();
}

void VizController::SetVertZoomFactor(float factor, bool redraw) {
  s_.SetVertZoomFactor(factor);
  // The text shows the clamped value: an asked 25 shows as 20.00.
  host_.ShowVertZoom(s_.VertZoomText());
  if (redraw) {
    host_.RedrawWaveform();
    host_.ComposeNow();
  }
}

void VizController::PressMonoMerge() {
  VizSettings next = s_;
  // The press is worked out on a copy, and the result is always redrawn.
  next.PressMonoMerge();
  SetWaveformFlags(next.waveformFlags, true);
}

void VizController::PressMonoMix() {
  VizSettings next = s_;
  next.PressMonoMix();
  SetWaveformFlags(next.waveformFlags, true);
}

}  // namespace render
