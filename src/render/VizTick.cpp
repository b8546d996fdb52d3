/*
 * Handles C, then A, then B. A and B are reset before their work runs, so an event set meanwhile
 * is handled next tick; the passed struct still refers to the shared events.
 */
#include "render/VizTick.h"

namespace render {

void RunVisualizationTick(VizTickHost& host, VizTickEvents events, VizTickWork work) {
  if (host.QuitRequested()) return;
  if (events.c.IsSet() && !host.StreamStopped()) {
    host.UpdatePlayPosition();
    host.ComposeVisualization();
  }
  if (work.drawAnalyzers && events.a.IsSet()) {
    events.a.Reset();
    host.RenderAnalyzer();
    host.DrawLevelMeter();
  }
  if (work.fetchData && events.b.IsSet()) {
    events.b.Reset();
    if (host.LevelMeterVisible()) host.UpdateLevelMeter();
    if (host.AnalyzerShown()) host.FetchAnalyzerData();
  }
}

}  // namespace render
