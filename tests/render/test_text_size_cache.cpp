// Label sizes cached by text: a repeated text reaches the font once, a new
// text always does, and the oldest text gives way when the cache is full.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "render/TextSizeCache.h"

using namespace render;

namespace {

// 8 px per character; counts what reaches it.
class CountingMeasurer : public drawing::TextMeasurer {
 public:
  explicit CountingMeasurer(int& calls) : calls_(calls) {}
  QSizeF Measure(const QString& text) const override {
    ++calls_;
    return QSizeF(8.0 * text.size(), 12.0);
  }

 private:
  int& calls_;
};

TEST(CachedTextMeasurer, MeasuresEachTextOnceWhileItStays) {
  int calls = 0;
  CachedTextMeasurer cache(std::make_unique<CountingMeasurer>(calls));
  for (int frame = 0; frame < 5; ++frame) {
    EXPECT_EQ(cache.Measure(QStringLiteral("-0:30")), QSizeF(40, 12));
    EXPECT_EQ(cache.Measure(QStringLiteral("1:02.5")), QSizeF(48, 12));
  }
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(cache.Measure(QStringLiteral("-0:29")), QSizeF(40, 12));  // same length, new text
  EXPECT_EQ(calls, 3);
}

TEST(CachedTextMeasurer, OldestTextGivesWayWhenFull) {
  int calls = 0;
  CachedTextMeasurer cache(std::make_unique<CountingMeasurer>(calls));
  for (size_t i = 0; i <= CachedTextMeasurer::kCapacity; ++i)
    cache.Measure(QString::number(i * 11));
  const int filled = calls;
  EXPECT_EQ(cache.Measure(QString::number(CachedTextMeasurer::kCapacity * 11)), QSizeF(16, 12));
  EXPECT_EQ(calls, filled);  // the newest stayed
  EXPECT_EQ(cache.Measure(QStringLiteral("0")), QSizeF(8, 12));
  EXPECT_EQ(calls, filled + 1);  // the oldest went
}

}  // namespace
