// The visualisation tick: what is refreshed when. Three real-time timers
// set three events: A and B at the display's refresh rate (clamped to
// 59..60 Hz), C at 20 Hz. The tick polls them: C (never reset once set)
// moves the cursor and composes the frame while a stream is not stopped,
// A draws the analyzer and the level meter, B fetches their data.
//
// The main window runs RunVisualizationTick(host, events, {true, true})
// when the timers' coalesced wake-up arrives (after CoalescedTick::Take)
// and from its idle hook; it implements VizTickHost by forwarding to its
// members. Main thread only.
#pragma once

#include "core/SharedObjects.h"

namespace render {

class VizTickHost {
 public:
  virtual ~VizTickHost() = default;
  virtual bool QuitRequested() const = 0;  // the application's quit event
  virtual bool StreamStopped() const = 0;
  virtual void UpdatePlayPosition() = 0;   // not forced
  virtual void ComposeVisualization() = 0;  // paced by the compositor
  virtual void RenderAnalyzer() = 0;
  virtual void DrawLevelMeter() = 0;
  virtual bool LevelMeterVisible() const = 0;
  virtual void UpdateLevelMeter() = 0;
  virtual bool AnalyzerShown() const = 0;  // visualisation type 3 or 4
  virtual void FetchAnalyzerData() = 0;
};

struct VizTickEvents {
  core::SharedEvent& a;
  core::SharedEvent& b;
  core::SharedEvent& c;
};

struct VizTickWork {
  bool drawAnalyzers = true;
  bool fetchData = true;
};

// One tick; nothing at all once quit was requested.
void RunVisualizationTick(VizTickHost& host, VizTickEvents events, VizTickWork work);

}  // namespace render
