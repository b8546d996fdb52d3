/*
 * Builds, once per process, a map from the MurmurHash2 of each command name under a fixed seed to
 * that name. The constructor adds the fixed name list through Add. GetGlobalCommandMap returns a
 * function-local static constant instance.
 */
#include "commands/GlobalCommands.h"

#include "core/Hashing.h"

namespace commands {

using namespace core;

namespace {

// The order of the names does not matter, since the map is keyed by hash.
constexpr const char* kCommandNames[] = {
    "transport.play",
    "transport.restart",
    "transport.pause.toggle",
    "transport.pause",
    "transport.unpause",
    "transport.stop",
    "transport.fade.out",
    "transport.fade.out.stop",
    "transport.play.next",
    "transport.play.previous",
    "transport.play.random",
    "transport.play.next.folder",
    "transport.play.previous.folder",
    "transport.goto.next",
    "transport.goto.previous",
    "transport.goto.random",
    "transport.goto.next.folder",
    "transport.goto.previous.folder",
    "transport.seek.fwd",
    "transport.seek.fwd.large",
    "transport.seek.bwd",
    "transport.seek.bwd.large",
    "transport.volume.up",
    "transport.volume.down",
    "transport.volume.mute.toggle",
    "transport.volume.mute",
    "transport.volume.unmute",
    "transport.volume.dim",
    "transport.volume.dim.toggle",
    "transport.volume.undim",
    "transport.loop.toggle",
    "viz.select.waveform",
    "viz.select.analyzer.linear",
    "viz.select.analyzer.logarithmic",
    "preferences.show",
    "app.show",
    "app.show.toggle",
    "app.hide",
    "app.quit",
};

}  // namespace

GlobalCommandMap::GlobalCommandMap() {
  for (const char* name : kCommandNames) Add(name);
}

int GlobalCommandMap::Add(const std::string& name) {
  if (name.empty()) return 0;
  // Names with equal hashes share one slot, and the later Add replaces the earlier. Add returns 1
  // in both cases.
  map_[HashName(name)] = GlobalCommandInfo{name};
  return 1;
}

uint32_t GlobalCommandMap::HashName(const std::string& name) {
  // The raw bytes are hashed, and the size is narrowed to the int that MurmurHash2 takes.
  return hashing::MurmurHash2(name.data(), static_cast<int>(name.size()), kHashSeed);
}

const GlobalCommandMap& GetGlobalCommandMap() {
  // Built on first call, and the language makes that initialisation thread-safe.
  static const GlobalCommandMap map;
  return map;
}

}  // namespace commands
