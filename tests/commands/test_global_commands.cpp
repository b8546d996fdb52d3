// The global command map: its 39 names, each under the MurmurHash2 of its
// bytes with the map's seed.
#include <gtest/gtest.h>

#include "commands/GlobalCommands.h"
#include "core/Hashing.h"

using namespace core;
using namespace commands;

namespace {

TEST(GlobalCommandMap, HoldsEachNameUnderItsSeededHash) {
  const GlobalCommandMap& map = GetGlobalCommandMap();
  EXPECT_EQ(map.Map().size(), 39u);
  for (const char* name : {"transport.play", "transport.fade.out", "transport.loop.toggle",
                           "viz.select.analyzer.logarithmic", "app.quit"}) {
    const std::string text = name;
    const uint32_t hash = hashing::MurmurHash2(text.data(), int(text.size()), 0xB311B311u);
    ASSERT_EQ(map.Map().count(hash), 1u) << name;
    EXPECT_EQ(map.Map().at(hash).name, text);
  }
  // Its names are not the action registry's.
  EXPECT_EQ(map.Map().count(GlobalCommandMap::HashName("transport.fadeout")), 0u);
}

TEST(GlobalCommandMap, AddRefusesAnEmptyName) {
  GlobalCommandMap map;
  EXPECT_EQ(map.Add(""), 0);
  EXPECT_EQ(map.Add("extra.command"), 1);
  EXPECT_EQ(map.Map().size(), 40u);
}

}  // namespace
