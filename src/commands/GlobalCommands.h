// A map of global command names by hash. It is built when the program
// starts and nothing reads it: the action registry is what the program
// uses. Its names differ from the registered action names in places.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace commands {

struct GlobalCommandInfo {
  std::string name;
};

class GlobalCommandMap {
 public:
  // Adds the 39 command names.
  GlobalCommandMap();

  // 1 after storing, 0 for an empty name.
  int Add(const std::string& name);
  static uint32_t HashName(const std::string& name);

  const std::map<uint32_t, GlobalCommandInfo>& Map() const { return map_; }

  static constexpr uint32_t kHashSeed = 0xB311B311u;

 private:
  std::map<uint32_t, GlobalCommandInfo> map_;
};

// The process-wide instance.
const GlobalCommandMap& GetGlobalCommandMap();

}  // namespace commands
