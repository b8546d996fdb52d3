/*
 * Wraps a measurer with eight remembered sizes, searched by exact text. A miss asks the inner
 * measurer and appends, dropping the first entry when full; a hit does not move its entry, so
 * entries leave in insertion order rather than by use.
 */
#include "render/TextSizeCache.h"

#include <algorithm>

namespace render {

CachedTextMeasurer::CachedTextMeasurer(std::unique_ptr<drawing::TextMeasurer> inner)
    : inner_(std::move(inner)) {
  entries_.reserve(kCapacity);
}

QSizeF CachedTextMeasurer::Measure(const QString& text) const {
  const auto hit = std::find_if(entries_.begin(), entries_.end(),
                                [&text](const auto& entry) { return entry.first == text; });
  if (hit != entries_.end()) return hit->second;
  const QSizeF size = inner_->Measure(text);
  if (entries_.size() == kCapacity) entries_.erase(entries_.begin());
  entries_.emplace_back(text, size);
  return size;
}

}  // namespace render
