/*
 * Tests a queue of FlagItem records keyed by path: adding at the back or front, refusing or
 * replacing duplicates in place, removing by exact path or by predicate, and taking items off
 * either end. Each test takes a SharedFileQueueExLock before its first call on the queue. Order
 * and FlagsOf read the queue back only through GetPathAt and ForEach. In these tests the second
 * bool of Add puts the item at the front and the third replaces an existing item with the same
 * path.
 */
#include "core/SharedFileQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace core;

namespace {

// The flags field lets a test tell which copy of a path the queue kept; the default constructor
// serves as PopFront's out-parameter.
struct FlagItem : SharedFileQueueItem {
  FlagItem() = default;
  FlagItem(std::wstring p, uint16_t f) : SharedFileQueueItem(std::move(p)), flags(f) {}
  uint16_t flags = 0;
};

using Queue = SharedFileQueueEx<FlagItem>;

// Counts up from index 0 until GetPathAt fails, so the result runs front to back.
std::vector<std::wstring> Order(const Queue& q) {
  std::vector<std::wstring> out;
  std::wstring path;
  for (int i = 0; q.GetPathAt(i, path); ++i) out.push_back(path);
  return out;
}

uint16_t FlagsOf(const Queue& q, const std::wstring& path) {
  // 0xFFFF is returned when no item has the path; no test assigns that value.
  uint16_t flags = 0xFFFF;
  q.ForEach([&](const FlagItem& item) {
    if (item.path == path) flags = item.flags;
  });
  return flags;
}

}  // namespace

TEST(SharedFileQueue, DuplicatesAreDroppedOrReplacedInPlace) {
  Queue q;
  SharedFileQueueExLock<FlagItem> lock(q);
  ASSERT_TRUE(q.Add({L"/m/a.mp3", 1}, false, false));
  ASSERT_TRUE(q.Add({L"/m/b.mp3", 1}, false, false));
  ASSERT_TRUE(q.Add({L"/m/c.mp3", 1}, false, false));

  // Without replace: refused, nothing moves, the first item's fields stay.
  EXPECT_FALSE(q.Add({L"/m/a.mp3", 2}, true, false));
  EXPECT_EQ(Order(q), (std::vector<std::wstring>{L"/m/a.mp3", L"/m/b.mp3", L"/m/c.mp3"}));
  EXPECT_EQ(FlagsOf(q, L"/m/a.mp3"), 1);

  // With replace: the fields change where the item stands, even when the
  // new copy asks for the front.
  EXPECT_TRUE(q.Add({L"/m/b.mp3", 0x10}, true, true));
  EXPECT_EQ(Order(q), (std::vector<std::wstring>{L"/m/a.mp3", L"/m/b.mp3", L"/m/c.mp3"}));
  EXPECT_EQ(FlagsOf(q, L"/m/b.mp3"), 0x10);
  // Still three items: the replace did not add a second copy.
  EXPECT_EQ(q.Size(), 3u);
}

TEST(SharedFileQueue, FrontAddsReverseTheOrderAndDropBackTakesTheOldest) {
  Queue q;
  SharedFileQueueExLock<FlagItem> lock(q);
  for (const wchar_t* p : {L"/A", L"/B", L"/C"}) ASSERT_TRUE(q.Add({p, 0}, true, false));
  EXPECT_EQ(Order(q), (std::vector<std::wstring>{L"/C", L"/B", L"/A"}));

  std::wstring path = L"unchanged";
  // Indices past either end fail and leave the out-parameter as it was.
  EXPECT_FALSE(q.GetPathAt(3, path));
  EXPECT_FALSE(q.GetPathAt(-1, path));
  EXPECT_EQ(path, L"unchanged");

  // The back is /A, the first path added, because each add went to the front.
  EXPECT_TRUE(q.DropBack());
  EXPECT_EQ(Order(q), (std::vector<std::wstring>{L"/C", L"/B"}));

  FlagItem item;
  EXPECT_TRUE(q.PopFront(item));
  EXPECT_EQ(item.path, L"/C");
  EXPECT_TRUE(q.DropBack());
  // On an empty queue both ends report failure.
  EXPECT_FALSE(q.DropBack());
  EXPECT_FALSE(q.PopFront(item));
  EXPECT_EQ(q.Size(), 0u);

  // A dropped path can be queued again: map and order lost it together.
  EXPECT_TRUE(q.Add({L"/A", 0}, false, false));
}

TEST(SharedFileQueue, RemoveMatchesTheExactPathOnly) {
  Queue q;
  SharedFileQueueExLock<FlagItem> lock(q);
  ASSERT_TRUE(q.Add({L"/Music/Song.flac", 0}, false, false));
  // Different case is a different file here.
  EXPECT_FALSE(q.Remove(L"/music/song.flac"));
  // This add succeeds, so the lowercase path is a separate key.
  EXPECT_TRUE(q.Add({L"/music/song.flac", 0}, false, false));
  EXPECT_EQ(q.Size(), 2u);

  EXPECT_FALSE(q.Remove(L""));
  EXPECT_TRUE(q.Remove(L"/Music/Song.flac"));
  EXPECT_FALSE(q.Remove(L"/Music/Song.flac"));
  EXPECT_EQ(Order(q), (std::vector<std::wstring>{L"/music/song.flac"}));
}

TEST(SharedFileQueue, EmptyPathIsRefused) {
  Queue q;
  SharedFileQueueExLock<FlagItem> lock(q);
  EXPECT_FALSE(q.Add({L"", 0}, false, false));
  EXPECT_FALSE(q.Add({L"", 0}, true, true));
  EXPECT_EQ(q.Size(), 0u);
  EXPECT_FALSE(q.Contains(L""));
}

TEST(SharedFileQueue, RemoveIfKeepsOrderAndInvariant) {
  Queue q;
  SharedFileQueueExLock<FlagItem> lock(q);
  for (int i = 0; i < 6; ++i) q.Add({L"/f" + std::to_wstring(i), uint16_t(i)}, false, false);
  // Flags 0, 2 and 4 are even, so three items go and the count is returned.
  EXPECT_EQ(q.RemoveIf([](const FlagItem& it) { return it.flags % 2 == 0; }), 3u);
  EXPECT_EQ(Order(q), (std::vector<std::wstring>{L"/f1", L"/f3", L"/f5"}));
  EXPECT_EQ(q.Size(), 3u);
  EXPECT_TRUE(q.Add({L"/f0", 0}, true, false));  // gone from the map too
  q.Clear();
  EXPECT_EQ(q.Size(), 0u);
  EXPECT_TRUE(Order(q).empty());
}
