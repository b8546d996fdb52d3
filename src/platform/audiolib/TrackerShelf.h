// Module instances parked along a song, so that a seek renders only from
// the nearest one before its target instead of from the song's start.
//
// libopenmpt can neither copy nor save a module's playing state, so every
// parked instance was rendered from the start to where it stands. Two
// background threads fill a grid of places (one every `spacing` frames of
// the song), each halving the widest stretch without one, and refill what
// seeks take. A module still on its way to a place is no loss either: a
// seek to beyond where it stands takes it over between two chunks (the
// first seconds after an open, when few places are filled).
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

namespace audiolib::detail {

class ModuleShelf {
 public:
  struct Options {
    uint64_t spacing = 0;  // frames between grid places
    size_t places = 1;     // grid places, the first at frame 0
    size_t spares = 1;     // spares kept beside the grid
    size_t builders = 1;   // threads filling the grid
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

  // Where the best module at or before frame stands, parked or on its way
  // to a place (0 when there is none: a new module starts there).
  uint64_t BestStart(uint64_t frame) const;
  // Takes that module off the shelf (or from its builder), or makes a new
  // one at the start; null only when libopenmpt cannot make one.
  std::unique_ptr<Module> Take(uint64_t frame);
  // What a spare was parked for. The builder may render a replaced module
  // on to a grid place; a prepared one waits for its seek.
  enum class Spare { kPrepared, kReplaced };
  // Parks a module as a spare; an ended one is dropped.
  void Park(std::unique_ptr<Module> module, Spare kind);

  uint64_t spacing() const { return options_.spacing; }

 private:
  using Guard = std::unique_lock<std::mutex>;
  static constexpr uint64_t kNowhere = ~uint64_t{0};
  static constexpr size_t kNoPlace = ~size_t{0};

  // A builder's module on its way to a place. The builder renders it one
  // chunk at a time with `render` held; a seek that takes the mutex between
  // two chunks may take the module.
  struct Build {
    std::mutex render;
    std::unique_ptr<Module> module;         // guarded by render
    std::atomic<uint64_t> pos{kNowhere};    // the first target module serves
    size_t place = kNoPlace;                // guarded by mutex_
  };

  // The index of the grid place to build next, or places when all are
  // filled or being built.
  size_t NextToBuild(const Guard& held) const;
  bool Filled(size_t place, const Guard& held) const;
  void Run(size_t builder);
  bool BuildPlace(Build& build, size_t place);
  // Renders build's module up to at, unless a seek takes it first; returns
  // the module that arrived.
  std::unique_ptr<Module> RenderToPlace(Build& build, uint64_t at);
  // A replaced spare at or before frame to build from, taken off the shelf.
  std::unique_ptr<Module> TakeReplacedSpare(uint64_t frame);
  // Where the best parked module at or before frame stands (0 when none).
  uint64_t BestParked(const Guard& held, uint64_t frame) const;
  // A builder's module standing beyond from and at or before frame, taken
  // over between two of its chunks; null when there is none or its builder
  // does not let go soon.
  std::unique_ptr<Module> TakeFromBuilder(uint64_t frame, uint64_t from);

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
  const size_t buildCount_;
  std::unique_ptr<Build[]> builds_;  // one per builder
  std::atomic<bool> stop_{false};
  bool started_ = false;
  std::vector<std::thread> builders_;
};

// Calls the tests' seek render hook, if one is set.
void RunSeekRenderHook();

}  // namespace audiolib::detail
