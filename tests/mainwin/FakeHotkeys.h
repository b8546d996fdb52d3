// A hotkey backend for window tests: it holds what it was given and
// reports one press on demand.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/hotkeys/HotkeyBackend.h"

namespace mainwintest {

// This state is shared between the test thread and the backend's caller, and the mutex guards both
// held and press.
struct FakeHotkeys {
  using Combo = std::pair<std::uint32_t, std::uint32_t>;
  std::mutex mutex;
  std::map<int, Combo> held;
  std::optional<Combo> press;

  bool Holds(Combo combo) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::any_of(held.begin(), held.end(), [&](const auto& h) { return h.second == combo; });
  }
};

class FakeBackend : public hotkeys::HotkeyBackend {
 public:
  explicit FakeBackend(FakeHotkeys& state) : state_(state) {}
  // Always succeeds, and it replaces any combo already held under the same id.
  bool Register(int id, std::uint32_t vk, std::uint32_t modifiers) override {
    std::lock_guard<std::mutex> lock(state_.mutex);
    state_.held[id] = {vk, modifiers};
    return true;
  }
  void Unregister(int id) override {
    std::lock_guard<std::mutex> lock(state_.mutex);
    state_.held.erase(id);
  }
  // A pending press reports every held id with that combo, and then the press is cleared so it
  // counts once. With no press, WaitReadable(-1, 20) runs after the lock is released, so the test
  // can set press meanwhile.
  void Poll(int, std::vector<int>& pressed) override {
    {
      std::lock_guard<std::mutex> lock(state_.mutex);
      if (state_.press) {
        for (const auto& [id, combo] : state_.held)
          if (combo == *state_.press) pressed.push_back(id);
        state_.press.reset();
        return;
      }
    }
    WaitReadable(-1, 20);
  }

 private:
  FakeHotkeys& state_;
};

}  // namespace mainwintest
