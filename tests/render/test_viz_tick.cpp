// The visualisation tick's choice of work from the three timer events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/VizTick.h"

using namespace core;
using namespace render;

namespace {

// Logs each work call by name in call order and answers the tick's questions from its flags; the
// level meter starts visible.
class Host : public VizTickHost {
 public:
  std::vector<std::string> log;
  bool quit = false, stopped = false, meter = true, analyzer = false;
  bool QuitRequested() const override { return quit; }
  bool StreamStopped() const override { return stopped; }
  void UpdatePlayPosition() override { log.push_back("position"); }
  void ComposeVisualization() override { log.push_back("compose"); }
  void RenderAnalyzer() override { log.push_back("analyzer"); }
  void DrawLevelMeter() override { log.push_back("meter"); }
  bool LevelMeterVisible() const override { return meter; }
  void UpdateLevelMeter() override { log.push_back("meter data"); }
  bool AnalyzerShown() const override { return analyzer; }
  void FetchAnalyzerData() override { log.push_back("analyzer data"); }
};

class VizTickTest : public ::testing::Test {
 protected:
  VizTickTest() {
    a.Create(false);
    b.Create(false);
    c.Create(false);
  }
  // Passes the three events in the order a, b, c, with default work unless a test gives its own.
  void Tick(VizTickWork work = {}) { RunVisualizationTick(host, {a, b, c}, work); }
  using Log = std::vector<std::string>;
  Host host;
  SharedEvent a, b, c;
};

TEST_F(VizTickTest, EachEventItsWork) {
  // With no event set, a tick does no work.
  Tick();
  EXPECT_TRUE(host.log.empty());

  c.Set();
  Tick();
  Tick();  // C is never reset: every tick composes from now on
  EXPECT_EQ(host.log, (Log{"position", "compose", "position", "compose"}));
  EXPECT_TRUE(c.IsSet());

  host.log.clear();
  host.stopped = true;
  a.Set();
  b.Set();
  host.analyzer = true;
  // C is still set, yet with the stream stopped its position and compose work is skipped. A draws
  // the analyzer and meter, B fetches their data, and both events are reset afterwards.
  Tick();
  EXPECT_EQ(host.log, (Log{"analyzer", "meter", "meter data", "analyzer data"}));
  EXPECT_FALSE(a.IsSet());
  EXPECT_FALSE(b.IsSet());
}

TEST_F(VizTickTest, SecondTimerDrawsWithoutFetching) {
  a.Set();
  b.Set();
  // With this work, A's drawing still happens but B's fetch does not, so B stays set.
  Tick({true, false});
  EXPECT_EQ(host.log, (Log{"analyzer", "meter"}));
  EXPECT_TRUE(b.IsSet());
}

TEST_F(VizTickTest, NothingAfterQuit) {
  // After quit, a tick does nothing and leaves set events as they were.
  host.quit = true;
  a.Set();
  b.Set();
  c.Set();
  Tick();
  EXPECT_TRUE(host.log.empty());
  EXPECT_TRUE(a.IsSet());
}

}  // namespace
