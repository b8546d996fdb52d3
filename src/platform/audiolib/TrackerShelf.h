// Module instances parked along a song, so that a seek renders only from
// the nearest one before its target instead of from the song's start.
//
// libopenmpt can neither copy nor save a module's playing state, so every
// parked instance was rendered from the start to where it stands. A
// background thread fills a grid of places (one every `spacing` frames of
// the song), halving the widest stretch without one each time, and refills
// what seeks take.
// Beside the grid stand a few spares at any position: modules rendered for
// a seek before it took the channel lock, and modules a seek replaced (the
// builder renders those on to a place rather than start anew).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audiolib/TrackerModule.h"

namespace qva::detail {

class ModuleShelf {
 public:
  struct Options {
    uint64_t spacing = 0;  // frames between grid places
    size_t places = 1;     // grid places, the first at frame 0
    size_t spares = 1;     // spares kept beside the grid
    bool lowPriority = true;
  };
  // The grid for a song: places every few seconds of song, as many as fit
  // a memory budget for instances of moduleBytes.
  static Options OptionsFor(uint64_t songFrames, uint32_t rate, size_t moduleBytes);

  ModuleShelf(ModuleMaker maker, Options options);
  ~ModuleShelf();
  ModuleShelf(const ModuleShelf&) = delete;
  ModuleShelf& operator=(const ModuleShelf&) = delete;

  // Starts the builder; later calls do nothing.
  void StartBuilding();

  // Where the best parked module at or before frame stands (0 when there is
  // none: a new module starts there).
  uint64_t BestStart(uint64_t frame) const;
  // Takes that module off the shelf, or makes a new one at the start; null
  // only when libopenmpt cannot make one.
  std::unique_ptr<Module> Take(uint64_t frame);
  // What a spare was parked for. The builder may render a replaced module
  // on to a grid place; a prepared one waits for its seek.
  enum class Spare { kPrepared, kReplaced };
  // Parks a module as a spare; an ended one is dropped.
  void Park(std::unique_ptr<Module> module, Spare kind);

  uint64_t spacing() const { return options_.spacing; }

 private:
  using Guard = std::unique_lock<std::mutex>;
  // The index of the grid place to build next, or places when all are.
  size_t NextToBuild(const Guard& held) const;
  void Run();
  bool Build(size_t place);
  // A replaced spare at or before frame to build from, taken off the shelf.
  std::unique_ptr<Module> TakeReplacedSpare(uint64_t frame);

  const ModuleMaker maker_;
  const Options options_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::unique_ptr<Module>> grid_;
  struct Parked {
    std::unique_ptr<Module> module;
    Spare kind;
  };
  std::deque<Parked> spares_;
  std::atomic<bool> stop_{false};
  bool started_ = false;
  std::thread builder_;
};

// Calls the tests' seek render hook, if one is set.
void RunSeekRenderHook();

}  // namespace qva::detail
