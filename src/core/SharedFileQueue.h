// Work queues that hold each path at most once.
//
// The folder lister, the peak and tag scanners and the recent-locations list
// each own one. An item is identified by the queue key of its path alone
// (the path exactly as passed, so two spellings that differ in case are two
// items). A second item for a queued path is dropped, or, when asked,
// overwrites the queued one where it stands; nothing ever moves an item
// except removing and re-adding it.
//
// The queue never locks by itself: callers hold SharedFileQueueExLock (or
// Lock/Unlock) around every call or group of calls, and copy items out
// rather than keep references across an unlock.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>

#include "core/Hashing.h"
#include "core/SharedObjects.h"

namespace core {

struct SharedFileQueueItem {
  SharedFileQueueItem() = default;
  explicit SharedFileQueueItem(std::wstring p) : path(std::move(p)) {}

  std::wstring path;
};

template <class T>
class SharedFileQueueEx : NonCopyable {
 public:
  using Map = std::map<uint64_t, T>;

  void Lock() { cs_.Enter(); }
  void Unlock() { cs_.Leave(); }

  // Refuses an empty path, and a path whose key is 0 (0 marks "no key").
  bool Add(const T& item, bool toFront, bool replace) {
    if (item.path.empty()) return false;
    const uint64_t key = hashing::MakeQueueKey(item.path);
    if (key == 0) return false;
    return AddKeyed(key, item, toFront, replace);
  }

  bool AddKeyed(uint64_t key, const T& item, bool toFront, bool replace) {
    auto [it, inserted] = map_.try_emplace(key, item);
    if (!inserted) {
      if (!replace) return false;
      it->second = item;  // in place: its position in the order stays
      return true;
    }
    if (toFront)
      order_.push_front(it);
    else
      order_.push_back(it);
    return true;
  }

  // A linear walk over the order; queues stay short.
  bool Remove(const std::wstring& path) {
    if (path.empty()) return false;
    const uint64_t key = hashing::MakeQueueKey(path);
    if (key == 0) return false;
    for (auto pos = order_.begin(); pos != order_.end(); ++pos) {
      if ((*pos)->first == key) {
        map_.erase(*pos);
        order_.erase(pos);
        return true;
      }
    }
    return false;
  }

  unsigned Size() const { return static_cast<unsigned>(map_.size()); }
  bool Empty() const { return map_.empty(); }

  bool Contains(const std::wstring& path) const {
    return !path.empty() && map_.count(hashing::MakeQueueKey(path)) != 0;
  }

  // With items added to the front, the back holds the oldest.
  bool DropBack() {
    if (order_.empty()) return false;
    map_.erase(order_.back());
    order_.pop_back();
    return true;
  }

  // 0 is the front. Out of range leaves `path` as it was.
  bool GetPathAt(int index, std::wstring& path) const {
    if (index < 0 || static_cast<size_t>(index) >= order_.size()) return false;
    path = order_[static_cast<size_t>(index)]->second.path;
    return true;
  }

  // Takes the front item out: the consumer's side of the queue.
  bool PopFront(T& item) {
    if (order_.empty()) return false;
    auto it = order_.front();
    item = std::move(it->second);
    order_.pop_front();
    map_.erase(it);
    return true;
  }

  void Clear() {
    order_.clear();
    map_.clear();
  }

  // One pass over the order, front to back; returns how many were removed.
  template <class Pred>
  unsigned RemoveIf(Pred&& pred) {
    unsigned removed = 0;
    for (auto pos = order_.begin(); pos != order_.end();) {
      if (pred(static_cast<const T&>((*pos)->second))) {
        map_.erase(*pos);
        pos = order_.erase(pos);
        ++removed;
      } else {
        ++pos;
      }
    }
    return removed;
  }

  // Visits the items front to back.
  template <class Fn>
  void ForEach(Fn&& fn) const {
    for (const auto& pos : order_) fn(static_cast<const T&>(pos->second));
  }

  // Created with the queue for the owner's use; no operation here touches it.
  SharedEvent& GetEvent() { return event_; }

 private:
  CriticalSection cs_;
  SharedEvent event_;
  Map map_;
  // Every map entry has exactly one position here and every position names
  // a live entry: entries leave both together.
  std::deque<typename Map::iterator> order_;
};

template <class T>
class SharedFileQueueExLock : NonCopyable {
 public:
  explicit SharedFileQueueExLock(SharedFileQueueEx<T>* queue) : queue_(queue) {
    if (queue_) queue_->Lock();
  }
  explicit SharedFileQueueExLock(SharedFileQueueEx<T>& queue) : SharedFileQueueExLock(&queue) {}
  ~SharedFileQueueExLock() {
    if (queue_) queue_->Unlock();
  }

 private:
  SharedFileQueueEx<T>* queue_;
};

}  // namespace core
