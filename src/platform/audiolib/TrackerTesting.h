// Hooks for tests and benchmarks of tracker-module seeks.
#pragma once

#include <functional>

namespace qva::testing {

// Module seeks start from instances parked along the song by a background
// builder; these set how modules opened afterwards build them.
struct ModuleShelfOptions {
  double spacingSeconds = 0;  // 0: the library's own choice
  bool lowPriority = true;    // false: the builder runs at normal priority
};
void SetModuleShelfOptions(const ModuleShelfOptions& options);

// True when every module whose builder runs has all its places filled.
bool ModuleShelvesFull();

// Called on the seeking thread, between chunks, while a seek renders toward
// its target before it takes the channel lock. Empty removes it.
void SetModuleSeekRenderHook(std::function<void()> hook);

}  // namespace qva::testing
