// Hooks for tests and benchmarks of tracker-module seeks.
#pragma once

#include <cstddef>
#include <functional>

namespace audiolib::testing {

// Module seeks start from instances parked along the song by a background
// builder; these set how modules opened afterwards build them.
struct ModuleShelfOptions {
  double spacingSeconds = 0;  // 0: the library's own choice
  bool lowPriority = true;    // false: the builders run at normal priority
  size_t builders = 0;        // 0: the library's own choice
};
void SetModuleShelfOptions(const ModuleShelfOptions& options);

// True when every module whose builder runs has all its places filled.
bool ModuleShelvesFull();

// Called on the seeking thread, between chunks, while a seek renders toward
// its target before it takes the channel lock. Empty removes it.
void SetModuleSeekRenderHook(std::function<void()> hook);

// Called on a builder thread between two chunks of a module on its way to
// a place, with the song seconds where it stands; a seek may take the
// module meanwhile. Empty removes it.
void SetModuleBuildHook(std::function<void(double)> hook);

// Called on a played module's pre-scan thread before it counts the length
// (a test may hold it there to see the provisional length). Empty removes it.
void SetModulePrescanHook(std::function<void()> hook);

}  // namespace audiolib::testing
