/*
 * Builds a name list into one buffer of null-separated names, with a single extra closing null,
 * and splits it back.
 */
#include "core/Dnts.h"

#include <gtest/gtest.h>

using namespace core;

TEST(Dnts, AddTerminateAndNames) {
  str::Dnts list;
  list.Add(L"/a.wav");
  list.Add(L"");  // ignored
  list.Add(L"/b c.wav");
  EXPECT_EQ(list.Count(), 2);
  list.Terminate();
  list.Terminate();  // once only
  // Buffer length: 6 + 1 + 8 + 1 + 1 = 17.
  EXPECT_EQ(list.Buffer(), std::wstring(L"/a.wav\0/b c.wav\0\0", 17));
  EXPECT_EQ(list.Names(), (std::vector<std::wstring>{L"/a.wav", L"/b c.wav"}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.Terminated());
  EXPECT_TRUE(list.Buffer().empty());
}
